// Building collision trees: where triangles go at a split, when regions stop
// splitting, and how builds fail.
#include "CollisionFixture.h"

namespace {

using namespace ct;

class CollisionBuild : public CollisionEngine {};

void AddTriangle(Soup &soup, RwVector3 a, RwVector3 b, RwVector3 c)
{
    const RwUInt16 v = (RwUInt16)soup.positions.size();
    soup.positions.insert(soup.positions.end(), {a, b, c});
    soup.triangles.push_back({{v, (RwUInt16)(v + 1), (RwUInt16)(v + 2)}, -1});
}

// The triangles of a subtree, in map order.
void Collect(const RpCollisionData *data, RwUInt8 kind, RwUInt16 index, std::vector<RwUInt16> &out)
{
    if (kind == rpCOLLISIONLEAF) {
        const RpCollisionTreeLeaf &l = data->tree->leaves[index];
        out.insert(out.end(), data->map + l.first, data->map + l.first + l.count);
        return;
    }
    const RpCollisionTreeNode &n = data->tree->nodes[index];
    Collect(data, n.leftKind, n.leftIndex, out);
    Collect(data, n.rightKind, n.rightIndex, out);
}

// Every triangle has corners at y = 0 and 1 and at z = 0 and 1, so no split
// on y or z separates any; on x the only workable candidate is 0, where a
// triangle lying in the plane goes right and one reaching equally to both
// sides goes left, widening the left side to its reach.
TEST_F(CollisionBuild, PlaneTrianglesGoRightAndEvenCrossersGoLeft)
{
    Soup soup;
    for (int i = 0; i < 3; ++i) {
        AddTriangle(soup, {-1, 0, 0}, {0, 1, 0}, {i == 0 ? 0.0f : -1.0f, 0, 1});
        AddTriangle(soup, {1, 0, 0}, {0, 1, 0}, {i == 0 ? 0.0f : 1.0f, 0, 1});
    }
    AddTriangle(soup, {0, 0, 0}, {0, 1, 0}, {0, 0, 1});       // 6: in the plane x = 0
    AddTriangle(soup, {-0.5f, 0, 0}, {0.5f, 1, 0}, {0, 0, 1}); // 7: crosses it evenly
    RpGeometry *g = SoupGeometry(soup);
    ASSERT_EQ(RpCollisionGeometryBuildData(g), g);
    const RpCollisionData *data = GeometryData(g);
    ASSERT_GE(data->tree->numLeaves, 2u);
    const RpCollisionTreeNode &root = data->tree->nodes[0];
    EXPECT_EQ(root.axis, rpCOLLISIONAXISX);
    EXPECT_EQ(root.leftMax, 0.5f);
    EXPECT_EQ(root.rightMin, 0.0f);
    std::vector<RwUInt16> left, right;
    Collect(data, root.leftKind, root.leftIndex, left);
    Collect(data, root.rightKind, root.rightIndex, right);
    std::sort(left.begin(), left.end());
    std::sort(right.begin(), right.end());
    EXPECT_EQ(left, (std::vector<RwUInt16>{0, 2, 4, 7}));
    EXPECT_EQ(right, (std::vector<RwUInt16>{1, 3, 5, 6}));
    RpGeometryDestroy(g);
}

TEST_F(CollisionBuild, TrianglesAtOnePointStayOneLeaf)
{
    Soup point;
    for (int i = 0; i < 10; ++i) AddTriangle(point, {1, 2, 3}, {1, 2, 3}, {1, 2, 3});
    RpGeometry *flat = SoupGeometry(point);
    ASSERT_EQ(RpCollisionGeometryBuildData(flat), flat);
    EXPECT_EQ(GeometryData(flat)->tree->numLeaves, 1u);
    EXPECT_EQ(GeometryData(flat)->tree->leaves[0].count, 10);
    RpGeometryDestroy(flat);
}

TEST_F(CollisionBuild, MoreTrianglesThanTheMapCanIndexFail)
{
    RpGeometry *g = RpGeometryCreate(3, rpCOLLISIONMAXTRIANGLES + 1, 0);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(RpCollisionGeometryBuildData(g), nullptr);
    const RwError e = TakeError();
    EXPECT_EQ(e.pluginID, (RwUInt32)rwID_COLLISIONPLUGIN);
    EXPECT_EQ(e.errorCode, E_RP_COLLISION_TOOMANY);
    EXPECT_EQ(GeometryData(g), nullptr);
    RpGeometryDestroy(g);
}

TEST_F(CollisionBuild, FailedBuildsLeaveEmptySlotsAndNothingAllocated)
{
    std::mt19937 rng(9);
    RpGeometry *g = SoupGeometry(MakeSoup(rng, 200, 10.0f, 1.0f));
    ASSERT_EQ(RpCollisionGeometryBuildData(g), g);
    const RwUInt32 n = GeometryData(g)->tree->numLeaves;
    const long live = Memory::Live();
    // Without the record: an error with its size. Without the tree: none.
    Memory::failSize = sizeof(RpCollisionData) + 2 * 200;
    EXPECT_EQ(RpCollisionGeometryBuildData(g), nullptr);
    EXPECT_EQ(TakeError().errorCode, E_RW_NOMEM);
    EXPECT_EQ(GeometryData(g), nullptr);
    ASSERT_EQ((Memory::failSize = 0, RpCollisionGeometryBuildData(g)), g);
    Memory::failSize = sizeof(RpCollisionTree) + (n - 1) * sizeof(RpCollisionTreeNode) + n * sizeof(RpCollisionTreeLeaf);
    EXPECT_EQ(RpCollisionGeometryBuildData(g), nullptr);
    EXPECT_EQ(TakeError().errorCode, E_RW_NOERROR);
    EXPECT_EQ(GeometryData(g), nullptr);
    EXPECT_EQ(Memory::Live(), live - 2); // the data built first is gone too
    Memory::failSize = 0;
    RpGeometryDestroy(g);
}

TEST_F(CollisionBuild, WorldBuildsSkipEmptySectorsAndStopAtTheFirstFailure)
{
    // Sectors of 2, 3, 3 and 3 triangles.
    std::mt19937 rng(4);
    RpWorld *world = SoupWorld(MakeSoup(rng, 11, 10.0f, 1.0f), 3);
    const std::vector<RpWorldSector *> sectors = SectorsOf(world);
    ASSERT_EQ(sectors.size(), 4u);
    ASSERT_EQ(sectors[0]->numPolygons, 2);
    ASSERT_EQ(sectors[1]->numPolygons, 3);
    // The second sector's triangle copy cannot be allocated.
    Memory::failSize = sizeof(RpGeometryTriangle) * 3;
    EXPECT_EQ(RpCollisionWorldBuildData(world, nullptr), nullptr);
    EXPECT_EQ(TakeError().errorCode, E_RW_NOMEM);
    Memory::failSize = 0;
    EXPECT_NE(SectorData(sectors[0]), nullptr);
    for (size_t i = 1; i < sectors.size(); ++i) EXPECT_EQ(SectorData(sectors[i]), nullptr);

    // A sector without polygons is left without data, its old data gone.
    const RwUInt16 polygons = sectors[0]->numPolygons;
    sectors[0]->numPolygons = 0;
    EXPECT_EQ(RpCollisionWorldSectorBuildData(sectors[0], nullptr), sectors[0]);
    EXPECT_EQ(SectorData(sectors[0]), nullptr);
    sectors[0]->numPolygons = polygons;
    EXPECT_EQ(RpCollisionWorldBuildData(world, nullptr), world);
    for (RpWorldSector *s : sectors) EXPECT_NE(SectorData(s), nullptr);
    RpWorldDestroy(world);
}

}  // namespace
