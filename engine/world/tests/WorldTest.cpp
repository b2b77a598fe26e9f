// Worlds: creation, iteration, the module's list of worlds, and the binary
// world stream with its sector tree.
#include <cstring>

#include "WorldBuild.h"
#include "WorldFixture.h"

namespace {

using namespace wt;

// Returning the sector keeps the walk going. The caller must zero the counter n points to.
RpWorldSector *Count(RpWorldSector *s, void *n)
{
    ++*(int *)n;
    return s;
}

// Lists the sectors in walk order, which the tests index by. The pointers belong to the world and
// die with it.
std::vector<RpWorldSector *> Sectors(RpWorld *world)
{
    std::vector<RpWorldSector *> out;
    RpWorldForEachWorldSector(world, [](RpWorldSector *s, void *d) {
        ((std::vector<RpWorldSector *> *)d)->push_back(s);
        return s;
    }, &out);
    return out;
}

// The fixture keeps its own reference to three materials for the whole test, so worlds built from
// them can be destroyed and read back freely. Only materials[1] gets a colour, which lets a test
// recognise it after a round trip.
class Worlds : public WorldEngine {
protected:
    void SetUp() override
    {
        // The engine must be running before materials are created; TearDown goes the other way
        // round.
        WorldEngine::SetUp();
        for (RpMaterial *&m : materials) m = RpMaterialCreate();
        materials[1]->color = RwRGBA{200, 100, 50, 255};
    }
    void TearDown() override
    {
        for (RpMaterial *m : materials) RpMaterialDestroy(m);
        WorldEngine::TearDown();
    }
    // A terrain of n x n quads, material by column, split into sectors of at
    // most `perSector` triangles.
    RpWorld *Terrain(int n, RwInt32 perSector, RwUInt32 flags)
    {
        WorldBuildInput in;
        in.flags = flags;
        in.maxSectorTriangles = perSector;
        for (int y = 0; y <= n; ++y)
            for (int x = 0; x <= n; ++x) {
                // Heights cycle through 0, 1 and 2, so the ground is uneven and its bounding box
                // has some thickness in y. All the vertex arrays are filled whatever the flags
                // say.
                in.positions.push_back(RwVector3{(RwReal)x, (RwReal)((x * y) % 3), (RwReal)y});
                in.normals.push_back(RwVector3{0, 1, 0});
                in.preLit.push_back(RwRGBA{(RwUInt8)x, (RwUInt8)y, 7, 255});
                in.texCoords[0].push_back(RwTexCoords{(RwReal)x, (RwReal)y});
                in.texCoords[1].push_back(RwTexCoords{(RwReal)y, (RwReal)x});
            }
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x) {
                const RwUInt16 a = (RwUInt16)(y * (n + 1) + x), b = (RwUInt16)(a + 1), c = (RwUInt16)(a + n + 1),
                               d = (RwUInt16)(c + 1);
                // Neighbouring columns differ in material, so a sector three columns wide needs
                // three meshes.
                in.triangles.push_back({{a, d, b}, x % 3});
                in.triangles.push_back({{a, c, d}, x % 3});
            }
        in.materials.assign(materials, materials + 3);
        return WorldBuildCreate(in);
    }
    static Bytes Write(const RpWorld *w) { return Written([&](RwStream *s) { RpWorldStreamWrite(w, s); }); }
    // Null comes back both when no world chunk is found and when the read is refused, so tests of
    // refusal mostly check the error as well.
    static RpWorld *Read(const Bytes &b, bool copied = false)
    {
        Reader r(b, rwID_WORLD, copied);
        return r.found() ? RpWorldReadFromStream(*r) : nullptr;
    }
    RpMaterial *materials[3] = {};
};

TEST_F(Worlds, ACreatedWorldHasOneEmptySector)
{
    // The upper corner comes first in an RwBBox, then the lower one.
    const RwBBox box{{4, 5, 6}, {-1, -2, -3}};
    RpWorld *w = RpWorldCreate(&box);
    ASSERT_NE(w, nullptr);
    int n = 0;
    RpWorldForEachWorldSector(w, Count, &n);
    EXPECT_EQ(n, 1);
    RpWorldSector *s = Sectors(w)[0];
    EXPECT_EQ(s->mesh, RpMeshHeaderGetEmpty());
    EXPECT_EQ(RpWorldSectorGetWorld(s), w);
    RwBBox computed;
    RpWorldComputeBoundingBox(w, &computed);
    // The sector has no vertices to measure, so the box has to be the one given at creation, bit
    // for bit.
    EXPECT_EQ(std::memcmp(&computed, &box, sizeof box), 0);
    EXPECT_EQ(RpWorldGetMode(w), (RwUInt32)rpWORLDRENDERBACK2FRONT);
    RpWorldSetSectorRenderCallBack(w, [](RpWorldSector *x) { return x; });
    // Setting null brings back the default callback instead of leaving none.
    RpWorldSetSectorRenderCallBack(w, nullptr);
    EXPECT_EQ(RpWorldGetSectorRenderCallBack(w), RpWorldSectorRenderDefault);
    // A sector finds its world through the module's list, so taking the world off that list makes
    // the lookup fail. Destroying the world must still work afterwards.
    RpWorldModuleRemoveWorld(w);
    EXPECT_EQ(RpWorldSectorGetWorld(s), nullptr);
    EXPECT_TRUE(RpWorldDestroy(w));
}

TEST_F(Worlds, LightsWithoutPositionComeFirstAndANullEndsTheWalk)
{
    const RwBBox box{{1, 1, 1}, {0, 0, 0}};
    RpWorld *w = RpWorldCreate(&box);
    RpLight *point = RpLightCreate(rpLIGHTPOINT), *ambient = RpLightCreate(rpLIGHTAMBIENT);
    // The point light goes in first, so the order seen below cannot be the order of adding.
    RpWorldAddLight(w, point);
    RpWorldAddLight(w, ambient);
    std::vector<RpLight *> seen;
    RpWorldForEachLight(w, [](RpLight *l, void *d) {
        ((std::vector<RpLight *> *)d)->push_back(l);
        return l;
    }, &seen);
    EXPECT_EQ(seen, (std::vector<RpLight *>{ambient, point}));
    seen.clear();
    RpWorldForEachLight(w, [](RpLight *l, void *d) {
        ((std::vector<RpLight *> *)d)->push_back(l);
        // Null stops the walk after the first of the two lights.
        return (RpLight *)nullptr;
    }, &seen);
    EXPECT_EQ(seen.size(), 1u);
    // Lights are taken out before they are destroyed, so the world is never left pointing at freed
    // ones.
    RpWorldRemoveLight(w, point);
    RpWorldRemoveLight(w, ambient);
    RpLightDestroy(point);
    RpLightDestroy(ambient);
    RpWorldDestroy(w);
}

TEST_F(Worlds, WorldChunkWithASectorTreeRewritesByteForByte)
{
    const RwUInt32 flags = rpWORLDTEXTURED2 | rpWORLDNORMALS | rpWORLDPRELIT | rpWORLDLIGHT | rpWORLDTRISTRIP;
    RpWorld *built = Terrain(8, 20, flags);
    ASSERT_NE(built, nullptr);
    built->worldOrigin = RwVector3{-1, -2, -3};
    // One sector carries a collision block whose root node splits once.
    const std::vector<RpWorldSector *> builtSectors = Sectors(built);
    ASSERT_GT(builtSectors.size(), 4u);
    // A node takes three bytes and slot 0 is not a node, so node 1 starts at byte 3. The 0x80
    // there splits it into nodes 2 and 3, which end at byte 12.
    builtSectors[1]->colSectorRoot = (RwUInt8 *)RwCalloc(1, 12);
    builtSectors[1]->colSectorRoot[3] = 0x80;
    EXPECT_EQ(RpWorldSectorCollisionBlockGetSize(builtSectors[1]->colSectorRoot), 12);
    const Bytes bytes = Write(built);
    // The stream size leaves out the chunk's own 12-byte header.
    EXPECT_EQ(bytes.size(), 12 + RpWorldStreamGetSize(built));
    // Two 12-byte headers put the struct's body at 24; its first word tells whether the root is an
    // atomic sector, and the inverse origin follows. 0x3F800000 is 1.0f.
    EXPECT_EQ(Get32(bytes, 24 + 4), 0x3F800000u); // the inverse origin (1, 2, 3)
    RpWorldDestroy(built);

    RpWorld *w = Read(bytes);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->object.privateFlags & rpWORLDSINGLEMALLOC, rpWORLDSINGLEMALLOC);
    EXPECT_EQ(w->worldOrigin.z, -3.0f);
    EXPECT_EQ(w->numTexCoordSets, 2);
    const std::vector<RpWorldSector *> sectors = Sectors(w);
    ASSERT_EQ(sectors.size(), builtSectors.size());
    // The collision block must return to the sector that had it and to no other.
    EXPECT_NE(sectors[1]->colSectorRoot, nullptr);
    EXPECT_EQ(sectors[0]->colSectorRoot, nullptr);
    // The box the read grows sector by sector is the one a walk of the tree gives.
    RwBBox walked;
    RpWorldComputeBoundingBox(w, &walked);
    EXPECT_EQ(std::memcmp(&w->boundingBox, &walked, sizeof walked), 0);
    EXPECT_LT(walked.inf.y, walked.sup.y);
    for (RpWorldSector *s : sectors) {
        EXPECT_EQ(RpWorldSectorGetWorld(s), w); // by the block's address range
        ASSERT_NE(s->mesh, nullptr);
        EXPECT_EQ(s->mesh->flags, rpMESHHEADERTRISTRIP);
    }
    // Writing again covers whatever the checks above do not look at.
    EXPECT_EQ(Write(w), bytes);
    RpWorldDestroy(w);
    // Read as a file stream gives them, in copies.
    w = Read(bytes, true);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(Write(w), bytes);
    RpWorldDestroy(w);
}

// A world read keeps its sectors' stored meshes in its own block as far as
// the room set aside goes (two meshes a sector); sectors of three materials
// use it up, and the later ones' headers are allocated on their own. Each
// kind is freed by its owner, also after a rebuild and after a read that fails
// part way (ASan reports a free of block memory and a lost header).
TEST_F(Worlds, StoredMeshesInTheWorldsBlockAndOutsideItAreFreedByTheirOwners)
{
    // 12 x 12 quads give 288 triangles, and at most 20 a sector means at least 15 sectors, enough
    // to run out of the room for meshes.
    RpWorld *built = Terrain(12, 20, rpWORLDTEXTURED | rpWORLDPRELIT);
    ASSERT_NE(built, nullptr);
    const Bytes bytes = Write(built);
    RpWorldDestroy(built);

    RpWorld *w = Read(bytes);
    ASSERT_NE(w, nullptr);
    const std::vector<RpWorldSector *> sectors = Sectors(w);
    ASSERT_GT(sectors.size(), 8u);
    auto inBlock = [&](const RpMeshHeader *h) {
        // The world's address serves as the low end of the block and the last sector's as the high
        // end.
        return (const RwUInt8 *)h > (const RwUInt8 *)w && (const RwUInt8 *)h < (const RwUInt8 *)sectors.back();
    };
    EXPECT_TRUE(inBlock(sectors[0]->mesh));
    EXPECT_FALSE(inBlock(sectors[sectors.size() - 2]->mesh));
    EXPECT_EQ(Write(w), bytes);
    // Every other sector's meshes are rebuilt from its polygons.
    for (size_t i = 0; i < sectors.size(); i += 2) {
        RpMeshHeaderDestroy(sectors[i]->mesh);
        // The pointer is cleared so that the rebuild sees a sector without meshes and nothing
        // keeps the freed header. Stored and rebuilt headers then alternate when the world is
        // destroyed.
        sectors[i]->mesh = nullptr;
    }
    ASSERT_EQ(RpWorldBuildSectorMeshes(w), w);
    // Without the strip flag meshes are plain triangle lists, three indices to a polygon.
    for (RpWorldSector *s : sectors) EXPECT_EQ(s->mesh->totalIndicesInMesh, 3u * s->numPolygons);
    RpWorldDestroy(w);

    // Cut inside the last sector's meshes: the read fails after others were stored.
    const Bytes cut(bytes.begin(), bytes.begin() + (std::ptrdiff_t)(bytes.size() - 40));
    EXPECT_EQ(Read(cut), nullptr);
    EXPECT_NE(TakeError().errorCode, E_RW_NOERROR);
}

// The bytes of a world of one atomic sector, by hand: three vertices, one
// polygon stored as `polygon`, at struct version `version`.
Bytes OneSectorWorld(RpMaterial *m, RwUInt32 version, const Bytes &polygon, RwUInt32 windowBase = 0)
{
    // The same material fills all three slots, giving a table with valid indices 0 to 2.
    RpMaterialTable list;
    RpMaterialListInitialize(&list);
    for (int i = 0; i < 3; ++i) RpMaterialListAppendMaterial(&list, m);
    const Bytes matList = Written([&](RwStream *s) { RpMaterialListStreamWrite(&list, s); });
    RpMaterialListDeinitialize(&list);
    Bytes sector;
    // 44 bytes of fixed fields, 36 for three positions, then the polygon: 88 with an 8-byte
    // polygon, 84 with a 4-byte one.
    const RwUInt32 structSize = 44 + 36 + (RwUInt32)polygon.size();
    PutHeader(sector, rwID_ATOMICSECT, 12 + structSize + 12);
    // Only this struct carries the requested version, which selects the polygon layout.
    PutHeader(sector, rwID_STRUCT, structSize, version);
    // The material window base, then the polygon and vertex counts.
    for (RwUInt32 w : {windowBase, 1u, 3u}) Put32(sector, w);
    for (RwReal v : {0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 0.0f}) PutReal(sector, v);
    Put32(sector, 0);
    Put32(sector, 0);
    for (RwReal v : {0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f}) PutReal(sector, v);
    sector.insert(sector.end(), polygon.begin(), polygon.end());
    PutHeader(sector, rwID_EXTENSION, 0);
    Bytes b;
    // 64 is the struct's header and its 52-byte body; the last 12 are the empty extension. Lengths
    // leave out the chunk's own header.
    PutHeader(b, rwID_WORLD, 64 + (RwUInt32)(matList.size() + sector.size()) + 12);
    PutHeader(b, rwID_STRUCT, 52);
    Put32(b, 1);
    for (RwReal v : {1.0f, 2.0f, 3.0f, 1.0f, 1.0f, 1.0f}) PutReal(b, v);
    // Totals of polygons, vertices, plane sectors and atomic sectors, then the collision total and
    // the format flags. BadWorldsAreRefusedWithoutLeaks patches these words by offset.
    for (RwUInt32 w : {1u, 3u, 0u, 1u, 0u, 0u}) Put32(b, w);
    b.insert(b.end(), matList.begin(), matList.end());
    b.insert(b.end(), sector.begin(), sector.end());
    PutHeader(b, rwID_EXTENSION, 0);
    return b;
}

TEST_F(Worlds, OldSectorsStoreFourBytePolygonsAndWindowBasesOffsetMaterials)
{
    // In the four-byte form 1, 0, 1, 2 is material 1 with corners 0, 1 and 2. matIndex keeps the
    // stored 1; the window base of 1 is not added into it.
    RpWorld *w = Read(OneSectorWorld(materials[1], 0x303, Bytes{1, 0, 1, 2}, 1));
    ASSERT_NE(w, nullptr);
    RpWorldSector *s = Sectors(w)[0];
    EXPECT_EQ(s->polygons[0].matIndex, 1);
    EXPECT_EQ(s->polygons[0].vertIndex[2], 2);
    EXPECT_EQ(RpMeshHeaderGetMeshes(s->mesh)[0].material, RpWorldGetMaterial(w, 1));
    EXPECT_EQ(RpWorldGetMaterial(w, 2)->color.green, 100);
    EXPECT_EQ(RpWorldGetMaterial(w, 3), nullptr);
    EXPECT_EQ(RpWorldGetMaterial(w, -1), nullptr);
    // The stream holds the inverse origin, so the 2 written for y comes back negated.
    EXPECT_EQ(w->worldOrigin.y, -2.0f);
    RpWorldDestroy(w);

    // The wide form holds the same fields as 16-bit little-endian values: material 0, corners 0, 1
    // and 2.
    const Bytes wide{0, 0, 0, 0, 1, 0, 2, 0};
    w = Read(OneSectorWorld(materials[0], 0x304, wide));
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(Sectors(w)[0]->polygons[0].vertIndex[1], 1);
    RpWorldDestroy(w);
}

TEST_F(Worlds, WithoutTheExtentsBitBothExtentsAreThePlaneValue)
{
    RpWorld *built = Terrain(4, 8, rpWORLDLIGHT);
    Bytes bytes = Write(built);
    RpWorldDestroy(built);
    // Clears the extents bit in the format word, 48 bytes into the world struct, and leaves the
    // stored extents where they are for the reader to ignore.
    Set32(bytes, 24 + 48, Get32(bytes, 24 + 48) & ~rpWORLDFORMATEXTENTS);
    RpWorld *w = Read(bytes);
    ASSERT_NE(w, nullptr);
    // 32 triangles at 8 a sector need a split, so the root is a plane sector, whose type is not
    // negative. The cast below depends on it.
    ASSERT_GE(w->rootSector->type, 0);
    const auto *plane = (const RpPlaneSector *)w->rootSector;
    EXPECT_EQ(plane->leftValue, plane->value);
    EXPECT_EQ(plane->rightValue, plane->value);
    RpWorldDestroy(w);
}

// A chain of `depth` plane sectors, each with an atomic sector on its left.
Bytes DeepWorld(int depth)
{
    // An empty sector: eleven zero words, so no polygons and no vertices.
    Bytes leaf;
    PutHeader(leaf, rwID_ATOMICSECT, 12 + 44 + 12);
    PutHeader(leaf, rwID_STRUCT, 44);
    for (int i = 0; i < 11; ++i) Put32(leaf, 0);
    PutHeader(leaf, rwID_EXTENSION, 0);
    Bytes tree = leaf;
    // Built from the inside out: each turn puts a new plane around the tree so far, with a leaf on
    // its left. A depth of 2 gives 2 planes and 3 leaves.
    for (int d = 0; d < depth; ++d) {
        Bytes plane;
        PutHeader(plane, rwID_PLANESECT, 12 + 24 + (RwUInt32)(leaf.size() + tree.size()));
        PutHeader(plane, rwID_STRUCT, 24);
        // The third and fourth words say whether the left and right children are atomic sectors.
        // The left one is in every plane, the right one only in the innermost.
        for (RwUInt32 w : {0u, 0u, 1u, d == 0 ? 1u : 0u, 0u, 0u}) Put32(plane, w);
        plane.insert(plane.end(), leaf.begin(), leaf.end());
        plane.insert(plane.end(), tree.begin(), tree.end());
        tree = plane;
    }
    Bytes b;
    // 28 is the empty material list: two headers and a count.
    PutHeader(b, rwID_WORLD, 64 + 28 + (RwUInt32)tree.size() + 12);
    PutHeader(b, rwID_STRUCT, 52);
    Put32(b, depth == 0 ? 1 : 0);
    for (int i = 0; i < 6; ++i) Put32(b, 0);
    for (RwUInt32 w : {0u, 0u, (RwUInt32)depth, (RwUInt32)depth + 1, 0u, 0u}) Put32(b, w);
    PutHeader(b, rwID_MATLIST, 16);
    PutHeader(b, rwID_STRUCT, 4);
    Put32(b, 0);
    b.insert(b.end(), tree.begin(), tree.end());
    PutHeader(b, rwID_EXTENSION, 0);
    return b;
}

TEST_F(Worlds, TreesDeeperThanTheWalkStacksAreRefused)
{
    // 63 nested planes are the deepest tree accepted, with 64 sectors to visit; one plane more is
    // refused with an error.
    RpWorld *w = Read(DeepWorld(63));
    ASSERT_NE(w, nullptr);
    int n = 0;
    RpWorldForEachWorldSector(w, Count, &n);
    EXPECT_EQ(n, 64);
    RpWorldDestroy(w);
    EXPECT_EQ(Read(DeepWorld(64)), nullptr);
    EXPECT_NE(TakeError().errorCode, E_RW_NOERROR);
}

TEST_F(Worlds, BadWorldsAreRefusedWithoutLeaks)
{
    const Bytes polygon{0, 0, 0, 0, 1, 0, 2, 0};
    const Bytes good = OneSectorWorld(materials[0], 0x310, polygon);
    // The unpatched bytes must load, so that each refusal below comes from the one word changed.
    RpWorld *fixture = Read(good);
    ASSERT_NE(fixture, nullptr);
    RpWorldDestroy(fixture);
    // The sector's body starts after two headers, and its polygon after the 44 fixed bytes and 36
    // of positions.
    const size_t sector = FindHeader(good, rwID_ATOMICSECT), body = sector + 24, polygons = body + 44 + 36;
    // Each value is written as 32 bits over a valid field. A vertex count of 0x10003 would pass as
    // 3 if cut to 16 bits, and a window base of 3 moves material 0 past a table of three.
    const struct {
        const char *what;
        size_t at;
        RwUInt32 value;
    } cases[] = {
        {"three texture-coordinate sets", 24 + 48, 3u << 16},
        {"negative vertex total", 24 + 32, 0xFFFFFFFFu},
        {"fewer vertices announced than the sector has", 24 + 32, 2},
        {"no sectors announced", 24 + 40, 0},
        {"a collision total beyond the sectors", 24 + 44, 4096},
        {"a polygon corner past the vertices", polygons + 2, 3},
        {"a material past the table", polygons, 3},
        {"a window base past the table", body, 3},
        {"a sector vertex count beyond 16 bits", body + 8, 0x10003},
        {"arrays beyond the struct", body + 4, 2},
    };
    for (const auto &c : cases) {
        Bytes b = good;
        Set32(b, c.at, c.value);
        EXPECT_EQ(Read(b), nullptr) << c.what;
        // Taking the error in each round keeps it from standing in for the next case's.
        EXPECT_NE(TakeError().errorCode, E_RW_NOERROR) << c.what;
    }
    Bytes deep = DeepWorld(2);
    // The valid axes are the byte offsets 0, 4 and 8 of x, y and z.
    Set32(deep, FindHeader(deep, rwID_PLANESECT) + 24, 12); // an axis that is no vector offset
    EXPECT_EQ(Read(deep), nullptr);
}

TEST_F(Worlds, CollisionBlocksMeasureTheNodesTheyReach)
{
    EXPECT_EQ(RpWorldSectorCollisionBlockGetSize(nullptr), 0);
    RwUInt8 block[384] = {};
    // The root alone, unsplit: the unused slot and one node of three bytes.
    EXPECT_EQ(RpWorldSectorCollisionBlockGetSize(block), 6);
    block[3] = 0x80;     // node 1 splits into 2 and 3
    block[9] = 0x80;     // node 3 into 6 and 7
    // The children of node n are 2n and 2n + 1, so the highest node reached is 7, ending at byte
    // 24.
    EXPECT_EQ(RpWorldSectorCollisionBlockGetSize(block), 3 * 7 + 3);
    // Nodes 64 to 127 would have children from 128 on, outside the 128 slots of three bytes, so
    // the size stays at 384.
    for (int n = 1; n < 128; ++n) block[3 * n] = 0x80; // every node splits: the block's end bounds the walk
    EXPECT_EQ(RpWorldSectorCollisionBlockGetSize(block), 384);
}

}  // namespace
