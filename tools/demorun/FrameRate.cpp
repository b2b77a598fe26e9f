#include "FrameRate.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "RaceFrames.h"
#include "Timeline.h"
#include "game/main/Startup.h"

namespace demorun {

namespace {

// The processor time the whole process (every thread) has used, in microseconds.
uint64_t CpuUs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return uint64_t(t.tv_sec) * 1000000 + uint64_t(t.tv_nsec) / 1000;
}

}  // namespace

void FrameRate::AfterPass(bool ticked)
{
    if (options_.measureFor <= 0 || measured_ || RacingSeconds() < options_.measureFrom || !ticked) return;
    if (frames_ < 0) {
        frames_ = 0;
        start_ = NowMs();
        cpuStart_ = CpuUs();
        return;
    }
    ++frames_;
    const uint64_t spent = NowMs() - start_;
    if (spent < uint64_t(options_.measureFor * 1000)) return;
    measured_ = true;
    // The processor time a frame takes is steadier than the rate on a busy machine.
    std::printf("demorun: race view %ux%u: %.1f fps over %lld frames, %.2f ms processor time a frame\n",
                gWindowWidth, gWindowHeight, double(frames_) * 1000.0 / double(spent),
                static_cast<long long>(frames_),
                double(CpuUs() - cpuStart_) / 1000.0 / double(std::max<int64_t>(frames_, 1)));
    std::fflush(stdout);
    if (options_.quitAfterMeasure) gQuitRequested = 1;
}

}  // namespace demorun
