// The world-object module: atomics and lights tied to the sectors they reach,
// cameras' visible sectors, clumps in worlds, and the walks over them.
#include <algorithm>
#include <set>

#include "WorldBuild.h"
#include "WorldFixture.h"

namespace {

using namespace wt;

// The set is ordered by address, not by position, so callers that compare several sectors must
// sort them by something else first.
std::set<RpWorldSector *> TiedSectors(RpAtomic *a)
{
    std::set<RpWorldSector *> out;
    RpAtomicForEachWorldSector(a, [](RpWorldSector *s, void *d) {
        ((std::set<RpWorldSector *> *)d)->insert(s);
        // Any non-null return continues the walk to the next sector.
        return s;
    }, &out);
    return out;
}

// Each test gets a world of eight sectors in a row, sector k reaching from x = k to k + 1, so the
// expected ties can be worked out from x alone.
class WorldObjects : public WorldEngine {
protected:
    void SetUp() override
    {
        // The engine must be running before a material or world can be created.
        WorldEngine::SetUp();
        material = RpMaterialCreate();
        // A strip of n unit quads along x in the y = 0 plane: sectors of two
        // triangles, split at x = 1, 2, ... with equal extents.
        WorldBuildInput in;
        in.flags = rpWORLDLIGHT;
        const int n = 8;
        // Nine columns of two vertices, so the vertex at column x and height z has index 2 * x +
        // z.
        for (int x = 0; x <= n; ++x)
            for (int z = 0; z <= 1; ++z) in.positions.push_back(RwVector3{(RwReal)x, 0, (RwReal)z});
        for (int x = 0; x < n; ++x) {
            // For x = 3 the corners are 6, 7, 8 and 9, giving the triangles (6, 7, 9) and (6, 9,
            // 8).
            const RwUInt16 a = (RwUInt16)(2 * x), b = (RwUInt16)(a + 1), c = (RwUInt16)(a + 2), d = (RwUInt16)(a + 3);
            in.triangles.push_back({{a, b, d}, 0});
            in.triangles.push_back({{a, d, c}, 0});
        }
        in.materials = {material};
        // Sixteen triangles at two per sector give one sector for each quad.
        in.maxSectorTriangles = 2;
        world = WorldBuildCreate(in);
        ASSERT_NE(world, nullptr);
    }
    void TearDown() override
    {
        // World and material are released while the engine still runs; the base class stops it
        // last.
        RpWorldDestroy(world);
        RpMaterialDestroy(material);
        WorldEngine::TearDown();
    }
    // An atomic whose world sphere has the centre and radius given.
    RpAtomic *AtomicAt(RwReal x, RwReal radius, RwFrame *frame)
    {
        RpAtomic *a = RpAtomicCreate();
        // The geometry has no vertices; its sphere is set by hand, so the radius is exactly what
        // the test asks for.
        RpGeometry *g = RpGeometryCreate(0, 0, 0);
        g->morphTarget[0].boundingSphere = RwSphere{{0, 0, 0}, radius};
        RpAtomicSetGeometry(a, g, 0);
        RpGeometryDestroy(g);
        // Only x varies between atomics, because the strip is split along x alone.
        const RwVector3 at{x, 0.5f, 0.5f};
        RwFrameTranslate(frame, &at, rwCOMBINEREPLACE);
        // The frame stays the caller's, who destroys it after the atomic.
        RpAtomicSetFrame(a, frame);
        return a;
    }
    // Identifies a sector by its place in the strip: the one from x = 2 to 3 gives 2.5.
    static RwReal Centre(const RpWorldSector *s) { return (s->boundingBox.inf.x + s->boundingBox.sup.x) / 2; }
    RpWorld *world = nullptr;
    RpMaterial *material = nullptr;
};

TEST_F(WorldObjects, AtomicsTieToTheSectorsTheirBoxReachesStrictly)
{
    RwFrame *frame = RwFrameCreate();
    RpAtomic *a = AtomicAt(2.5f, 0.5f, frame); // box x from 2 to 3: one sector
    RpWorldAddAtomic(world, a);
    // Ties follow the frame at synchronisation, so each check of them comes after a sync.
    RwFrameSyncDirty();
    std::set<RpWorldSector *> tied = TiedSectors(a);
    // The box touches the neighbours at x = 2 and x = 3 without entering them, and touching must
    // not tie. The assertion also guards the dereference below.
    ASSERT_EQ(tied.size(), 1u);
    EXPECT_FLOAT_EQ(Centre(*tied.begin()), 2.5f);

    const RwVector3 move{5.0f, 0.5f, 0.5f};
    // The radius is written straight into the atomic, so it is the move after it that marks the
    // frame dirty and makes the sync tie the atomic again.
    a->boundingSphere.radius = 1.5f; // box x from 3.5 to 6.5: four sectors
    // Replaces the old position instead of adding to it, so the centre is at x = 5, not 7.5.
    RwFrameTranslate(frame, &move, rwCOMBINEREPLACE);
    RwFrameSyncDirty();
    tied = TiedSectors(a);
    std::vector<RwReal> centres;
    for (RpWorldSector *s : tied) centres.push_back(Centre(s));
    // The set gives the sectors in address order, so the centres are sorted before they are
    // compared.
    std::sort(centres.begin(), centres.end());
    EXPECT_EQ(centres, (std::vector<RwReal>{3.5f, 4.5f, 5.5f, 6.5f}));

    RpWorldRemoveAtomic(world, a);
    EXPECT_TRUE(TiedSectors(a).empty());
    RpAtomicDestroy(a);
    RwFrameDestroy(frame);
}

TEST_F(WorldObjects, AnAtomicWithoutAFrameStaysUntiedUntilItGetsOne)
{
    // Built by hand because AtomicAt would attach a frame.
    RpAtomic *a = RpAtomicCreate();
    RpGeometry *g = RpGeometryCreate(0, 0, 0);
    g->morphTarget[0].boundingSphere = RwSphere{{0, 0, 0}, 0.25f};
    RpAtomicSetGeometry(a, g, 0);
    RpGeometryDestroy(g);
    RpWorldAddAtomic(world, a);
    RwFrameSyncDirty();
    EXPECT_TRUE(TiedSectors(a).empty());
    // Belonging to the world does not depend on having a frame or any ties.
    EXPECT_EQ(RpAtomicGetWorld(a), world);
    RwFrame *frame = RwFrameCreate();
    // With radius 0.25 the box runs from x = 0.25 to 0.75, inside the first sector.
    const RwVector3 at{0.5f, 0, 0.5f};
    RwFrameTranslate(frame, &at, rwCOMBINEREPLACE);
    RpAtomicSetFrame(a, frame);
    RwFrameSyncDirty();
    EXPECT_EQ(TiedSectors(a).size(), 1u);
    RpAtomicDestroy(a); // destruction unties
    RwFrameDestroy(frame);
}

TEST_F(WorldObjects, AWalkSurvivesTheCallbackRemovingItsAtomic)
{
    RwFrame *frames[3];
    RpAtomic *atomics[3];
    for (int i = 0; i < 3; ++i) {
        frames[i] = RwFrameCreate();
        // All three reach from x = 3.25 to 3.75, so they share the sector between 3 and 4 and the
        // walk has three entries.
        atomics[i] = AtomicAt(3.5f, 0.25f, frames[i]);
        RpWorldAddAtomic(world, atomics[i]);
    }
    RwFrameSyncDirty();
    RpWorldSector *sector = *TiedSectors(atomics[0]).begin();
    // The callback is a plain function pointer and cannot capture, so the world and the counter
    // travel through its data pointer.
    struct Walk {
        RpWorld *world;
        int seen;
    } walk{world, 0};
    RpWorldSectorForEachAtomic(sector, [](RpAtomic *a, void *d) {
        auto *w = (Walk *)d;
        ++w->seen;
        // This takes the current atomic out of the list being walked, so the walk must not need
        // that entry to find the next one.
        RpWorldRemoveAtomic(w->world, a);
        return a;
    }, &walk);
    // Fewer than three would mean that a removal cut the walk short or skipped an atomic.
    EXPECT_EQ(walk.seen, 3);
    int left = 0;
    // Counts the ties still on the sector itself, which must have gone along with the atomics.
    RpWorldSectorForEachTiedAtomic(sector, [](RpAtomic *a, void *d) {
        ++*(int *)d;
        return a;
    }, &left);
    EXPECT_EQ(left, 0);
    for (int i = 0; i < 3; ++i) {
        RpAtomicDestroy(atomics[i]);
        RwFrameDestroy(frames[i]);
    }
}

TEST_F(WorldObjects, ClumpsJoinOneWorldAtATime)
{
    RpClump *clump = RpClumpCreate();
    // No pointer to the frame is kept, as destroying the clump releases it.
    RpClumpSetFrame(clump, RwFrameCreate());
    RpAtomic *a = RpAtomicCreate();
    RpClumpAddAtomic(clump, a);
    EXPECT_EQ(RpWorldAddClump(world, clump), world);
    // The atomic was never added by itself; it enters and leaves the world with its clump.
    EXPECT_EQ(RpAtomicGetWorld(a), world);
    EXPECT_EQ(RpWorldGetNumClumps(world), 1);
    EXPECT_EQ(RpWorldAddClump(world, clump), nullptr);
    // Taking the error here leaves none behind to be mistaken for the one expected after the
    // second removal.
    EXPECT_EQ(TakeError().errorCode, E_RP_WORLD_CLUMPINWORLD);
    EXPECT_EQ(RpWorldRemoveClump(world, clump), world);
    EXPECT_EQ(RpAtomicGetWorld(a), nullptr);
    EXPECT_EQ(RpWorldRemoveClump(world, clump), nullptr);
    EXPECT_EQ(TakeError().errorCode, E_RP_WORLD_CLUMPNOTINWORLD);
    RpClumpDestroy(clump);
}

TEST_F(WorldObjects, PositionedLightsTieToSectorsAndOthersDoNot)
{
    RpLight *point = RpLightCreate(rpLIGHTPOINT), *directional = RpLightCreate(rpLIGHTDIRECTIONAL);
    RwFrame *frame = RwFrameCreate();
    const RwVector3 at{4.0f, 0.5f, 0.5f};
    RwFrameTranslate(frame, &at, rwCOMBINEREPLACE);
    RwObjectSetFrame(&point->object, frame);
    // The range crosses the split at x = 4, so the light reaches the sectors from 3 to 4 and from
    // 4 to 5.
    RpLightSetRadius(point, 0.75f); // x from 3.25 to 4.75: two sectors
    RpWorldAddLight(world, point);
    RpWorldAddLight(world, directional);
    RwFrameSyncDirty();
    int sectors = 0;
    RpWorldForEachWorldSector(world, [](RpWorldSector *s, void *d) {
        // The outer walk's data pointer is passed on, so one counter adds up the lights of all
        // sectors. A directional light tied anywhere would fail the type check.
        RpWorldSectorForEachLight(s, [](RpLight *l, void *n) {
            EXPECT_EQ(RpLightGetType(l), rpLIGHTPOINT);
            ++*(int *)n;
            return l;
        }, d);
        return s;
    }, &sectors);
    EXPECT_EQ(sectors, 2);
    RpWorldRemoveLight(world, point);
    RpWorldRemoveLight(world, directional);
    // Removal has to empty the light's own list of ties, not only the lists of the sectors.
    EXPECT_TRUE(RwLinkListEmpty(&point->WorldSectorsInLight));
    RpLightDestroy(point);
    RpLightDestroy(directional);
    RwFrameDestroy(frame);
}

TEST_F(WorldObjects, ACameraSeesOnlyTheSectorsItsFrustumReaches)
{
    RwCamera *camera = RwCameraCreate();
    RwFrame *frame = RwFrameCreate();
    // At x = -3 looking along +x: the far plane at 5 ends the frustum near x = 2.
    const RwVector3 yAxis{0, 1, 0}, at{-3.0f, 0.0f, 0.5f};
    // The turn about y swings the view from +z to +x and replaces the matrix. The translation must
    // come second and be concatenated, or the position would be lost or rotated.
    RwFrameRotate(frame, &yAxis, 90.0f, rwCOMBINEREPLACE);
    RwFrameTranslate(frame, &at, rwCOMBINEPOSTCONCAT);
    RwObjectSetFrame(&camera->object, frame);
    RwCameraSetFarClipPlane(camera, 5.0f);
    RpWorldAddCamera(world, camera);
    EXPECT_EQ(RwCameraGetWorld(camera), world);
    RwFrameSyncDirty();
    std::vector<RpWorldSector *> seen;
    RwCameraForEachVisibleSector(camera, [](RpWorldSector *s, void *d) {
        ((std::vector<RpWorldSector *> *)d)->push_back(s);
        return s;
    }, &seen);
    // Without this an empty walk would pass both checks below.
    ASSERT_FALSE(seen.empty());
    for (RpWorldSector *s : seen) EXPECT_LT(s->boundingBox.inf.x, camera->frustumBoundBox.sup.x);
    // All eight sectors would mean that nothing was culled.
    EXPECT_LT(seen.size(), 8u);
    EXPECT_EQ(RpWorldRemoveCamera(world, camera), world);
    // The camera is no longer in the world, so a second removal must report failure.
    EXPECT_EQ(RpWorldRemoveCamera(world, camera), nullptr);
    RwCameraDestroy(camera);
    RwFrameDestroy(frame);
}

TEST_F(WorldObjects, OutsideFrustumWalksStepThroughTheClumpCountAtMost)
{
    RwCamera *camera = RwCameraCreate();
    RpWorldAddCamera(world, camera);
    // The camera has drawn a frame in which none of the clumps was seen (a
    // new camera's tag is whatever its record held).
    camera->renderFrame = 1;
    RpClump *clumps[3];
    // Static so that the captureless callback can reach it; it is reset before each walk because
    // its value outlives the test.
    static int visits;
    visits = 0;
    for (RpClump *&c : clumps) {
        c = RpClumpCreate();
        RpClumpSetCallBack(c, [](RpClump *x, void *) {
            ++visits;
            return x;
        });
        RpWorldAddClump(world, c);
    }
    // Ten positions are cut to the three clumps; the list head, where the
    // cursor starts, is one of them.
    RwCameraForEachClumpOutsideFrustum(camera, 10, nullptr);
    // Three positions with the head among them leave two clumps to call.
    EXPECT_EQ(visits, 2);
    visits = 0;
    // Here the count is below the number of clumps and is used as given: two positions, one of
    // them the head, give one visit.
    RwCameraForEachClumpOutsideFrustum(camera, 2, nullptr);
    EXPECT_EQ(visits, 1);
    for (RpClump *c : clumps) {
        RpWorldRemoveClump(world, c);
        RpClumpDestroy(c);
    }
    RpWorldRemoveCamera(world, camera);
    RwCameraDestroy(camera);
}

}  // namespace
