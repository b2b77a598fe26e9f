#pragma once
// Images in system memory: the record, the image module's data with its gamma
// tables, the gamma pixel copies, the image operations, the registry of image
// file formats with the search path, and the image stream chunk.
#include "RwMemory.h"
#include "RwPlugin.h"
#include "RwTypes.h"

enum RwImageFlag : RwInt32 {
    rwIMAGEALLOCATED = 0x1,
    rwIMAGEGAMMACORRECTED = 0x2,
};

// Common error codes of the image operations.
enum RwImageError : RwInt32 {
    E_RW_INVIMAGEDEPTH = (RwInt32)0x80000008,  // gamma correction of an unhandled depth
    E_RW_INVIMAGEFORMAT = (RwInt32)0x80000009, // copy or mask between unhandled depths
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

// The widest and tallest image the engine takes from a file: the largest
// texture of the Direct3D 8 devices it drives. The image and texture readers
// refuse a file that claims more before they allocate its pixels.
#define rwIMAGEMAXSIDE 4096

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

// The image operations.
struct RwStream;

RwImage *RwImageCreate(RwInt32 width, RwInt32 height, RwInt32 depth);
RwBool RwImageDestroy(RwImage *image);
RwImage *RwImageAllocatePixels(RwImage *image);
RwImage *RwImageFreePixels(RwImage *image);
RwImage *RwImageResize(RwImage *image, RwInt32 width, RwInt32 height);
RwImage *RwImageMakeMask(RwImage *image);
RwImage *RwImageApplyMask(RwImage *image, const RwImage *mask);
RwImage *RwImageCopy(RwImage *destImage, const RwImage *sourceImage);
RwImage *RwImageGammaCorrect(RwImage *image);
RwRGBA *RwRGBAGammaCorrect(RwRGBA *rgb);
RwUInt32 RwRGBAToPixel(RwRGBA *rgbIn, RwInt32 rasterFormat);
RwInt32 RwImageRegisterPlugin(RwInt32 size, RwUInt32 pluginID, RwPluginObjectConstructor constructCB,
                              RwPluginObjectDestructor destructCB, RwPluginObjectCopy copyCB);
RwInt32 RwImageGetPluginOffset(RwUInt32 pluginID);
RwBool RwImageValidatePlugins(void);

// Box-filter resampling of 32-bit images (the texture loaders' scaling and
// mip levels).
RwImage *RwImageResample(RwImage *dstImage, const RwImage *srcImage);
RwImage *RwImageCreateResample(const RwImage *srcImage, RwInt32 width, RwInt32 height);

// Image files: formats registered by extension, found along the search path.
const RwChar *RwImageSetPath(const RwChar *path);
RwChar *RwImageGetPath(void);
RwBool RwImageRegisterFormat(const RwChar *extension, RwImageCallBackRead imageRead,
                             RwImageCallBackWrite imageWrite);
const RwChar *RwImageFindFileFormat(const RwChar *name);
RwImage *RwImageRead(const RwChar *imageName);
RwImage *RwImageWrite(RwImage *image, const RwChar *imageName);
RwImage *RwImageReadMasked(const RwChar *imageName, const RwChar *maskname);

// The image stream chunk (type 0x18).
RwUInt32 RwImageStreamGetSize(const RwImage *image);
const RwImage *RwImageStreamWrite(const RwImage *image, RwStream *stream);
RwImage *RwImageStreamRead(RwStream *stream);
