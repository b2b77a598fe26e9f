/*
 * Sets up and tears down the image data kept inside an engine instance: two free lists, a path
 * buffer, a scratch buffer and a pair of gamma tables. Opening records the offset that Data()
 * relies on from then on, and either completes or gives back what it had taken. The pixel
 * functions look channels up in tables that stay fixed until RwImageSetGamma rebuilds them.
 */
#include <cmath>
#include <cstring>
#include <ctime>

#include "RwEngine.h"
#include "RwImage.h"

namespace {

RwInt32 gImageOffset = 0;
RwInt32 gImageOpenCount = 0;
RwPluginRegistry gImageRegistry = rwPLUGINREGISTRYINIT(sizeof(RwImage));

constexpr RwInt32 kPathCapacity = 256;
constexpr RwInt32 kScratchCapacity = 256;

RwImageModuleData &Data(void *instance)
{
    return *(RwImageModuleData *)(void *)((RwUInt8 *)instance + gImageOffset);
}

void BuildGammaTables(RwImageModuleData &d, RwReal gamma)
{
    const double step = (double)(1.0f / 255.0f);
    d.gammaTable[0] = d.invGammaTable[0] = 0;
    for (int i = 1; i < 256; ++i) {
        // Entry 0 is set by hand, so x is above zero here. With gamma 2 and i = 64, x is about
        // 0.251: its square root gives 128 in gammaTable, its square gives 16 in invGammaTable.
        const double x = i * step;
        d.gammaTable[i] = (RwUInt8)(std::pow(x, 1.0 / gamma) * 255.0 + 0.5);
        d.invGammaTable[i] = (RwUInt8)(std::pow(x, (double)gamma) * 255.0 + 0.5);
    }
    d.gammaVal = gamma;
}

void ApplyTable(RwRGBA *dst, const RwRGBA *src, RwInt32 count, const RwUInt8 *table)
{
    // Each channel is read before its own slot is written, so dst and src may be the same array.
    // Alpha is not gamma corrected.
    for (RwInt32 i = 0; i < count; ++i) {
        dst[i].red = table[src[i].red];
        dst[i].green = table[src[i].green];
        dst[i].blue = table[src[i].blue];
        dst[i].alpha = src[i].alpha;
    }
}

}  // namespace

void *RwImageModuleOpen(void *instance, RwInt32 offset, RwInt32 /*size*/)
{
    // Data() adds this offset, so it has to be stored before the next line.
    gImageOffset = offset;
    RwImageModuleData &d = Data(instance);
    // The entry size is taken from the registry at this moment, so plugin bytes registered earlier
    // are part of each image.
    d.imageFreeList = RwFreeListCreate(gImageRegistry.sizeOfStruct, 20, 0);
    if (d.imageFreeList == nullptr) return nullptr;
    d.imageFormatFreeList = RwFreeListCreate(sizeof(RwImageFormat), 3, 0);
    if (d.imageFormatFreeList == nullptr) {
        RwFreeListDestroy(d.imageFreeList);
        return nullptr;
    }
    d.imagePath = (RwChar *)RwMalloc(kPathCapacity);
    if (d.imagePath == nullptr) {
        RwErrorReport(E_RW_NOMEM, kPathCapacity);
        RwFreeListDestroy(d.imageFormatFreeList);
        RwFreeListDestroy(d.imageFreeList);
        return nullptr;
    }
    d.imagePath[0] = 0;
    d.imagePathSize = kPathCapacity;
    ++gImageOpenCount;
    // Gamma 1 makes both tables map every value to itself.
    BuildGammaTables(d, 1.0f);
    d.imageFormats = nullptr;
    d.scratchMem = (RwChar *)RwMalloc(kScratchCapacity);
    if (d.scratchMem == nullptr) {
        RwErrorReport(E_RW_NOMEM, kScratchCapacity);
        RwFree(d.imagePath);
        d.imagePath = nullptr;
        d.imagePathSize = 0;
        RwFreeListDestroy(d.imageFormatFreeList);
        RwFreeListDestroy(d.imageFreeList);
        --gImageOpenCount;
        return nullptr;
    }
    d.scratchMemSize = kScratchCapacity;
    return instance;
}

void *RwImageModuleClose(void *instance, RwInt32 /*offset*/, RwInt32 /*size*/)
{
    RwImageModuleData &d = Data(instance);
    RwFree(d.scratchMem);
    d.scratchMem = nullptr;
    d.scratchMemSize = 0;
    RwFree(d.imagePath);
    d.imagePath = nullptr;
    d.imagePathSize = 0;
    for (RwImageFormat *f = d.imageFormats; f;) {
        // The link is read first because a freed entry may be reused or released.
        RwImageFormat *next = f->nextFormat;
        RwFreeListFreeEntry(d.imageFormatFreeList, f);
        f = next;
    }
    d.imageFormats = nullptr;
    RwFreeListDestroy(d.imageFormatFreeList);
    RwFreeListDestroy(d.imageFreeList);
    --gImageOpenCount;
    return instance;
}

RwImageModuleData *RwImageGetModuleData(void) { return &Data(RwEngineInstanceCurrent); }
RwPluginRegistry *RwImageGetPluginRegistry(void) { return &gImageRegistry; }

RwBool RwImageSetGamma(RwReal gamma)
{
    BuildGammaTables(*RwImageGetModuleData(), gamma);
    return TRUE;
}

RwReal RwImageGetGamma(void) { return RwImageGetModuleData()->gammaVal; }

void RwImageGammaCorrectPixels(RwRGBA *dst, const RwRGBA *src, RwInt32 count)
{
    ApplyTable(dst, src, count, RwImageGetModuleData()->gammaTable);
}

void RwImageGammaUncorrectPixels(RwRGBA *dst, const RwRGBA *src, RwInt32 count)
{
    ApplyTable(dst, src, count, RwImageGetModuleData()->invGammaTable);
}

RwChar *RwGetCurrentTimeText(RwChar *buffer, RwInt32 size)
{
    const std::time_t now = std::time(nullptr);
    const char *text = std::ctime(&now);
    // ctime's usual text is 25 characters with its newline, so size must be at least 27 to pass.
    if (text == nullptr || (RwInt32)std::strlen(text) >= size - 1) return nullptr;
    RWSRCGLOBAL(stringFuncs).vecStrcpy(buffer, text);
    return buffer;
}
