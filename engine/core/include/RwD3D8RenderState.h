#pragma once
// The driver's two-level state cache: requested values collect between draws
// and only the net changes reach the device, in one batch, at the flush.
#include "RwTypes.h"

struct RwRaster;
struct RwTexture;

#define rwD3D8RENDERSTATECOUNT 180
#define rwD3D8STAGECOUNT 4
#define rwD3D8STAGESTATECOUNT 30
#define rwD3D8STATEQUEUESIZE 256

RwBool RwD3D8SetRenderState(RwUInt32 state, RwUInt32 value);
void RwD3D8GetRenderState(RwUInt32 state, void *value);
RwBool RwD3D8SetTextureStageState(RwUInt32 stage, RwUInt32 type, RwUInt32 value);
void RwD3D8GetTextureStageState(RwUInt32 stage, RwUInt32 type, void *value);
void RwD3D8RenderStateFlush(void);
void RwD3D8RenderStateCacheReset(void);
RwBool RwD3D8SetStageRaster(RwRaster *raster, RwUInt32 stage);
// Binds a texture's raster with the texture's own addressing and filtering.
RwBool RwD3D8SetTexture(RwTexture *texture, RwUInt32 stage);

// Engine-state handlers that the immediate-mode pipeline calls directly.
RwBool RwD3D8RenderStateSetTextureAddress(RwUInt32 mode);
RwBool RwD3D8RenderStateSetTextureAddressU(RwUInt32 mode);
RwBool RwD3D8RenderStateSetTextureAddressV(RwUInt32 mode);
RwBool RwD3D8RenderStateSetTextureFilter(RwUInt32 filter);
RwBool RwD3D8RenderStateSetVertexAlphaEnable(RwBool enable);
