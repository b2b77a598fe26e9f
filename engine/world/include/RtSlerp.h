#pragma once
// Interpolation between two placements by turning about the one axis that
// carries the first into the second; placements less than two degrees apart
// are blended element by element instead.
#include "rwcore.h"

enum RtSlerpFlag : RwUInt32 {
    rtSLERPREFSTARTMAT = 0x1, // the start matrix is referenced, not copied
    rtSLERPREFENDMAT = 0x2,   // the same for the end matrix
};

typedef struct RtSlerp {
    RwUInt32 flags;
    RwMatrix *startMat;
    RwMatrix *endMat;
    RwVector3 axis;
    RwReal angle; // degrees
    RwUInt32 useLerp;
} RtSlerp;

RtSlerp *RtSlerpCreate(RwUInt32 flags);
void RtSlerpDestroy(RtSlerp *slerp);
RtSlerp *RtSlerpInitialize(RtSlerp *slerp, RwMatrix *start, RwMatrix *end);
RwMatrix *RtSlerpInterpolate(RtSlerp *slerp, RwMatrix *result, RwReal t);
RtSlerp *RtSlerpSetLerp(RtSlerp *slerp, RwBool useLerp);
