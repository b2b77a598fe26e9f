// Bounding tests of atomics and clumps, and the yellow wire box and sphere
// drawn over OpenGL and read back.
#include <array>
#include <cmath>

#include "BackBufferReadback.h"
#include "GameEngineFixture.h"
#include "OpenGLWindow.h"
#include "ViewCamera.h"
#include "game/engine/BoundingHelpers.h"
#include "game/engine/FrameHelpers.h"

namespace {

// A geometry of the given vertices (one morph target per list) and triangles.
RpGeometry *MakeGeometry(const std::vector<std::vector<RwVector3>> &targets,
                         const std::vector<std::array<RwUInt16, 3>> &triangles = {})
{
    const RwInt32 n = (RwInt32)targets[0].size();
    RpGeometry *g = RpGeometryCreate(n, (RwInt32)triangles.size(), 0);
    if (targets.size() > 1) RpGeometryAddMorphTargets(g, (RwInt32)targets.size() - 1);
    for (size_t t = 0; t < targets.size(); ++t) {
        for (RwInt32 v = 0; v < n; ++v) g->morphTarget[t].verts[v] = targets[t][v];
        RpMorphTargetCalcBoundingSphere(&g->morphTarget[t], &g->morphTarget[t].boundingSphere);
    }
    for (size_t i = 0; i < triangles.size(); ++i)
        RpGeometryTriangleSetVertexIndices(g, &g->triangles[i], triangles[i][0], triangles[i][1], triangles[i][2]);
    return RpGeometryUnlock(g);
}

// The cube [-1, 1]^3 with every triangle's (P1 - P0) x (P2 - P0) turned inwards.
RpGeometry *InwardCube()
{
    std::vector<RwVector3> corners;
    for (int k = 0; k < 8; ++k) corners.push_back({k & 1 ? 1.0f : -1.0f, k & 2 ? 1.0f : -1.0f, k & 4 ? 1.0f : -1.0f});
    // Each face: its corners around it, and its outward axis.
    const int faces[6][4] = {{0, 2, 6, 4}, {1, 3, 7, 5}, {0, 1, 5, 4}, {2, 3, 7, 6}, {0, 1, 3, 2}, {4, 5, 7, 6}};
    const RwVector3 outward[6] = {{-1, 0, 0}, {1, 0, 0}, {0, -1, 0}, {0, 1, 0}, {0, 0, -1}, {0, 0, 1}};
    std::vector<std::array<RwUInt16, 3>> triangles;
    for (int f = 0; f < 6; ++f) {
        for (int half = 0; half < 2; ++half) {
            std::array<RwUInt16, 3> t{(RwUInt16)faces[f][0], (RwUInt16)faces[f][1 + half],
                                      (RwUInt16)faces[f][2 + half]};
            const RwVector3 &a = corners[t[0]], &b = corners[t[1]], &c = corners[t[2]];
            const RwVector3 e1{b.x - a.x, b.y - a.y, b.z - a.z}, e2{c.x - a.x, c.y - a.y, c.z - a.z};
            const RwVector3 n{e1.y * e2.z - e1.z * e2.y, e1.z * e2.x - e1.x * e2.z, e1.x * e2.y - e1.y * e2.x};
            if (n.x * outward[f].x + n.y * outward[f].y + n.z * outward[f].z > 0) std::swap(t[1], t[2]);
            triangles.push_back(t);
        }
    }
    return MakeGeometry({corners}, triangles);
}

class Bounding : public GameEngine {
protected:
    void SetUp() override
    {
        GameEngine::SetUp();
        clump = RpClumpCreate();
        RpClumpSetFrame(clump, RwFrameCreate());
    }
    void TearDown() override
    {
        RpClumpDestroy(clump);
        GameEngine::TearDown();
    }
    // An atomic of the geometry on a frame below the clump's, moved by `at`.
    RpAtomic *Add(RpGeometry *g, RwVector3 at = {0, 0, 0})
    {
        RwFrame *f = RwFrameCreate();
        RwFrameTranslate(f, &at, rwCOMBINEREPLACE);
        RwFrameAddChild(RpClumpGetFrame(clump), f);
        RpAtomic *a = RpAtomicCreate();
        RpAtomicSetFrame(a, f);
        if (g != nullptr) {
            RpAtomicSetGeometry(a, g, 0);
            RpGeometryDestroy(g);
        }
        RpClumpAddAtomic(clump, a);
        return a;
    }
    RpClump *clump = nullptr;
};

TEST_F(Bounding, APointIsInsideWhereTheNearestTriangleOnItsLineFacesBack)
{
    // The cube turned a quarter about y and moved to (10, 0, 0): the normals
    // must be turned into the world before the test.
    RpAtomic *cube = Add(InwardCube(), {10, 0, 0});
    const RwVector3 y{0, 1, 0};
    RwFrameRotate(RpAtomicGetFrame(cube), &y, 90, rwCOMBINEPRECONCAT);
    struct Case {
        RwVector3 point;
        RwBool inside;
    } cases[] = {
        {{10, 0, 0}, 1},
        {{10.5f, -0.2f, 0.9f}, 1},
        {{8.5f, -0.5f, -0.5f}, 0}, // the line enters through the near face
        {{7, 0, 0}, 0},            // the line misses the cube
        {{12, 0, 0}, 0},           // beyond it
    };
    for (const Case &c : cases)
        EXPECT_EQ(IsPointInsideAtomic(cube, &c.point), c.inside) << c.point.x << "," << c.point.y;
    EXPECT_EQ(IsPointInsideAtomic(nullptr, &cases[0].point), 0);
    EXPECT_EQ(IsPointInsideAtomic(cube, nullptr), 0);
}

TEST_F(Bounding, TheClumpBoxCoversEveryMorphTargetOfEveryAtomicInModelSpace)
{
    RwBBox box;
    EXPECT_EQ(ComputeClumpBBox(clump, &box), nullptr); // no atomics
    Add(MakeGeometry({{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 0, -3}, {1, 0, 0}, {0, 1, 0}}}), {50, 50, 50});
    Add(MakeGeometry({{{-5, 2, 0}, {0, 0, 7}, {1, 1, 1}}}), {-50, 0, 0});
    ASSERT_EQ(ComputeClumpBBox(clump, &box), &box);
    EXPECT_EQ(box.sup.x, 1);
    EXPECT_EQ(box.sup.y, 2);
    EXPECT_EQ(box.sup.z, 7);
    EXPECT_EQ(box.inf.x, -5);
    EXPECT_EQ(box.inf.y, 0);
    EXPECT_EQ(box.inf.z, -3);
    EXPECT_EQ(ComputeClumpBBox(nullptr, &box), nullptr);
    EXPECT_EQ(ComputeClumpBBox(clump, nullptr), nullptr);
    Add(nullptr); // an atomic without a geometry
    EXPECT_EQ(ComputeClumpBBox(clump, &box), nullptr);
}

TEST_F(Bounding, TheClumpBoxHasNoLimitOnItsAtomics)
{
    // The clump walks its atomics newest first: the first one added comes last.
    Add(MakeGeometry({{{500, -7, 0}}}));
    RpGeometry *shared = MakeGeometry({{{0, 0, 0}}});
    for (int i = 0; i < 299; ++i) {
        RpGeometryAddRef(shared);
        Add(shared);
    }
    RpGeometryDestroy(shared);
    RwBBox box;
    ASSERT_EQ(ComputeClumpBBox(clump, &box), &box);
    EXPECT_EQ(box.sup.x, 500);
    EXPECT_EQ(box.inf.y, -7);
}

TEST_F(Bounding, TheClumpSphereSurroundsTheWorldSpheresOfItsMorphTargets)
{
    RwSphere sphere;
    EXPECT_EQ(ComputeClumpBoundingSphere(clump, &sphere), nullptr); // no atomics
    RpAtomic *a = Add(MakeGeometry({{{0, 0, 0}}, {{0, 0, 0}}}), {2, 0, 0});
    RpAtomic *b = Add(MakeGeometry({{{0, 0, 0}}}), {-2, 0, 0});
    a->geometry->morphTarget[0].boundingSphere = {{0, 0, 0}, 1};
    a->geometry->morphTarget[1].boundingSphere = {{0, 2, 0}, 1};
    b->geometry->morphTarget[0].boundingSphere = {{0, 0, 1}, 2};
    // a's centre (2, 1, 0), b's (-2, 0, 1): the clump's (0, 0.5, 0.5); b's
    // sphere reaches farthest, sqrt(4.5) + 2 from it.
    ASSERT_EQ(ComputeClumpBoundingSphere(clump, &sphere), &sphere);
    EXPECT_NEAR(sphere.center.x, 0, 1e-5);
    EXPECT_NEAR(sphere.center.y, 0.5, 1e-5);
    EXPECT_NEAR(sphere.center.z, 0.5, 1e-5);
    EXPECT_NEAR(sphere.radius, std::sqrt(4.5) + 2, 1e-2);
    EXPECT_EQ(ComputeClumpBoundingSphere(nullptr, &sphere), nullptr);
    EXPECT_EQ(ComputeClumpBoundingSphere(clump, nullptr), nullptr);
}

constexpr int kSize = 128;

class WireRender : public GameEngine, protected OpenGLWindow, protected ViewCamera {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(OpenWindow("wire", kSize, kSize));
        ASSERT_TRUE(Start(RwD3D8GetDevice, window));
        ASSERT_TRUE(CreateCamera(kSize, kSize));
        RwCameraSetNearClipPlane(camera, 0.5f);
        RwCameraSetFarClipPlane(camera, 20.0f);
        RwMatrixSetIdentity(&place);
        const RwVector3 ahead{0, 0, 5};
        RwMatrixTranslate(&place, &ahead, rwCOMBINEREPLACE);
    }
    void TearDown() override
    {
        DestroyCamera();
        Stop();
        CloseWindow();
    }
    static bool Yellow(DWORD p) { return (p >> 16 & 0xFF) > 200 && (p >> 8 & 0xFF) > 200 && (p & 0xFF) < 60; }
    // Whether the pixels within one of where a world point shows are yellow
    // somewhere, or all black.
    bool YellowNear(RwVector3 world)
    {
        const RwVector2 s = WorldToScreen(&world, camera);
        bool any = false;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) any = any || Yellow(BackBufferPixel((int)s.x + dx, (int)s.y + dy));
        return any;
    }
    bool BlackNear(RwVector3 world)
    {
        const RwVector2 s = WorldToScreen(&world, camera);
        bool all = true;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) all = all && BackBufferPixel((int)s.x + dx, (int)s.y + dy) == 0;
        return all;
    }

    RwMatrix place; // 5 ahead of the camera
};

TEST_F(WireRender, TheBoxShowsItsEdgesInYellowAndNothingInside)
{
    const RwBBox box{{1, 1, 1}, {-1, -1, -1}};
    DrawFrame([&] { EXPECT_EQ(DrawBBox(&box, &place), 1); });
    // The middles of the near face's edges, and of one edge going away.
    for (RwVector3 edge : {RwVector3{0, 1, 4}, RwVector3{0, -1, 4}, RwVector3{1, 0, 4}, RwVector3{-1, 0, 4},
                           RwVector3{1, 1, 5}, RwVector3{-1, -0.98f, 6}})
        EXPECT_TRUE(YellowNear(edge)) << edge.x << "," << edge.y << "," << edge.z;
    for (RwVector3 inside : {RwVector3{0, 0, 5}, RwVector3{0.5f, 0.5f, 4}, RwVector3{-0.4f, 0.2f, 4}})
        EXPECT_TRUE(BlackNear(inside)) << inside.x << "," << inside.y;
    EXPECT_EQ(DrawBBox(nullptr, &place), 0);
}

TEST_F(WireRender, TheSphereIsDrawnInBandsAndSegments)
{
    const RwSphere sphere{{0, 0, 0}, 1};
    DrawFrame([&] { EXPECT_EQ(DrawSphere(&sphere, 8, 8, &place), 1); });
    // Points of the equator and the poles' cap edges are corners of facets.
    for (RwVector3 corner : {RwVector3{1, 0, 5}, RwVector3{-1, 0, 5}, RwVector3{0, 1, 5}, RwVector3{0, -1, 5}})
        EXPECT_TRUE(YellowNear(corner)) << corner.x << "," << corner.y;
    EXPECT_TRUE(BlackNear({1.6f, 1.6f, 5}));
    EXPECT_TRUE(BlackNear({-1.6f, -1.2f, 5}));

    struct Refused {
        const RwSphere *sphere;
        RwInt32 bands, segments;
        RwMatrix *matrix;
    } refused[] = {{nullptr, 8, 8, &place}, {&sphere, 8, 8, nullptr}, {&sphere, 3, 8, &place}, {&sphere, 8, 3, &place}};
    for (const Refused &r : refused) EXPECT_EQ(DrawSphere(r.sphere, r.bands, r.segments, r.matrix), 0);
}

}  // namespace
