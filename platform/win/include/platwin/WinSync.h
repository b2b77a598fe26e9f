#pragma once
// Critical sections, events and semaphores with the shapes of the Win32 calls.
#include "platwin/WinHandle.h"

// Recursive for its owning thread, as a Win32 critical section is.
struct CRITICAL_SECTION {
    void* impl = nullptr;
};

void InitializeCriticalSection(CRITICAL_SECTION* section);
void DeleteCriticalSection(CRITICAL_SECTION* section);
void EnterCriticalSection(CRITICAL_SECTION* section);
BOOL TryEnterCriticalSection(CRITICAL_SECTION* section);
void LeaveCriticalSection(CRITICAL_SECTION* section);

// Security attributes and names are not supported; pass null.
HANDLE CreateEventA(void* attributes, BOOL manualReset, BOOL initialState, const char* name);
BOOL SetEvent(HANDLE event);
BOOL ResetEvent(HANDLE event);

// A counting semaphore: any thread may release what another took.
HANDLE CreateSemaphoreA(void* attributes, LONG initialCount, LONG maximumCount, const char* name);
BOOL ReleaseSemaphore(HANDLE semaphore, LONG releaseCount, LONG* previousCount);
