// A race frame of 8 and 32 pods moving along a path of 1,000 nodes: the
// entity manager's pod update (statistics, the module machine with a running
// module, regeneration, life effects, position) with the ranking, and the
// ranking alone. On the engine's null device, with the game tests' doubles of
// the physical pods and the path graph.
#include <benchmark/benchmark.h>

#include <fstream>
#include <string>
#include <vector>

#include "BenchEngine.h"
#include "RaceDoubles.h"
#include "game/calls/Physics.h"
#include "game/entity/TEntityManager.h"
#include "game/main/GameTick.h"
#include "game/pod/PodCreators.h"
#include "game/pod/TEntityPod.h"
#include "game/pod/TPodModule.h"
#include "game/track/TTrack.h"

namespace {

constexpr int kNodes = 1000;
constexpr int32_t kNodeSpacing = 10;

// The engine wrapper on the null device in a temporary folder, a track whose
// files are absent, and the pods on a closed path.
class Race {
public:
    explicit Race(int podCount)
    {
        if (!engine_.Started()) return;
        gTPhyManager = PhyManagerCreate();
        gTEntityManager = new TEntityManager;
        new TTrack("BENCH");
        if (!gTrack) return;
        gTrack->trackLength = kNodes * kNodeSpacing;
        for (int i = 0; i < kNodes; ++i) {
            TIaPathNode* node = doubles::AddPathNode(&gTrack->pathGraph, {static_cast<float>(i * kNodeSpacing), 0, 0});
            node->point.label = i * kNodeSpacing;
            nodes_.push_back(node);
        }
        for (int i = 0; i < podCount; ++i) {
            const std::string name = "Pod" + std::to_string(i);
            TEntityPod* pod = PodCreators::CreatePodIa(name.c_str(), "vul.dff", "vul", i + 1, "Att", "Def", "Vit", "",
                                                       "", 0);
            if (!pod) return;
            pod->podMaxLife = pod->podLife = 100;
            pod->maxEnergy = pod->energy = 100;
            pod->energyRegen = pod->lifeRegen = 1;
            pod->lifeDamageSmokeRatio = 0.4f;
            pod->pilot.checkpointCounter = 2;
            pod->RestartTimers();
            // Half of the pods run a module that lasts.
            if (i % 2 && pod->CurrentModule()) {
                pod->CurrentModule()->chargingType = 0;
                pod->CurrentModule()->conso[2] = 1;
                pod->CurrentModule()->time[2] = 1e6f;
                pod->moduleState = kModuleRunning;
            }
            pods_.push_back(pod);
            steps_.push_back(1 + i % 5);
            at_.push_back(i * 7 % kNodes);
        }
        ready_ = true;
    }
    ~Race()
    {
        if (gTEntityManager) gTEntityManager->Clear();
        delete gTEntityManager;
        gTEntityManager = nullptr;
        delete gTrack;
        PhyManagerDestroy(gTPhyManager);
        gTPhyManager = nullptr;
    }
    bool ready() const { return ready_; }

    // Every pod moves on by its own number of nodes; passing the start counts a lap.
    void Move()
    {
        for (size_t i = 0; i < pods_.size(); ++i) {
            at_[i] += steps_[i];
            if (at_[i] >= kNodes) {
                at_[i] -= kNodes;
                ++pods_[i]->lap;
            }
            pods_[i]->pathNode = nodes_[static_cast<size_t>(at_[i])];
        }
    }

private:
    BenchEngine engine_{"kv_race_bench_"};
    bool ready_ = false;
    std::vector<TIaPathNode*> nodes_;
    std::vector<TEntityPod*> pods_;
    std::vector<int> steps_, at_;
};

void BM_RaceFramePods(benchmark::State& state)
{
    Race race(static_cast<int>(state.range(0)));
    if (!race.ready()) {
        state.SkipWithError("no race");
        return;
    }
    gFrameTime = 1.0f / 60;
    for (auto _ : state) {
        race.Move();
        gTEntityManager->Update(gFrameTime);
    }
    state.SetLabel("pod update with the ranking, per frame");
}
BENCHMARK(BM_RaceFramePods)->Arg(8)->Arg(32);

void BM_RankPods(benchmark::State& state)
{
    Race race(static_cast<int>(state.range(0)));
    if (!race.ready()) {
        state.SkipWithError("no race");
        return;
    }
    for (auto _ : state) {
        race.Move();
        gTEntityManager->RankPods(1);
    }
    state.SetLabel("ranking, per frame");
}
BENCHMARK(BM_RankPods)->Arg(8)->Arg(32);

}  // namespace
