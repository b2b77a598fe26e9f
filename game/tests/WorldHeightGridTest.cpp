// The height grid a ray query asks before it walks a world's collision trees:
// it may let a segment pass only when the segment meets no triangle at all.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "GameEngineFixture.h"
#include "WorldBuild.h"
#include "game/engine/RayQuery.h"
#include "game/engine/WorldHeightGrid.h"

namespace {

class HeightGrid : public GameEngine {
protected:
    void TearDown() override
    {
        for (RpWorld *w : worlds_) RpWorldDestroy(w);
        gRayWorld = nullptr;
        gRayHitTriangle = nullptr;
        GameEngine::TearDown();
    }
    RpWorld *Build(const WorldBuildInput &in)
    {
        RpWorld *w = WorldBuildCreate(in);
        EXPECT_NE(w, nullptr);
        EXPECT_NE(RpCollisionWorldBuildData(w, nullptr), nullptr);
        worlds_.push_back(w);
        return w;
    }
    std::vector<RpWorld *> worlds_;
};

void AddTriangle(WorldBuildInput &in, RwVector3 a, RwVector3 b, RwVector3 c)
{
    const auto base = RwUInt16(in.positions.size());
    in.positions.insert(in.positions.end(), {a, b, c});
    in.triangles.push_back({{base, RwUInt16(base + 1), RwUInt16(base + 2)}, -1});
}

// A road of 1 m slabs in a shallow bowl along x, a wall on each side, a
// slanted plate, and specks of a millimetre above the road.
WorldBuildInput Field()
{
    WorldBuildInput in;
    in.flags = 0;
    auto height = [](RwReal x) { return 0.01f * x * x; };
    for (int i = -20; i < 20; ++i)
        for (int k = -5; k < 5; ++k) {
            const RwReal x0 = RwReal(i), x1 = x0 + 1, z0 = RwReal(k), z1 = z0 + 1;
            const RwVector3 a{x0, height(x0), z0}, b{x1, height(x1), z0}, c{x1, height(x1), z1}, d{x0, height(x0), z1};
            AddTriangle(in, a, c, b);
            AddTriangle(in, a, d, c);
        }
    for (RwReal z : {-5.0f, 5.0f})
        for (int i = -20; i < 20; i += 4) {
            const RwReal x0 = RwReal(i), x1 = x0 + 4;
            AddTriangle(in, {x0, 0, z}, {x1, 0, z}, {x1, 6, z});
            AddTriangle(in, {x0, 0, z}, {x1, 6, z}, {x0, 6, z});
        }
    AddTriangle(in, {30, 0, -3}, {36, 5, -3}, {30, 0, 3});
    for (int i = 0; i < 8; ++i) {
        const RwVector3 p{-14.0f + 4 * RwReal(i), 1.5f, -3.0f + 0.75f * RwReal(i)};
        AddTriangle(in, p, {p.x + 0.001f, p.y, p.z}, {p.x, p.y, p.z + 0.001f});
    }
    return in;
}

// Whether a walk of the collision trees meets any triangle, either side.
bool WalkMeets(RpWorld *world, const RwVector3 &start, const RwVector3 &end)
{
    RpCollisionQuery query{};
    query.type = rpCOLLISIONQUERYLINE;
    query.t.line = RpCollisionLine{start, end};
    bool met = false;
    RpCollisionWorldForEachIntersection(
        world, &query,
        [](RpCollisionQuery *, RpWorldSector *, RpCollisionTriangleHit *, RwReal, void *data) -> RpCollisionTriangleHit * {
            *static_cast<bool *>(data) = true;
            return nullptr;
        },
        &met);
    return met;
}

TEST_F(HeightGrid, LetsPassOnlySegmentsThatMeetNoTriangle)
{
    RpWorld *world = Build(Field());
    const WorldHeightGrid grid(world);
    std::vector<std::pair<RwVector3, RwVector3>> segments;
    // The pods' side rays: level, half a metre to a centimetre above the road,
    // some reaching the walls.
    for (RwReal above : {0.5f, 0.1f, 0.01f, 0.001f, 1e-5f})
        for (RwReal x = -18; x < 18; x += 1.7f) {
            const RwReal y = std::max(0.01f * x * x, 0.01f * (x + 6) * (x + 6)) + above;
            segments.push_back({{x, y, 0.3f}, {x + 6, y, 6.3f}});
            segments.push_back({{x, y, -0.3f}, {x + 6, y, -4.9999f}});
        }
    // Over, along and into the specks, grazing them.
    for (int i = 0; i < 8; ++i) {
        const RwVector3 p{-14.0f + 4 * RwReal(i), 1.5f, -3.0f + 0.75f * RwReal(i)};
        for (RwReal dy : {0.0f, 1e-6f, 1e-4f, 0.02f})
            segments.push_back({{p.x - 3, p.y + dy, p.z + 0.0003f}, {p.x + 3, p.y + dy, p.z + 0.0003f}});
        segments.push_back({{p.x + 0.0002f, p.y + 1, p.z + 0.0002f}, {p.x + 0.0002f, p.y, p.z + 0.0002f}});
        segments.push_back({{p.x + 0.0002f, p.y + 1, p.z + 0.0002f}, {p.x + 0.0002f, p.y + 1e-6f, p.z + 0.0002f}});
    }
    // Anything else.
    std::mt19937 random(7);
    std::uniform_real_distribution<RwReal> x(-30, 40), y(-1, 8), z(-9, 9), length(0.01f, 40);
    for (int i = 0; i < 20000; ++i) {
        const RwVector3 s{x(random), y(random), z(random)};
        RwVector3 d{x(random), y(random) - 3, z(random)};
        const RwReal n = length(random) / std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
        segments.push_back({s, {s.x + d.x * n, s.y + d.y * n, s.z + d.z * n}});
    }

    size_t clear = 0;
    for (const auto &[start, end] : segments) {
        const bool passes = grid.Clear(start, end);
        clear += passes;
        if (passes) {
            EXPECT_FALSE(WalkMeets(world, start, end))
                << "(" << start.x << ", " << start.y << ", " << start.z << ") to (" << end.x << ", " << end.y << ", "
                << end.z << ")";
        }
    }
    // Most level rays over the road, and many others, pass.
    EXPECT_GT(clear, segments.size() / 4);
}

// The walk's triangle test takes hits up to 1e-5 of an edge beyond it and of
// the segment beyond its end: such a graze is walked, not let pass.
TEST_F(HeightGrid, SegmentsThatGrazeATriangleWithinItsTestsToleranceAreWalked)
{
    WorldBuildInput in;
    in.flags = 0;
    const RwReal edge = 3.99999f;  // just short of a cell's border at x = 4
    AddTriangle(in, {0, 0, 0}, {edge, 0, 0}, {edge, 0, edge});
    AddTriangle(in, {0, 0, 0}, {edge, 0, edge}, {edge, 0, 0});
    RpWorld *world = Build(in);
    const WorldHeightGrid grid(world);
    struct Case {
        const char *what;
        RwVector3 start, end;
    } cases[] = {
        {"ends 5e-6 above it", {3, 1, 0.5f}, {3, 5e-6f, 0.5f}},
        {"passes 1e-5 beside its edge", {4.00001f, 1, 0.5f}, {4.00001f, -1, 0.5f}},
    };
    for (const Case &c : cases) {
        ASSERT_TRUE(WalkMeets(world, c.start, c.end)) << c.what;
        EXPECT_FALSE(grid.Clear(c.start, c.end)) << c.what;
    }
    EXPECT_TRUE(grid.Clear({3, 1, 0.5f}, {3, 0.05f, 0.5f}));
    EXPECT_TRUE(grid.Clear({6.5f, 1, 0.5f}, {6.5f, -1, 0.5f}));
}

// Within a wall's band the cell's triangles are asked: a segment along the
// wall, short of it or past its end passes; one that reaches it, within the
// walk's tolerances too, is walked.
TEST_F(HeightGrid, AsksTheTrianglesOfACellWhoseBandTheSegmentReaches)
{
    WorldBuildInput in;
    in.flags = 0;
    // A wall at z = 0 from x = 0 to 4, 3 m high, facing -z, on a floor.
    AddTriangle(in, {0, 0, 0}, {4, 3, 0}, {4, 0, 0});
    AddTriangle(in, {0, 0, 0}, {0, 3, 0}, {4, 3, 0});
    AddTriangle(in, {-4, 0, -4}, {8, 0, 4}, {8, 0, -4});
    RpWorld *world = Build(in);
    const WorldHeightGrid grid(world);
    struct Case {
        const char *what;
        RwVector3 start, end;
        bool clear;
    } cases[] = {
        {"along the wall, half a metre before it", {0.5f, 1, -0.5f}, {3.5f, 2, -0.5f}, true},
        {"stopping 10 cm short of it", {2, 1, -3}, {2, 1, -0.1f}, true},
        {"crossing its plane 50 cm past its end", {4.5f, 1, -2}, {4.5f, 1, 2}, true},
        {"over its top, 5 cm above", {2, 3.05f, -2}, {2, 3.05f, 2}, true},
        {"through it", {2, 1, -3}, {2, 1, 1}, false},
        {"ending 5e-6 before it", {2, 1, -3}, {2, 1, -5e-6f}, false},
        {"passing 1e-5 beyond its end", {4.00001f, 1, -2}, {4.00001f, 1, 2}, false},
        {"into the floor", {2, 1, -2}, {2, -1, -2}, false},
    };
    for (const Case &c : cases) {
        if (!c.clear) {
            ASSERT_TRUE(WalkMeets(world, c.start, c.end)) << c.what;
        }
        EXPECT_EQ(grid.Clear(c.start, c.end), c.clear) << c.what;
    }
}

// A cell's band and list hold only the part of a triangle over the cell:
// the parts end on cell edges, where rounding could lose a triangle. A large
// slanted triangle across many cells, a wall in the plane of a cell edge and
// a sliver, each in a sector of its own; segments down onto the cell
// corners and edges, along and across them, grazing the surfaces. A speck
// three kilometres up makes the bands' steps some ten centimetres high.
TEST_F(HeightGrid, LetsPassNoSegmentThatMeetsATrianglesPartOnACellsEdge)
{
    WorldBuildInput in;
    in.flags = 0;
    in.maxSectorTriangles = 1;
    // y = (800 x - 20 z) / 1599 over the triangle.
    AddTriangle(in, {0, 0, 0}, {1, 0, 40}, {40, 20, 1});
    auto slant = [](RwReal x, RwReal z) { return (800 * x - 20 * z) / 1599; };
    // The grid starts a cell (2 m) before the world: cell edges lie on even x and z.
    AddTriangle(in, {10, 0, 0}, {10, 3, 0}, {10, 0, 8});
    AddTriangle(in, {10, 3, 0}, {10, 3, 8}, {10, 0, 8});
    AddTriangle(in, {20, 25, 20}, {30, 25.0001f, 20.00001f}, {25, 25, 20.00002f});
    AddTriangle(in, {38, 3000, 38}, {38.1f, 3000, 38}, {38, 3000, 38.1f});
    RpWorld *world = Build(in);
    int sectors = 0;
    RpWorldForEachWorldSector(
        world, [](RpWorldSector *sector, void *data) { return ++*static_cast<int *>(data), sector; }, &sectors);
    ASSERT_EQ(sectors, 5);
    const WorldHeightGrid grid(world);

    std::vector<std::pair<RwVector3, RwVector3>> segments;
    const RwReal nudges[] = {-1e-4f, -1e-6f, 0, 1e-6f, 1e-4f};
    for (int i = -1; i <= 21; ++i)
        for (int k = -1; k <= 21; ++k)
            for (RwReal dx : nudges)
                for (RwReal dz : nudges) {
                    const RwReal x = RwReal(2 * i) + dx, z = RwReal(2 * k) + dz, y = slant(x, z);
                    segments.push_back({{x, y + 1, z}, {x, y - 1, z}});
                    for (RwReal above : {-1e-6f, 1e-6f, 1e-3f})
                        segments.push_back({{x, y + 1, z}, {x, y + above, z}});
                    // Level, along and across the cell edge, just over the surface.
                    segments.push_back({{x - 2, y + 0.001f, z}, {x + 2, y + 0.001f, z}});
                    segments.push_back({{x, y + 0.001f, z - 2}, {x, y + 0.001f, z + 2}});
                }
    // Along the wall, on and beside its cell edge, and through it near its ends.
    for (RwReal dx : nudges)
        for (RwReal y : {-0.01f, 0.0f, 1.5f, 3.0f, 3.01f}) {
            segments.push_back({{10 + dx, y, -1}, {10 + dx, y, 9}});
            for (RwReal z : {-1e-5f, 0.0f, 4.0f, 8.0f, 8.00001f})
                segments.push_back({{9, y, z + dx}, {11, y, z + dx}});
        }
    // Down onto the sliver, and level through it.
    for (RwReal x = 19; x <= 31; x += 0.5f)
        for (RwReal dz : nudges) {
            segments.push_back({{x, 26, 20 + dz}, {x, 24, 20 + dz}});
            segments.push_back({{x, 25, 19}, {x, 25, 21}});
        }

    size_t clear = 0, met = 0;
    for (const auto &[start, end] : segments) {
        const bool meets = WalkMeets(world, start, end);
        met += meets;
        const bool passes = grid.Clear(start, end);
        clear += passes;
        if (passes) {
            EXPECT_FALSE(meets) << "(" << start.x << ", " << start.y << ", " << start.z << ") to (" << end.x << ", "
                                << end.y << ", " << end.z << ")";
        }
    }
    EXPECT_GT(met, segments.size() / 8);
    EXPECT_GT(clear, segments.size() / 4);
}

TEST_F(HeightGrid, CannotTellForFarOrBrokenSegmentsOrFarWorldsAndLetsAllPassOverNothing)
{
    RpWorld *world = Build(Field());
    const WorldHeightGrid grid(world);
    const RwReal nan = std::numeric_limits<RwReal>::quiet_NaN(), inf = std::numeric_limits<RwReal>::infinity();
    struct Case {
        RwVector3 start, end;
        bool clear;
    } cases[] = {
        {{0, 3, 0}, {1, 3, 0}, true},             // a metre above the road
        {{0, 3, 0}, {1000, 3, 0}, false},         // more pieces than it cuts: walked
        {{nan, 3, 0}, {1, 3, 0}, false},          // not a number
        {{0, 3, 0}, {inf, 3, 0}, false},          // not finite
        {{1e30f, 3, 0}, {1e30f, 4, 0}, true},     // far beyond the world, nothing there
        {{0, -50, 0}, {0, -60, 0}, true},         // far below it
    };
    for (const Case &c : cases)
        EXPECT_EQ(grid.Clear(c.start, c.end), c.clear) << c.start.x << " " << c.start.y << " " << c.end.x;

    // A world reaching beyond a thousand kilometres is always walked.
    WorldBuildInput far;
    far.flags = 0;
    AddTriangle(far, {0, 0, 0}, {4, 0, 0}, {0, 0, 4});
    AddTriangle(far, {2e6f, 0, 0}, {2e6f + 4, 0, 0}, {2e6f, 0, 4});
    EXPECT_FALSE(WorldHeightGrid(Build(far)).Clear({0, 3, 0}, {1, 3, 0}));

    // Triangles each across the whole world cover its cells too often: a
    // damaged track's grid is not built (it would take seconds), and the
    // segments are walked.
    WorldBuildInput wide;
    wide.flags = 0;
    for (int k = 0; k < 40; ++k) AddTriangle(wide, {0, RwReal(k), 0}, {1000, RwReal(k), 0}, {0, RwReal(k), 1000});
    EXPECT_FALSE(WorldHeightGrid(Build(wide)).Clear({10, 100, 10}, {11, 100, 10}));

    WorldBuildInput none;
    none.flags = 0;
    RpWorld *empty = WorldBuildCreate(none);
    ASSERT_NE(empty, nullptr);
    worlds_.push_back(empty);
    EXPECT_TRUE(WorldHeightGrid(empty).Clear({0, 0, 0}, {1, 1, 1}));
}

}  // namespace
