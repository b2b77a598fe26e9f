#pragma once
// Clocks and sleeping with the shapes of the Win32 calls. All clocks are
// monotonic; the performance counter counts nanoseconds.
#include "platwin/WinTypes.h"

BOOL QueryPerformanceCounter(LARGE_INTEGER* count);
BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency);
// Milliseconds since the process started; wraps after 49.7 days like GetTickCount.
DWORD GetTickCount();
DWORD timeGetTime();
void Sleep(DWORD milliseconds);
