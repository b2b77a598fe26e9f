// The race ranking: each pod's score from its laps, its rank and its distance
// along the path, the ranks by decreasing score, and the finishing places in
// the order the pods crossed the line.
#include <algorithm>
#include <bitset>
#include <cmath>
#include <utility>
#include <vector>

#include "game/calls/Physics.h"
#include "game/calls/Pilot.h"
#include "game/calls/PodPhysics.h"
#include "game/engine/FrameHelpers.h"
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

namespace {

// Whether `a` crossed the line before `b`: in an earlier race step, or in the
// same step further past the line.
bool CrossedFirst(const TEntityPod* a, const TEntityPod* b)
{
    return a->finishStep != b->finishStep ? a->finishStep < b->finishStep : a->finishPast > b->finishPast;
}

// How far past the start line the pod is, along the way from the start node to
// the next: the line is passed where the start node is (the pilot's lap test).
float PastTheLine(TEntity* pod)
{
    const TIaPathNode* start = gTrack ? gTrack->startPathNode : nullptr;
    const TPtrListNode* after = start ? start->next.head : nullptr;
    RwFrame* frame = pod->GetFrame();
    if (!after || !frame) return 0;
    const float* s = start->point.position;
    const float* n = static_cast<const TIaPathNode*>(after->value)->point.position;
    const RwVector3& p = GetFrameLTM(frame)->pos;
    const float way[3] = {n[0] - s[0], n[1] - s[1], n[2] - s[2]};
    const float length = std::sqrt(way[0] * way[0] + way[1] * way[1] + way[2] * way[2]);
    if (length <= 0) return 0;
    return ((p.x - s[0]) * way[0] + (p.y - s[1]) * way[1] + (p.z - s[2]) * way[2]) / length;
}

}  // namespace

void TEntityManager::ComputeRanks(TRankList& list, int notify)
{
    // The pods that finished take the first places, in the order they crossed
    // the line; a pod whose race was stopped before it finished (the race's
    // end) keeps its rank; the pods still racing take the ranks left, by
    // decreasing score. The places are all given before any pod is told, so
    // that what a pod's rank change sets off finds each rank held once.
    std::vector<TEntityPod*> finishers;
    std::bitset<256> kept;
    for (const TRankEntry& node : list) {
        if (node.pod->finishStep)
            finishers.push_back(node.pod);
        else if (node.pod->raceStopped)
            kept.set(node.pod->rank);
    }
    std::stable_sort(finishers.begin(), finishers.end(), CrossedFirst);
    std::vector<std::pair<TEntityPod*, int32_t>> places;
    int32_t r = 0;
    auto next = [&kept, &r] {
        do ++r;
        while (r < 255 && kept.test(static_cast<size_t>(r)));
        return r;
    };
    for (TEntityPod* pod : finishers) places.emplace_back(pod, next());
    while (!list.empty()) {
        auto best = list.begin();
        for (auto it = list.begin() + 1; it != list.end(); ++it)
            if (it->score > best->score) best = it;
        TEntityPod* pod = best->pod;
        list.erase(best);
        if (!pod->finishStep && !pod->raceStopped) places.emplace_back(pod, next());
    }
    for (const auto& [pod, place] : places) {
        const uint8_t old = pod->rank;
        pod->rank = static_cast<uint8_t>(place);
        if (pod->rank == old || !notify) continue;
        // The pod's script may delete it.
        Pin(pod);
        pod->notify(kPodRankChanged, old, 0);
        pod->raceScore += place - old;
        Unpin(pod);
    }
}

void TEntityManager::RankPods(int notify)
{
    TRankList list;
    for (TKeyListNode* node = pods.head; node; node = node->next) {
        TEntityPod* pod = AsPod(static_cast<TEntity*>(node->value));
        if (!pod) continue;
        if (pod->dead)
            list.push_back({pod->raceScore, pod});
        else
            ComputeRankScore(pod, list);
    }
    ComputeRanks(list, notify);
}

void TEntityManager::Finish(TEntityPod* pod)
{
    if (pod->finishStep || pod->raceStopped) return;
    // The pods the pilots find across the line between two updates crossed in
    // the same step (0 is no finish).
    pod->finishStep = steps_ + 1;
    pod->finishPast = PastTheLine(pod);
    RankPods(1);
}
