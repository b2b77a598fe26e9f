// The cluster seen from outside: how long a join takes from the request to a
// ready node, and how long one barrier round takes for 2, 4 and 8 nodes. The
// nodes are node programs on the loop-back interface.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "NodeProcess.h"

using namespace clustertest;

namespace {

std::vector<std::unique_ptr<NodeProcess>> StartCluster(int iCount, uint16_t usPort)
{
    std::vector<std::unique_ptr<NodeProcess>> nodes;
    nodes.push_back(std::make_unique<NodeProcess>(std::vector<std::string>{"primary", std::to_string(usPort)}));
    nodes.back()->Take("READY");
    for (int i = 1; i < iCount; ++i) {
        nodes.push_back(
            std::make_unique<NodeProcess>(std::vector<std::string>{"join", "127.0.0.1", std::to_string(usPort)}));
        nodes.back()->Take("READY", 60s);
    }
    for (auto& pNode : nodes) pNode->WaitCount("EVENT", static_cast<size_t>(iCount - 1));
    return nodes;
}

// From the join request to the joined, synchronised node, as the node measures it.
void BM_JoinToReady(benchmark::State& state)
{
    const uint16_t usPort = NextPort();
    auto nodes = StartCluster(1, usPort);
    for (auto _ : state) {
        NodeProcess joiner({"join", "127.0.0.1", std::to_string(usPort)});
        const std::string ready = joiner.Take("READY", 60s);
        if (ready.empty()) {
            state.SkipWithError("the join failed");
            break;
        }
        state.SetIterationTime(static_cast<double>(Number(ready, "us")) / 1e6);
    }
}
BENCHMARK(BM_JoinToReady)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// Every node enters the same barrier; the round ends when all are released.
void BM_BarrierRound(benchmark::State& state)
{
    auto nodes = StartCluster(static_cast<int>(state.range(0)), NextPort());
    uint32_t ulBarrier = 1;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const std::string command = "barrier " + std::to_string(ulBarrier++) + " 10000";
        for (auto& pNode : nodes) pNode->Command(command);
        bool bReleased = true;
        for (auto& pNode : nodes) bReleased = Number(pNode->Take("BARRIER", 20s), "ok") == 1 && bReleased;
        if (!bReleased) {
            state.SkipWithError("a barrier was not released");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
}
BENCHMARK(BM_BarrierRound)->Arg(2)->Arg(4)->Arg(8)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50);

}  // namespace
