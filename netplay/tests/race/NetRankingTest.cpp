// Race and game rankings: each case gives what one station knew at the race's
// end (the results that came, how it saw each pod end the race) and the
// order and totals it must give.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "netplay/NetRanking.h"

using namespace netplay;

namespace {

// One record as the race's end leaves it: its results (when they came, the
// sender's total counts its own pod time) and how this station saw its pod.
struct Player {
    int32_t podTime;
    bool resultsIn;
    bool finished;    // its pod ran the laps here
    int32_t place;    // its rank here, 0 without a pod
    int32_t totalBefore = 0;  // its total over the races before
    int32_t netTime = 0;
};

std::vector<TNetPlayerInfo> Records(const std::vector<Player>& players, uint32_t* resultsIn)
{
    std::vector<TNetPlayerInfo> r(kMaxPlayers);
    *resultsIn = 0;
    for (size_t i = 0; i < players.size(); ++i) {
        const Player& p = players[i];
        r[i] = TNetPlayerInfo{};
        r[i].results[kResultPodTime] = p.resultsIn ? p.podTime : 0;
        r[i].results[kResultNetTime] = p.netTime;
        r[i].results[kResultTotalPodTime] = p.totalBefore + (p.resultsIn ? p.podTime : 0);
        r[i].results[kResultTotalNetTime] = p.netTime;
        r[i].finished = p.finished;
        r[i].place = p.place;
        if (p.resultsIn) *resultsIn |= 1u << i;
    }
    return r;
}

std::vector<int> Table(const int32_t rankTable[kMaxPlayers], size_t n)
{
    std::vector<int> t;
    for (size_t r = 0; r < n && rankTable[r] >= 0; ++r) t.push_back(rankTable[r]);
    return t;
}

}  // namespace

TEST(NetRanking, FinishersRankInTheOrderTheyCrossedAndTheOthersCountTheLongestRaceTime)
{
    struct Case {
        const char* what;
        std::vector<Player> players;
        std::vector<int> order;           // record per rank
        std::vector<int32_t> totals;      // per record, after the race
        std::vector<bool> finished;       // per record
    } cases[] = {
        {"everybody finishes, in the order of the line, not of the times each station counted",
         {{61000, true, true, 2, 1000}, {61020, true, true, 1, 2000}, {70000, true, true, 3}},
         {1, 0, 2},
         {62000, 63020, 70000},
         {true, true, true}},
        {"a player who gave the race up 6 s in ranks behind the finisher and counts just over its time",
         {{6170, true, false, 2, 30000}, {24070, true, true, 1, 26000}},
         {1, 0},
         {30000 + 24071, 26000 + 24070},
         {false, true}},
        {"a station that left, or was cut off, sent nothing: it counts the stand-in on the totals it had",
         {{0, false, false, 0, 40000}, {25000, true, true, 1, 50000}, {0, false, true, 2, 45000}},
         {1, 2, 0},
         {40000 + 25001, 75000, 45000 + 25001},
         {false, true, false}},
        {"a player still racing when the race ended counts its own longer race",
         {{24000, true, true, 1}, {86000, true, false, 2}, {6000, true, false, 3}},
         {0, 1, 2},
         {24000, 86001, 86001},
         {true, false, false}},
        {"a finisher seen without a place follows those seen crossing; finishers go before any place",
         {{30000, true, true, 0}, {9000, true, false, 1}, {29000, true, true, 2}},
         {2, 0, 1},
         {30000, 30001, 29000},
         {true, false, true}},
        {"nobody finished: the places as the race ended",
         {{30000, true, false, 3}, {45000, true, false, 1}, {45000, true, false, 2}},
         {1, 2, 0},
         {45001, 45001, 45001},
         {false, false, false}},
        {"a time that is no finish is not one, whatever the pod did",
         {{0, true, true, 1}, {-5, true, true, 2}, {60000, true, true, 3}},
         {2, 0, 1},
         {60001, 60001, 60000},
         {false, false, true}},
    };
    for (const Case& c : cases) {
        uint32_t in = 0;
        auto records = Records(c.players, &in);
        int32_t table[kMaxPlayers];
        uint32_t localTotal = 0;
        RankRace(records.data(), int(c.players.size()), false, in, table, 0, &localTotal);
        EXPECT_EQ(Table(table, c.players.size()), c.order) << c.what;
        for (size_t i = 0; i < c.players.size(); ++i) {
            EXPECT_EQ(records[i].results[kResultTotalPodTime], c.totals[i]) << c.what << ", record " << i;
            EXPECT_EQ(records[i].finished != 0, c.finished[i]) << c.what << ", record " << i;
            EXPECT_EQ(records[c.order[i]].rank, int32_t(i + 1)) << c.what;
        }
        EXPECT_EQ(localTotal, uint32_t(records[0].finished ? 0 : records[0].results[kResultTotalPodTime])) << c.what;
    }
}

TEST(NetRanking, FlagGamesRankTheLongestPossessionFirstTheLaterRecordOnATie)
{
    uint32_t in = 0;
    auto records = Records({{1, true, false, 3, 0, 5000},
                            {1, true, false, 1, 0, 7000},
                            {1, true, false, 2, 0, 7000},
                            {1, false, false, 0, 0, 100}},
                           &in);
    int32_t table[kMaxPlayers];
    RankRace(records.data(), 4, true, in, table, 0, nullptr);
    EXPECT_EQ(Table(table, 4), (std::vector<int>{2, 1, 0, 3}));
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(records[i].finished) << i;
    EXPECT_EQ(records[0].results[kResultTotalPodTime], 1);
}

// What the station of a player who did not finish counts for itself, once
// the others' results are in, is what the winner's station counts for it.
TEST(NetRanking, TheNonFinishersOwnStationCountsWhatTheWinnerCounts)
{
    const std::vector<Player> race = {{6170, true, false, 2, 30000}, {24070, true, true, 1, 26000}};
    uint32_t in = 0;
    auto winner = Records(race, &in);
    int32_t table[kMaxPlayers];
    RankRace(winner.data(), 2, false, in, table, 1, nullptr);
    auto own = Records(race, &in);
    CountStandIn(own[0], true, RaceStandIn(own.data(), 2, in));
    EXPECT_EQ(own[0].results[kResultTotalPodTime], winner[0].results[kResultTotalPodTime]);
    EXPECT_EQ(RaceStandIn(own.data(), 2, 0), 0);
    // A received time past any finish counts as the longest finish.
    own[1].results[kResultPodTime] = INT32_MAX;
    EXPECT_EQ(RaceStandIn(own.data(), 2, in), kMaxFinishTimeMs);
}

TEST(NetRanking, TotalRankingsPutRecordsWithoutAFinishingTotalLastInRecordOrder)
{
    uint32_t in = 0;
    auto records = Records({{0, false, false, 0, 1500000000, 300},
                            {0, false, false, 0, 90000, 100},
                            {0, false, false, 0, 2000000000, 300},
                            {0, false, false, 0, 90000, 50}},
                           &in);
    records[1].rank = 4;  // ranks of the race are replaced
    int32_t table[kMaxPlayers];
    RankTotal(records.data(), 4, false, table);
    EXPECT_EQ(Table(table, 4), (std::vector<int>{3, 1, 0, 2}));
    RankTotal(records.data(), 4, true, table);
    EXPECT_EQ(Table(table, 4), (std::vector<int>{2, 0, 1, 3}));
}

TEST(NetRanking, APlayerWhoDidNotFinishTheFirstRaceRanksBehindItsFinishersInTheGame)
{
    // The winner's own record first, the joiner gave up; a third station
    // went and sent nothing.
    uint32_t in = 0;
    auto records = Records({{23580, true, true, 1}, {5000, true, false, 2}, {0, false, false, 0}}, &in);
    int32_t table[kMaxPlayers];
    RankRace(records.data(), 3, false, in, table, 0, nullptr);
    RankTotal(records.data(), 3, false, table);
    EXPECT_EQ(Table(table, 3), (std::vector<int>{0, 2, 1}));
    EXPECT_GT(records[1].results[kResultTotalPodTime], records[0].results[kResultTotalPodTime]);
}
