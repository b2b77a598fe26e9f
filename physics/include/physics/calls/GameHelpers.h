#pragma once
// The game core's mathematical helpers and its world ray query that the
// physics use. The game core defines these.
#include "RpCollision.h"

// Cosine and sine of an angle in degrees from the game's table: the angle is
// truncated toward zero to whole degrees and taken modulo 360.
float CosDeg(float degrees);
float SinDeg(float degrees);

// The segment from start to end against, in turn, the triangle gRayHitTriangle
// points at, the listed triangles and the static triangles of gRayWorld. It
// sets gRayHit (1 or 0), gRayHitKind (0 the preset triangle, 1 a listed one,
// 2 the world, 3 none), gRayHitFraction, gRayHitPoint, gRayHitTriangle and,
// for a world hit, gRayHitSector; the index of the listed triangle hit, else -1.
RwInt32 IntersectSegmentTriangles(RwReal startX, RwReal startY, RwReal startZ, RwReal endX, RwReal endY, RwReal endZ,
                                  RpCollisionTriangleHit* list, RwInt32 count);

extern RpWorld* gRayWorld;
extern RpCollisionTriangleHit* gRayHitTriangle;
extern RwInt32 gRayHit;
extern RwInt32 gRayHitKind;
extern RwReal gRayHitFraction;
extern RwVector3 gRayHitPoint;
extern RpWorldSector* gRayHitSector;
extern RwUInt32 gRayCallCount;
