#pragma once
// Shared by the geometry module's sources.
#include "RpGeometry.h"

RwPluginRegistry *rpGeometryRegistry(void);
// Builds the mesh header from the triangles when there is none; null on failure.
RpGeometry *rpGeometryBuildMeshes(RpGeometry *geometry);
// A geometry with `targets` morph targets whose vertex arrays, triangles and
// target arrays are left for a reader to fill (every one of them, or the
// geometry is destroyed); null on failure.
RpGeometry *rpGeometryCreateUncleared(RwInt32 numVertices, RwInt32 numTriangles, RwUInt32 format, RwInt32 targets);
