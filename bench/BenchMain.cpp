// Entry point of the benchmark programs: the headless drivers the tests use
// and llvmpipe drawing on the calling thread, as the programs have it, unless
// the environment chooses others; each setting is printed with the figures.
#include <benchmark/benchmark.h>

#include <cstdlib>

int main(int argc, char** argv)
{
    const char* const defaults[][2] = {
        {"SDL_VIDEODRIVER", "offscreen"},
        {"SDL_AUDIODRIVER", "dummy"},
        {"ALSOFT_DRIVERS", "null"},
        {"LP_NUM_THREADS", "0"},
    };
    for (const auto& [name, value] : defaults) {
        setenv(name, value, 0);
        benchmark::AddCustomContext(name, std::getenv(name));
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
