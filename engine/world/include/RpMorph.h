#pragma once
// Morph segments (plugin 0x105): a geometry's table of blends between its
// morph targets, each with a duration and a following segment, and per atomic
// a current segment and a clock that drive the atomic's interpolation record.
#include "RpClump.h"

#define rwID_MORPHPLUGIN 0x105

// Errors private to the plugin (recorded with its id).
enum RpMorphErrorCode : RwInt32 {
    E_RP_MORPH_NOGEOMETRY = 1, // the atomic has no geometry
};

typedef struct RpMorphSegment {
    RwUInt32 reserved;
    RwUInt16 startMorphTarget;
    RwUInt16 endMorphTarget;
    RwReal duration; // seconds
    RwReal recipDuration;
    struct RpMorphSegment *next; // in the same table
} RpMorphSegment;

// Called when the clock passes the current segment's duration: moves the
// atomic on to another segment and answers the clock to go on with.
typedef RwReal (*RpMorphGeometryCallBack)(RpAtomic *atomic, RwReal position);

typedef struct RpMorphGeometryData {
    RwInt32 numSegments;
    RpMorphGeometryCallBack callBack;
    RpMorphSegment *segments;
} RpMorphGeometryData;

typedef struct RpMorphAtomicData {
    RpMorphSegment *currentSegment;
    RwReal clock; // seconds into the current segment
    RpGeometry *geometry; // whose table the current segment belongs to
} RpMorphAtomicData;

RwBool RpMorphPluginAttach(void);

RpGeometry *RpMorphGeometryCreateSegments(RpGeometry *geometry, RwInt32 numSegments);
void RpMorphGeometrySetSegment(RpGeometry *geometry, RwInt32 index, RwUInt16 startTarget, RwUInt16 endTarget,
                               RwReal duration);
RpGeometry *RpMorphGeometrySetNextSegment(RpGeometry *geometry, RwInt32 index, RwInt32 nextIndex);
RpGeometry *RpMorphGeometrySetCallBack(RpGeometry *geometry, RpMorphGeometryCallBack callBack);
RpMorphGeometryCallBack RpMorphGeometryGetCallBack(const RpGeometry *geometry);
RpMorphSegment *RpMorphGeometryGetSegment(const RpGeometry *geometry, RwInt32 index);
RwReal RpMorphGeometryDefaultCallBack(RpAtomic *atomic, RwReal position);

RpMorphSegment *RpMorphAtomicGetSegment(RpAtomic *atomic, RwInt32 index);
RpAtomic *RpMorphAtomicSelectSegment(RpAtomic *atomic, RwInt32 index);
RwInt32 RpMorphAtomicGetSegmentIndex(RpAtomic *atomic);
RpAtomic *RpMorphAtomicSetTime(RpAtomic *atomic, RwReal time);
RpAtomic *RpMorphAtomicAdvanceTime(RpAtomic *atomic, RwReal seconds);

