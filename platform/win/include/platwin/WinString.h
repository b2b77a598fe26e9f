#pragma once
// Conversions between the ANSI code page (Windows-1252) and wide characters,
// with the shapes of the Win32 calls.
#include "platwin/WinTypes.h"

constexpr UINT CP_ACP = 0;

// A length of -1 converts the whole string with its terminating NUL. Returns the
// characters written (NUL included), 0 when the destination is too small.
int MultiByteToWideChar(UINT codePage, DWORD flags, const char* source, int sourceLength, wchar_t* dest,
                        int destLength);
int WideCharToMultiByte(UINT codePage, DWORD flags, const wchar_t* source, int sourceLength, char* dest,
                        int destLength, const char* defaultChar, BOOL* usedDefaultChar);
