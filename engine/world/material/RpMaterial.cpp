// Materials: creation and reference counting, the texture they hold, the
// material module and plugin registry, and the material chunk (type 7).
#include "RpMaterial.h"

#include "WorldInternal.h"

namespace {

// Starts at the bare size of RpMaterial. RpMaterialModuleOpen reads sizeOfStruct once as the entry
// size of the free list, so plugins that need room in materials have to register before the module
// opens.
RwPluginRegistry gMaterialRegistry = rwPLUGINREGISTRYINIT(sizeof(RpMaterial));
RwInt32 gMaterialOffset = 0;
RwInt32 gMaterialOpens = 0;

constexpr RwSurfaceProperties kUnitSurface = {1.0f, 1.0f, 1.0f};
// Changed only by the geometry reader, for the span of one material-list read.
RwSurfaceProperties gDefaultSurface = kUnitSurface;

constexpr RwUInt32 kStructSize = 28;
constexpr RwUInt32 kShortStruct = 16; // at most this long: no surface properties

// Returns a reference, so open and close can assign the pointer as well as read it. It resolves
// through gMaterialOffset and therefore means nothing until RpMaterialModuleOpen has stored that
// offset.
RwFreeList *&MaterialFreeList() { return *RWENGINEMODULE(gMaterialOffset, RwFreeList *); }

// `length` is the length the chunk states and decides whether the surface floats are decoded: 28
// takes them, 16 does not. The zeros used for a short struct are placeholders, which both callers
// replace with defaults of their own.
void DecodeInfo(const RwUInt8 *b, RwUInt32 length, RpMaterialChunkInfo *info)
{
    info->flags = rpLEInt32(b);
    info->color = RwRGBA{b[4], b[5], b[6], b[7]};
    info->unused = rpLEInt32(b + 8);
    info->textured = rpLEInt32(b + 12);
    if (length > kShortStruct)
        info->surfaceProps = RwSurfaceProperties{rpLEReal(b + 16), rpLEReal(b + 20), rpLEReal(b + 24)};
    else
        info->surfaceProps = RwSurfaceProperties{0, 0, 0};
}

}  // namespace

void *RpMaterialModuleOpen(void *instance, RwInt32 offset, RwInt32)
{
    // Stored first because MaterialFreeList, used a few lines below, finds its slot through this
    // offset.
    gMaterialOffset = offset;
    RwFreeList *fl = RwFreeListCreate(gMaterialRegistry.sizeOfStruct, 20, 0);
    if (fl == nullptr) return nullptr;
    MaterialFreeList() = fl;
    ++gMaterialOpens;
    return instance;
}

// Destroying the list also gives up the memory of materials still allocated from it, so they have
// to be destroyed earlier. The slot is nulled so that the null test above it holds on another
// close.
void *RpMaterialModuleClose(void *instance, RwInt32, RwInt32)
{
    if (MaterialFreeList() != nullptr) RwFreeListDestroy(MaterialFreeList());
    MaterialFreeList() = nullptr;
    --gMaterialOpens;
    return instance;
}

RwInt32 RpMaterialModuleGetOpenCount(void) { return gMaterialOpens; }

// The caller receives the one reference the material starts with and gives it back through
// RpMaterialDestroy.
RpMaterial *RpMaterialCreate(void)
{
    auto *material = (RpMaterial *)RwFreeListAllocEntry(MaterialFreeList());
    if (material == nullptr) return nullptr;
    material->texture = nullptr;
    material->color = RwRGBA{255, 255, 255, 255};
    material->pipeline = nullptr;
    // This copy is how a default set by RpMaterialSetDefaultSurfaceProperties reaches new
    // materials. Materials that already exist keep their values.
    material->surfaceProps = gDefaultSurface;
    material->refCount = 1;
    material->pad = 0;
    // Plugin constructors run last, when the built-in fields are already valid.
    RwPluginRegistryInitObject(&gMaterialRegistry, material);
    return material;
}

// Gives back one reference and tears the material down with the last. A material that was created
// and then appended to a list has a count of 2, so the first call lowers it to 1 and the second
// frees it.
RwBool RpMaterialDestroy(RpMaterial *material)
{
    if (material->refCount > 1) {
        --material->refCount;
        return TRUE;
    }
    // Plugin data goes first, while the texture and the other fields can still be read by the
    // destructors.
    RwPluginRegistryDeInitObject(&gMaterialRegistry, material);
    if (material->texture != nullptr) RwTextureDestroy(material->texture);
    material->texture = nullptr;
    RwFreeListFreeEntry(MaterialFreeList(), material);
    return TRUE;
}

// The clone has its own count of 1 but shares the texture, for which RpMaterialSetTexture adds a
// reference.
RpMaterial *RpMaterialClone(RpMaterial *material)
{
    RpMaterial *clone = RpMaterialCreate();
    if (clone == nullptr) return nullptr;
    RpMaterialSetTexture(clone, material->texture);
    clone->color = material->color;
    RxPipeline *pipeline = nullptr;
    RpMaterialGetPipeline(material, &pipeline);
    RpMaterialSetPipeline(clone, pipeline);
    clone->surfaceProps = material->surfaceProps;
    // Copy callbacks come after the built-in fields, so they work on a clone that is otherwise
    // complete.
    RwPluginRegistryCopyObject(&gMaterialRegistry, clone, material);
    return clone;
}

RpMaterial *RpMaterialSetTexture(RpMaterial *material, RwTexture *texture)
{
    // The new reference is taken before the old one is dropped. Setting the texture already held,
    // with a count of 1, goes 1, 2, 1; the other order would free it and then store it.
    if (texture != nullptr) ++texture->refCount;
    if (material->texture != nullptr) RwTextureDestroy(material->texture);
    material->texture = texture;
    return material;
}

// The struct is copied, so the caller's may go away afterwards. Null restores 1, 1, 1, which has
// to be done after a temporary change or later materials would inherit it.
void RpMaterialSetDefaultSurfaceProperties(const RwSurfaceProperties *surfaceProps)
{
    gDefaultSurface = surfaceProps != nullptr ? *surfaceProps : kUnitSurface;
}

const RwSurfaceProperties *RpMaterialGetDefaultSurfaceProperties(void) { return &gDefaultSurface; }

RwInt32 RpMaterialRegisterPlugin(RwInt32 size, RwUInt32 pluginID, RwPluginObjectConstructor constructCB,
                                 RwPluginObjectDestructor destructCB, RwPluginObjectCopy copyCB)
{
    return RwPluginRegistryAddPlugin(&gMaterialRegistry, size, pluginID, constructCB, destructCB, copyCB);
}

RwInt32 RpMaterialRegisterPluginStream(RwUInt32 pluginID, RwPluginDataChunkReadCallBack readCB,
                                       RwPluginDataChunkWriteCallBack writeCB,
                                       RwPluginDataChunkGetSizeCallBack getSizeCB)
{
    return RwPluginRegistryAddPluginStream(&gMaterialRegistry, pluginID, readCB, writeCB, getSizeCB);
}

RwInt32 RpMaterialSetStreamAlwaysCallBack(RwUInt32 pluginID, RwPluginDataChunkAlwaysCallBack alwaysCB)
{
    return RwPluginRegistryAddStreamAlwaysCallBack(&gMaterialRegistry, pluginID, alwaysCB);
}

RwInt32 RpMaterialGetPluginOffset(RwUInt32 pluginID)
{
    return RwPluginRegistryGetPluginOffset(&gMaterialRegistry, pluginID);
}

RwBool RpMaterialValidatePlugins(void) { return TRUE; }

RwPluginRegistry *RpMaterialGetPluginRegistry(void) { return &gMaterialRegistry; }

// Counts the body without the material's own chunk header. With 12-byte headers, an untextured
// material without plugin data gives 12 + 28 + 12 = 52; the last 12 are the header of the plugin
// data, which is counted even when that data is empty.
RwUInt32 RpMaterialStreamGetSize(const RpMaterial *material)
{
    RwUInt32 size = rwCHUNKHEADERSIZE + kStructSize;
    if (material->texture != nullptr) size += rwCHUNKHEADERSIZE + RwTextureStreamGetSize(material->texture);
    return size + rwCHUNKHEADERSIZE + (RwUInt32)RwPluginRegistryGetStreamSize(&gMaterialRegistry, material);
}

const RpMaterial *RpMaterialStreamWrite(const RpMaterial *material, RwStream *stream)
{
    RwUInt8 b[kStructSize];
    rpPutLE32(b, 0);
    b[4] = material->color.red;
    b[5] = material->color.green;
    b[6] = material->color.blue;
    b[7] = material->color.alpha;
    rpPutLE32(b + 8, 0);
    rpPutLE32(b + 12, material->texture != nullptr ? 1 : 0);
    rpPutLEReal(b + 16, material->surfaceProps.ambient);
    rpPutLEReal(b + 20, material->surfaceProps.specular);
    rpPutLEReal(b + 24, material->surfaceProps.diffuse);
    // The header states the length before the body exists, so RpMaterialStreamGetSize has to
    // change together with whatever is written here. A failure part way leaves the bytes already
    // written in the stream.
    if (!rpWriteHeader(stream, rwID_MATERIAL, RpMaterialStreamGetSize(material)) ||
        !rpWriteHeader(stream, rwID_STRUCT, kStructSize) || !RwStreamWrite(stream, b, kStructSize))
        return nullptr;
    if (material->texture != nullptr && !RwTextureStreamWrite(material->texture, stream)) return nullptr;
    if (!RwPluginRegistryWriteDataChunks(&gMaterialRegistry, stream, material)) return nullptr;
    return material;
}

// Expects the stream just past the material's chunk header, where the list reader's
// RwStreamFindChunk leaves it. The result carries one reference for the caller.
RpMaterial *RpMaterialStreamRead(RwStream *stream)
{
    RwUInt32 length = 0;
    if (!RwStreamFindChunk(stream, rwID_STRUCT, &length, nullptr)) return nullptr;
    RwUInt8 b[kStructSize];
    if (!rpReadStructBody(stream, length, b, kStructSize)) return nullptr;
    RpMaterialChunkInfo info;
    DecodeInfo(b, length, &info);

    RpMaterial *material = RpMaterialCreate();
    if (material == nullptr) return nullptr;
    material->color = info.color;
    // A struct of 16 bytes or less has no surface values, so the current default is used in place
    // of the decoded zeros.
    material->surfaceProps = length > kShortStruct ? info.surfaceProps : gDefaultSurface;
    if (info.textured) {
        if (!RwStreamFindChunk(stream, rwID_TEXTURE, nullptr, nullptr)) {
            RpMaterialDestroy(material);
            return nullptr;
        }
        // A texture that no dictionary or file supplies leaves the material untextured.
        material->texture = RwTextureStreamRead(stream);
    }
    if (!RwPluginRegistryReadDataChunks(&gMaterialRegistry, stream, material)) {
        // Destroying the material also runs the plugin destructors, which release what was read
        // before the failure.
        RpMaterialDestroy(material);
        return nullptr;
    }
    return material;
}

// Reads just the struct; texture and plugin chunks stay in the stream. On success a 28-byte struct
// reports 28 plus the chunk header size.
RpMaterialChunkInfo *RpMaterialChunkInfoRead(RwStream *stream, RpMaterialChunkInfo *info, RwInt32 *bytesRead)
{
    RwUInt32 length = 0;
    if (!RwStreamFindChunk(stream, rwID_STRUCT, &length, nullptr)) return nullptr;
    RwUInt8 b[kStructSize];
    if (!rpReadStructBody(stream, length, b, kStructSize)) return nullptr;
    DecodeInfo(b, length, info);
    // The fixed 1, 1, 1 is used here, so the result does not depend on a default changed during a
    // geometry read.
    if (length <= kShortStruct) info->surfaceProps = kUnitSurface;
    *bytesRead = (RwInt32)(length + rwCHUNKHEADERSIZE);
    return info;
}
