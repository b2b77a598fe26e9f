// Tree walks over hand-made trees, trees too deep for the walks, and the
// triangle tests with the hit record.
#include "CollisionFixture.h"

namespace {

using namespace ct;

class CollisionWalk : public CollisionEngine {};

// Returns its data pointer, which is not null, so the walk goes on. The trees here, apart from
// being of different shapes, give leaf i a first entry of i, so the recorded values read as leaf
// numbers in visiting order.
void *RecordLeaf(RwInt32 /*count*/, RwInt32 first, void *data)
{
    ((std::vector<RwInt32> *)data)->push_back(first);
    return data;
}

// Records the leaf before returning null, so the leaf that ended the walk is in the list too.
void *StopAtLeaf(RwInt32 /*count*/, RwInt32 first, void *data)
{
    ((std::vector<RwInt32> *)data)->push_back(first);
    return nullptr;
}

// A root splitting x whose left side ends at 2 and right side starts at 1;
// leaf i holds map entry i.
RpCollisionTree *OverlappingPair()
{
    RpCollisionTree *tree = RpCollisionTreeAlloc(2);
    // In order: split axis, kind of left and right child, their indices, then the left maximum 2
    // and the right minimum 1. The stretch from 1 to 2 belongs to both sides.
    tree->nodes[0] = {rpCOLLISIONAXISX, rpCOLLISIONLEAF, rpCOLLISIONLEAF, 0, 1, 2.0f, 1.0f};
    // A leaf is a count followed by its first map entry, the same two values the callback
    // receives.
    tree->leaves[0] = {1, 0};
    tree->leaves[1] = {1, 1};
    return tree;
}

// The left side is taken when the box minimum is below 2 and the right side when the box maximum
// is at least 1, so the two limits treat equality differently. A box from 2 to 3 misses the left
// side, while one from 0 to 1 touches the right.
TEST_F(CollisionWalk, BoxesReachTheSidesTheirExtentOverlaps)
{
    RpCollisionTree *tree = OverlappingPair();
    struct Case {
        RwReal low, high;
        std::vector<RwInt32> leaves;
    } const cases[] = {
        {2.0f, 3.0f, {1}},     // minimum on the left maximum: right only
        {0.0f, 1.0f, {0, 1}},  // maximum on the right minimum: both
        {-1.0f, 0.5f, {0}},    // below the right side
        {1.2f, 1.8f, {0, 1}},  // inside the overlap
        {2.5f, 3.0f, {1}},
    };
    for (const Case &c : cases) {
        std::vector<RwInt32> reached;
        // The upper corner comes first in a box. Only x varies, because the tree has a single
        // split on that axis.
        const RwBBox box{{c.high, 5, 5}, {c.low, -5, -5}};
        EXPECT_EQ(RpCollisionTreeForEachLeafInBox(tree, &box, RecordLeaf, &reached), tree);
        EXPECT_EQ(reached, c.leaves) << c.low << " " << c.high;
    }
    RpCollisionTreeFree(tree);
}

// The order of the leaves matters as much as the set. Going from 3 to 1.5, the line starts beyond
// the left maximum, so it meets the right side first and enters the left one at 2. The reverse
// direction gives the reverse order.
TEST_F(CollisionWalk, LinesReachTheSidesTheyPassNearerFirst)
{
    RpCollisionTree *tree = OverlappingPair();
    struct Case {
        RwReal start, end;
        std::vector<RwInt32> leaves;
    } const cases[] = {
        {1.2f, 1.8f, {0, 1}},  // inside the overlap, rising: left first
        {1.5f, 1.5f, {1, 0}},  // inside it without moving on the axis: right first
        {1.8f, 1.2f, {1, 0}},
        {-1.0f, 0.5f, {0}},
        {2.0f, 3.0f, {1}},
        {3.0f, 1.5f, {1, 0}},  // crossing the left maximum inside the right side
        {1.5f, 3.0f, {0, 1}},
        {0.0f, 1.5f, {0, 1}},  // crossing the right minimum inside the left side
        {1.5f, 0.0f, {1, 0}},
        {0.0f, 3.0f, {0, 1}},  // crossing both
        {3.0f, 0.0f, {1, 0}},
    };
    for (const Case &c : cases) {
        std::vector<RwInt32> reached;
        // The end is 1 higher in y, so the case from 1.5 to 1.5 is still a line of some length
        // that merely stands still on the split axis.
        const RpCollisionLine line{{c.start, 0, 0}, {c.end, 1, 0}};
        RpCollisionLineSlopes slopes;
        RpCollisionLineSlopesCompute(&slopes, &line.start, &line.end);
        EXPECT_EQ(RpCollisionTreeForEachLeafOnLine(tree, &line, &slopes, RecordLeaf, &reached), tree);
        EXPECT_EQ(reached, c.leaves) << c.start << " " << c.end;
    }
    // A callback that stops ends the walk at once.
    std::vector<RwInt32> reached;
    // This box overlaps both sides, so a walk that ignored the null would record leaf 1 as well.
    const RwBBox all{{5, 5, 5}, {-5, -5, -5}};
    EXPECT_EQ(RpCollisionTreeForEachLeafInBox(tree, &all, StopAtLeaf, &reached), nullptr);
    EXPECT_EQ(reached, std::vector<RwInt32>{0});
    RpCollisionTreeFree(tree);
}

// From a to b only z changes, by 4. The first three slopes would divide by a zero step and must
// come out as 0, while dxdz is a true 0 / 4. From a to c each axis moves by 2, so the ratios are
// 1.
TEST_F(CollisionWalk, SlopesOfAxisParallelLinesAreZero)
{
    RpCollisionLineSlopes s;
    const RwVector3 a{1, 2, 3}, b{1, 2, 7};
    RpCollisionLineSlopesCompute(&s, &a, &b);
    EXPECT_EQ(s.dydx, 0.0f);
    EXPECT_EQ(s.dzdx, 0.0f);
    EXPECT_EQ(s.dzdy, 0.0f);
    EXPECT_EQ(s.dxdz, 0.0f);
    const RwVector3 c{3, 4, 5};
    RpCollisionLineSlopesCompute(&s, &a, &c);
    EXPECT_EQ(s.dydx, 1.0f);
    EXPECT_EQ(s.dzdx, 1.0f);
    EXPECT_EQ(s.dxdz, 1.0f);
}

// With one leaf there is no node and so no split plane to test against. Both walks hand out the
// leaf even for a box and a line around 100, and it is left to the caller to test the contents.
TEST_F(CollisionWalk, OneLeafTreesGiveTheirLeafToBothWalks)
{
    RpCollisionTree *tree = RpCollisionTreeAlloc(1);
    EXPECT_EQ(tree->nodes, nullptr);
    tree->leaves[0] = {5, 0};
    std::vector<RwInt32> reached;
    const RwBBox far{{101, 101, 101}, {100, 100, 100}};
    const RpCollisionLine line{{100, 100, 100}, {101, 100, 100}};
    RpCollisionLineSlopes slopes;
    RpCollisionLineSlopesCompute(&slopes, &line.start, &line.end);
    EXPECT_EQ(RpCollisionTreeForEachLeafInBox(tree, &far, RecordLeaf, &reached), tree);
    EXPECT_EQ(RpCollisionTreeForEachLeafOnLine(tree, &line, &slopes, RecordLeaf, &reached), tree);
    // One entry from each walk, since the same list is passed to both.
    EXPECT_EQ(reached, (std::vector<RwInt32>{0, 0}));
    RpCollisionTreeFree(tree);
}

// A tree read from a file may be deeper than the walks' stacks: every query
// over it stops with an error instead of overrunning them.
TEST_F(CollisionWalk, TreesDeeperThanTheStacksEndQueriesWithAnError)
{
    // Forty nodes in a chain need 41 leaves, and each leaf gets one triangle of its own.
    constexpr RwUInt32 kNodes = 40;
    Soup soup;
    for (RwUInt32 i = 0; i <= kNodes; ++i) {
        // Taken before the insertion, so it is the index of the first of the three new vertices: 6
        // for triangle 2.
        const RwUInt16 v = (RwUInt16)soup.positions.size();
        soup.positions.insert(soup.positions.end(), {{(RwReal)i, 0, 0}, {(RwReal)i, 1, 0}, {(RwReal)i, 0, 1}});
        soup.triangles.push_back({{v, (RwUInt16)(v + 1), (RwUInt16)(v + 2)}, -1});
    }
    RpGeometry *g = SoupGeometry(soup);
    // Node i: left node i + 1 (the last one leaf kNodes), right leaf i; both
    // sides reach everywhere.
    auto *data = (RpCollisionData *)RwMalloc(sizeof(RpCollisionData) + 2 * (kNodes + 1));
    data->flags = 0;
    data->numMapEntries = kNodes + 1;
    // The map lies directly behind the header in the same block, which was sized for 41 entries of
    // two bytes. The tree is a separate allocation.
    data->map = (RwUInt16 *)(void *)(data + 1);
    data->tree = RpCollisionTreeAlloc(kNodes + 1);
    for (RwUInt32 i = 0; i < kNodes; ++i) {
        const bool last = i + 1 == kNodes;
        // Limits of 1000 and -1000 put the whole soup, x from 0 to 40, on both sides of each node,
        // so no query can skip a branch and each level leaves another side to visit.
        data->tree->nodes[i] = {rpCOLLISIONAXISX, (RwUInt8)(last ? rpCOLLISIONLEAF : rpCOLLISIONNODE), rpCOLLISIONLEAF,
                                (RwUInt16)(last ? kNodes : i + 1), (RwUInt16)i, 1000.0f, -1000.0f};
    }
    // Leaf i holds one map entry, i, which names triangle i.
    for (RwUInt32 i = 0; i <= kNodes; ++i) data->tree->leaves[i] = {1, (RwUInt16)i}, data->map[i] = (RwUInt16)i;
    GeometryData(g) = data;
    // Writing and reading back makes the deep tree arrive by way of the stream, as it would from a
    // file.
    Reader reader(Written([&](RwStream *s) { RpGeometryStreamWrite(g, s); }), rwID_GEOMETRY);
    RpGeometryDestroy(g);
    RpGeometry *read = RpGeometryReadFromStream(*reader);
    ASSERT_NE(read, nullptr);
    ASSERT_NE(GeometryData(read), nullptr);

    std::vector<Hit> hits;
    // Each query spans x from 0 to 40, so none is cut short by missing the soup. The line at y = z
    // = 0.2 passes through the inside of the triangles.
    for (RpCollisionQuery q : {BoxQuery({-1, -1, -1}, {50, 2, 2}), SphereQuery({20, 0.5f, 0.5f}, 30),
                               LineQuery({-1, 0.2f, 0.2f}, {50, 0.2f, 0.2f})}) {
        SCOPED_TRACE(q.type);
        EXPECT_EQ(RpCollisionGeometryForEachLocalIntersection(read, &q, CollectGeometryHit, &hits), nullptr);
        const RwError e = TakeError();
        EXPECT_EQ(e.pluginID, (RwUInt32)rwID_COLLISIONPLUGIN);
        EXPECT_EQ(e.errorCode, E_RP_COLLISION_TOODEEP);
    }
    std::vector<RwInt32> reached;
    const RwBBox all{{50, 2, 2}, {-1, -1, -1}};
    // The walk is also called directly. RecordLeaf does not return null here, so a null result can
    // only come from the walk itself giving up.
    EXPECT_EQ(RpCollisionTreeForEachLeafInBox(GeometryData(read)->tree, &all, RecordLeaf, &reached), nullptr);
    EXPECT_EQ(TakeError().errorCode, E_RP_COLLISION_TOODEEP);
    RpGeometryDestroy(read);
}

// One triangle in the plane z = 0 facing +z; lines run along z.
TEST_F(CollisionWalk, TheLineTestIsOneSidedAndMeasuresAlongTheLine)
{
    // Wound counter-clockwise as seen from +z, which makes the normal point to +z.
    Soup one;
    one.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    one.triangles = {{{0, 1, 2}, -1}};
    RpGeometry *g = SoupGeometry(one);
    struct Case {
        const char *what;
        RwVector3 start, end;
        bool hit;
        RwReal distance;
    } const cases[] = {
        {"through the front", {0.25f, 0.25f, 1}, {0.25f, 0.25f, -1}, true, 0.5f},
        {"through the back", {0.25f, 0.25f, -1}, {0.25f, 0.25f, 1}, false, 0},
        {"in its plane", {-1, 0.25f, 0}, {2, 0.25f, 0}, false, 0},
        {"ending on it", {0.25f, 0.25f, 1}, {0.25f, 0.25f, 0}, true, 1.0f},
        {"starting on it", {0.25f, 0.25f, 0}, {0.25f, 0.25f, -1}, true, 0.0f},
        {"beside it", {2, 0.25f, 1}, {2, 0.25f, -1}, false, 0},
        {"short of it", {0.25f, 0.25f, 2}, {0.25f, 0.25f, 1}, false, 0},
    };
    for (const Case &c : cases) {
        std::vector<Hit> hits;
        RpCollisionQuery q = LineQuery(c.start, c.end);
        // A miss is not a failure: the geometry is returned whether or not the callback was
        // reached.
        EXPECT_EQ(RpCollisionGeometryForEachLocalIntersection(g, &q, CollectGeometryHit, &hits), g);
        // Must be fatal, because the checks below read the first hit.
        ASSERT_EQ(hits.size(), c.hit ? 1u : 0u) << c.what;
        if (!c.hit) continue;
        // The distance is a fraction of the line from start to end. From z = 1 to z = -1 the plane
        // is crossed halfway, giving 0.5; touching at the start gives 0 and at the end 1.
        EXPECT_FLOAT_EQ(hits[0].distance, c.distance) << c.what;
        EXPECT_EQ(hits[0].index, 0);
        EXPECT_NEAR(hits[0].normal.z, 1.0f, 1e-3f);
    }
    RpGeometryDestroy(g);
}

// The sphere distance is signed and divided by the radius: 0.5 above the plane with radius 2 gives
// 0.25, and 0.5 below with radius 1 gives -0.5. A box has no such measure and reports 0.
TEST_F(CollisionWalk, SphereAndBoxHitsGiveThePlaneDistanceInRadiiAndZero)
{
    Soup one;
    one.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    one.triangles = {{{0, 1, 2}, -1}};
    RpGeometry *g = SoupGeometry(one);
    std::vector<Hit> hits;
    RpCollisionQuery above = SphereQuery({0.25f, 0.25f, 0.5f}, 2.0f), below = SphereQuery({0.25f, 0.25f, -0.5f}, 1.0f),
                     box = BoxQuery({0.1f, 0.1f, -0.1f}, {0.2f, 0.2f, 0.1f}), away = BoxQuery({2, 2, 2}, {3, 3, 3});
    for (RpCollisionQuery *q : {&above, &below, &box, &away})
        RpCollisionGeometryForEachLocalIntersection(g, q, CollectGeometryHit, &hits);
    // Four queries but three hits, in query order, as the last box lies clear of the triangle.
    ASSERT_EQ(hits.size(), 3u);
    EXPECT_FLOAT_EQ(hits[0].distance, 0.25f);
    EXPECT_FLOAT_EQ(hits[1].distance, -0.5f);
    EXPECT_EQ(hits[2].distance, 0.0f);
    // The normal keeps pointing to +z even for the sphere below, so the side is told by the sign
    // of the distance alone.
    for (const Hit &h : hits) {
        EXPECT_NEAR(h.normal.z, 1.0f, 1e-3f);
        EXPECT_EQ(h.corners, (Corners{0, 0, 0, 1, 0, 0, 0, 1, 0}));
    }
    RpGeometryDestroy(g);
}

}  // namespace
