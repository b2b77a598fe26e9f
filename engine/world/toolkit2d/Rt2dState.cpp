// The toolkit's start and end, the camera it draws for, the transform stack,
// and the mapping from 2D coordinates onto the camera. While no camera is set
// every mapping reports 0 or NULL and nothing is drawn.
#include "Rt2dState.h"

#include <cmath>
#include <cstring>

// Static storage starts zeroed, so before the toolkit is opened there is no camera and the record
// counts as closed.
Rt2dState Rt2dGlobals;

namespace {

Rt2dState &S = Rt2dGlobals;

RwMatrix *Current() { return S.transforms[S.level]; }

}  // namespace

// Nothing is recomputed here: the next query that needs a matrix or the tolerance does it. Code
// that changes the transform, camera or depth must call this, or drawing goes on with the old
// mapping.
void Rt2dInvalidateCaches(void)
{
    S.matricesValid = false;
    S.deviceToleranceValid = false;
}

RwReal Rt2dEffectiveDepth(void)
{
    return S.camera != nullptr && S.camera->projectionType == rwPARALLEL ? 1.0f : S.layerDepth;
}

// Builds the mapping in steps: current transform, depth, flip and unit, then the shift to the
// corner. With a view of 2 by 1.5 at depth 1 the unit is 1.5, so under an identity transform (0,
// 0) lands on (1, -0.75), the lower left corner, and (1, 1) on (-0.5, 0.75). One 2D unit thus
// spans the shorter side of the view.
bool Rt2dRefreshMatrices(void)
{
    if (S.camera == nullptr) return false;
    if (S.matricesValid) return true;
    const RwReal d = Rt2dEffectiveDepth();
    // Works on a copy, so the stack's own matrix stays free of the camera mapping.
    RwMatrix m = *Current();
    const RwVector3 depth = {d, d, 1.0f};
    RwMatrixScale(&m, &depth, rwCOMBINEPOSTCONCAT);
    const RwReal unit = S.viewWidth < S.viewHeight ? S.viewWidth : S.viewHeight;
    // Camera space has x pointing left on screen.
    const RwVector3 flip = {-unit, unit, 1.0f};
    RwMatrixScale(&m, &flip, rwCOMBINEPOSTCONCAT);
    const RwVector3 corner = {0.5f * S.viewWidth * d, -0.5f * S.viewHeight * d, 0.0f};
    RwMatrixTranslate(&m, &corner, rwCOMBINEPOSTCONCAT);
    S.toCamera = m;
    RwMatrixInvert(&S.fromCamera, &S.toCamera);
    S.matricesValid = true;
    return true;
}

RwBool Rt2dTransformStackOpen(void)
{
    S.level = 0;
    S.transforms[0] = RwMatrixCreate(); // an identity
    S.curveTolerance = 0.5f;
    S.layerDepth = 1.0f;
    S.immediateFlags = 0;
    // An identity table: strips whose vertices are already in order can be drawn as indexed
    // primitives.
    for (RwInt32 i = 0; i < rt2dSTRIPINDICES; ++i) S.stripIndices[i] = (RxVertexIndex)i;
    S.camera = nullptr;
    Rt2dInvalidateCaches();
    return TRUE;
}

RwBool Rt2dTransformStackClose(void)
{
    // Pop refuses level 0, which ends the loop; the base matrix is then destroyed separately.
    while (Rt2dTransformPop()) {
    }
    if (S.transforms[0] != nullptr) RwMatrixDestroy(S.transforms[0]);
    S.transforms[0] = nullptr;
    return TRUE;
}

RwBool Rt2dOpen(RwCamera *camera)
{
    // A second open would lose the first one's modules and transforms.
    if (S.open) return FALSE;
    Rt2dPathModuleOpen();
    Rt2dBrushModuleOpen();
    Rt2dFontModuleOpen();
    // Resets the camera to NULL, so the camera can be set only after this.
    Rt2dTransformStackOpen();
    S.open = true;
    // The toolkit is open by now whatever this returns; FALSE here means that no camera was
    // accepted.
    return Rt2dSetCamera(camera);
}

RwBool Rt2dClose(void)
{
    if (!S.open) return FALSE;
    Rt2dTransformStackClose();
    Rt2dFontModuleClose();
    Rt2dBrushModuleClose();
    Rt2dPathModuleClose();
    Rt2dSetCamera(nullptr);
    S.open = false;
    return TRUE;
}

// Passes the call on to the callback that was in place before the hook.
RwCamera *Rt2dCameraEndUpdateHook(RwCamera *camera)
{
    return S.previousEndUpdate != nullptr ? S.previousEndUpdate(camera) : camera;
}

RwBool Rt2dSetCamera(RwCamera *camera)
{
    if (camera == nullptr) {
        S.camera = nullptr;
        return FALSE;
    }
    // A camera without a frame buffer is refused before anything is stored, so the earlier camera
    // stays in use.
    if (camera->frameBuffer == nullptr) return FALSE;
    S.rasterWidth = (RwReal)camera->frameBuffer->width;
    S.rasterHeight = (RwReal)camera->frameBuffer->height;
    S.viewWidth = 2.0f * camera->viewWindow.x;
    S.viewHeight = 2.0f * camera->viewWindow.y;
    // The hook must not be saved as its own predecessor, or it would call itself without end.
    if (camera->endUpdate != Rt2dCameraEndUpdateHook && camera != S.camera) {
        S.previousEndUpdate = camera->endUpdate;
        camera->endUpdate = Rt2dCameraEndUpdateHook;
    }
    S.camera = camera;
    Rt2dInvalidateCaches();
    return TRUE;
}

RwBool Rt2dSetLayerDepth(RwReal depth)
{
    // Written as a negated comparison so that NaN is refused along with zero and negative depths.
    if (!(depth > 0.0f)) return FALSE;
    S.layerDepth = depth;
    Rt2dInvalidateCaches();
    return TRUE;
}

RwBool Rt2dSetCurveTolerance(RwReal tolerance)
{
    if (!(tolerance > 0.0f)) return FALSE;
    S.curveTolerance = tolerance;
    // The matrices do not depend on the tolerance, so they stay valid.
    S.deviceToleranceValid = false;
    return TRUE;
}

RwBool Rt2dTransformSetIdentity(void)
{
    RwMatrix *m = Current();
    m->right = {1.0f, 0.0f, 0.0f};
    m->up = {0.0f, 1.0f, 0.0f};
    m->at = {0.0f, 0.0f, 1.0f};
    m->pos = {0.0f, 0.0f, 0.0f};
    m->flags |= rwMATRIXINTERNALIDENTITY | rwMATRIXTYPEORTHONORMAL;
    Rt2dInvalidateCaches();
    return TRUE;
}

// The new level starts as a copy of the one below. The mapping is therefore unchanged and the
// caches need no invalidation. The base takes one of the 32 slots, leaving room for 31 pushes.
RwBool Rt2dTransformPush(void)
{
    if (S.level >= rt2dTRANSFORMLEVELS - 1) return FALSE;
    RwMatrix *below = Current();
    RwMatrix *m = RwMatrixCreate();
    if (m == nullptr) return FALSE;
    *m = *below;
    S.transforms[++S.level] = m;
    return TRUE;
}

RwBool Rt2dTransformPop(void)
{
    if (S.level <= 0) return FALSE;
    RwMatrixDestroy(S.transforms[S.level]);
    S.transforms[S.level--] = nullptr;
    Rt2dInvalidateCaches();
    return TRUE;
}

// Pre-concatenation makes the new step act on points before the existing transform: after a
// translation by 10, a scale by 2 sends x = 1 to 12, not 22. Translation and rotation combine the
// same way.
RwBool Rt2dTransformScale(RwReal x, RwReal y)
{
    const RwVector3 s = {x, y, 1.0f};
    RwMatrixScale(Current(), &s, rwCOMBINEPRECONCAT);
    Rt2dInvalidateCaches();
    return TRUE;
}

RwBool Rt2dTransformTranslate(RwReal x, RwReal y)
{
    const RwVector3 t = {x, y, 0.0f};
    RwMatrixTranslate(Current(), &t, rwCOMBINEPRECONCAT);
    Rt2dInvalidateCaches();
    return TRUE;
}

RwBool Rt2dTransformRotate(RwReal angle)
{
    const RwVector3 axis = {0.0f, 0.0f, 1.0f};
    RwMatrixRotate(Current(), &axis, angle, rwCOMBINEPRECONCAT);
    Rt2dInvalidateCaches();
    return TRUE;
}

// The frame's matrix is multiplied in on each call, so camera movement is picked up although the
// 2D part is cached. The result lives in the shared record and the next call overwrites it.
RwMatrix *Rt2dGetTransformMatrix(void)
{
    if (!Rt2dRefreshMatrices()) return nullptr;
    RwFrame *frame = RwCameraGetFrame(S.camera);
    if (frame == nullptr)
        S.toWorld = S.toCamera;
    else
        RwMatrixMultiply(&S.toWorld, &S.toCamera, RwFrameGetWorldMatrix(frame));
    return &S.toWorld;
}

RwBool Rt2dGetPixelBasis(RwVector2 *xStep, RwVector2 *yStep, RwVector2 *origin)
{
    if (!Rt2dRefreshMatrices()) return FALSE;
    const RwReal d = Rt2dEffectiveDepth();
    // One pixel in camera units, negative in x because camera x points left. A view 2 wide on 640
    // pixels at depth 1 gives -0.003125.
    RwVector3 steps[2] = {{-d * S.viewWidth / S.rasterWidth, 0.0f, 0.0f},
                          {0.0f, d * S.viewHeight / S.rasterHeight, 0.0f}};
    RwVector3 corner = {0.5f * S.viewWidth * d, -0.5f * S.viewHeight * d, 0.0f};
    // Steps are transformed as vectors, which ignores the translation; the corner is a position
    // and needs it.
    RwVector3TransformVectors(steps, steps, 2, &S.fromCamera);
    RwVector3TransformPoints(&corner, &corner, 1, &S.fromCamera);
    *xStep = {steps[0].x, steps[0].y};
    *yStep = {steps[1].x, steps[1].y};
    *origin = {corner.x, corner.y};
    return TRUE;
}

RwReal Rt2dGetDeviceTolerance(void)
{
    if (S.deviceToleranceValid) return S.deviceTolerance;
    if (!Rt2dRefreshMatrices()) return 0.0f;
    // With 0.5 pixels, 640 across, a view width of 2 and depth 1 this is 0.0015625 camera units.
    // The inverse mapping turns it into 2D units, and the length is kept squared because the
    // flattening compares squared distances.
    RwVector3 v = {S.curveTolerance / S.rasterWidth * S.layerDepth * S.viewWidth, 0.0f, 0.0f};
    RwVector3TransformVectors(&v, &v, 1, &S.fromCamera);
    S.deviceTolerance = v.x * v.x + v.y * v.y + v.z * v.z;
    S.deviceToleranceValid = true;
    return S.deviceTolerance;
}

// Changes the current transform so that (x, y) falls on the lower left corner and w by h fills the
// raster. Both sizes are divisors and must not be zero.
RwBool Rt2dSetViewRect(RwReal x, RwReal y, RwReal w, RwReal h)
{
    RwVector2 xStep, yStep, origin;
    if (!Rt2dGetPixelBasis(&xStep, &yStep, &origin)) return FALSE;
    Rt2dTransformTranslate(origin.x, origin.y);
    const RwReal sx = S.rasterWidth / w, sy = S.rasterHeight / h;
    // A pixel step times the raster width is the screen's width in old units; divided by w it is
    // the size of one new unit. A screen 1.333 units wide and w = 640 give a scale of about
    // 0.00208.
    const RwReal lenX = RwSqrt(xStep.x * sx * xStep.x * sx + xStep.y * sx * xStep.y * sx);
    const RwReal lenY = RwSqrt(yStep.x * sy * yStep.x * sy + yStep.y * sy * yStep.y * sy);
    Rt2dTransformScale(lenX, lenY);
    Rt2dTransformTranslate(-x, -y);
    Rt2dInvalidateCaches();
    S.viewRect[0] = x;
    S.viewRect[1] = y;
    S.viewRect[2] = w;
    S.viewRect[3] = h;
    return TRUE;
}

RwBool Rt2dGetViewRect(RwReal *x, RwReal *y, RwReal *w, RwReal *h)
{
    *x = S.viewRect[0];
    *y = S.viewRect[1];
    *w = S.viewRect[2];
    *h = S.viewRect[3];
    return TRUE;
}

// Gives each corner a bit for every view edge it lies beyond and keeps the bits shared by all
// four. Codes 1, 1, 5 and 1 share bit 1, so the rectangle is hidden; 1, 2, 2 and 1 share none, so
// one spanning the view counts as visible. The test is conservative: a turned rectangle just off a
// corner may also pass. Touching an edge counts as inside.
RwBool Rt2dRectIsVisible(RwReal x, RwReal y, RwReal w, RwReal h)
{
    if (!Rt2dRefreshMatrices()) return FALSE;
    const RwReal d = Rt2dEffectiveDepth();
    const RwReal halfW = 0.5f * S.viewWidth * d, halfH = 0.5f * S.viewHeight * d;
    RwVector3 corners[4] = {{x, y, 0.0f}, {x + w, y, 0.0f}, {x + w, y + h, 0.0f}, {x, y + h, 0.0f}};
    RwVector3TransformPoints(corners, corners, 4, &S.toCamera);
    RwUInt32 shared = 0xF;
    for (const RwVector3 &c : corners) {
        RwUInt32 code = 0;
        if (c.x < -halfW) code |= 1;
        if (c.x > halfW) code |= 2;
        if (c.y < -halfH) code |= 4;
        if (c.y > halfH) code |= 8;
        shared &= code;
    }
    return shared == 0;
}

RwBool Rt2dTransformIsMirrored(void)
{
    const RwMatrix *m = Rt2dGetTransformMatrix();
    if (m == nullptr) return FALSE;
    // True when the determinant of the x and y parts, right.x * up.y - right.y * up.x, is
    // negative.
    return m->right.y * m->up.x > m->right.x * m->up.y;
}

RwBool Rt2dSetImmediateFlags(RwUInt32 flags)
{
    S.immediateFlags = flags;
    return TRUE;
}
