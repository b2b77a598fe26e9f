// The segment query: the caller's preset triangle, its list, then a world's
// triangles searched through the collision trees.
#include <algorithm>
#include <limits>

#include "GameEngineFixture.h"
#include "WorldBuild.h"
#include "game/engine/RayQuery.h"

namespace {

// A triangle across the x axis in the plane x = c, the axis well inside it;
// `facing` turns its normal to -x, against segments running along +x.
struct Tri {
    RwVector3 v[3];
    RpCollisionTriangleHit hit{};
    Tri(RwReal c, bool facing, RwReal y = 0)
        : v{{c, y - 1, -1}, facing ? RwVector3{c, y - 1, 3} : RwVector3{c, y + 3, -1},
            facing ? RwVector3{c, y + 3, -1} : RwVector3{c, y - 1, 3}}
    {
        hit.normal = {facing ? -1.0f : 1.0f, 0, 0};
        hit.point = v[0];
        for (int i = 0; i < 3; ++i) hit.vertices[i] = &v[i];
    }
    Tri(const Tri &) = delete;
};

class RayQuery : public GameEngine {
protected:
    void SetUp() override
    {
        GameEngine::SetUp();
        gRayWorld = nullptr;
        gRayHitTriangle = nullptr;
        gRayHitPoint = {-7, -7, -7};
    }
    void TearDown() override
    {
        for (RpWorld *w : worlds) RpWorldDestroy(w);
        gRayWorld = nullptr;
        gRayHitTriangle = nullptr;
        GameEngine::TearDown();
    }
    // A world of triangles in planes x = c, in the order given, with its
    // collision trees.
    RpWorld *World(const std::vector<std::pair<RwReal, bool>> &planes)
    {
        WorldBuildInput in;
        in.flags = 0;
        for (const auto &[c, facing] : planes) {
            const Tri t(c, facing);
            const RwUInt16 base = (RwUInt16)in.positions.size();
            in.positions.insert(in.positions.end(), t.v, t.v + 3);
            in.triangles.push_back({{base, (RwUInt16)(base + 1), (RwUInt16)(base + 2)}, -1});
        }
        RpWorld *w = WorldBuildCreate(in);
        EXPECT_NE(w, nullptr);
        EXPECT_NE(RpCollisionWorldBuildData(w, nullptr), nullptr);
        worlds.push_back(w);
        return w;
    }
    static RwInt32 Query(RwReal length, RpCollisionTriangleHit *list = nullptr, RwInt32 count = 0)
    {
        return IntersectSegmentTriangles(0, 0, 0, length, 0, 0, list, count);
    }
    static void ExpectHit(RwInt32 kind, RwReal fraction, RwReal x)
    {
        EXPECT_EQ(gRayHit, 1);
        EXPECT_EQ(gRayHitKind, kind);
        EXPECT_NEAR(gRayHitFraction, fraction, 1e-5);
        EXPECT_NEAR(gRayHitPoint.x, x, 1e-4);
        EXPECT_NEAR(gRayHitPoint.y, 0, 1e-5);
        EXPECT_NEAR(gRayHitPoint.z, 0, 1e-5);
    }
    static void ExpectMiss(RwInt32 result)
    {
        EXPECT_EQ(result, -1);
        EXPECT_EQ(gRayHit, 0);
        EXPECT_EQ(gRayHitKind, RAYHIT_NONE);
        EXPECT_EQ(gRayHitPoint.x, -7); // untouched
    }
    std::vector<RpWorld *> worlds;
};

TEST_F(RayQuery, ListedAndPresetTrianglesCountWhereTheSegmentCrossesThem)
{
    Tri aside(4, true, 5), across(4, false);
    RpCollisionTriangleHit list[] = {aside.hit, across.hit};
    const RwInt32 calls = gRayCallCount;
    EXPECT_EQ(Query(10, list, 2), 1);
    ExpectHit(RAYHIT_LISTED, 0.4f, 4);
    EXPECT_EQ(gRayHitTriangle, &list[1]);
    // The same triangle, preset, on a shorter segment.
    gRayHitPoint = {-7, -7, -7};
    EXPECT_EQ(Query(8), -1);
    ExpectHit(RAYHIT_PRESET, 0.5f, 4);
    EXPECT_EQ(gRayCallCount, calls + 2);
}

TEST_F(RayQuery, TrianglesOffTheSegmentOrEdgeOnAreMissed)
{
    Tri beyond(12, true), before(-2, true), aside(4, true, 5);
    Tri edgeOn(0, true); // turned into the plane y = 0 that holds the segment
    for (RwVector3 &v : edgeOn.v) std::swap(v.x, v.y), v.x += 3;
    for (Tri *t : {&beyond, &before, &aside, &edgeOn}) {
        RpCollisionTriangleHit one[] = {t->hit};
        gRayHitTriangle = nullptr;
        ExpectMiss(Query(10, one, 1));
        gRayHitTriangle = &t->hit;
        ExpectMiss(Query(10));
    }
    gRayHitTriangle = nullptr;
    ExpectMiss(Query(10, nullptr, 3));
    ExpectMiss(Query(10, &beyond.hit, -1));
}

// A listed triangle counts on its corners and edges, facing either way, and
// not a hair beyond them: the test's cut-offs at exactly 0 and 1.
TEST_F(RayQuery, AListedTriangleIsHitOnItsCornersAndEdgesAndMissedJustBeyond)
{
    // In the plane x = 5, the segment crossing it at (5, y, z); the triangle's
    // first edge along y, its second along z, each 2 m.
    struct Case {
        RwReal y, z;
        bool hit;
    } cases[] = {
        {0, 0, true},         {2, 0, true},         {0, 2, true},         {1, 0, true},
        {0, 1, true},         {1, 1, true},         {0.5f, 0.5f, true},   {-0.001f, 0.5f, false},
        {0.5f, -0.001f, false}, {2.001f, 0, false}, {0, 2.001f, false},   {1.001f, 1, false},
        {-1e-20f, 0, false},  {-1e6f, 0, false},    {1e6f, 0, false},
        // So little below the edge that its u rounds to -0, which is not below 0.
        {-std::numeric_limits<RwReal>::denorm_min(), 0, true},
    };
    for (const bool swapped : {false, true}) {
        RwVector3 corners[3] = {{5, 0, 0}, {5, 2, 0}, {5, 0, 2}};
        if (swapped) std::swap(corners[1], corners[2]);
        RpCollisionTriangleHit listed{};
        for (int i = 0; i < 3; ++i) listed.vertices[i] = &corners[i];
        for (const Case &c : cases) {
            gRayHitTriangle = nullptr;
            const RwInt32 index = IntersectSegmentTriangles(0, c.y, c.z, 10, c.y, c.z, &listed, 1);
            EXPECT_EQ(index, c.hit ? 0 : -1) << c.y << " " << c.z << (swapped ? " swapped" : "");
            if (c.hit) {
                EXPECT_EQ(gRayHitFraction, 0.5f) << c.y << " " << c.z;
            }
        }
    }
}

TEST_F(RayQuery, AWorldHitStopsJustShortOfTheTriangleAndIsTestedFirstNextTime)
{
    gRayWorld = World({{5, true}});
    EXPECT_EQ(Query(10), -1);
    ExpectHit(RAYHIT_WORLD, 0.495f, 4.95f);
    ASSERT_NE(gRayHitSector, nullptr);
    EXPECT_EQ((RpSector *)gRayHitSector, gRayWorld->rootSector); // a world of one sector
    ASSERT_NE(gRayHitTriangle, nullptr);
    EXPECT_EQ(gRayHitTriangle->normal.x, -1);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(gRayHitTriangle->vertices[i]->x, 5);

    // Next time the copy is the preset triangle, hit where it lies.
    EXPECT_EQ(Query(20), -1);
    ExpectHit(RAYHIT_PRESET, 0.25f, 5);

    // A segment that reaches nothing.
    gRayHitTriangle = nullptr;
    gRayHitPoint = {-7, -7, -7};
    ExpectMiss(Query(4));
    EXPECT_EQ(gRayHitFraction, 10000.0f);
}

// What the collision walk reports along the segment, in its order.
std::vector<RwReal> Reported(RpWorld *world, RwReal length)
{
    RpCollisionQuery q{};
    q.type = rpCOLLISIONQUERYLINE;
    q.t.line = {{0, 0, 0}, {length, 0, 0}};
    std::vector<RwReal> out;
    RpCollisionWorldForEachIntersection(
        world, &q,
        [](RpCollisionQuery *, RpWorldSector *, RpCollisionTriangleHit *hit, RwReal d, void *data) {
            ((std::vector<RwReal> *)data)->push_back(d);
            return hit;
        },
        &out);
    return out;
}

TEST_F(RayQuery, TheNearestFacingWorldTriangleWinsWhateverTheWalksOrder)
{
    struct Case {
        std::vector<std::pair<RwReal, bool>> planes;
        RwReal want;
    } cases[] = {
        {{{3, true}, {7, true}}, 0.3f},   // near one first
        {{{7, true}, {3, true}}, 0.3f},   // far one first
        {{{3, false}, {7, true}}, 0.7f},  // the near one faces away
        {{{7, true}, {3, false}}, 0.7f},
    };
    bool farFirstSeen = false;
    for (const Case &c : cases) {
        gRayWorld = World(c.planes);
        const std::vector<RwReal> order = Reported(gRayWorld, 10);
        farFirstSeen = farFirstSeen || (order.size() == 2 && order[0] > order[1]);
        gRayHitTriangle = nullptr;
        EXPECT_EQ(Query(10), -1);
        ExpectHit(RAYHIT_WORLD, c.want - 0.005f, 10 * (c.want - 0.005f));
    }
    EXPECT_TRUE(farFirstSeen); // the walk did report the far triangle first
    gRayWorld = World({{7, false}, {3, false}});
    gRayHitTriangle = nullptr;
    gRayHitPoint = {-7, -7, -7};
    ExpectMiss(Query(10)); // seen from behind only
}

TEST_F(RayQuery, TheCopyOfAWorldHitGoesWithItsWorld)
{
    RpWorld *other = World({{60, true}});
    gRayWorld = World({{5, true}});
    Query(10);
    ASSERT_EQ(gRayHitKind, RAYHIT_WORLD);
    RpWorldDestroy(other); // another world: the copy stays
    EXPECT_NE(gRayHitTriangle, nullptr);
    EXPECT_NE(gRayHitSector, nullptr);
    RpWorldDestroy(gRayWorld);
    worlds.clear();
    EXPECT_EQ(gRayHitTriangle, nullptr);
    EXPECT_EQ(gRayHitSector, nullptr);
    // The track is gone: nothing of it is hit again, in the next world (which
    // may well take its place in memory) nor in none.
    gRayWorld = World({{50, true}});
    gRayHitPoint = {-7, -7, -7};
    ExpectMiss(Query(10));
    gRayWorld = nullptr;
    ExpectMiss(Query(10));
}

}  // namespace
