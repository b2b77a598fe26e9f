#pragma once
// The morph-segment calls of the engine's morph plugin, reached through one
// table so that tests can watch what the animation player asks of it.
#include "rpworld.h"

struct TMorphSegmentCalls {
    void (*createSegments)(RpGeometry *geometry, RwInt32 count);
    void (*setSegment)(RpGeometry *geometry, RwInt32 index, RwInt32 startTarget, RwInt32 endTarget, RwReal duration);
    void (*selectSegment)(RpAtomic *atomic, RwInt32 index);
    RwInt32 (*getSegmentIndex)(RpAtomic *atomic); // -1 when none
    void (*advanceTime)(RpAtomic *atomic, RwReal seconds);
};

extern const TMorphSegmentCalls gEngineMorphSegments;
// The table in use; tests may point it at their own.
extern const TMorphSegmentCalls *gMorphSegments;
