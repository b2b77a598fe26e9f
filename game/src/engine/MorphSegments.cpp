#include "game/engine/MorphSegments.h"

const TMorphSegmentCalls gNoMorphSegments = {
    [](RpGeometry *, RwInt32) {},
    [](RpGeometry *, RwInt32, RwInt32, RwInt32, RwReal) {},
    [](RpAtomic *, RwInt32) {},
    [](RpAtomic *) -> RwInt32 { return -1; },
    [](RpAtomic *, RwReal) {},
};

const TMorphSegmentCalls *gMorphSegments = &gNoMorphSegments;
