#pragma once
// The material effects plugin (0x120): materials drawn with a bump map, an
// environment map, both, or a second texture blended over the first. Each
// material that uses it keeps an effect record of two slots; atomics and world
// sectors switched to the effect pipelines carry an enabled flag. Drawing goes
// through the Direct3D 8 all-in-one nodes with RpMatFXRenderCallBack, in
// fixed-function passes or with pixel shaders where the device has them.
#include "RpClump.h"
#include "RpD3D8World.h"
#include "RpWorld.h"

#define rwID_MATERIALEFFECTSPLUGIN 0x120

// Effect kinds of a material's record.
enum RpMatFXMaterialFlags : RwUInt32 {
    rpMATFXEFFECTNULL = 0,
    rpMATFXEFFECTBUMPMAP = 1,
    rpMATFXEFFECTENVMAP = 2,
    rpMATFXEFFECTBUMPENVMAP = 3,
    rpMATFXEFFECTDUAL = 4,
};

// Types of an effect slot.
enum RpMatFXSlotType : RwUInt32 {
    rpMATFXSLOTEMPTY = 0,
    rpMATFXSLOTBUMPMAP = 1,
    rpMATFXSLOTENVMAP = 2,
    rpMATFXSLOTDUAL = 4,
};

typedef struct RpMatFXBumpMapData {
    RwFrame *frame;             // the light source of the bump; null: the camera
    RwTexture *bumpedTexture;   // the material's colours with the bump heights as alpha (held)
    RwTexture *texture;         // the bump heights (held)
    RwReal coef;                // stored negated
    RwReal invBumpWidth;        // texel step: 1 / width of the combined texture's raster
} RpMatFXBumpMapData;

typedef struct RpMatFXEnvMapData {
    RwFrame *frame;             // orientation of the environment; null: the camera's
    RwTexture *texture;         // held
    RwReal coef;
    RwUInt32 useFrameBufferAlpha; // kept and streamed, not used for drawing
} RpMatFXEnvMapData;

typedef struct RpMatFXDualData {
    RwTexture *texture;         // held
    RwUInt32 srcBlendMode;      // Direct3D 8 blend values
    RwUInt32 dstBlendMode;
} RpMatFXDualData;

typedef struct RpMatFXEffectSlot {
    union {
        RpMatFXBumpMapData bumpMap;
        RpMatFXEnvMapData envMap;
        RpMatFXDualData dual;
    } data;
    RwUInt32 effectType;        // RpMatFXSlotType
} RpMatFXEffectSlot;

typedef struct RpMatFXMaterialData {
    RpMatFXEffectSlot data[2];
    RwUInt32 flags;             // the effect kind
} RpMatFXMaterialData;

// Attachment and per-object switches.
RwBool RpMatFXPluginAttach(void);
RpAtomic *RpMatFXAtomicEnable(RpAtomic *atomic);
RpWorldSector *RpMatFXWorldSectorEnable(RpWorldSector *sector);

// Effect kind.
RpMaterial *RpMatFXMaterialSetEffects(RpMaterial *material, RwUInt32 flags);
RwUInt32 RpMatFXMaterialGetEffects(const RpMaterial *material);

// Setters and getters of one slot type answer null (or 0) and change nothing
// on a material whose effect kind has no slot of that type.

// Bump map.
RpMaterial *RpMatFXMaterialSetupBumpMap(RpMaterial *material, RwTexture *texture, RwFrame *frame, RwReal coef);
RpMaterial *RpMatFXMaterialSetBumpMapTexture(RpMaterial *material, RwTexture *texture);
RpMaterial *RpMatFXMaterialSetBumpMapFrame(RpMaterial *material, RwFrame *frame);
RpMaterial *RpMatFXMaterialSetBumpMapCoefficient(RpMaterial *material, RwReal coef);
RwTexture *RpMatFXMaterialGetBumpMapTexture(const RpMaterial *material);
RwTexture *RpMatFXMaterialGetBumpMapBumpedTexture(const RpMaterial *material);
RwFrame *RpMatFXMaterialGetBumpMapFrame(const RpMaterial *material);
RwReal RpMatFXMaterialGetBumpMapCoefficient(const RpMaterial *material);

// Environment map.
RpMaterial *RpMatFXMaterialSetupEnvMap(RpMaterial *material, RwTexture *texture, RwFrame *frame,
                                       RwBool useFrameBufferAlpha, RwReal coef);
RpMaterial *RpMatFXMaterialSetEnvMapTexture(RpMaterial *material, RwTexture *texture);
RpMaterial *RpMatFXMaterialSetEnvMapFrame(RpMaterial *material, RwFrame *frame);
RpMaterial *RpMatFXMaterialSetEnvMapFrameBufferAlpha(RpMaterial *material, RwBool useFrameBufferAlpha);
RpMaterial *RpMatFXMaterialSetEnvMapCoefficient(RpMaterial *material, RwReal coef);
RwTexture *RpMatFXMaterialGetEnvMapTexture(const RpMaterial *material);
RwFrame *RpMatFXMaterialGetEnvMapFrame(const RpMaterial *material);
RwBool RpMatFXMaterialGetEnvMapFrameBufferAlpha(const RpMaterial *material);
RwReal RpMatFXMaterialGetEnvMapCoefficient(const RpMaterial *material);

// Dual texture.
RpMaterial *RpMatFXMaterialSetupDualTexture(RpMaterial *material, RwTexture *texture, RwUInt32 srcBlendMode,
                                            RwUInt32 dstBlendMode);
RpMaterial *RpMatFXMaterialSetDualTexture(RpMaterial *material, RwTexture *texture);
RpMaterial *RpMatFXMaterialSetDualBlendModes(RpMaterial *material, RwUInt32 srcBlendMode, RwUInt32 dstBlendMode);
RwTexture *RpMatFXMaterialGetDualTexture(const RpMaterial *material);
const RpMaterial *RpMatFXMaterialGetDualBlendModes(const RpMaterial *material, RwUInt32 *srcBlendMode,
                                                   RwUInt32 *dstBlendMode);

// Direct3D 8 pipelines, opened and closed with the plugin.
RwBool RpMatFXPipelinesOpen(void);
RwBool RpMatFXPipelinesClose(void);
RxPipeline *RpMatFXAtomicPipelineCreate(void);
RxPipeline *RpMatFXWorldSectorPipelineCreate(void);
RpAtomic *RpMatFXAtomicSetPipeline(RpAtomic *atomic);
RpWorldSector *RpMatFXWorldSectorSetPipeline(RpWorldSector *sector);

// Drawing: the all-in-one nodes' render callback and its submissions of one
// instanced mesh. `flags` are the object's geometry or world format flags.
void RpMatFXRenderCallBack(RpD3D8InstanceData *data, void *object, RwUInt8 type, RwUInt32 flags);
void RpMatFXRenderDefault(const RpD3D8MeshInstance *mesh, RwUInt32 flags);
void RpMatFXRenderBlack(const RpD3D8MeshInstance *mesh);
void RpMatFXRenderBumpMap(const RpD3D8MeshInstance *mesh, RwUInt32 flags, RwBool withEnvMap);
void RpMatFXRenderEnvMap(const RpD3D8MeshInstance *mesh, RwUInt32 flags, RwUInt32 slot);
void RpMatFXRenderDualTexture(const RpD3D8MeshInstance *mesh, RwUInt32 flags);
// Writes the 44-byte bump vertices of a mesh (position, normal, colour, the
// texture coordinates and the coordinates shifted towards the light).
void RpMatFXBumpMapVerticesBuild(const RpD3D8MeshInstance *mesh, void *vertices);
// Puts the environment's texture matrix, seen from `frame` (null: the camera),
// on a Direct3D texture transform state.
void RpMatFXEnvMapSetTextureTransform(RwUInt32 state, RwFrame *frame);
