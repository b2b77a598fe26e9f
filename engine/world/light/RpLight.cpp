// Lights: the light module's free list, creation and destruction, colour,
// radius and cone, the light plugin registry and the light chunk (0x12).
#include "RpLight.h"

#include <cmath>

#include "WorldInternal.h"

namespace {

// The registry's struct size grows as plugins are added, and RpLightModuleOpen sizes the free list
// from it, so plugins must be registered before the module opens.
RwPluginRegistry gLightRegistry = rwPLUGINREGISTRYINIT(sizeof(RpLight));
// Where this module's data lies in the engine instance; LightFreeList() reads through it, so it
// means nothing until RpLightModuleOpen has run.
RwInt32 gLightOffset = 0;
RwInt32 gLightOpens = 0;

// Six little-endian words: radius, red, green, blue, cone, then type and flags.
constexpr RwUInt32 kStructSize = 24;
// Struct versions before this store the cone as a tangent.
constexpr RwUInt32 kConeAsCosineVersion = 0x303;

RwFreeList *&LightFreeList() { return *RWENGINEMODULE(gLightOffset, RwFreeList *); }

RwObjectWithFrame *LightSync(RwObjectWithFrame *object) { return object; }

RwBool DestroyUsed(void *light, void *)
{
    RpLightDestroy((RpLight *)light);
    return TRUE;
}

void Decode(const RwUInt8 *b, RpLightChunkInfo *info)
{
    info->radius = rpLEReal(b);
    info->red = rpLEReal(b + 4);
    info->green = rpLEReal(b + 8);
    info->blue = rpLEReal(b + 12);
    info->minusCosAngle = rpLEReal(b + 16);
    info->typeAndFlags = rpLE32(b + 20);
}

// Hands back the header's version because the meaning of the cone word depends on it; `info` is
// filled only after the body has been read.
bool ReadStruct(RwStream *stream, RpLightChunkInfo *info, RwUInt32 *length, RwUInt32 *version)
{
    if (!RwStreamFindChunk(stream, rwID_STRUCT, length, version)) return false;
    RwUInt8 b[kStructSize];
    if (!rpReadStructBody(stream, *length, b, kStructSize)) return false;
    Decode(b, info);
    return true;
}

}  // namespace

void *RpLightModuleOpen(void *instance, RwInt32 offset, RwInt32)
{
    gLightOffset = offset;
    RwFreeList *fl = RwFreeListCreate(gLightRegistry.sizeOfStruct, 20, 0);
    if (fl == nullptr) return nullptr;
    LightFreeList() = fl;
    ++gLightOpens;
    return instance;
}

void *RpLightModuleClose(void *instance, RwInt32, RwInt32)
{
    // Lights still in use go before their list does, so that plugin destructors run and frames are
    // released while the entries still exist.
    if (LightFreeList() != nullptr) {
        RwFreeListForEachUsed(LightFreeList(), DestroyUsed, nullptr);
        RwFreeListDestroy(LightFreeList());
        LightFreeList() = nullptr;
    }
    --gLightOpens;
    return instance;
}

RwInt32 RpLightModuleGetOpenCount(void) { return gLightOpens; }

RpLight *RpLightCreate(RwInt32 type)
{
    auto *light = (RpLight *)RwFreeListAllocEntry(LightFreeList());
    if (light == nullptr) return nullptr;
    light->inWorld.next = light->inWorld.prev = nullptr;
    RwLinkListInitialize(&light->WorldSectorsInLight);
    // The cone is held as minus its cosine: 1 stands for a cosine of -1, which RpLightGetConeAngle
    // reports as pi.
    light->minusCosAngle = 1.0f;
    light->color = RwRGBAReal{1.0f, 1.0f, 1.0f, 1.0f};
    light->radius = 0.0f;
    light->object.object = RwObject{rpLIGHT, (RwUInt8)type, rpLIGHTLIGHTATOMICS | rpLIGHTLIGHTWORLD,
                                    rpLIGHTPRIVATENOCHROMA, nullptr};
    light->object.lFrame.next = light->object.lFrame.prev = nullptr;
    light->object.sync = LightSync;
    // One behind the current counter, so a new light does not look already stamped with it; the
    // cast wraps -1 to 65535.
    light->lightFrame = (RwUInt16)(rpLightFrame() - 1);
    light->pad = 0;
    RwPluginRegistryInitObject(&gLightRegistry, light);
    return light;
}

RwBool RpLightDestroy(RpLight *light)
{
    // Plugin destructors run first, while the light and its frame link are intact; the entry
    // returns to the list last.
    RwPluginRegistryDeInitObject(&gLightRegistry, light);
    RwObjectReleaseFrame(&light->object);
    RwFreeListFreeEntry(LightFreeList(), light);
    return TRUE;
}

RpLight *RpLightSetRadius(RpLight *light, RwReal radius)
{
    light->radius = radius;
    // Dirtying the frame gets the light synchronised again with its new reach; without a frame
    // only the field changes.
    if (RwFrame *frame = RpLightGetFrame(light)) RwFrameMarkDirty(frame);
    return light;
}

RpLight *RpLightSetColor(RpLight *light, const RwRGBAReal *color)
{
    light->color = *color;
    // Replaces the whole private flag byte. Only exactly equal red, green and blue count as
    // colourless, and alpha plays no part.
    light->object.object.privateFlags =
        (color->red == color->green && color->red == color->blue) ? rpLIGHTPRIVATENOCHROMA : 0;
    return light;
}

RwReal RpLightGetConeAngle(const RpLight *light)
{
    const RwReal c = -light->minusCosAngle;
    // Rounding can carry the cosine just past 1 or -1, where acos would give NaN, so both ends are
    // cut off first.
    if (c >= 1.0f) return 0.0f;
    if (c <= -1.0f) return 3.14159265f;
    if (std::fabs(c) < 6.9388939e-18f) return 1.57079633f; // 2^-57
    return std::acos(c);
}

RwInt32 RpLightRegisterPlugin(RwInt32 size, RwUInt32 pluginID, RwPluginObjectConstructor constructCB,
                              RwPluginObjectDestructor destructCB, RwPluginObjectCopy copyCB)
{
    return RwPluginRegistryAddPlugin(&gLightRegistry, size, pluginID, constructCB, destructCB, copyCB);
}

RwInt32 RpLightRegisterPluginStream(RwUInt32 pluginID, RwPluginDataChunkReadCallBack readCB,
                                    RwPluginDataChunkWriteCallBack writeCB,
                                    RwPluginDataChunkGetSizeCallBack getSizeCB)
{
    return RwPluginRegistryAddPluginStream(&gLightRegistry, pluginID, readCB, writeCB, getSizeCB);
}

RwInt32 RpLightSetStreamAlwaysCallBack(RwUInt32 pluginID, RwPluginDataChunkAlwaysCallBack alwaysCB)
{
    return RwPluginRegistryAddStreamAlwaysCallBack(&gLightRegistry, pluginID, alwaysCB);
}

RwInt32 RpLightGetPluginOffset(RwUInt32 pluginID) { return RwPluginRegistryGetPluginOffset(&gLightRegistry, pluginID); }

RwBool RpLightValidatePlugins(void) { return TRUE; }

RwUInt32 RpLightStreamGetSize(const RpLight *light)
{
    // Counts the struct chunk with its header and the plugin data with its own, but not the
    // light's header, whose length field this value becomes.
    return rwCHUNKHEADERSIZE + kStructSize + rwCHUNKHEADERSIZE +
           (RwUInt32)RwPluginRegistryGetStreamSize(&gLightRegistry, light);
}

const RpLight *RpLightStreamWrite(const RpLight *light, RwStream *stream)
{
    RwUInt8 b[kStructSize];
    rpPutLEReal(b, light->radius);
    rpPutLEReal(b + 4, light->color.red);
    rpPutLEReal(b + 8, light->color.green);
    rpPutLEReal(b + 12, light->color.blue);
    rpPutLEReal(b + 16, light->minusCosAngle);
    // The type sits in bits 16 to 23 and the flags in the low byte: type 0x80 with flags 0x03
    // gives 0x00800003.
    rpPutLE32(b + 20, (RwUInt32)light->object.object.subType << 16 | light->object.object.flags);
    if (!rpWriteHeader(stream, rwID_LIGHT, RpLightStreamGetSize(light)) ||
        !rpWriteHeader(stream, rwID_STRUCT, kStructSize) || !RwStreamWrite(stream, b, kStructSize) ||
        !RwPluginRegistryWriteDataChunks(&gLightRegistry, stream, light))
        return nullptr;
    return light;
}

RpLight *RpLightStreamRead(RwStream *stream)
{
    RpLightChunkInfo info;
    RwUInt32 length = 0, version = 0;
    // The search starts at the struct chunk, so the caller has already consumed the light's own
    // header.
    if (!ReadStruct(stream, &info, &length, &version)) return nullptr;
    RpLight *light = RpLightCreate((RwInt32)(info.typeAndFlags >> 16 & 0xFF));
    if (light == nullptr) return nullptr;
    light->radius = info.radius;
    const RwRGBAReal color{info.red, info.green, info.blue, 1.0f};
    // Goes through the setter so that the colourless flag matches the loaded colour; alpha is not
    // stored and becomes 1.
    RpLightSetColor(light, &color);
    if (version < kConeAsCosineVersion) {
        const RwReal t = info.minusCosAngle;
        // Uses cos = 1 / sqrt(1 + tan^2): a stored tangent of 1 becomes -0.7071, an angle of pi/4.
        light->minusCosAngle = -std::sqrt(1.0f / (t * t + 1.0f));
    } else {
        light->minusCosAngle = info.minusCosAngle;
    }
    light->object.object.flags = (RwUInt8)(info.typeAndFlags & 0xFF);
    if (!RwPluginRegistryReadDataChunks(&gLightRegistry, stream, light)) {
        RpLightDestroy(light);
        return nullptr;
    }
    return light;
}

// Reads the struct alone, without creating a light. The cone word is passed on as stored, and
// `bytesRead` covers the struct's header and body, not the plugin data after it.
RpLightChunkInfo *RpLightChunkInfoRead(RwStream *stream, RpLightChunkInfo *info, RwInt32 *bytesRead)
{
    RwUInt32 length = 0, version = 0;
    if (!ReadStruct(stream, info, &length, &version)) return nullptr;
    *bytesRead = (RwInt32)(length + rwCHUNKHEADERSIZE);
    return info;
}
