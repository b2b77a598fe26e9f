// The race ranking: each pod's score from its laps, its rank and its distance
// along the path, and the ranks by decreasing score.
#include <bitset>

#include "game/calls/Physics.h"
#include "game/calls/PodPhysics.h"
#include "game/entity/TEntityManager.h"
#include "game/pod/TEntityPod.h"
#include "game/track/TTrack.h"

void TEntityManager::ComputeRankScore(TEntityPod* pod, TRankList& list)
{
    if (!pod->pathNode || pod->respawnState != kRacing) {
        list.push_back({pod->raceScore, pod});
        return;
    }
    const int32_t length = gTrack ? gTrack->trackLength : 0;
    // The base wraps in 32 bits as the score always has.
    const int32_t base = static_cast<int32_t>(static_cast<uint32_t>(pod->lap) * static_cast<uint32_t>(length) -
                                              static_cast<uint32_t>(pod->rank));
    int64_t distance = PathNodeGetLabel(pod->pathNode);
    if (pod->pilot.checkpointCounter == 1 && gTrack) {
        // A pod that has not passed checkpoint 1 since the start node and lies
        // beyond it (on the grid, its node at the lap's end) has not begun the
        // lap. Without checkpoint 1, or without a node for it, the pod counts
        // its plain distance.
        const TCheckpointNode* first = gTrack->checkpoints.Find(1);
        const TIaPathNode* firstNode = first && first->trigger ? first->trigger->pathNode : nullptr;
        if (firstNode && distance > PathNodeGetLabel(firstNode)) distance -= length;
    }
    const int64_t score = base + distance;
    list.push_back({score, pod});
    pod->raceScore = score;
}

void TEntityManager::ComputeRanks(TRankList& list, int notify)
{
    // A pod whose race is over keeps its rank, and the pods still racing take
    // the ranks left. The scores were taken before the frame's moves: a pod
    // that crosses the line in the frame keeps the rank of the frame before,
    // while a pod that had just passed it is counted ahead. Counting the
    // finished pod in the places would give its rank to a second pod too and
    // leave another rank to nobody (the result page would skip a pod).
    std::bitset<256> kept;
    for (const TRankEntry& node : list)
        if (node.pod->raceStopped) kept.set(node.pod->rank);
    int32_t r = 0;
    while (!list.empty()) {
        auto best = list.begin();
        for (auto it = list.begin() + 1; it != list.end(); ++it)
            if (it->score > best->score) best = it;
        TEntityPod* pod = best->pod;
        list.erase(best);
        const uint8_t old = pod->rank;
        if (pod->raceStopped) continue;
        do ++r;
        while (r < 255 && kept.test(static_cast<size_t>(r)));
        pod->rank = static_cast<uint8_t>(r);
        if (pod->rank != old && notify) {
            // The pod's script may delete it, or other pods of the list.
            Pin(pod);
            pod->notify(kPodRankChanged, old, 0);
            pod->raceScore += r - old;
            Unpin(pod);
        }
    }
}

void TEntityManager::RankPods(int notify)
{
    rankList_.clear();
    for (TKeyListNode* node = pods.head; node; node = node->next) {
        TEntityPod* pod = AsPod(static_cast<TEntity*>(node->value));
        if (!pod) continue;
        if (pod->dead)
            rankList_.push_back({pod->raceScore, pod});
        else
            ComputeRankScore(pod, rankList_);
    }
    ComputeRanks(rankList_, notify);
}
