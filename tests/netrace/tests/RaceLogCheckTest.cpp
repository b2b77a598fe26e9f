// The agreement checks of the network race on small hand-made logs.
#include <gtest/gtest.h>

#include "RaceLogCheck.h"

using namespace netrace;

namespace {

// An owner moving along x at 20 units/s, and a remote view of it.
StationRun Owner(uint64_t t, double x)
{
    return {ParseRaceLog("POS t=" + std::to_string(t) + " pod=1 owner=1 x=" + std::to_string(x) +
                         " y=0 z=0 vx=20 vy=0 vz=0\n"),
            {}};
}

StationRun Remote(uint64_t t, double x)
{
    return {ParseRaceLog("POS t=" + std::to_string(t) + " pod=1 owner=0 x=" + std::to_string(x) +
                         " y=0 z=0 vx=0 vy=0 vz=0\n"),
            {}};
}

}  // namespace

TEST(RaceLogCheck, ReadsPositionAndResultLinesAndSkipsTheRest)
{
    const auto samples = ParseRaceLog("noise\nPOS t=2003 pod=3 owner=0 x=1.5 y=-2 z=3 vx=4 vy=5 vz=6\nPOS t=x\n");
    ASSERT_EQ(samples.size(), 1u);
    EXPECT_EQ(samples[0].timeMs, 2003u);
    EXPECT_EQ(samples[0].pod, 3);
    EXPECT_FALSE(samples[0].owner);
    EXPECT_DOUBLE_EQ(samples[0].y, -2.0);
    EXPECT_DOUBLE_EQ(samples[0].vz, 6.0);
    EXPECT_DOUBLE_EQ(samples[0].covered150, 0.0);
    EXPECT_DOUBLE_EQ(ParseRaceLog("POS t=1 pod=1 owner=1 x=0 y=0 z=0 vx=0 vy=0 vz=0 d150=1.5 d300=2.5\n")[0].covered300,
                     2.5);
    // A name may hold spaces, or be empty.
    const auto results = ParseResults("NETRACE start stations=2\nNETRACE result rank=2 time=0:01:02.50 name=Bea Tee\n"
                                      "NETRACE result rank=1 time=0:01:00.00 name=\n");
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0].rank, 2);
    EXPECT_EQ(results[0].name, "Bea Tee");
    EXPECT_EQ(results[0].time, "0:01:02.50");
    EXPECT_EQ(results[1].name, "");
    // The sent bytes, beside the pods' lines; a 64-bit count.
    const auto sent = ParseSentBytes("POS t=1000 pod=1 owner=1 x=0 y=0 z=0 vx=0 vy=0 vz=0\nNET t=1000 sent=512\n"
                                     "NET t=x sent=1\nNET t=2000 sent=5000000000\n");
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].timeMs, 1000u);
    EXPECT_EQ(sent[0].bytes, 512u);
    EXPECT_EQ(sent[1].bytes, 5000000000u);
}

TEST(RaceLogCheck, BoundsTheRemoteViewByTheOwnersSpeedOverTheLag)
{
    // At 20 units/s, 150 ms of lag allow 3 units plus the slack of 0.5.
    struct Case {
        uint64_t ownerTime, remoteTime;
        double remoteX;
        bool within;
    } const cases[] = {
        {1000, 1000, 103.4, true},   // 3.4 ahead of the owner
        {1000, 1000, 96.4, false},   // 3.6 behind
        {1000, 1000, 103.6, false},
        {1010, 1040, 100.6, true},   // sampled 30 ms later: expected 100.6
        {1010, 1040, 104.2, false},  // without moving the owner on it would pass
        {1000, 2000, 500.0, true},   // another second: not compared with this owner sample
    };
    for (const Case& c : cases) {
        const auto failures = CheckPositions({Owner(c.ownerTime, 100), Remote(c.remoteTime, c.remoteX)}, 0.150, 0.5);
        if (c.remoteTime / 1000 != c.ownerTime / 1000) {
            ASSERT_EQ(failures.size(), 1u);
            EXPECT_NE(failures[0].find("no remote pod"), std::string::npos);
            continue;
        }
        EXPECT_EQ(failures.empty(), c.within) << c.remoteTime << " " << c.remoteX;
    }
    // A looser lag admits what the tighter refused.
    EXPECT_TRUE(CheckPositions({Owner(1000, 100), Remote(1000, 105.9)}, 0.300, 0.5).empty());
    // Speeding up from the grid, the path the owner logged over the lag
    // counts where its speed understates it.
    const StationRun launch = {ParseRaceLog("POS t=7000 pod=1 owner=1 x=99 y=0 z=0 vx=0 vy=0 vz=0 d150=0 d300=0.2\n"
                                            "POS t=9000 pod=1 owner=1 x=100 y=0 z=0 vx=2 vy=0 vz=0 d150=4.0 d300=6.0\n"),
                               {}};
    EXPECT_TRUE(CheckPositions({launch, Remote(9000, 96.2)}, 0.150, 0.5).empty());
    EXPECT_FALSE(CheckPositions({launch, Remote(9000, 95.4)}, 0.150, 0.5).empty());
    EXPECT_TRUE(CheckPositions({launch, Remote(9000, 94.0)}, 0.300, 0.5).empty());
}

TEST(RaceLogCheck, LongFramesOnEitherStationWidenTheReachByWhatTheOwnerCoversInThem)
{
    // At 20 units/s with 300 ms of lag: 6 units and the slack of 0.5, plus
    // 20 units/s times the longest frames of both stations' last 400 ms.
    const auto sample = [](int owner, double x, int frame, int longest) {
        return StationRun{ParseRaceLog("POS t=2000 pod=1 owner=" + std::to_string(owner) + " x=" + std::to_string(x) +
                                       " y=0 z=0 vx=" + (owner ? "20" : "0") + " vy=0 vz=0 f=" +
                                       std::to_string(frame) + " g=" + std::to_string(longest) + "\n"),
                          {}};
    };
    struct Case {
        int ownerFrame, ownerLongest, remoteFrame, remoteLongest;
        double remoteX;
        bool within;
    } const cases[] = {
        {20, 20, 20, 20, 93.1, true},      // 6.9 behind with short frames: 7.3 allowed
        {20, 20, 20, 20, 92.6, false},
        {20, 200, 250, 250, 84.6, true},   // 15.4 behind after frames of 200 and 250 ms: 15.5 allowed
        {20, 200, 250, 250, 84.4, false},
        {250, 250, 20, 200, 115.4, true},  // ahead: the owner's long frame held its pod back
        {250, 250, 20, 200, 115.6, false},
    };
    for (const Case& c : cases) {
        const auto failures = CheckPositions({sample(1, 100, c.ownerFrame, c.ownerLongest),
                                              sample(0, c.remoteX, c.remoteFrame, c.remoteLongest)},
                                             0.300, 0.5);
        EXPECT_EQ(failures.empty(), c.within) << c.remoteX << (failures.empty() ? "" : ": " + failures[0]);
    }
}

TEST(RaceLogCheck, ACopyRunsAtItsOwnersLastPaceWhileItBrakesAndDeadPodsAreNotCompared)
{
    const auto sample = [](int owner, double x, double vx, int dead) {
        return StationRun{ParseRaceLog("POS t=2000 pod=1 owner=" + std::to_string(owner) + " x=" + std::to_string(x) +
                                       " y=0 z=0 vx=" + std::to_string(vx) + " vy=0 vz=0 f=20 g=20 dead=" +
                                       std::to_string(dead) + "\n"),
                          {}};
    };
    // The owner slowed to 2 units/s; its copy still runs at 20: 300 ms and
    // two frames of 20 ms at 20 units/s, and the slack, make 7.3 units.
    EXPECT_TRUE(CheckPositions({sample(1, 100, 2, 0), sample(0, 107.2, 20, 0)}, 0.300, 0.5).empty());
    EXPECT_FALSE(CheckPositions({sample(1, 100, 2, 0), sample(0, 107.4, 20, 0)}, 0.300, 0.5).empty());
    EXPECT_FALSE(CheckPositions({sample(1, 100, 2, 0), sample(0, 107.2, 2, 0)}, 0.300, 0.5).empty());
    // Dead in either view: not compared, so nothing was.
    for (const auto& [ownerDead, copyDead] : {std::pair{1, 0}, {0, 1}, {1, 1}}) {
        const auto failures = CheckPositions({sample(1, 100, 20, ownerDead), sample(0, 150, 0, copyDead)}, 0.300, 0.5);
        ASSERT_EQ(failures.size(), 1u);
        EXPECT_NE(failures[0].find("no remote pod"), std::string::npos);
    }
}

TEST(RaceLogCheck, ComparesOnceTheLastPodHasBeenUnderWayForAWholeSecond)
{
    // Pod 1 leaves the grid in second 9, pod 2 in second 10: seconds 10 and
    // 11 are not compared, second 12 is.
    const StationRun first = {ParseRaceLog("POS t=9000 pod=1 owner=1 x=10 y=0 z=0 vx=30 vy=0 vz=0 d150=4 d300=8\n"
                                           "POS t=10000 pod=1 owner=1 x=40 y=0 z=0 vx=30 vy=0 vz=0 d150=4 d300=8\n"
                                           "POS t=11000 pod=1 owner=1 x=70 y=0 z=0 vx=30 vy=0 vz=0 d150=4 d300=8\n"
                                           "POS t=12000 pod=1 owner=1 x=100 y=0 z=0 vx=30 vy=0 vz=0 d150=4 d300=8\n"
                                           "POS t=10000 pod=2 owner=0 x=0 y=0 z=0 vx=0 vy=0 vz=0\n"),
                              {}};
    const StationRun second = {ParseRaceLog("POS t=9000 pod=2 owner=1 x=0 y=0 z=0 vx=0 vy=0 vz=0 d150=0 d300=0\n"
                                            "POS t=10000 pod=2 owner=1 x=9 y=0 z=0 vx=30 vy=0 vz=0 d150=4 d300=8\n"
                                            "POS t=10000 pod=1 owner=0 x=20 y=0 z=0 vx=0 vy=0 vz=0\n"),
                               {}};
    StationRun late = second;
    late.samples.push_back(ParseRaceLog("POS t=11000 pod=1 owner=0 x=50 y=0 z=0 vx=0 vy=0 vz=0\n")[0]);
    late.samples.push_back(ParseRaceLog("POS t=12000 pod=1 owner=0 x=99 y=0 z=0 vx=0 vy=0 vz=0\n")[0]);
    EXPECT_TRUE(CheckPositions({first, late}, 0.150, 0.5).empty());
    late.samples.back().x = 50;
    EXPECT_EQ(CheckPositions({first, late}, 0.150, 0.5).size(), 1u);
}

TEST(RaceLogCheck, PassesOverStalledFramesHoweverManyAndJudgesTheRest)
{
    // The owner's frame came 400 ms after the one before: not held to 150 ms.
    const auto owner = [](uint64_t t, double x, int frame) {
        return ParseRaceLog("POS t=" + std::to_string(t) + " pod=1 owner=1 x=" + std::to_string(x) +
                            " y=0 z=0 vx=20 vy=0 vz=0 d150=3 d300=6 f=" + std::to_string(frame) + "\n");
    };
    // Under way from second 0; the owner's frame at 2000 came after a stall.
    StationRun owners{owner(500, 90, 20), {}};
    owners.samples.push_back(owner(2000, 100, 400)[0]);
    StationRun remotes = Remote(2000, 110);
    const auto alone = CheckPositions({owners, remotes}, 0.150, 0.5);
    ASSERT_EQ(alone.size(), 1u) << "only the stalled pair: nothing judged";
    EXPECT_NE(alone[0].find("no remote pod could be compared"), std::string::npos) << alone[0];
    EXPECT_NE(alone[0].find("1 comparisons fell on stalled frames"), std::string::npos) << alone[0];
    // So is a sample whose own frame was short when a stall came just before it.
    const std::vector<PodSample> after = ParseRaceLog(
        "POS t=2000 pod=1 owner=1 x=100 y=0 z=0 vx=20 vy=0 vz=0 d150=3 d300=6 f=20 g=400\n");
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(after[0].stallMs, 400);
    const StationRun recovering{{owners.samples[0], after[0]}, {}};
    EXPECT_EQ(CheckPositions({recovering, remotes}, 0.150, 0.5).size(), 1u);
    // Three stalled pairs of four, as a loaded machine makes them: the fourth
    // is judged, and passes within reach.
    for (uint64_t t : {3000, 4000, 5000}) {
        const auto more = owner(t, 100 + double(t) / 50, t == 5000 ? 20 : 400);
        owners.samples.insert(owners.samples.end(), more.begin(), more.end());
        const auto seen = Remote(t, 100 + double(t) / 50 + (t == 5000 ? 0 : 30)).samples;
        remotes.samples.insert(remotes.samples.end(), seen.begin(), seen.end());
    }
    EXPECT_TRUE(CheckPositions({owners, remotes}, 0.150, 0.5).empty());
    remotes.samples.back().x += 10;
    const auto beyond = CheckPositions({owners, remotes}, 0.150, 0.5);
    ASSERT_EQ(beyond.size(), 1u);
    EXPECT_NE(beyond[0].find("pod 1 at 5000 ms"), std::string::npos) << beyond[0];
}

TEST(RaceLogCheck, ResultsMustAgreeOnTimesAndOnWhoFinished)
{
    const auto run = [](const std::string& text) { return StationRun{{}, ParseResults(text)}; };
    const std::string ranked = "NETRACE result rank=1 time=0:01:00.00 name=Alpha\n"
                               "NETRACE result rank=2 time=DID NOT FINISH name=Beta Two\n";
    const auto read = ParseResults(ranked);
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[1].time, "DID NOT FINISH");
    EXPECT_EQ(read[1].name, "Beta Two");
    // A station that lost shows only its own result.
    EXPECT_TRUE(CheckResults({run(ranked), run("NETRACE result rank=1 time=DID NOT FINISH name=Beta Two\n")}).empty());
    EXPECT_TRUE(CheckResults({run(ranked), run(ranked)}).empty());
    EXPECT_EQ(CheckResults({run(ranked), run("NETRACE result rank=1 time=0:01:03.20 name=Beta Two\n")}).size(), 1u);
    EXPECT_EQ(CheckResults({run(ranked), run("")}).size(), 1u);
    // A finisher behind a player who did not finish; a time of nothing.
    const struct {
        const char* ranking;
        size_t faults;
    } orders[] = {
        {"NETRACE result rank=1 time=DID NOT FINISH name=Beta\nNETRACE result rank=2 time=0:01:00.00 name=Alpha\n", 1},
        {"NETRACE result rank=1 time=0:01:00.00 name=Alpha\nNETRACE result rank=2 time=0:00:00.00 name=Beta\n", 1},
        {"NETRACE result rank=1 time=0:01:03.10 name=Beta\nNETRACE result rank=2 time=0:01:00.00 name=Alpha\n", 0},
    };
    for (const auto& o : orders) EXPECT_EQ(CheckResults({run(o.ranking)}).size(), o.faults) << o.ranking;
    // A station that lost shows its own player, not another station's.
    StationRun beta = run("NETRACE result rank=1 time=DID NOT FINISH name=Beta Two\n");
    beta.player = "Beta Two";
    EXPECT_TRUE(CheckResults({run(ranked), beta}).empty());
    beta.player = "Gamma";
    EXPECT_EQ(CheckResults({run(ranked), beta}).size(), 1u);
}

// The winner's station ranks the finishers in the order it saw their pods
// stop, whatever the race times each station counted from its own start say.
TEST(RaceLogCheck, FinishersRankInTheOrderTheirPodsStoppedInTheRankingStationsView)
{
    const auto station = [](int pod, const std::string& player, const std::string& stops, const std::string& results) {
        const std::string log = "POS t=1000 pod=" + std::to_string(pod) + " owner=1 x=0 y=0 z=0 vx=0 vy=0 vz=0\n" + stops;
        return StationRun{ParseRaceLog(log), ParseResults(results), player, ParsePodStops(log)};
    };
    const std::string stops = "STOP t=20000 pod=1 owner=1 lap=1 rank=1\n"
                              "STOP t=20043 pod=3 owner=0 lap=1 rank=2\n"
                              "STOP t=20090 pod=2 owner=0 lap=1 rank=3\n";
    const StationRun beta = station(2, "Beta", "", "NETRACE result rank=1 time=0:00:20.01 name=Beta\n");
    const StationRun cyd = station(3, "Cyd", "", "NETRACE result rank=1 time=0:00:20.12 name=Cyd\n");
    const std::string alphaFirst = "NETRACE result rank=1 time=0:00:20.00 name=Alpha\n";
    // Cyd crossed before Beta here, with the longer time.
    EXPECT_TRUE(CheckResults({station(1, "Alpha", stops,
                                      alphaFirst + "NETRACE result rank=2 time=0:00:20.12 name=Cyd\n"
                                                   "NETRACE result rank=3 time=0:00:20.01 name=Beta\n"),
                              beta, cyd})
                    .empty());
    const auto faults = CheckResults({station(1, "Alpha", stops,
                                              alphaFirst + "NETRACE result rank=2 time=0:00:20.01 name=Beta\n"
                                                           "NETRACE result rank=3 time=0:00:20.12 name=Cyd\n"),
                                      beta, cyd});
    ASSERT_EQ(faults.size(), 1u);
    EXPECT_NE(faults[0].find("Cyd, whose pod stopped with rank 2"), std::string::npos) << faults[0];
}

// A station names its player the winner by its pod's place as it stopped in
// the station's own view, the only thing it knew: here Pilot2's finish
// reached station 1 over two seconds after Pilot1's own, and Pilot2's race
// time is the faster, counted from a later start. Station 1 ranks as it saw
// the pods stop.
TEST(RaceLogCheck, AStationWinsByItsPodsPlaceInItsOwnViewNotByTheRaceTimes)
{
    const std::string ranking = "NETRACE result rank=1 time=0:00:48.67 name=Pilot2\n"
                                "NETRACE result rank=2 time=0:00:50.84 name=Pilot1\n";
    const std::string ownFirst = "NETRACE result rank=1 time=0:00:50.84 name=Pilot1\n"
                                 "NETRACE result rank=2 time=0:00:48.67 name=Pilot2\n";
    const auto station1 = [&](int ownRank, bool ranked) {
        const std::string log = "LAP t=56648 pod=1 owner=1 lap=3 x=-34.633 z=-39.494\n"
                                "STOP t=56648 pod=1 owner=1 lap=3 rank=" + std::to_string(ownRank) + "\n"
                                "STATION t=56715 station=1 event=stopped player=1 silence=0 out=0\n"
                                "LAP t=58902 pod=2 owner=0 lap=3 x=-34.475 z=-36.135\n"
                                "STOP t=58902 pod=2 owner=0 lap=3 rank=" + std::to_string(3 - ownRank) + "\n";
        return StationRun{ParseRaceLog(log),
                          ParseResults(!ranked        ? "NETRACE result rank=1 time=0:00:50.84 name=Pilot1\n"
                                       : ownRank == 1 ? ownFirst
                                                      : ranking),
                          "Pilot1", ParsePodStops(log)};
    };
    // Station 2 saw its own pod stop first as well, and ranked alike.
    const StationRun station2{{}, ParseResults(ranking), "Pilot2",
                              ParsePodStops("STOP t=56320 pod=2 owner=1 lap=3 rank=1\n"
                                            "STOP t=56700 pod=1 owner=0 lap=3 rank=2\n")};
    const struct {
        int ownRank;
        bool ranked;
        size_t faults;
    } cases[] = {
        {1, true, 0},   // first in its view, however late the other finish came
        {2, true, 1},   // second in its view, yet it ranked as the winner
        {1, false, 1},  // first in its view, yet it lost
        {2, false, 0},
    };
    for (const auto& c : cases) {
        const auto faults = CheckResults({station1(c.ownRank, c.ranked), station2});
        EXPECT_EQ(faults.size(), c.faults) << c.ownRank << " " << c.ranked << (faults.empty() ? "" : ": " + faults[0]);
    }
    // A log without its pod's STOP line says nothing of the place.
    StationRun unplaced = station1(2, true);
    unplaced.stops.clear();
    EXPECT_TRUE(CheckResults({unplaced, station2}).empty());
    // The line read back, beside the others; a malformed one skipped.
    const auto stops = ParsePodStops("POS t=1 pod=1 owner=1 x=0 y=0 z=0 vx=0 vy=0 vz=0\n"
                                     "STOP t=70123 pod=4 owner=0 lap=3 rank=2\nSTOP t=1 pod=x\n");
    ASSERT_EQ(stops.size(), 1u);
    EXPECT_EQ(stops[0].timeMs, 70123u);
    EXPECT_EQ(stops[0].pod, 4);
    EXPECT_FALSE(stops[0].owner);
    EXPECT_EQ(stops[0].lap, 3);
    EXPECT_EQ(stops[0].rank, 2);
}

TEST(RaceLogCheck, AFailedOrLeavingStationIsReportedAndItsPlayerMarkedOut)
{
    const std::string other = "STATION t=1 station=9 event=failed player=2 silence=5100 out=1\n";
    const struct {
        const char* log;
        size_t faults;
    } cases[] = {
        {"STATION t=30000 station=7 event=failed player=3 silence=5120 out=1\n", 0},
        {"STATION t=30000 station=7 event=failed player=3 silence=2200 out=1\n", 0},  // its port unreachable
        {"STATION t=30000 station=7 event=failed player=3 silence=5120 out=0\n", 1},
        {"STATION t=30000 station=7 event=left player=3 silence=5120 out=1\n", 1},  // left is not failed
        {"STATION t=30000 station=7 event=failed player=3 silence=x out=1\n", 1},   // unreadable
        // Long after it, with the station's frames short meanwhile.
        {"POS t=28000 pod=1 owner=1 x=0 y=0 z=0 vx=0 vy=0 vz=0 f=30 g=40\n"
         "STATION t=30000 station=7 event=failed player=3 silence=9000 out=1\n", 1},
        // 2.4 s late, with a frame of 1.6 s in the silence: the station was
        // starved, its kit's check came late, and it knew no sooner.
        {"POS t=28000 pod=1 owner=1 x=0 y=0 z=0 vx=0 vy=0 vz=0 f=30 g=1600\n"
         "STATION t=30000 station=7 event=failed player=3 silence=7400 out=1\n", 0},
        {"POS t=31000 pod=1 owner=1 x=0 y=0 z=0 vx=0 vy=0 vz=0 f=1600 g=1600\n"
         "STATION t=30000 station=7 event=failed player=3 silence=7400 out=1\n", 0},  // the frame it fell in
        // That stall came before the silence began: it delayed nothing.
        {"POS t=21000 pod=1 owner=1 x=0 y=0 z=0 vx=0 vy=0 vz=0 f=30 g=1600\n"
         "STATION t=30000 station=7 event=failed player=3 silence=7400 out=1\n", 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CheckFailureReported(ParseStationEvents(other + c.log), ParseRaceLog(c.log), 3, 5000).size(),
                  c.faults)
            << c.log;
    const struct {
        const char* log;
        size_t faults;
    } leaves[] = {
        {"STATION t=30000 station=7 event=left player=3 silence=40 out=1\n", 0},
        {"STATION t=30000 station=7 event=left player=3 silence=40 out=0\n", 1},
        {"STATION t=30000 station=7 event=failed player=3 silence=5120 out=1\n", 1},  // its goodbye lost
        {"", 1},
    };
    for (const auto& c : leaves)
        EXPECT_EQ(CheckLeaveReported(ParseStationEvents(other + c.log), 3).size(), c.faults) << c.log;
    EXPECT_EQ(OwnPlayer(ParseRaceLog("POS t=1 pod=2 owner=0 x=0 y=0 z=0 vx=0 vy=0 vz=0\n"
                                     "POS t=1 pod=4 owner=1 x=0 y=0 z=0 vx=0 vy=0 vz=0\n")),
              4);
}
