// Frames per second of the race view: the game itself (demorun, the program
// with its traces) running the unattended demo race, every race frame's work
// included (physics, pilots, scripts, sound, the track, the pods and the race
// interface), counted over 8 s of racing at 640 x 480 and 1280 x 720. The
// clear-and-present baseline at the same sizes is e2e_render_bench's
// BM_ClearAndPresent. demorun inherits the headless drivers and the llvmpipe
// thread count the benchmark prints.
//
// The frame rate counts wall time, so it also counts every moment another
// program holds the core: on a shared machine it spreads by a quarter between
// runs of the same binary. ms_cpu, the processor time a frame takes (all of
// demorun's threads), moves far less with the machine's load and is the figure
// to compare builds by; fps is the one a player sees on a quiet machine.
#include <benchmark/benchmark.h>


#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "DemoFolder.h"
#include "demorun/TraceLines.h"

namespace {

// The unattended set, written once for the program and removed at exit.
const std::string& DemoSet()
{
    static const std::string kNone;
    static const DemoFolder folder([] {
        demo::Options options;
        options.autoplay = true;
        return options;
    }());
    return folder.Ready() ? folder.Path() : kNone;
}

struct RaceView {
    double fps = -1;
    double cpuMs = -1; // processor time a frame
};

// What demorun measured; a negative rate when it printed none.
RaceView MeasureRaceView(int width, int height)
{
    const std::string command = "cd '" + DemoSet() + "' && rm -rf SAVE Save && '" DEMORUN_PROGRAM "' --size " +
                                std::to_string(width) + "x" + std::to_string(height) +
                                " --measure 8 --quit-after-measure 2>/dev/null";
    RaceView view;
    FILE* out = ::popen(command.c_str(), "r");
    if (!out) return view;
    std::string output;
    char chunk[512];
    for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, out)) > 0;) output.append(chunk, n);
    ::pclose(out);
    if (demotrace::ViewRate rate; demotrace::RaceViewRate(output, &rate)) view = {rate.fps, rate.cpuMs};
    return view;
}

void BM_DemoRaceView(benchmark::State& state)
{
    if (DemoSet().empty()) {
        state.SkipWithError("the demo set could not be written");
        return;
    }
    RaceView view;
    for (auto _ : state) view = MeasureRaceView(int(state.range(0)), int(state.range(1)));
    if (view.fps < 0) {
        state.SkipWithError("demorun measured no race");
        return;
    }
    state.counters["fps"] = view.fps;
    state.counters["ms_cpu"] = view.cpuMs;
}

BENCHMARK(BM_DemoRaceView)->Args({640, 480})->Args({1280, 720})->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
