#pragma once
// Threads with the shapes of the run-time library and Win32 calls. A thread
// handle is signalled when its thread ends, so WaitForSingleObject joins with a
// time-out; closing the handle of a running thread lets it run on.
#include "platwin/WinHandle.h"

using ThreadStartRoutine = unsigned (*)(void* argument);

// Returns the thread handle (0 on failure, errno-style code in GetLastError).
uintptr_t _beginthreadex(void* security, unsigned stackSize, ThreadStartRoutine start,
                         void* argument, unsigned initFlags, unsigned* threadId);
BOOL GetExitCodeThread(HANDLE thread, DWORD* exitCode);
constexpr DWORD STILL_ACTIVE = 0x103;

DWORD GetCurrentThreadId();
DWORD GetCurrentProcessId();

// Priorities are kept and read back; the Linux scheduler is not asked for them.
constexpr int THREAD_PRIORITY_IDLE = -15;
constexpr int THREAD_PRIORITY_LOWEST = -2;
constexpr int THREAD_PRIORITY_BELOW_NORMAL = -1;
constexpr int THREAD_PRIORITY_NORMAL = 0;
constexpr int THREAD_PRIORITY_ABOVE_NORMAL = 1;
constexpr int THREAD_PRIORITY_HIGHEST = 2;
constexpr int THREAD_PRIORITY_TIME_CRITICAL = 15;
constexpr int THREAD_PRIORITY_ERROR_RETURN = 0x7FFFFFFF;
BOOL SetThreadPriority(HANDLE thread, int priority);
int GetThreadPriority(HANDLE thread);
