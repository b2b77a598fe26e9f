// The game camera as the game core, the sound manager and the scripts reach it.
#include <new>

#include "game/calls/Presentation.h"
#include "presentation/calls/GameCore.h"
#include "presentation/camera/TCamera.h"
#include "script/calls/Presentation.h"

TCamera* CameraCreate(RpWorld* world, RwRaster* frameBuffer, RwRaster* zBuffer)
{
    auto* camera = new (std::nothrow) TCamera(world, frameBuffer, zBuffer);
    if (camera && (!camera->camera || !camera->frame || !camera->pivot)) {
        delete camera;
        return nullptr;
    }
    return camera;
}

void CameraDestroy(TCamera* camera) { delete camera; }
RwCamera* CameraGetEngineCamera(const TCamera* camera) { return camera ? camera->camera : nullptr; }
TEntity* CameraGetEntity(const TCamera* camera) { return camera ? camera->entity : nullptr; }
void CameraSetEntity(TCamera* camera, TEntity* entity) { camera->SetEntity(entity); }
void CameraNextCameraType(TCamera* camera) { camera->NextCameraType(); }
void CameraUpdate(TCamera* camera) { camera->Update(); }
RpClump* CameraGetOwnClump(const TCamera* camera) { return camera ? camera->effectClump : nullptr; }
void CameraDetachEntity(TCamera* camera) { camera->DetachEntity(); }
void CameraSetLockOnPhantom(TCamera* camera, int32_t value) { camera->physicsPivot = value; }

bool RaceCameraGetPosition(RwVector3* position)
{
    TCamera* camera = EngineGetRaceCamera();
    if (!camera || !camera->frame || !position) return false;
    *position = RwFrameGetWorldMatrix(camera->frame)->pos;
    return true;
}
