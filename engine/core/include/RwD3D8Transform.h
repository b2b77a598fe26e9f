#pragma once
// The driver's caches of transforms, lights and material, the frustum tests
// that let draw code skip clipping, and the affine matrix product.
#include "RwBBox.h"
#include "RwMatrix.h"
#include "RwSurfaceProperties.h"
#include "RwTypes.h"
#include "d3d8/D3D8.h"

struct RwCamera;

RwBool RwD3D8SetTransform(RwUInt32 state, const D3DMATRIX *matrix);
void RwD3D8GetTransform(RwUInt32 state, D3DMATRIX *matrix);
RwBool RwD3D8SetTransformWorld(const RwMatrix *matrix);
RwBool RwD3D8SetMaterial(const D3DMATERIAL8 *material);
RwBool RwD3D8SetSurfaceProperties(const RwRGBA *colour, const RwSurfaceProperties *properties, RwBool modulate);
RwBool RwD3D8SetLight(RwInt32 index, const D3DLIGHT8 *light);
RwBool RwD3D8SetLightIfChanged(RwInt32 index, const D3DLIGHT8 *light);
void RwD3D8GetLight(RwInt32 index, D3DLIGHT8 *light);
RwBool RwD3D8EnableLight(RwInt32 index, RwBool enable);
RwBool RwD3D8LightsEqual(const D3DLIGHT8 *a, const D3DLIGHT8 *b);
RwBool RwD3D8CameraIsSphereFullyInsideFrustum(const RwCamera *camera, const RwSphere *sphere);
RwBool RwD3D8CameraIsBBoxFullyInsideFrustum(const RwCamera *camera, const RwBBox *box);
void RwD3D8MatrixMultiply(RwMatrix *dst, const RwMatrix *a, const RwMatrix *b);

// The ambient light colour the world library's light setup sums into.
D3DCOLORVALUE *RwD3D8GetAmbientColour(void);
