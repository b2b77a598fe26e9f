#pragma once
// Meshes: an object's triangles grouped by material into index runs (lists or
// one strip each), built from triangle lists, the strip builder's methods, and
// the bin-mesh plugin stream (0x50E).
#include "RpMaterial.h"
#include "RpWorldTypes.h"

enum RpMeshHeaderFlag : RwUInt32 {
    rpMESHHEADERTRISTRIP = 0x01,
    rpMESHHEADERTRIFAN = 0x02,
    rpMESHHEADERLINELIST = 0x04,
    rpMESHHEADERPOLYLINE = 0x08,
    rpMESHHEADERPOINTLIST = 0x10,
    rpMESHHEADERUNINDEXED = 0x100,
};

typedef struct RpMeshEntry {
    RxVertexIndex *indices;
    RwUInt32 numIndices;
    RpMaterial *material;
} RpMeshEntry;

// The header; the meshes and then all their indices follow it in one block.
typedef struct RpMeshHeader {
    RwUInt32 flags;
    RwUInt16 numMeshes;
    RwUInt16 serialNum;
    RwUInt32 totalIndicesInMesh;
    RwUInt32 firstMeshOffset;
} RpMeshHeader;

inline RpMeshEntry *RpMeshHeaderGetMeshes(RpMeshHeader *header)
{
    return (RpMeshEntry *)(void *)((RwUInt8 *)(header + 1) + header->firstMeshOffset);
}
inline const RpMeshEntry *RpMeshHeaderGetMeshes(const RpMeshHeader *header)
{
    return (const RpMeshEntry *)(const void *)((const RwUInt8 *)(header + 1) + header->firstMeshOffset);
}

// One triangle of a triangle list.
typedef struct RpTriangleListTriangle {
    RwUInt16 vertIndex[3];
    RpMaterial *material;
} RpTriangleListTriangle;

typedef struct RpTriangleList {
    RwInt32 space;
    RwInt32 numTriangles;
    RpTriangleListTriangle *triangles;
} RpTriangleList;

typedef RpMeshHeader *(*RpMeshTriStripMethod)(RpTriangleList *list, void *data);
typedef RpMeshEntry *(*RpMeshCallBack)(RpMeshEntry *mesh, RpMeshHeader *header, void *data);

// The mesh module's engine data.
typedef struct RpMeshModuleData {
    RwUInt16 nextSerialNum;
    RwFreeList *stripFreeList; // only while a strip build runs
    RwUInt8 meshFlagsToPrimType[0x11];
    RwUInt8 primTypeToMeshFlags[7];
} RpMeshModuleData;

void *RpMeshModuleOpen(void *instance, RwInt32 offset, RwInt32 size);
void *RpMeshModuleClose(void *instance, RwInt32 offset, RwInt32 size);
RwInt32 RpMeshModuleGetOpenCount(void);
RpMeshModuleData *RpMeshGetModuleData(void);

RpTriangleList *RpTriangleListCreate(RwInt32 numTriangles);
RpTriangleList *RpTriangleListAddTriangle(RpTriangleList *list, RpMaterial *material, RwUInt16 v1, RwUInt16 v2,
                                          RwUInt16 v3);
RwBool RpTriangleListDestroy(RpTriangleList *list);

RpMeshHeader *RpMeshHeaderCreateFromTriangleList(RpTriangleList *list, RwUInt32 flags);
RpMeshHeader *RpMeshListBuild(RpTriangleList *list);
// A header that a world read from a stream keeps in its own block is freed
// with the world: destroying it here only lets it go.
RwBool RpMeshHeaderDestroy(RpMeshHeader *header);
RpMeshHeader *RpMeshHeaderForAllMeshes(RpMeshHeader *header, RpMeshCallBack callBack, void *data);
RwInt32 RpMeshHeaderGetPrimType(const RpMeshHeader *header);
RpMeshHeader *RpMeshHeaderSetPrimType(RpMeshHeader *header, RwInt32 primType);
RwBool RpMeshSetTriStripMethod(RpMeshTriStripMethod method, void *data);
RwBool RpMeshGetTriStripMethod(RpMeshTriStripMethod *method, void **data);
RwUInt16 RpMeshNextSerialNumber(void);
// The shared header of objects without triangles (never freed).
RpMeshHeader *RpMeshHeaderGetEmpty(void);
// Triangle order of the builders: opaque first, then grouped by raster,
// pipeline, texture and material.
int RpMeshTriangleCompare(const void *a, const void *b);
RpMeshEntry *RpMeshListReorderCallBack(RpMeshEntry *mesh);

// Strip builders.
RpMeshHeader *RpMeshStripMethodOrderedKeep(RpTriangleList *list, void *data);
RpMeshHeader *RpMeshStripMethodOrdered(RpTriangleList *list, void *data);
RpMeshHeader *RpMeshStripMethodOrderedTryKeep(RpTriangleList *list, void *data);
RpMeshHeader *RpMeshStripMethodOrderedTry(RpTriangleList *list, void *data);
RpMeshHeader *RpMeshStripMethodBestKeep(RpTriangleList *list, void *data);
RpMeshHeader *RpMeshStripMethodBest(RpTriangleList *list, void *data);
RpMeshHeader *RpMeshStripBuildOrdered(RpTriangleList *list, RwBool tryOrientations, RwBool keepWinding);
RpMeshHeader *RpMeshStripBuildBest(RpTriangleList *list, RwBool keepWinding);
RpMeshHeader *RpMeshStripBuildTrivial(RpTriangleList *list, void *data);
void *RpMeshMalloc(size_t size);
void RpMeshFree(void *block);

// The bin-mesh stream: `object` is the geometry or world sector that owns the
// header; indices are checked against its vertex count.
RwInt32 RpBinMeshStreamGetSize(const RpMeshHeader *header);
RwStream *RpBinMeshStreamWrite(const RpMeshHeader *header, const void *object, RwStream *stream,
                               const RpMaterialTable *matList);
RpMeshHeader *RpBinMeshReadFromStream(RwStream *stream, const void *object, const RpMaterialTable *matList);
