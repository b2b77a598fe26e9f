/*
 * Serves reads, line reads and seeks on a member held whole in memory. The calls share nothing but
 * the handle's position, which a seek may leave past the end, so each read checks it against the
 * size first.
 */
#include <cstring>

#include "game/pack/TPackFile.h"

uint32_t PackMemRead(void* buffer, uint32_t n, TPackFile* handle)
{
    if (handle->position >= handle->size) return 0;
    uint32_t left = handle->size - handle->position;
    if (n > left) n = left;
    std::memcpy(buffer, handle->data + handle->position, n);
    handle->position += n;
    return n;
}

char* PackMemGets(char* buffer, int n, TPackFile* handle)
{
    if (n < 2) return nullptr;
    uint32_t start = handle->position;
    uint32_t got = PackMemRead(buffer, static_cast<uint32_t>(n - 1), handle);
    if (got == 0) return nullptr;
    // Drop the CR of each CR LF inside the chunk; stop after the first LF.
    uint32_t w = 0;
    for (uint32_t r = 0; r < got; ++r) {
        if (buffer[r] == '\r' && r + 1 < got && buffer[r + 1] == '\n') continue;
        buffer[w++] = buffer[r];
        if (buffer[r] == '\n') {
            buffer[w] = '\0';
            // The chunk may run beyond the line, so the position goes back to just after the LF.
            // With "ab\r\ncd" read from 0, the LF is at r = 3 and the next read starts at 4,
            // though only 3 characters were kept.
            handle->position = start + r + 1;
            return buffer;
        }
    }
    buffer[w] = '\0';
    return buffer;
}

int PackMemSeek(TPackFile* handle, long offset, int origin)
{
    // No bound: reads past the end simply deliver nothing.
    switch (origin) {
    case SEEK_SET: handle->position = static_cast<uint32_t>(offset); break;
    // A negative offset wraps when made unsigned, and the sum wraps back: position 10 with offset
    // -4 gives 6.
    case SEEK_CUR: handle->position += static_cast<uint32_t>(offset); break;
    case SEEK_END: handle->position = handle->size + static_cast<uint32_t>(offset); break;
    default: break;
    }
    return 0;
}

int PackMemEof(const TPackFile* handle) { return handle->position >= handle->size ? 1 : 0; }

uint32_t PackMemTell(const TPackFile* handle) { return handle->position; }
