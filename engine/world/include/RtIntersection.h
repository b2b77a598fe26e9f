#pragma once
// Exact tests of a triangle, given by its three corners, against a line
// segment, a sphere and an axis-aligned box; each answers 1 or 0.
#include "rwcore.h"

// Whether start + t * delta, 0 <= t <= 1, meets the triangle's front face;
// `t` receives the parameter.
RwBool RtIntersectionLineTriangle(const RwVector3 *lineStart, const RwVector3 *lineDelta, const RwVector3 *v0,
                                  const RwVector3 *v1, const RwVector3 *v2, RwReal *t);
// Whether the sphere and the triangle overlap; `normal` receives the
// triangle's unit normal and `distance` the centre's signed distance from its
// plane along it, once the plane test is reached.
RwBool RtIntersectionSphereTriangle(const RwSphere *sphere, const RwVector3 *v0, const RwVector3 *v1,
                                    const RwVector3 *v2, RwVector3 *normal, RwReal *distance);
RwBool RtIntersectionBBoxTriangle(const RwBBox *box, const RwVector3 *v0, const RwVector3 *v1, const RwVector3 *v2);
