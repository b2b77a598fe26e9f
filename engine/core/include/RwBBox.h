#pragma once
// Axis-aligned bounding boxes: the maximum corner first, then the minimum.
#include "RwTypes.h"

typedef struct RwBBox {
    RwVector3 sup;
    RwVector3 inf;
} RwBBox;

RwBBox *RwBBoxCalculate(RwBBox *box, const RwVector3 *points, RwInt32 count);
RwBBox *RwBBoxAddPoint(RwBBox *box, const RwVector3 *point);
RwBBox *RwBBoxInitialize(RwBBox *box, const RwVector3 *point);
RwBool RwBBoxContainsPoint(const RwBBox *box, const RwVector3 *point);
