#pragma once
// Thread-local storage slots with the shapes of the Win32 calls.
#include "platwin/WinTypes.h"

constexpr DWORD TLS_OUT_OF_INDEXES = 0xFFFFFFFF;
DWORD TlsAlloc();
BOOL TlsFree(DWORD index);
void* TlsGetValue(DWORD index);
BOOL TlsSetValue(DWORD index, void* value);
