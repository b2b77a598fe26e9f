#pragma once
// File functions that serve blocks of memory by name, so that readers which
// open files by name can be fed from a buffer: a name whose last element is
// in `gNamed` (compared without case) gets that block, every other name gets
// `gBlock`. Lines read from a file opened in text mode end CR LF as LF, as
// they do from the disk.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "rwcore.h"

namespace memfiles {

struct Block {
    const RwUInt8 *data = nullptr;
    size_t size = 0;
};
inline Block gBlock;
inline std::map<std::string, Block> gNamed; // keys in lower case

struct Handle {
    const Block *block;
    size_t position;
    bool text;
};

inline const Block *Find(const RwChar *name)
{
    std::string last = name;
    const size_t slash = last.find_last_of("\\/");
    if (slash != std::string::npos) last.erase(0, slash + 1);
    for (char &c : last) c = (char)std::tolower((unsigned char)c);
    const auto found = gNamed.find(last);
    return found != gNamed.end() ? &found->second : &gBlock;
}

inline RwBool Exists(const RwChar *) { return TRUE; }
inline void *Open(const RwChar *name, const RwChar *mode)
{
    if (std::strchr(mode, 'r') == nullptr) return nullptr;
    return new Handle{Find(name), 0, std::strchr(mode, 'b') == nullptr};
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
    if (want > f->block->size - f->position) want = f->block->size - f->position;
    if (want) std::memcpy(buffer, f->block->data + f->position, want);
    f->position += want;
    return size ? want / size : 0;
}
// As fgets: up to size - 1 bytes, through the first line feed.
inline RwChar *Gets(RwChar *buffer, int size, void *h)
{
    Handle *f = (Handle *)h;
    if (size <= 0 || f->position >= f->block->size) return nullptr;
    int n = 0;
    while (n < size - 1 && f->position < f->block->size) {
        RwChar c = (RwChar)f->block->data[f->position++];
        if (c == '\r' && f->text && f->position < f->block->size && f->block->data[f->position] == '\n') {
            c = '\n';
            ++f->position;
        }
        buffer[n++] = c;
        if (c == '\n') break;
    }
    buffer[n] = 0;
    return buffer;
}
inline int Eof(void *h) { return ((Handle *)h)->position >= ((Handle *)h)->block->size; }
inline int Seek(void *h, long offset, int origin)
{
    Handle *f = (Handle *)h;
    const long size = (long)f->block->size;
    const long base = origin == SEEK_SET ? 0 : origin == SEEK_END ? size : (long)f->position;
    if (base + offset < 0 || base + offset > size) return -1;
    f->position = (size_t)(base + offset);
    return 0;
}
inline long Tell(void *h) { return (long)((Handle *)h)->position; }

// Installs the functions on the started engine; reads then see the blocks.
inline void Install()
{
    RwFileFunctions *f = RwEngineGetFileFunctions();
    f->exists = Exists;
    f->open = Open;
    f->close = Close;
    f->read = Read;
    f->gets = Gets;
    f->eof = Eof;
    f->seek = Seek;
    f->tell = Tell;
}

}  // namespace memfiles
