#pragma once
// Worlds: a tree of plane sectors and atomic sectors holding the static
// scenery, with the clumps and lights added to it; the world module, world
// rendering and iteration, the sector records and the binary world stream
// (world 0xB, atomic sector 0x9, plane sector 0xA).
#include "RpClump.h"
#include "RpLight.h"
#include "RpMaterial.h"
#include "RpMesh.h"
#include "RpWorldTypes.h"

#define rpWORLD 7

enum RpWorldRenderOrder : RwUInt32 {
    rpWORLDRENDERNARENDERORDER = 0,
    rpWORLDRENDERFRONT2BACK = 1,
    rpWORLDRENDERBACK2FRONT = 2,
};

// Private flag: the world, its sectors and all their arrays are one block.
#define rpWORLDSINGLEMALLOC 0x01

// Sector types: plane sectors hold the byte offset of their axis (0, 4, 8).
#define rpWORLDSECTORATOMIC (-1)
#define rpWORLDSECTOREMPTY (-2)

// Format word bit: plane sectors carry separate left and right extents.
#define rpWORLDFORMATEXTENTS 0x40000000u

// The implicit tree of 3-byte collision nodes a sector may carry.
#define rpWORLDSECTORCOLLISIONBLOCKSIZE 384
typedef RwUInt8 RpWorldSectorCollisionBlock;

typedef struct RpSector {
    RwInt32 type;
} RpSector;

typedef struct RpSectorPolygon {
    RwUInt16 matIndex; // relative to the sector's material window base
    RwUInt16 vertIndex[3];
} RpSectorPolygon;

typedef struct RpVertexNormal {
    RwInt8 x, y, z; // value / 128
    RwUInt8 pad;
} RpVertexNormal;

typedef struct RpWorldSector {
    RwInt32 type; // -1
    RpSectorPolygon *polygons;
    RwVector3 *vertices;
    RpVertexNormal *normals;
    RwTexCoords *texCoords[rpMAXTEXCOORDSETS];
    RwRGBA *preLitLum;
    RwResEntry *repEntry;
    RwLinkList collAtomicsInWorldSector;   // ties of atomics with the collision flag
    RwLinkList noCollAtomicsInWorldSector; // ties of the other atomics
    RwLinkList lightsInWorldSector;        // light ties
    RwBBox boundingBox;
    RpWorldSectorCollisionBlock *colSectorRoot;
    RpMeshHeader *mesh;
    RxPipeline *pipeline;
    RwUInt16 matListWindowBase;
    RwUInt16 numVertices;
    RwUInt16 numPolygons;
    RwUInt16 pad;
} RpWorldSector;

typedef struct RpPlaneSector {
    RwInt32 type; // axis: 0, 4 or 8
    RwReal value;
    RpSector *leftSubTree;
    RpSector *rightSubTree;
    RwReal leftValue;  // the left subtree lies below this on the axis
    RwReal rightValue; // the right subtree at or above this
} RpPlaneSector;

typedef RpWorldSector *(*RpWorldSectorRenderCallBack)(RpWorldSector *sector);
typedef RpWorldSector *(*RpWorldSectorCallBack)(RpWorldSector *sector, void *data);

typedef struct RpWorld {
    RwObject object; // type 7, format flags, private flags
    RwUInt32 renderOrder; // the mode word
    RpMaterialTable matList;
    RpSector *rootSector;
    RwInt32 numTexCoordSets;
    RwInt32 numClumpsInWorld;
    RwLLLink *currentClumpLink; // the clump cursor
    RwLinkList clumpList;
    RwLinkList lightList;            // lights with a position
    RwLinkList directionalLightList; // lights without position
    RwVector3 worldOrigin;
    RwBBox boundingBox;
    RwSurfaceProperties surfaceProps;
    RpWorldSectorRenderCallBack renderCallBack;
    RxPipeline *pipeline;
} RpWorld;

// The world struct (52 bytes) and atomic-sector header (44 bytes) as stored.
typedef struct RpWorldChunkInfo {
    RwInt32 rootIsWorldSector;
    RwVector3 invWorldOrigin;
    RwSurfaceProperties surfaceProps;
    RwInt32 numPolygons;
    RwInt32 numVertices;
    RwInt32 numPlaneSectors;
    RwInt32 numWorldSectors;
    RwInt32 colSectorSize;
    RwInt32 format;
} RpWorldChunkInfo;

typedef struct RpWorldSectorChunkInfo {
    RwInt32 matListWindowBase;
    RwInt32 numPolygons;
    RwInt32 numVertices;
    RwVector3 inf;
    RwVector3 sup;
    RwInt32 collSectorPresent;
    RwInt32 unused;
} RpWorldSectorChunkInfo;

inline RpWorld *RpWorldGetCurrent(void) { return (RpWorld *)RWSRCGLOBAL(curWorld); }

// Module and attachment.
RwBool RpWorldPluginAttach(void);
void *RpWorldModuleOpen(void *instance, RwInt32 offset, RwInt32 size);
void *RpWorldModuleClose(void *instance, RwInt32 offset, RwInt32 size);
RwInt32 RpWorldModuleGetOpenCount(void);
void RpWorldModuleAddWorld(RpWorld *world, RwUInt32 blockSize);
void RpWorldModuleRemoveWorld(RpWorld *world);

// Creation, destruction, rendering.
RpWorld *RpWorldCreate(const RwBBox *boundingBox);
RwBool RpWorldDestroy(RpWorld *world);
RpWorld *RpWorldRender(RpWorld *world);
RpWorld *RpWorldSetSectorRenderCallBack(RpWorld *world, RpWorldSectorRenderCallBack callBack);
RpWorldSectorRenderCallBack RpWorldGetSectorRenderCallBack(const RpWorld *world);
RpWorldSector *RpWorldSectorRenderDefault(RpWorldSector *sector);

// Queries and iteration.
RpWorld *RpWorldSectorGetWorld(const RpWorldSector *sector);
RpWorld *RpWorldForEachClump(RpWorld *world, RpClumpCallBack callBack, void *data);
RpWorld *RpWorldForEachLight(RpWorld *world, RpLightCallBack callBack, void *data);
RwBool RpWorldForEachGlobalLight(RpLightCallBack callBack, void *data);
RpWorld *RpWorldForEachMaterial(RpWorld *world, RpMaterialCallBack callBack, void *data);
RpWorld *RpWorldForEachWorldSector(RpWorld *world, RpWorldSectorCallBack callBack, void *data);
RwBool RpWorldComputeBoundingBox(const RpWorld *world, RwBBox *box);
RpWorld *RpWorldBuildSectorMeshes(RpWorld *world);
RwInt32 RpWorldSectorCollisionBlockGetSize(const RpWorldSectorCollisionBlock *block);

// Accessors.
const RwBBox *RpWorldGetBoundingBox(const RpWorld *world);
const RwVector3 *RpWorldGetOrigin(const RpWorld *world);
RwInt32 RpWorldGetNumMaterials(const RpWorld *world);
RpMaterial *RpWorldGetMaterial(const RpWorld *world, RwInt32 index);
RwInt32 RpWorldGetNumClumps(const RpWorld *world);
RpWorld *RpWorldSetMode(RpWorld *world, RwUInt32 mode);
RwUInt32 RpWorldGetMode(const RpWorld *world);
RpWorld *RpWorldSetFlags(RpWorld *world, RwUInt32 flags);
RwUInt32 RpWorldGetFlags(const RpWorld *world);
RpWorld *RpWorldSetSurfaceProperties(RpWorld *world, const RwSurfaceProperties *surfaceProps);
const RwSurfaceProperties *RpWorldGetSurfaceProperties(const RpWorld *world);

// World plugin registry.
RwInt32 RpWorldRegisterPlugin(RwInt32 size, RwUInt32 pluginID, RwPluginObjectConstructor constructCB,
                              RwPluginObjectDestructor destructCB, RwPluginObjectCopy copyCB);
RwInt32 RpWorldRegisterPluginStream(RwUInt32 pluginID, RwPluginDataChunkReadCallBack readCB,
                                    RwPluginDataChunkWriteCallBack writeCB,
                                    RwPluginDataChunkGetSizeCallBack getSizeCB);
RwInt32 RpWorldSetStreamAlwaysCallBack(RwUInt32 pluginID, RwPluginDataChunkAlwaysCallBack alwaysCB);
RwInt32 RpWorldSetStreamRenderOwnerCallBack(RwUInt32 pluginID, RwPluginDataChunkRightsCallBack rightsCB);
RwInt32 RpWorldGetPluginOffset(RwUInt32 pluginID);
RwBool RpWorldValidatePlugins(void);
RwPluginRegistry *RpWorldGetPluginRegistry(void);

// World sectors.
void *RpWorldSectorModuleOpen(void *instance, RwInt32 offset, RwInt32 size);
void *RpWorldSectorModuleClose(void *instance, RwInt32 offset, RwInt32 size);
void *RpBinaryWorldModuleOpen(void *instance, RwInt32 offset, RwInt32 size);
void *RpBinaryWorldModuleClose(void *instance, RwInt32 offset, RwInt32 size);
RwInt32 RpWorldSectorModuleGetOpenCount(void);
RwInt32 RpBinaryWorldModuleGetOpenCount(void);
RwInt32 RpWorldSectorGetNumVertices(const RpWorldSector *sector);
RwInt32 RpWorldSectorGetNumPolygons(const RpWorldSector *sector);
const RwBBox *RpWorldSectorGetBBox(const RpWorldSector *sector);
RpWorldSector *RpWorldSectorRender(RpWorldSector *sector);
RpWorldSector *RpWorldSectorForAllMeshes(RpWorldSector *sector, RpMeshCallBack callBack, void *data);
RwInt32 RpWorldSectorRegisterPlugin(RwInt32 size, RwUInt32 pluginID, RwPluginObjectConstructor constructCB,
                                    RwPluginObjectDestructor destructCB, RwPluginObjectCopy copyCB);
RwInt32 RpWorldSectorRegisterPluginStream(RwUInt32 pluginID, RwPluginDataChunkReadCallBack readCB,
                                          RwPluginDataChunkWriteCallBack writeCB,
                                          RwPluginDataChunkGetSizeCallBack getSizeCB);
RwInt32 RpWorldSectorSetStreamAlwaysCallBack(RwUInt32 pluginID, RwPluginDataChunkAlwaysCallBack alwaysCB);
RwInt32 RpWorldSectorSetStreamRenderOwnerCallBack(RwUInt32 pluginID, RwPluginDataChunkRightsCallBack rightsCB);
RwInt32 RpWorldSectorGetPluginOffset(RwUInt32 pluginID);
RwBool RpWorldSectorValidatePlugins(void);
RwPluginRegistry *RpWorldSectorGetPluginRegistry(void);

// The binary world stream.
RpWorld *RpWorldReadFromStream(RwStream *stream);
const RpWorld *RpWorldStreamWrite(const RpWorld *world, RwStream *stream);
RwUInt32 RpWorldStreamGetSize(const RpWorld *world);
RpWorldSector *RpWorldSectorReadFromStream(RwStream *stream, RpWorld *world, RwUInt8 **cursor, RwUInt32 format);
RpPlaneSector *RpPlaneSectorReadFromStream(RwStream *stream, RpWorld *world, RwUInt8 **cursor, RwUInt32 format);
const RpWorldSector *RpWorldSectorStreamWrite(const RpWorldSector *sector, RwStream *stream, const RpWorld *world,
                                              RwUInt32 flags);
const RpPlaneSector *RpPlaneSectorStreamWrite(const RpPlaneSector *sector, RwStream *stream, const RpWorld *world,
                                              RwUInt32 flags);
RwUInt32 RpWorldSectorStreamGetStructSize(const RpWorldSector *sector, const RpWorld *world, RwUInt32 flags);
RwUInt32 RpWorldSectorStreamGetSize(const RpWorldSector *sector, const RpWorld *world, RwUInt32 flags);
RwUInt32 RpPlaneSectorStreamGetSize(const RpPlaneSector *sector, const RpWorld *world, RwUInt32 flags);
RpWorldChunkInfo *RpWorldReadChunkInfo(RwStream *stream, RpWorldChunkInfo *info, RwInt32 *bytesRead);
RpWorldSectorChunkInfo *RpWorldSectorReadChunkInfo(RwStream *stream, RpWorldSectorChunkInfo *info,
                                                   RwInt32 *bytesRead);
