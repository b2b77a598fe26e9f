// Visibility tables: a 64-sector world whose table is laid out by the table
// builder and stored by the world writer (format 3), and its twin laid out
// here in format 2; view positions in every cell see exactly the sectors the
// table marks. Tables whose counts do not hold, tables of other formats, and
// the plugin's small state.
#include <algorithm>

#include "PvsBuild.h"
#include "PvsTwin.h"
#include "WorldBuild.h"
#include "WorldPluginsFixture.h"

namespace {

using namespace wt;
using pvstwin::Rebuild;
using pvstwin::ToFormat2;

// 64 sectors need more bits than one 32-bit word holds, so each cell's row takes two words and the
// lookup has to pick the right one.
constexpr int kSide = 8;              // unit quads along x and y: one sector each
constexpr RwReal kCellsPerUnit = 2.0f; // 2 x 2 cells per sector

// What the cell (x, y) of sector `from` sees.
bool Sees(RwInt32 from, RwUInt32 x, RwUInt32 y, RwInt32 target) { return (from * 7 + x * 3 + y * 5 + target) % 3 != 0; }

// SetUp leaves only the stored bytes of a world with a table. Each test reads its own world from
// them, or from an edited copy, so no test sees a table another one changed.
class PVS : public WorldPluginsEngine {
protected:
    void SetUp() override
    {
        // The engine must be running before the material and the world are made, and TearDown
        // stops it only after both are gone.
        WorldPluginsEngine::SetUp();
        material = RpMaterialCreate();
        WorldBuildInput in;
        in.flags = 0;
        for (int y = 0; y <= kSide; ++y)
            for (int x = 0; x <= kSide; ++x) in.positions.push_back(RwVector3{(RwReal)x, (RwReal)y, 0});
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x) {
                // Rows are kSide + 1 = 9 vertices apart: the first quad has a = 0, b = 1, c = 9, d
                // = 10 and splits along the diagonal from a to d.
                const RwUInt16 a = (RwUInt16)(y * (kSide + 1) + x), b = (RwUInt16)(a + 1),
                               c = (RwUInt16)(a + kSide + 1), d = (RwUInt16)(c + 1);
                in.triangles.push_back({{a, b, d}, 0});
                in.triangles.push_back({{a, d, c}, 0});
            }
        in.materials = {material};
        // Two triangles are one quad, so the 128 triangles must be split down to 64 sectors, which
        // the assertion below checks.
        in.maxSectorTriangles = 2;
        RpWorld *world = WorldBuildCreate(in);
        ASSERT_NE(world, nullptr);
        ASSERT_EQ(PvsBuildSectors(world).size(), (size_t)(kSide * kSide));
        // The pattern follows no geometry: cell (0, 0) of sector 0 sees targets 1 and 2 but
        // neither 3 nor itself. A lookup that always showed the viewer's own sector, or mixed up x
        // and y, would be caught.
        ASSERT_TRUE(PvsBuildTable(world, kCellsPerUnit, [](const PvsBuildCell &c, RwInt32 target) {
            return Sees(c.sector, c.x, c.y, target);
        }));
        bytes = Written([&](RwStream *s) { RpWorldStreamWrite(world, s); });
        RpWorldDestroy(world);
    }
    void TearDown() override
    {
        for (RpWorld *w : worlds) RpWorldDestroy(w);
        RpMaterialDestroy(material);
        WorldPluginsEngine::TearDown();
    }
    // Returns nullptr when the stream is refused. A world that loads is kept in the list and
    // destroyed by TearDown, so a test must not destroy it itself.
    RpWorld *Read(const Bytes &b)
    {
        Reader reader(b, rwID_WORLD);
        RpWorld *world = RpWorldReadFromStream(*reader);
        if (world != nullptr) worlds.push_back(world);
        return world;
    }
    // The plugin's data sits inside the world's own memory at the registered offset. The pointer
    // is therefore valid only as long as the world is.
    static RpPVSWorldData *Data(RpWorld *world)
    {
        return (RpPVSWorldData *)(void *)((RwUInt8 *)world + RpWorldGetPluginOffset(rwID_PVSPLUGIN));
    }
    // The centre of cell (x, y) of a sector.
    static RwVector3 CellCentre(RpWorldSector *sector, RwUInt32 x, RwUInt32 y)
    {
        // Cells are half a unit wide, so cell 1 has its centre at 1.5 / 2 = 0.75 from the sector's
        // low edge. Centres stay clear of the faces that neighbouring cells share.
        const RwBBox *b = RpWorldSectorGetBBox(sector);
        return RwVector3{b->inf.x + (x + 0.5f) / kCellsPerUnit, b->inf.y + (y + 0.5f) / kCellsPerUnit, 0};
    }
    // From every cell of every sector, each sector is visible exactly when
    // `sees` says so.
    void ExpectVisibility(RpWorld *world, const std::function<bool(RwInt32, RwUInt32, RwUInt32, RwInt32)> &sees)
    {
        // Tries 64 sectors x 4 cells x 64 targets, 16384 answers in all. The world is left with
        // the view in the last cell tried.
        const std::vector<RpWorldSector *> sectors = PvsBuildSectors(world);
        for (RwInt32 from = 0; from < (RwInt32)sectors.size(); ++from)
            for (RwUInt32 y = 0; y < 2; ++y)
                for (RwUInt32 x = 0; x < 2; ++x) {
                    const RwVector3 p = CellCentre(sectors[from], x, y);
                    ASSERT_EQ(RpPVSSetViewPosition(world, &p), world);
                    for (RwInt32 to = 0; to < (RwInt32)sectors.size(); ++to)
                        ASSERT_EQ(RpPVSWorldSectorIsVisible(sectors[to]), sees(from, x, y, to) ? TRUE : FALSE)
                            << "from sector " << from << " cell " << x << "," << y << " to " << to;
                }
    }
    RpMaterial *material = nullptr;
    Bytes bytes;
    // Worlds that Read returned, owned by the fixture until TearDown.
    std::vector<RpWorld *> worlds;
};

TEST_F(PVS, AStoredTableReadsBackAnswersForEveryCellAndRewritesByteForByte)
{
    RpWorld *world = Read(bytes);
    ASSERT_NE(world, nullptr);
    EXPECT_TRUE(RpPVSWorldHasData(world));
    const RpPVSWorldData *d = Data(world);
    EXPECT_EQ(d->format, 3u);
    // 64 sectors with 2 x 2 cells each make 256 cells.
    EXPECT_EQ(d->totalCells, 4u * kSide * kSide);
    EXPECT_EQ(d->wordsPerCell, 2u); // sector 37 is bit 5 of word 1
    EXPECT_EQ(d->assignedSectors, (RwUInt32)(kSide * kSide));
    EXPECT_EQ(d->maxSectorPolygons, 2);
    ExpectVisibility(world, Sees);
    // The view position has been moved through every cell by now; equal bytes also show that none
    // of this reaches the stream.
    EXPECT_EQ(Written([&](RwStream *s) { RpWorldStreamWrite(world, s); }), bytes);
}

TEST_F(PVS, AFormat2TableAnswersLikeItsFormat3Twin)
{
    RpWorld *world = Read(ToFormat2(bytes));
    ASSERT_NE(world, nullptr);
    EXPECT_EQ(Data(world)->format, 2u);
    // One bit for each of 64 sectors fills 8 bytes, against two 32-bit words in format 3.
    EXPECT_EQ(Data(world)->bytesPerCell, 8u); // sector 37 is bit 5 of byte 4
    ExpectVisibility(world, Sees);
    // Only format 3 is written: the world goes out without a table.
    const Bytes again = Written([&](RwStream *s) { RpWorldStreamWrite(world, s); });
    EXPECT_EQ(FindHeader(again, rwID_PVSPLUGIN), SIZE_MAX);
}

TEST_F(PVS, Format2TablesShortOfBlocksAreRefused)
{
    // A table that does not add up fails the whole read. That differs from a format without a
    // table, where the world still loads and everything is visible.
    EXPECT_EQ(Read(ToFormat2(bytes, 1)), nullptr) << "fewer blocks than sectors";
    EXPECT_EQ(Read(ToFormat2(bytes, 0, 5)), nullptr) << "a block shorter than the block size";
    TakeError();
}

TEST_F(PVS, PositionsOnTheFarFacesOutsideTheWorldAndIndicesBeyondTheMap)
{
    // Sector 9 answers as if it had the index 100, beyond the map's 64 bits.
    RwInt32 sector = 0;
    RpWorld *world = Read(Rebuild(bytes, [&](RwUInt32 owner, const Bytes &body) {
        Bytes b = body;
        // The counter advances only on atomic sectors, because the test on owner comes first; the
        // tenth one gets the new index. The other chunks pass through unchanged.
        if (owner == rwID_ATOMICSECT && sector++ == 9) Set32(b, 0, 100);
        return b;
    }));
    ASSERT_NE(world, nullptr);
    const std::vector<RpWorldSector *> sectors = PvsBuildSectors(world);
    // The world's far corner lies on the far faces of one sector only: it is that sector's last cell.
    const RwVector3 corner{kSide, kSide, 0};
    // Comparing floats for equality is sound here: the corner's coordinates are small whole
    // numbers, which floats hold exactly.
    const auto far = std::find_if(sectors.begin(), sectors.end(), [&](RpWorldSector *s) {
        return RpWorldSectorGetBBox(s)->sup.x == corner.x && RpWorldSectorGetBBox(s)->sup.y == corner.y;
    });
    ASSERT_NE(far, sectors.end());
    const RwInt32 from = (RwInt32)(far - sectors.begin());
    // The altered sector serves only as a target in this test, so the view has to stand in another
    // one.
    ASSERT_NE(from, 9);
    RpPVSSetViewPosition(world, &corner);
    // An index past the end of the map counts as visible, so target 9 is expected from any cell.
    // The others follow the pattern for cell (1, 1), the last in its sector.
    for (RwInt32 to = 0; to < (RwInt32)sectors.size(); ++to)
        EXPECT_EQ(RpPVSWorldSectorIsVisible(sectors[to]), to == 9 || Sees(from, 1, 1, to) ? TRUE : FALSE) << to;
    // Outside every sector the last cell stays.
    const RwVector3 away{-50, 3, 9};
    RpPVSSetViewPosition(world, &away);
    for (RwInt32 to = 0; to < (RwInt32)sectors.size(); ++to)
        EXPECT_EQ(RpPVSWorldSectorIsVisible(sectors[to]), to == 9 || Sees(from, 1, 1, to) ? TRUE : FALSE) << to;
}

TEST_F(PVS, Format3CountsMustFitTheChunkAndHandingOutStopsAtTheTablesEnd)
{
    const Bytes overrun = Rebuild(bytes, [](RwUInt32 owner, const Bytes &body) {
        Bytes b = body;
        // The word at offset 4 counts the cells. Raised by one without adding data, it claims more
        // than the chunk holds.
        if (owner == rwID_WORLD) Set32(b, 4, Get32(b, 4) + 1);
        return b;
    });
    EXPECT_EQ(Read(overrun), nullptr);
    TakeError();
    // One cell short: the last sector gets no cells, and from it all is visible.
    const Bytes shorter = Rebuild(bytes, [](RwUInt32 owner, const Bytes &body) {
        Bytes b = body;
        if (owner != rwID_WORLD) return b;
        Set32(b, 4, Get32(b, 4) - 1);
        // The word at offset 8 is the number of words per cell, here 2, so one cell is 8 bytes.
        // Cutting them off together with the count keeps the chunk consistent, and it is accepted.
        b.resize(b.size() - 4 * Get32(b, 8));
        return b;
    });
    RpWorld *world = Read(shorter);
    ASSERT_NE(world, nullptr);
    // 255 cells serve 63 sectors with four each. The three left over are too few for the last
    // sector, which gets none at all.
    EXPECT_EQ(Data(world)->assignedSectors, (RwUInt32)(kSide * kSide - 1));
    ExpectVisibility(world, [](RwInt32 from, RwUInt32 x, RwUInt32 y, RwInt32 to) {
        return from == kSide * kSide - 1 || Sees(from, x, y, to);
    });
}

TEST_F(PVS, WorldsWithoutATableSeeEverything)
{
    const Bytes format1 = Rebuild(bytes, [](RwUInt32 owner, const Bytes &body) {
        Bytes b = body;
        // Only the format word at offset 0 changes; the table's bytes are still in the chunk but
        // are not taken as a table.
        if (owner == rwID_WORLD) Set32(b, 0, 1);
        return b;
    });
    RpWorld *world = Read(format1);
    ASSERT_NE(world, nullptr);
    EXPECT_EQ(Data(world)->format, 1u);
    EXPECT_FALSE(RpPVSWorldHasData(world));
    RpPVSEnableCulling(world);
    // Asking for culling without a table leaves it off.
    EXPECT_EQ(Data(world)->culling, 0u);
    ExpectVisibility(world, [](RwInt32, RwUInt32, RwUInt32, RwInt32) { return true; });

    // A table taken away leaves no view cell behind.
    RpWorld *with = Read(bytes);
    ASSERT_NE(with, nullptr);
    RpPVSEnableCulling(with);
    EXPECT_EQ(Data(with)->culling, 1u);
    // A cell is chosen first, so that the destroy below has a current view to clear. If it
    // survived, the last check would still find sectors hidden.
    const RwVector3 p = CellCentre(PvsBuildSectors(with)[3], 0, 0);
    RpPVSSetViewPosition(with, &p);
    // Takes the table away but not the world, which stays in the fixture's list.
    ASSERT_EQ(RpPVSDestroy(with), with);
    EXPECT_EQ(Data(with)->culling, 0u);
    EXPECT_FALSE(RpPVSWorldHasData(with));
    ExpectVisibility(with, [](RwInt32, RwUInt32, RwUInt32, RwInt32) { return true; });
}

TEST_F(PVS, AtomicsAreVisibleWhenAnySectorTheyTouchIs)
{
    RpWorld *world = Read(bytes);
    ASSERT_NE(world, nullptr);
    RpClump *clump = RpClumpCreate();
    RwFrame *frame = RwFrameCreate();
    RpClumpSetFrame(clump, frame);
    RpAtomic *atomic = RpAtomicCreate();
    RpGeometry *g = RpGeometryCreate(0, 0, 0);
    // The geometry has no vertices, so its sphere is set by hand. Radius 0.7 around (4, 4) reaches
    // from 3.3 to 4.7, inside the four unit sectors that meet there.
    g->morphTarget[0].boundingSphere = RwSphere{{0, 0, 0}, 0.7f};
    RpAtomicSetGeometry(atomic, g, 0);
    // The atomic holds its own reference, so this only drops the test's.
    RpGeometryDestroy(g);
    RpAtomicSetFrame(atomic, frame);
    RpClumpAddAtomic(clump, atomic);
    const RwVector3 at{4, 4, 0}; // the corner of four sectors
    RwFrameTranslate(frame, &at, rwCOMBINEREPLACE);
    RpWorldAddClump(world, clump);
    // The move takes effect when the dirty frames are synchronised; before that the atomic is not
    // yet tied to the sectors around its new place.
    RwFrameSyncDirty();
    std::vector<RpWorldSector *> touched;
    // The callback is a plain function pointer and cannot capture, so the list travels through the
    // data argument. Returning the sector keeps the iteration going.
    RpAtomicForEachWorldSector(
        atomic,
        [](RpWorldSector *s, void *data) {
            ((std::vector<RpWorldSector *> *)data)->push_back(s);
            return s;
        },
        &touched);
    ASSERT_EQ(touched.size(), 4u);
    const std::vector<RpWorldSector *> sectors = PvsBuildSectors(world);
    int seen = 0;
    for (RwInt32 from = 0; from < (RwInt32)sectors.size(); ++from) {
        const RwVector3 p = CellCentre(sectors[from], 1, 0);
        RpPVSSetViewPosition(world, &p);
        bool any = false;
        for (RpWorldSector *s : touched) any = any || RpPVSWorldSectorIsVisible(s);
        EXPECT_EQ(RpPVSAtomicVisible(atomic), any ? TRUE : FALSE) << from;
        seen += any;
    }
    // Without this the loop would also pass if nothing were visible from anywhere.
    EXPECT_GT(seen, 0);
    // The clump leaves the world before it is destroyed, since the world lives on until TearDown.
    RpWorldRemoveClump(world, clump);
    RpClumpDestroy(clump);
}

TEST_F(PVS, TagsCountersAndSampling)
{
    RwUInt32 x = 0, y = 0;
    EXPECT_TRUE(RpPVSGetSampling(&x, &y));
    EXPECT_EQ(x, 128u);
    EXPECT_EQ(y, 128u);
    RpPVSSetSampling(64, 32);
    RpPVSGetSampling(&x, &y);
    // Both values in one number: 64 * 100 + 32. Swapped values would give 3264.
    EXPECT_EQ(x * 100 + y, 6432u);
    RpWorld *world = Read(bytes);
    ASSERT_NE(world, nullptr);
    EXPECT_EQ(RpPVSWorldGetTag(world), 0u);
    EXPECT_EQ(RpPVSWorldSetTag(world, 77), world);
    EXPECT_EQ(RpPVSWorldGetTag(world), 77u);
    EXPECT_EQ(RpPVSWorldSetTag(nullptr, 1), nullptr);
    EXPECT_EQ(TakeError().errorCode, E_RW_NULLP);
    // Nothing is rendered here, so the counter is filled directly.
    Data(world)->counters[0] = 5;
    // second starts at 1, so that reading 0 proves it was written.
    RwUInt32 first = 0, second = 1;
    RpPVSWorldGetAndResetCounters(world, &first, &second);
    EXPECT_EQ(first, 5u);
    EXPECT_EQ(second, 0u);
    EXPECT_EQ(Data(world)->counters[0], 0u);
}

}  // namespace
