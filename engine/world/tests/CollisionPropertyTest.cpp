// Trees built over random triangle soups, and compact blocks written with a
// world, find for thousands of random lines, spheres and boxes exactly the
// triangles that testing every triangle finds; built data read back with its
// object rewrites byte for byte.
#include "CollisionFixture.h"

namespace {

using namespace ct;

// Loops over Next run three times this many so that each of its three kinds gets 1000 queries.
constexpr int kQueries = 1000;

// Hits compared by the triangle's corners, distance and normal (a world's
// polygon numbers differ from the soup's triangle numbers).
std::vector<Hit> Canonical(std::vector<Hit> hits, bool keepIndex)
{
    // The index is part of the sort key below, so it is cleared before sorting.
    for (Hit &h : hits)
        if (!keepIndex) h.index = 0;
    // Trees report hits in another order than a plain walk, so both lists are sorted before they
    // are paired. Distance breaks ties between triangles with equal corners, which Hit's own
    // operator< would leave in either order.
    std::sort(hits.begin(), hits.end(), [](const Hit &a, const Hit &b) {
        return std::tie(a.corners, a.index, a.distance) < std::tie(b.corners, b.index, b.distance);
    });
    return hits;
}

// A fatal failure here returns only from this helper; the calling loops ask HasFatalFailure() to
// stop. The size check must come first because the loop indexes both lists by the length of one.
void ExpectSameHits(const std::vector<Hit> &found, const std::vector<Hit> &expected, bool keepIndex, const char *what,
                    int query)
{
    const std::vector<Hit> a = Canonical(found, keepIndex), b = Canonical(expected, keepIndex);
    ASSERT_EQ(a.size(), b.size()) << what << " query " << query;
    for (size_t i = 0; i < a.size(); ++i) {
        EXPECT_TRUE(a[i].corners == b[i].corners && a[i].index == b[i].index) << what << " query " << query;
        // Distances and normals are compared exactly, without a tolerance: both paths must run the
        // same arithmetic on the same vertices, and only the choice of triangles to test may
        // differ.
        EXPECT_EQ(a[i].distance, b[i].distance) << what << " query " << query;
        EXPECT_EQ(a[i].normal.x, b[i].normal.x);
        EXPECT_EQ(a[i].normal.y, b[i].normal.y);
        EXPECT_EQ(a[i].normal.z, b[i].normal.z);
    }
}

// Random queries in and around the cube [0, extent]^3.
struct Queries {
    std::mt19937 rng;
    RwReal extent;

    // Reaches a tenth of the extent past each face, so with an extent of 20 values run from -2 to
    // 22 and some queries start outside the soup.
    RwReal Any() { return std::uniform_real_distribution<RwReal>(-0.1f * extent, 1.1f * extent)(rng); }
    RwReal Upto(RwReal most) { return std::uniform_real_distribution<RwReal>(0.0f, most)(rng); }
    RwVector3 Point() { return {Any(), Any(), Any()}; }

    // Every other line is short, the others cross much of the cube.
    RpCollisionQuery Line(int i)
    {
        // Drawn into a local first: the order in which function arguments are evaluated is
        // unspecified, and the two ends take their numbers from one generator.
        const RwVector3 a = Point();
        if (i % 2 != 0) return LineQuery(a, Point());
        // With an extent of 20, r is 4, and each coordinate of the end lies within 4 of the
        // start's.
        const RwReal r = 0.2f * extent;
        return LineQuery(a, {a.x + Upto(2 * r) - r, a.y + Upto(2 * r) - r, a.z + Upto(2 * r) - r});
    }
    // The fixed part keeps the radius above zero: with an extent of 20 it runs from 0.2 to 2.2.
    RpCollisionQuery Sphere() { return SphereQuery(Point(), 0.01f * extent + Upto(0.1f * extent)); }
    RpCollisionQuery Box()
    {
        const RwVector3 a = Point();
        // Only non-negative lengths are added, so the first corner stays the lower one, as
        // BoxQuery expects.
        return BoxQuery(a, {a.x + Upto(0.2f * extent), a.y + Upto(0.2f * extent), a.z + Upto(0.2f * extent)});
    }
    RpCollisionQuery Next(int i)
    {
        switch (i % 3) {
        case 0:
            return Line(i / 3);
        case 1:
            return Sphere();
        default:
            return Box();
        }
    }
};

// The collector returns every hit, so the query is never stopped early, and getting the geometry
// back shows that it was not refused.
std::vector<Hit> LocalHits(RpGeometry *g, RpCollisionQuery q)
{
    std::vector<Hit> hits;
    EXPECT_EQ(RpCollisionGeometryForEachLocalIntersection(g, &q, CollectGeometryHit, &hits), g);
    return hits;
}

std::vector<Hit> WorldHits(RpWorld *w, RpCollisionQuery q)
{
    std::vector<Hit> hits;
    EXPECT_EQ(RpCollisionWorldForEachIntersection(w, &q, CollectWorldHit, &hits), w);
    return hits;
}

class CollisionProperty : public CollisionEngine {
protected:
    void SetUp() override
    {
        CollisionEngine::SetUp();
        std::mt19937 rng(20240611);
        // 1500 triangles make 4500 vertices, which still fit the soup's 16-bit vertex numbers;
        // beyond 21845 triangles they would wrap.
        soup = MakeSoup(rng, 1500, kExtent, 2.0f);
        plain = SoupGeometry(soup);
        ASSERT_NE(plain, nullptr);
    }
    void TearDown() override
    {
        RpGeometryDestroy(plain);
        CollisionEngine::TearDown();
    }
    static constexpr RwReal kExtent = 20.0f;
    Soup soup;
    RpGeometry *plain = nullptr; // no tree: every triangle is tested
};

// Runs each query against two geometries made from the same soup, one with a tree and one without.
// Their triangle numbers agree, so indices are compared too.
TEST_F(CollisionProperty, GeometryTreesFindWhatEveryTriangleFinds)
{
    RpGeometry *g = SoupGeometry(soup);
    ASSERT_EQ(RpCollisionGeometryBuildData(g), g);
    // Guards the premise: with only a few leaves, nearly every triangle would be tested anyway and
    // the comparison would show little about the tree.
    ASSERT_GT(GeometryData(g)->tree->numLeaves, 100u);
    Queries queries{std::mt19937(7), kExtent};
    size_t total = 0;
    for (int i = 0; i < 3 * kQueries; ++i) {
        const RpCollisionQuery q = queries.Next(i);
        const std::vector<Hit> expected = LocalHits(plain, q);
        total += expected.size();
        ExpectSameHits(LocalHits(g, q), expected, true, "geometry", i);
        if (HasFatalFailure()) break;
    }
    // Two empty lists also compare equal, so the total proves that the queries really met
    // triangles.
    EXPECT_GT(total, (size_t)kQueries);
    RpGeometryDestroy(g);
}

// The reference is still the treeless geometry, asked in local space; that works because the world
// is built from the same untransformed positions.
TEST_F(CollisionProperty, WorldSectorTreesFindWhatEveryPolygonFinds)
{
    RpWorld *world = SoupWorld(soup, 200);
    ASSERT_NE(world, nullptr);
    ASSERT_GT(SectorsOf(world).size(), 4u);
    ASSERT_EQ(RpCollisionWorldBuildData(world, nullptr), world);
    Queries queries{std::mt19937(11), kExtent};
    for (int i = 0; i < 3 * kQueries; ++i) {
        const RpCollisionQuery q = queries.Next(i);
        ExpectSameHits(WorldHits(world, q), LocalHits(plain, q), false, "world", i);
        if (HasFatalFailure()) break;
    }
    RpWorldDestroy(world);
}

TEST_F(CollisionProperty, CompactBlocksWrittenWithTheirWorldFindWhatEveryPolygonFinds)
{
    std::mt19937 rng(5);
    const Soup small = MakeSoup(rng, 1200, kExtent, 0.3f);
    RpGeometry *reference = SoupGeometry(small);
    RpWorld *built = SoupWorld(small, 120);
    ASSERT_NE(built, nullptr);
    ASSERT_TRUE(WorldBuildCollisionBlocks(built));
    Reader reader(Written([&](RwStream *s) { RpWorldStreamWrite(built, s); }), rwID_WORLD);
    // Destroyed before reading, so that the queries can only use what the stream carried.
    RpWorldDestroy(built);
    RpWorld *world = RpWorldReadFromStream(*reader);
    ASSERT_NE(world, nullptr);
    for (RpWorldSector *s : SectorsOf(world)) {
        // These two checks fix which path is under test: every sector has its compact block and no
        // plugin tree, so the hits cannot come from a tree.
        ASSERT_NE(s->colSectorRoot, nullptr);
        ASSERT_EQ(SectorData(s), nullptr);
    }
    Queries queries{std::mt19937(13), kExtent};
    for (int i = 0; i < 3 * kQueries; ++i) {
        const RpCollisionQuery q = queries.Next(i);
        ExpectSameHits(WorldHits(world, q), LocalHits(reference, q), false, "block", i);
        if (HasFatalFailure()) break;
    }
    RpWorldDestroy(world);
    RpGeometryDestroy(reference);
}

// An atomic shows its geometry through its frame and its morph targets: one
// target uses the tree, interpolated targets every triangle; both must find
// what testing the shown triangles in the atomic's space finds.
TEST_F(CollisionProperty, AtomicsFindWhatTheirShownTrianglesGive)
{
    const RwVector3 shift{0.5f, 0.25f, -0.125f}, place{10.0f, -5.0f, 3.0f};
    struct Case {
        RwInt32 targets;
        RwInt16 start, end;
        RwReal fraction;
    } const cases[] = {{1, 0, 0, 0.0f}, {2, 0, 1, 0.3f}, {3, 2, 1, 0.75f}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.targets);
        RpGeometry *g = SoupGeometry(soup, c.targets, shift);
        ASSERT_EQ(RpCollisionGeometryBuildData(g), g);
        RpAtomic *atomic = RpAtomicCreate();
        RwFrame *frame = RwFrameCreate();
        RwFrameTranslate(frame, &place, rwCOMBINEREPLACE);
        RpAtomicSetFrame(atomic, frame);
        RpAtomicSetGeometry(atomic, g, 0);
        atomic->interpolator.startMorphTarget = c.start;
        atomic->interpolator.endMorphTarget = c.end;
        // Position is multiplied by this to give the blend, so 1 lets the case's fraction be
        // stored as the position unchanged.
        atomic->interpolator.recipTime = 1.0f;
        atomic->interpolator.position = c.fraction;
        // The shown triangles, in the atomic's space, without a tree.
        Soup shown = soup;
        for (RwVector3 &p : shown.positions) {
            const RwVector3 a{p.x + c.start * shift.x, p.y + c.start * shift.y, p.z + c.start * shift.z};
            const RwVector3 b{p.x + c.end * shift.x, p.y + c.end * shift.y, p.z + c.end * shift.z};
            // Third case, x: start 2 adds 1.0, end 1 adds 0.5, and 1.0 + 0.75 * (0.5 - 1.0) moves
            // the vertex by 0.625. Results are compared exactly, so rearranging this formula could
            // fail the test by rounding alone.
            p = {a.x + c.fraction * (b.x - a.x), a.y + c.fraction * (b.y - a.y), a.z + c.fraction * (b.z - a.z)};
        }
        RpGeometry *reference = SoupGeometry(shown);
        Queries queries{std::mt19937(17), kExtent};
        for (int i = 0; i < kQueries; ++i) {
            RpCollisionQuery world = i % 2 ? queries.Line(i) : queries.Sphere();
            RpCollisionQuery local = world;
            if (world.type == rpCOLLISIONQUERYLINE) {
                // The frame only translates, so subtracting its position undoes it: a world x of
                // 12 becomes 2.
                for (RwVector3 *p : {&local.t.line.start, &local.t.line.end})
                    *p = {p->x - place.x, p->y - place.y, p->z - place.z};
            } else {
                local.t.sphere.center = {world.t.sphere.center.x - place.x, world.t.sphere.center.y - place.y,
                                         world.t.sphere.center.z - place.z};
                // The frame has unit scale. Taking the root through RwSqrt carries any rounding of
                // that function into the expected radius.
                local.t.sphere.radius = world.t.sphere.radius * RwSqrt(1.0f);
            }
            std::vector<Hit> hits;
            ASSERT_EQ(RpCollisionGeometryForEachIntersection(atomic, &world, CollectGeometryHit, &hits), atomic);
            ExpectSameHits(hits, LocalHits(reference, local), true, "atomic", i);
            if (HasFatalFailure()) break;
        }
        RpGeometryDestroy(reference);
        RpAtomicDestroy(atomic);
        RwFrameDestroy(frame);
        RpGeometryDestroy(g);
    }
}

// Compares structure and map but not flags, which differ between built and read data. Counts are
// asserted first because the loops and std::equal read both sides by the counts of the first.
void ExpectSameData(const RpCollisionData *a, const RpCollisionData *b)
{
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(a->tree->numLeaves, b->tree->numLeaves);
    ASSERT_EQ(a->numMapEntries, b->numMapEntries);
    // A binary tree has one node fewer than leaves, so a single leaf has none. Adding to i instead
    // of subtracting from the unsigned count avoids wrapping at zero.
    for (RwUInt32 i = 0; i + 1 < a->tree->numLeaves; ++i) {
        const RpCollisionTreeNode &x = a->tree->nodes[i], &y = b->tree->nodes[i];
        EXPECT_TRUE(x.axis == y.axis && x.leftKind == y.leftKind && x.rightKind == y.rightKind &&
                    x.leftIndex == y.leftIndex && x.rightIndex == y.rightIndex && x.leftMax == y.leftMax &&
                    x.rightMin == y.rightMin)
            << "node " << i;
    }
    for (RwUInt32 i = 0; i < a->tree->numLeaves; ++i)
        EXPECT_TRUE(a->tree->leaves[i].count == b->tree->leaves[i].count &&
                    a->tree->leaves[i].first == b->tree->leaves[i].first);
    EXPECT_TRUE(std::equal(a->map, a->map + a->numMapEntries, b->map));
}

TEST_F(CollisionProperty, BuiltDataReadBackWithItsObjectRewritesByteForByte)
{
    RpGeometry *g = SoupGeometry(soup);
    ASSERT_EQ(RpCollisionGeometryBuildData(g), g);
    const Bytes geometryBytes = Written([&](RwStream *s) { RpGeometryStreamWrite(g, s); });
    Reader geometryReader(geometryBytes, rwID_GEOMETRY);
    RpGeometry *read = RpGeometryReadFromStream(*geometryReader);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(GeometryData(g)->flags & rpCOLLISIONDATASINGLEBLOCK, 0u);
    // Data read from a stream is marked as one block while built data is not, yet both must write
    // the same bytes.
    EXPECT_EQ(GeometryData(read)->flags & rpCOLLISIONDATASINGLEBLOCK, rpCOLLISIONDATASINGLEBLOCK);
    ExpectSameData(GeometryData(read), GeometryData(g));
    EXPECT_EQ(Written([&](RwStream *s) { RpGeometryStreamWrite(read, s); }), geometryBytes);
    RpGeometryDestroy(read);
    RpGeometryDestroy(g);

    RpWorld *world = SoupWorld(soup, 200);
    ASSERT_EQ(RpCollisionWorldBuildData(world, nullptr), world);
    const Bytes worldBytes = Written([&](RwStream *s) { RpWorldStreamWrite(world, s); });
    Reader worldReader(worldBytes, rwID_WORLD);
    RpWorld *readWorld = RpWorldReadFromStream(*worldReader);
    ASSERT_NE(readWorld, nullptr);
    const std::vector<RpWorldSector *> built = SectorsOf(world), back = SectorsOf(readWorld);
    ASSERT_EQ(built.size(), back.size());
    // Sectors are paired by their place in the world's walk, so this relies on reading to preserve
    // that order.
    for (size_t i = 0; i < built.size(); ++i) ExpectSameData(SectorData(back[i]), SectorData(built[i]));
    EXPECT_EQ(Written([&](RwStream *s) { RpWorldStreamWrite(readWorld, s); }), worldBytes);
    RpWorldDestroy(readWorld);
    RpWorldDestroy(world);
}

}  // namespace
