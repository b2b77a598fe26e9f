#pragma once
// Where a segment meets static triangles: first the triangle the caller hit
// last, then a short list the caller keeps, then the triangles of a world.
// The shadow effect lays its mesh on the track with it and the physics finds
// the ground under a pod; both read the results from these globals after each
// call.
#include "RpCollision.h"

// Kinds of hit.
enum TRayHitKind : RwInt32 {
    RAYHIT_PRESET = 0, // the triangle gRayHitTriangle named before the call
    RAYHIT_LISTED = 1, // a triangle of the caller's list
    RAYHIT_WORLD = 2,  // a triangle of gRayWorld
    RAYHIT_NONE = 3,
};

// Set by the caller: the world searched last (null: none).
extern RpWorld *gRayWorld;
// The triangle hit last; the caller may set or clear it before a call to have
// that triangle tested first. After a world search it names a record of the
// query's own that holds a copy of the triangle, vertices included; the
// record is emptied when its world is destroyed, and then names nothing.
extern RpCollisionTriangleHit *gRayHitTriangle;
extern RwInt32 gRayHit;            // 1 when the last call found a hit
extern RwInt32 gRayHitKind;        // TRayHitKind
extern RwReal gRayHitFraction;     // where along the segment, 0 at its start and 1 at its end
extern RwVector3 gRayHitPoint;     // written only when there is a hit
extern RpWorldSector *gRayHitSector; // the sector of a world hit
extern RwInt32 gRayCallCount;      // counts every call

// The world extension (no data) whose destructor empties the copy of a world
// hit when that world goes; attached before the engine opens.
#define rwID_RAYQUERYPLUGIN 0x107
RwBool RpWorldRayQueryPluginAttach(void);

// Returns the index of the listed triangle hit, or -1 in every other case;
// callers test gRayHit. A preset or listed triangle counts only where the
// segment itself crosses it. In the world the nearest triangle that faces the
// segment wins, and the fraction reported stops 0.005 short of it.
RwInt32 IntersectSegmentTriangles(RwReal startX, RwReal startY, RwReal startZ, RwReal endX, RwReal endY, RwReal endZ,
                                  RpCollisionTriangleHit *triangles, RwInt32 count);
