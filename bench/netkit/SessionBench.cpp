// A session's data-set updates beside the same bytes sent as plain user
// messages, from one master station to 1, 3 and 7 others on the loop-back
// interface: how many a second reach every station when sent back to back,
// and the delay from sending to arrival (p50, p99) when paced.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "NodeProcess.h"

using namespace clustertest;

namespace {

constexpr unsigned kPacedCount = 600;
constexpr unsigned kPacedRate = 200;
constexpr unsigned kBurstCount = 3000;

struct Stations {
    std::vector<std::unique_ptr<NodeProcess>> nodes;
    std::string probe;
    bool ok = false;
};

// A master and `others` stations that have discovered its probe object.
Stations Start(unsigned others)
{
    Stations s;
    const std::string port = std::to_string(NextPort());
    s.nodes.push_back(std::make_unique<NodeProcess>(std::vector<std::string>{"primary", port}));
    if (s.nodes[0]->Take("READY", 60s).empty()) return s;
    for (unsigned i = 0; i < others; ++i) {
        s.nodes.push_back(std::make_unique<NodeProcess>(std::vector<std::string>{"join", "127.0.0.1", port}));
        if (s.nodes.back()->Take("READY", 60s).empty()) return s;
    }
    s.probe = Field(s.nodes[0]->Ask("probe", "PROBE"), "h");
    for (size_t i = 1; i < s.nodes.size(); ++i)
        if (!s.nodes[i]->WaitCount("DISCOVERED", 1, 30s)) return s;
    s.ok = !s.probe.empty();
    return s;
}

struct Arrived {
    unsigned long long n = 0, last = 0, p50 = 0, p99 = 0;
};

// What reached station i, once `count` arrived or nothing more comes.
Arrived Collect(NodeProcess& node, unsigned count)
{
    Arrived a;
    for (int attempt = 0; attempt < 300; ++attempt) {
        const std::string line = node.Ask("lat keep", "LAT");
        if (Number(line, "n") >= count) break;
        std::this_thread::sleep_for(100ms);
    }
    const std::string line = node.Ask("lat", "LAT");
    a.n = Number(line, "n");
    a.last = Number(line, "last");
    a.p50 = Number(line, "p50");
    a.p99 = Number(line, "p99");
    return a;
}

// One kind of traffic: "send H" (updates of the probe) or "plain".
void Measure(benchmark::State& state, bool bUpdates)
{
    const unsigned others = static_cast<unsigned>(state.range(0));
    Stations s = Start(others);
    if (!s.ok) {
        state.SkipWithError("the session did not start");
        return;
    }
    const std::string verb = bUpdates ? "send " + s.probe + " " : "plain ";
    for (auto _ : state) {
        // Paced: the delay of each arrival.
        unsigned long long bytes = Number(s.nodes[0]->Ask(verb + std::to_string(kPacedCount) + " " +
                                                              std::to_string(kPacedRate), "SENT", 60s), "bytes");
        std::vector<unsigned long long> p50s;
        unsigned long long p99 = 0, lost = 0;
        for (size_t i = 1; i < s.nodes.size(); ++i) {
            const Arrived a = Collect(*s.nodes[i], kPacedCount);
            p50s.push_back(a.p50);
            p99 = std::max(p99, a.p99);
            lost += kPacedCount - std::min<unsigned long long>(a.n, kPacedCount);
        }
        std::sort(p50s.begin(), p50s.end());
        // Back to back: until the last station has the last one.
        const std::string sent = s.nodes[0]->Ask(verb + std::to_string(kBurstCount) + " 0", "SENT", 120s);
        const unsigned long long start = Number(sent, "start");
        unsigned long long last = start;
        for (size_t i = 1; i < s.nodes.size(); ++i) {
            const Arrived a = Collect(*s.nodes[i], kBurstCount);
            last = std::max(last, a.last);
            lost += kBurstCount - std::min<unsigned long long>(a.n, kBurstCount);
        }
        const double seconds = static_cast<double>(last - start) / 1e9;
        state.SetIterationTime(seconds);
        state.counters["per_s"] = seconds > 0 ? kBurstCount / seconds : 0;
        state.counters["p50_us"] = static_cast<double>(p50s[p50s.size() / 2]) / 1e3;
        state.counters["p99_us"] = static_cast<double>(p99) / 1e3;
        state.counters["bytes"] = static_cast<double>(bytes);
        state.counters["lost"] = static_cast<double>(lost);
    }
}

void BM_DataSetUpdates(benchmark::State& state) { Measure(state, true); }
void BM_PlainMessages(benchmark::State& state) { Measure(state, false); }

BENCHMARK(BM_DataSetUpdates)->Arg(1)->Arg(3)->Arg(7)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)
    ->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK(BM_PlainMessages)->Arg(1)->Arg(3)->Arg(7)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)
    ->Repetitions(3)->ReportAggregatesOnly(true);

}  // namespace
