#include "netplay/NetRanking.h"

#include <algorithm>

namespace netplay {
namespace {

// The unranked record that `better` prefers, the later one on a tie; -1 when
// no unranked record passes `admit`.
template <class Admit, class Better>
int Pick(const TNetPlayerInfo* records, int n, Admit admit, Better better)
{
    int best = -1;
    for (int i = 0; i < n; ++i) {
        if (records[i].rank || !admit(records[i])) continue;
        if (best < 0 || !better(records[best], records[i])) best = i;
    }
    return best;
}

void Give(TNetPlayerInfo* records, int index, int32_t* next, int32_t rankTable[kMaxPlayers])
{
    records[index].rank = *next;
    rankTable[*next - 1] = index;
    ++*next;
}

// A pod's race time is at least 1 ms: 0 (as the race start leaves it) or
// less means the station sent no results, which is no finish.
bool Finished(int32_t podTime) { return podTime >= 1 && podTime <= kMaxFinishTimeMs; }

}  // namespace

int32_t RaceStandIn(const TNetPlayerInfo* records, int n, uint32_t resultsIn)
{
    // Received times may be anything: none counts past the longest finish.
    int32_t longest = 0;
    for (int i = 0; i < std::min(n, kMaxPlayers); ++i)
        if (resultsIn & 1u << i)
            longest = std::max(longest, std::min(records[i].results[kResultPodTime], kMaxFinishTimeMs - 1));
    return longest > 0 ? longest + 1 : 0;
}

void CountStandIn(TNetPlayerInfo& record, bool resultsIn, int32_t standIn)
{
    // Received totals may be anything: the sum wraps as the local total does.
    int32_t& total = record.results[kResultTotalPodTime];
    const uint32_t own = resultsIn ? uint32_t(record.results[kResultPodTime]) : 0;
    total = int32_t(uint32_t(total) - own + uint32_t(standIn));
}

void RankRace(TNetPlayerInfo* records, int n, bool flagGame, uint32_t resultsIn, int32_t rankTable[kMaxPlayers],
              int local, uint32_t* localTotal)
{
    if (n > kMaxPlayers) n = kMaxPlayers;
    for (int r = 0; r < kMaxPlayers; ++r) rankTable[r] = -1;
    int32_t next = 1;
    if (flagGame) {
        // a stays ahead of b only with strictly more flag time.
        auto any = [](const TNetPlayerInfo&) { return true; };
        auto more = [](const TNetPlayerInfo& a, const TNetPlayerInfo& b) {
            return a.results[kResultNetTime] > b.results[kResultNetTime];
        };
        for (int i; (i = Pick(records, n, any, more)) >= 0;) Give(records, i, &next, rankTable);
        for (int i = 0; i < n; ++i) records[i].finished = 1;
        return;
    }
    for (int i = 0; i < n; ++i)
        records[i].finished = (resultsIn & 1u << i) && records[i].finished && Finished(records[i].results[kResultPodTime]);
    // Places as this station saw them; none goes after every place.
    auto before = [](const TNetPlayerInfo& a, const TNetPlayerInfo& b) {
        const uint32_t pa = uint32_t(a.place - 1), pb = uint32_t(b.place - 1);
        return pa != pb ? pa < pb : a.finished && a.results[kResultPodTime] < b.results[kResultPodTime];
    };
    auto finisher = [](const TNetPlayerInfo& r) { return r.finished != 0; };
    for (int i; (i = Pick(records, n, finisher, before)) >= 0;) Give(records, i, &next, rankTable);
    auto placed = [](const TNetPlayerInfo& r) { return r.place > 0; };
    for (int i; (i = Pick(records, n, placed, before)) >= 0;) Give(records, i, &next, rankTable);
    for (int i = 0; i < n; ++i)
        if (!records[i].rank) Give(records, i, &next, rankTable);
    const int32_t standIn = RaceStandIn(records, n, resultsIn);
    for (int i = 0; i < n; ++i) {
        if (records[i].finished) continue;
        CountStandIn(records[i], resultsIn & 1u << i, standIn);
        if (i == local && localTotal) *localTotal = uint32_t(records[i].results[kResultTotalPodTime]);
    }
}

void RankTotal(TNetPlayerInfo* records, int n, bool flagGame, int32_t rankTable[kMaxPlayers])
{
    if (n > kMaxPlayers) n = kMaxPlayers;
    for (int r = 0; r < kMaxPlayers; ++r) rankTable[r] = -1;
    for (int i = 0; i < n; ++i) records[i].rank = 0;
    int32_t next = 1;
    auto any = [](const TNetPlayerInfo&) { return true; };
    if (flagGame) {
        auto more = [](const TNetPlayerInfo& a, const TNetPlayerInfo& b) {
            return a.results[kResultTotalNetTime] > b.results[kResultTotalNetTime];
        };
        for (int i; (i = Pick(records, n, any, more)) >= 0;) Give(records, i, &next, rankTable);
        return;
    }
    auto finished = [](const TNetPlayerInfo& r) { return Finished(r.results[kResultTotalPodTime]); };
    auto faster = [](const TNetPlayerInfo& a, const TNetPlayerInfo& b) {
        return a.results[kResultTotalPodTime] < b.results[kResultTotalPodTime];
    };
    for (int i; (i = Pick(records, n, finished, faster)) >= 0;) Give(records, i, &next, rankTable);
    for (int i = 0; i < n; ++i)
        if (!records[i].rank) Give(records, i, &next, rankTable);
}

}  // namespace netplay
