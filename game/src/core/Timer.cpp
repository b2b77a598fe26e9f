/*
 * Converts the performance counter to milliseconds; until InitTimer has stored the frequency,
 * GetTimeMs returns 0.
 */
#include "game/core/Timer.h"

#include "platwin/WinTime.h"

namespace {
int64_t gTimerFrequency = 0;
bool gTimerReady = false;
int64_t gTimerLastCount = 0;
}  // namespace

void InitTimer()
{
    if (gTimerReady) return;
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    gTimerFrequency = f.QuadPart;
    gTimerReady = true;
}

int64_t GetTimeMs()
{
    LARGE_INTEGER c;
    QueryPerformanceCounter(&c);
    gTimerLastCount = c.QuadPart;
    if (gTimerLastCount == 0 || gTimerFrequency == 0) return 0;
    // Working in double avoids overflowing 64 bits when the count is scaled by 1000.
    return static_cast<int64_t>(static_cast<double>(gTimerLastCount) / static_cast<double>(gTimerFrequency) * 1000.0);
}
