#pragma once
// The engine the fuzz targets and their seed writer run on: started once on the
// null driver, with a small object class whose plugins stream data.
#include <cstdlib>
#include <vector>

#include "rwcore.h"
#include "RwStreamBounds.h"

namespace fuzzengine {

constexpr RwUInt32 kValuePlugin = 0x120;  // one 32-bit value
constexpr RwUInt32 kListPlugin = 0x11F;   // a count, then that many 32-bit values

// Object records keep plugin data aligned for the pointers it may hold.
struct alignas(8) Thing {
    RwInt32 id;
};

inline RwPluginRegistry gThingRegistry = rwPLUGINREGISTRYINIT(sizeof(Thing));
inline RwInt32 gListOffset = -1;

inline std::vector<RwInt32> *&List(void *object) { return *(std::vector<RwInt32> **)((RwUInt8 *)object + gListOffset); }

inline RwStream *ReadValue(RwStream *stream, RwInt32 length, void *object, RwInt32 offset, RwInt32)
{
    if (length != 4) return nullptr;
    return RwStreamReadInt32(stream, (RwInt32 *)((RwUInt8 *)object + offset), 4);
}
inline RwStream *WriteValue(RwStream *stream, RwInt32, const void *object, RwInt32 offset, RwInt32)
{
    return RwStreamWriteInt32(stream, (const RwInt32 *)((const RwUInt8 *)object + offset), 4);
}
inline RwInt32 ValueSize(const void *, RwInt32, RwInt32) { return 4; }

// The count read from the stream is checked against the sub-chunk's length
// and against what the stream still holds before anything is allocated for
// it: the sub-chunk's length is only bounded by its extension chunk's claim.
inline RwStream *ReadList(RwStream *stream, RwInt32 length, void *object, RwInt32, RwInt32)
{
    RwInt32 count = 0;
    if (length < 4 || !RwStreamReadInt32(stream, &count, 4)) return nullptr;
    if (count < 0 || count > (length - 4) / 4 || count * 4 != length - 4) return nullptr;
    if (!RwStreamCanSupply(stream, (uint64_t)count * 4)) return nullptr;
    std::vector<RwInt32> *list = List(object);
    list->resize((size_t)count);
    if (count && !RwStreamReadInt32(stream, list->data(), (RwUInt32)count * 4)) return nullptr;
    return stream;
}
inline RwStream *WriteList(RwStream *stream, RwInt32, const void *object, RwInt32, RwInt32)
{
    const std::vector<RwInt32> *list = List(const_cast<void *>(object));
    const RwInt32 count = (RwInt32)list->size();
    if (!RwStreamWriteInt32(stream, &count, 4)) return nullptr;
    return count ? RwStreamWriteInt32(stream, list->data(), (RwUInt32)count * 4) : stream;
}
inline RwInt32 ListSize(const void *object, RwInt32, RwInt32)
{
    const std::vector<RwInt32> *list = List(const_cast<void *>(object));
    return list->empty() ? 0 : 4 + 4 * (RwInt32)list->size();
}
inline RwBool Always(void *, RwInt32, RwInt32) { return TRUE; }

inline void Start()
{
    static const bool started = [] {
        static int window;
        RwEngineOpenParams params{&window};
        RwEngineSetDeviceGetFunction(RwNullGetDevice);
        if (!RwEngineInit(nullptr, 0)) return false;
        RwPluginRegistryAddPlugin(&gThingRegistry, 4, kValuePlugin, nullptr, nullptr, nullptr);
        RwPluginRegistryAddPluginStream(&gThingRegistry, kValuePlugin, ReadValue, WriteValue, ValueSize);
        gListOffset = RwPluginRegistryAddPlugin(&gThingRegistry, sizeof(void *), kListPlugin, nullptr,
                                                nullptr, nullptr);
        RwPluginRegistryAddPluginStream(&gThingRegistry, kListPlugin, ReadList, WriteList, ListSize);
        RwPluginRegistryAddStreamAlwaysCallBack(&gThingRegistry, kListPlugin, Always);
        return RwEngineOpen(&params) && RwEngineStart();
    }();
    if (!started) std::abort();
}

// An object of the class with its list plugin's vector.
struct ThingObject {
    std::vector<RwUInt8> bytes;
    std::vector<RwInt32> list;
    ThingObject() : bytes((size_t)gThingRegistry.sizeOfStruct, 0) { List(bytes.data()) = &list; }
    void *get() { return bytes.data(); }
};

}  // namespace fuzzengine
