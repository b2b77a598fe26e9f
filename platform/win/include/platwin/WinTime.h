#pragma once
// Clocks and sleeping with the shapes of the Win32 calls. All clocks are
// monotonic; the performance counter counts nanoseconds.
#include "platwin/WinTypes.h"

BOOL QueryPerformanceCounter(LARGE_INTEGER* count);
BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency);
// Milliseconds since the process started; wraps after 49.7 days like GetTickCount.
DWORD GetTickCount();
DWORD timeGetTime();
// Milliseconds on the kernel's coarse clock, which moves by its tick (a few
// milliseconds) and costs a fraction of GetTickCount: for code that looks at
// the time very often and needs no finer step. Its start is not the process's.
DWORD WinCoarseTickCount();
// Milliseconds of processor time the calling thread has run (user and
// system): it stands still while the thread sleeps or waits for a processor,
// and while the process is stopped. A system call (a microsecond or two),
// unlike the clocks above.
DWORD WinThreadProcessorMs();
void Sleep(DWORD milliseconds);
