#pragma once
// The collision plugin (0x11D): search trees over the triangles of world
// sectors and geometries, built in memory or read with their objects, and the
// line, point, sphere, box and atomic queries against worlds, atomics and
// geometries that run on them. Sectors without a tree fall back on the
// compact collision block their stream data may carry.
#include "RpClump.h"
#include "RpWorld.h"

#define rwID_COLLISIONPLUGIN 0x11D

// Errors private to the plugin (recorded with its id).
enum RpCollisionErrorCode : RwInt32 {
    E_RP_COLLISION_QUERYTYPE = 0, // the operation does not handle the query's type
    E_RP_COLLISION_TOODEEP = 1,   // a tree is deeper than a walk's stack
    E_RP_COLLISION_TOOMANY = 2,   // more triangles than a tree can index
};

// Largest triangle count one tree covers: map entries and leaf fields are 16-bit.
#define rpCOLLISIONMAXTRIANGLES 65535
// A built tree is at most this deep; the tree walks keep this many pending children.
#define rpCOLLISIONMAXDEPTH 32

// Node axis: the byte offset of the split coordinate in a vector of three floats.
enum RpCollisionAxis : RwUInt16 { rpCOLLISIONAXISX = 0, rpCOLLISIONAXISY = 4, rpCOLLISIONAXISZ = 8 };
// Child kinds of a node; every kind other than a leaf is walked as a node.
enum RpCollisionChildKind : RwUInt8 { rpCOLLISIONLEAF = 1, rpCOLLISIONNODE = 2 };

typedef struct RpCollisionTreeNode {
    RwUInt16 axis;
    RwUInt8 leftKind;
    RwUInt8 rightKind;
    RwUInt16 leftIndex;
    RwUInt16 rightIndex;
    RwReal leftMax;  // nothing of the left subtree reaches above this on the axis
    RwReal rightMin; // nothing of the right subtree reaches below it
} RpCollisionTreeNode;

typedef struct RpCollisionTreeLeaf {
    RwUInt16 count; // triangles of the leaf
    RwUInt16 first; // its first map entry
} RpCollisionTreeLeaf;

// A tree with n leaves has n - 1 nodes, node 0 the root; nodes and leaves
// follow the header in the same block.
typedef struct RpCollisionTree {
    RwUInt32 numLeaves;
    RpCollisionTreeNode *nodes; // null with fewer than two leaves
    RpCollisionTreeLeaf *leaves;
    RwUInt32 reserved;
} RpCollisionTree;

// Flags bit: the record, its tree and its map are one block (read data).
#define rpCOLLISIONDATASINGLEBLOCK 0x1

typedef struct RpCollisionData {
    RwUInt32 flags;
    RpCollisionTree *tree;
    RwUInt32 numMapEntries;
    RwUInt16 *map; // triangle or polygon indices in leaf order
} RpCollisionData;

// The compact tree of 3-byte nodes a world sector's stream data may carry.
typedef RpWorldSectorCollisionBlock RpSectorCollisionBlock;

// Query types.
enum RpCollisionQueryType : RwInt32 {
    rpCOLLISIONQUERYLINE = 1,
    rpCOLLISIONQUERYPOINT = 2,
    rpCOLLISIONQUERYSPHERE = 3,
    rpCOLLISIONQUERYBOX = 4,
    rpCOLLISIONQUERYATOMIC = 5,
};

typedef struct RpCollisionLine {
    RwVector3 start;
    RwVector3 end;
} RpCollisionLine;

typedef struct RpCollisionQuery {
    union {
        RpCollisionLine line;
        RwVector3 point;
        RwSphere sphere;
        RwBBox box;
        RpAtomic *atomic; // its world bounding sphere is the primitive
    } t;
    RwInt32 type;
} RpCollisionQuery;

// The slopes of a line, d = end - start: a slope whose divisor is 0 is 0.
typedef struct RpCollisionLineSlopes {
    RwReal dydx, dzdx, dxdy, dzdy, dxdz, dydz;
} RpCollisionLineSlopes;

// What a callback learns of a triangle hit; it lives only during the callback.
typedef struct RpCollisionTriangleHit {
    RwVector3 normal; // unit normal along (P1 - P0) x (P2 - P0)
    RwVector3 point;  // a copy of P0
    RwInt32 index;    // triangle of the geometry or polygon of the sector
    RwVector3 *vertices[3];
} RpCollisionTriangleHit;

// Leaf callback of the tree walks: non-null to go on, null to stop.
typedef void *(*RpCollisionTreeLeafCallBack)(RwInt32 count, RwInt32 first, void *data);

typedef RpCollisionTriangleHit *(*RpCollisionWorldCallBack)(RpCollisionQuery *query, RpWorldSector *sector,
                                                             RpCollisionTriangleHit *hit, RwReal distance,
                                                             void *data);
typedef RpWorldSector *(*RpCollisionSectorCallBack)(RpCollisionQuery *query, RpWorldSector *sector, void *data);
typedef RpAtomic *(*RpCollisionAtomicCallBack)(RpCollisionQuery *query, RpWorldSector *sector, RpAtomic *atomic,
                                                RwReal distance, void *data);
typedef RpCollisionTriangleHit *(*RpCollisionGeometryCallBack)(RpCollisionQuery *query, RpCollisionTriangleHit *hit,
                                                                RwReal distance, void *data);

// Passed to the builders and ignored by them.
typedef struct RpCollisionBuildParam {
    RwInt32 reserved;
} RpCollisionBuildParam;

// The plugin.
RwBool RpCollisionPluginAttach(void);
RwInt32 RpCollisionPluginGetOpenCount(void);

// Existing data.
void RpCollisionDataDestroy(RpCollisionData *data);
RpWorldSector *RpCollisionWorldSectorDestroyData(RpWorldSector *sector);
RpWorld *RpCollisionWorldDestroyData(RpWorld *world);
RwBool RpCollisionWorldSectorQueryData(const RpWorldSector *sector);
RwBool RpCollisionWorldQueryData(RpWorld *world);
RpCollisionTree *RpCollisionTreeTranslate(RpCollisionTree *tree, const RwVector3 *vector);
RwBool RpCollisionWorldSubtractOrigin(RpWorld *world);
RpCollisionTree *RpCollisionTreeAlloc(RwUInt32 numLeaves);
void RpCollisionTreeFree(RpCollisionTree *tree);

// Building.
RpWorldSector *RpCollisionWorldSectorBuildData(RpWorldSector *sector, RpCollisionBuildParam *param);
RpWorld *RpCollisionWorldBuildData(RpWorld *world, RpCollisionBuildParam *param);
RpGeometry *RpCollisionGeometryBuildData(RpGeometry *geometry);
RpCollisionData *RpCollisionDataCreate(RwInt32 numVertices, const RwVector3 *vertices, RwInt32 numTriangles,
                                       const RpGeometryTriangle *triangles);
RpCollisionTree *RpCollisionTreeBuild(RwInt32 numVertices, const RwVector3 *vertices, RwInt32 numTriangles,
                                      const RpGeometryTriangle *triangles, RwUInt16 *map);

// Tree walks.
RpCollisionLineSlopes *RpCollisionLineSlopesCompute(RpCollisionLineSlopes *slopes, const RwVector3 *start,
                                                    const RwVector3 *end);
RpCollisionTree *RpCollisionTreeForEachLeafOnLine(RpCollisionTree *tree, const RpCollisionLine *segment,
                                                  const RpCollisionLineSlopes *slopes,
                                                  RpCollisionTreeLeafCallBack callBack, void *data);
RpCollisionTree *RpCollisionTreeForEachLeafInBox(RpCollisionTree *tree, const RwBBox *box,
                                                 RpCollisionTreeLeafCallBack callBack, void *data);

// Queries.
RpWorld *RpCollisionWorldForEachIntersection(RpWorld *world, RpCollisionQuery *query,
                                             RpCollisionWorldCallBack callBack, void *data);
RpWorld *RpCollisionWorldForEachSectorIntersection(RpWorld *world, RpCollisionQuery *query,
                                                   RpCollisionSectorCallBack callBack, void *data);
RpWorld *RpCollisionWorldForEachAtomicIntersection(RpWorld *world, RpCollisionQuery *query,
                                                   RpCollisionAtomicCallBack callBack, void *data);
RpAtomic *RpCollisionGeometryForEachIntersection(RpAtomic *atomic, RpCollisionQuery *query,
                                                 RpCollisionGeometryCallBack callBack, void *data);
RpGeometry *RpCollisionGeometryForEachLocalIntersection(RpGeometry *geometry, RpCollisionQuery *query,
                                                        RpCollisionGeometryCallBack callBack, void *data);
