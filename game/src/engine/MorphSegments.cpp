/*
 * Gathers the morph plugin's segment calls into one table of small forwarding functions, with
 * gMorphSegments pointing at it.
 */
#include "game/engine/MorphSegments.h"

#include "RpMorph.h"

const TMorphSegmentCalls gEngineMorphSegments = {
    [](RpGeometry *geometry, RwInt32 count) { RpMorphGeometryCreateSegments(geometry, count); },
    [](RpGeometry *geometry, RwInt32 index, RwInt32 startTarget, RwInt32 endTarget, RwReal duration) {
        // The plugin takes 16-bit target indices, so both must lie in 0 to 65535 or the casts wrap
        // them.
        RpMorphGeometrySetSegment(geometry, index, (RwUInt16)startTarget, (RwUInt16)endTarget, duration);
    },
    [](RpAtomic *atomic, RwInt32 index) { RpMorphAtomicSelectSegment(atomic, index); },
    [](RpAtomic *atomic) -> RwInt32 { return RpMorphAtomicGetSegmentIndex(atomic); },
    [](RpAtomic *atomic, RwReal seconds) { RpMorphAtomicAdvanceTime(atomic, seconds); },
};

const TMorphSegmentCalls *gMorphSegments = &gEngineMorphSegments;
