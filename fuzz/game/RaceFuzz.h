#pragma once
// The set-up the race fuzz targets share: an engine with the world, name,
// user-data and random-number plugins, and files served from memory through the game's file
// functions, so that one input is one data file.
#include <cstdio>
#include <cstring>
#include <string>

#include "FuzzEngine.h"
#include "RpRandom.h"
#include "RpUserData.h"
#include "game/engine/NamePlugins.h"
#include "game/pack/PackFileFunctions.h"
#include "rpworld.h"

namespace fuzzrace {

// The one file the input stands for.
struct MemoryFile {
    std::string path;
    const uint8_t* data = nullptr;
    size_t size = 0;
};
inline MemoryFile gFile;

struct Handle {
    size_t at;
};

inline void* Open(const char* path, const char*)
{
    if (!path || gFile.path != path) return nullptr;
    return new Handle{0};
}
inline int Close(void* handle)
{
    delete static_cast<Handle*>(handle);
    return 0;
}
inline size_t Read(void* buffer, size_t size, size_t count, void* handle)
{
    auto* h = static_cast<Handle*>(handle);
    const size_t wanted = size * count, left = gFile.size - h->at, n = wanted < left ? wanted : left;
    std::memcpy(buffer, gFile.data + h->at, n);
    h->at += n;
    return size ? n / size : 0;
}
inline int Seek(void* handle, long offset, int origin)
{
    auto* h = static_cast<Handle*>(handle);
    const long base = origin == SEEK_SET ? 0 : origin == SEEK_CUR ? static_cast<long>(h->at) : static_cast<long>(gFile.size);
    if (base + offset < 0) return -1;
    h->at = static_cast<size_t>(base + offset) < gFile.size ? static_cast<size_t>(base + offset) : gFile.size;
    return 0;
}
inline long Tell(void* handle) { return static_cast<long>(static_cast<Handle*>(handle)->at); }
inline RwBool Exists(const RwChar* path) { return path && gFile.path == path; }

inline RwBool Attach()
{
    return RpWorldPluginAttach() && RpAtomicNamePluginAttach() && RpMaterialNamePluginAttach() &&
           RpUserDataPluginAttach() && RpRandomPluginAttach();
}

// Starts the engine once and installs the memory files as the game's.
inline bool Start()
{
    if (!fuzzengine::Start(RwNullGetDevice, Attach)) return false;
    static RwFileFunctions table{};
    table.exists = Exists;
    table.open = Open;
    table.close = Close;
    table.read = Read;
    table.seek = Seek;
    table.tell = Tell;
    gFileInterface = &table;
    return true;
}

}  // namespace fuzzrace
