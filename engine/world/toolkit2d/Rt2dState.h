#pragma once
// The toolkit's one global state record, shared by its modules.
#include "Rt2d.h"

#define rt2dTRANSFORMLEVELS 32
#define rt2dSTRIPINDICES 256
#define rt2dGLYPHQUADS 64
#define rt2dFONTPATHLENGTH 128

struct Rt2dState {
    bool open;

    // Transforms, camera and the mapping onto it.
    RwMatrix *transforms[rt2dTRANSFORMLEVELS]; // slot 0 is the base transform
    RwInt32 level;
    RwCamera *camera;
    RwCameraEndUpdateFunc previousEndUpdate; // one slot for every hooked camera
    RwReal viewWidth, viewHeight;            // twice the view window
    RwReal rasterWidth, rasterHeight;
    RwMatrix toCamera, fromCamera;
    bool matricesValid;
    RwMatrix toWorld;
    RwReal layerDepth;
    RwReal curveTolerance;   // pixels
    RwReal deviceTolerance;  // squared, in current 2D units
    bool deviceToleranceValid;
    RwReal viewRect[4];
    RwUInt32 immediateFlags;
    RxVertexIndex stripIndices[rt2dSTRIPINDICES];

    // Paths.
    RwFreeList *pathFreeList;
    Rt2dPath *scratchPath;

    // Brushes; fills build their strips here, not in the brush.
    RwFreeList *brushFreeList;
    RwImm3DVertex fillVertices[rt2dBRUSHVERTICES];

    // Fonts.
    RwFreeList *fontFreeList;
    RwChar fontPath[rt2dFONTPATHLENGTH];
    RxVertexIndex glyphQuadIndices[6 * rt2dGLYPHQUADS];
};

extern Rt2dState Rt2dGlobals;

// The depth the mapping scales by: 1 for a parallel projection, else the layer depth.
RwReal Rt2dEffectiveDepth(void);
// Refreshes the 2D-to-camera matrix and its inverse; false without a camera.
bool Rt2dRefreshMatrices(void);
// Marks the cached matrices and the device tolerance stale.
void Rt2dInvalidateCaches(void);

// Sets the texture render states a brush needs at the start of a sub-path.
void Rt2dBrushSetRenderStates(const Rt2dBrush *brush);
// An edge's colour at t, packed as alpha << 24 | red << 16 | green << 8 | blue.
RwUInt32 Rt2dEdgeColor(const Rt2dBrushEdge &edge, RwReal t);
RwUInt32 Rt2dEdgeStartColor(const Rt2dBrushEdge &edge);
// Packs four float channels, each truncated toward zero to its low 8 bits.
RwUInt32 Rt2dPackColor(RwReal red, RwReal green, RwReal blue, RwReal alpha);

// Appends a lineto point to one sub-path record (the path operations work on
// the chain's current record); NULL when the point array cannot grow.
Rt2dPath *Rt2dSubPathLineto(Rt2dPath *subPath, RwReal x, RwReal y);
// Closes one sub-path record.
Rt2dPath *Rt2dSubPathClose(Rt2dPath *subPath);
// The record to draw for a sub-path: itself when flat, else its flattened
// copy in the scratch path.
Rt2dPath *Rt2dSubPathFlat(Rt2dPath *subPath);

inline Rt2dPathPoint *Rt2dPathPoints(const Rt2dPath *path) { return (Rt2dPathPoint *)(void *)path->points->data; }
inline RwInt32 Rt2dPathCount(const Rt2dPath *path) { return path->points->numElements; }
