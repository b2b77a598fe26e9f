/*
 * Keeps an error code for each thread and turns codes into text, reading them as errno values.
 */
#include "platwin/WinError.h"

#include <cstdlib>
#include <cstring>

namespace {
thread_local DWORD tLastError = 0;
}

DWORD GetLastError() { return tLastError; }
void SetLastError(DWORD code) { tLastError = code; }

DWORD FormatMessageA(DWORD flags, const void*, DWORD messageId, DWORD, char* buffer, DWORD size,
                     va_list*)
{
    if (!(flags & FORMAT_MESSAGE_FROM_SYSTEM) || !buffer) return 0;
    const char* text = strerrordesc_np(static_cast<int>(messageId));
    if (!text) return 0;
    const size_t length = std::strlen(text);
    if (flags & FORMAT_MESSAGE_ALLOCATE_BUFFER) {
        // With this flag buffer is really the address of a char pointer, which receives the block;
        // size is not looked at, and LocalFree releases the block.
        char* block = static_cast<char*>(std::malloc(length + 1));
        if (!block) return 0;
        std::memcpy(block, text, length + 1);
        *reinterpret_cast<char**>(buffer) = block;
        return static_cast<DWORD>(length);
    }
    if (size == 0) return 0;
    // Room is kept for the NUL: 20 characters into a size of 8 copies 7.
    const size_t n = length < size - 1 ? length : size - 1;
    std::memcpy(buffer, text, n);
    buffer[n] = '\0';
    return static_cast<DWORD>(n);
}

void* LocalFree(void* block)
{
    std::free(block);
    return nullptr;
}
