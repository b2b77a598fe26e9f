#include "platwin/WinTime.h"

#include <sys/prctl.h>
#include <time.h>

#include <chrono>
#include <thread>

namespace {
using Clock = std::chrono::steady_clock;
const Clock::time_point gStart = Clock::now();

// Milliseconds on a POSIX clock, wrapping as the tick counts do.
DWORD MillisecondsOf(clockid_t clock)
{
    timespec now{};
    clock_gettime(clock, &now);
    return static_cast<DWORD>(static_cast<uint64_t>(now.tv_sec) * 1000u +
                              static_cast<uint64_t>(now.tv_nsec) / 1000000u);
}
}  // namespace

BOOL QueryPerformanceCounter(LARGE_INTEGER* count)
{
    if (!count) return FALSE;
    count->QuadPart = std::chrono::duration_cast<std::chrono::nanoseconds>(
                          Clock::now().time_since_epoch()).count();
    return TRUE;
}

BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency)
{
    if (!frequency) return FALSE;
    frequency->QuadPart = 1'000'000'000;
    return TRUE;
}

DWORD GetTickCount()
{
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - gStart).count();
    return static_cast<DWORD>(ms);
}

DWORD timeGetTime() { return GetTickCount(); }

DWORD WinCoarseTickCount() { return MillisecondsOf(CLOCK_MONOTONIC_COARSE); }

DWORD WinThreadProcessorMs() { return MillisecondsOf(CLOCK_THREAD_CPUTIME_ID); }

void Sleep(DWORD milliseconds)
{
    // Linux lets a sleep overrun by the thread's timer slack, 50 us unless
    // set: the game's millisecond sleep a frame would lose that every frame.
    thread_local const bool precise = prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL) == 0;
    (void)precise;
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}
