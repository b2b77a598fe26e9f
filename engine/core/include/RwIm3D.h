#pragma once
// Immediate mode 3D: a batch of caller vertices transformed once, then drawn
// as any number of primitives through the render pipeline of each type.
#include "RxPipeline.h"

enum RwPrimitiveType : RwInt32 {
    rwPRIMTYPENAPRIMTYPE = 0,
    rwPRIMTYPELINELIST = 1,
    rwPRIMTYPEPOLYLINE = 2,
    rwPRIMTYPETRILIST = 3,
    rwPRIMTYPETRISTRIP = 4,
    rwPRIMTYPETRIFAN = 5,
    rwPRIMTYPEPOINTLIST = 6,
};

enum RwImm3DTransformFlags : RwUInt32 {
    rwIM3D_VERTEXUV = 0x1,
    rwIM3D_ALLOPAQUE = 0x2,
    rwIM3D_NOCLIP = 0x4,
    rwIM3D_VERTEXXYZ = 0x8,
    rwIM3D_VERTEXRGBA = 0x10,
};

// Immediate-mode errors, stored with the core's id.
enum RwIm3DError : RwInt32 {
    E_RW_IM3DNOTACTIVE = 35,
    E_RW_INVALIDPRIMTYPE = 37,
    E_RW_TOOMANYVERTICES = 49,
};

#define rwIM3DMAXVERTICES 65536u

// The open batch. The render pipelines see it from `flags` on.
typedef struct RwImm3DState {
    RwUInt32 numVertices; // wide enough for the full 65 536
    RwImm3DVertex *vertices;
    RwUInt32 stride;
    RwUInt32 flags;
    RwMatrix *matrix;
    RwUInt32 numTransformed;
    RxObjSpace3DVertex *objVerts;
    RxCamSpace3DVertex *camVerts;
    RxScrSpace2DVertex *scrVerts;
    RxMeshState *meshState;
    RxRenderStateVector *renderState;
    RxPipeline *pipeline;
    RwInt32 primType;
    RxVertexIndex *indices;
    RwUInt32 numIndices;
} RwImm3DState;

#define rwIM3DNUMPRIMTYPES 6
typedef struct RwImm3DModuleData {
    RxPipeline *genericTransform;
    RxPipeline *genericRender[rwIM3DNUMPRIMTYPES]; // tri list, fan, strip, line list, poly line, points
    RxPipeline *currentTransform;
    RxPipeline *currentRender[rwIM3DNUMPRIMTYPES];
    RxPipeline *platformTransform;
    RxPipeline *platformRender[rwIM3DNUMPRIMTYPES];
    RwImm3DState state;
} RwImm3DModuleData;

// The batch record a render pipeline's node was given as its data.
inline RwImm3DState *RwImm3DStateFromRenderData(void *data)
{
    return (RwImm3DState *)(void *)((RwUInt8 *)data - offsetof(RwImm3DState, flags));
}

void *RwImm3DTransform(RwImm3DVertex *vertices, RwUInt32 count, RwMatrix *matrix, RwUInt32 flags);
RwBool RwImm3DRenderIndexedPrimitive(RwPrimitiveType primType, RxVertexIndex *indices, RwInt32 numIndices);
RwBool RwImm3DRenderPrimitive(RwPrimitiveType primType);
RwBool RwImm3DRenderTriangle(RxVertexIndex vert1, RxVertexIndex vert2, RxVertexIndex vert3);
RwBool RwImm3DRenderLine(RxVertexIndex vert1, RxVertexIndex vert2);
RwBool RwImm3DEnd(void);
RxPipeline *RwImm3DGetTransformPipeline(void);
RxPipeline *RwImm3DSetTransformPipeline(RxPipeline *pipeline);
RxPipeline *RwImm3DGetGenericTransformPipeline(void);
RxPipeline *RwImm3DSetRenderPipeline(RxPipeline *pipeline, RwPrimitiveType primType);
RxPipeline *RwImm3DGetGenericRenderPipeline(RwPrimitiveType primType);
RwImm3DState *RwImm3DGetTransformState(void);
RwImm3DModuleData *RwImm3DGetModuleData(void);

void *RwImm3DModuleOpen(void *instance, RwInt32 offset, RwInt32 size);
void *RwImm3DModuleClose(void *instance, RwInt32 offset, RwInt32 size);
RwInt32 RwIm3DModuleGetOpenCount(void);

// The immediate-mode nodes.
RxNodeDefinition *RxNodeDefinitionGetImmInstance(void);
RxNodeDefinition *RxNodeDefinitionGetImmStash(void);
RxNodeDefinition *RxNodeDefinitionGetImmRenderSetup(void);
RxNodeDefinition *RxNodeDefinitionGetImmMangleTriangleIndices(void);
RxNodeDefinition *RxNodeDefinitionGetImmMangleLineIndices(void);
RxNodeDefinition *RxNodeDefinitionGetClipLine(void);
RxNodeDefinition *RxNodeDefinitionGetSubmitLine(void);
