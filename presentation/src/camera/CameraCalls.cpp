// The game camera as the game core, the sound manager and the scripts reach it.
#include <new>

#include "game/calls/Presentation.h"
#include "presentation/calls/GameCore.h"
#include "presentation/camera/TCamera.h"
#include "script/calls/Presentation.h"

TCamera* CameraCreate(RpWorld* world, RwRaster* frameBuffer, RwRaster* zBuffer)
{
    auto* camera = new (std::nothrow) TCamera(world, frameBuffer, zBuffer);
    // The constructor cannot report a failed engine allocation, so its pieces are tested here. The
    // destructor copes with those still null, and the caller gets a complete camera or null.
    if (camera && (!camera->camera || !camera->frame || !camera->pivot)) {
        delete camera;
        return nullptr;
    }
    return camera;
}

void CameraDestroy(TCamera* camera) { delete camera; }
RwCamera* CameraGetEngineCamera(const TCamera* camera) { return camera ? camera->camera : nullptr; }
TEntity* CameraGetEntity(const TCamera* camera) { return camera ? camera->entity : nullptr; }
// Unlike the getters, the calls that change the camera dereference it without a test, so they need
// a live one.
void CameraSetEntity(TCamera* camera, TEntity* entity) { camera->SetEntity(entity); }
void CameraNextCameraType(TCamera* camera) { camera->NextCameraType(); }
void CameraUpdate(TCamera* camera) { camera->Update(); }
RpClump* CameraGetOwnClump(const TCamera* camera) { return camera ? camera->effectClump : nullptr; }
void CameraDetachEntity(TCamera* camera) { camera->DetachEntity(); }
void CameraForgetEntity(TCamera* camera, TEntity* entity) { camera->ForgetEntity(entity); }
void CameraSetLockOnPhantom(TCamera* camera, int32_t value) { camera->physicsPivot = value; }

bool RaceCameraGetPosition(RwVector3* position)
{
    TCamera* camera = EngineGetRaceCamera();
    if (!camera || !camera->frame || !position) return false;
    *position = RwFrameGetWorldMatrix(camera->frame)->pos;
    return true;
}

TCamera* RaceCamera() { return EngineGetRaceCamera(); }

void CameraAimAtPair(TCamera* camera, TEntity* first, TEntity* second)
{
    camera->SetEntityPair(first, second);
    camera->type = 3;
    // LoadView picks the record by type, so the type has to be set before it.
    camera->LoadView();
}

// Writes one field of a stored view record; the camera takes it up at its next LoadView of that
// record. Field 2 reads the damping from x alone, so x 0.3 stores 0.3 and ignores y and z. A field
// outside 0 to 2 sets the roll.
void CameraSetViewField(TCamera* camera, int field, float x, float y, float z, int roll, int event, int type)
{
    switch (field) {
    case 0:
        camera->SetPositionOnEventInMode(x, y, z, event, type);
        break;
    case 1:
        camera->SetTargetOnEventInMode(x, y, z, event, type);
        break;
    case 2:
        camera->SetAmortiOnEventInMode(x, event, type);
        break;
    default:
        camera->SetRollOnEventInMode(roll, event, type);
        break;
    }
}

void CameraCloneConfig(TCamera* camera, int fromEvent, int toEvent) { camera->CloneCameraConfig(fromEvent, toEvent); }

// The amplitude lasts until the end of the next Update, which puts 0.1 back, while the request
// waits until PlaceFollow serves it.
void CameraSetShake(TCamera* camera, int request, float amplitude)
{
    camera->shakeRequest = request;
    camera->shakeAmplitude = amplitude;
}

// Update divides by both rise and fall while a turbo runs, so neither may be 0.
void CameraSetTurbo(TCamera* camera, float rise, float fall, float stretch)
{
    camera->turboRise = rise;
    camera->turboFall = fall;
    camera->turboStretch = stretch;
}

void CameraAddTurboEffect(TCamera* camera, int value) { camera->turboEffect |= value; }

// What the race start and the pods ask of it: the camera's events (a speed
// module starting and ending), its hold while the pod it follows crashes, and
// its effects.
void CameraNotifyEvent(TCamera* camera, int32_t event, float value) { camera->OnEvent(event, value); }
// A nonzero lock stops Update from choosing a new goal, though it goes on aiming; SetEntity
// releases it.
void CameraSetLock(TCamera* camera, int32_t lock) { camera->hold = lock; }
void CameraCreateCameraSFX(TCamera* camera) { camera->CreateCameraSFX(); }
