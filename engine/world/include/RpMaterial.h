/*
 * Describes surfaces as counted, shareable objects that can be extended and streamed. Owners reach
 * them through tables, where position identifies a material and the entry holds a reference to it.
 * Plugins attach their own data and stream callbacks through a registry kept for materials.
 * Reading a chunk goes through a fixed-size struct before there is a material, and the list calls
 * do the same job for a whole table.
 */
#pragma once
// Materials (texture, colour, lighting coefficients, pipeline), the material
// tables of worlds and geometries, and their chunks (7 and 8).
#include "RpWorldTypes.h"

typedef struct RpMaterial {
    RwTexture *texture;
    RwRGBA color;
    RxPipeline *pipeline;
    RwSurfaceProperties surfaceProps;
    // Shared by every holder, and a signed 16-bit value, so it cannot count past 32767. A material
    // listed twice in one table accounts for two.
    RwInt16 refCount;
    RwInt16 pad;
} RpMaterial;

// An array of material references: one reference per entry, entries may repeat.
typedef struct RpMaterialTable {
    // Order matters: the bin-mesh stream calls take a table because meshes hold raw pointers,
    // which mean nothing in a file.
    RpMaterial **materials;
    RwInt32 numMaterials;
    RwInt32 space;
} RpMaterialTable;

// The material chunk's struct as RpMaterialChunkInfoRead gives it (28 bytes).
typedef struct RpMaterialChunkInfo {
    // The fields add up without padding: 4 + 4 + 4 + 4 + 12 = 28 bytes.
    RwInt32 flags;
    RwRGBA color;
    RwInt32 unused;
    // Only tells whether a texture belongs to the material, where RpMaterial has a pointer.
    RwBool textured;
    RwSurfaceProperties surfaceProps;
} RpMaterialChunkInfo;

typedef RpMaterial *(*RpMaterialCallBack)(RpMaterial *material, void *data);

// Module.
void *RpMaterialModuleOpen(void *instance, RwInt32 offset, RwInt32 size);
void *RpMaterialModuleClose(void *instance, RwInt32 offset, RwInt32 size);
RwInt32 RpMaterialModuleGetOpenCount(void);

// Materials.
RpMaterial *RpMaterialCreate(void);
RwBool RpMaterialDestroy(RpMaterial *material);
RpMaterial *RpMaterialClone(RpMaterial *material);
RpMaterial *RpMaterialSetTexture(RpMaterial *material, RwTexture *texture);
// Takes no material, so the defaults are shared state.
void RpMaterialSetDefaultSurfaceProperties(const RwSurfaceProperties *surfaceProps);
const RwSurfaceProperties *RpMaterialGetDefaultSurfaceProperties(void);
RpMaterial *RpMaterialSetPipeline(RpMaterial *material, RxPipeline *pipeline);
RpMaterial *RpMaterialGetPipeline(RpMaterial *material, RxPipeline **pipeline);

// Plugin registry.
RwInt32 RpMaterialRegisterPlugin(RwInt32 size, RwUInt32 pluginID, RwPluginObjectConstructor constructCB,
                                 RwPluginObjectDestructor destructCB, RwPluginObjectCopy copyCB);
// Callbacks are matched to plugin data by pluginID, so register the data with
// RpMaterialRegisterPlugin first.
RwInt32 RpMaterialRegisterPluginStream(RwUInt32 pluginID, RwPluginDataChunkReadCallBack readCB,
                                       RwPluginDataChunkWriteCallBack writeCB,
                                       RwPluginDataChunkGetSizeCallBack getSizeCB);
RwInt32 RpMaterialSetStreamAlwaysCallBack(RwUInt32 pluginID, RwPluginDataChunkAlwaysCallBack alwaysCB);
RwInt32 RpMaterialGetPluginOffset(RwUInt32 pluginID);
RwBool RpMaterialValidatePlugins(void);
RwPluginRegistry *RpMaterialGetPluginRegistry(void);

// The material chunk.
RwUInt32 RpMaterialStreamGetSize(const RpMaterial *material);
const RpMaterial *RpMaterialStreamWrite(const RpMaterial *material, RwStream *stream);
RpMaterial *RpMaterialStreamRead(RwStream *stream);
RpMaterialChunkInfo *RpMaterialChunkInfoRead(RwStream *stream, RpMaterialChunkInfo *info, RwInt32 *bytesRead);

// Material tables and the material-list chunk.
RpMaterialTable *RpMaterialListInitialize(RpMaterialTable *list);
RpMaterialTable *RpMaterialListDeinitialize(RpMaterialTable *list);
// With one reference per entry, a copy of three entries holds three more references, even if two
// name the same material.
RpMaterialTable *RpMaterialListCopy(RpMaterialTable *dst, const RpMaterialTable *src);
RwInt32 RpMaterialListAppendMaterial(RpMaterialTable *list, RpMaterial *material);
RpMaterial *RpMaterialListGetMaterial(const RpMaterialTable *list, RwInt32 index);
RwInt32 RpMaterialListFindMaterial(const RpMaterialTable *list, const RpMaterial *material);
RwUInt32 RpMaterialListStreamGetSize(const RpMaterialTable *list);
const RpMaterialTable *RpMaterialListStreamWrite(const RpMaterialTable *list, RwStream *stream);
RpMaterialTable *RpMaterialListReadFromStream(RwStream *stream, RpMaterialTable *list);
