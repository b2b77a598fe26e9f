/*
 * Declares the data model of a mesh and the calls that build, edit, split, instance and stream it.
 * Triangles name vertices and materials by index, while the vertex positions themselves sit in the
 * morph targets, so one triangle list serves them all. Lifetime is counted by reference, and edits
 * to the arrays are described to the lock calls as a mask of the parts touched. The format flags
 * live in the object header and the native flags in a word of their own.
 */
#pragma once
// Geometries: triangles, per-vertex data and materials shared by atomics, with
// one or more morph targets (key shapes); the geometry module and the geometry
// chunk (0xF).
#include "RpMaterial.h"
#include "RpMesh.h"
#include "RpWorldTypes.h"

#define rpGEOMETRY 8

enum RpGeometryLockMode : RwUInt32 {
    rpGEOMETRYLOCKPOLYGONS = 0x01,
    rpGEOMETRYLOCKVERTICES = 0x02,
    rpGEOMETRYLOCKNORMALS = 0x04,
    rpGEOMETRYLOCKPRELIGHT = 0x08,
    rpGEOMETRYLOCKTEXCOORDS = 0x10, // << n for set n
    rpGEOMETRYLOCKTEXCOORDS1 = 0x10,
    rpGEOMETRYLOCKTEXCOORDS2 = 0x20,
    // The low four bits plus eight texture coordinate bits: set 0 is 0x10 and set 7 is 0x10 << 7 =
    // 0x800, so 0xFFF reaches no set beyond 7.
    rpGEOMETRYLOCKALL = 0xFFF,
};

// Native flag word: bit 0 the instance data is native (it cannot be rebuilt).
enum RpGeometryNativeFlag : RwUInt32 {
    rpGEOMETRYNATIVE = 0x1,
    rpGEOMETRYNATIVEINSTANCE = 0x2,
};

typedef struct RpGeometryTriangle {
    // Sixteen bits, so a triangle can reach vertices 0 to 65535 only, although numVertices is a
    // 32-bit count.
    RwUInt16 vertIndex[3];
    // Index into the geometry's matList; being signed, it tops out at 32767.
    RwInt16 matIndex; // -1: none
} RpGeometryTriangle;

typedef struct RpMorphTarget {
    // The target stores no vertex count, so code handed only a target has to take numVertices from
    // here to know how long verts and normals are.
    struct RpGeometry *parentGeom;
    RwSphere boundingSphere;
    RwVector3 *verts;
    RwVector3 *normals; // null without the normals flag
} RpMorphTarget;

typedef struct RpGeometry {
    RwObject object; // type 8, format flags
    // Direct3D 8 instance data kept in a resource entry records the serial number of the mesh
    // header it was built from, which ties it to the mesh field below.
    RwResEntry *repEntry;
    RwUInt16 lockedSinceLastInst;
    // Signed 16 bits, so at most 32767 references can be counted.
    RwInt16 refCount;
    RpMaterialTable matList;
    RwInt32 numTriangles;
    RwInt32 numVertices;
    RwInt32 numMorphTargets;
    RwInt32 numTexCoordSets;
    RpGeometryTriangle *triangles;
    // Colours and texture coordinates are held once here, not in each morph target; only
    // positions, normals and the bounding sphere differ between key shapes.
    RwRGBA *preLitLum;
    RwTexCoords *texCoords[rpMAXTEXCOORDSETS];
    RwSurfaceProperties surfaceProps;
    RpMeshHeader *mesh;
    RpMorphTarget *morphTarget;
    // RpGeometryNativeFlag bits; RpGeometryGetFlags does not report them.
    RwUInt32 nativeFlags;
} RpGeometry;

// The geometry chunk's struct header as RpGeometryChunkInfoRead gives it (28 bytes).
typedef struct RpGeometryChunkInfo {
    // Four 4-byte integers take 16 of the 28 bytes, and the surface properties the other 12.
    RwInt32 format;
    RwInt32 numTriangles;
    RwInt32 numVertices;
    RwInt32 numMorphTargets;
    RwSurfaceProperties surfaceProps;
} RpGeometryChunkInfo;

struct RpAtomic;
typedef RpGeometry *(*RpGeometrySplitCallBack)(RpGeometry *source, RpGeometry *split, const RwInt32 *vertexMap,
                                               RwInt32 numVertices);

inline RwUInt32 RpGeometryGetFlags(const RpGeometry *geometry) { return geometry->object.flags; }

void *RpGeometryModuleOpen(void *instance, RwInt32 offset, RwInt32 size);
void *RpGeometryModuleClose(void *instance, RwInt32 offset, RwInt32 size);
RwInt32 RpGeometryModuleGetOpenCount(void);

RpGeometry *RpGeometryCreate(RwInt32 numVertices, RwInt32 numTriangles, RwUInt32 format);
void RpGeometryAddRef(RpGeometry *geometry);
RwBool RpGeometryDestroy(RpGeometry *geometry);
RwBool RpGeometryFree(RpGeometry *geometry);
RpGeometry *RpGeometryLock(RpGeometry *geometry, RwUInt32 lockMode);
RpGeometry *RpGeometryUnlock(RpGeometry *geometry);

RpGeometry *RpGeometryTriangleSetVertexIndices(RpGeometry *geometry, RpGeometryTriangle *triangle, RwUInt16 v1,
                                               RwUInt16 v2, RwUInt16 v3);
RpGeometry *RpGeometryTriangleGetVertexIndices(RpGeometry *geometry, const RpGeometryTriangle *triangle,
                                               RwUInt16 *v1, RwUInt16 *v2, RwUInt16 *v3);
RpGeometry *RpGeometryTriangleSetMaterial(RpGeometry *geometry, RpGeometryTriangle *triangle, RpMaterial *material);
RpMaterial *RpGeometryTriangleGetMaterial(const RpGeometry *geometry, const RpGeometryTriangle *triangle);
RpGeometry *RpGeometryForEachMaterial(RpGeometry *geometry, RpMaterialCallBack callBack, void *data);
RpGeometry *RpGeometryForEachMesh(RpGeometry *geometry, RpMeshCallBack callBack, void *data);
const RwSurfaceProperties *RpGeometryGetFirstMaterialSurfaceProperties(const RpGeometry *geometry);
RpGeometry *RpGeometrySetMaterialsSurfaceProperties(RpGeometry *geometry, const RwSurfaceProperties *surfaceProps);

RwInt32 RpGeometryAddMorphTarget(RpGeometry *geometry);
RwInt32 RpGeometryAddMorphTargets(RpGeometry *geometry, RwInt32 count);
RpGeometry *RpGeometryRemoveMorphTarget(RpGeometry *geometry, RwInt32 index);
// The target is const, so the result goes to sphere; a caller that wants it kept must store it in
// boundingSphere itself.
const RpMorphTarget *RpMorphTargetCalcBoundingSphere(const RpMorphTarget *morphTarget, RwSphere *sphere);

RpGeometry *RpGeometryTransform(RpGeometry *geometry, const RwMatrix *matrix);
RpGeometry *RpGeometryCreateVolume(RwReal radius);
RwBool RpGeometryInstance(RpGeometry *geometry, struct RpAtomic *atomic, RwBool discard);
RpGeometry *RpGeometrySplitVerticesByMaterial(RpGeometry *geometry, RpGeometrySplitCallBack callBack);
// The yes or no comes back through answer; the returned geometry pointer is not the result of the
// test.
RpGeometry *RpGeometryHasMaterialVertexRanges(RpGeometry *geometry, RwBool *answer);

RwInt32 RpGeometryRegisterPlugin(RwInt32 size, RwUInt32 pluginID, RwPluginObjectConstructor constructCB,
                                 RwPluginObjectDestructor destructCB, RwPluginObjectCopy copyCB);
RwInt32 RpGeometryRegisterPluginStream(RwUInt32 pluginID, RwPluginDataChunkReadCallBack readCB,
                                       RwPluginDataChunkWriteCallBack writeCB,
                                       RwPluginDataChunkGetSizeCallBack getSizeCB);
RwInt32 RpGeometrySetStreamAlwaysCallBack(RwUInt32 pluginID, RwPluginDataChunkAlwaysCallBack alwaysCB);
// Plugin data has no member in RpGeometry and is reached by this offset, so copying
// sizeof(RpGeometry) bytes would leave it behind.
RwInt32 RpGeometryGetPluginOffset(RwUInt32 pluginID);
const RwPluginRegistryEntry *RpGeometryGetPluginList(void);
RwBool RpGeometryValidatePlugins(void);

RpGeometry *RpGeometryReadFromStream(RwStream *stream);
const RpGeometry *RpGeometryStreamWrite(const RpGeometry *geometry, RwStream *stream);
RwUInt32 RpGeometryStreamGetSize(const RpGeometry *geometry);
RpGeometryChunkInfo *RpGeometryChunkInfoRead(RwStream *stream, RpGeometryChunkInfo *info, RwInt32 *bytesRead);
