#pragma once
// Bounding volumes of atomics and clumps, and the wire box and sphere the
// race's debug drawing shows them with.
#include "rpworld.h"

// 1 when the point lies on the inner side of the nearest of the atomic's
// triangles met by a line from it towards (+1, +1, +1); 0 when no triangle is
// met or the nearest one faces the line.
RwBool IsPointInsideAtomic(RpAtomic *atomic, const RwVector3 *point);

// The box, in model space, of every vertex of every morph target of the
// clump's atomics; null for a null argument, a clump without atomics, or an
// atomic without a geometry holding vertices.
RwBBox *ComputeClumpBBox(RpClump *clump, RwBBox *box);

// The sphere around the world-space bounding spheres of the morph targets of
// the clump's atomics, centred on the mean of the atomics' centres; null for
// null arguments or a clump without an atomic that has morph targets.
RwSphere *ComputeClumpBoundingSphere(RpClump *clump, RwSphere *sphere);

// Yellow wire drawings through immediate mode, transformed by the matrix;
// 0 when a batch cannot start. The sphere needs 4 or more bands and segments.
RwBool DrawBBox(const RwBBox *box, RwMatrix *matrix);
RwBool DrawSphere(const RwSphere *sphere, RwInt32 bands, RwInt32 segments, RwMatrix *matrix);
