// Lookups on the path graph and the progress tests, on a diamond A -> B, C -> D
// whose upper half (B side) lies in segment "up" and lower half in "down".
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "PilotFixture.h"

namespace {

using namespace phytest;
using namespace TIaPilot;

// Checks the path graph's queries on a graph small enough to work out each answer by hand. SetUp
// makes only the segments; the nodes come from BuildDiamond, which the test calls itself, so that
// it can first query an empty graph. A table then sets lookups that follow links against the
// lookup by segment that they fall back on, and the same four nodes serve the collection and plane
// checks.
class PathQueryTest : public PilotFixture {
protected:
    void SetUp() override
    {
        PilotFixture::SetUp();
        up_ = AddSegment("up", {-50, -10, 0}, {50, 10, 50});
        down_ = AddSegment("down", {-50, -10, -50}, {50, 10, 0});
        // No node is ever placed in here, so a point inside has a segment but no candidate node.
        AddSegment("empty", {100, -10, -50}, {200, 10, 50});
    }
    void BuildDiamond()
    {
        a_ = Graph().AddFirstNode(1, Point(0, 0, 1, 0, up_));
        b_ = Graph().AddNodeAfter(2, Point(10, 0, 5, 0, up_), 1);
        c_ = Graph().AddNodeAfter(3, Point(10, 0, -5, 0, down_), 1);
        d_ = Graph().AddNodeAfter(4, Point(20, 0, -1, 0, down_), 2);
        // AddNodeAfter links one predecessor, so D's second one is added by hand. B was linked
        // first, hence 2 comes before 3 in the backward walk from D.
        LinkNodes(c_, d_);
    }
    TSegmentNode *up_ = nullptr, *down_ = nullptr;
    TIaPathNode *a_ = nullptr, *b_ = nullptr, *c_ = nullptr, *d_ = nullptr;
};

TEST_F(PathQueryTest, LookupsFollowSegmentsDistancesAndLinks)
{
    // nearDinUp is 2.5 from D but has z 0.5, inside "up", where B at about 9.2 is nearest. The
    // answer thus shows whether segments or links chose the node.
    const float far[3] = {0, 20000, 0}, inEmpty[3] = {150, 0, 0}, nearDinUp[3] = {18, 0, 0.5f},
                nearB[3] = {12, 0, 4}, nearD[3] = {21, 0, -2};
    EXPECT_EQ(FindNearestPathNode(nearB), nullptr);
    EXPECT_EQ(FindReachablePathNode(nearB, nullptr, 3, 0), nullptr);
    BuildDiamond();

    // In "the start is no candidate", B is only 2.2 from nearB and would win if counted; D, one
    // link on, is 9.4 away.
    struct Case {
        const char* what;
        std::function<TIaPathNode*()> query;
        TIaPathNode* expected;
    } cases[] = {
        {"far from every node: the first", [&] { return FindNearestPathNode(far); }, a_},
        {"in a segment without nodes: the first", [&] { return FindNearestPathNode(inEmpty); }, a_},
        {"only the point's segment counts", [&] { return FindNearestPathNode(nearDinUp); }, b_},
        {"nearest in its segment", [&] { return FindNearestPathNode(nearD); }, d_},
        {"depth 0: the nearest lookup", [&] { return FindReachablePathNode(nearDinUp, a_, 0, 1); }, b_},
        {"no start: the nearest lookup", [&] { return FindReachablePathNode(nearD, nullptr, 3, 1); }, d_},
        {"forwards two links", [&] { return FindReachablePathNode(nearDinUp, a_, 2, 1); }, d_},
        {"forwards one link", [&] { return FindReachablePathNode(nearDinUp, a_, 1, 1); }, b_},
        {"backwards from D", [&] { return FindReachablePathNode(nearD, d_, 1, -1); }, c_},
        {"the start is no candidate", [&] { return FindReachablePathNode(nearB, b_, 1, 0); }, d_},
        {"backwards from A: nothing, so the nearest", [&] { return FindReachablePathNode(nearB, a_, 3, -1); }, b_},
        {"only far candidates: the nearest lookup", [&] { return FindReachablePathNode(far, a_, 2, 1); }, a_},
    };
    for (const Case& c : cases) EXPECT_EQ(c.query(), c.expected) << c.what;

    // Repeats are kept, depth first.
    TPtrList list;
    CollectPathNodes(a_, 1, 2, &list);
    EXPECT_EQ(Ids(list), (std::vector<uint32_t>{2, 4, 3, 4}));
    list.Clear();
    // Depth 5 is more than the graph has; each branch simply ends at A, which has no predecessor.
    CollectPathNodes(d_, 0, 5, &list);
    EXPECT_EQ(Ids(list), (std::vector<uint32_t>{2, 1, 3, 1}));
    list.Clear();
    CollectPathNodes(a_, 1, 0, &list);
    EXPECT_EQ(list.count, 0u);

    // The progress tests, on and off the planes.
    const float o[3] = {0, 0, 0}, x[3] = {10, 0, 0}, onPlane[3] = {0, 7, 3}, behind[3] = {-1, 0, 0};
    // The offset (0, 7, 3) has a dot product of 0 with the direction (10, 0, 0): on the plane
    // counts as passed.
    EXPECT_TRUE(HasPassedPoint(onPlane, o, x));
    EXPECT_FALSE(HasPassedPoint(behind, o, x));
    const float nan[3] = {std::nanf(""), 0, 0};
    // Comparisons with NaN are false, so a broken position never counts as progress.
    EXPECT_FALSE(HasPassedPoint(nan, o, x));
    const float levelWithA[3] = {0, 3, 1}, pastA[3] = {0.1f, 0, 1};
    // Unlike HasPassedPoint, a point level with the node is not yet past it.
    EXPECT_FALSE(IsPastNode(a_, levelWithA));
    EXPECT_TRUE(IsPastNode(a_, pastA));
    const float beyondD[3] = {100, 0, 0};
    EXPECT_FALSE(IsPastNode(d_, beyondD));  // no successor
}

}  // namespace
