// The path recorder: a lap of the oval driven by commands becomes a chain of
// nodes joined back on itself; a branch too short to keep goes back to its
// fork; after the finish of a point-to-point track player 1 goes back.
#include <gtest/gtest.h>

#include <cmath>

#include "OvalTrack.h"
#include "PilotFixture.h"
#include "physics/objects/TPhyTrackProbe.h"

namespace {

using namespace phytest;
using namespace TIaPilot;

constexpr float kFrame = 1.0f / 30;

float Distance(const float a[3], const float b[3])
{
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

class PathRecorderTest : public PilotFixture {
protected:
    void SetUp() override
    {
        PilotFixture::SetUp();
        // The recorder's state outlives races; each test starts a run of its own.
        ReleaseRecordSamples();
        gIaRecorder.lastSample[0] = gIaRecorder.lastSample[1] = gIaRecorder.lastSample[2] = 0;
        gIaRecorder.finishCounter = 0;
        gIaRecorder.branchOpen = 1;
        gIaRecorder.stepsSinceJunction = 0;
        gIaRecorder.nextId = 0;
        gIaRecorder.lastSegment = nullptr;
        gPathRecording = 1;
        // The pilot's default steering.
        gIaPilotParams.FacteurDeCouple = 0.9f;
        gIaPilotParams.ForceTranslationMax = 6;
        WritePodFiles({{"VitesseMax", 60}});
        player_.name = "Player1";
        player_.flags = kEntityFlagPlayer1;
    }
    void TearDown() override
    {
        gPathRecording = 0;
        PilotFixture::TearDown();
    }
    TIaPathNode* N(uint32_t id) { return Graph().FindNode(id); }
    // A sample where player 1 stands.
    void RecordAt(Vec3 at)
    {
        PlaceAt(player_, at);
        RecordPath();
    }

    TEntity player_;
};

TEST_F(PathRecorderTest, ALapDrivenByCommandsBecomesAChainJoinedOnItself)
{
    OvalTrack oval;
    MakeTrack({oval.Road()});
    // Two halves, each with room for more than ten nodes.
    AddSegment("north", {-60, -10, 0}, {60, 10, 130});
    AddSegment("south", {-60, -10, -130}, {60, 10, 0});
    TPhyPod* pod = PodAt(player_, {oval.radius, 2, 0});
    PlaceAt(player_, {oval.radius, 2, 0});

    // A point of the centre line every unit; the pod aims 12 units ahead of the nearest.
    std::vector<physkit::Vec3> line;
    for (float s = 0; s < oval.Length(); s += 1) {
        physkit::Vec3 p, dir;
        oval.At(s, &p, &dir);
        line.push_back(p);
    }
    size_t at = 0, travelled = 0;
    uint32_t nodesAtJoin = 0;
    int framesAfterJoin = 0;
    while (travelled < line.size() * 5 / 4) {
        RwMatrix m;
        pod->GetMatrix(&m);
        const physkit::Vec3 p{m.pos.x, 0, m.pos.z};
        size_t nearest = at;
        for (size_t k = at; k < at + 20; ++k)
            if (physkit::Length(line[k % line.size()] - p) < physkit::Length(line[nearest % line.size()] - p))
                nearest = k;
        travelled += nearest - at;
        at = nearest;
        const physkit::Vec3 d = line[(at + 12) % line.size()] - p;
        const TPhyRollParams roll{{d.x, d.y, d.z}, 0, 380 * kFrame};
        RollPodTowards(&player_, &roll);
        pod->Command(kPodAccelerate, pod->GetSpeedKmh() < 40 ? 255 : 0, 0);
        pod->UpdateIa();
        gTPhyManager->AdvanceTime(kFrame);
        gTPhyManager->Step();
        SyncFrames();
        RecordPath();
        if (!nodesAtJoin && gIaRecorder.branchOpen == 0) nodesAtJoin = Graph().index.count;
        if (nodesAtJoin) ++framesAfterJoin;
        ASSERT_FALSE(pod->airborne) << "off the road after " << travelled << " units";
    }

    // One sample every 10 units from id 1, each node after the one before.
    ASSERT_GT(nodesAtJoin, uint32_t(oval.Length() / 11));
    EXPECT_EQ(Graph().index.count, nodesAtJoin);  // the second lap adds nothing
    EXPECT_GT(framesAfterJoin, 100);
    uint32_t id = 1;
    for (const TIaPathIndexEntry* e = Graph().index.head; e; e = e->next, ++id) {
        ASSERT_EQ(e->id, id);
        const TIaPathPoint& point = e->node->point;
        EXPECT_NE(point.segment, nullptr);
        if (id > 3) {
            EXPECT_NEAR(point.speed, 40, 6) << id;
        }
        EXPECT_NEAR(point.up[1], 1, 0.01f) << id;
        if (id == 1) continue;
        EXPECT_EQ(Ids(e->node->previous)[0], id - 1);
        const float spacing = Distance(point.position, N(id - 1)->point.position);
        EXPECT_GT(spacing, 10) << id;
        EXPECT_LT(spacing, 10.5f) << id;
    }
    // The last node joins the first one's successor, closing the loop.
    TIaPathNode* last = Graph().lastAdded;
    ASSERT_EQ(last->next.count, 1u);
    TIaPathNode* joined = static_cast<TIaPathNode*>(last->next.head->value);
    EXPECT_LE(joined->id, 3u);
    EXPECT_EQ(Ids(joined->previous).back(), last->id);
    // Saving prunes the start before the join; a loop is left.
    std::filesystem::create_directories("CIRCUITS/oval");
    ASSERT_EQ(SavePaths("oval"), 1u);
    for (const TIaPathIndexEntry* e = Graph().index.head; e; e = e->next) {
        EXPECT_EQ(e->node->next.count, 1u) << e->id;
        EXPECT_EQ(e->node->previous.count, 1u) << e->id;
    }
}

TEST_F(PathRecorderTest, AShortBranchGoesBackToItsForkAndTheFinishSendsPlayerOneBack)
{
    MakeRoad(100, 300);
    TSegmentNode* a = AddSegment("a", {-20, -10, -50}, {20, 10, 250});
    AddSegment("b", {20, -10, -50}, {60, 10, 250});
    TPhyPod* pod = PodAt(player_, {0, 2, 0});

    // Ten units or less from the last sample add nothing.
    RecordAt({0, 2, 0});
    EXPECT_EQ(Graph().index.count, 0u);
    RecordAt({0, 2, 12});
    RecordAt({0, 2, 20});
    EXPECT_EQ(Graph().index.count, 1u);
    for (int k = 1; k <= 14; ++k) RecordAt({0, 2, 12 + 11.0f * float(k)});
    ASSERT_EQ(Graph().index.count, 15u);
    EXPECT_EQ(N(15)->point.segment, a);
    EXPECT_EQ(Ids(N(7)->next), std::vector<uint32_t>{8});

    // Back within 10 units of node 3 after more than nine nodes: 15 joins 4.
    RecordAt({0, 2, 37});
    EXPECT_EQ(Ids(N(15)->next), std::vector<uint32_t>{4});
    EXPECT_EQ(Ids(N(4)->previous), (std::vector<uint32_t>{3, 15}));
    EXPECT_EQ(gIaRecorder.branchOpen, 0u);
    // Over a segment with more than ten nodes nothing is recorded.
    RecordAt({0, 2, 60});
    EXPECT_EQ(Graph().index.count, 15u);

    // Along the line again, each sample a little nearer its node, then off into
    // segment b, which holds no node: a branch opens from the nearest recent
    // sample (the last on the line, 5 past node 13) and takes the later ones.
    for (int j = 0; j < 10; ++j) RecordAt({4 - 0.4f * float(j), 2, 50 + 11.0f * float(j)});
    EXPECT_EQ(Graph().index.count, 15u);
    RecordAt({25, 2, 160});
    EXPECT_EQ(gIaRecorder.branchOpen, 1u);
    ASSERT_EQ(Graph().index.count, 17u);
    EXPECT_EQ(Ids(N(13)->next), (std::vector<uint32_t>{14, 16}));
    EXPECT_EQ(Ids(N(16)->next), std::vector<uint32_t>{17});
    RecordAt({25, 2, 171});
    RecordAt({25, 2, 182});
    ASSERT_EQ(Graph().index.count, 19u);
    // Back on the line after two more nodes: the branch is deleted back to its fork.
    RecordAt({0, 2, 111.5f});
    EXPECT_EQ(Graph().index.count, 15u);
    EXPECT_EQ(N(16), nullptr);
    EXPECT_EQ(Ids(N(13)->next), std::vector<uint32_t>{14});
    EXPECT_EQ(Graph().lastAdded, N(15));
    EXPECT_EQ(gIaRecorder.branchOpen, 0u);

    // The finish of a point-to-point track: 25 samples from it player 1 goes back.
    TEntity end;
    end.boxMin[0] = -10, end.boxMin[1] = -10, end.boxMin[2] = 195;
    end.boxMax[0] = 10, end.boxMax[1] = 10, end.boxMax[2] = 205;
    seams::endTriggers.Append(&end);
    player_.pathNode = N(5);
    player_.pathSide = 2;
    player_.pilot.lookahead.Append(N(5));
    RecordAt({0, 2, 200});
    EXPECT_EQ(gIaRecorder.finishCounter, 2);
    for (int k = 1; k < 24; ++k) RecordAt({0, 2, 200 + 11.0f * float(k)});
    EXPECT_EQ(player_.pathNode, N(5));
    RecordAt({0, 2, 500});
    EXPECT_EQ(gIaRecorder.finishCounter, 0);
    EXPECT_EQ(player_.pathNode, nullptr);
    EXPECT_EQ(player_.pathSide, 0);
    EXPECT_EQ(player_.pilot.lookahead.count, 0u);
    float p[3];
    pod->GetPosition(p);
    EXPECT_NEAR(p[0], pod->matrix->pos.x, 1e-3f);
    EXPECT_NEAR(p[2], pod->matrix->pos.z, 1e-3f);
    EXPECT_EQ(Graph().index.count, 15u);
    EXPECT_EQ(gIaRecorder.recentSamples.count, 10u);

    // The next race's track has other segments: the last one is forgotten, not read.
    seams::segments.Clear();
    segmentNodes_.clear();
    RecordAt({0, 2, 520});
    EXPECT_EQ(gIaRecorder.lastSegment, nullptr);
}

}  // namespace
