// The atomic-name and material-name plugins: a heap copy of the name per
// object, copied with the object, freed with it, and a sub-chunk of its name
// bytes with their terminating zero in the object's extension chunk.
#include "game/engine/NamePlugins.h"

#include <cstring>

#include "RwStreamBounds.h"
#include "game/core/GameMemory.h"

// Byte offsets of the name slots inside an atomic and a material, set by the attach functions
// below. The helpers take an offset of 0, the value before attaching, as no slot.
RwInt32 gAtomicNameOffset = 0;
RwInt32 gMaterialNameOffset = 0;

namespace {

// Returns a reference, so callers can replace the pointer stored in the object itself. They must
// have checked the offset first.
char *&NameAt(void *object, RwInt32 offset) { return *(char **)(void *)((RwUInt8 *)object + offset); }

char *Copy(const char *name)
{
    if (name == nullptr) return nullptr;
    const size_t n = std::strlen(name) + 1;
    auto *copy = (char *)MemAlloc(n);
    if (copy != nullptr) std::memcpy(copy, name, n);
    return copy;
}

void *Construct(void *object, RwInt32 offset, RwInt32)
{
    // The slot starts as raw memory; without the null, Destruct or ReadName would free a garbage
    // pointer.
    if (offset > 0) NameAt(object, offset) = nullptr;
    return object;
}

void *Destruct(void *object, RwInt32 offset, RwInt32)
{
    if (offset > 0 && NameAt(object, offset) != nullptr) {
        MemFree(NameAt(object, offset));
        NameAt(object, offset) = nullptr;
    }
    return object;
}

void *CopyName(void *dst, const void *src, RwInt32 offset, RwInt32)
{
    if (offset <= 0) return dst;
    // The old name is freed first, as the slot holds the pointer to it. If the source has no name
    // or the allocation fails, dst ends up unnamed.
    if (NameAt(dst, offset) != nullptr) MemFree(NameAt(dst, offset));
    NameAt(dst, offset) = Copy(GetPluginName(src, offset));
    return dst;
}

RwInt32 NameSize(const void *object, RwInt32 offset, RwInt32)
{
    const char *name = GetPluginName(object, offset);
    // Has to match the bytes WriteName puts out, terminating zero included: "door" counts 5.
    // Without a name the size is 0 and nothing is written.
    return name != nullptr ? (RwInt32)std::strlen(name) + 1 : 0;
}

RwStream *WriteName(RwStream *stream, RwInt32, const void *object, RwInt32 offset, RwInt32)
{
    const char *name = GetPluginName(object, offset);
    if (name == nullptr) return stream;
    return RwStreamWrite(stream, name, (RwUInt32)std::strlen(name) + 1);
}

RwStream *ReadName(RwStream *stream, RwInt32 length, void *object, RwInt32 offset, RwInt32)
{
    if (offset <= 0 || length <= 0) return stream;
    // The length comes from the stream, so it is checked against what the stream can supply before
    // it sizes an allocation.
    if (!RwStreamCanSupply(stream, (uint64_t)length)) return nullptr;
    // The stored bytes get a zero after them, so that a name without its own
    // terminating zero still ends inside the copy.
    auto *name = (char *)MemAlloc((size_t)length + 1);
    if (name == nullptr) return nullptr;
    if (RwStreamRead(stream, name, (RwUInt32)length) != (RwUInt32)length) {
        MemFree(name);
        return nullptr;
    }
    name[length] = '\0';
    // The old name is given up only after a full read, so a failed one leaves it in place.
    if (NameAt(object, offset) != nullptr) MemFree(NameAt(object, offset));
    NameAt(object, offset) = name;
    return stream;
}

void *EngineNothing(void *instance, RwInt32, RwInt32) { return instance; }

}  // namespace

// Has to run before the engine is opened and before any atomic exists, since registering adds the
// name slot to each atomic's memory.
RwBool RpAtomicNamePluginAttach(void)
{
    if (RwEngineRegisterPlugin(0, rwID_ATOMICNAMEPLUGIN, EngineNothing, EngineNothing) < 0) return FALSE;
    gAtomicNameOffset = RpAtomicRegisterPlugin(sizeof(char *), rwID_ATOMICNAMEPLUGIN, Construct, Destruct, CopyName);
    RpAtomicRegisterPluginStream(rwID_ATOMICNAMEPLUGIN, ReadName, WriteName, NameSize);
    return TRUE;
}

RwBool RpMaterialNamePluginAttach(void)
{
    if (RwEngineRegisterPlugin(0, rwID_MATERIALNAMEPLUGIN, EngineNothing, EngineNothing) < 0) return FALSE;
    gMaterialNameOffset =
        RpMaterialRegisterPlugin(sizeof(char *), rwID_MATERIALNAMEPLUGIN, Construct, Destruct, CopyName);
    RpMaterialRegisterPluginStream(rwID_MATERIALNAMEPLUGIN, ReadName, WriteName, NameSize);
    return TRUE;
}
