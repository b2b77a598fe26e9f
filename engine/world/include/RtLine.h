#pragma once
// Line segments against spheres, boxes and triangles. Parameters run from 0
// at the start to 1 at the end.
#include "rwcore.h"

typedef struct RwLine {
    RwVector3 start;
    RwVector3 end;
} RwLine;

// The parameter of the line's point nearest the sphere's centre when the line
// meets the sphere (or starts inside it), else -1.
RwReal RtLineIntersectSphere(const RwLine *line, const RwSphere *sphere);
// Moves the line's ends onto the box; NULL when no part of it lies in the box.
RwLine *RtLineClipToBox(RwLine *line, const RwBBox *box);
// The parameter where the line meets the triangle ABC with that normal, else -1.
RwReal RtLineIntersectTriangle(const RwLine *line, const RwVector3 *normal, const RwVector3 *a, const RwVector3 *b,
                               const RwVector3 *c);
