// Race and game rankings: each case's expected order is computed here by
// sorting, independently of the ranking's selection loops.
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <vector>

#include "netplay/NetRanking.h"

using namespace netplay;

namespace {

struct Player {
    int32_t podTime;
    int32_t netTime;
    bool out;
    int32_t totalPodTime = 0;
    int32_t totalNetTime = 0;
};

std::vector<TNetPlayerInfo> Records(const std::vector<Player>& players)
{
    std::vector<TNetPlayerInfo> r(kMaxPlayers);
    for (size_t i = 0; i < players.size(); ++i) {
        r[i] = TNetPlayerInfo{};
        r[i].results[kResultPodTime] = players[i].podTime;
        r[i].results[kResultNetTime] = players[i].netTime;
        r[i].results[kResultTotalPodTime] = players[i].totalPodTime;
        r[i].results[kResultTotalNetTime] = players[i].totalNetTime;
        r[i].out = players[i].out;
    }
    return r;
}

// Record indices sorted by `before`, the later record first among equals.
template <class Before>
std::vector<int> Sorted(std::vector<int> indices, Before before)
{
    std::reverse(indices.begin(), indices.end());
    std::stable_sort(indices.begin(), indices.end(), before);
    return indices;
}

std::vector<int> ExpectedRace(const std::vector<Player>& p, bool flag)
{
    std::vector<int> all(p.size());
    std::iota(all.begin(), all.end(), 0);
    if (flag) return Sorted(all, [&](int a, int b) { return p[a].netTime > p[b].netTime; });
    std::vector<int> finishers, outs, rest;
    for (int i : all) {
        if (p[i].out) outs.push_back(i);
        else if (p[i].podTime >= 1 && p[i].podTime <= kMaxFinishTimeMs) finishers.push_back(i);
        else rest.push_back(i);
    }
    auto order = Sorted(finishers, [&](int a, int b) { return p[a].podTime < p[b].podTime; });
    for (int i : Sorted(outs, [&](int a, int b) { return p[a].podTime > p[b].podTime; })) order.push_back(i);
    order.insert(order.end(), rest.begin(), rest.end());
    return order;
}

std::vector<int> Table(const int32_t rankTable[kMaxPlayers], size_t n)
{
    std::vector<int> t;
    for (size_t r = 0; r < n && rankTable[r] >= 0; ++r) t.push_back(rankTable[r]);
    return t;
}

}  // namespace

TEST(NetRanking, RaceRankingsMatchTheSortedOrderForEveryGameType)
{
    struct Case {
        const char* what;
        bool flag;
        std::vector<Player> players;
    } cases[] = {
        {"three finishers, a tie", false, {{50000, 0, false}, {40000, 0, false}, {40000, 0, false}}},
        {"everybody finishes", false, {{61000, 0, false}, {59000, 0, false}, {70000, 0, false}, {58000, 0, false}}},
        {"nobody finishes", false, {{30000, 0, true}, {45000, 0, true}, {45000, 0, true}}},
        {"finishers and outs", false, {{30000, 0, true}, {80000, 0, false}, {20000, 0, true}, {75000, 0, false}}},
        // A station that sent no results keeps the 0 of the race start.
        {"the host sent no results", false, {{0, 0, false}, {50000, 0, false}, {40000, 0, false}}},
        {"no results beside an out", false, {{41000, 0, false}, {0, 0, false}, {30000, 0, true}, {0, 0, false}}},
        {"a negative time is no finish", false, {{-5, 0, false}, {60000, 0, false}}},
        {"still under way", false, {{2000000000, 0, false}, {0, 0, false}, {60000, 0, false}}},
        {"flag: longest possession first", true, {{1, 9000, false}, {1, 21000, true}, {1, 4000, false}}},
        {"flag: nobody held it", true, {{1, 0, false}, {1, 0, false}}},
        {"fox: a tie", true, {{1, 5000, false}, {1, 7000, false}, {1, 7000, false}, {1, 100, true}}},
    };
    for (const Case& c : cases) {
        auto records = Records(c.players);
        int32_t table[kMaxPlayers];
        uint32_t localTotal = 0;
        RankRace(records.data(), int(c.players.size()), c.flag, table, 0, &localTotal);
        const auto expected = ExpectedRace(c.players, c.flag);
        EXPECT_EQ(Table(table, c.players.size()), expected) << c.what;
        for (size_t r = 0; r < expected.size(); ++r) EXPECT_EQ(records[expected[r]].rank, int32_t(r + 1)) << c.what;
    }
}

TEST(NetRanking, PlayersOutOfTheRaceTakeJustOverTheSlowestFinishersTimeAndNoneWithoutAFinisher)
{
    auto records = Records({{30000, 0, true}, {80000, 0, false}, {20000, 0, true}, {75000, 0, false}});
    int32_t table[kMaxPlayers];
    uint32_t localTotal = 5;
    RankRace(records.data(), 4, false, table, 2, &localTotal);
    EXPECT_EQ(records[0].results[kResultTotalPodTime], 80001);
    EXPECT_EQ(records[2].results[kResultTotalPodTime], 80001);
    EXPECT_EQ(records[1].results[kResultTotalPodTime], 0);
    EXPECT_EQ(localTotal, 80006u);

    records = Records({{30000, 0, true}, {45000, 0, true}});
    localTotal = 5;
    RankRace(records.data(), 2, false, table, 0, &localTotal);
    EXPECT_EQ(records[0].results[kResultTotalPodTime], 0);
    EXPECT_EQ(records[1].results[kResultTotalPodTime], 0);
    EXPECT_EQ(localTotal, 5u);
}

TEST(NetRanking, TotalRankingsPutRecordsWithoutAFinishingTotalLastInRecordOrder)
{
    const std::vector<Player> players = {{0, 0, false, 1500000000, 300},
                                         {0, 0, false, 90000, 100},
                                         {0, 0, false, 2000000000, 300},
                                         {0, 0, false, 90000, 50}};
    auto records = Records(players);
    records[1].rank = 4;  // ranks of the race are replaced
    int32_t table[kMaxPlayers];
    RankTotal(records.data(), 4, false, table);
    EXPECT_EQ(Table(table, 4), (std::vector<int>{3, 1, 0, 2}));
    RankTotal(records.data(), 4, true, table);
    EXPECT_EQ(Table(table, 4), (std::vector<int>{2, 0, 1, 3}));
}

TEST(NetRanking, StationsWithoutResultsNeverRankFirst)
{
    // The first race's results never came from the host: its totals are 0.
    auto records = Records({{0, 0, false, 0, 0}, {52000, 0, false, 52000, 0}, {47000, 0, false, 47000, 0}});
    int32_t table[kMaxPlayers];
    uint32_t localTotal = 47000;
    RankRace(records.data(), 3, false, table, 2, &localTotal);
    EXPECT_EQ(Table(table, 3), (std::vector<int>{2, 1, 0}));
    EXPECT_EQ(records[0].results[kResultTotalPodTime], 0);
    EXPECT_EQ(localTotal, 47000u);
    RankTotal(records.data(), 3, false, table);
    EXPECT_EQ(Table(table, 3), (std::vector<int>{2, 1, 0}));
}

TEST(NetRanking, APlayerWhoLeftTheFirstRaceRanksBehindItsWinnerInTheGame)
{
    // The winner's own record first; the joiner's station went mid-race and
    // sent nothing, so its totals are still the game start's.
    auto records = Records({{23580, 0, false, 23580, 0}, {0, 0, true, 0, 0}});
    int32_t table[kMaxPlayers];
    uint32_t localTotal = 23580;
    RankRace(records.data(), 2, false, table, 0, &localTotal);
    EXPECT_EQ(Table(table, 2), (std::vector<int>{0, 1}));
    RankTotal(records.data(), 2, false, table);
    EXPECT_EQ(Table(table, 2), (std::vector<int>{0, 1}));
    EXPECT_GT(records[1].results[kResultTotalPodTime], records[0].results[kResultTotalPodTime]);
}
