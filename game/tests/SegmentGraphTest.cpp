// The track's segment graph from its segment clump: duplicate names, links
// given once, twice or to the segment itself, tolerances, damaged user data,
// the graph's order for containment, and the nearby-segment test.
#include <set>

#include "RaceFixture.h"
#include "game/core/NameKey.h"
#include "game/engine/BoundingHelpers.h"
#include "game/track/TSegment.h"

namespace {

using Names = std::set<std::string>;

// The helpers turn an in-memory clump into a loaded track, then read its graph back by name, so
// the tests can compare plain strings instead of node pointers.
class SegmentGraphs : public RaceTest {
protected:
    // Loads track T1 with the segment clump, its world and physics file on disk.
    TTrack* Load(RpClump* segments, RwVector3 origin = {0, 0, 0})
    {
        // The world, settings and clump have to be on disk before CreateRaceTrack, which is given
        // only the track's name. The origin goes into the world, not into the clump's positions.
        File("CIRCUITS\\T1\\T1bsp.bsp", WorldBytes(50, origin));
        File("CIRCUITS\\T1\\T1.INI", "");
        File("CIRCUITS\\T1\\T1seg.dff", ClumpBytes(segments));
        TTrack* track = CreateRaceTrack("T1");
        EXPECT_NE(track, nullptr);
        return track;
    }
    // Gives null for a name the graph does not hold, so a caller must check the result before
    // using it.
    static TSegmentNode* Node(TTrack* track, const char* name)
    {
        TKeyListNode* node = track->segmentGraph.Find(NameKey(0, name));
        return node ? static_cast<TSegmentNode*>(node->value) : nullptr;
    }
    // A set forgets order and repeats, so a link stored twice would not show here; the test
    // compares the list's count as well.
    static Names Of(const TPtrList& list)
    {
        Names names;
        for (TPtrListNode* n = list.head; n; n = n->next) names.insert(static_cast<TSegmentNode*>(n->value)->segment->name);
        return names;
    }
};

TEST_F(SegmentGraphs, NamesInTheUserDataLinkTheSegmentsAndSetTheirTolerances)
{
    // Eight atomics should give six nodes: the second A adds its link to the first one's node, and
    // the atomic without a name makes none.
    RpClump* clump = MakeClump({
        {"A", {}, 1, {{"B", "Tolerance 25"}}},
        {"B", {}, 1, {{"C", "C"}, {"A"}}},
        {"C", {}, 1, {{"C", "Tolerance300"}}},
        {"A", {}, 1, {{"D"}}},
        {"D", {}, 1, {{"abcTolerance 5"}, {}}},
        {"E", {}, 1, {}},
        {"", {}, 1, {{"A"}}},
        {"F", {}, 1, {{"A", "Tol\xe9rance 7", "nobody"}}},
    });
    // An integer array beside F's texts: its numbers are no names.
    for (RpAtomic* atomic : AtomicsOf(clump)) {
        const char* name = RpAtomicGetName(atomic);
        // The null check comes first because a std::string cannot be built from a null name.
        if (!name || std::string(name) != "F") continue;
        RwFrame* frame = RpAtomicGetFrame(atomic);
        RpUserDataArraySetInt(RpUserDataFrameGetArray(frame, RpUserDataFrameAddArray(frame, "n", rpINTUSERDATA, 1)),
                              0, 0x1234);
    }
    TTrack* track = Load(clump);
    ASSERT_NE(track, nullptr);
    EXPECT_EQ(track->segmentGraph.count, 6u);
    // A gets B from its first atomic and D from its second. B names C twice but links to it once.
    // C's link to itself is dropped, and its 300 is expected as 44, which is 300 - 256. D's text
    // has letters before the word and gives 0. B and E give no tolerance and get 10. F's accented
    // spelling still gives 7, and its "nobody" links to nothing. The unnamed atomic also names A,
    // yet A's previous segments are only B and F.
    struct Expect {
        const char* name;
        uint32_t tolerance;
        Names next, previous;
    } expected[] = {
        {"A", 25, {"B", "D"}, {"B", "F"}},
        {"B", 10, {"A", "C"}, {"A"}},
        {"C", 44, {}, {"B"}},
        {"D", 0, {}, {"A"}},
        {"E", 10, {}, {}},
        {"F", 7, {"A"}, {}},
    };
    for (const Expect& e : expected) {
        TSegmentNode* node = Node(track, e.name);
        ASSERT_NE(node, nullptr) << e.name;
        EXPECT_EQ(node->key, NameKey(0, e.name));
        EXPECT_EQ(node->segment->key, node->key);
        EXPECT_STREQ(node->segment->name, e.name);
        EXPECT_EQ(node->segment->tolerance, e.tolerance) << e.name;
        EXPECT_EQ(Of(node->next), e.next) << e.name;
        EXPECT_EQ(Of(node->previous), e.previous) << e.name;
        // A link named twice is stored once.
        EXPECT_EQ(node->next.count, e.next.size()) << e.name;
    }
    // The first atomic of a name makes the segment; the graph keeps the clump's order.
    std::vector<std::string> clumpOrder, graphOrder;
    // The order is read from the loaded clump rather than from the list above, so the check holds
    // whatever order loading leaves the atomics in. A repeated name counts at its first place
    // only.
    for (RpAtomic* atomic : AtomicsOf(track->segmentClump)) {
        const char* name = RpAtomicGetName(atomic);
        if (name && std::find(clumpOrder.begin(), clumpOrder.end(), name) == clumpOrder.end())
            clumpOrder.push_back(name);
    }
    for (TKeyListNode* n = track->segmentGraph.head; n; n = n->next)
        graphOrder.push_back(static_cast<TSegmentNode*>(n->value)->segment->name);
    EXPECT_EQ(graphOrder, clumpOrder);
    EXPECT_EQ(track->firstSegmentNode, track->segmentGraph.head->value);
    EXPECT_EQ(track->lastSegmentNode, track->segmentGraph.tail->value);
    // Two atomics are called A, and the segment must hold the one met first. The cast on the null
    // gives both returns of the lambda the same type.
    EXPECT_EQ(Node(track, "A")->segment->atomic, [&] {
        for (RpAtomic* atomic : AtomicsOf(track->segmentClump))
            if (RpAtomicGetName(atomic) && std::string(RpAtomicGetName(atomic)) == "A") return atomic;
        return static_cast<RpAtomic*>(nullptr);
    }());
}

TEST_F(SegmentGraphs, ContainmentFollowsTheGraphOrderOnTheTracksOrigin)
{
    // Two overlapping segments (inward boxes of half size 5, 8 units apart)
    // and a third beyond; the track's origin moves them all.
    TTrack* track = Load(MakeClump({{"first", {0, 0, 0}, 5, {{"second"}}, true},
                                    {"second", {8, 0, 0}, 5, {{"third"}}, true},
                                    {"third", {20, 0, 0}, 5, {{"first"}}, true}}),
                         {100, 0, 0});
    ASSERT_NE(track, nullptr);
    // Walks the graph from its head and stops at the first segment that holds the point, so graph
    // order decides between overlapping boxes.
    auto containing = [track](RwVector3 point) -> std::string {
        for (TKeyListNode* n = track->segmentGraph.head; n; n = n->next) {
            TSegment* segment = static_cast<TSegmentNode*>(n->value)->segment;
            if (IsPointInsideAtomic(segment->atomic, &point)) return segment->name;
        }
        return "none";
    };
    const std::string first = static_cast<TSegmentNode*>(track->segmentGraph.head->value)->segment->name;
    // With the origin at 100, the first box spans x 95 to 105 and the second 103 to 113, so 104
    // lies in both. The expected name comes from the graph's head, not from the clump list.
    EXPECT_EQ(containing({104, 0, 0}), first) << "where segments overlap the first in the graph wins";
    EXPECT_EQ(containing({98, 0, 0}), "first");
    EXPECT_EQ(containing({111, 0, 0}), "second");
    EXPECT_EQ(containing({121, 1, 0}), "third");
    // Without the origin's shift this point would lie inside the first box.
    EXPECT_EQ(containing({1, 0, 0}), "none");
}

TEST_F(SegmentGraphs, EntitiesAreNearbyInTheSameOrLinkedSegments)
{
    TTrack* track = Load(MakeClump({{"a", {}, 1, {{"b"}}}, {"b", {}, 1, {{"c"}}}, {"c", {}, 1, {{"a"}}},
                                    {"far", {}, 1, {{"nobody"}}}}));
    ASSERT_NE(track, nullptr);
    // With a null segment name the entity gets no path node, and so has no segment at all.
    auto placed = [&](const char* name, uint8_t type, const char* segment) {
        TEntity* entity = Manager().CreateEntity(type, name, nullptr, nullptr, 0);
        if (segment) {
            entity->pathNode = doubles::AddPathNode(&track->pathGraph, {});
            entity->pathNode->point.segment = Node(track, segment);
        }
        return entity;
    };
    TEntity* inA = placed("inA", kEntityPod, "a");
    // The links run a to b to c and back to a. From a, b is a next segment and c a previous one,
    // so links count in both directions. An entity without a segment counts as nearby.
    struct Case {
        const char* other;
        bool nearby;
    } cases[] = {{"a", true}, {"b", true}, {"c", true}, {"far", false}, {nullptr, true}};
    int n = 0;
    for (const Case& c : cases) {
        TEntity* other = placed(("o" + std::to_string(n++)).c_str(), kEntityPod, c.other);
        EXPECT_EQ(inA->IsInNearbySegment(other), c.nearby) << (c.other ? c.other : "none");
    }
    // A bonus looks at its own segment only.
    TEntity* bonus = placed("bonusA", kEntityBonus, "a");
    EXPECT_TRUE(bonus->IsInNearbySegment(placed("p1", kEntityPod, "a")));
    // A pod in a would find b nearby through the link; the bonus does not.
    EXPECT_FALSE(bonus->IsInNearbySegment(placed("p2", kEntityPod, "b")));
    EXPECT_TRUE(bonus->IsInNearbySegment(placed("p3", kEntityPod, nullptr)));
}

}  // namespace
