#pragma once
// Shared by the geometry module's sources.
#include "RpGeometry.h"

RwPluginRegistry *rpGeometryRegistry(void);
// Builds the mesh header from the triangles when there is none; null on failure.
RpGeometry *rpGeometryBuildMeshes(RpGeometry *geometry);
