// The presentation before it exists: cameras that are plain engine cameras,
// player controls that never fire, menus and race interfaces that do nothing,
// no effects, no sound manager (its initialisation fails, so the game drops
// it), no texts and no videos. The per-atomic extension is registered for real:
// the sorted rendering reads and writes its records.
#include <new>

#include "RpClump.h"
#include "RpWorldObject.h"
#include "game/calls/Presentation.h"
#include "game/core/TClock.h"
#include "script/calls/Presentation.h"

// Gives the game presentation objects it can create, query and destroy, while nothing is drawn,
// played or printed. Working state lives in three places: the camera wrapper with its engine
// camera and frame, the clocks of the input and the menu, and the record placed inside each
// atomic. RpAtomicExtInfosPluginAttach has to run before the first atomic is created, because the
// getter and the flag setter depend on the offset it stores. The remaining managers are empty
// objects whose calls do nothing or return constants.
class TCamera {
public:
    // Owned: made in CameraCreate and destroyed with the wrapper.
    RwCamera* camera = nullptr;
    // Borrowed: stored and handed back, but not freed with the camera.
    TEntity* entity = nullptr;
};

class TInputPC {
public:
    TClock clock;
};

class TInterfaceMenu {
public:
    TClock clock;
};

// Even an empty class gets a real address from new, so null from one of these create calls means
// only that memory ran out.
class TSFXManager {};
class TSoundManager {};
class TText {};

TCamera* CameraCreate(RpWorld* world, RwRaster* frameBuffer, RwRaster* zBuffer)
{
    auto* camera = new (std::nothrow) TCamera;
    if (!camera) return nullptr;
    camera->camera = RwCameraCreate();
    RwFrame* frame = RwFrameCreate();
    // A half-built camera is not handed out: the part that exists is destroyed, then the wrapper.
    if (!camera->camera || !frame) {
        if (camera->camera) RwCameraDestroy(camera->camera);
        if (frame) RwFrameDestroy(frame);
        delete camera;
        return nullptr;
    }
    RwObjectSetFrame(&camera->camera->object, frame);
    // The rasters stay the caller's; CameraDestroy does not free them.
    camera->camera->frameBuffer = frameBuffer;
    camera->camera->zBuffer = zBuffer;
    // A missing raster or a zero width leaves the engine's own view window, as the ratio below
    // divides by the width. For 800 by 400 the half-height is 0.5 * 400 / 800 = 0.25.
    if (frameBuffer && frameBuffer->width > 0) {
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
    // Detaching comes before the destruction of both, while camera and frame are still valid.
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

TInputPC* InputCreate() { return new (std::nothrow) TInputPC; }
void InputDestroy(TInputPC* input) { delete input; }
void InputUpdate(TInputPC*) {}
void InputResetControls(TInputPC*) {}
int16_t InputGetControl(const TInputPC*, int) { return 0; }
// Unlike the other input calls, pausing and resuming use the object, so it must not be null.
void InputPauseClock(TInputPC* input) { input->clock.Stop(); }
void InputResumeClock(TInputPC* input) { input->clock.Resume(); }

TInterfaceMenu* InterfaceMenuCreate() { return new (std::nothrow) TInterfaceMenu; }
void InterfaceMenuDestroy(TInterfaceMenu* menu) { delete menu; }
void InterfaceMenuInit(TInterfaceMenu*) {}
void InterfaceMenuSetObjName(TInterfaceMenu*, const char*) {}
void InterfaceMenuLoadObj(TInterfaceMenu*) {}
void InterfaceMenuUpdatePopup(TInterfaceMenu*) {}
void InterfaceMenuPrintProgressBarOnCamera(TInterfaceMenu*, RwCamera*) {}
int InterfaceMenuHasPopup(const TInterfaceMenu*) { return 0; }
TEntityManager* InterfaceMenuGetPageManager(const TInterfaceMenu*) { return nullptr; }
TEntityManager* InterfaceMenuGetPopupManager(const TInterfaceMenu*) { return nullptr; }
int InterfaceMenuGetPopupUpdateFlag(const TInterfaceMenu*) { return 1; }
void InterfaceMenuPauseClock(TInterfaceMenu* menu) { menu->clock.Stop(); }
void InterfaceMenuResumeClock(TInterfaceMenu* menu) { menu->clock.Resume(); }
void InterfaceMenuReleaseDrawing(TInterfaceMenu*) {}
void InterfaceMenuReleaseSettings(TInterfaceMenu*) {}
int InterfaceMenuHasPlayer(const TInterfaceMenu*, uint64_t) { return 1; }
void InterfaceMenuAddDefaultPlayer(TInterfaceMenu*, uint32_t) {}

void InterfaceGameDestroy(TInterfaceGame*) {}
void InterfaceGameUpdateIG(TInterfaceGame*) {}
void InterfaceGameDisplay(TInterfaceGame*) {}
void InterfaceGamePrintTextAt(TInterfaceGame*, const char*, float, float, float, RwRGBA) {}
void InterfaceGameFollowPod(TInterfaceGame*, TEntity*) {}
void InterfaceGameSetWrongWayAllowed(TInterfaceGame*, int32_t) {}
void InterfaceGameSetWrongWayDisplay(TInterfaceGame*, int32_t) {}
// The position is left unwritten, so a caller must check the result before using it.
bool RaceCameraGetPosition(RwVector3*) { return false; }

TSFXManager* SFXManagerCreate() { return new (std::nothrow) TSFXManager; }
void SFXManagerDestroy(TSFXManager* manager) { delete manager; }
void SFXManagerDeleteAll(TSFXManager*) {}
void SFXManagerUpdate(TSFXManager*) {}
void SFXManagerRender(TSFXManager*, RwCamera*) {}
void SFXSetDrawingState(TSFX*, uint8_t) {}
int SFXIsShown(const TSFX*) { return 0; }
const RwMatrix* SFXGetBillboardMatrix()
{
    // Right, up, at and pos are each followed by one integer word of the matrix layout. Being
    // static, the matrix outlives the call and callers may keep its address.
    static const RwMatrix identity = {{1, 0, 0}, 0x20003, {0, 1, 0}, 0, {0, 0, 1}, 0, {0, 0, 0}, 0};
    return &identity;
}
void SFXPodLightSetInterfaceAmbient(RpLight*) {}
void SFXPodLightResetCount() {}

namespace {
// Negative means not attached; RpAtomicGetExtInfos then answers null for every atomic.
RwInt32 gExtInfosOffset = -1;

// Called by the engine for each new atomic with the offset of its record. Plugin memory does not
// start with meaningful values, so the record is set to its defaults here.
void* ConstructExtInfos(void* object, RwInt32 offset, RwInt32)
{
    *reinterpret_cast<RpAtomicExtInfos*>(static_cast<RwUInt8*>(object) + offset) = RpAtomicExtInfos{};
    return object;
}
}  // namespace

RwBool RpAtomicExtInfosPluginAttach(void)
{
    // No destructor or copy callback is given: the record has nothing to release, and the plugin
    // does not carry it over to a cloned atomic.
    gExtInfosOffset = RpAtomicRegisterPlugin(sizeof(RpAtomicExtInfos), 0x102, ConstructExtInfos, nullptr, nullptr);
    // The engine returns a negative offset when registration fails.
    return gExtInfosOffset >= 0;
}

RpAtomicExtInfos* RpAtomicGetExtInfos(const RpAtomic* atomic)
{
    if (!atomic || gExtInfosOffset < 0) return nullptr;
    // The record lies inside the atomic's own memory, so the pointer is good only while the atomic
    // lives. The const is dropped so that callers can write the record through it.
    return reinterpret_cast<RpAtomicExtInfos*>(const_cast<RwUInt8*>(reinterpret_cast<const RwUInt8*>(atomic)) +
                                               gExtInfosOffset);
}

void RpAtomicSetExtInfosRender(RpAtomic* atomic, RwInt32 flag)
{
    // Touches bit 0 alone: flags of 6 become 7 for a nonzero argument and return to 6 for zero. A
    // null atomic or an unattached plugin is passed over.
    if (RpAtomicExtInfos* ext = RpAtomicGetExtInfos(atomic)) ext->flags = flag ? (ext->flags | 1u) : (ext->flags & ~1u);
}

TSoundManager* SoundManagerCreate() { return new (std::nothrow) TSoundManager; }
int SoundManagerInit(TSoundManager*) { return 0; }
void SoundManagerDestroy(TSoundManager* manager) { delete manager; }
// The frame calls report 1 although SoundManagerInit reports 0, so only initialisation signals the
// failure.
int SoundManagerBeginFrame(TSoundManager*) { return 1; }
int SoundManagerEndFrame(TSoundManager*) { return 1; }
void SoundManagerSetCameraAsListener(TSoundManager*) {}

TText* TextCreate() { return new (std::nothrow) TText; }
void TextDestroy(TText* text) { delete text; }
void TextLoadTextTable(TText*) {}
void TextInit(TText*) {}
void TextPrintTextOnCamera(TText*, RwCamera*) {}
void TextPrintPopupTextOnCamera(TText*, RwCamera*) {}

LRESULT HandleVideoMessage(HWND, UINT, WPARAM, LPARAM) { return 0; }
// Clears the shared playing flag, so code that waits on it can go on.
void StopVideo() { gVideoPlaying = 0; }
int VideoScreenStopRequested() { return 0; }
VideoPlayer* VideoScreenGetPlayer() { return nullptr; }

TBackupLinks* PresentationBackupLinks() { return nullptr; }
