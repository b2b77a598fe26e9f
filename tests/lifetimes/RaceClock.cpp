/*
 * Replaces the performance counter and Sleep at link time: calls land in the `__wrap_` functions,
 * which reach the real ones through `__real_`. They share `gNowNs`, whose sign decides whether a
 * counter read is passed on or answered with the race's time. Start sets it; NextFrame and the
 * starting thread's sleeps then move it on.
 */
#include "RaceClock.h"

#include <atomic>
#include <thread>

#include "platwin/WinTime.h"

namespace raceclock {

namespace {

// -1 until started: the wall clock. Other threads of the game read it too.
std::atomic<int64_t> gNowNs{-1};
int64_t gFrameStartNs = 0;
std::thread::id gRaceThread;

}  // namespace

}  // namespace raceclock

extern "C" BOOL __real__Z23QueryPerformanceCounterP13LARGE_INTEGER(LARGE_INTEGER* count);
extern "C" BOOL __wrap__Z23QueryPerformanceCounterP13LARGE_INTEGER(LARGE_INTEGER* count)
{
    const int64_t now = raceclock::gNowNs.load(std::memory_order_relaxed);
    if (now < 0 || !count) return __real__Z23QueryPerformanceCounterP13LARGE_INTEGER(count);
    count->QuadPart = now;
    return TRUE;
}

extern "C" void __real__Z5Sleepj(DWORD milliseconds);
extern "C" void __wrap__Z5Sleepj(DWORD milliseconds)
{
    __real__Z5Sleepj(milliseconds);
    if (raceclock::gNowNs.load(std::memory_order_relaxed) >= 0 && std::this_thread::get_id() == raceclock::gRaceThread)
        raceclock::gNowNs.fetch_add(int64_t{milliseconds} * 1'000'000, std::memory_order_relaxed);
}

namespace raceclock {

void Start(int64_t startNs)
{
    gRaceThread = std::this_thread::get_id();
    gFrameStartNs = startNs;
    gNowNs.store(startNs, std::memory_order_relaxed);
}

int64_t NextWallSecond()
{
    LARGE_INTEGER now;
    __real__Z23QueryPerformanceCounterP13LARGE_INTEGER(&now);
    // Strictly later even on a whole second: 3.0 s and 3.2 s both give 4 s.
    return (now.QuadPart / 1'000'000'000 + 1) * 1'000'000'000;
}

void NextFrame(int64_t frameNs)
{
    const int64_t now = gNowNs.load(std::memory_order_relaxed);
    // A short sleep is absorbed by the frame, a long one delays the next: with 16 ms frames from
    // 0, sleeping 5 ms gives 16 ms, 20 ms gives 20 ms.
    gFrameStartNs = now > gFrameStartNs + frameNs ? now : gFrameStartNs + frameNs;
    gNowNs.store(gFrameStartNs, std::memory_order_relaxed);
}

int64_t NowNs() { return gNowNs.load(std::memory_order_relaxed); }

}  // namespace raceclock
