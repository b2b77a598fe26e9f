// The pod's per-frame update, its crash signal, respawn pose and freezing.
#include <cmath>
#include <cstring>
#include <string>

#include "game/core/Trace.h"
#include "physics/calls/GameCore.h"
#include "game/engine/RayQuery.h"
#include "game/engine/Trigonometry.h"
#include "physics/calls/NetPlay.h"
#include "physics/calls/Presentation.h"
#include "physics/objects/TPhyTrackProbe.h"
#include "physics/pod/TPhyPod.h"

using physkit::Vec3;

namespace {

constexpr float kKmh = 3.6f;
// A crash this close to the take-off returns the pod to the older respawn sample.
constexpr float kRespawnNearTakeOff = 5;
// The air brakes held in flight, out of 255.
constexpr int16_t kFlightBrake = 50;

// The debug labels of track types -1 to 5.
constexpr const char* kTrackTypeLabels[7] = {"Route Plate ",      "Tube Interieur ",    "Tube Exterieur ",
                                             "Tube Ouvert ",      "Looping Interieur ", "Looping Inverse ",
                                             "Looping Exterieur "};

// Whole milliseconds between two clock readings in seconds, cut toward zero: 2.5 and 2.25 give
// 250.
float Ms(float now, float then) { return std::trunc((now - then) * 1000); }

Vec3 Pos(const RwMatrix* m) { return {m->pos.x, m->pos.y, m->pos.z}; }

}  // namespace

uint32_t TPhyPod::Update() { return RunUpdate(false); }
uint32_t TPhyPod::UpdateIa() { return RunUpdate(true); }

// Each step runs even after an earlier one has failed; the results are ANDed into r. An
// incomplete, frozen or network-driven pod returns 0 before any of them.
uint32_t TPhyPod::RunUpdate(bool pilot)
{
    // The clock must advance before the early returns: a freeze is timed on it and would otherwise
    // never end.
    clock += FrameTime();
    if (!complete) return 0;
    if (frozen) {
        if (clock - freezeStart > freezeDuration) {
            if (pilot) TraceInfo("Stop Freezing");
            SetSimulationActive(1);
            frozen = 0;
        }
        return 0;
    }

    // Airborne means no ray hits, grounded means all of them do. With two of four hitting, both
    // are 0, and the pod is neither taking off nor, for a player, landed.
    uint32_t anyHit = 0, allHit = 1;
    for (TPhyFlotationController* f : flotation) {
        anyHit |= f->rayHit == 1 ? 1 : 0;
        allHit &= f->rayHit;
    }
    airborne = anyHit ? 0 : 1;
    grounded = allHit;

    if (physkit::Core* c = hull ? hull->GetCore() : nullptr) {
        // The velocity is taken into the hull's frame, so localSpeedKmh[2] is the speed along the
        // hull's own z axis. speedKmh is the full length and so includes that part.
        Vec3 v = physkit::InverseTransformVector(c->GetCachedMatrix(), c->GetLinearVelocity()) * kKmh;
        localSpeedKmh[0] = v.x, localSpeedKmh[1] = v.y, localSpeedKmh[2] = v.z;
        speedKmh = physkit::Length(v);
    }
    if (entity) EntityClearTouching(entity);
    // A pod the network drives takes no controls.
    if (netPose && netPose->enabled) {
        // The ray flags and speeds above are still refreshed for such a pod; controls, jump states
        // and respawn samples are not.
        FollowNetworkState();
        return 0;
    }
    const uint16_t flags = entity ? EntityGetFlags(entity) : 0;
    const bool player1 = flags & kEntityFlagPlayer1;

    // While damping is active a new touch stays pending. It is judged in the update after the
    // damping ends, against the time of the last handled touch.
    if (!pilot) {
        // Shock damping: a touch starts one only when the last handled touch is
        // more than ChocFrottiDuration ms old, so rubbing along a wall starts none.
        if (!shockActive && shockPending) {
            if (Ms(clock, lastShockSignal) > currentSet->ChocFrottiDuration) {
                shockActive = 1;
                shockStart = clock;
                Vec3 d = MainCore()->GetRotationDamping();
                // Only z is saved, because only z is replaced. Both bodies take x and y from the
                // main core, when the damping starts and when it ends.
                savedRotDampZ = d.z;
                for (physkit::Body* b : {MainBody(), hull})
                    b->GetCore()->SetRotationDamping({d.x, d.y, currentSet->ChocNewDampCoef});
            }
            shockPending = 0;
            lastShockSignal = clock;
        }
        if (shockActive && (clock - shockStart) * 1000 > currentSet->ChocDuration) {
            shockActive = 0;
            Vec3 d = MainCore()->GetRotationDamping();
            for (physkit::Body* b : {MainBody(), hull}) b->GetCore()->SetRotationDamping({d.x, d.y, savedRotDampZ});
        }
    }

    uint32_t r = 1;
    if (!pilot) r &= player1 ? ApplyPlayerControls() : ApplySecondPlayerControls();
    r &= UpdateBrakeReaction();
    r &= UpdateHoverHeight();

    bool tookOff = false, crashed = false;
    // The request was left by SignalCrash, possibly at the end of the previous update. The state
    // returns to the ground at once, so a pod still in the air takes off again in the next update.
    if (jumpState == kPodCrashRequested) {
        r &= SetJumpState(kPodCrashRequested);
        jumpState = kPodOnGround;
        crashed = true;
    } else if (airborne && jumpState != kPodInJump) {
        airborneStart = clock;
        airBrakeLock = 0;
        jumpState = kPodInJump;
        r &= SetJumpState(kPodInJump);
        // GetRespawnMatrix later compares this pose with the newest respawn sample.
        GetHullMatrix(takeOffPose);
        tookOff = true;
    }
    // A pilot's pod lands as soon as one ray hits, a player's only when all four do.
    const bool landed = pilot ? !airborne && !tookOff && !crashed : grounded != 0;
    if (landed && jumpState != kPodOnGround) {
        jumpState = kPodOnGround;
        r &= SetJumpState(kPodOnGround);
        SetTrackTypeDynamics(trackType);
    }

    // Respawn sampling: on the ground, in the first frame of each even second.
    const auto parity = uint16_t(uint64_t(std::fmax(0.0f, std::trunc(clock))) % 65536 % 2);
    if (jumpState == kPodOnGround && secondParity != 0 && parity == 0 && poseScratch) {
        GetMatrix(poseScratch);
        PushRespawnMatrix(poseScratch);
    }
    // Kept in the air too, so a missed sample is not made up on landing: airborne at 8.0 and down
    // at 8.5, the pod is next sampled at 10.0.
    secondParity = parity;

    if (!pilot) {
        const float vz = localSpeedKmh[2];
        // Repeats each frame while the speed stays too high: a RalentissementMaxVerticale of 0.1
        // leaves 90% of the velocity each time.
        if (std::fabs(vz) > currentSet->VitesseMaxVerticale && jumpState == kPodOnGround &&
            ((trackType == 0 && vz > 0) || (trackType == 1 && vz < 0))) {
            EngineAddDebugText("ALARM !! On va etre ejecte !", 430, 80, 0);
            DampSpeed(currentSet->RalentissementMaxVerticale);
        }
    }

    const int32_t t = GetTrackType();
    if (t != trackType) {
        // The camera events depend on the type being left, so they must be sent before trackType
        // is overwritten.
        if (!pilot && player1) {
            if (trackType == 0) CameraOnEvent(4, 0);
            if (trackType == 3 || trackType == 5) CameraOnEvent(3, 0);
            if (trackType == 4) CameraOnEvent(9, 0);
        }
        trackType = t;
        SetTrackTypeDynamics(t);
    }

    if (!pilot && trackType >= 0 && trackType <= 2) RightOnTube();

    // A scripted jump is spared both the held commands and the time limit.
    if (airborne && !(entity && EntityIsInScriptedJump(entity))) {
        const float s = SpeedScale();
        Command(kPodAccelerate, 0, s);
        Command(kPodBrakeBoth, kFlightBrake, s);
        if (clock - airborneStart > currentSet->JumpTimeMax) {
            // Restarting the timer spaces the signals JumpTimeMax seconds apart; otherwise a pod
            // still in the air would signal a crash every frame.
            airborneStart = clock;
            SignalCrash(nullptr);
        }
    }

    // The duration is in milliseconds, the clock in seconds. A duration of 0 means no hit field,
    // which is what lets CreateHitForceField accept the next one.
    if (hitFieldDuration != 0 && (clock - hitFieldStart) * 1000 > hitFieldDuration) {
        hitFieldDuration = 0;
        SetForceFieldActive(hitFieldName, 0);
        RemoveForceField(hitFieldName);
    }

    if (!pilot) {
        if (vibActive) UpdateVibration();
        if (trackType >= -1 && trackType <= 5) {
            std::string text = kTrackTypeLabels[trackType + 1];
            if (physkit::Body* b = GetFloatingHitBody()) text += b->GetName();
            EngineAddDebugText(text.c_str(), 400, 60, 0);
        }
    }
    return r & 1;
}

// Only records the request and notifies the entity; the change of jump state is made by the next
// RunUpdate that gets as far as the jump states.
void TPhyPod::SignalCrash(const RwMatrix* restart)
{
    if (NetworkIsInitialized() && netPose) {
        // A pod the network drives goes back to its last known pose instead.
        physkit::Quat q = physkit::Normalized(physkit::Quat{netState.orientation[0], netState.orientation[1],
                                                            netState.orientation[2], netState.orientation[3]});
        Vec3 p{netState.position[0], netState.position[1], netState.position[2]};
        for (physkit::Body* b : {MainBody(), hull, ball})
            if (b) b->MoveTo(q, p);
        return;
    }
    jumpState = kPodCrashRequested;
    if (entity) EntityNotify(entity, kNotifyCrash, restart, 0);
}

// A holds the newer sample, B the older. With the take-off 3 units from A the result is B, with 8
// units it is A. If a pose is missing, out is left untouched.
void TPhyPod::GetRespawnMatrix(RwMatrix* out)
{
    if (!out || !respawnPoseA || !respawnPoseB || !takeOffPose) return;
    const bool nearTakeOff = physkit::Length(Pos(takeOffPose) - Pos(respawnPoseA)) < kRespawnNearTakeOff;
    *out = nearTakeOff ? *respawnPoseB : *respawnPoseA;
}

void TPhyPod::PushRespawnMatrix(const RwMatrix* m)
{
    // B must take the old A before A is overwritten, or both would hold the same pose.
    if (!m || !respawnPoseA || !respawnPoseB) return;
    *respawnPoseB = *respawnPoseA;
    *respawnPoseA = *m;
}

// The duration is in seconds and counted from now, so a second call restarts it. RunUpdate lifts
// the freeze once it has run out.
void TPhyPod::StartFreezing(float seconds)
{
    TraceInfo("Start Freezing");
    freezeDuration = seconds;
    frozen = 1;
    freezeStart = clock;
    SetSimulationActive(0);
}

void TPhyPod::StopFreezing()
{
    TraceInfo("Stop Freezing");
    frozen = 0;
    SetSimulationActive(1);
}

// Rises linearly with speed from h0 to h1: with heights 1 and 2 and vmax 200, a speed of 50 gives
// 1.25. A vmax of 0 never reaches the division, since the speed is not negative.
uint32_t TPhyPod::UpdateHoverHeight()
{
    const float v = speedKmh;
    const float h0 = currentSet->flotation.HauteurAuDepart;
    const float h1 = currentSet->flotation.HauteurFlottaison;
    const float vmax = currentSet->flotation.VitesseDeHauteurMax;
    if (v < vmax)
        SetFloatingHeight((h1 - h0) / vmax * v + h0);
    else if (GetFloatingHeight() != h1)
        SetFloatingHeight(h1);
    return 1;
}

// Steers back when the track angle is too far round. With a tolerance of 60 degrees the limit is
// 0.5: at 30 degrees the cosine is 0.87 and nothing happens, at 80 it is 0.17 and the pod strafes
// left, at 100 it strafes right. Returns 0 only when there is no angle to read.
uint32_t TPhyPod::RightOnTube()
{
    float a = 0;
    if (!entity || !EntityGetTrackAngle(entity, &a)) return 0;
    const float c = CosDeg(a), sn = SinDeg(a);
    if (std::fabs(c) < tubeCosTolerance && speedKmh > tubeSpeedTolerance) {
        if ((c > 0 && sn > 0) || (c < 0 && sn < 0)) {
            Command(commandTable[kPodStrafeLeft], 255, 0);
            EngineAddDebugText("Redresse : Left", 430, 100, 0);
        } else {
            Command(commandTable[kPodStrafeRight], 255, 0);
            EngineAddDebugText("Redresse : Right", 430, 100, 0);
        }
    }
    return 1;
}
