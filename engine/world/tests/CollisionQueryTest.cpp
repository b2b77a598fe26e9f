// World, atomic and geometry queries: the sectors a query visits and their
// order, stops, refused queries, the atomic rules and stamps, and geometry
// queries through frames and morph targets.
#include <cmath>
#include <functional>

#include "CollisionFixture.h"

namespace {

using namespace ct;

// A quad of two triangles in the plane x = c + 0.2 z, facing -x, over y in
// [y, y + 1] and z in [0, 1].
void AddWallQuad(Soup &soup, RwReal c, RwReal y)
{
    // Read before the insertion, so that it numbers the first of the four new corners.
    const RwUInt16 v = (RwUInt16)soup.positions.size();
    soup.positions.insert(soup.positions.end(), {{c, y, 0}, {c + 0.2f, y, 1}, {c, y + 1, 0}, {c + 0.2f, y + 1, 1}});
    soup.triangles.push_back({{v, (RwUInt16)(v + 1), (RwUInt16)(v + 2)}, -1});
    // The corners run 2, 1, 3 to keep the winding of the first triangle: both edge products give
    // the normal (-1, 0, 0.2) before scaling. Another order could turn this half to face +x, and
    // lines coming from -x would miss it.
    soup.triangles.push_back({{(RwUInt16)(v + 2), (RwUInt16)(v + 1), (RwUInt16)(v + 3)}, -1});
}

// Four walls leaning from x = 0.5, 10.5, 20.5 and 30.5, one sector each.
Soup Walls()
{
    // Each wall is two quads stacked over y from 0 to 2, so four triangles. That equals the sector
    // limit of 4 the fixture passes, which is how the 16 triangles come to fill four sectors.
    Soup soup;
    for (int k = 0; k < 4; ++k) {
        AddWallQuad(soup, 10.0f * k + 0.5f, 0);
        AddWallQuad(soup, 10.0f * k + 0.5f, 1);
    }
    return soup;
}

// Returning the sector lets the query go on, so the list ends up with every sector visited, in
// order.
RpWorldSector *CollectSector(RpCollisionQuery *, RpWorldSector *sector, void *data)
{
    ((std::vector<RpWorldSector *> *)data)->push_back(sector);
    return sector;
}

// Records the sector before stopping, so a list of length one shows that the null return ended the
// walk at once.
RpWorldSector *StopAtSector(RpCollisionQuery *, RpWorldSector *sector, void *data)
{
    ((std::vector<RpWorldSector *> *)data)->push_back(sector);
    return nullptr;
}

struct SectorHit {
    RpWorldSector *sector;
    RwReal distance;
};

// Keeps the sector with each distance, so tests can check both which sector a hit came from and
// the order of hits.
RpCollisionTriangleHit *CollectSectorHit(RpCollisionQuery *, RpWorldSector *sector, RpCollisionTriangleHit *hit,
                                         RwReal distance, void *data)
{
    ((std::vector<SectorHit> *)data)->push_back({sector, distance});
    return hit;
}

// Like CollectSectorHit, but null ends the query after the first hit is recorded.
RpCollisionTriangleHit *StopAtHit(RpCollisionQuery *, RpWorldSector *sector, RpCollisionTriangleHit *, RwReal distance,
                                  void *data)
{
    ((std::vector<SectorHit> *)data)->push_back({sector, distance});
    return nullptr;
}

struct AtomicHit {
    RpAtomic *atomic;
    RwReal distance;
};

RpAtomic *CollectAtomic(RpCollisionQuery *, RpWorldSector *, RpAtomic *atomic, RwReal distance, void *data)
{
    ((std::vector<AtomicHit> *)data)->push_back({atomic, distance});
    return atomic;
}

// Holds the world of four walls with trees built, and owns the atomics that tests add. The sector
// list is in the world's walk order, which the tests rely on as order along x: sectors[2] is the
// wall at 20.5.
class CollisionQuery : public CollisionEngine {
protected:
    void SetUp() override
    {
        CollisionEngine::SetUp();
        world = SoupWorld(Walls(), 4);
        ASSERT_NE(world, nullptr);
        sectors = SectorsOf(world);
        ASSERT_EQ(sectors.size(), 4u);
        ASSERT_EQ(RpCollisionWorldBuildData(world, nullptr), world);
    }
    void TearDown() override
    {
        // Atomics leave the world before they are destroyed, and all of them go before the world
        // does. The frame is fetched first because it can no longer be asked for once the atomic
        // is gone; it is destroyed separately.
        for (RpAtomic *a : atomics) {
            RpWorldRemoveAtomic(world, a);
            RwFrame *frame = RpAtomicGetFrame(a);
            RpAtomicDestroy(a);
            RwFrameDestroy(frame);
        }
        RpWorldDestroy(world);
        CollisionEngine::TearDown();
    }

    // An atomic whose bounding sphere has the centre and radius given, tied
    // to the sectors it reaches.
    RpAtomic *AddAtomic(RwVector3 centre, RwReal radius, bool collides = true)
    {
        Soup shape;
        // The base spans twice the radius along x and the apex is barely off it, so the bounding
        // sphere comes close to the one asked for but need not match exactly. Tests that need
        // exact figures read the sphere back from the atomic.
        shape.positions = {{-radius, 0, 0}, {radius, 0, 0}, {0, 0.1f, 0}};
        shape.triangles = {{{0, 1, 2}, -1}};
        RpGeometry *g = SoupGeometry(shape);
        RpAtomic *a = RpAtomicCreate();
        RwFrame *frame = RwFrameCreate();
        RwFrameTranslate(frame, &centre, rwCOMBINEREPLACE);
        RpAtomicSetFrame(a, frame);
        RpAtomicSetGeometry(a, g, 0);
        // Gives up this function's own reference; the atomic keeps the geometry alive, and tests
        // still reach it through the atomic.
        RpGeometryDestroy(g);
        // Assigns the whole flag byte, so every other flag is cleared along with setting or
        // withholding the collision bit.
        a->object.object.flags = collides ? rpATOMICCOLLISIONTEST : 0;
        RpWorldAddAtomic(world, a);
        // Atomic queries find atomics through the sectors they are tied to, so the ties are made
        // here, after frame and geometry have settled where the bounding sphere lies.
        RpAtomicTieSectors(world, a);
        atomics.push_back(a);
        return a;
    }

    std::vector<RpWorldSector *> Sectors(RpCollisionQuery q)
    {
        std::vector<RpWorldSector *> out;
        EXPECT_EQ(RpCollisionWorldForEachSectorIntersection(world, &q, CollectSector, &out), world);
        return out;
    }
    std::vector<AtomicHit> Atomics(RpCollisionQuery q)
    {
        std::vector<AtomicHit> out;
        EXPECT_EQ(RpCollisionWorldForEachAtomicIntersection(world, &q, CollectAtomic, &out), world);
        return out;
    }

    RpWorld *world = nullptr;
    std::vector<RpWorldSector *> sectors;
    std::vector<RpAtomic *> atomics;
};

// Each row makes one refused call, which must return null, leave the expected error and call no
// callback. Which types are refused depends on the operation: a point is fine for sectors but not
// for triangles, and a box works in local space but not on an atomic in world space.
TEST_F(CollisionQuery, QueriesAnOperationDoesNotHandleAreRefused)
{
    RpAtomic *a = AddAtomic({20.5f, 1, 0.5f}, 2);
    const RwUInt32 counter = AtomicStamp(a);
    std::vector<Hit> hits;
    std::vector<SectorHit> sectorHits;
    std::vector<RpWorldSector *> reached;
    std::vector<AtomicHit> atomicHits;
    // The value-initialised query has type 0, which is refused just like the out-of-range type 6
    // set below.
    RpCollisionQuery point = PointQuery({15, 1, 0.5f}), none{}, wrong{}, box = BoxQuery({0, 0, 0}, {1, 1, 1}),
                     noAtomic = AtomicQuery(nullptr);
    wrong.type = 6;
    // A null atomic is reported as a core error with plugin 0, an unsuitable type as the collision
    // plugin's own.
    const RwError badType{rwID_COLLISIONPLUGIN, E_RP_COLLISION_QUERYTYPE}, nullAtomic{0, E_RW_NULLP};
    struct Case {
        const char *what;
        // Every lambda has its own type, so std::function is what lets them share one table. They
        // capture by reference, so any callback that did run would show in the lists checked
        // afterwards.
        std::function<bool()> call;
        RwError error;
    } const cases[] = {
        {"point triangles", [&] { return RpCollisionWorldForEachIntersection(world, &point, CollectSectorHit, &sectorHits) == nullptr; }, badType},
        {"type 6 triangles", [&] { return RpCollisionWorldForEachIntersection(world, &wrong, CollectSectorHit, &sectorHits) == nullptr; }, badType},
        {"type 0 sectors", [&] { return RpCollisionWorldForEachSectorIntersection(world, &none, CollectSector, &reached) == nullptr; }, badType},
        {"type 6 atomics", [&] { return RpCollisionWorldForEachAtomicIntersection(world, &wrong, CollectAtomic, &atomicHits) == nullptr; }, badType},
        {"no atomic triangles", [&] { return RpCollisionWorldForEachIntersection(world, &noAtomic, CollectSectorHit, &sectorHits) == nullptr; }, nullAtomic},
        {"no atomic sectors", [&] { return RpCollisionWorldForEachSectorIntersection(world, &noAtomic, CollectSector, &reached) == nullptr; }, nullAtomic},
        {"no atomic atomics", [&] { return RpCollisionWorldForEachAtomicIntersection(world, &noAtomic, CollectAtomic, &atomicHits) == nullptr; }, nullAtomic},
        {"box in world space", [&] { return RpCollisionGeometryForEachIntersection(a, &box, CollectGeometryHit, &hits) == nullptr; }, badType},
        {"point on an atomic", [&] { return RpCollisionGeometryForEachIntersection(a, &point, CollectGeometryHit, &hits) == nullptr; }, badType},
        {"no atomic on an atomic", [&] { return RpCollisionGeometryForEachIntersection(a, &noAtomic, CollectGeometryHit, &hits) == nullptr; }, nullAtomic},
        {"point in local space", [&] { return RpCollisionGeometryForEachLocalIntersection(a->geometry, &point, CollectGeometryHit, &hits) == nullptr; }, badType},
        {"no atomic in local space", [&] { return RpCollisionGeometryForEachLocalIntersection(a->geometry, &noAtomic, CollectGeometryHit, &hits) == nullptr; }, nullAtomic},
    };
    for (const Case &c : cases) {
        EXPECT_TRUE(c.call()) << c.what;
        // The error is taken after each call, so that one row's error cannot stand in for the next
        // row's.
        const RwError e = TakeError();
        EXPECT_EQ(e.pluginID, c.error.pluginID) << c.what;
        EXPECT_EQ(e.errorCode, c.error.errorCode) << c.what;
    }
    EXPECT_TRUE(hits.empty() && sectorHits.empty() && reached.empty() && atomicHits.empty());
    // The atomic query raised its counter before refusing: the next query's
    // stamp is three past the last one.
    EXPECT_EQ(Atomics(SphereQuery({20.5f, 1, 0.5f}, 1)).size(), 1u);
    // Of the refused calls, the type 6 and null-atomic ones through the atomic operation each
    // raise the counter by one; the accepted sphere query is the third.
    EXPECT_EQ(AtomicStamp(a), counter + 3);
}

TEST_F(CollisionQuery, LinesVisitSectorsInOrderFromTheirStart)
{
    const RwVector3 a{-1, 0.25f, 0.6f}, b{40, 0.25f, 0.6f};
    EXPECT_EQ(Sectors(LineQuery(a, b)), sectors);
    // The same segment reversed must give the sectors in reverse: the order follows the line's
    // direction, not the tree's layout.
    EXPECT_EQ(Sectors(LineQuery(b, a)), std::vector<RpWorldSector *>(sectors.rbegin(), sectors.rend()));
    // Both ends inside the second sector's own region.
    EXPECT_EQ(Sectors(LineQuery({9, 0.25f, 0.6f}, {12, 0.25f, 0.6f})), std::vector<RpWorldSector *>{sectors[1]});

    std::vector<SectorHit> hits;
    RpCollisionQuery q = LineQuery(a, b);
    EXPECT_EQ(RpCollisionWorldForEachIntersection(world, &q, CollectSectorHit, &hits), world);
    ASSERT_EQ(hits.size(), 4u);
    for (size_t i = 0; i < hits.size(); ++i) {
        EXPECT_EQ(hits[i].sector, sectors[i]);
        // At z = 0.6 a wall leans by 0.12, so the first is met at x = 0.62. From x = -1 that is
        // 1.62 along a line of length 41, about 0.04; the fourth gives 31.62 / 41, about 0.77.
        EXPECT_NEAR(hits[i].distance, (10.0f * i + 1.62f) / 41.0f, 1e-6f);
    }
    // Stopping at the first hit or sector ends the query; its result is still the world.
    hits.clear();
    EXPECT_EQ(RpCollisionWorldForEachIntersection(world, &q, StopAtHit, &hits), world);
    EXPECT_EQ(hits.size(), 1u);
    std::vector<RpWorldSector *> reached;
    EXPECT_EQ(RpCollisionWorldForEachSectorIntersection(world, &q, StopAtSector, &reached), world);
    EXPECT_EQ(reached.size(), 1u);
}

TEST_F(CollisionQuery, SpheresBoxesAndPointsVisitTheSectorsTheyReach)
{
    // This sphere spans x from 19.5 to 21.5 and so meets only the third wall.
    EXPECT_EQ(Sectors(SphereQuery({20.5f, 0.5f, 0.5f}, 1)), std::vector<RpWorldSector *>{sectors[2]});
    // Spans x from 10 to 21: past the first wall, which ends at 0.7, and short of the fourth at
    // 30.5.
    EXPECT_EQ(Sectors(SphereQuery({15.5f, 0.5f, 0.5f}, 5.5f)), (std::vector<RpWorldSector *>{sectors[1], sectors[2]}));
    EXPECT_EQ(Sectors(PointQuery({30.5f, 0.5f, 0.5f})), std::vector<RpWorldSector *>{sectors[3]});
    EXPECT_EQ(Sectors(BoxQuery({0, 0, 0}, {11, 1, 1})), (std::vector<RpWorldSector *>{sectors[0], sectors[1]}));
    std::vector<SectorHit> hits;
    RpCollisionQuery sphere = SphereQuery({20.0f, 0.5f, 0.5f}, 1);
    EXPECT_EQ(RpCollisionWorldForEachIntersection(world, &sphere, CollectSectorHit, &hits), world);
    // Without this an empty result would skip the loop and pass.
    ASSERT_FALSE(hits.empty());
    for (const SectorHit &h : hits) {
        EXPECT_EQ(h.sector, sectors[2]);
        // At z = 0.5 the wall stands at x = 20.6, so the gap along x is 0.6. Dividing by the
        // length of the normal (1, 0, -0.2), the root of 1.04, gives the perpendicular distance of
        // about 0.588; with radius 1 that is also the reported ratio.
        EXPECT_NEAR(h.distance, 0.6f / std::sqrt(1.04f), 1e-3f); // in front of the leaning wall
    }
}

// Two triangles stay under the limit of 4, so the world is never split. Each primitive kind must
// still report that one sector exactly once.
TEST_F(CollisionQuery, AWorldOfOneSectorIsReachedDirectly)
{
    Soup one;
    AddWallQuad(one, 0.5f, 0);
    RpWorld *small = SoupWorld(one, 4);
    ASSERT_EQ(RpCollisionWorldBuildData(small, nullptr), small);
    const std::vector<RpWorldSector *> only = SectorsOf(small);
    ASSERT_EQ(only.size(), 1u);
    for (RpCollisionQuery q : {LineQuery({0, 0.5f, 0.5f}, {1, 0.5f, 0.5f}), SphereQuery({0.5f, 0.5f, 0.5f}, 0.2f),
                               BoxQuery({0, 0, 0}, {1, 1, 1}), PointQuery({0.5f, 0.5f, 0.5f})}) {
        std::vector<RpWorldSector *> reached;
        EXPECT_EQ(RpCollisionWorldForEachSectorIntersection(small, &q, CollectSector, &reached), small);
        EXPECT_EQ(reached, only);
    }
    RpWorldDestroy(small);
}

// A world whose sector tree is deeper than the 63 pending sectors the walks
// keep: queries end with an error.
TEST_F(CollisionQuery, SectorTreesDeeperThanTheStacksEndQueriesWithAnError)
{
    RpSector empty{rpWORLDSECTOREMPTY};
    // Planes are linked through their left side, the last one leading to the real root. The left
    // sides reach up to 1000 and the right sides down to -1000, so they overlap across the whole
    // scene and a query must consider both at every level. With 70 levels, more sides wait than
    // the walks can hold.
    std::vector<RpPlaneSector> chain(70);
    for (size_t i = 0; i < chain.size(); ++i)
        chain[i] = {0, 0, i + 1 < chain.size() ? (RpSector *)&chain[i + 1] : world->rootSector, &empty, 1000.0f, -1000.0f};
    RpSector *root = world->rootSector;
    // The chain lives in this function, so the real root must be back before the fixture destroys
    // the world. The checks in between are EXPECTs, which do not leave the function and so cannot
    // skip the restoring line.
    world->rootSector = (RpSector *)&chain[0];
    std::vector<RpWorldSector *> reached;
    for (RpCollisionQuery q : {LineQuery({-1, 0.25f, 0.6f}, {40, 0.25f, 0.6f}), SphereQuery({15, 1, 0.5f}, 30),
                               BoxQuery({-1, -1, -1}, {40, 3, 3})}) {
        EXPECT_EQ(RpCollisionWorldForEachSectorIntersection(world, &q, CollectSector, &reached), nullptr);
        // Taken for each query, so every kind of walk has to raise the error itself.
        EXPECT_EQ(TakeError().errorCode, E_RP_COLLISION_TOODEEP);
    }
    world->rootSector = root;
}

TEST_F(CollisionQuery, AtomicsAreReportedOncePerQueryAndOnlyWithTheirCollisionBit)
{
    // Spans x from 9.5 to 21.5 and so reaches the walls at 10.5 and 20.5, giving it two sectors
    // through which a query can find it.
    RpAtomic *both = AddAtomic({15.5f, 1, 0.5f}, 6);
    RpAtomic *quiet = AddAtomic({15.5f, 1, 0.5f}, 6);
    quiet->object.object.flags = 0; // tied while it collided, then turned off
    int ties = 0;
    RpAtomicForEachWorldSector(
        both,
        [](RpWorldSector *s, void *n) {
            ++*(int *)n;
            return s;
        },
        &ties);
    // Checks the premise: with only one tie, a single report would say nothing about duplicates.
    ASSERT_EQ(ties, 2);
    const std::vector<AtomicHit> hits = Atomics(SphereQuery({15.5f, 1, 0.5f}, 6));
    // The query reaches both tied sectors, yet reports the atomic once, and leaves out the one
    // without its collision bit.
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].atomic, both);
    // A stamp still at zero shows that an atomic without the bit is passed over before it is
    // stamped.
    EXPECT_EQ(AtomicStamp(quiet), 0u);

    // An atomic query finds the others near it, never itself.
    RpAtomic *near = AddAtomic({20.5f, 1, 0.5f}, 1);
    const std::vector<AtomicHit> around = Atomics(AtomicQuery(near));
    // The near atomic spans x from 19.5 to 21.5 and overlaps the first one. It is not reported
    // itself, and the quiet one at the same place as the first is still left out.
    ASSERT_EQ(around.size(), 1u);
    EXPECT_EQ(around[0].atomic, both);
}

// Checks atomics against points, spheres, boxes and lines, with expected distances worked out here
// from the bounding sphere. No collision trees are built for this world; these queries do not need
// them.
TEST_F(CollisionQuery, AtomicsMeetPrimitivesByTheirBoundingSpheres)
{
    // One sector holding the whole scene, so that every query reaches it.
    Soup big;
    big.positions = {{0, -10, -10}, {30, 10, 0}, {0, 10, 10}};
    big.triangles = {{{0, 1, 2}, -1}};
    // Replaces the fixture's world before any atomic is added, and TearDown destroys the
    // replacement. The fixture's sector list still points into the old world, so this test must
    // not use it.
    RpWorldDestroy(world);
    world = SoupWorld(big, 4);
    ASSERT_EQ(SectorsOf(world).size(), 1u);
    RpAtomic *a = AddAtomic({15, 1, 0.5f}, 2);
    // Read back because the thin triangle's sphere only approximates the centre and radius
    // requested.
    const RwSphere s = *RpAtomicGetWorldBoundingSphere(a);
    const RwVector3 c = s.center;
    const RwReal r = s.radius;
    // Distance between centres over the sum of radii, with radius 0 for a point. With r about 2,
    // centres 5 apart give 5 / 5.5, about 0.91, for a radius of 3.5; for 2.5 it is 5 / 4.5, above
    // 1, so there is no hit.
    auto reach = [&](RwVector3 q, RwReal rq) {
        const RwReal dx = c.x - q.x, dy = c.y - q.y, dz = c.z - q.z;
        return RwSqrt((dx * dx + dy * dy + dz * dz) / ((r + rq) * (r + rq)));
    };
    // Where along the line the centre is closest, as a fraction of its length.
    auto along = [&](RwVector3 a0, RwVector3 a1) {
        const double dx = a1.x - a0.x, dy = a1.y - a0.y, dz = a1.z - a0.z;
        // Projects the centre onto the line without clamping, so a hit's distance may lie outside
        // 0 to 1. Starting 0.5 past the centre and pointing away gives about -0.05; the line
        // ending inside gives 21 / 17, about 1.24.
        return ((c.x - a0.x) * dx + (c.y - a0.y) * dy + (c.z - a0.z) * dz) / (dx * dx + dy * dy + dz * dz);
    };
    const RwVector3 inside{c.x + 0.5f, c.y, c.z}, beyond{c.x + 5, c.y, c.z}, before{c.x - 5, c.y + 1, c.z};
    // The box off the corner starts 1.5 from the centre in both x and y: each is within the radius
    // of about 2, but the nearest edge is about 2.12 away, so testing the axes one by one would
    // report it wrongly. A box that does hit has distance 0. In rows without a hit the distance is
    // never read.
    struct Case {
        const char *what;
        RpCollisionQuery query;
        bool hit;
        double distance;
    } const cases[] = {
        {"point inside", PointQuery(inside), true, reach(inside, 0)},
        {"point outside", PointQuery({c.x + r + 0.1f, c.y, c.z}), false, 0},
        {"sphere touching", SphereQuery(beyond, 3.5f), true, reach(beyond, 3.5f)},
        {"sphere apart", SphereQuery(beyond, 2.5f), false, 0},
        {"box around", BoxQuery({c.x + 1, c.y - 5, c.z - 5}, {c.x + 6, c.y + 5, c.z + 5}), true, 0},
        {"box off the corner", BoxQuery({c.x + 1.5f, c.y + 1.5f, c.z - 5}, {c.x + 6, c.y + 6, c.z + 5}), false, 0},
        {"line from inside pointing away", LineQuery(inside, {c.x + 10, c.y, c.z}), true, along(inside, {c.x + 10, c.y, c.z})},
        {"line passing through", LineQuery(before, {c.x + 5, c.y, c.z}), true, along(before, {c.x + 5, c.y, c.z})},
        {"line ending inside", LineQuery(before, {c.x - 1, c.y, c.z}), true, along(before, {c.x - 1, c.y, c.z})},
        {"line ending short", LineQuery(before, {c.x - 4, c.y + 1, c.z}), false, 0},
        {"line pointing away", LineQuery(before, {c.x - 9, c.y, c.z}), false, 0},
        {"line passing by", LineQuery({c.x - 5, c.y + 3, c.z}, {c.x + 5, c.y + 3, c.z}), false, 0},
    };
    for (const Case &k : cases) {
        const std::vector<AtomicHit> hits = Atomics(k.query);
        ASSERT_EQ(hits.size(), k.hit ? 1u : 0u) << k.what;
        if (!hits.empty()) {
            EXPECT_NEAR(hits[0].distance, k.distance, 2e-3) << k.what;
        }
    }
}

// Geometry queries on an atomic: in its frame, through its morph targets.
class GeometryQuery : public CollisionEngine {
protected:
    // One triangle in the plane x = 0 facing -x, in every target moved by
    // `shift` times the target's number.
    void Make(RwInt32 targets, RwVector3 shift, RwVector3 place)
    {
        Soup tri;
        tri.positions = {{0, 0, 0}, {0, 0, 1}, {0, 1, 0}};
        tri.triangles = {{{0, 1, 2}, -1}};
        // The fixture keeps its own reference to the geometry beside the atomic's, so tests can
        // read its morph targets directly; TearDown gives it up.
        geometry = SoupGeometry(tri, targets, shift);
        atomic = RpAtomicCreate();
        frame = RwFrameCreate();
        RwFrameTranslate(frame, &place, rwCOMBINEREPLACE);
        RpAtomicSetFrame(atomic, frame);
        RpAtomicSetGeometry(atomic, geometry, 0);
    }
    void TearDown() override
    {
        // A test may run without calling Make, and then all three stay null. Otherwise the atomic
        // goes first, since it uses both the frame and the geometry.
        if (atomic) RpAtomicDestroy(atomic);
        if (frame) RwFrameDestroy(frame);
        if (geometry) RpGeometryDestroy(geometry);
        CollisionEngine::TearDown();
    }
    // Returns where each hit's first vertex pointed during the query. For interpolated shapes that
    // may be temporary storage, so callers compare these pointers but must not read through them;
    // the coordinates are copied into the hits.
    std::vector<const RwVector3 *> HitVertices(RpCollisionQuery q, std::vector<Hit> *hits = nullptr)
    {
        struct Seen {
            std::vector<const RwVector3 *> vertices;
            std::vector<Hit> hits;
        } seen;
        RpCollisionGeometryForEachIntersection(
            atomic, &q,
            [](RpCollisionQuery *, RpCollisionTriangleHit *hit, RwReal distance, void *data) {
                auto *s = (Seen *)data;
                s->vertices.push_back(hit->vertices[0]);
                s->hits.push_back(HitOf(hit, distance));
                return hit;
            },
            &seen);
        // Replaces the caller's list instead of adding to it, so one list can serve several
        // queries.
        if (hits) *hits = seen.hits;
        return seen.vertices;
    }
    RpGeometry *geometry = nullptr;
    RpAtomic *atomic = nullptr;
    RwFrame *frame = nullptr;
};

TEST_F(GeometryQuery, WorldQueriesAreAnsweredInTheAtomicsSpace)
{
    Make(1, {0, 0, 0}, {10, 0, 0});
    ASSERT_EQ(RpCollisionGeometryBuildData(geometry), geometry);
    std::vector<Hit> hits;
    HitVertices(LineQuery({5, 0.25f, 0.25f}, {15, 0.25f, 0.25f}), &hits);
    ASSERT_EQ(hits.size(), 1u);
    // The frame puts the triangle at x = 10, halfway from 5 to 15. In the atomic's space the line
    // runs from -5 to 5, and the fraction is the same.
    EXPECT_FLOAT_EQ(hits[0].distance, 0.5f);
    EXPECT_EQ(hits[0].corners, (Corners{0, 0, 0, 0, 0, 1, 0, 1, 0})); // local corners
    EXPECT_NEAR(hits[0].normal.x, -1.0f, 1e-3f);
    // The same line against the triangle moved into place, in its own space.
    Soup moved;
    moved.positions = {{10, 0, 0}, {10, 0, 1}, {10, 1, 0}};
    moved.triangles = {{{0, 1, 2}, -1}};
    RpGeometry *placed = SoupGeometry(moved);
    std::vector<Hit> local;
    RpCollisionQuery q = LineQuery({5, 0.25f, 0.25f}, {15, 0.25f, 0.25f});
    RpCollisionGeometryForEachLocalIntersection(placed, &q, CollectGeometryHit, &local);
    ASSERT_EQ(local.size(), 1u);
    // Compared exactly: moving the query into the atomic's space must give the same fraction as
    // moving the triangle.
    EXPECT_EQ(local[0].distance, hits[0].distance);
    RpGeometryDestroy(placed);
    // From behind: nothing; the game's second, reversed query finds it.
    EXPECT_TRUE(HitVertices(LineQuery({15, 0.25f, 0.25f}, {5, 0.25f, 0.25f})).empty());
    // Spheres: the plane distance in units of the local radius.
    HitVertices(SphereQuery({9.5f, 0.25f, 0.25f}, 1), &hits);
    ASSERT_EQ(hits.size(), 1u);
    // In local space the centre is 0.5 in front of the plane x = 0, and 0.5 over the radius of 1
    // is 0.5.
    EXPECT_NEAR(hits[0].distance, 0.5f, 1e-3f);
}

TEST_F(GeometryQuery, MorphTargetsShowTheShapeTheAtomicShows)
{
    // The targets lie 5 apart in z: target 0 covers z from 0 to 1, target 1 from 5 to 6, and the
    // halfway shape from 2.5 to 3.5. The ranges do not overlap, so the z at which a line hits
    // tells which shape was tested.
    Make(2, {0, 0, 5}, {0, 0, 0});
    const RwVector3 *target0 = geometry->morphTarget[0].verts, *target1 = geometry->morphTarget[1].verts;
    auto at = [&](RwReal z) { return LineQuery({-1, 0.25f, z}, {1, 0.25f, z}); };
    RpMorphInterpolation &i = atomic->interpolator;
    // A start or end outside the targets falls back to target 0, even when the other index is
    // valid: start 2 with end 1 shows target 0, not target 1.
    struct Case {
        const char *what;
        RwInt16 start, end;
        RwReal z;
        const RwVector3 *vertex; // what the hit's first vertex points at; null: a copy
    } const cases[] = {
        {"start and end the same", 1, 1, 5.25f, target1},
        {"start beyond the targets", 2, 1, 0.25f, target0},
        {"end below zero", 0, -1, 0.25f, target0},
        {"halfway between", 0, 1, 2.75f, nullptr},
    };
    for (const Case &c : cases) {
        i.startMorphTarget = c.start, i.endMorphTarget = c.end;
        // 1.0 * 0.5 gives a blend of one half. The other rows set it too, which shows that it has
        // no effect when a single target is shown.
        i.recipTime = 0.5f, i.position = 1.0f;
        std::vector<Hit> hits;
        const std::vector<const RwVector3 *> vertices = HitVertices(at(c.z), &hits);
        ASSERT_EQ(vertices.size(), 1u) << c.what;
        if (c.vertex != nullptr) {
            // Equal addresses show that a single target is tested in place, on its own vertices.
            EXPECT_EQ(vertices[0], c.vertex) << c.what;
        } else {
            EXPECT_NE(vertices[0], target0);
            EXPECT_NE(vertices[0], target1);
            // Element 2 is the first corner's z: 0 in target 0 and 5 in target 1, so 2.5 halfway.
            EXPECT_EQ(std::get<2>(hits[0].corners), 2.5f);
        }
    }
}

TEST_F(GeometryQuery, TreesTestTheirLeavesInMapOrderAndPlainGeometriesInIndexOrder)
{
    std::mt19937 rng(21);
    RpGeometry *g = SoupGeometry(MakeSoup(rng, 100, 10.0f, 1.0f));
    // Corners stay within about 1 of the cube from 0 to 10, so this box holds the whole soup and
    // all 100 triangles must be reported both times.
    RpCollisionQuery all = BoxQuery({-5, -5, -5}, {15, 15, 15});
    std::vector<Hit> plain, tree;
    // Run before the tree is built, so one geometry gives both the plain order and the tree order.
    RpCollisionGeometryForEachLocalIntersection(g, &all, CollectGeometryHit, &plain);
    ASSERT_EQ(RpCollisionGeometryBuildData(g), g);
    RpCollisionGeometryForEachLocalIntersection(g, &all, CollectGeometryHit, &tree);
    ASSERT_EQ(plain.size(), 100u);
    ASSERT_EQ(tree.size(), 100u);
    for (RwInt32 k = 0; k < 100; ++k) {
        EXPECT_EQ(plain[k].index, k);
        // The map lists triangle numbers leaf by leaf. A box around everything visits the leaves
        // from first to last, so the k-th hit is the k-th map entry.
        EXPECT_EQ(tree[k].index, GeometryData(g)->map[k]);
    }
    RpGeometryDestroy(g);
}

}  // namespace
