// The pods' statistics recorded at the end of a race, and their reading for
// the result screens.
#include <cstdio>
#include <cstring>

#include "game/core/NameKey.h"
#include "game/core/TKeyList.h"
#include "game/core/Trace.h"
#include "presentation/calls/GameCore.h"
#include "presentation/interface/TInterfaceMenu.h"

namespace {

// Hours are the one field that is not wrapped, so 3723004 ms reads 1:02:03.004.
void FormatTime(char* text, size_t size, uint32_t t)
{
    std::snprintf(text, size, "%d:%02d:%02d.%03d", static_cast<int>(t / 3600000), static_cast<int>(t / 60000 % 60),
                  static_cast<int>(t / 1000 % 60), static_cast<int>(t % 1000));
}

void FormatSpeed(char* text, size_t size, float value)
{
    // Both parts are truncated, not rounded: 12.0625 gives i = 12 and h = 6.
    const int i = static_cast<int>(value);
    const int h = static_cast<int>((value - static_cast<float>(i)) * 100);
    // The second format supplies the zero that a single-digit fraction needs; without it 12.06
    // would read 12.6.
    std::snprintf(text, size, h >= 10 ? "%d.%d" : "%d.0%d", i, h);
}

}  // namespace

int TInterfaceMenu::SaveRaceStats()
{
    // Both counts are cleared before the list is fetched, so with no entity manager the call still
    // returns 1 and leaves empty tables instead of the previous race's rows.
    statsCount = rankCount = 0;
    TKeyList* pods = gTEntityManager ? EntityManagerGetList(gTEntityManager, TEntityList::Pods) : nullptr;
    // The tables hold the first eight pods of the list; further pods are left out.
    for (TKeyListNode* node = pods ? pods->head : nullptr; node && statsCount < kRaceTablePods; node = node->next) {
        auto* pod = static_cast<TEntity*>(node->value);
        TPodStatsView view{};
        // A pod without a statistics view takes no row, and the limit counts recorded pods only.
        if (!PodGetStatsView(pod, &view)) continue;
        const char* name = EntityGetName(pod);
        // FindStats builds its key with the same first argument, 0; the two calls must stay alike
        // or no pod would be found.
        stats[statsCount].key = NameKey(0, name);
        stats[statsCount].stats = view;
        ++statsCount;
        // rankCount advances together with statsCount, so a given row describes the same pod in
        // both tables.
        TRaceRankEntry& rank = rankTable[rankCount++];
        rank.finalRank = view.finalRank;
        std::snprintf(rank.podName, sizeof rank.podName, "%s", name);
    }
    return 1;
}

// Compares name keys one by one over the recorded rows and returns a pointer into the table
// itself, whose contents the next SaveRaceStats overwrites. The name is not checked here; the
// callers reject null first.
const TPodRaceStats* TInterfaceMenu::FindStats(const char* podName) const
{
    const uint64_t key = NameKey(0, podName);
    for (int i = 0; i < statsCount; ++i)
        if (stats[i].key == key) return &stats[i];
    return nullptr;
}

// Formats one statistic of a recorded pod as text. The result points to statText, a single buffer
// of the menu, so each successful call overwrites the text of the one before; copy it before
// asking for another.
const char* TInterfaceMenu::GetPodStat(const char* podName, int statistic)
{
    if (!podName) {
        TraceError("Error in TInterfaceMenu::GetPodStat(): 'podName' is NULL !");
        return nullptr;
    }
    const TPodRaceStats* found = FindStats(podName);
    if (!found) {
        TraceError("Error in TInterfaceMenu::GetPodStat(): Cannot find the pod '%s' !", podName);
        return nullptr;
    }
    const TPodStatsView& s = found->stats;
    char* text = statText;
    const size_t size = sizeof statText;
    switch (statistic) {
    case 0: std::snprintf(text, size, "%d", s.kills); break;
    case 1:
    case 2: {
        // Statistic 1 is the best lap and 2 the last one; a lap without a valid time shows dashes
        // in the same layout.
        const bool valid = statistic == 1 ? s.bestLapValid : s.lastLapValid;
        if (valid) FormatTime(text, size, statistic == 1 ? s.bestLap : s.lastLap);
        else std::snprintf(text, size, "-:--:--.---");
        break;
    }
    case 3: FormatSpeed(text, size, s.topSpeed); break;
    case 4: FormatSpeed(text, size, s.averageSpeed); break;
    case 5:
    case 6:
    // Statistics 5 to 7 map to moduleShare 0 to 2, so 6 reads moduleShare[1].
    case 7: std::snprintf(text, size, "%d", s.moduleShare[statistic - 5]); break;
    case 8: std::snprintf(text, size, "%d", s.bonusUses); break;
    case 9: std::snprintf(text, size, "%d", s.audience); break;
    case 10: FormatTime(text, size, s.raceTime); break;
    case 11: FormatTime(text, size, s.longestLife); break;
    // An unknown statistic gives null without a trace, unlike a missing pod.
    default: return nullptr;
    }
    return text;
}

// Gives as a number what GetPodStat formats for statistic 9. The 0 of a failure looks the same as
// an audience of 0; only the trace tells them apart.
int TInterfaceMenu::GetStatPodAudimat(const char* podName) const
{
    if (!podName) {
        TraceError("Error in TInterfaceMenu::GetStatPodAudimat(): 'podName' is NULL !");
        return 0;
    }
    const TPodRaceStats* found = FindStats(podName);
    if (!found) {
        TraceError("Error in TInterfaceMenu::GetStatPodAudimat(): Cannot find the pod '%s' !", podName);
        return 0;
    }
    return found->stats.audience;
}

int TInterfaceMenu::GetStatRankTime(const char* podName, int position) const
{
    // Positions count from 1, so position 1 reads rankShare[0]; the check must come before the
    // indexing at the end.
    if (position < 1 || position > kPodStatRanks) {
        TraceError("ERROR in TInterfaceMenu::GetStatRankTime(): Invalid position '%d' [1; 8] !", position);
        return 0;
    }
    if (!podName) {
        TraceError("ERROR in TInterfaceMenu::GetStatRankTime(): 'podName' is NULL !");
        return 0;
    }
    const TPodRaceStats* found = FindStats(podName);
    if (!found) {
        TraceError("ERROR in TInterfaceMenu::GetStatRankTime(): Cannot find the pod '%s' !", podName);
        return 0;
    }
    return found->stats.rankShare[position - 1];
}

int TInterfaceMenu::GetBonusNegNum(const char* podName, int type) const
{
    // The type indexes bonusNeg directly, hence the check first. Failures return -1 here, not the
    // 0 of GetStatRankTime.
    if (type < 0 || type > 5) {
        TraceError("Error in TInterfaceMenu::GetBonusNegNum(): type (%d) is out of range [0, %d] !", type, 6);
        return -1;
    }
    if (!podName) {
        TraceError("Error in TInterfaceMenu::GetBonusNegNum(): 'podName' is NULL !");
        return -1;
    }
    const TPodRaceStats* found = FindStats(podName);
    if (!found) {
        TraceError("Error in TInterfaceMenu::GetBonusNegNum(): Cannot find the pod '%s' !", podName);
        return -1;
    }
    return found->stats.bonusNeg[type];
}

int TInterfaceMenu::GetBonusPlusNum(const char* podName, int type) const
{
    // One type fewer than in GetBonusNegNum: 0 to 4 index bonusPlus.
    if (type < 0 || type > 4) {
        TraceError("Error in TInterfaceMenu::GetBonusPlusNum(): type (%d) is out of range [0, %d] !", type, 5);
        return -1;
    }
    if (!podName) {
        TraceError("Error in TInterfaceMenu::GetBonusPlusNum(): 'podName' is NULL !");
        return -1;
    }
    const TPodRaceStats* found = FindStats(podName);
    if (!found) {
        TraceError("Error in TInterfaceMenu::GetBonusPlusNum(): Cannot find the pod '%s' !", podName);
        return -1;
    }
    return found->stats.bonusPlus[type];
}
