#pragma once
// The thirteen core modules registered by RwEngineInit, with the engine data
// sizes and the open and close functions of the modules defined elsewhere.
#include "RwIm3D.h"
#include "RwRaster.h"
#include "RwTexture.h"
#include "RwTypes.h"
#include "RxPipeline.h"

#define rwID_VECTORMODULE 0x401
#define rwID_MATRIXMODULE 0x402
#define rwID_FRAMEMODULE 0x403
#define rwID_STREAMMODULE 0x404
#define rwID_CAMERAMODULE 0x405
#define rwID_IMAGEMODULE 0x406
#define rwID_RASTERMODULE 0x407
#define rwID_TEXTUREMODULE 0x408
#define rwID_PIPEMODULE 0x409
#define rwID_IMMEDIATEMODULE 0x40A
#define rwID_RESOURCESMODULE 0x40B
#define rwID_STRINGMODULE 0x40D
#define rwID_ERRORMODULE 0x40F

// Engine data of the modules registered by RwEngineInit.
#define rwCAMERAMODULESIZE ((RwInt32)sizeof(void *))
#define rwRASTERMODULESIZE ((RwInt32)sizeof(RwRasterModuleData))
#define rwTEXTUREMODULESIZE ((RwInt32)sizeof(RwTextureModuleData))
#define rwPIPEMODULESIZE ((RwInt32)sizeof(RxPipelineModuleData))
#define rwIMMEDIATEMODULESIZE ((RwInt32)sizeof(RwImm3DModuleData))

void *RwCameraModuleOpen(void *instance, RwInt32 offset, RwInt32 size);
void *RwCameraModuleClose(void *instance, RwInt32 offset, RwInt32 size);
void *RwTextureModuleOpen(void *instance, RwInt32 offset, RwInt32 size);
void *RwTextureModuleClose(void *instance, RwInt32 offset, RwInt32 size);

// Open counts of those modules, for the lifecycle checks.
RwInt32 RwCameraModuleGetOpenCount(void);
RwInt32 RwTextureModuleGetOpenCount(void);
