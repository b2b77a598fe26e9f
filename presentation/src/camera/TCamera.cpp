/*
 * Places and aims the game camera each frame from the entity it follows. Events and type changes
 * pick a record of the view table, and LoadView copies it into the working offsets, damping and
 * roll. Update then moves the pivot onto the entity, lets a Place method turn those offsets into a
 * goal, pulls the goal in front of walls, and aims the frame. Last come the screen effect and the
 * turbo stretch, which use the final frame and prepare the next one. The order matters, since each
 * step reads what the one before it left in the members.
 */
#include "presentation/camera/TCamera.h"

#include <cmath>

#include "RpCollision.h"
#include "RpRandom.h"
#include "game/calls/Presentation.h"
#include "game/calls/Scripting.h"
#include "game/engine/FrameHelpers.h"
#include "game/engine/ModelWalks.h"
#include "game/entity/TEntityManager.h"
#include "presentation/calls/GameCore.h"
#include "presentation/calls/Physics.h"
#include "presentation/calls/Script.h"
#include "presentation/effects/TSFX.h"
#include "presentation/effects/TSFXManager.h"

// The follow distances of the last two frames, shared by all cameras and kept when the followed
// entity changes. A 0 means there is no history yet, and PlaceFollow then skips its smoothing.
float TCamera::lastLength = 0;
float TCamera::previousLength = 0;

namespace {

constexpr float kBaseDistanceFactor = 1.2f;
// Hit distances are fractions of the tested line, 0 to 1, so this value can stand for no opaque
// hit.
constexpr float kNoHit = 10000.0f;
constexpr float kWallGap = 0.1f;
// Below this length the blended up vector has no direction left.
constexpr float kMinUpLength = 1e-4f;

RwVector3 Add(const RwVector3& a, const RwVector3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
RwVector3 Sub(const RwVector3& a, const RwVector3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
RwVector3 Mul(const RwVector3& a, float k) { return {a.x * k, a.y * k, a.z * k}; }
float Dot(const RwVector3& a, const RwVector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

RwFrame* ClumpFrame(TEntity* entity)
{
    RpClump* clump = EntityGetClump(entity);
    return clump ? RpClumpGetFrame(clump) : nullptr;
}

struct TCameraEffectRow {
    const char* effectName;
    const char* script;
    const char* registeredAs;
    int32_t priority;
    TCameraEffect slot;
};

// Created in this order, registered flash, blind, acid, rain, water, hyper, bonus.
constexpr TCameraEffectRow kEffectRows[kCameraEffects] = {
    {"Bonus_On_Camera", "sfx_cambonus", "camfx_bonus", 7, kCamFxBonus},
    {"Flash_On_Camera", "sfx_camflash", "camfx_flash", 5, kCamFxFlash},
    {"Blind_On_Camera", "sfx_camblind", "camfx_blind", 6, kCamFxBlind},
    {"Acid_On_Camera", "sfx_camacid", "camfx_acid", 1, kCamFxAcid},
    {"Rain_On_Camera", "sfx_camrain", "camfx_rain", 3, kCamFxRain},
    {"Water_On_Camera", "sfx_camwater", "camfx_water", 2, kCamFxWater},
    {"Hyper_On_Camera", "sfx_camhyper", "camfx_hyper", 4, kCamFxHyper},
};
// These are indices of rows in kEffectRows, not effect slots, so reordering the rows means
// changing them too.
constexpr int kRegistrationOrder[kCameraEffects] = {1, 2, 3, 4, 5, 6, 0};
// Which active effect shows when several are.
constexpr TCameraEffect kEffectPriority[kCameraEffects] = {kCamFxAcid,  kCamFxWater, kCamFxRain, kCamFxHyper,
                                                           kCamFxFlash, kCamFxBlind, kCamFxBonus};

struct TObstruction {
    TCamera* camera;
};

// Called for each world triangle on the line from the pivot to the goal; keeps the nearest opaque
// one in the camera. A triangle whose material cannot be found counts as opaque. The hit flag is
// raised for transparent ones as well, so Obstruct must also look at nearestHit.
RpCollisionTriangleHit* OnWorldIntersection(RpCollisionQuery*, RpWorldSector* sector, RpCollisionTriangleHit* hit,
                                            RwReal distance, void* data)
{
    auto* camera = static_cast<TCamera*>(data);
    const RpWorld* world = RpWorldSectorGetWorld(sector);
    const RpMaterial* material =
        world && hit->index >= 0 && hit->index < sector->numPolygons
            ? RpWorldGetMaterial(world, sector->matListWindowBase + sector->polygons[hit->index].matIndex)
            : nullptr;
    if (!(material && IsMaterialTransparent(material)) && distance < camera->nearestHit) {
        camera->nearestHit = distance;
        camera->hitNormal = hit->normal;
    }
    camera->hit = 1;
    // Returning null would end the search at this triangle, and a nearer one could be missed.
    return hit;
}

}  // namespace

TCamera::TCamera(RpWorld* cameraWorld, RwRaster* frameRaster, RwRaster* depthRaster) : world(cameraWorld)
{
    pivot = RwFrameCreate();
    camera = RwCameraCreate();
    frameBuffer = frameRaster;
    zBuffer = depthRaster;
    if (!camera) return;
    camera->frameBuffer = frameRaster;
    camera->zBuffer = depthRaster;
    frame = RwFrameCreate();
    if (frame) RwObjectSetFrame(&camera->object, frame);
    if (world) RpWorldAddCamera(world, camera);
    SetViewWindowForRaster(camera, 0.525f);
    RwCameraSetFarClipPlane(camera, 250.0f);
    camera->fogPlane = 3.0f;
    RwCameraSetNearClipPlane(camera, 0.03f);
}

TCamera::~TCamera()
{
    if (camera) {
        if (world) RpWorldRemoveCamera(world, camera);
        // The camera leaves the world and lets go of its frame before it is destroyed, so neither
        // keeps a link to freed memory. The two rasters are not freed here.
        RwObjectSetFrame(&camera->object, nullptr);
        RwCameraDestroy(camera);
    }
    if (frame) RwFrameDestroy(frame);
    if (pivot) RwFrameDestroy(pivot);
}

TCameraView* TCamera::View(int32_t t, int32_t v)
{
    // An out-of-range type or view gives null, which makes the setters below ignore such a
    // request.
    if (t < 0 || t >= kCameraTypes || v < 0 || v >= kCameraViews) return nullptr;
    return &table[t * kCameraViews + v];
}

// The working values are copies: a change to the table shows after the next call, and a damping
// altered by the turbo lasts until then.
void TCamera::LoadView()
{
    const TCameraView* record = View(type, view);
    if (!record) return;
    positionOffset = record->position;
    targetOffset = record->target;
    damping = record->damping;
    roll = record->roll;
}

void TCamera::CreateCameraSFX()
{
    // In game states 0 and 1 no effect is created, and the slots are left as they were.
    if (gGameState == 0 || gGameState == 1) return;
    for (const TCameraEffectRow& row : kEffectRows)
        effects[row.slot] = CreateCameraScriptEffect(row.effectName, row.script, frame, row.priority);
    if (!gTSFXManager) return;
    for (int i : kRegistrationOrder) {
        const TCameraEffectRow& row = kEffectRows[i];
        // A refused effect belongs to no one: it is deleted and its slot cleared.
        if (effects[row.slot] && !gTSFXManager->Register(row.registeredAs, effects[row.slot])) {
            delete effects[row.slot];
            effects[row.slot] = nullptr;
        }
    }
}

void TCamera::SetEntity(TEntity* followed)
{
    if (!followed) return;
    hold = 0;
    if (TScriptObject* script = EntityGetScriptObject(followed)) {
        // Its script may delete or re-create it: the camera follows only a pod
        // that is still there.
        const TEntityManager::Held held(followed);
        ScriptObjectFnc2(script);
        if (held.Gone()) return;
    }
    entity = followed;
    LoadView();
    RwFrame* clumpFrame = ClumpFrame(followed);
    if (!clumpFrame || !frame) return;
    RwMatrix placed = *RwFrameGetWorldMatrix(clumpFrame);
    const RwVector3 offset = {5, 5, 5};
    // Post-concatenation adds the offset along the world axes. This is just a starting place:
    // PlaceFollow eases the camera in from here.
    RwMatrixTranslate(&placed, &offset, rwCOMBINEPOSTCONCAT);
    SetFrameWorldMatrix(frame, &placed);
}

void TCamera::DetachEntity() { entity = nullptr; }

void TCamera::ForgetEntity(const TEntity* deleted)
{
    if (entity == deleted) DetachEntity();
    if (aimEntity == deleted) aimEntity = nullptr;
}

void TCamera::SetEntityPair(TEntity*, TEntity* second) { aimEntity = second; }

void TCamera::PlaceRigid()
{
    // The null target frame stands for the world: the offset turns with the pivot and is reached
    // at once, without damping.
    TransformPointBetweenFrames(&goal, &positionOffset, pivot, nullptr);
    aimOffset = targetOffset;
}

void TCamera::PlaceFollow()
{
    const RwMatrix* pivotMatrix = RwFrameGetWorldMatrix(pivot);
    const RwVector3 c = RwFrameGetWorldMatrix(frame)->pos;
    const RwVector3 p = pivotMatrix->pos;
    RwVector3 d;
    TransformPointBetweenFrames(&d, &positionOffset, pivot, nullptr);
    // The camera covers the fraction `damping` of the way from its current place c to the wanted
    // place d. On one line from the pivot, c at 10, d at 6 and damping 0.5 give a length of 8.
    RwVector3 v = Add(Sub(c, p), Mul(Sub(d, c), damping));
    float length = RwVector3Normalize(&v, &v);
    // With an offset 6 long and the base factor 1.2, that length of 8 is cut to 7.2; the turbo
    // raises the factor and lets the camera fall further back.
    const float limit = RwVector3Length(&positionOffset) * distanceFactor;
    if (limit < length) length = limit;
    // A weighted mean with weights 0.5, 0.25 and 1, whose sum 1.75 is divided out by 0.5714286.
    // Two past lengths of 7 and a new 7.2 give about 7.11.
    if (lastLength != 0 && previousLength != 0)
        length = (lastLength * 0.5f + previousLength * 0.25f + length) * 0.5714286f;
    goal = Add(p, Mul(v, length));
    if (shakeRequest) {
        float* axes[3] = {&shakeOffset.x, &shakeOffset.y, &shakeOffset.z};
        for (float* axis : axes) {
            // The factor 4.656613e-10 is 1 / 2^31, so a draw of 0 gives the full amplitude and
            // 2^31 gives 0. The shake moves the goal once; later frames ease back through the
            // damping.
            const RwUInt32 r = RpRandomNext();
            *axis = (1.0f - static_cast<float>(r) * 4.656613e-10f) * shakeAmplitude;
        }
        shakeRequest = 0;
        goal = Add(goal, shakeOffset);
    }
    TPhyObject* physics = EntityGetPhysics(entity);
    const float pitch = physics ? PhyPodGetPitchAngle(physics) : 0.0f;
    // The goal slides along the pivot's at axis against the pitch: a pitch of 45 moves it by -0.5
    // at. Objects that are not pods have pitch 0.
    goal = Add(goal, Mul(pivotMatrix->at, -pitch / 90.0f));
    aimOffset = targetOffset;
    previousLength = lastLength;
    lastLength = length;
}

void TCamera::Obstruct(const RwVector3& p)
{
    nearestHit = kNoHit;
    RpCollisionQuery query{};
    query.type = rpCOLLISIONQUERYLINE;
    query.t.line.start = p;
    query.t.line.end = goal;
    RpCollisionWorldForEachIntersection(world, &query, OnWorldIntersection, this);
    if (!hit) return;
    // The flag is a member, so it is cleared here or the next call would see an old hit.
    hit = 0;
    // Nothing but transparent walls on the way keeps the goal where it was.
    if (nearestHit >= kNoHit) return;
    const RwVector3 gap = Mul(hitNormal, kWallGap);
    // With the goal 10 away and a wall at fraction 0.6, the camera stops 6 from the pivot, then
    // moves 0.1 along the wall's normal to stay off its surface.
    goal = Add(Add(p, Mul(Sub(goal, p), nearestHit)), gap);
}

void TCamera::Update()
{
    if (!entity || !frame || !pivot) return;
    TPhyObject* physics = EntityGetPhysics(entity);
    RwMatrix hull;
    // The hull matrix serves the non-rigid types of a pod. Otherwise the model's frame is used,
    // and with neither the pivot stays where it was.
    if (type != 0 && physicsPivot && physics && PhyPodGetHullMatrix(physics, &hull)) {
        SetFrameWorldMatrix(pivot, &hull);
    } else if (RwFrame* clumpFrame = ClumpFrame(entity)) {
        RwFrameTransform(pivot, RwFrameGetWorldMatrix(clumpFrame), rwCOMBINEREPLACE);
    }
    const RwMatrix* pivotMatrix = RwFrameGetWorldMatrix(pivot);
    const RwVector3 p = pivotMatrix->pos;
    // While held, the goal of an earlier frame stays, but the wall test and the aiming below still
    // run.
    if (!hold) {
        if (type == 0)
            PlaceRigid();
        else if (type == 1 || type == 2)
            PlaceFollow();
        else
            PlaceTwoEntity();
    }
    if (type != 0 && gGameState != 15 && world) Obstruct(p);
    RwMatrix placed;
    // The rotation starts from identity each frame and the position is set first, because the
    // aiming calls below turn the frame from where it stands.
    RwMatrixSetIdentity(&placed);
    RwMatrixTranslate(&placed, &goal, rwCOMBINEREPLACE);
    SetFrameWorldMatrix(frame, &placed);

    const RwVector3 a = pivotMatrix->at;
    RwVector3 t;
    if (type == 0) {
        up = a;
        TransformPointBetweenFrames(&t, &aimOffset, pivot, nullptr);
    } else {
        if (roll) {
            // The blend towards the pivot's at axis is at most one half: a dot product of 0.8
            // gives k = 0.4, and perpendicular vectors give 0.
            const float k = 0.5f * std::fabs(Dot(up, a));
            up = Add(up, Mul(Sub(a, up), k));
        } else {
            // Repeated each frame, this leans the up vector back to world up: (1, 0, 0) becomes
            // about (0.89, 0.45, 0) once normalised.
            up.y += 0.5f;
        }
        // A blend that cancels the up vector (the at axis, the pod's top,
        // exactly opposite it; or a drift from straight down) would leave a
        // zero vector and the view upside down for good: the up vector then
        // takes the direction its rule leans to, the pod's top or world up.
        if (!(RwVector3Normalize(&up, &up) > kMinUpLength)) up = roll ? a : RwVector3{0, 1, 0};
        t = p;
    }
    RwVector3 rotated;
    RwVector3TransformVectors(&rotated, &aimOffset, 1, pivotMatrix);
    t = Add(t, rotated);
    RwVector3 upPoint = Add(t, up);
    FrameAimUpAt(frame, &upPoint);
    if (type == 3) {
        FrameAimUpAt(frame, &upPoint);
        if (RwFrame* aimFrame = aimEntity ? GetEntityFrame(aimEntity, nullptr) : nullptr)
            t = RwFrameGetWorldMatrix(aimFrame)->pos;
    }
    FrameAimAt(frame, &t);
    // An amplitude set from outside thus counts for one Update; shakes raised by OnEvent use this
    // default.
    shakeAmplitude = 0.1f;

    effectClump = nullptr;
    for (TCameraEffect slot : kEffectPriority)
        if (effects[slot] && effects[slot]->active) {
            effectClump = effects[slot]->GetClump();
            break;
        }
    if (effectClump) {
        RwFrame* effectFrame = RpClumpGetFrame(effectClump);
        // The clump takes the camera's final matrix and then moves one at vector ahead, so this
        // must follow the aiming.
        RwFrameTransform(effectFrame, RwFrameGetMatrix(frame), rwCOMBINEREPLACE);
        const RwVector3 forward = RwFrameGetWorldMatrix(frame)->at;
        RwFrameTranslate(effectFrame, &forward, rwCOMBINEPOSTCONCAT);
        UpdateFrameLTM(effectFrame);
    }

    // The clock runs from -rise through 0 to fall. With rise 2, fall 4 and stretch 0.5, the
    // distance factor is 1.2 at -2, 1.45 at -1, 1.7 at 0 and 1.2 again at 4. Meanwhile the damping
    // grows from 0.1 to 0.8. The results take effect in the next frame's PlaceFollow.
    if (turboEffect) {
        const float r = turboRise, f = turboFall, s = turboStretch;
        auto clamp = [&](float factor) {
            if (factor < kBaseDistanceFactor) return kBaseDistanceFactor;
            if (factor > s + kBaseDistanceFactor) return s + kBaseDistanceFactor;
            return factor;
        };
        if (turboActive) {
            if (turboClock < 0) {
                distanceFactor = clamp((r + turboClock) / r * s + kBaseDistanceFactor);
            } else {
                distanceFactor = clamp((f - turboClock) / f * s + kBaseDistanceFactor);
                // Stopping the clock at fall holds the damping at 0.8 until event 8 ends the
                // turbo.
                if (turboClock > f) turboClock = f;
            }
            damping = (r + turboClock) / (f + r) * 0.7f + 0.1f;
        } else {
            distanceFactor = kBaseDistanceFactor;
        }
    }
    turboClock += gFrameTime;
}

void TCamera::OnEvent(int32_t event, float parameter)
{
    if (type == 0) return;
    // A running turbo keeps its view and damping: until event 8 arrives, other events are dropped,
    // including a second 7.
    if (turboActive && event != 8) return;
    if (event < 0 || event > 10) return;
    switch (event) {
    case 1:
        if (!turboActive) shakeRequest = 1;
        view = 0;
        break;
    case 2:
        view = parameter == 3.0f ? 2 : 0;
        break;
    case 6:
        turboClock = 0;
        view = 6;
        break;
    case 7:
        // Starting at -turboRise makes the stretch begin at 0 and peak when the clock reaches 0.
        turboClock = -turboRise;
        turboActive = 1;
        view = 0;
        break;
    case 8:
        turboActive = 0;
        view = 0;
        break;
    case 9:
        // Returns before LoadView, so the working values stay untouched.
        return;
    case 10:
        view = 0;
        break;
    default:  // 0, 3, 4, 5: the current view again
        break;
    }
    LoadView();
}

void TCamera::NextCameraType()
{
    // Cycles 0, 1, 2 and back to 0; from type 3 it goes to 1.
    type = (type + 1) % 3;
    LoadView();
}

void TCamera::SetTargetInMode(float x, float y, float z, int32_t t) { SetTargetOnEventInMode(x, y, z, 0, t); }
void TCamera::SetPositionInMode(float x, float y, float z, int32_t t) { SetPositionOnEventInMode(x, y, z, 0, t); }
void TCamera::SetAmortiInMode(float value, int32_t t) { SetAmortiOnEventInMode(value, 0, t); }

void TCamera::SetTargetOnEventInMode(float x, float y, float z, int32_t event, int32_t t)
{
    if (TCameraView* record = View(t, event)) record->target = RwVector3{x, y, z};
}

void TCamera::SetPositionOnEventInMode(float x, float y, float z, int32_t event, int32_t t)
{
    if (TCameraView* record = View(t, event)) record->position = RwVector3{x, y, z};
}

void TCamera::SetAmortiOnEventInMode(float value, int32_t event, int32_t t)
{
    if (TCameraView* record = View(t, event)) record->damping = value;
}

void TCamera::SetRollOnEventInMode(int32_t value, int32_t event, int32_t t)
{
    if (TCameraView* record = View(t, event)) record->roll = value;
}

void TCamera::CloneCameraConfig(int32_t fromEvent, int32_t toEvent)
{
    for (int32_t t = 0; t < 3; ++t) {
        const TCameraView* from = View(t, fromEvent);
        TCameraView* to = View(t, toEvent);
        if (from && to) *to = *from;
    }
}

int TCamera::SetWideScreen(int32_t wide)
{
    const float ratio = wide ? 1.7777778f : 1.3333334f;
    // The width stays 0.7 and the height follows the ratio: 0.525 for 4:3, about 0.394 for 16:9.
    // Wide screen therefore shows less above and below, not more at the sides.
    const RwVector2 window = {0.7f, 0.7f / ratio};
    if (!camera || !RwCameraSetViewWindow(camera, &window)) return 0;
    aspect = ratio;
    return 1;
}
