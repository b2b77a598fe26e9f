#pragma once
// The calling thread's system error code and the texts of system error codes.
// Codes are the C library's errno values.
#include <cstdarg>

#include "platwin/WinTypes.h"

DWORD GetLastError();
void SetLastError(DWORD code);

constexpr DWORD FORMAT_MESSAGE_ALLOCATE_BUFFER = 0x00000100;
constexpr DWORD FORMAT_MESSAGE_IGNORE_INSERTS = 0x00000200;
constexpr DWORD FORMAT_MESSAGE_FROM_SYSTEM = 0x00001000;
constexpr DWORD LANG_NEUTRAL = 0x00;
constexpr DWORD SUBLANG_DEFAULT = 0x01;
constexpr DWORD MAKELANGID(DWORD primary, DWORD sub) { return (sub << 10) | primary; }

// Only FORMAT_MESSAGE_FROM_SYSTEM is supported. With ALLOCATE_BUFFER, `buffer`
// is really a char** that receives a block to free with LocalFree. Returns the
// number of characters written, 0 when the system has no text for the code.
DWORD FormatMessageA(DWORD flags, const void* source, DWORD messageId, DWORD languageId,
                     char* buffer, DWORD size, va_list* arguments);
void* LocalFree(void* block);
