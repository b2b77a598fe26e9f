// Network races between station programs: the start handshakes, game events
// and pod states kept in step, and the rankings every station computes.
#include <sstream>
#include <thread>

#include "RaceSession.h"

using namespace netplaytest;

namespace {

void FourPlayers(RaceSession& session)
{
    ASSERT_TRUE(session.Host("Hosty"));
    for (const char* name : {"Ada", "Bob", "Cyd"}) ASSERT_TRUE(session.Join(name)) << name;
}

// Several races of one game: each station's race and game rankings equal the
// ones computed here.
void RaceAndRank(RaceSession& session, const std::vector<std::vector<RaceResult>>& races)
{
    for (const auto& results : races) {
        session.Start();
        const std::string expected = session.ExpectedRace(results);
        const auto rankings = session.Finish(results);
        for (size_t i = 0; i < rankings.size(); ++i)
            EXPECT_EQ(rankings[i], expected) << "race ranking of " << session.Players()[i].name;
        const std::string totals = session.ExpectedTotals(results);
        for (const std::string& t : session.Totals()) EXPECT_EQ(t, totals);
        session.End();
    }
}

const std::vector<std::vector<RaceResult>> kSoloRaces = {
    // everybody finishes, a tie between two
    {{61000, 0, 1, false}, {59000, 0, 0, false}, {70000, 0, 2, false}, {59000, 0, 0, false}},
    // two pods die
    {{50000, 0, 0, true}, {80000, 0, 0, false}, {20000, 0, 0, true}, {75000, 0, 1, false}},
    // nobody finishes
    {{30000, 0, 0, true}, {45000, 0, 0, true}, {45000, 0, 0, true}, {10000, 0, 0, true}},
};

const std::vector<std::vector<RaceResult>> kFlagRaces = {
    {{60000, 9000, 0, false}, {60000, 21000, 0, true}, {60000, 4000, 0, false}, {60000, 21000, 0, false}},
    {{60000, 0, 0, false}, {60000, 0, 0, false}, {60000, 0, 0, false}, {60000, 30000, 0, false}},
};

}  // namespace

TEST(RaceStations, TheHostDealsPositionsAndEventsAndStatesReachEveryOtherStationOnceInOrder)
{
    NETPLAY_RIG(rig, 0);
    RaceSession session(rig, kGameSolo);
    FourPlayers(session);
    const auto raceStart = std::chrono::steady_clock::now();
    const std::string positions = session.Start();
    std::vector<std::string> dealt;
    std::istringstream in(positions);
    for (std::string p; std::getline(in, p, ',');) dealt.push_back(p);
    std::sort(dealt.begin(), dealt.end());
    EXPECT_EQ(dealt, (std::vector<std::string>{"1", "2", "3", "4"})) << positions;
    auto& players = session.Players();
    for (size_t i = 0; i < players.size(); ++i) EXPECT_EQ(players[i].number, int(i + 1));

    // Each station lists itself first, then the three others.
    for (RacePlayer& p : players) {
        const std::string listed = Field(p.station->Ask("playerat", "PLAYERAT"), "list");
        EXPECT_EQ(listed.substr(0, p.name.size() + 1), p.name + ":") << listed;
        for (RacePlayer& other : players)
            EXPECT_NE(listed.find(other.name + ":"), std::string::npos) << listed;
        EXPECT_EQ(std::count(listed.begin(), listed.end(), ','), 3) << listed;
    }

    // Player 2 (Ada) queues one event of each kind the others replay.
    NodeProcess& ada = *players[1].station;
    const char* events[] = {"1 2 0 1 0", "2 0 0 0 0", "7 0 0 9 0", "5 2 0 0 0", "6 3 0 0 0", "1 2 0 2 0", "9 0 0 0 0"};
    for (const char* e : events) EXPECT_EQ(ada.Ask(std::string("event ") + e, "EVENT"), "EVENT queued=1");
    // Its pod's states, one per frame, tagged 1 to 30, while the others run
    // their frames too; its player pauses from the 21st on.
    std::vector<std::string> logs(players.size());
    auto othersFrame = [&](int ms) {
        for (size_t i = 0; i < players.size(); ++i)
            if (i != 1) players[i].station->Command("frames 1 " + std::to_string(ms));
        for (size_t i = 0; i < players.size(); ++i)
            if (i != 1) {
                players[i].station->Take("FRAMES");
                const std::string log = Field(players[i].station->Ask("log", "LOG"), "list");
                if (!log.empty()) logs[i] += (logs[i].empty() ? "" : "|") + log;
            }
    };
    for (int tag = 1; tag <= 30; ++tag) {
        ada.Ask("podstate " + std::to_string(tag) + (tag > 20 ? " 1" : " 0"), "PODSTATE");
        ada.Ask("frames 1 10", "FRAMES");
        othersFrame(0);
    }
    for (int frame = 0; frame < 20; ++frame) othersFrame(20);
    // Every state came in the race, however slowly the machine ran it: no
    // interval between two is longer.
    const auto racedMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - raceStart).count();
    const std::string expected =
        "ChangeModule_POD_NET2_1|ActivateModule_POD_NET2|SetDamageWord_POD_NET2_9|SetModuleState_POD_NET2_3|"
        "UpdatePod_POD_NET2|ChangeModule_POD_NET2_2";
    for (size_t i = 0; i < players.size(); ++i) {
        if (i == 1) continue;
        NodeProcess& s = *players[i].station;
        EXPECT_EQ(logs[i], expected) << players[i].name;

        // One state a frame at most, later ones in later frames, the first
        // with a zero interval.
        const std::string applied = s.Ask("applied 2", "APPLIED");
        std::vector<int> tags, intervals;
        std::istringstream t(Field(applied, "tags")), v(Field(applied, "intervals"));
        for (std::string x; std::getline(t, x, ',');) tags.push_back(std::stoi(x));
        for (std::string x; std::getline(v, x, ',');) intervals.push_back(std::stoi(x));
        ASSERT_FALSE(tags.empty()) << applied;
        EXPECT_EQ(tags.back(), 30) << applied;
        EXPECT_TRUE(std::is_sorted(tags.begin(), tags.end()) &&
                    std::adjacent_find(tags.begin(), tags.end()) == tags.end())
            << applied;
        if (tags.front() == 1) {
            EXPECT_EQ(intervals.front(), 0) << applied;
        }
        for (int ms : intervals) EXPECT_LE(ms, racedMs + 1) << applied;
        // A paused player's pod stands in the others' race.
        std::istringstream m(Field(applied, "moving"));
        size_t k = 0;
        for (std::string x; std::getline(m, x, ',') && k < tags.size(); ++k)
            EXPECT_EQ(x, tags[k] > 20 ? "0" : "1") << "state " << tags[k] << ": " << applied;
    }
}

TEST(RaceStations, RankingsForSoloRacesWithEverybodySomeAndNobodyFinishing)
{
    NETPLAY_RIG(rig, 0);
    RaceSession session(rig, kGameSolo);
    FourPlayers(session);
    RaceAndRank(session, kSoloRaces);
}

TEST(RaceStations, RankingsForFlagAndFoxGamesFollowTheFlagTime)
{
    for (int type : {kGameFlag, kGameFox}) {
        NETPLAY_RIG(rig, 0);
        RaceSession session(rig, type);
        FourPlayers(session);
        RaceAndRank(session, kFlagRaces);
    }
}

// Every station's kit loses 5 % of its datagrams and delays the rest: the
// reliable channels deliver everything all the same.
TEST(RaceStations, TheSameRankingsAtFivePercentLossWithLatency)
{
    NETPLAY_RIG(rig, 0);
    RaceSession session(rig, kGameSolo, {"--loss", "0.05", "--latency", "30", "--jitter", "10"});
    FourPlayers(session);
    RaceAndRank(session, {kSoloRaces[1]});
}

// A station that never answers the start handshakes is waited for 15 s at
// each, and the others race without it. Mute said it was ready before the
// start, so the host sits out one of its two waits (for the replies to its
// start), not both, whatever the machine's speed.
TEST(RaceStations, AStationThatNeverAnswersIsLeftOutAfter15Seconds)
{
    NETPLAY_RIG(rig, 0);
    RaceSession session(rig, kGameSolo);
    ASSERT_TRUE(session.Host("Hosty"));
    ASSERT_TRUE(session.Join("Ada"));
    ASSERT_TRUE(session.Join("Mute"));
    auto& players = session.Players();
    NodeProcess& host = *players[0].station;
    NodeProcess& ada = *players[1].station;
    for (size_t i = 1; i < 3; ++i) players[i].station->Ask("clientready", "CLIENTREADY");
    const auto started = std::chrono::steady_clock::now();
    host.Command("gameinit");
    ada.Ask("racewait start 20000", "RACEWAITED");
    ada.Ask("gameinit", "GAMEINIT");
    EXPECT_EQ(Field(host.Take("GAMEINIT", std::chrono::seconds(40)), "stations"), "3");
    const auto waited = std::chrono::steady_clock::now() - started;
    EXPECT_GE(waited, std::chrono::seconds(15));
    EXPECT_LT(waited, std::chrono::seconds(30));

    host.Command("ready 0");
    ada.Command("ready 0");
    EXPECT_EQ(host.Take("READY", std::chrono::seconds(40)), "READY running=1 stations=3");
    EXPECT_EQ(ada.Take("READY", std::chrono::seconds(40)), "READY running=1 stations=3");

    // The two race on.
    EXPECT_EQ(ada.Ask("event 7 0 0 3 0", "EVENT"), "EVENT queued=1");
    ada.Ask("frames 1 0", "FRAMES");
    std::string log;
    for (int i = 0; i < 100 && log.empty(); ++i) {
        host.Ask("frames 1 20", "FRAMES");
        log = Field(host.Ask("log", "LOG"), "list");
    }
    EXPECT_EQ(log, "SetDamageWord_POD_NET2_3");
}

// The host hangs and sends no results, a joiner leaves before sending its
// own: the two winners wait their 15 s and rank each other first, then the
// host and the leaver, who did not finish, never a station without results
// first.
TEST(RaceStations, StationsThatSendNoResultsRankAfterTheFinishers)
{
    NETPLAY_RIG(rig, 0);
    RaceSession session(rig, kGameSolo);
    FourPlayers(session);
    session.Start();
    auto& players = session.Players();
    const RacePlayer host = players[0], ada = players[1], bob = players[2];
    session.LeaveLast();
    for (const RacePlayer& p : {ada, bob}) {
        bool left = false;
        for (int i = 0; i < 200 && !left; ++i) {
            left = Field(p.station->Ask("flags", "FLAGS"), "stations") == "3";
            if (!left) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        ASSERT_TRUE(left) << p.name;
    }
    // Both saw Bob's pod cross the line first, then Ada's.
    for (const RacePlayer& p : {ada, bob}) {
        p.station->Ask("standing " + std::to_string(bob.number) + " 1 1", "STANDING");
        p.station->Ask("standing " + std::to_string(ada.number) + " 1 2", "STANDING");
    }
    ada.station->Command("finish 52000 0 0 1");
    bob.station->Command("finish 47000 0 0 1");
    for (const RacePlayer& p : {ada, bob})
        EXPECT_EQ(p.station->Take("FINISHED", std::chrono::seconds(40)), "FINISHED results=1") << p.name;
    // Those without results did not finish, and take just over the longest
    // race time into their totals.
    const std::string expected =
        "Bob:47000:0:47000:0,Ada:52000:0:52000:0,Hosty:0:0:52001:0,Cyd:0:0:52001:0";
    for (const RacePlayer& p : {ada, bob}) EXPECT_EQ(Field(p.station->Ask("rank", "RANK"), "list"), expected) << p.name;
    // So the game ranks them behind the slowest finisher, not level with it.
    EXPECT_EQ(Field(ada.station->Ask("totals", "TOTALS"), "list"),
              "Bob:47000:0:47000:0,Ada:52000:0:52000:0,Cyd:0:0:52001:0,Hosty:0:0:52001:0");
}
