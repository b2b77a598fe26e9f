#pragma once
// The world library's pipelines: the default and generic atomic, world-sector
// and material pipelines, the per-object pipeline accessors, the right-to-render
// stream data (plugin 0x1F), the generic instancing and light-list nodes, and
// the lighting nodes of the generic material pipeline.
#include "RpWorldTypes.h"
#include "RxGenericNodes.h"

struct RpWorld;
struct RpWorldSector;
struct RpAtomic;
struct RpMaterial;
struct RpMeshEntry;

// Where the world library keeps its nine pipeline slots among the pipeline
// module's defaults.
enum RpWorldPipelineSlot {
    rpPIPESLOTDEFAULTATOMIC = 0,
    rpPIPESLOTDEFAULTSECTOR = 1,
    rpPIPESLOTDEFAULTMATERIAL = 2,
    rpPIPESLOTGENERICATOMIC = 3,
    rpPIPESLOTGENERICSECTOR = 4,
    rpPIPESLOTGENERICMATERIAL = 5,
    rpPIPESLOTDRIVERATOMIC = 6,
    rpPIPESLOTDRIVERSECTOR = 7,
    rpPIPESLOTDRIVERMATERIAL = 8,
};

// One entry of "RxTriPlanes.csl": a triangle's plane, its normal packed as
// bytes of |n| * 255 with sign bits 29-31, and the plane constant.
typedef struct RxTriPlane {
    RwUInt32 N;
    RwReal w;
} RxTriPlane;

// "Lights.csl": pointers to the lights that reach the packet's object.
extern RxClusterDefinition RxClLights;

// A packet's mesh state names its mesh and object in its two spare words.
inline const struct RpMeshEntry *RxMeshStateGetSourceMesh(const RxMeshState *state)
{
    return (const struct RpMeshEntry *)state->spare[0];
}
inline void *RxMeshStateGetDataObject(const RxMeshState *state) { return state->spare[1]; }

// Start-up and shutdown.
RwBool RpWorldPipelinesOpen(void);
void RpWorldPipelinesClose(void);
RwBool RpMaterialGenericPipelineCreate(void);
RwBool RpAtomicGenericPipelineCreate(void);
RwBool RpWorldSectorGenericPipelineCreate(void);
void RpMaterialGenericPipelineDestroy(void);
void RpAtomicGenericPipelineDestroy(void);
void RpWorldSectorGenericPipelineDestroy(void);
RwBool RpWorldDriverPluginAttach(void);
RwBool RpWorldDriverPipelinesOpen(void);
void RpWorldDriverPipelinesClose(void);
RwBool RpWorldObjectDriverPluginAttach(void);

// Defaults.
RxPipeline *RpMaterialGetGenericPipeline(void);
RxPipeline *RpAtomicGetGenericPipeline(void);
RxPipeline *RpWorldSectorGetGenericPipeline(void);
RxPipeline *RpMaterialGetDefaultPipeline(void);
RxPipeline *RpAtomicGetDefaultPipeline(void);
RxPipeline *RpWorldSectorGetDefaultPipeline(void);
RxPipeline *RpMaterialSetDefaultPipeline(RxPipeline *pipeline);
RxPipeline *RpAtomicSetDefaultPipeline(RxPipeline *pipeline);
RxPipeline *RpWorldSectorSetDefaultPipeline(RxPipeline *pipeline);

// Per-object pipelines (the atomic and material ones are declared with their records).
struct RpWorld *RpWorldSetPipeline(struct RpWorld *world, RxPipeline *pipeline);
struct RpWorld *RpWorldGetPipeline(struct RpWorld *world, RxPipeline **pipeline);
struct RpWorldSector *RpWorldSectorSetPipeline(struct RpWorldSector *sector, RxPipeline *pipeline);
struct RpWorldSector *RpWorldSectorGetPipeline(struct RpWorldSector *sector, RxPipeline **pipeline);

// Right-to-render stream callbacks.
RwStream *RpRightToRenderAtomicStreamRead(RwStream *stream, RwInt32 length, void *object, RwInt32 offset,
                                          RwInt32 size);
RwStream *RpRightToRenderAtomicStreamWrite(RwStream *stream, RwInt32 length, const void *object, RwInt32 offset,
                                           RwInt32 size);
RwInt32 RpRightToRenderAtomicStreamGetSize(const void *object, RwInt32 offset, RwInt32 size);
RwStream *RpRightToRenderWorldStreamRead(RwStream *stream, RwInt32 length, void *object, RwInt32 offset,
                                         RwInt32 size);
RwStream *RpRightToRenderWorldStreamWrite(RwStream *stream, RwInt32 length, const void *object, RwInt32 offset,
                                          RwInt32 size);
RwInt32 RpRightToRenderWorldStreamGetSize(const void *object, RwInt32 offset, RwInt32 size);
RwStream *RpRightToRenderSectorStreamRead(RwStream *stream, RwInt32 length, void *object, RwInt32 offset,
                                          RwInt32 size);
RwStream *RpRightToRenderSectorStreamWrite(RwStream *stream, RwInt32 length, const void *object, RwInt32 offset,
                                           RwInt32 size);
RwInt32 RpRightToRenderSectorStreamGetSize(const void *object, RwInt32 offset, RwInt32 size);

// Generic instancing and light-list nodes.
RxNodeDefinition *RxNodeDefinitionGetAtomicInstance(void);
RxNodeDefinition *RxNodeDefinitionGetAtomicEnumerateLights(void);
RxNodeDefinition *RxNodeDefinitionGetWorldSectorInstance(void);
RxNodeDefinition *RxNodeDefinitionGetWorldSectorEnumerateLights(void);
RxNodeDefinition *RxNodeDefinitionGetMaterialScatter(void);

// Lighting nodes of the generic material pipeline.
RxNodeDefinition *RxNodeDefinitionGetPreLight(void);
RxNodeDefinition *RxNodeDefinitionGetLight(void);
RxNodeDefinition *RxNodeDefinitionGetPostLight(void);
