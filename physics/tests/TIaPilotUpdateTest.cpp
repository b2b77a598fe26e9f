// The pilot's per-frame update on pods without physics: its parameters, the
// current node, the look-ahead, laps and checkpoints, the path frame and
// destination paths.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "PilotFixture.h"
#include "physics/behaviour/TComportement.h"

namespace {

using namespace phytest;
using namespace TIaPilot;

class PilotUpdateTest : public PilotFixture {
protected:
    // Nodes first..first + count - 1 along +z from (x, 0, z), 10 apart, in a chain
    // after `after` (0: a new graph or a chain of its own).
    void Chain(uint32_t first, uint32_t count, float x, float z, uint32_t after = 0)
    {
        for (uint32_t k = 0; k < count; ++k) {
            const TIaPathPoint p = Point(x, 0, z + 10 * float(k), 100);
            const uint32_t id = first + k;
            if (!Graph().first)
                Graph().AddFirstNode(id, p);
            else if (k == 0 && after == 0)
                ChainStart(id, p);
            else
                Graph().AddNodeAfter(id, p, k == 0 ? after : id - 1);
        }
    }
    // A node without predecessor in a graph that has nodes.
    void ChainStart(uint32_t id, const TIaPathPoint& p)
    {
        Graph().AddNodeAfter(id, p, Graph().first->id);
        Graph().first->next.Remove(Graph().first->next.tail);
        Graph().FindNode(id)->previous.Clear();
    }
    TIaPathNode* N(uint32_t id) { return Graph().FindNode(id); }
    void Pod(TEntity& e, uint16_t flags, Vec3 at)
    {
        e.name = "POD";
        e.flags = uint16_t(flags | kEntityFlagPod);
        PlaceAt(e, at);
    }
    void MoveTo(TEntity& e, Vec3 at) { PlaceAt(e, at); }
    // A move that the swept trigger test follows from where the entity was.
    void StepTo(TEntity& e, Vec3 at)
    {
        seams::EntityPosition(&e, e.previous);
        e.hasPrevious = true;
        PlaceAt(e, at);
    }
    // A trigger holding the box around the point.
    void Box(TEntity& t, Vec3 at, float half = 3)
    {
        t.boxMin[0] = at.x - half, t.boxMin[1] = at.y - half, t.boxMin[2] = at.z - half;
        t.boxMax[0] = at.x + half, t.boxMax[1] = at.y + half, t.boxMax[2] = at.z + half;
    }
    // A straight track of `nodes` nodes 10 apart, its start line over the
    // node `start` and the two after it (by default nodes 10 to 12, z = 90 to
    // 110), three laps, and two thin checkpoints at z1 and z2.
    void LapTrack(TEntity (&cp)[2], float z1, float z2, uint32_t nodes = 20, uint32_t start = 10)
    {
        Chain(1, nodes, 0, 0);
        seams::startNode = N(start);
        seams::lapCount = 3;
        Box(cp[0], {0, 0, z1}, 2);
        Box(cp[1], {0, 0, z2}, 2);
        for (int k = 0; k < 2; ++k) seams::checkpoints.push_back({k + 1, &cp[k]});
    }
};

TEST_F(PilotUpdateTest, ParametersComeFromTheFileAndAMissingKeyReadsZero)
{
    WriteIni("IA/Deplacement.ini", {{"ConeVisionTir", 12}, {"AngleMax", 30}, {"CoeffRotation", 2},
                                    {"AttenuationRotation", 3}, {"Tolerance", 4}, {"DistanceDetectCol", 9},
                                    {"CoeffAngle", 5}, {"FacteurDeCouple", 0.5f}, {"FacteurDeForce", 0.6f},
                                    {"ForceTranslationMax", 7}});
    EXPECT_EQ(LoadParameters(), 1u);
    EXPECT_EQ(gIaPilotParams.ConeVisionTir, 12);
    EXPECT_EQ(gIaPilotParams.DistanceDetectCol, 9);
    EXPECT_EQ(gIaPilotParams.FacteurDeForce, 0.6f);
    EXPECT_EQ(gIaPilotParams.ForceTranslationMax, 7);
    EXPECT_EQ(gIaPilotParams.CoupleMax, 0);
    std::filesystem::remove("IA/Deplacement.ini");
    gIaPilotParams.CoupleMax = 55;
    EXPECT_EQ(LoadParameters(), 0u);
    EXPECT_EQ(gIaPilotParams.CoupleMax, 55);
    EXPECT_EQ(gIaPilotParams.ConeVisionTir, 12);
    EXPECT_EQ(Release(), 1u);
}

TEST_F(PilotUpdateTest, TheCurrentNodeIsKeptSoughtNearbyOrSoughtEverywhere)
{
    Chain(1, 10, 0, 0);    // along x = 0
    Chain(11, 10, 45, 0);  // a second line along x = 45, not linked
    struct Case {
        const char* what;
        uint16_t flags;
        float distance, angle;
        uint32_t expected;
    } cases[] = {
        {"a computer pod on its way keeps its node", kEntityFlagComputer, 40, 10, 6},
        {"turned away, it searches three links around", kEntityFlagComputer, 40, 120, 6},
        {"a human pod searches three links around", 0, 40, 0, 6},
        {"60 units off, the whole graph", kEntityFlagComputer, 60, 10, 16},
        {"without a node, the whole graph", 0, 0, 0, 16},
    };
    for (const Case& c : cases) {
        TEntity pod;
        Pod(pod, c.flags, {45, 0, 52});
        pod.pathNode = c.expected == 16 && c.distance == 0 ? nullptr : N(6);
        pod.pathDistance = c.distance;
        pod.pathAngle = c.angle;
        Update(&pod);
        EXPECT_EQ(pod.pathNode ? pod.pathNode->id : 0, c.expected) << c.what;
        EXPECT_EQ(pod.pilot.lookahead.count, 5u) << c.what;
        seams::entities.clear();
        RwFrameDestroy(pod.frame);
        pod.frame = nullptr;
    }

    // Behind its node the pod takes the node before; past nodes it moves on.
    TEntity pod;
    Pod(pod, 0, {0, 0, 38});
    Update(&pod);
    EXPECT_EQ(pod.pathNode->id, 4u);  // z = 30: passed, z = 40 not
    MoveTo(pod, {0, 0, 71});
    Update(&pod);
    EXPECT_EQ(pod.pathNode->id, 8u);
    EXPECT_EQ(Ids(pod.pilot.lookahead), (std::vector<uint32_t>{8, 9, 10}));
}

TEST_F(PilotUpdateTest, WithFourPodsEachTakesItsDecisionStepEveryFourthFrame)
{
    Chain(1, 10, 0, 0);
    seams::podCount = 4;
    TEntity pods[4];
    TComportement behaviour(nullptr, nullptr, nullptr, nullptr);
    for (int n = 0; n < 4; ++n) {
        Pod(pods[n], kEntityFlagComputer, {float(n), 0, 5});
        pods[n].behaviour = &behaviour;
    }
    // A decision step is timed on the behaviours' stopwatch, which it leaves paused.
    TClock& watch = GameStopwatch[kSwBehaviour];
    std::vector<int> frames[4];
    for (int frame = 0; frame < 12; ++frame)
        for (int n = 0; n < 4; ++n) {
            watch.Start();
            Update(&pods[n]);
            if (watch.paused) frames[n].push_back(frame);
        }
    for (int n = 0; n < 4; ++n) {
        ASSERT_EQ(frames[n].size(), 3u) << n;
        EXPECT_EQ(frames[n][1] - frames[n][0], 4) << n;
        EXPECT_EQ(frames[n][2] - frames[n][1], 4) << n;
    }
    // A finished pod lets its turn go by.
    pods[0].raceStopped = 1;
    int steps = 0;
    for (int frame = 0; frame < 4; ++frame) {
        watch.Start();
        Update(&pods[0]);
        steps += watch.paused ? 1 : 0;
        for (int n = 1; n < 4; ++n) Update(&pods[n]);
    }
    EXPECT_EQ(steps, 0);
}

TEST_F(PilotUpdateTest, TheLookAheadPicksABranchOnceAndKeepsIt)
{
    Chain(1, 5, 0, 0);
    Chain(10, 10, -5, 50, 5);
    Chain(30, 10, 5, 50, 5);
    std::set<uint32_t> branches;
    for (int run = 0; run < 24; ++run) {
        TEntity pod;
        pod.flags = kEntityFlagPod;
        pod.pathNode = N(1);
        RefillLookahead(&pod);
        const std::vector<uint32_t> first = Ids(pod.pilot.lookahead);
        ASSERT_EQ(first.size(), 12u);
        EXPECT_EQ(std::vector<uint32_t>(first.begin(), first.begin() + 5), (std::vector<uint32_t>{1, 2, 3, 4, 5}));
        branches.insert(first[5]);
        pod.pathNode = N(4);
        RefillLookahead(&pod);
        const std::vector<uint32_t> later = Ids(pod.pilot.lookahead);
        ASSERT_EQ(later.size(), 12u);
        EXPECT_EQ(std::vector<uint32_t>(later.begin(), later.begin() + 9),
                  std::vector<uint32_t>(first.begin() + 3, first.end()));
        // A node off the list starts it again.
        pod.pathNode = N(15);
        RefillLookahead(&pod);
        EXPECT_EQ(Ids(pod.pilot.lookahead), (std::vector<uint32_t>{15, 16, 17, 18, 19}));
    }
    EXPECT_EQ(branches, (std::set<uint32_t>{10, 30}));
}

TEST_F(PilotUpdateTest, TheTurnAheadIsTheLateralPlaceOfTheSixthNodeAhead)
{
    Chain(1, 6, 0, 0);
    Graph().AddNodeAfter(7, Point(3, 0, 60), 6);
    TEntity pod;
    pod.flags = kEntityFlagPod;
    pod.pathNode = N(1);
    RefillLookahead(&pod);
    EXPECT_NEAR(GetTurnAhead(&pod, 5), 3, 1e-4f);
    EXPECT_EQ(GetTurnAhead(&pod, 6), 0);
    pod.pathNode = N(2);
    RefillLookahead(&pod);
    EXPECT_EQ(GetTurnAhead(&pod, 5), 0);  // six entries
    EXPECT_EQ(GetTurnAhead(nullptr, 5), 0);
}

TEST_F(PilotUpdateTest, APathFrameFollowsItsNodesWhereverTheyMove)
{
    // The turn ahead is read in the frame from node 1 towards node 2: a pod
    // that asked before any move sees what a pod asking for the first time
    // sees, through more moves than frames kept and back to earlier places.
    Chain(1, 6, 0, 0);
    Graph().AddNodeAfter(7, Point(3, 0, 60), 6);
    auto fresh = [this] {
        TEntity pod;
        pod.flags = kEntityFlagPod;
        pod.pathNode = N(1);
        RefillLookahead(&pod);
        return GetTurnAhead(&pod, 5);
    };
    TEntity pod;
    pod.flags = kEntityFlagPod;
    pod.pathNode = N(1);
    RefillLookahead(&pod);
    const float places[][2] = {{0, 0}, {4, 0}, {-3, 0}, {0, 1}, {2, -1}, {0, -0.0f}, {4, 0}, {0, 0}, {0, 1}};
    for (const auto& [side, tilt] : places) {
        N(2)->point.position[0] = side;
        N(1)->point.up[0] = tilt;
        const float expected = fresh();
        EXPECT_EQ(GetTurnAhead(&pod, 5), expected) << side << " " << tilt;
        EXPECT_EQ(GetTurnAhead(&pod, 5), expected) << side << " " << tilt;
    }
}

TEST_F(PilotUpdateTest, LapsCountWithEveryCheckpointPassedAndTheEndOfTrackFinishesAPod)
{
    // A loop of 20 nodes, the start at node 1; checkpoints at nodes 6, 11 and 16.
    Chain(1, 20, 0, 0);
    LinkNodes(N(20), N(1));
    seams::startNode = N(1);
    seams::lapCount = 2;
    TEntity cp[3];
    for (int k = 0; k < 3; ++k) {
        Box(cp[k], {0, 0, 50.0f + 50 * float(k)});
        seams::checkpoints.push_back({k + 1, &cp[k]});
    }
    TEntity pod;
    Pod(pod, kEntityFlagComputer, {0, 0, 100});
    auto at = [&](uint32_t node, Vec3 where) {
        pod.pathNode = N(node);
        MoveTo(pod, where);
        UpdateLaps(&pod);
    };
    auto lap = [&](int checkpoints) {
        for (int k = 0; k < checkpoints; ++k) at(6 + 5 * uint32_t(k), {0, 0, 50.0f + 50 * float(k)});
        at(2, {0, 0, 10});
    };

    lap(3);
    EXPECT_EQ(pod.laps, 1);
    EXPECT_EQ(pod.pilot.checkpointCounter, 1);
    ASSERT_EQ(pod.notes.size(), 4u);
    EXPECT_EQ(pod.notes[2].code, 1u);
    EXPECT_EQ(pod.notes[2].number, 3);
    EXPECT_EQ(pod.notes[3].code, 2u);
    lap(2);  // checkpoint 3 missed: the counter at 3 only resets
    EXPECT_EQ(pod.laps, 1);
    EXPECT_EQ(pod.pilot.checkpointCounter, 1);
    EXPECT_EQ(pod.raceStopped, 0);
    lap(3);
    EXPECT_EQ(pod.laps, 2);
    EXPECT_EQ(pod.raceStopped, 1);
    // The two nodes after the start count; the third does not.
    pod.pilot.checkpointCounter = 4;
    at(4, {0, 0, 30});
    EXPECT_EQ(pod.pilot.checkpointCounter, 4);
    at(3, {0, 0, 20});
    EXPECT_EQ(pod.laps, 3);

    // A human pod back in checkpoint 1's trigger starts its count again.
    TEntity human;
    Pod(human, kEntityFlagPlayer1, {0, 0, 100});
    human.pathNode = N(11);
    human.pilot.checkpointCounter = 3;
    MoveTo(human, {0, 0, 50});
    UpdateLaps(&human);
    EXPECT_EQ(human.pilot.checkpointCounter, 1);

    // No start line without successors, no checkpoint 1: nothing to follow.
    N(1)->next.Clear();
    seams::checkpoints.erase(seams::checkpoints.begin());
    pod.pilot.checkpointCounter = 4;
    at(1, {0, 0, 50});
    EXPECT_EQ(pod.pilot.checkpointCounter, 4);
    EXPECT_EQ(pod.laps, 3);
    human.pilot.checkpointCounter = 3;
    UpdateLaps(&human);
    EXPECT_EQ(human.pilot.checkpointCounter, 3);
}

// A pod that moves far in one frame (a long frame, or a network pod catching
// up with its owner) still passes the thin checkpoint it went through and the
// start line whose nodes it went past, as its owner, moving in short steps,
// did: otherwise it loses a lap and never finishes on this station.
TEST_F(PilotUpdateTest, ALongStepPassesTheCheckpointAndTheStartLineItWentThrough)
{
    TEntity cp[2];
    LapTrack(cp, 40, 160);

    TEntity pod;
    Pod(pod, kEntityFlagComputer, {0, 0, 25});
    Update(&pod);
    ASSERT_EQ(pod.pathNode->id, 3u);
    StepTo(pod, {0, 0, 55});  // through checkpoint 1 (z = 38 to 42)
    Update(&pod);
    EXPECT_EQ(pod.pilot.checkpointCounter, 2);
    EXPECT_EQ(pod.laps, 0);

    // Over the line's three nodes in one step, with the last checkpoint passed.
    pod.pilot.checkpointCounter = 3;
    StepTo(pod, {0, 0, 75});
    Update(&pod);
    StepTo(pod, {0, 0, 135});
    Update(&pod);
    EXPECT_EQ(pod.pathNode->id, 14u);
    EXPECT_EQ(pod.laps, 1);
    EXPECT_EQ(pod.pilot.checkpointCounter, 1);
}

// The pilot fills a look-ahead of 12 nodes; a longer one is followed whole:
// a step past 13 of its nodes goes through the checkpoint among them.
TEST_F(PilotUpdateTest, ALongStepAlongALongerLookAheadGoesThroughItsCheckpoint)
{
    TEntity cp[2];
    LapTrack(cp, 125, 185);
    TEntity pod;
    Pod(pod, kEntityFlagComputer, {0, 0, 5});
    Update(&pod);
    pod.pilot.lookahead.Clear();
    for (uint32_t id = 1; id <= 16; ++id) pod.pilot.lookahead.Append(N(id));
    StepTo(pod, {0, 0, 135});
    Update(&pod);
    EXPECT_EQ(pod.pathNode->id, 14u);
    EXPECT_EQ(pod.pilot.checkpointCounter, 2);
}

// One step can go through two checkpoints, or through the last one and then
// the start line: each counts, in driving order, or the pod loses a lap.
TEST_F(PilotUpdateTest, ALongStepPassesEveryCheckpointItWentThroughAndThenTheLine)
{
    TEntity cp[2];
    LapTrack(cp, 40, 70);

    TEntity pod;
    Pod(pod, kEntityFlagComputer, {0, 0, 25});
    Update(&pod);
    StepTo(pod, {0, 0, 75});  // through both checkpoints
    Update(&pod);
    EXPECT_EQ(pod.pilot.checkpointCounter, 3);

    pod.pilot.checkpointCounter = 2;
    MoveTo(pod, {0, 0, 55});
    Update(&pod);
    StepTo(pod, {0, 0, 115});  // through the last checkpoint and over the line
    Update(&pod);
    EXPECT_EQ(pod.laps, 1);
    EXPECT_EQ(pod.pilot.checkpointCounter, 1);
}

// A copy of another station's pod jumps when it catches up with its owner's
// state: in one step it can go round a bend, over the start line and through
// checkpoint 1 behind it. The nodes three links around its current one lie
// back on the straight before the bend, nearer than any after it; its laps
// still count as its owner's did, in short steps.
TEST_F(PilotUpdateTest, ACopysJumpRoundABendOverTheLineAndThroughCheckpointOneCountsBoth)
{
    // Up along x = 0, a bend at z = 60, back down along x = 20; the start
    // line over nodes 10 to 12 (z = 30 to 10), checkpoint 1 at z = 5 on the
    // way down, checkpoint 2 on the way up.
    Chain(1, 6, 0, 0);
    Graph().AddNodeAfter(7, Point(10, 0, 60, 100), 6);
    for (uint32_t id = 8; id <= 16; ++id) Graph().AddNodeAfter(id, Point(20, 0, 50 - 10 * float(id - 8), 100), id - 1);
    seams::startNode = N(10);
    seams::lapCount = 3;
    TEntity cp[2];
    Box(cp[0], {20, 0, 5}, 6);
    Box(cp[1], {0, 0, 20}, 6);
    for (int k = 0; k < 2; ++k) seams::checkpoints.push_back({k + 1, &cp[k]});

    TEntity pod;
    Pod(pod, kEntityFlagNetwork, {0, 0, 35});
    Update(&pod);
    StepTo(pod, {0, 0, 45});
    Update(&pod);
    pod.pilot.checkpointCounter = 3;  // both checkpoints passed
    StepTo(pod, {20, 0, -5});
    Update(&pod);
    StepTo(pod, {20, 0, -6});
    Update(&pod);
    EXPECT_EQ(pod.laps, 1);
    EXPECT_EQ(pod.pilot.checkpointCounter, 2);
    EXPECT_GE(pod.pathNode->id, 13u);
}

// A copy's jump round a bend cuts the corner that its owner drove round: the
// checkpoint in the bend, which the straight step misses, was passed on the
// way along the path nodes the copy went past.
TEST_F(PilotUpdateTest, ACopysJumpRoundABendPassesTheCheckpointInTheBend)
{
    // Up along x = 0, the bend's node 7 at (10, 60), back down along x = 20.
    Chain(1, 6, 0, 0);
    Graph().AddNodeAfter(7, Point(10, 0, 60, 100), 6);
    for (uint32_t id = 8; id <= 16; ++id) Graph().AddNodeAfter(id, Point(20, 0, 50 - 10 * float(id - 8), 100), id - 1);
    seams::startNode = N(1);
    TEntity cp[2];
    Box(cp[0], {10, 0, 60}, 4);
    Box(cp[1], {20, 0, 0}, 4);
    for (int k = 0; k < 2; ++k) seams::checkpoints.push_back({k + 1, &cp[k]});

    TEntity pod;
    Pod(pod, kEntityFlagNetwork, {0, 0, 35});
    Update(&pod);
    StepTo(pod, {0, 0, 45});
    Update(&pod);
    ASSERT_EQ(pod.pilot.checkpointCounter, 1);
    StepTo(pod, {20, 0, 45});  // z = 45 passes 11 units below the bend's box
    Update(&pod);
    EXPECT_EQ(pod.pathNode->id, 8u);
    EXPECT_EQ(pod.pilot.checkpointCounter, 2);
}

// A frame of several seconds carries a copy further than its look-ahead
// reaches: it still went over the start line and through the checkpoint
// after it, as its owner did in short steps, or it counts its laps a lap
// late. A pod put back behind itself has not gone a lap round.
TEST_F(PilotUpdateTest, AJumpPastTheLookAheadCountsTheLineAndCheckpointsButAPutBackDoesNot)
{
    // A loop of 40 nodes up along z (node 40 links back to node 1), the start
    // line over nodes 30 to 32 (z = 290 to 310), checkpoint 1 at z = 330,
    // checkpoint 2 at z = 15.
    TEntity cp[2];
    LapTrack(cp, 330, 15, 40, 30);
    LinkNodes(N(40), N(1));

    for (uint16_t flags : {uint16_t(kEntityFlagNetwork), uint16_t(kEntityFlagComputer)}) {
        TEntity pod;
        Pod(pod, flags, {0, 0, 25});
        Update(&pod);
        StepTo(pod, {0, 0, 35});
        Update(&pod);
        pod.pilot.checkpointCounter = 3;  // both checkpoints passed
        StepTo(pod, {0, 0, 345});         // 31 nodes in one frame
        Update(&pod);
        EXPECT_EQ(pod.pathNode->id, 35u) << flags;
        EXPECT_EQ(pod.laps, 1) << flags;
        EXPECT_EQ(pod.pilot.checkpointCounter, 2) << flags;

        // Put back two nodes: the way forward to there is a lap round.
        pod.pilot.checkpointCounter = 3;
        StepTo(pod, {0, 0, 325});
        Update(&pod);
        EXPECT_EQ(pod.laps, 1) << flags;
        EXPECT_EQ(pod.pilot.checkpointCounter, 3) << flags;
    }
}

// Where the path turns back within the look-ahead, a computer pod at its
// first nodes lies past the plane of the last one without having gone beyond
// it: it keeps its node, rather than be sought everywhere and put on a node
// behind it or on the road coming back.
TEST_F(PilotUpdateTest, AComputerPodInAHairpinKeepsItsNode)
{
    // Up along x = 0 (nodes 1 to 8, z = 0 to 70), then back down along x = 8
    // (nodes 9 to 16, z = 70 to 0): from node 2 the look-ahead ends at node
    // 13 (z = 30), heading down.
    Chain(1, 8, 0, 0);
    for (uint32_t id = 9; id <= 16; ++id) Graph().AddNodeAfter(id, Point(8, 0, 70 - 10 * float(id - 9), 100), id - 1);
    const struct {
        const char* what;
        Vec3 at;
    } cases[] = {
        {"just behind its node", {0, 0, 9}},
        {"nearer the road coming back", {4.5f, 0, 11}},
    };
    for (const auto& c : cases) {
        TEntity pod;
        Pod(pod, kEntityFlagComputer, c.at);
        pod.pathNode = N(2);
        RefillLookahead(&pod);
        Update(&pod);
        EXPECT_EQ(pod.pathNode->id, 2u) << c.what;
        EXPECT_EQ(pod.pilot.lookahead.count, 12u) << c.what;
        EXPECT_EQ(static_cast<TIaPathNode*>(pod.pilot.lookahead.head->value)->id, 2u) << c.what;
    }
}

TEST_F(PilotUpdateTest, AnEndOfTrackTriggerHandsAHumanPodToTheComputerAndFinishesIt)
{
    Chain(1, 5, 0, 0);
    seams::startNode = N(1);
    TEntity end, elsewhere;
    Box(end, {0, 0, 40});
    Box(elsewhere, {50, 0, 0});
    seams::endTriggers.Append(&elsewhere);
    seams::endTriggers.Append(&end);
    TEntity pod;
    Pod(pod, kEntityFlagPlayer1, {0, 0, 40});
    pod.name = "Player1";
    pod.pathNode = N(5);
    pod.lastLapMs = 83999;

    TIaPilot::gPathRecording = 1;
    UpdateLaps(&pod);
    EXPECT_EQ(pod.raceStopped, 0);
    TIaPilot::gPathRecording = 0;
    UpdateLaps(&pod);
    EXPECT_TRUE(pod.flags & kEntityFlagComputer);
    EXPECT_TRUE(pod.flags & kEntityFlagPlayer1);
    EXPECT_EQ(pod.raceStopped, 1);
    EXPECT_EQ(pod.laps, 1);  // no lap yet: the finish counts one
    ASSERT_EQ(seams::endRecords.size(), 1u);
    EXPECT_EQ(seams::endRecords[0].pod, "Player1");
    EXPECT_EQ(seams::endRecords[0].seconds, 83u);
    // Still inside the trigger on the next frame: finished once only.
    UpdateLaps(&pod);
    EXPECT_EQ(pod.laps, 1);
    EXPECT_EQ(seams::endRecords.size(), 1u);
}

TEST_F(PilotUpdateTest, ThePathFrameGivesDistanceHeadingSideAndProgress)
{
    Chain(1, 10, 0, 0);
    TEntity pod;
    Pod(pod, 0, {3, 0, 12});
    Update(&pod);
    EXPECT_EQ(pod.pathNode->id, 2u);
    EXPECT_NEAR(pod.pathDistance, 3, 1e-4f);
    EXPECT_NEAR(pod.pilot.alongDistance, 2, 1e-4f);
    EXPECT_NEAR(pod.pathAngle, 0, 1e-3f);
    EXPECT_EQ(pod.pathSide, 2);

    // Far to the other side the side stays; turned, the heading follows.
    RwMatrix m;
    LevelPose(&m, {-10, 0, 14});
    const RwVector3 up{0, 1, 0};
    RwMatrixRotate(&m, &up, 30, rwCOMBINEPOSTCONCAT);
    m.pos = {-10, 0, 14};
    Place(pod, m);
    Update(&pod);
    EXPECT_NEAR(pod.pathDistance, 10, 1e-3f);
    EXPECT_EQ(pod.pathSide, 2);
    EXPECT_NEAR(std::fabs(pod.pathAngle), 30, 0.5f);
    MoveTo(pod, {-4, 0, 14});
    Update(&pod);
    EXPECT_EQ(pod.pathSide, 1);
}

TEST_F(PilotUpdateTest, ADestinationPathLeadsTheFrameUntilItsEndIsPassedOrItsTargetVanishes)
{
    Chain(1, 10, 0, 0);
    TEntity pod, target;
    Pod(pod, 0, {1, 0, 12});
    Update(&pod);
    EXPECT_EQ(pod.pathSide, 2);
    // Points along x = 4 from z = 0 to 30: the pod lies 3 to their left.
    for (int k = 0; k < 4; ++k) pod.pilot.destinationPath.Append(Point(4, 0, 10 * float(k)));
    pod.pilot.destinationEntry = pod.pilot.destinationPath.head;
    RwFrame* targetFrame = RwFrameCreate();
    pod.pilot.destinationMode = targetFrame;
    pod.pilot.targetEntity = &target;
    Update(&pod);
    EXPECT_EQ(pod.pilot.destinationEntry, pod.pilot.destinationPath.head->next);
    EXPECT_NEAR(pod.pilot.alongDistance, 2, 1e-3f);
    EXPECT_EQ(pod.pathSide, 1);
    EXPECT_EQ(pod.pilot.savedSide, 2);
    EXPECT_NEAR(pod.pathDistance, 1, 1e-3f);  // from the graph

    // The target picked up: back on the graph with the saved side.
    target.visible = 0;
    Update(&pod);
    EXPECT_EQ(pod.pilot.destinationMode, nullptr);
    EXPECT_EQ(pod.pilot.destinationPath.count, 0u);
    EXPECT_EQ(pod.pilot.targetEntity, nullptr);
    EXPECT_EQ(pod.pathSide, 2);
    EXPECT_EQ(pod.pilot.timeSinceEvent, 10);
    EXPECT_EQ(pod.pilot.lateralTargetOffset, 1);

    // Past the end of the path: the same, the offsets at the distance up to 10.
    for (int k = 0; k < 3; ++k) pod.pilot.destinationPath.Append(Point(1, 0, 10 * float(k)));
    pod.pilot.destinationEntry = pod.pilot.destinationPath.head;
    pod.pilot.destinationMode = targetFrame;
    pod.pilot.savedSide = 1;
    pod.pathDistance = 14;
    MoveTo(pod, {-14, 0, 25});
    Update(&pod);
    EXPECT_EQ(pod.pilot.destinationMode, nullptr);
    EXPECT_EQ(pod.pilot.lateralTargetOffset, -10);
    EXPECT_EQ(pod.pilot.wanderOffset, -10);
    EXPECT_EQ(pod.pathSide, 1);
    RwFrameDestroy(targetFrame);
}

}  // namespace
