// The game camera before the presentation has it: a plain engine camera on a
// frame of its own, tied to its world, following whatever it is told to.
#include <new>

#include "RpWorldObject.h"
#include "game/calls/Presentation.h"

// Wraps an engine camera together with the entity it follows and a lock-on value, behind free
// functions that accept a null wrapper. CameraCreate builds the camera and its frame together or
// gives nothing, and CameraDestroy takes both apart. Following only stores the entity pointer: the
// update call is empty, so nothing here moves the frame.
class TCamera {
public:
    RwCamera* camera = nullptr;
    TEntity* entity = nullptr;
    int32_t lockOnPhantom = 0;
};

TCamera* CameraCreate(RpWorld* world, RwRaster* frameBuffer, RwRaster* zBuffer)
{
    auto* camera = new (std::nothrow) TCamera;
    if (!camera) return nullptr;
    camera->camera = RwCameraCreate();
    RwFrame* frame = RwFrameCreate();
    // Either creation may have failed, so whichever one succeeded is released; the caller gets a
    // complete camera or null.
    if (!camera->camera || !frame) {
        if (camera->camera) RwCameraDestroy(camera->camera);
        if (frame) RwFrameDestroy(frame);
        delete camera;
        return nullptr;
    }
    RwObjectSetFrame(&camera->camera->object, frame);
    camera->camera->frameBuffer = frameBuffer;
    camera->camera->zBuffer = zBuffer;
    if (frameBuffer && frameBuffer->width > 0) {
        // The half-height follows the raster's shape: 640 by 480 gives 0.5 * 480 / 640 = 0.375.
        const RwVector2 window = {0.5f, 0.5f * frameBuffer->height / frameBuffer->width};
        RwCameraSetViewWindow(camera->camera, &window);
    }
    if (world) RpWorldAddCamera(world, camera->camera);
    return camera;
}

void CameraDestroy(TCamera* camera)
{
    if (!camera) return;
    RwFrame* frame = RwCameraGetFrame(camera->camera);
    // The frame is fetched first and detached before either object is destroyed, so neither keeps
    // a link to a freed one.
    RwObjectSetFrame(&camera->camera->object, nullptr);
    RwCameraDestroy(camera->camera);
    if (frame) RwFrameDestroy(frame);
    delete camera;
}

RwCamera* CameraGetEngineCamera(const TCamera* camera) { return camera ? camera->camera : nullptr; }
TEntity* CameraGetEntity(const TCamera* camera) { return camera ? camera->entity : nullptr; }
void CameraSetEntity(TCamera* camera, TEntity* entity)
{
    if (camera) camera->entity = entity;
}
void CameraNextCameraType(TCamera*) {}
void CameraUpdate(TCamera*) {}
RpClump* CameraGetOwnClump(const TCamera*) { return nullptr; }
void CameraDetachEntity(TCamera* camera)
{
    if (camera) camera->entity = nullptr;
}
void CameraSetLockOnPhantom(TCamera* camera, int32_t value)
{
    if (camera) camera->lockOnPhantom = value;
}
