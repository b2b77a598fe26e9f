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

void RankRace(TNetPlayerInfo* records, int n, bool flagGame, int32_t rankTable[kMaxPlayers], int local,
              uint32_t* localTotal)
{
    if (n > kMaxPlayers) n = kMaxPlayers;
    for (int r = 0; r < kMaxPlayers; ++r) rankTable[r] = -1;
    int32_t next = 1;
    auto any = [](const TNetPlayerInfo&) { return true; };
    if (flagGame) {
        // a stays ahead of b only with strictly more flag time.
        auto more = [](const TNetPlayerInfo& a, const TNetPlayerInfo& b) {
            return a.results[kResultNetTime] > b.results[kResultNetTime];
        };
        for (int i; (i = Pick(records, n, any, more)) >= 0;) Give(records, i, &next, rankTable);
        return;
    }
    auto finisher = [](const TNetPlayerInfo& r) { return !r.out && Finished(r.results[kResultPodTime]); };
    auto faster = [](const TNetPlayerInfo& a, const TNetPlayerInfo& b) {
        return a.results[kResultPodTime] < b.results[kResultPodTime];
    };
    for (int i; (i = Pick(records, n, finisher, faster)) >= 0;) Give(records, i, &next, rankTable);
    // The slowest finisher's time and a millisecond more stands for the race
    // of those who did not finish, so that the game's totals never rank one
    // of them level with (and, the later record taking a tie, ahead of) a
    // finisher whose total was theirs; without a finisher they get none.
    const int lastFinisher = next > 1 ? rankTable[next - 2] : -1;
    const int32_t standIn =
        lastFinisher >= 0 ? std::min(records[lastFinisher].results[kResultPodTime] + 1, kMaxFinishTimeMs) : 0;
    auto isOut = [](const TNetPlayerInfo& r) { return r.out != 0; };
    auto longer = [](const TNetPlayerInfo& a, const TNetPlayerInfo& b) {
        return a.results[kResultPodTime] > b.results[kResultPodTime];
    };
    for (int i; (i = Pick(records, n, isOut, longer)) >= 0;) {
        Give(records, i, &next, rankTable);
        if (lastFinisher < 0) continue;
        // Received totals may be anything: the sum wraps as the local total does.
        int32_t& total = records[i].results[kResultTotalPodTime];
        total = int32_t(uint32_t(total) + uint32_t(standIn));
        if (i == local && localTotal) *localTotal += uint32_t(standIn);
    }
    // Those neither finished nor out (a station that sent no results, a pod
    // still under way) come last in record order; their totals stay as sent.
    for (int i = 0; i < n; ++i)
        if (!records[i].rank) Give(records, i, &next, rankTable);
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
