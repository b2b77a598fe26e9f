// The pilot's driving: the lateral plan (wandering, a mine ahead, blocking
// player 1, room to overtake), walls ahead, the wanted speed from the recorded
// speeds, the turn towards the aim point and the throttle and air brakes.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "PilotShared.h"
#include "RpRandom.h"
#include "game/core/Trace.h"
#include "game/main/GameTick.h"
#include "physics/calls/GameCore.h"
#include "physics/calls/Presentation.h"
#include "physics/objects/TPhyTrackProbe.h"
#include "physics/pilot/TIaPilot.h"
#include "physics/pilot/TIaPilotParams.h"
#include "physics/pod/TPhyPod.h"

using namespace iapilot;

namespace {

constexpr uint8_t kCatastrophe = 3;
// Player 1's controls that take a computer-driven pod back: accelerate, both
// air brakes, strafe left and right.
constexpr int32_t kTakeoverControls[] = {6, 28, 2, 3};
// 1 / 3.6 squared: km/h to the steering scale of the pod's commands.
constexpr float kSpeedScale = 0.0771605f;

void MoveTowards(float& value, float target, float rate)
{
    const float step = rate * FrameTime();
    if (value > target)
        value = std::max(value - step, target);
    else if (value < target)
        value = std::min(value + step, target);
}

// The strafes and the single-side air brakes, which the pilot never uses.
void ReleaseSideCommands(TPhyPod* pod, float k)
{
    for (uint32_t command : {kPodStrafeRight, kPodBrakeRight, kPodStrafeLeft, kPodBrakeLeft}) pod->Command(command, 0, k);
}

// The wander: every 6 to 11 s a new random offset within the segment's tolerance.
void Wander(TEntity* pod, TIaPodState* s, const TIaPathNode* current, float t)
{
    if (t > 3) {
        if (s->wanderRepickArmed) {
            s->wanderRepickArmed = 0;
            s->wanderHoldTime = float(RpRandomNext() % 6 + 6);
            const uint8_t w = current && current->point.segment ? SegmentNodeGetTolerance(current->point.segment) : 0;
            s->wanderOffset = 0;
            if (w) {
                s->wanderOffset = float(RpRandomNext() % w);
                if (RpRandomNext() & 1) s->wanderOffset = -s->wanderOffset;
            }
            s->timeSinceEvent = 0;
        } else if (t > s->wanderHoldTime) {
            s->wanderRepickArmed = 1;
        }
    }
    TIaPilot::MoveLateralOffset(pod, s->wanderOffset, 4);
}

// Keeps the wander offset within the segment's tolerance and off forks.
void CorrectWander(TEntity* pod, TIaPodState* s, const TIaPathNode* current)
{
    if (s->destinationMode) {
        TIaPilot::MoveWanderOffset(pod, 0, 10);
        s->timeSinceEvent = 10;
    }
    if (current && current->point.segment && s->wanderOffset != 0) {
        const auto w = float(int8_t(SegmentNodeGetTolerance(current->point.segment)));
        if (std::fabs(s->wanderOffset) > w) {
            TIaPilot::MoveWanderOffset(pod, s->wanderOffset > 0 ? w : -w, 1000);
            s->timeSinceEvent = 10;
        }
    }
    for (const TPtrListNode* l = s->lookahead.head; l; l = l->next)
        if (Node(l)->next.count > 1) {
            TIaPilot::MoveWanderOffset(pod, 0, 10);
            s->timeSinceEvent = 5;
        }
}

// Step 4 of the lateral plan: false when the plan goes straight to the
// Catastrophe rule (a mine ahead), skipping the wander corrections.
bool PlanLateral(TEntity* pod, TIaPodState* s, const TIaPathNode* current, float t)
{
    const float dt = FrameTime();
    float& offset = s->lateralTargetOffset;
    if (s->mineAhead) {
        const float m = SignedLateral(s->mineAhead);
        if (std::fabs(offset - m) < 5) {
            offset += (m < offset ? 15 : -15) * dt;
            s->timeSinceEvent = 0;
        }
        return false;
    }
    if (s->hinderTarget && EntityGetFlags(s->hinderTarget) & kEntityFlagPlayer1) {
        const float h = SignedLateral(s->hinderTarget);
        if (std::fabs(SignedLateral(pod) - h) < 5) {
            TIaPilot::MoveLateralOffset(pod, h, 4);
            s->timeSinceEvent = 0;
            return true;
        }
    } else if (s->overtakeTarget) {
        const float o = SignedLateral(s->overtakeTarget);
        if (std::fabs(offset - o) < 4) {
            offset += (o < offset ? 4 : -4) * dt;
            s->timeSinceEvent = 0;
            return true;
        }
    }
    Wander(pod, s, current, t);
    return true;
}

int32_t WantedSpeed(TEntity* pod, const TIaPodState* s, const TIaPathNode* current)
{
    const float v = current ? float(int16_t(current->point.speed)) : 0;
    float percent = s->speedPercentage;
    if (s->catchUpState == 1)
        percent -= s->catchUpSlowDown;
    else if (s->catchUpState == -1)
        percent += s->catchUpSpeedUp;
    auto wanted = int32_t(v + v * percent / 100);
    if (PodGetRaceClockMs(pod) < 6000) return 500;
    return std::max(wanted, 0);
}

void DebugLines(const TIaPodState* s, int32_t wanted, uint8_t code)
{
    char text[300];
    auto line = [&text](int y) { EngineAddDebugText(text, 400, y, 1); };
    std::snprintf(text, sizeof text, "vitesse souhaité    %d", int(wanted));
    line(200);
    std::snprintf(text, sizeof text, "eloignement_lateral %f", double(s->lateralTargetOffset));
    line(210);
    std::snprintf(text, sizeof text, "eloignement_random  %f", double(s->wanderOffset));
    line(220);
    std::snprintf(text, sizeof text, "time sans event     %f", double(s->timeSinceEvent));
    line(230);
    std::snprintf(text, sizeof text, "obstacle %d", int(code));
    line(240);
    std::snprintf(text, sizeof text, "mine devant  %d", s->mineAhead ? 1 : 0);
    line(300);
    const bool blocking = s->hinderTarget && EntityGetFlags(s->hinderTarget) & kEntityFlagPlayer1;
    std::snprintf(text, sizeof text, "gener player %d", blocking ? 1 : 0);
    line(310);
    std::snprintf(text, sizeof text, "doubler pod  %d", s->overtakeTarget ? 1 : 0);
    line(320);
    const char* target = s->destinationMode && s->targetEntity ? EntityGetName(s->targetEntity) : nullptr;
    if (target && *target)
        std::snprintf(text, sizeof text, "cible %s", target);
    else
        std::snprintf(text, sizeof text, "pas de cible ");
    line(330);
}

bool PlayerTakesOver()
{
    for (int32_t control : kTakeoverControls)
        if (PlayerControlValue(control)) return true;
    return false;
}

// The direction towards the aim point ahead on the path (or on the destination
// path); false when the path ahead does not give one.
bool AimDirection(TIaPodState* s, const RwMatrix* podMatrix, RwVector3* d)
{
    const RwMatrix* frame;
    if (s->destinationMode) {
        const TIaPathPointEntry* a = s->destinationEntry ? s->destinationEntry->next : nullptr;
        if (!a || !a->next) return false;
        frame = &PathFrame(s->pathFrames, a->point.position, s->destinationEntry->point.up, a->next->point.position);
    } else {
        const TIaPathNode* second = Node(s->lookahead.head->next);
        frame = &PathFrame(s->pathFrames, second->point.position, second->point.up,
                           Node(s->lookahead.head->next->next)->point.position);
    }
    const RwVector3 local{s->lateralTargetOffset, 0, std::max(s->alongDistance, 0.5f) + 8};
    RwVector3 aim;
    RwVector3TransformPoints(&aim, &local, 1, frame);
    *d = {aim.x - podMatrix->pos.x, aim.y - podMatrix->pos.y, aim.z - podMatrix->pos.z};
    return true;
}

}  // namespace

namespace TIaPilot {

void MoveLateralOffset(TEntity* pod, float target, float rate)
{
    if (TIaPodState* s = PodGetPilotState(pod)) MoveTowards(s->lateralTargetOffset, target, rate);
}

void MoveWanderOffset(TEntity* pod, float target, float rate)
{
    if (TIaPodState* s = PodGetPilotState(pod)) MoveTowards(s->wanderOffset, target, rate);
}

void Drive(TEntity* pod)
{
    TPhyPod* phy = PodPhysics(pod);
    TIaPodState* s = PodGetPilotState(pod);
    const RwMatrix* m = EntityMatrix(pod);
    if (!phy || !s || !m) return;
    const float dt = FrameTime();
    const uint32_t flags = EntityGetFlags(pod);
    const bool finished = PodGetRaceStopped(pod) != 0;
    const int respawn = PodGetRespawnState(pod);
    TIaPathNode* current = EntityGetPathNode(pod);
    // A pod off the road (thrown over a wall, say) is put back where it left
    // the road, not at the node it found across the field.
    const float at[3] = {m->pos.x, m->pos.y, m->pos.z};
    if (!phy->airborne && respawn == 0 && current != s->respawnNode && OnTheRoad(current, at)) s->respawnNode = current;

    if (!(flags & kEntityFlagComputer)) {
        if (!finished && respawn == 0) return;
        ReleaseSideCommands(phy, 0);
        const bool fast = phy->GetSpeedKmh() > 80;
        phy->Command(kPodAccelerate, fast ? 0 : 5, 0);
        phy->Command(kPodBrakeBoth, fast ? 50 : 0, 0);
        phy->UpdateIa();
        return;
    }

    s->timeSinceEvent += dt;
    if (PlanLateral(pod, s, current, s->timeSinceEvent)) CorrectWander(pod, s, current);
    if (gGameState == kCatastrophe) s->wanderOffset = s->lateralTargetOffset = 0;

    // Walls ahead: with one probe ray blocked the pod turns away from it.
    float wallDistance = 0, wallAngle = 0;
    uint8_t code = phy->ProbeTrackWalls(gIaPilotParams.DistanceDetectCol, 45, &wallDistance, &wallAngle);
    if (wallAngle == 0) code = 0;
    const float speed = phy->GetSpeedKmh();
    bool avoiding = false;
    RwVector3 d{};
    if (code == 3) {
        if (speed < 50) {
            s->timeSinceEvent = 5;
            MoveWanderOffset(pod, 0, 15);
        }
    } else if (code == 1 || code == 2) {
        RwMatrix turned = *m;
        const RwVector3 z{0, 0, 1};
        RwMatrixRotate(&turned, &z, code == 1 ? std::fabs(wallAngle) : -std::fabs(wallAngle), rwCOMBINEPRECONCAT);
        const RwVector3 ahead{0, -5, 0};
        RwVector3TransformVectors(&d, &ahead, 1, &turned);
        s->timeSinceEvent = 5;
        MoveWanderOffset(pod, 0, 15);
        avoiding = true;
    }

    const int32_t wanted = WantedSpeed(pod, s, current);
    if (pod == RaceInterfaceFollowedPod()) DebugLines(s, wanted, code);

    if (flags & kEntityFlagPlayer1 && !finished && PlayerTakesOver()) {
        for (TPhyDragController* drag : {phy->pilotDragMain, phy->pilotDragHull})
            if (drag) drag->enabled = 0;
        return;
    }

    if (current) {
        const uint32_t ahead = s->lookahead.count;
        if (ahead < 3) {
            static const char* const kMissing[] = {"Pas de nextchemin pour %s", "Pas de nextchemin GetNext() pour %s",
                                                   "Pas de nextchemin GetNext() GetNext() pour %s"};
            TraceInfo(kMissing[ahead], EntityGetName(pod));
        } else if ((avoiding || AimDirection(s, m, &d)) && phy->noTurnCount == 0) {
            // An aim point at the pod's own position gives no direction to turn to.
            const float step = phy->airborne ? 80 : avoiding ? 250 : speed < 80 ? 380 : speed < 200 ? 200 : 150;
            const TPhyRollParams roll{{d.x, d.y, d.z}, 0, step * dt};
            if (d.x != 0 || d.y != 0 || d.z != 0) RollPodTowards(pod, &roll);
        }
    }

    float local[3];
    phy->GetLocalSpeedKmh(local);
    const float k = 1 / (std::fabs(local[1] * kSpeedScale) * phy->drive.FacteurDeVitesse + 1);
    // The side brakes share the air brakes' values: released after them they
    // would cancel every braking the throttle asks for.
    ReleaseSideCommands(phy, k);
    if (phy->airborne) {
        phy->Command(kPodAccelerate, 255, k);
        phy->Command(kPodBrakeBoth, 0, k);
    } else if (speed < float(wanted)) {
        phy->Command(kPodBrakeBoth, 0, k);
        phy->Command(kPodAccelerate, int16_t(std::min(255, int32_t((float(wanted) - speed) * 10))), k);
    } else {
        phy->Command(kPodAccelerate, 0, k);
        const float over = speed - float(wanted);
        phy->Command(kPodBrakeBoth, over > 30 ? int16_t(std::min(60, int32_t(over))) : 0, k);
    }
    if (finished || respawn) {
        ReleaseSideCommands(phy, k);
        phy->Command(kPodAccelerate, 0, k);
        phy->Command(kPodBrakeBoth, 150, k);
    }
    phy->UpdateIa();
}

}  // namespace TIaPilot
