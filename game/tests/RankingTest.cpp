// The race ranking: eight pods ranked by laps, checkpoints and path distance
// as the test computes it, with ties, pods that keep their stored scores or
// their ranks, a track without checkpoint 1, and the finishing places.
#include <algorithm>
#include <numeric>

#include "PodFixture.h"
#include "physics/calls/GameCore.h"

namespace {

constexpr int32_t kLength = 1000;
constexpr int32_t kCheckpoint1 = 300;

struct PodState {
    int16_t lap;
    int32_t nextCheckpoint;
    int32_t distance;  // of the pod's path node; -1 for none
    uint8_t respawnState;
    int32_t dead, raceStopped;
    int64_t storedScore;
};

class Ranking : public PodTest {
protected:
    void SetUp() override
    {
        PodTest::SetUp();
        // The track script logs each lap as "<pod>@<its rank then>;".
        bfz::BfzWriter pack;
        TrackFiles(pack, "", false);
        pack.Add("CIRCUITS\\T1\\T1lua.lua", "T1lua = {}\nfunction T1lua.Notify(o, event, param)\n"
                                            "  if event == 0 then log = log .. param.name .. '@' .. "
                                            "GetPodRank(param.name) .. ';' end\nend\n");
        Mount(pack);
        ASSERT_NE(CreateRaceTrack("T1"), nullptr);
        gTrack->trackLength = kLength;
        graph_ = &gTrack->pathGraph;
    }

    TIaPathNode* Node(int32_t distance)
    {
        TIaPathNode* node = doubles::AddPathNode(graph_, {static_cast<float>(distance), 0, 0});
        node->point.label = distance;
        return node;
    }
    // Checkpoint 1 whose trigger lies on the path at that distance.
    void Checkpoint1(int32_t distance)
    {
        TEntity* trigger = Manager().CreateEntity(kEntityTrigger, "check_1", nullptr, nullptr, 0);
        trigger->pathNode = Node(distance);
        gTrack->checkpoints.Append(1, trigger);
    }

    std::vector<TEntityPod*> Pods(const std::vector<PodState>& states)
    {
        std::vector<TEntityPod*> pods;
        for (size_t i = 0; i < states.size(); ++i) {
            const PodState& s = states[i];
            TEntityPod* pod = ComputerPod(("P" + std::to_string(i + 1)).c_str(), static_cast<int>(i + 1));
            pod->lap = s.lap;
            pod->pilot.checkpointCounter = s.nextCheckpoint;
            pod->pathNode = s.distance >= 0 ? Node(s.distance) : nullptr;
            pod->respawnState = s.respawnState;
            pod->dead = s.dead;
            pod->raceStopped = s.raceStopped;
            pod->raceScore = s.storedScore;
            pods.push_back(pod);
        }
        return pods;
    }

    // The ranks the race gives: scores by laps, rank and distance (or the
    // stored one), ranks by decreasing score with list order breaking ties; a
    // stopped pod keeps its rank, and the others take the ranks left.
    static std::vector<int> Expected(const std::vector<PodState>& states, const std::vector<int>& ranks,
                                     bool checkpoint1)
    {
        std::vector<int64_t> scores;
        for (size_t i = 0; i < states.size(); ++i) {
            const PodState& s = states[i];
            if (s.dead || s.distance < 0 || s.respawnState) {
                scores.push_back(s.storedScore);
                continue;
            }
            int64_t d = s.distance;
            if (s.nextCheckpoint == 1 && checkpoint1 && d > kCheckpoint1) d -= kLength;
            scores.push_back(int64_t{s.lap} * kLength - ranks[i] + d);
        }
        std::vector<size_t> order(states.size());
        std::iota(order.begin(), order.end(), 0);
        std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return scores[a] > scores[b]; });
        std::vector<int> out(states.size());
        std::vector<bool> kept(states.size() + 2);
        for (size_t i = 0; i < states.size(); ++i)
            if (states[i].raceStopped) kept[ranks[i]] = true, out[i] = ranks[i];
        int r = 0;
        for (size_t i : order) {
            if (states[i].raceStopped) continue;
            while (kept[++r]) {}
            out[i] = r;
        }
        return out;
    }

    static std::vector<int> Ranks(const std::vector<TEntityPod*>& pods)
    {
        std::vector<int> out;
        for (const TEntityPod* pod : pods) out.push_back(pod->rank);
        return out;
    }

    TIaPathGraph* graph_ = nullptr;
};

TEST_F(Ranking, EightPodsRankByLapsCheckpointsAndDistance)
{
    Checkpoint1(kCheckpoint1);
    const std::vector<PodState> states = {
        {1, 2, 500, 0, 0, 0, 0},     // P1
        {2, 2, 250, 0, 0, 0, 0},     // P2: 2 x 1000 - 2 + 250
        {1, 1, 900, 0, 0, 0, 0},     // P3: beyond checkpoint 1 and not yet past it: a lap less
        {1, 1, 100, 0, 0, 0, 0},     // P4: before checkpoint 1
        {0, 2, 700, 0, 1, 0, 1600},  // P5: dead, keeps its stored score
        {1, 2, 40, 1, 0, 0, 1100},   // P6: crashed, keeps its stored score
        {0, 2, -1, 0, 0, 0, 1200},   // P7: no path node, keeps its stored score
        {3, 2, 10, 0, 0, 1, 0},      // P8: stopped, keeps its rank
    };
    std::vector<TEntityPod*> pods = Pods(states);
    const std::vector<int> before = Ranks(pods);
    Manager().RankPods(1);
    EXPECT_EQ(Ranks(pods), Expected(states, before, true));
    EXPECT_EQ(pods[1]->raceScore, 2 * kLength - 2 + 250 + (pods[1]->rank - 2));
    // The stopped pod ahead keeps its rank, and the first place goes to the
    // first of the racing pods.
    EXPECT_EQ(pods[7]->rank, 8);
    EXPECT_EQ(pods[1]->rank, 1);
    // A pod whose rank changed has its score corrected by the change.
    EXPECT_EQ(pods[0]->raceScore, kLength - 1 + 500 + (pods[0]->rank - 1));

    // A second frame ranks from the new ranks; nothing moved, nothing changes.
    const std::vector<int> first = Ranks(pods);
    Manager().RankPods(1);
    EXPECT_EQ(Ranks(pods), first);
}

TEST_F(Ranking, PodsOfEqualScoreAreBothRankedInListOrder)
{
    Checkpoint1(kCheckpoint1);
    // Equal scores: rank 1 at distance 401 and rank 2 at distance 402.
    const std::vector<PodState> states = {
        {1, 2, 401, 0, 0, 0, 0},
        {1, 2, 402, 0, 0, 0, 0},
        {1, 2, 100, 0, 0, 0, 0},
    };
    std::vector<TEntityPod*> pods = Pods(states);
    pods[0]->rank = 1, pods[1]->rank = 2, pods[2]->rank = 3;
    Manager().RankPods(1);
    EXPECT_EQ(Ranks(pods), (std::vector<int>{1, 2, 3}));
    // In the other list order the tie goes the other way.
    pods[0]->rank = 2, pods[1]->rank = 1;
    pods[0]->pathNode = Node(402);
    pods[1]->pathNode = Node(401);
    Manager().RankPods(0);
    EXPECT_EQ(Ranks(pods), (std::vector<int>{1, 2, 3}));
}

TEST_F(Ranking, WithoutCheckpointOnePodsAreRankedByTheirPlainDistance)
{
    const std::vector<PodState> states = {
        {1, 1, 900, 0, 0, 0, 0},
        {1, 1, 950, 0, 0, 0, 0},
        {1, 2, 100, 0, 0, 0, 0},
    };
    std::vector<TEntityPod*> pods = Pods(states);
    const std::vector<int> before = Ranks(pods);
    Manager().RankPods(1);
    EXPECT_EQ(Ranks(pods), Expected(states, before, false));
    EXPECT_EQ(Ranks(pods), (std::vector<int>{2, 1, 3}));
}

TEST_F(Ranking, ARankChangeIsToldToThePodWithItsOldRank)
{
    Checkpoint1(kCheckpoint1);
    std::vector<TEntityPod*> pods = Pods({{1, 2, 100, 0, 0, 0, 0}, {1, 2, 800, 0, 0, 0, 0}});
    for (TEntityPod* pod : pods) pod->RestartTimers();
    Manager().RankPods(0);
    EXPECT_EQ(pods[1]->rank, 1);
    EXPECT_EQ(pods[1]->stat.overtakeStartRank, -1) << "no event without the notify flag";
    pods[0]->rank = 1, pods[1]->rank = 2;
    Manager().RankPods(1);
    EXPECT_EQ(pods[1]->rank, 1);
    EXPECT_EQ(pods[1]->stat.overtakeStartRank, 2);
}

// A pod that crosses the line keeps the rank of the frame before, while a pod
// that had just passed it is counted ahead in score: each rank goes to one pod.
TEST_F(Ranking, AFinishedPodKeepsItsRankAndTheRacingPodsTakeTheRanksLeft)
{
    Checkpoint1(kCheckpoint1);
    std::vector<TEntityPod*> pods = Pods({
        {3, 1, 20, 0, 0, 1, 0},   // finished, rank 1
        {3, 1, 60, 0, 0, 0, 0},   // still racing, ahead of it in score
        {2, 2, 500, 0, 0, 0, 0},  // a lap behind
    });
    pods[0]->rank = 1, pods[1]->rank = 2, pods[2]->rank = 3;
    Manager().RankPods(1);
    EXPECT_EQ(Ranks(pods), (std::vector<int>{1, 2, 3}));
    // Both finished, and the last pod ahead of both in score: it takes rank 3.
    pods[1]->raceStopped = 1;
    pods[2]->lap = 4;
    Manager().RankPods(1);
    EXPECT_EQ(Ranks(pods), (std::vector<int>{1, 2, 3}));
}

// Pods close together at the line, in the same path node, where the score
// keeps the order of the frame before: the finishing places go in the order
// they crossed, frames apart or within one race step (the one further past
// the line crossed first), whether the pod is the station's own or a network
// copy, and the track script hears of the last lap with the place.
TEST_F(Ranking, TheFirstAcrossTheLineTakesTheFirstPlace)
{
    Checkpoint1(kCheckpoint1);
    gTrack->lapCount = 3;
    // The line: the start node, its way pointing along x.
    gTrack->startPathNode = Node(0);
    doubles::LinkPathNodes(gTrack->startPathNode, Node(10));

    struct Case {
        const char* what;
        bool sameStep;
        bool network;
    } cases[] = {{"frames apart", false, false},
                 {"in one step", true, false},
                 {"frames apart, a network copy first", false, true},
                 {"in one step, a network copy first", true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        doubles::networkGame = c.network;
        // A leads B in the node before the line; C is a lap behind.
        std::vector<TEntityPod*> pods = Pods({{2, 2, 995, 0, 0, 0, 0}, {2, 2, 995, 0, 0, 0, 0}, {1, 2, 500, 0, 0, 0, 0}});
        TEntityPod *a = pods[0], *b = pods[1];
        if (c.network) b->remote = 1, b->flags |= kEntityRemote;
        for (TEntityPod* pod : pods) Step(pod, {-2, 0, 0});
        a->rank = 1, b->rank = 2, pods[2]->rank = 3;
        Log();
        // The pilots' lap test: the lap, then the pod's race stops.
        auto cross = [](TEntityPod* pod, float past) {
            Step(pod, {past, 0, 0});
            pod->notify(kPodNewLap, 0, 0);
            PodSetRaceStopped(pod, 1);
        };
        if (c.sameStep) {
            cross(a, 0.2f);  // found first, but B is further on
            cross(b, 0.9f);
        } else {
            cross(b, 0.4f);
            EXPECT_EQ(Log(), std::string(b->name) + "@1;");
            Manager().Update(0.016f);
            EXPECT_EQ(Ranks(pods), (std::vector<int>{2, 1, 3}));
            cross(a, 0.3f);
        }
        Manager().Update(0.016f);
        EXPECT_EQ(Ranks(pods), (std::vector<int>{2, 1, 3}));
        // Found first within the step, A heard it was first; B then took that place.
        EXPECT_EQ(Log(), c.sameStep ? std::string(a->name) + "@1;" + b->name + "@1;" : std::string(a->name) + "@2;");
        // The lap C is behind does not put it ahead of either.
        pods[2]->lap = 4;
        Manager().Update(0.016f);
        EXPECT_EQ(Ranks(pods), (std::vector<int>{2, 1, 3}));
        Manager().Clear();
    }
    doubles::networkGame = 0;
}

}  // namespace
