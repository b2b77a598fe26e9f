// One network race between kolvanta3 processes on loop-back per iteration:
// the bytes of the datagrams each station sends per second of race (its
// race log counts them: the process's I/O figures leave sockets out), and how
// far behind its owner a remote copy of a pod runs (its distance from the
// owner's pose over the owner's speed), median and 90th percentile. The
// benchmark's own time is the race's length.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>

#include "RaceLogCheck.h"
#include "RaceStations.h"

namespace {

double Percentile(std::vector<double> values, double fraction)
{
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(fraction * double(values.size())))];
}

void BM_LoopbackRace(benchmark::State& state)
{
    const int count = int(state.range(0));
    const double loss = double(state.range(1));
    double bytesPerSecond = 0, races = 0;
    std::vector<double> lags;
    for (auto _ : state) {
        std::vector<netrace::Station> stations = netrace::Prepare("bench", count);
        if (stations.empty()) {
            state.SkipWithError("the demo builder failed");
            return;
        }
        const auto start = std::chrono::steady_clock::now();
        if (!netrace::RunLoopback(stations, {21, loss, 0, std::chrono::seconds(600)})) {
            state.SkipWithError("the race did not end");
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        std::vector<netrace::StationRun> runs;
        for (const netrace::Station& s : stations) {
            const std::string log = netrace::ReadFile(s.folder / "race.log");
            // The station's datagram bytes from its first logged second of the
            // race to its last.
            const std::vector<netrace::SentSample> sent = netrace::ParseSentBytes(log);
            const double seconds = sent.empty() ? 0 : double(sent.back().timeMs - sent.front().timeMs) * 0.001;
            if (seconds > 0) bytesPerSecond += double(sent.back().bytes - sent.front().bytes) / seconds / count;
            runs.push_back({netrace::ParseRaceLog(log), {}});
        }
        const std::vector<double> raceLags = netrace::PoseLagsMs(runs, 5.0);
        lags.insert(lags.end(), raceLags.begin(), raceLags.end());
        races += 1;
        std::filesystem::remove_all(stations[0].folder.parent_path());
    }
    state.counters["bytes_per_s_station"] = races > 0 ? bytesPerSecond / races : 0;
    state.counters["pose_lag_ms_p50"] = Percentile(lags, 0.5);
    state.counters["pose_lag_ms_p90"] = Percentile(lags, 0.9);
    state.counters["pose_samples"] = double(lags.size());
}

}  // namespace

BENCHMARK(BM_LoopbackRace)
    ->Args({2, 0})
    ->Args({4, 0})
    ->Args({4, 5})
    ->UseManualTime()
    ->Unit(benchmark::kSecond)
    ->Iterations(1);
