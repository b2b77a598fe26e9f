/*
 * Feeds geometry to the Direct3D 8 device. A caller binds a shader, a vertex stream and, for
 * indexed work, an index buffer, then issues a draw that reads those bindings. Draws are sized in
 * vertices or indices while Direct3D counts primitives, so a conversion lies between the two. The
 * Imm2D functions instead take their vertices straight from the caller.
 */
#pragma once
// Cached bindings, the shared dynamic vertex buffers and the draw calls of the
// driver, and its screen-space drawing.
#include "RwTypes.h"
#include "d3d8/D3D8.h"

struct RwImm2DVertex;

// In Direct3D 8 this handle is either a created shader or a plain vertex format code.
RwBool RwD3D8SetVertexShader(RwUInt32 handle);
RwBool RwD3D8SetPixelShader(RwUInt32 handle);
RwBool RwD3D8SetStreamSource(RwUInt32 stream, IDirect3DVertexBuffer8 *buffer, RwUInt32 stride);
// Direct3D 8 adds the base to each index it reads: index 5 with base 100 fetches vertex 105.
RwBool RwD3D8SetIndices(IDirect3DIndexBuffer8 *buffer, RwUInt32 baseVertexIndex);
RwBool RwD3D8CreateIndexBuffer(RwUInt32 count, IDirect3DIndexBuffer8 **buffer);
// Pair this with the unlock before the vertices are drawn.
RwBool RwD3D8DynamicVertexBufferLock(RwUInt32 stride, RwUInt32 count, IDirect3DVertexBuffer8 **buffer, void **data,
                                     RwUInt32 *baseVertexIndex);
RwBool RwD3D8DynamicVertexBufferUnlock(IDirect3DVertexBuffer8 *buffer);
RwBool RwD3D8CreateVertexShader(const RwUInt32 *declaration, const RwUInt32 *function, RwUInt32 *handle,
                                RwUInt32 usage);
void RwD3D8DeleteVertexShader(RwUInt32 handle);
RwBool RwD3D8SetVertexShaderConstant(RwUInt32 reg, const void *data, RwUInt32 count);
RwBool RwD3D8CreatePixelShader(const RwUInt32 *function, RwUInt32 *handle);
void RwD3D8DeletePixelShader(RwUInt32 handle);
RwBool RwD3D8SetPixelShaderConstant(RwUInt32 reg, const void *data, RwUInt32 count);

// Primitives that n indices (or vertices) of a Direct3D primitive type make;
// -1 when n is below the type's minimum.
RwInt32 RwD3D8PrimitiveCount(RwUInt32 d3dType, RwUInt32 n);
// A triangle list of 36 indices makes 12 primitives, a triangle strip of 36 makes 34.
RwBool RwD3D8DrawIndexedPrimitive(RwUInt32 type, RwUInt32 minIndex, RwUInt32 numVertices, RwUInt32 startIndex,
                                  RwUInt32 numIndices);
RwBool RwD3D8DrawPrimitive(RwUInt32 type, RwUInt32 startVertex, RwUInt32 numVertices);
RwBool RwD3D8DrawIndexedPrimitiveUP(RwUInt32 type, RwUInt32 minIndex, RwUInt32 numVertices, RwUInt32 numIndices,
                                    const void *indices, const void *vertices, RwUInt32 stride);

RwBool RwD3D8Imm2DRenderLine(RwImm2DVertex *vertices, RwInt32 numVertices, RwInt32 vert1, RwInt32 vert2);
RwBool RwD3D8Imm2DRenderTriangle(RwImm2DVertex *vertices, RwInt32 numVertices, RwInt32 vert1, RwInt32 vert2,
                                 RwInt32 vert3);
RwBool RwD3D8Imm2DRenderPrimitive(RwInt32 primType, RwImm2DVertex *vertices, RwInt32 numVertices);
RwBool RwD3D8Imm2DRenderIndexedPrimitive(RwInt32 primType, RwImm2DVertex *vertices, RwInt32 numVertices,
                                         RwUInt16 *indices, RwInt32 numIndices);
RwBool RwD3D8Imm2DDraw(RwInt32 primType, RwUInt32 numVertices, RwInt32 numPrimitives, RwBool indexed);
