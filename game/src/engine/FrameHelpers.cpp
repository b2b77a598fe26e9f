/*
 * Aims and places frames and matrices, moves points between coordinate spaces, and works out
 * camera window sizes and screen positions. To aim a frame, the world point is brought into its
 * parent's space, a copy of the modelling matrix is turned there, and the copy is written back
 * only if the aim succeeded. The conversions rest on GetFrameLTM, which recomputes a dirty frame's
 * world matrix on demand. A null frame or matrix in a conversion stands for world space.
 */
#include "game/engine/FrameHelpers.h"

#include <algorithm>
#include <cmath>

#include "VectorMath.h"

namespace {

using namespace vecmath;

RwMatrix Identity()
{
    RwMatrix m;
    RwMatrixSetIdentity(&m);
    return m;
}

// Writes the orthonormalised basis {right, up, at} at the matrix's position.
void SetBasis(RwMatrix *matrix, const RwVector3 &right, const RwVector3 &up, const RwVector3 &at)
{
    RwMatrix m = Identity();
    m.right = right;
    m.up = up;
    m.at = at;
    m.pos = matrix->pos;
    // The axes were written by hand over an identity matrix, so the library must be told before it
    // reads the matrix as one.
    RwMatrixMarkModified(&m);
    RwMatrixOrthoNormalize(matrix, &m);
}

// Turns the at axis towards the point; false when the point is the position.
bool AimAt(RwMatrix *matrix, const RwVector3 &point)
{
    const RwVector3 dir = Sub(point, matrix->pos);
    if (IsZero(dir)) return false;
    RwVector3 up = matrix->up;
    RwVector3 right = Cross(up, dir);
    if (IsZero(right)) { // up lies along dir: the old right axis gives the new up
        // With dir (0,5,0) and an old right of (1,0,0) this gives up (0,0,-5), and the next line
        // gives right (25,0,0). The old right direction survives, and SetBasis takes out the
        // lengths.
        up = Cross(dir, matrix->right);
        right = Cross(up, dir);
    } else {
        up = Cross(dir, right);
    }
    SetBasis(matrix, right, up, dir);
    return true;
}

// Turns the up axis towards the point; false when the point is the position.
bool AimUpAt(RwMatrix *matrix, const RwVector3 &point)
{
    const RwVector3 up = Sub(point, matrix->pos);
    if (IsZero(up)) return false;
    RwVector3 at = matrix->at;
    RwVector3 right = Cross(up, at);
    if (IsZero(right)) { // at lies along up: the old right axis gives the new at
        at = Cross(matrix->right, up);
        right = Cross(up, at);
    } else {
        at = Cross(right, up);
    }
    SetBasis(matrix, right, up, at);
    return true;
}

// Aims a frame's modelling matrix at a world point, seen from its parent.
void AimFrame(RwFrame *frame, const RwVector3 *point, bool (*aim)(RwMatrix *, const RwVector3 &))
{
    if (frame == nullptr || point == nullptr) return;
    RwVector3 local = *point;
    if (RwFrame *parent = RwFrameGetParent(frame)) TransformPointBetweenFrames(&local, point, nullptr, parent);
    RwMatrix m = frame->modelling;
    if (aim(&m, local)) RwFrameTransform(frame, &m, rwCOMBINEREPLACE);
}

}  // namespace

void UpdateFrameLTM(RwFrame *frame)
{
    if (frame == nullptr || !RwFrameIsDirty(frame)) return;
    if (RwFrame *parent = RwFrameGetParent(frame)) {
        // The parent's ltm has to be current before the multiply, so the recursion climbs first
        // and fills in the matrices on the way down. No dirty flag is cleared here, so a later
        // call on a still dirty frame computes them again.
        UpdateFrameLTM(parent);
        RwMatrixMultiply(&frame->ltm, &frame->modelling, &parent->ltm);
    } else {
        frame->ltm = frame->modelling;
    }
}

RwMatrix *GetFrameLTM(RwFrame *frame)
{
    if (frame == nullptr) return nullptr;
    UpdateFrameLTM(frame);
    return &frame->ltm;
}

void FrameAimAt(RwFrame *frame, const RwVector3 *point) { AimFrame(frame, point, AimAt); }
void FrameAimUpAt(RwFrame *frame, const RwVector3 *point) { AimFrame(frame, point, AimUpAt); }

void MatrixAimAt(RwMatrix *matrix, const RwVector3 *point)
{
    if (matrix != nullptr && point != nullptr) AimAt(matrix, *point);
}

void MatrixAimUpAt(RwMatrix *matrix, const RwVector3 *point)
{
    if (matrix != nullptr && point != nullptr) AimUpAt(matrix, *point);
}

RwVector3 *TransformPointBetweenMatrices(RwVector3 *out, const RwVector3 *point, const RwMatrix *from,
                                         const RwMatrix *to)
{
    if (out == nullptr) return nullptr;
    if (point == nullptr) {
        *out = RwVector3{0, 0, 0};
        return out;
    }
    const RwMatrix f = from != nullptr ? *from : Identity();
    const RwMatrix t = to != nullptr ? *to : Identity();
    RwMatrix inverse, m;
    RwMatrixInvert(&inverse, &t);
    // Points pass through the left factor first: out of from's space into the world, then through
    // the inverse into to's space.
    RwMatrixMultiply(&m, &f, &inverse);
    RwVector3TransformPoints(out, point, 1, &m);
    return out;
}

RwVector3 *TransformPointBetweenFrames(RwVector3 *out, const RwVector3 *point, RwFrame *from, RwFrame *to)
{
    return TransformPointBetweenMatrices(out, point, GetFrameLTM(from), GetFrameLTM(to));
}

RwMatrix *SetFrameWorldMatrix(RwFrame *frame, const RwMatrix *matrix)
{
    if (frame == nullptr || matrix == nullptr) return nullptr;
    if (RwFrame *parent = RwFrameGetParent(frame)) {
        // Keep the rotation, move to the place, then turn both axes.
        RwMatrix m = frame->modelling;
        TransformPointBetweenFrames(&m.pos, &matrix->pos, nullptr, parent);
        RwFrameTransform(frame, &m, rwCOMBINEREPLACE);
        // The aim helpers take points and measure from the frame's position, which is why the
        // position is set first. The up aim comes last, so up is met exactly and at gives way if
        // the two are not perpendicular.
        const RwVector3 ahead = Add(matrix->pos, matrix->at), above = Add(matrix->pos, matrix->up);
        FrameAimAt(frame, &ahead);
        FrameAimUpAt(frame, &above);
    } else {
        RwFrameTransform(frame, matrix, rwCOMBINEREPLACE);
    }
    frame->ltm = *matrix;
    return &frame->ltm;
}

// Signed angle in degrees about the y axis of a's at axis, as seen from b. With b the identity and
// a's at axis (1,0,0), v becomes (1,0,0), the cosine is 0 and the result is -90.
RwReal GetMatrixAngleTo(const RwMatrix *a, const RwMatrix *b)
{
    RwMatrix ma = a != nullptr ? *a : Identity(), mb = b != nullptr ? *b : Identity();
    // With the positions cleared, the transformed point is a pure direction.
    ma.pos = mb.pos = RwVector3{0, 0, 0};
    RwMatrix inverse, m;
    RwMatrixInvert(&inverse, &mb);
    RwMatrixMultiply(&m, &ma, &inverse);
    RwVector3 v{0, 0, 1};
    RwVector3TransformPoints(&v, &v, 1, &m);
    v.y = 0.0f;
    if (v.x == 0.0f && v.z == 0.0f) return 0.0f;
    // Rounding can push the ratio just past 1, where acos would give NaN.
    const RwReal c = std::clamp(v.z / RwVector3Length(&v), -1.0f, 1.0f);
    const RwReal angle = std::acos(c) * 57.295776f;
    return v.x > 0.0f ? -angle : angle;
}

RwReal GetFrameAngleTo(RwFrame *a, RwFrame *b) { return GetMatrixAngleTo(GetFrameLTM(a), GetFrameLTM(b)); }

RwReal V3dLengthSquared(const RwVector3 *v) { return v == nullptr ? 0.0f : v->x * v->x + v->y * v->y + v->z * v->z; }

// With base 1000, a setting of 0.25 gives 500, 0.5 gives 1000 and 1.0 gives 10000. Results under
// 100 are raised to 100.
RwReal ComputeFarClipDistance(RwReal base, RwReal setting)
{
    const RwReal d = setting <= 0.5f ? 2.0f * base * setting : (setting - 0.5f) * base * 20.0f;
    return d < 100.0f ? 100.0f : d;
}

RwCamera *SetViewWindowForRaster(RwCamera *camera, RwReal height)
{
    if (camera == nullptr) return nullptr;
    const RwRaster *raster = camera->frameBuffer;
    // A 640 by 480 raster and height 0.5 give a window about 0.667 wide; 4:3 stands in when no
    // raster has a usable size.
    const RwReal aspect =
        raster && raster->width > 0 && raster->height > 0 ? RwReal(raster->width) / RwReal(raster->height) : 4.0f / 3.0f;
    const RwVector2 window = {height * aspect, height};
    return RwCameraSetViewWindow(camera, &window);
}

RwVector2 WorldToScreen(const RwVector3 *point, const RwCamera *camera)
{
    if (point == nullptr || camera == nullptr) return RwVector2{0, 0};
    RwVector3 v;
    RwVector3TransformPoints(&v, point, 1, &camera->viewMatrix);
    if (camera->projectionType == rwPARALLEL) return RwVector2{v.x, v.y};
    const RwRaster *raster = camera->frameBuffer;
    if (raster == nullptr) return RwVector2{0, 0};
    // After the divide by depth, 0 to 1 spans the raster: v of (1,1,2) at 640 by 480 lands on
    // (320,240) plus the offsets.
    return RwVector2{(RwReal)raster->width * v.x / v.z + (RwReal)raster->nOffsetX,
                     (RwReal)raster->height * v.y / v.z + (RwReal)raster->nOffsetY};
}
