#pragma once
// How a surface reflects light: ambient, specular and diffuse coefficients.
#include "RwTypes.h"

typedef struct RwSurfaceProperties {
    RwReal ambient;
    RwReal specular;
    RwReal diffuse;
} RwSurfaceProperties;
