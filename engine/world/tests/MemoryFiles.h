#pragma once
// File functions that serve one block of memory under every name, so that
// readers which open files by name can be fed from a buffer.
#include <cstdio>
#include <cstring>

#include "rwcore.h"

namespace memfiles {

struct Block {
    const RwUInt8 *data = nullptr;
    size_t size = 0;
};
inline Block gBlock;

struct Handle {
    size_t position;
};

inline RwBool Exists(const RwChar *) { return TRUE; }
inline void *Open(const RwChar *, const RwChar *mode)
{
    if (std::strchr(mode, 'r') == nullptr) return nullptr;
    return new Handle{0};
}
inline int Close(void *h)
{
    delete (Handle *)h;
    return 0;
}
inline size_t Read(void *buffer, size_t size, size_t count, void *h)
{
    Handle *f = (Handle *)h;
    size_t want = size * count;
    if (want > gBlock.size - f->position) want = gBlock.size - f->position;
    if (want) std::memcpy(buffer, gBlock.data + f->position, want);
    f->position += want;
    return size ? want / size : 0;
}
inline int Eof(void *h) { return ((Handle *)h)->position >= gBlock.size; }
inline int Seek(void *h, long offset, int origin)
{
    Handle *f = (Handle *)h;
    const long base = origin == SEEK_SET ? 0 : origin == SEEK_END ? (long)gBlock.size : (long)f->position;
    if (base + offset < 0 || (size_t)(base + offset) > gBlock.size) return -1;
    f->position = (size_t)(base + offset);
    return 0;
}
inline long Tell(void *h) { return (long)((Handle *)h)->position; }

// Installs the functions on the started engine; reads then see `data`.
inline void Install()
{
    RwFileFunctions *f = RwEngineGetFileFunctions();
    f->exists = Exists;
    f->open = Open;
    f->close = Close;
    f->read = Read;
    f->eof = Eof;
    f->seek = Seek;
    f->tell = Tell;
}

}  // namespace memfiles
