#pragma once
// Quaternions: set from a rotation matrix, combined with rotations, queried
// for their axis and angle, and prepared for spherical interpolation.
#include "rwcore.h"

typedef struct RtQuaternion {
    RwReal x, y, z; // the vector part
    RwReal w;       // the real part
} RtQuaternion;

// Start and end (the end turned onto the start's side, both divided by the
// sine of the angle unless they are nearly equal), the angle in radians.
typedef struct RtQuatSlerpCache {
    RtQuaternion start;
    RtQuaternion end;
    RwReal angle;
    RwUInt32 nearlyEqual;
} RtQuatSlerpCache;

RwBool RtQuatSetFromMatrix(RtQuaternion *quat, const RwMatrix *matrix);
RtQuaternion *RtQuatRotate(RtQuaternion *quat, const RwVector3 *axis, RwReal angle, RwOpCombineType op);
const RtQuaternion *RtQuatQueryRotation(const RtQuaternion *quat, RwVector3 *axis, RwReal *angle);
RwReal RtQuatModulus(const RtQuaternion *quat);
void RtQuatSetupSlerpCache(const RtQuaternion *start, const RtQuaternion *end, RtQuatSlerpCache *cache);
// Writes the end's logarithm, then the end's logarithm less the start's (four floats each).
void RtQuatSetupLogSlerpCache(const RtQuaternion *start, const RtQuaternion *end, RwReal out[8]);
