// Frames per second of the race view: the game itself (demorun, the program
// with its traces) running the unattended demo race, every race frame's work
// included (physics, pilots, scripts, sound, the track, the pods and the race
// interface), counted over 8 s of racing at 640 x 480 and 1280 x 720. The
// clear-and-present baseline at the same sizes is e2e_render_bench's
// BM_ClearAndPresent. demorun inherits the headless drivers and the llvmpipe
// thread count the benchmark prints.
#include <benchmark/benchmark.h>


#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "DemoFolder.h"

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

// The frame rate demorun printed, or a negative number.
double RaceViewFps(int width, int height)
{
    const std::string command = "cd '" + DemoSet() + "' && rm -rf SAVE Save && '" DEMORUN_PROGRAM "' --size " +
                                std::to_string(width) + "x" + std::to_string(height) +
                                " --measure 8 --quit-after-measure 2>/dev/null";
    FILE* out = ::popen(command.c_str(), "r");
    if (!out) return -1;
    double fps = -1;
    char line[512];
    while (std::fgets(line, sizeof line, out)) {
        double value;
        unsigned w, h;
        if (std::sscanf(line, "demorun: race view %ux%u: %lf fps", &w, &h, &value) == 3) fps = value;
    }
    ::pclose(out);
    return fps;
}

void BM_DemoRaceView(benchmark::State& state)
{
    if (DemoSet().empty()) {
        state.SkipWithError("the demo set could not be written");
        return;
    }
    double fps = -1;
    for (auto _ : state) fps = RaceViewFps(int(state.range(0)), int(state.range(1)));
    if (fps < 0) {
        state.SkipWithError("demorun measured no race");
        return;
    }
    state.counters["fps"] = fps;
}

BENCHMARK(BM_DemoRaceView)->Args({640, 480})->Args({1280, 720})->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
