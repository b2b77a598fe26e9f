#pragma once
// The game camera: an engine camera on its own frame, placed every race frame
// relative to one followed entity through a pivot frame that copies the pod's
// hull (or the entity's clump frame). Where it sits and where it looks come
// from a table of four camera types by eight event views; game events switch
// the view or shake the camera, scripts edit the table, and the first active
// full-screen camera effect is kept one unit in front of the lens.
#include <cstdint>

#include "rpworld.h"

class TEntity;
class TSFX;

constexpr int kCameraTypes = 4;
constexpr int kCameraViews = 8;
constexpr int kCameraEffects = 7;

struct TCameraView {
    RwVector3 position = {0, 0, 0};
    RwVector3 target = {0, 0, 0};
    float damping = 0.9f;
    int32_t roll = 1;
};

// The camera effects, in the order of the effect table.
enum TCameraEffect { kCamFxWater, kCamFxRain, kCamFxAcid, kCamFxHyper, kCamFxFlash, kCamFxBlind, kCamFxBonus };

class TCamera {
public:
    TCamera(RpWorld* world, RwRaster* frameBuffer, RwRaster* zBuffer);
    ~TCamera();
    TCamera(const TCamera&) = delete;
    TCamera& operator=(const TCamera&) = delete;

    void CreateCameraSFX();
    void SetEntity(TEntity* entity);
    void DetachEntity();
    // An entity about to be deleted stops being followed or aimed at.
    void ForgetEntity(const TEntity* deleted);
    void Update();
    void OnEvent(int32_t event, float parameter);
    void NextCameraType();
    void SetEntityPair(TEntity* first, TEntity* second);

    // The table setters refuse types outside 0-3 and events outside 0-7.
    void SetTargetInMode(float x, float y, float z, int32_t type);
    void SetPositionInMode(float x, float y, float z, int32_t type);
    void SetAmortiInMode(float damping, int32_t type);
    void SetTargetOnEventInMode(float x, float y, float z, int32_t event, int32_t type);
    void SetPositionOnEventInMode(float x, float y, float z, int32_t event, int32_t type);
    void SetAmortiOnEventInMode(float damping, int32_t event, int32_t type);
    void SetRollOnEventInMode(int32_t roll, int32_t event, int32_t type);
    void CloneCameraConfig(int32_t fromEvent, int32_t toEvent);
    int SetWideScreen(int32_t wide);

    // Copies view (type, view) into the current settings.
    void LoadView();
    TCameraView* View(int32_t type, int32_t event);

    void PlaceRigid();
    void PlaceFollow();
    void PlaceTwoEntity() {}

    int32_t hold = 0;
    int32_t shakeRequest = 0;
    float shakeAmplitude = 0.1f;
    RwVector3 shakeOffset = {0, 0, 0};
    RwRaster* frameBuffer = nullptr;
    RwRaster* zBuffer = nullptr;
    int32_t type = 1;
    int32_t view = 0;
    RwVector3 positionOffset = {0, 0, 0};
    RwVector3 targetOffset = {0, 0, 0};
    RwVector3 goal = {0, 0, 0};
    RwVector3 aimOffset = {0, 0, 0};
    RwVector3 up = {0, 1, 0};
    float damping = 0.9f;
    int32_t roll = 1;
    TCameraView table[kCameraTypes * kCameraViews];
    TEntity* aimEntity = nullptr;
    int32_t physicsPivot = 1;
    float turboClock = 0;
    RwCamera* camera = nullptr;
    RwFrame* frame = nullptr;
    RwFrame* pivot = nullptr;
    RpWorld* world = nullptr;
    TEntity* entity = nullptr;
    int32_t hit = 0;
    float nearestHit = 0;
    RwVector3 hitNormal = {0, 0, 0};
    RpClump* effectClump = nullptr;
    TSFX* effects[kCameraEffects] = {};
    float distanceFactor = 1.2f;
    int32_t turboEffect = 0;
    int32_t turboActive = 0;
    float turboStretch = 0.8f;
    float turboRise = 1.0f;
    float turboFall = 2.0f;
    float aspect = 4.0f / 3.0f;
    // Set by the jump events while the first local player's pod is inside one;
    // only a camera type beyond the four of the table would read it.
    uint8_t jumpFlag = 0;

    // The last two follow lengths, shared by every camera and never reset.
    static float lastLength;
    static float previousLength;

private:
    void Obstruct(const RwVector3& pivotPosition);
};

// The scripted clump effect a camera effect is made of (effect name, its
// description script, the frame it hangs on, its update priority); null
// when it cannot be made.
TSFX* CreateCameraScriptEffect(const char* effectName, const char* script, RwFrame* parent, int32_t priority);
