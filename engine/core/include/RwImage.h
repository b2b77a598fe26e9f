#pragma once
// Images in system memory: the record, the image module's data with its gamma
// tables, and the gamma pixel copies. Reading, writing and converting images
// come with the raster and texture services.
#include "RwMemory.h"
#include "RwPlugin.h"
#include "RwTypes.h"

enum RwImageFlag : RwInt32 {
    rwIMAGEALLOCATED = 0x1,
    rwIMAGEGAMMACORRECTED = 0x2,
};

typedef struct RwImage {
    RwInt32 flags;
    RwInt32 width;
    RwInt32 height;
    RwInt32 depth;
    RwInt32 stride;
    RwUInt8 *cpPixels;
    RwRGBA *palette;
} RwImage;

#define rwIMAGEFORMATEXTENSIONLENGTH 20
typedef RwImage *(*RwImageCallBackRead)(const RwChar *imageName);
typedef RwImage *(*RwImageCallBackWrite)(RwImage *image, const RwChar *imageName);

typedef struct RwImageFormat {
    RwChar lCaseExtension[rwIMAGEFORMATEXTENSIONLENGTH];
    RwChar uCaseExtension[rwIMAGEFORMATEXTENSIONLENGTH];
    RwImageCallBackRead imageRead;
    RwImageCallBackWrite imageWrite;
    struct RwImageFormat *nextFormat;
} RwImageFormat;

typedef struct RwImageModuleData {
    RwFreeList *imageFreeList;
    RwChar *imagePath;
    RwInt32 imagePathSize;
    RwUInt8 gammaTable[256];
    RwUInt8 invGammaTable[256];
    RwReal gammaVal;
    RwChar *scratchMem;
    RwInt32 scratchMemSize;
    RwFreeList *imageFormatFreeList;
    RwImageFormat *imageFormats;
} RwImageModuleData;

#define rwIMAGEMODULESIZE ((RwInt32)sizeof(RwImageModuleData))

void *RwImageModuleOpen(void *instance, RwInt32 offset, RwInt32 size);
void *RwImageModuleClose(void *instance, RwInt32 offset, RwInt32 size);
RwImageModuleData *RwImageGetModuleData(void);
RwPluginRegistry *RwImageGetPluginRegistry(void);

RwBool RwImageSetGamma(RwReal gamma);
RwReal RwImageGetGamma(void);
void RwImageGammaCorrectPixels(RwRGBA *dst, const RwRGBA *src, RwInt32 count);
void RwImageGammaUncorrectPixels(RwRGBA *dst, const RwRGBA *src, RwInt32 count);

RwChar *RwGetCurrentTimeText(RwChar *buffer, RwInt32 size);
