// Entry point of the benchmark programs: the headless drivers the tests use,
// unless the environment chooses others, and llvmpipe with the threads the
// environment gives it (its own default when LP_NUM_THREADS is unset); each
// setting is printed with the figures.
#include <benchmark/benchmark.h>

#include <cstdlib>

int main(int argc, char** argv)
{
    const char* const defaults[][2] = {
        {"SDL_VIDEODRIVER", "offscreen"},
        {"SDL_AUDIODRIVER", "dummy"},
        {"ALSOFT_DRIVERS", "null"},
    };
    for (const auto& [name, value] : defaults) {
        setenv(name, value, 0);
        benchmark::AddCustomContext(name, std::getenv(name));
    }
    const char* threads = std::getenv("LP_NUM_THREADS");
    benchmark::AddCustomContext("LP_NUM_THREADS", threads ? threads : "unset (the driver's default)");
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
