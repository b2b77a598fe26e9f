// Matrix interpolation: the rotation from the start placement to the end one
// is found once, and each step turns the start about its axis by a share of
// its angle while the position moves in a straight line.
#include "RtSlerp.h"

namespace {

// Degrees, the unit RwMatrixQueryRotation gives its angle in. A smaller turn has its axes blended
// in a straight line and made unit length again.
constexpr RwReal kLerpBelowDegrees = 2.0f;

RwVector3 Lerp(const RwVector3 &a, const RwVector3 &b, RwReal t)
{
    return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t};
}

}  // namespace

RtSlerp *RtSlerpCreate(RwUInt32 flags)
{
    RtSlerp *slerp = (RtSlerp *)RwMalloc(sizeof(RtSlerp));
    if (slerp == nullptr) {
        RwErrorReport(E_RW_NOMEM, (RwInt32)sizeof(RtSlerp));
        return nullptr;
    }
    *slerp = RtSlerp{};
    slerp->flags = flags;
    // A matrix is made here just for a side that will be copied. A referenced side stays null
    // until RtSlerpInitialize stores the caller's pointer, so that call must come before
    // RtSlerpInterpolate.
    if (!(flags & rtSLERPREFSTARTMAT)) slerp->startMat = RwMatrixCreate();
    if (!(flags & rtSLERPREFENDMAT)) slerp->endMat = RwMatrixCreate();
    return slerp;
}

void RtSlerpDestroy(RtSlerp *slerp)
{
    // The flags decide ownership: referenced matrices belong to the caller and are left alone.
    if (!(slerp->flags & rtSLERPREFSTARTMAT) && slerp->startMat != nullptr) RwMatrixDestroy(slerp->startMat);
    if (!(slerp->flags & rtSLERPREFENDMAT) && slerp->endMat != nullptr) RwMatrixDestroy(slerp->endMat);
    RwFree(slerp);
}

RtSlerp *RtSlerpInitialize(RtSlerp *slerp, RwMatrix *start, RwMatrix *end)
{
    if (slerp->flags & rtSLERPREFSTARTMAT)
        slerp->startMat = start;
    else
        *slerp->startMat = *start;
    if (slerp->flags & rtSLERPREFENDMAT)
        slerp->endMat = end;
    else
        *slerp->endMat = *end;
    RwMatrix m;
    // m = inverse(start) x end, so start x m = end: the turn to apply after the start's own axes.
    RwMatrixInvert(&m, slerp->startMat);
    RwMatrixTransform(&m, slerp->endMat, rwCOMBINEPOSTCONCAT);
    RwVector3 centre;
    RwMatrixQueryRotation(&m, &slerp->axis, &slerp->angle, &centre);
    slerp->useLerp = slerp->angle < kLerpBelowDegrees;
    return slerp;
}

RwMatrix *RtSlerpInterpolate(RtSlerp *slerp, RwMatrix *result, RwReal t)
{
    const RwMatrix *start = slerp->startMat, *end = slerp->endMat;
    if (t <= 0.0f) {
        if (result != start) *result = *start;
        return result;
    }
    if (t >= 1.0f) {
        if (result != end) *result = *end;
        return result;
    }
    if (!slerp->useLerp) {
        // Both positions are read before the result is written, since the result may be the start
        // or the end matrix itself. At t = 0.25 an 80 degree turn is applied as 20 degrees.
        const RwVector3 from = start->pos, to = end->pos;
        *result = *start;
        result->pos = {0.0f, 0.0f, 0.0f};
        RwMatrixRotate(result, &slerp->axis, t * slerp->angle, rwCOMBINEPOSTCONCAT);
        result->pos = Lerp(from, to, t);
        return result;
    }
    const RwMatrix a = *start, b = *end;
    result->right = Lerp(a.right, b.right, t);
    result->up = Lerp(a.up, b.up, t);
    result->at = Lerp(a.at, b.at, t);
    result->pos = Lerp(a.pos, b.pos, t);
    RwVector3Normalize(&result->right, &result->right);
    RwVector3Normalize(&result->up, &result->up);
    RwVector3Normalize(&result->at, &result->at);
    return result;
}

RtSlerp *RtSlerpSetLerp(RtSlerp *slerp, RwBool useLerp)
{
    // Overrides the choice RtSlerpInitialize made from the angle; the next RtSlerpInitialize
    // decides again.
    slerp->useLerp = useLerp ? 1u : 0u;
    return slerp;
}
