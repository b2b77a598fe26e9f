#pragma once
// Everything of the world library in one include.
#include "RpClump.h"
#include "RpD3D8World.h"
#include "RpGeometry.h"
#include "RpLight.h"
#include "RpMaterial.h"
#include "RpMesh.h"
#include "RpWorld.h"
#include "RpWorldObject.h"
#include "RpWorldPipelines.h"
#include "RpWorldTypes.h"
