#pragma once
// The Direct3D 8 side of the world library: the all-in-one nodes that keep an
// atomic's or sector's meshes in vertex and index buffers, the native-data
// stream (plugin 0x510), the world pipelines built from those nodes, the shared
// vertex-buffer pools and the hardware light table.
#include "RpWorld.h"
#include "d3d8/D3D8.h"

struct RpD3D8InstanceData;

// One mesh as instanced.
typedef struct RpD3D8MeshInstance {
    RwUInt32 minVert;      // smallest vertex index the mesh uses
    RwUInt32 stride;
    RwUInt32 numVertices;  // largest - smallest + 1
    RwUInt32 numIndices;
    RpMaterial *material;
    RwUInt32 vertexShader; // flexible vertex format
    RwUInt32 primType;     // D3DPT_TRIANGLELIST or D3DPT_TRIANGLESTRIP
    IDirect3DIndexBuffer8 *indexBuffer;
    IDirect3DVertexBuffer8 *vertexBuffer;
    RwUInt32 baseIndex;    // position of the first vertex in the buffer
    RwUInt32 managed;      // 1: space in a shared pool buffer; 0: a buffer of its own
    RwUInt32 vertexAlpha;
} RpD3D8MeshInstance;

// Kept in a resource entry: the serial of the mesh header it was built from,
// then one record per mesh.
typedef struct RpD3D8InstanceData {
    RwUInt16 serialNumber;
    RwUInt16 numMeshes;
} RpD3D8InstanceData;

inline RpD3D8MeshInstance *RpD3D8InstanceDataGetMeshes(RpD3D8InstanceData *data)
{
    return (RpD3D8MeshInstance *)(void *)((RwUInt8 *)data + sizeof(void *));
}

#define rpD3D8OBJECTATOMIC 1
#define rpD3D8OBJECTSECTOR 0xFF

typedef RwBool (*RpD3D8AllInOneInstanceCallBack)(void *object, RpD3D8MeshInstance *instance, RwBool reinstance);
typedef void (*RpD3D8AllInOneLightingCallBack)(void *object);
typedef void (*RpD3D8AllInOneRenderCallBack)(RpD3D8InstanceData *data, void *object, RwUInt8 type, RwUInt32 flags);

// The private data of both all-in-one nodes.
typedef struct RpD3D8AllInOneCallBacks {
    RpD3D8AllInOneInstanceCallBack instanceCallBack;
    RpD3D8AllInOneLightingCallBack lightingCallBack;
    RpD3D8AllInOneRenderCallBack renderCallBack;
} RpD3D8AllInOneCallBacks;

// Node definitions and their callbacks.
RxNodeDefinition *RxNodeDefinitionGetD3D8AtomicAllInOne(void);
RxNodeDefinition *RxNodeDefinitionGetD3D8WorldSectorAllInOne(void);
void RxD3D8AllInOneSetInstanceCallBack(RxPipelineNode *node, RpD3D8AllInOneInstanceCallBack callBack);
void RxD3D8AllInOneSetLightingCallBack(RxPipelineNode *node, RpD3D8AllInOneLightingCallBack callBack);
void RxD3D8AllInOneSetRenderCallBack(RxPipelineNode *node, RpD3D8AllInOneRenderCallBack callBack);
RpD3D8AllInOneLightingCallBack RxD3D8AllInOneGetLightingCallBack(RxPipelineNode *node);
RpD3D8AllInOneRenderCallBack RxD3D8AllInOneGetRenderCallBack(RxPipelineNode *node);

RwBool RpD3D8AtomicDefaultInstanceCallBack(void *object, RpD3D8MeshInstance *instance, RwBool reinstance);
RwBool RpD3D8WorldSectorDefaultInstanceCallBack(void *object, RpD3D8MeshInstance *instance, RwBool reinstance);
void RpD3D8AtomicDefaultLightingCallBack(void *object);
void RpD3D8WorldSectorDefaultLightingCallBack(void *object);
void RpD3D8DefaultRenderCallBack(RpD3D8InstanceData *data, void *object, RwUInt8 type, RwUInt32 flags);

// Whether a mesh is drawn with vertex alpha: when its vertices or its material
// colour carry alpha; and an opaque mesh keeps it on while the blend in force
// is neither source alpha over its inverse nor one over zero (an added glow, a
// multiplied shadow): turning it off would turn that blend off with it.
RwBool RpD3D8MeshWantsVertexAlpha(const RpD3D8MeshInstance *mesh, RwBool vertexAlphaOn);

RpD3D8InstanceData *RpD3D8InstanceDataCreate(void *object, void *owner, RwResEntry **ownerSlot,
                                             const RpMeshHeader *header, const RpD3D8AllInOneCallBacks *callBacks);
RwBool RpD3D8InstanceDataReinstance(void *object, const RpMeshHeader *header, RpD3D8MeshInstance *instances,
                                    const RpD3D8AllInOneCallBacks *callBacks);
void RpD3D8InstanceDataDestroy(RwResEntry *entry);
void RpD3D8AtomicMorphInstance(RpD3D8InstanceData *data, const RpMeshHeader *header, RpGeometry *geometry,
                               RpMorphInterpolation *interpolator);

// Native data of geometries.
RwStream *RpD3D8NativeDataStreamWrite(RwStream *stream, const RpGeometry *geometry);
RpGeometry *RpD3D8NativeDataReadFromStream(RwStream *stream, RpGeometry *geometry);
RwInt32 RpD3D8NativeDataStreamGetSize(const RpGeometry *geometry);

// The Direct3D 8 world pipelines.
RwBool RpD3D8AtomicPipelineCreate(void);
RwBool RpD3D8WorldSectorPipelineCreate(void);
void RpD3D8AtomicPipelineDestroy(void);
void RpD3D8WorldSectorPipelineDestroy(void);

// Vertex-buffer pools: space in large managed buffers, one pool per format.
RwUInt32 RpD3D8VertexSize(RwUInt32 fvf);
RwBool RpD3D8VertexBufferPoolAllocate(RwUInt32 fvf, RwUInt32 size, IDirect3DVertexBuffer8 **buffer,
                                      RwUInt32 *firstVertex);
void RpD3D8VertexBufferPoolFree(RwUInt32 fvf, RwUInt32 size, IDirect3DVertexBuffer8 *buffer, RwUInt32 firstVertex);
RwBool RpD3D8VertexBufferPoolsReset(void);
void RpD3D8VertexBufferPoolsRelease(void);

// The hardware light table.
RwBool RpD3D8LightTableOpen(void);
void RpD3D8LightTableClose(void);
RwBool RpD3D8LightTableAddWorldLights(RwInt32 *count, RwUInt32 mask);
RwBool RpD3D8LightTableAddLocalLight(const RpLight *light, RwInt32 *count);
void RpD3D8LightTableApply(RwInt32 count, RwBool lighting);
const D3DLIGHT8 *RpD3D8LightTableGetRecord(RwInt32 index);
