#pragma once
// Kernel object handles and the waits on them, with the shapes of the Win32 calls.
// Events, semaphores and threads are all waitable through these.
#include "platwin/WinTypes.h"

using HANDLE = void*;

#define INVALID_HANDLE_VALUE (reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1)))
constexpr DWORD INFINITE = 0xFFFFFFFF;
constexpr DWORD WAIT_OBJECT_0 = 0x00000000;
constexpr DWORD WAIT_TIMEOUT = 0x00000102;
constexpr DWORD WAIT_FAILED = 0xFFFFFFFF;
constexpr DWORD MAXIMUM_WAIT_OBJECTS = 64;

// Drops one reference to the object; the object lives while a thread runs on it.
BOOL CloseHandle(HANDLE handle);
DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds);
// With waitAll FALSE the lowest signalled index wins and only that object is
// consumed (an auto-reset event is reset, a semaphore count taken).
DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds);

// Not Win32: a handle that is signalled while the descriptor is ready, so that
// one wait covers events and sockets alike. It watches reading at first; a wait
// never consumes it. Closing the handle leaves the descriptor open.
HANDLE CreateDescriptorHandle(int fd);
BOOL SetDescriptorInterest(HANDLE handle, BOOL read, BOOL write);
