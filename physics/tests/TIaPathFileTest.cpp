// The path graph's containers, its file read and written, pruning before a
// save, damaged and cut files, segments by key or by position, and the debug
// line tables.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "PilotFixture.h"
#include "physics/pilot/TIaPathFile.h"

namespace {

using namespace phytest;

// A path file written field by field, for files the writer never makes.
struct RawFile {
    // Fields go out least significant byte first, with no padding. Each call appends and returns
    // the same object, so a test spells out a file as one chain, and nothing checks that the
    // counts match the records that follow.
    std::vector<uint8_t> bytes;
    RawFile& U32(uint32_t v)
    {
        for (int k = 0; k < 4; ++k) bytes.push_back(uint8_t(v >> (8 * k)));
        return *this;
    }
    RawFile& U16(uint16_t v)
    {
        bytes.push_back(uint8_t(v));
        bytes.push_back(uint8_t(v >> 8));
        return *this;
    }
    RawFile& F32(float v)
    {
        // The float's bits are copied unchanged, so a value read back can be compared exactly.
        uint32_t b;
        std::memcpy(&b, &v, 4);
        return U32(b);
    }
    // One node record is 38 bytes: a 4-byte id, three floats of position, three of up vector (here
    // 0, 1, 0), a 2-byte speed and an 8-byte segment key, low half first.
    RawFile& Node(uint32_t id, float x, uint16_t speed = 50, uint64_t key = 0)
    {
        U32(id).F32(x).F32(0).F32(0).F32(0).F32(1).F32(0).U16(speed);
        return U32(uint32_t(key)).U32(uint32_t(key >> 32));
    }
    // A link record is the node's id, then a counted list of previous ids, then a counted list of
    // next ids. One id on each side makes 20 bytes.
    RawFile& Links(uint32_t id, std::vector<uint32_t> before, std::vector<uint32_t> after)
    {
        U32(id).U32(uint32_t(before.size()));
        for (uint32_t b : before) U32(b);
        U32(uint32_t(after.size()));
        for (uint32_t a : after) U32(a);
        return *this;
    }
    // The length is written as given, not taken from the text, so a test can state one that is too
    // short, too long or negative: -14 goes out as 0xFFF2.
    RawFile& Text(const std::string& text, int length)
    {
        U16(uint16_t(length));
        bytes.insert(bytes.end(), text.begin(), text.end());
        return *this;
    }
    // The 13 characters and their closing zero make the 14 bytes the length announces.
    RawFile& Trailer() { return Text(std::string("Chunk de test") + '\0', 14); }
};

// Tests put bytes at the path that Load reads, load them through TIaPilot, then inspect the shared
// Graph(). That graph outlives each load, so several tests fill or empty it themselves to see what
// a load does to earlier content.
class PathFileTest : public PilotFixture {
protected:
    void Write(const std::vector<uint8_t>& bytes, const char* path = "CIRCUITS/t/tche.che")
    {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before a test loads it.
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                     std::streamsize(bytes.size()));
    }
    std::vector<uint8_t> Read(const char* path = "CIRCUITS/t/tche.che")
    {
        std::ifstream f(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(f), {}};
    }
    // The tests expect 1 for a graph that was read, 2 for a file refused with the graph left
    // empty, and 0 for a missing file with the graph left alone.
    uint32_t Load() { return TIaPilot::LoadPaths("t\\tche"); }
    TIaPathNode* N(uint32_t id) { return Graph().FindNode(id); }

    // A loop 1..8, a spur of five nodes 9..13 forking at 3 and ending nowhere,
    // and a lead-in 14, 15 joining the loop at 6; nodes in segment "a" or "b".
    void BuildLoopWithSpurAndLeadIn()
    {
        TSegmentNode* a = AddSegment("a", {-100, -10, -100}, {0, 10, 100}, 6);
        TSegmentNode* b = AddSegment("b", {0, -10, -100}, {100, 10, 100});
        ASSERT_NE(Graph().AddFirstNode(1, Point(-10, 0, 0, 80, a)), nullptr);
        // Nodes 2 to 8 stand at x = 0 to 60 in steps of 10. Ids below 4 take segment a, the rest
        // b.
        for (uint32_t id = 2; id <= 8; ++id)
            ASSERT_NE(Graph().AddNodeAfter(id, Point(float(id) * 10 - 20, 0, float(id % 3), 80, id < 4 ? a : b),
                                           id - 1),
                      nullptr);
        // AddNodeAfter only extends a chain, so the link from 8 back to 1 that closes the loop is
        // made by hand.
        LinkNodes(N(8), N(1));
        ASSERT_NE(Graph().AddNodeAfter(9, Point(15, 0, 20, 60, b), 3), nullptr);
        for (uint32_t id = 10; id <= 13; ++id)
            ASSERT_NE(Graph().AddNodeAfter(id, Point(15, 0, float(id) * 10, 60, b), id - 1), nullptr);
        ASSERT_NE(Graph().AddNodeAfter(15, Point(40, 0, -30, 70), 6), nullptr);  // no segment
        // A node can only be added after a known one, so 15 first hangs from 6 and is then cut
        // loose. The link is held at both ends, so both go: the newest entry in 6's next list,
        // then 15's previous list.
        N(6)->next.Remove(N(6)->next.tail);
        N(15)->previous.Clear();
        ASSERT_NE(Graph().AddNodeAfter(14, Point(40, 0, -40, 70), 6), nullptr);
        N(6)->next.Remove(N(6)->next.tail);
        N(14)->previous.Clear();
        // Now 14 leads to 15 and 15 to 6, while nothing leads to 14. That makes it a dead end at
        // its start, where the spur's dead end is at 13.
        LinkNodes(N(14), N(15));
        LinkNodes(N(15), N(6));
    }
};

TEST_F(PathFileTest, NodesAreAddedOncePerIdAndOnlyAfterAKnownNode)
{
    TIaPathGraph& g = Graph();
    TIaPathNode* first = g.AddFirstNode(5, Point(0, 0, 0));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(g.AddFirstNode(6, Point(1, 0, 0)), nullptr);
    TIaPathNode* second = g.AddNodeAfter(7, Point(2, 0, 0), 5);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(g.lastAdded, second);
    EXPECT_EQ(g.AddNodeAfter(7, Point(3, 0, 0), 5), nullptr);  // id taken
    EXPECT_EQ(g.AddNodeAfter(8, Point(3, 0, 0), 99), nullptr);  // unknown previous id
    EXPECT_EQ(g.index.count, 2u);
    EXPECT_EQ(Ids(first->next), std::vector<uint32_t>{7});
    EXPECT_EQ(Ids(second->previous), std::vector<uint32_t>{5});
    EXPECT_EQ(g.FindNode(7), second);
    EXPECT_EQ(g.FindNode(8), nullptr);

    // A removed node's neighbours link past it; the first and last added move on.
    TIaPathNode* third = g.AddNodeAfter(9, Point(4, 0, 0), 7);
    // Taking 7 out of 5, 7, 9 must join 5 and 9 in both directions.
    g.RemoveNode(second);
    EXPECT_EQ(Ids(first->next), std::vector<uint32_t>{9});
    EXPECT_EQ(Ids(third->previous), std::vector<uint32_t>{5});
    EXPECT_EQ(IndexIds(g), (std::vector<uint32_t>{5, 9}));
    g.RemoveNode(third);
    EXPECT_EQ(g.lastAdded, first);
    g.RemoveNode(first);
    EXPECT_EQ(g.first, nullptr);
    EXPECT_EQ(g.lastAdded, nullptr);
    // Once the last node is gone the graph counts as empty, so a first node is accepted again,
    // unlike the refusal of id 6 above.
    EXPECT_NE(g.AddFirstNode(1, Point(0, 0, 0)), nullptr);
}

TEST_F(PathFileTest, SavingPrunesDeadEndsKeepsTheLoopAndLoadsBackTheSameGraph)
{
    BuildLoopWithSpurAndLeadIn();
    // The folder has to exist beforehand, since saving does not create it.
    std::filesystem::create_directories("CIRCUITS/t");
    ASSERT_EQ(TIaPilot::SavePaths("t"), 1u);
    EXPECT_FALSE(std::filesystem::exists("CIRCUITS/t/tche.che.tmp"));

    // The spur went back to its fork, the lead-in forward to its join.
    EXPECT_EQ(IndexIds(Graph()), (std::vector<uint32_t>{1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(Ids(N(3)->next), std::vector<uint32_t>{4});
    EXPECT_EQ(Ids(N(6)->previous), std::vector<uint32_t>{5});
    // With both branches pruned, what remains is a plain ring: one way in and one way out at every
    // node.
    for (const TIaPathIndexEntry* e = Graph().index.head; e; e = e->next) {
        EXPECT_EQ(e->node->next.count, 1u) << e->id;
        EXPECT_EQ(e->node->previous.count, 1u) << e->id;
    }

    // What was saved loads back in index order, links and segments included.
    struct Saved {
        uint32_t id;
        TIaPathPoint point;
        std::vector<uint32_t> next, previous;
    };
    // The points and link ids are copied out because Empty drops the nodes they come from.
    std::vector<Saved> saved;
    for (const TIaPathIndexEntry* e = Graph().index.head; e; e = e->next)
        saved.push_back({e->id, e->node->point, Ids(e->node->next), Ids(e->node->previous)});
    const std::vector<uint8_t> file = Read();
    Graph().Empty();
    ASSERT_EQ(Load(), 1u);
    ASSERT_EQ(IndexIds(Graph()).size(), saved.size());
    const TIaPathIndexEntry* e = Graph().index.head;
    for (const Saved& s : saved) {
        EXPECT_EQ(e->id, s.id);
        // Twelve bytes are three floats, compared bit for bit, so the round trip may not round
        // anything.
        EXPECT_EQ(std::memcmp(e->node->point.position, s.point.position, 12), 0);
        EXPECT_EQ(std::memcmp(e->node->point.up, s.point.up, 12), 0);
        EXPECT_EQ(e->node->point.speed, s.point.speed);
        EXPECT_EQ(e->node->point.segment, s.point.segment) << s.id;
        // The node record has no field for the label, so a loaded node has -1.
        EXPECT_EQ(e->node->point.label, -1);
        EXPECT_EQ(Ids(e->node->next), s.next);
        EXPECT_EQ(Ids(e->node->previous), s.previous);
        e = e->next;
    }
    // Writing the reloaded graph must give the same bytes, so repeated saves do not drift.
    EXPECT_EQ(WritePathFile(Graph()), file);
    // 4 bytes of count, 38 per node, 4 + 4 + 4 + 4 + 4 per link record, the trailer.
    EXPECT_EQ(file.size(), 4 + 8 * 38 + 8 * 20 + 2 + 14u);
    EXPECT_EQ(std::string(file.end() - 14, file.end()), std::string("Chunk de test") + '\0');

    // A point-to-point track keeps its dead ends.
    Graph().AddNodeAfter(20, Point(0, 0, 50), 4);
    TEntity end;
    seams::endTriggers.Append(&end);
    TIaPilot::PrunePathGraph();
    EXPECT_EQ(Graph().index.count, 9u);
}

TEST_F(PathFileTest, TheReaderLinksBothWaysOnceAndSkipsSelfLinksUnknownIdsAndLaterDuplicates)
{
    RawFile f;
    // The count of 5 includes the second node 2, and five link records follow to match. Only four
    // nodes reach the index, and node 2 keeps x = 10 rather than 99.
    f.U32(5).Node(1, 0).Node(2, 10).Node(3, 20).Node(2, 99).Node(4, 30);
    f.Links(1, {}, {2, 2, 1, 77});  // a double link, a self-link and an unknown id
    f.Links(2, {1}, {3});           // the link 1 -> 2 given on both sides
    f.Links(3, {}, {});             // 2 -> 3 given on one side only
    f.Links(2, {4}, {});            // the dropped duplicate's record applies to the first node 2
    f.Links(4, {}, {});
    Write(f.Trailer().bytes);
    ASSERT_EQ(Load(), 1u);
    EXPECT_EQ(IndexIds(Graph()), (std::vector<uint32_t>{1, 2, 3, 4}));
    EXPECT_EQ(N(2)->point.position[0], 10);
    EXPECT_EQ(Ids(N(1)->next), std::vector<uint32_t>{2});
    EXPECT_EQ(Ids(N(1)->previous), std::vector<uint32_t>{});
    // Node 1 comes from the first records and 4 from the repeated record for node 2, so the list
    // follows file order.
    EXPECT_EQ(Ids(N(2)->previous), (std::vector<uint32_t>{1, 4}));
    EXPECT_EQ(Ids(N(2)->next), std::vector<uint32_t>{3});
    EXPECT_EQ(Ids(N(3)->previous), std::vector<uint32_t>{2});
    EXPECT_EQ(Ids(N(4)->next), std::vector<uint32_t>{2});
}

TEST_F(PathFileTest, ABadTrailerOrAFileShorterThanItsCountsLeavesNoGraph)
{
    const std::string text = "Chunk de test";
    RawFile body;
    // This body is valid and stays the same for every case, so only the trailer decides the
    // result.
    body.U32(2).Node(1, 0).Node(2, 10).Links(1, {}, {2}).Links(2, {}, {});
    struct Case {
        const char* what;
        std::vector<uint8_t> tail;
        bool accepted;
    } cases[] = {
        {"other text around it", RawFile().Text("xx" + text + "yy" + '\0', 18).bytes, true},
        {"no zero within the length", RawFile().Text(text, 13).bytes, true},
        {"twelve characters", RawFile().Text(text.substr(0, 12) + '\0', 13).bytes, false},
        {"the text past the length", RawFile().Text(text + '\0', 12).bytes, false},
        {"length 0", RawFile().Text("", 0).bytes, false},
        {"negative length", RawFile().Text(text + '\0', -14).bytes, false},
        {"longer than the file", RawFile().Text(text + '\0', 15).bytes, false},
        {"no trailer", {}, false},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = body.bytes;
        bytes.insert(bytes.end(), c.tail.begin(), c.tail.end());
        Write(bytes);
        // Node 99 stands for an earlier graph. A refused load must clear it, and an accepted one
        // must replace it, giving 2 nodes and not 3.
        Graph().AddFirstNode(99, Point(0, 0, 0));
        EXPECT_EQ(Load(), c.accepted ? 1u : 2u) << c.what;
        EXPECT_EQ(Graph().index.count, c.accepted ? 2u : 0u) << c.what;
        EXPECT_EQ(Graph().first != nullptr, c.accepted) << c.what;
        Graph().Empty();
    }

    // Cut at every length, only the whole file gives a graph.
    std::vector<uint8_t> whole = body.Trailer().bytes;
    // The whole file is 124 bytes. Length 0 is an existing but empty file, which gives 2, unlike a
    // missing file, which gives 0.
    for (size_t n = 0; n <= whole.size(); ++n) {
        Write({whole.begin(), whole.begin() + std::ptrdiff_t(n)});
        EXPECT_EQ(Load(), n == whole.size() ? 1u : 2u) << n;
        EXPECT_EQ(Graph().index.count, n == whole.size() ? 2u : 0u) << n;
    }
    // Counts with the top bit set read as no records; a count the file cannot hold is refused.
    Write(RawFile().U32(0x80000000u).Trailer().bytes);
    EXPECT_EQ(Load(), 1u);
    EXPECT_EQ(Graph().index.count, 0u);
    // The previous count has its top bit set and reads as none, so the refusal comes from the next
    // count, 2147483647 ids that the file cannot hold. In the file after it both counts read as
    // none, and it loads.
    Write(RawFile().U32(1).Node(1, 0).U32(1).U32(0xFFFFFFFFu).U32(0x7FFFFFFFu).Trailer().bytes);
    EXPECT_EQ(Load(), 2u);
    EXPECT_EQ(Graph().index.count, 0u);
    Write(RawFile().U32(1).Node(1, 0).U32(1).U32(0xFFFFFFFFu).U32(0xFFFFFFFFu).Trailer().bytes);
    EXPECT_EQ(Load(), 1u);
    EXPECT_EQ(Graph().index.count, 1u);

    // A missing file changes nothing.
    EXPECT_EQ(TIaPilot::LoadPaths("t\\none"), 0u);
    EXPECT_EQ(Graph().index.count, 1u);
}

TEST_F(PathFileTest, SegmentsComeFromTheKeysOrFromThePositions)
{
    TSegmentNode* left = AddSegment("left", {-100, -10, -10}, {0, 10, 10});
    TSegmentNode* right = AddSegment("right", {0, -10, -10}, {100, 10, 10});
    RawFile f;
    // Keys and positions disagree on purpose: node 1 lies in left but names right, node 2 lies in
    // right but names an unknown segment, and node 3 lies outside both but names left.
    f.U32(3).Node(1, -5, 50, Segment(right)->key).Node(2, 5, 50, NameKey(0, "gone")).Node(3, 500, 50, Segment(left)->key);
    Write(f.Links(1, {}, {}).Links(2, {}, {}).Links(3, {}, {}).Trailer().bytes);

    // With the flag off the key alone decides, and an unknown key gives no segment.
    gCheckPodsInSegments = 0;
    ASSERT_EQ(Load(), 1u);
    EXPECT_EQ(N(1)->point.segment, right);
    EXPECT_EQ(N(2)->point.segment, nullptr);
    EXPECT_EQ(N(3)->point.segment, left);

    // With the flag on the position alone decides, so the same file gives a different answer for
    // every node.
    gCheckPodsInSegments = 1;
    ASSERT_EQ(Load(), 1u);
    EXPECT_EQ(N(1)->point.segment, left);
    EXPECT_EQ(N(2)->point.segment, right);
    EXPECT_EQ(N(3)->point.segment, nullptr);
}

TEST_F(PathFileTest, TheDebugTablesHoldATickPerNodeAndALinePerLink)
{
    RawFile f;
    f.U32(4).Node(1, 0).Node(2, 10).Node(3, 20).Node(4, 30);
    f.Links(1, {}, {2, 3}).Links(2, {}, {4}).Links(3, {}, {4}).Links(4, {}, {1});
    Write(f.Trailer().bytes);
    ASSERT_EQ(Load(), 1u);
    // This refers to the live tables, so the checks after the rebuild below see the new state.
    const TIaPathTables& t = seams::pathTables;
    ASSERT_NE(t.ticks, nullptr);
    ASSERT_EQ(t.linkCount, 5u);
    const uint32_t purple = 0xFF8000FF, red = 0xFFFF0000, green = 0xFF80FF00;
    // Each tick takes two vertices, so 0 and 1 belong to the first node, which has its own colour,
    // and 2 to 7 to the other three. Vertex 3 is the raised end of node 2's tick.
    EXPECT_EQ(t.ticks[0].color, purple);
    EXPECT_EQ(t.ticks[1].color, purple);
    for (int v = 2; v < 8; ++v) EXPECT_EQ(t.ticks[v].color, red);
    EXPECT_EQ(t.ticks[3].objVertex.x, 10);
    EXPECT_EQ(t.ticks[3].objVertex.y, 0.5f);
    EXPECT_EQ(t.ticks[3].objNormal.y, 1);
    // Node 1's two links first, then 2 -> 4, 3 -> 4, 4 -> 1.
    EXPECT_EQ(t.links[2].objVertex.x, 0);
    EXPECT_EQ(t.links[3].objVertex.x, 20);
    EXPECT_EQ(t.links[9].objVertex.x, 0);
    for (int v = 0; v < 10; ++v) EXPECT_EQ(t.links[v].color, green);

    Graph().Empty();
    // Building from an empty graph must clear the old tables, not leave them showing nodes that
    // are gone.
    TIaPilot::BuildPathTable();
    EXPECT_EQ(t.ticks, nullptr);
    EXPECT_EQ(t.links, nullptr);
    EXPECT_EQ(t.linkCount, 0u);
}

TEST_F(PathFileTest, SavingIntoAMissingFolderFails)
{
    // The graph has a node to save, so the 0 comes from the folder and not from an empty graph.
    Graph().AddFirstNode(1, Point(0, 0, 0));
    EXPECT_EQ(TIaPilot::SavePaths("nowhere"), 0u);
}

}  // namespace
