#pragma once
// The collision plugin's sector query, through which the view search finds
// the sector holding the view position. Declared here with the collision
// plugin's own names and shapes; where the collision library is built in,
// its header replaces these lines.
#include "RpWorld.h"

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
        RpAtomic *atomic;
    } t;
    RwInt32 type;
} RpCollisionQuery;

typedef RpWorldSector *(*RpCollisionSectorCallBack)(RpCollisionQuery *query, RpWorldSector *sector, void *data);

RpWorld *RpCollisionWorldForEachSectorIntersection(RpWorld *world, RpCollisionQuery *query,
                                                   RpCollisionSectorCallBack callBack, void *data);
