// Cameras: settings, depth mapping, view matrix and frustum.
#include "RwCamera.h"

#include <cmath>

#include "RwCoreModules.h"
#include "RwEngine.h"
#include "RwError.h"
#include "RwMemory.h"
#include "RwRaster.h"

namespace {

// sizeOfStruct starts at the bare camera size and is what the free list entries are sized by.
RwPluginRegistry gCameraRegistry = rwPLUGINREGISTRYINIT(sizeof(RwCamera));
RwInt32 gCameraOffset = 0;
RwInt32 gCameraOpens = 0;

// Standard functions the camera calls in the driver.
constexpr int kStdCameraBeginUpdate = 1;
constexpr int kStdCameraEndUpdate = 10;
constexpr int kStdCameraClear = 21;

// The free list pointer lives in the current engine instance at the offset given to
// RwCameraModuleOpen, so cameras can be created or destroyed only while the module is open.
RwFreeList *CameraFreeList() { return *RWENGINEMODULE(gCameraOffset, RwFreeList *); }

RwVector3 Add(RwVector3 a, RwVector3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
RwVector3 Sub(RwVector3 a, RwVector3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
RwVector3 Scale(RwVector3 a, RwReal s) { return {a.x * s, a.y * s, a.z * s}; }
RwReal Dot(RwVector3 a, RwVector3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
RwVector3 Cross(RwVector3 a, RwVector3 b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
// Needs a vector of non-zero length: (0, 3, 4) has squared length 25 and is scaled by 1/5 to (0,
// 0.6, 0.8).
RwVector3 Normalise(RwVector3 v) { return Scale(v, RwInvSqrt(Dot(v, v))); }

// Maps 1/distance (perspective) or distance (parallel) onto the z buffer,
// keeping a small margin inside its range.
void UpdateZMapping(RwCamera *camera)
{
    // Solves depth = zScale * v + zShift for the two clip planes. With a z range of 0 to 1,
    // perspective and planes 0.05 and 10, v runs from 20 to 0.1 and e is 0.0001. zScale is then
    // 0.9998 / -19.9, about -0.05024, and zShift about 1.00492, so the near plane lands on 0.0001
    // and the far plane on 0.9999. The two planes must differ, and in perspective neither may be
    // zero.
    RwReal zn = RwEngineGetZBufferNear(), zf = RwEngineGetZBufferFar();
    bool parallel = camera->projectionType == rwPARALLEL;
    RwReal n = parallel ? camera->nearPlane : 1.0f / camera->nearPlane;
    RwReal f = parallel ? camera->farPlane : 1.0f / camera->farPlane;
    RwReal e = (zf - zn) * 0.0001f;
    camera->zScale = ((zf - e) - (zn + e)) / (f - n);
    camera->zShift = ((zf - e) + (zn + e) - (n + f) * camera->zScale) / 2.0f;
}

// Setters use this instead of rebuilding the view matrix and frustum themselves; that work is left
// to RwCameraFrameSync. A camera without a frame has nothing to mark.
void MarkFrame(RwCamera *camera)
{
    if (RwFrame *frame = RwCameraGetFrame(camera)) RwFrameMarkDirty(frame);
}

void SetPlane(RwFrustumPlane &p, RwVector3 normal, RwVector3 through)
{
    p.plane.normal = normal;
    // A point q lies on the plane when Dot(normal, q) equals this distance, and on the side the
    // normal points to when it is larger.
    p.plane.distance = Dot(normal, through);
    // One index per axis, from the sign of the normal: (-0.7, 0, 0.7) gives 0, 1, 1. signbit also
    // counts negative zero as negative.
    p.closestX = std::signbit(normal.x) ? 0 : 1;
    p.closestY = std::signbit(normal.y) ? 0 : 1;
    p.closestZ = std::signbit(normal.z) ? 0 : 1;
}

// Builds the world-to-view transform directly, without inverting the world matrix. With no view
// offset, a perspective point at r along right and depth z gets x = 0.5 * z - 0.5 * r /
// viewWindow.x. After division by z, r = +viewWindow.x * z maps to 0 and r = -viewWindow.x * z
// maps to 1; y works the same way along up.
void BuildViewMatrix(RwCamera *camera, const RwMatrix *world)
{
    const RwVector3 R = world->right, U = world->up, A = world->at, P = world->pos;
    RwReal a = -0.5f * camera->recipViewWindow.x, a2 = -0.5f * camera->recipViewWindow.y;
    RwReal b, b2;
    if (camera->projectionType == rwPERSPECTIVE) {
        // The extra 0.5 multiplies depth, so the centre stays at 0.5 after the perspective divide.
        // A parallel view has no divide and gets its centre from the constant 0.5 in pos.
        b = 0.5f + 0.5f * camera->viewOffset.x * camera->recipViewWindow.x;
        b2 = 0.5f - 0.5f * camera->viewOffset.y * camera->recipViewWindow.y;
    } else {
        b = 0.5f * camera->viewOffset.x * camera->recipViewWindow.x;
        b2 = -0.5f * camera->viewOffset.y * camera->recipViewWindow.y;
    }
    RwVector3 X = Add(Scale(R, a), Scale(A, b)), Y = Add(Scale(U, a2), Scale(A, b2));
    RwMatrix &m = camera->viewMatrix;
    // X, Y and A are stored as columns, so each output component is the dot product of the input
    // point with one of them.
    m.right = {X.x, Y.x, A.x};
    m.up = {X.y, Y.y, A.y};
    m.at = {X.z, Y.z, A.z};
    // Subtracting b and b2 cancels the offset at depth 1, so a view offset shears the view around
    // that plane. BuildFrustum uses the same pivot.
    m.pos = {0.5f - (Dot(X, P) + b), 0.5f - (Dot(Y, P) + b2), -Dot(A, P)};
    RwMatrixUpdateFlags(&m, 0.00390625f);
}

void BuildFrustum(RwCamera *camera, RwMatrix *world)
{
    const RwVector3 R = world->right, U = world->up, A = world->at, P = world->pos;
    RwReal wx = camera->viewWindow.x, wy = camera->viewWindow.y;
    RwReal ox = camera->viewOffset.x, oy = camera->viewOffset.y;
    RwVector3 *c = camera->frustumCorners;
    bool perspective = camera->projectionType == rwPERSPECTIVE;
    // Corner order around a rectangle: (+,+), (-,+), (-,-), (+,-). Corners 0 to 3 are on the near
    // plane and 4 to 7 follow the same order on the far plane; the plane setup below depends on
    // it.
    static constexpr RwReal kSx[4] = {1, -1, -1, 1}, kSy[4] = {1, 1, -1, -1};
    if (perspective) {
        // E moves the eye sideways while W stays on the window at depth 1. Without an offset and
        // with a 1 by 1 window, near plane 0.05 puts corner 0 at 0.05 along right, up and at.
        RwVector3 E = Add(Scale(R, -ox), Scale(U, oy));
        for (int i = 0; i < 4; ++i) {
            RwVector3 W = Add(A, Add(Scale(R, kSx[i] * wx), Scale(U, kSy[i] * wy)));
            c[i] = Add(Add(P, E), Scale(Sub(W, E), camera->nearPlane));
            c[i + 4] = Add(Add(P, E), Scale(Sub(W, E), camera->farPlane));
        }
    } else {
        RwVector3 local[8];
        for (int i = 0; i < 8; ++i) {
            RwReal z = i < 4 ? camera->nearPlane : camera->farPlane;
            // The shift vanishes at z = 1, matching the pivot of the view matrix.
            local[i] = {kSx[i & 3] * wx - ox * (1 - z), kSy[i & 3] * wy + oy * (1 - z), z};
        }
        RwVector3TransformPoints(c, local, 8, world);
    }
    RwFrustumPlane *p = camera->frustumPlanes;
    // The normals point out of the volume, as RwCameraFrustumTestSphere expects. Planes 0 and 1
    // are far and near; the others pass through the sides at -right, +up, +right and -up, in that
    // order.
    SetPlane(p[0], A, c[4]);
    SetPlane(p[1], Scale(A, -1), c[0]);
    SetPlane(p[2], Normalise(Cross(Sub(c[1], c[5]), Sub(c[6], c[5]))), c[1]);
    SetPlane(p[3], Normalise(Cross(Sub(c[4], c[5]), Sub(c[1], c[5]))), c[1]);
    if (perspective) {
        SetPlane(p[4], Normalise(Cross(Sub(c[3], c[7]), Sub(c[4], c[7]))), c[3]);
        SetPlane(p[5], Normalise(Cross(Sub(c[6], c[7]), Sub(c[3], c[7]))), c[3]);
    } else {
        // Opposite sides of a parallel volume are parallel, so the negated normals serve without
        // another cross product.
        SetPlane(p[4], Scale(p[2].plane.normal, -1), c[3]);
        SetPlane(p[5], Scale(p[3].plane.normal, -1), c[3]);
    }
    RwBBoxCalculate(&camera->frustumBoundBox, c, 8);
}

}  // namespace

void *RwCameraModuleOpen(void *instance, RwInt32 offset, RwInt32)
{
    gCameraOffset = offset;
    // The entry size is read once here, so camera plugins have to be registered before the module
    // opens.
    RwFreeList *fl = RwFreeListCreate(gCameraRegistry.sizeOfStruct, 4, (RwInt32)alignof(RwCamera));
    if (fl == nullptr) return nullptr;
    *(RwFreeList **)(void *)((RwUInt8 *)instance + offset) = fl;
    ++gCameraOpens;
    return instance;
}

void *RwCameraModuleClose(void *instance, RwInt32 offset, RwInt32)
{
    auto **fl = (RwFreeList **)(void *)((RwUInt8 *)instance + offset);
    if (*fl != nullptr) RwFreeListDestroy(*fl);
    *fl = nullptr;
    --gCameraOpens;
    return instance;
}

RwInt32 RwCameraModuleGetOpenCount(void) { return gCameraOpens; }

RwCamera *RwCameraCreate(void)
{
    auto *camera = (RwCamera *)RwFreeListAllocEntry(CameraFreeList());
    if (camera == nullptr) return nullptr;
    // RwCameraFrameSync casts the object back to a camera, so this member must stay at the start
    // of the struct.
    camera->object.object = RwObject{rwCAMERA, 0, 0, 0, nullptr};
    camera->object.sync = RwCameraFrameSync;
    camera->viewOffset = {0, 0};
    camera->frameBuffer = nullptr;
    camera->zBuffer = nullptr;
    camera->viewWindow = {1, 1};
    camera->recipViewWindow = {1, 1};
    camera->beginUpdate = RwCameraBeginUpdateCallBack;
    camera->endUpdate = RwCameraEndUpdateCallBack;
    camera->nearPlane = 0.05f;
    camera->farPlane = 10.0f;
    camera->fogPlane = 5.0f;
    camera->projectionType = rwPERSPECTIVE;
    // Depends on the projection type and both clip planes, so it follows them.
    UpdateZMapping(camera);
    camera->viewMatrix.flags = 0;
    // Plugin constructors run last and see a camera with its defaults in place.
    RwPluginRegistryInitObject(&gCameraRegistry, camera);
    return camera;
}

RwCamera *RwCameraClone(RwCamera *camera)
{
    RwCamera *clone = RwCameraCreate();
    if (clone == nullptr) return nullptr;
    // The clone shares the frame, and below also the rasters, with the original; neither is
    // duplicated.
    RwObjectSetFrame(&clone->object, RwCameraGetFrame(camera));
    clone->beginUpdate = camera->beginUpdate;
    clone->endUpdate = camera->endUpdate;
    clone->viewWindow = camera->viewWindow;
    clone->recipViewWindow = camera->recipViewWindow;
    clone->viewOffset = camera->viewOffset;
    clone->nearPlane = camera->nearPlane;
    clone->farPlane = camera->farPlane;
    clone->fogPlane = camera->fogPlane;
    clone->frameBuffer = camera->frameBuffer;
    clone->zBuffer = camera->zBuffer;
    clone->projectionType = camera->projectionType;
    // The depth mapping is recomputed from the copied planes. The view matrix and frustum are not
    // copied, as RwCameraFrameSync derives them from the frame.
    UpdateZMapping(clone);
    RwPluginRegistryCopyObject(&gCameraRegistry, clone, camera);
    return clone;
}

RwBool RwCameraDestroy(RwCamera *camera)
{
    // Plugin destructors run while the camera still has its frame and its storage.
    RwPluginRegistryDeInitObject(&gCameraRegistry, camera);
    RwObjectReleaseFrame(&camera->object);
    RwFreeListFreeEntry(CameraFreeList(), camera);
    return TRUE;
}

RwCamera *RwCameraBeginUpdate(RwCamera *camera) { return camera->beginUpdate(camera); }
RwCamera *RwCameraEndUpdate(RwCamera *camera) { return camera->endUpdate(camera); }

RwCamera *RwCameraBeginUpdateCallBack(RwCamera *camera)
{
    // Set before the driver is called, because RwRenderStateSet refuses to work without a current
    // camera.
    RWSRCGLOBAL(curCamera) = camera;
    // Brings pending frame changes into the view matrix and frustum before the driver starts the
    // update.
    RwFrameSyncDirty();
    return RWSRCGLOBAL(stdFunc).slot[kStdCameraBeginUpdate](nullptr, camera, 0) ? camera : nullptr;
}

RwCamera *RwCameraEndUpdateCallBack(RwCamera *camera)
{
    // If the driver refuses, the camera stays current.
    if (!RWSRCGLOBAL(stdFunc).slot[kStdCameraEndUpdate](nullptr, camera, 0)) return nullptr;
    RWSRCGLOBAL(curCamera) = nullptr;
    return camera;
}

RwObjectWithFrame *RwCameraFrameSync(RwObjectWithFrame *object)
{
    auto *camera = (RwCamera *)object;
    RwMatrix *world = RwFrameGetWorldMatrix(RwCameraGetFrame(camera));
    BuildViewMatrix(camera, world);
    BuildFrustum(camera, world);
    return object;
}

RwCamera *RwCameraSetProjection(RwCamera *camera, RwCameraProjection projection)
{
    if (projection != rwPERSPECTIVE && projection != rwPARALLEL) {
        RwErrorReport(E_RW_INVALIDPARAM, "Invalid projection type specified");
        return nullptr;
    }
    camera->projectionType = projection;
    MarkFrame(camera);
    // The projection type decides whether depth is mapped from distance or from its reciprocal.
    UpdateZMapping(camera);
    return camera;
}

RwCamera *RwCameraSetViewWindow(RwCamera *camera, const RwVector2 *viewWindow)
{
    camera->viewWindow = *viewWindow;
    // Both components must be non-zero; a window of {2, 0.5} stores {0.5, 2}. The depth mapping
    // doesn't depend on the window.
    camera->recipViewWindow = {1.0f / viewWindow->x, 1.0f / viewWindow->y};
    MarkFrame(camera);
    return camera;
}

RwCamera *RwCameraSetViewOffset(RwCamera *camera, const RwVector2 *offset)
{
    camera->viewOffset = *offset;
    MarkFrame(camera);
    return camera;
}

RwCamera *RwCameraSetNearClipPlane(RwCamera *camera, RwReal nearClip)
{
    camera->nearPlane = nearClip;
    UpdateZMapping(camera);
    MarkFrame(camera);
    return camera;
}

RwCamera *RwCameraSetFarClipPlane(RwCamera *camera, RwReal farClip)
{
    camera->farPlane = farClip;
    UpdateZMapping(camera);
    MarkFrame(camera);
    return camera;
}

// Compares the signed distance to each outward plane with the radius. For radius 2, a distance of
// 3 ends the test as outside, 1 marks a crossing and -5 is fully behind that plane. A distance
// equal to the radius counts as crossing. The planes are those of the last frame sync.
RwFrustumTestResult RwCameraFrustumTestSphere(const RwCamera *camera, const RwSphere *sphere)
{
    bool crossing = false;
    for (const RwFrustumPlane &p : camera->frustumPlanes) {
        RwReal s = Dot(p.plane.normal, sphere->center) - p.plane.distance;
        if (s > sphere->radius) return rwSPHEREOUTSIDE;
        if (s > -sphere->radius) crossing = true;
    }
    return crossing ? rwSPHEREBOUNDARY : rwSPHEREINSIDE;
}

RwCamera *RwCameraClear(RwCamera *camera, RwRGBA *colour, RwInt32 clearMode)
{
    return RWSRCGLOBAL(stdFunc).slot[kStdCameraClear](camera, colour, clearMode) ? camera : nullptr;
}

RwCamera *RwCameraShowRaster(RwCamera *camera, void *deviceWindow, RwUInt32 flags)
{
    return RwRasterShowRaster(camera->frameBuffer, deviceWindow, flags) != nullptr ? camera : nullptr;
}

RwInt32 RwCameraRegisterPlugin(RwInt32 size, RwUInt32 pluginID, RwPluginObjectConstructor constructCB,
                               RwPluginObjectDestructor destructCB, RwPluginObjectCopy copyCB)
{
    return RwPluginRegistryAddPlugin(&gCameraRegistry, size, pluginID, constructCB, destructCB, copyCB);
}

RwInt32 RwCameraGetPluginOffset(RwUInt32 pluginID)
{
    return RwPluginRegistryGetPluginOffset(&gCameraRegistry, pluginID);
}
