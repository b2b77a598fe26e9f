// Network control, animated moves, vibrations, the computer pilot's steering
// controllers and wall probe, and what the collision listener and missiles ask
// of a pod.
#include <algorithm>
#include <cmath>

#include "physics/calls/GameCore.h"
#include "game/engine/RayQuery.h"
#include "game/engine/Trigonometry.h"
#include "physics/objects/TPhyManager.h"
#include "physics/objects/TPhyObjectListener.h"
#include "physics/objects/TPhyTrackProbe.h"
#include "physics/pilot/TIaPilotParams.h"
#include "physics/pod/TPhyPod.h"

using physkit::Quat;
using physkit::Vec3;

namespace {

constexpr float kDegrees = 57.2957763671875f;
// The pose controller of a pod the network drives: its limits per kilogram and
// per unit of rotation inertia, and its longest prediction (s).
constexpr float kNetForcePerKg = 981;
constexpr float kNetTorquePerInertia = 981;
constexpr float kNetMaxPrediction = 10;
// Part kinds: the hull of a local pod, and of a pod driven from the network.
constexpr uint32_t kLocalPodKind = 6;
constexpr uint32_t kNetworkPodKind = 8;
constexpr uint8_t kWallType = 7;
constexpr float kMinProbeDistance = 0.01f;
constexpr float kNoHit = 1e20f;

Vec3 V(const float* f) { return {f[0], f[1], f[2]}; }

bool Finite(const float* f, int n)
{
    return std::all_of(f, f + n, [](float x) { return std::isfinite(x); });
}

// A copy's pull stops this far short of a wall (units).
constexpr float kNetWallClearance = 2;
// A copy farther than this from the pose it follows is put there (units).
constexpr float kNetSnapDistance = 5;

// The nearest wall of the track a ray meets: an immobile part of code 0, and
// its normal in the world's axes.
struct TrackWall : physkit::RayHitListener {
    float distance = kNoHit;
    Vec3 normal;
    void OnHit(const physkit::RayHit& h) override
    {
        const auto* info = h.body ? static_cast<const TPhyPartInfo*>(h.body->GetClientData()) : nullptr;
        const physkit::Core* core = h.body ? h.body->GetCore() : nullptr;
        if (!info || info->code != 0 || !core || !core->IsImmobile() || h.body->IsPhantom()) return;
        if (h.distance >= distance) return;
        distance = h.distance;
        Quat turn;
        h.body->GetPose(&turn, nullptr);
        normal = physkit::Rotate(turn, h.normal);
    }
};

struct NearestHit : physkit::RayHitListener {
    physkit::RayHit best;
    NearestHit() { best.distance = kNoHit; }
    void OnHit(const physkit::RayHit& h) override
    {
        if (h.distance < best.distance) best = h;
    }
};

physkit::Time Age(double seconds)
{
    const double whole = std::trunc(seconds);
    return {float(whole), float(seconds - whole)};
}

}  // namespace

// ---------------------------------------------------------------- network control

uint32_t TPhyPod::StartNetworkControl(float)
{
    physkit::Body* main = MainBody();
    if (!main || !complete) return 0;
    ZeroDirectValues();
    EnableDrive(0);
    jumpThrust->on = 0;
    // In a network game only local pods' bodies (kind 6) collide with the others.
    ForEachValue<physkit::Body>(bodies, [](physkit::Body* b) {
        auto* info = b ? static_cast<TPhyPartInfo*>(b->GetClientData()) : nullptr;
        if (info && info->kind == kLocalPodKind) info->kind = kNetworkPodKind;
    });
    physkit::Core* core = main->GetCore();
    if (!netPose) {
        SetRotationDamping(1, 1, 1);
        SetElasticity(0.6f);
        SetFriction(0);
        SetTranslationDamping(1.0f);
        physkit::PoseTemplate t;
        t.springFactor = 0.1f;
        t.dampingFactor = 1.0f;
        t.torqueFactor = 0.1f;
        t.angularDampingFactor = 1.0f;
        const float force = kNetForcePerKg * core->GetMass();
        t.maxForce = {force, force, force};
        t.maxTorque = kNetTorquePerInertia * core->GetRotationInertia().y;
        t.maxPrediction = kNetMaxPrediction;
        netPose = new TPhyNetPoseController(core, t);
    }
    Quat q;
    Vec3 p;
    main->GetPose(&q, &p);
    netPose->SetTargetPosition(p, core->GetLinearVelocity(), {});
    netPose->SetTargetOrientation(q, {});
    netPose->enabled = 1;
    netStateApplied = 0;
    netHeld = 0;
    return 1;
}

uint32_t TPhyPod::ApplyNetworkState(const TPhyNetState* s)
{
    if (!netPose || !netPose->enabled || !s) return 0;
    // A peer's state is outside input: every number must be finite and the
    // orientation a turn.
    const float* o = s->orientation;
    if (!Finite(s->position, 3) || !Finite(s->velocity, 3) || !Finite(o, 4) || !std::isfinite(s->time)) return 0;
    if (o[0] == 0 && o[1] == 0 && o[2] == 0 && o[3] == 0) return 0;
    const physkit::Time age = Age(double(manager ? manager->GetTime() : 0) - double(s->time));
    netPose->SetTargetPosition(V(s->position), V(s->velocity), age);
    netPose->SetTargetOrientation(Quat{o[0], o[1], o[2], o[3]}, age);
    netState = *s;
    netStateApplied = 1;
    netHeld = 0;
    FollowNetworkState();
    return 1;
}

uint32_t TPhyPod::HoldNetworkPose()
{
    if (!netPose || !netPose->enabled) return 0;
    Vec3 carried;
    netHeldTarget = netStateApplied ? NetworkTarget(&carried) : netPose->GetTargetPosition();
    netHeld = 1;
    FollowNetworkState();
    return 1;
}

bool TPhyPod::WallOnSegment(Vec3 from, Vec3 to, float* distance, Vec3* normal)
{
    const Vec3 d = to - from;
    const float length = physkit::Length(d);
    if (!hull || !(length > kMinProbeDistance)) return false;
    TrackWall wall;
    hull->GetEnvironment()->CastRay(from, d * (1 / length), length, &wall);
    if (wall.distance >= length) return false;
    *distance = wall.distance;
    if (normal) *normal = wall.normal;
    return true;
}

Vec3 TPhyPod::NetworkTarget(Vec3* carried)
{
    // Carried on along the state's velocity for a bounded time only: the
    // owner may have turned, braked or hit something since.
    const Vec3 from = V(netState.position), velocity = V(netState.velocity);
    const float age = (manager ? manager->GetTime() : 0) - netState.time;
    const float ahead = std::clamp(age, 0.0f, kNetExtrapolation);
    Vec3 target = from + velocity * ahead;
    *carried = age < kNetExtrapolation ? velocity : Vec3{};
    // The owner cannot have gone through a wall: it stopped before it or
    // turned along it, as in a bend, where it goes on along the wall for the
    // rest of the way unless another wall stops it there.
    float wall = 0;
    Vec3 normal;
    if (WallOnSegment(from, target, &wall, &normal)) {
        const float length = physkit::Length(target - from);
        const float before = std::max(wall - kNetWallClearance, 0.0f);
        const Vec3 stop = from + (target - from) * (before / length);
        const Vec3 rest = (target - from) * ((length - before) / length);
        const Vec3 along = rest - normal * physkit::Dot(rest, normal);
        float further = 0;
        if (physkit::Length(along) > kMinProbeDistance && !WallOnSegment(stop, stop + along, &further)) {
            *carried = *carried - normal * physkit::Dot(*carried, normal);
            return stop + along;
        }
        *carried = {};
        return stop;
    }
    return target;
}

void TPhyPod::FollowNetworkState()
{
    physkit::Body* main = MainBody();
    if (!netPose || !netPose->enabled || !netStateApplied || !main) return;
    Vec3 carried;
    const Vec3 target = netHeld ? netHeldTarget : NetworkTarget(&carried);
    if (netHeld) carried = {};
    Quat q;
    Vec3 p;
    main->GetPose(&q, &p);
    const auto putAt = [&](Vec3 where, Vec3 velocity) {
        const float* o = netState.orientation;
        const Quat turn = physkit::Normalized(Quat{o[0], o[1], o[2], o[3]});
        for (physkit::Body* b : {main, hull, ball})
            if (b) b->MoveTo(turn, where);
        for (physkit::Body* b : {main, hull, ball})
            if (b && b->GetCore()) b->GetCore()->SetLinearVelocity(velocity);
    };
    // The copy moves through walls (only local pods collide with it): one
    // that a wall parts from its owner's state, or from the pose it is pulled
    // to, has left the track, and is put back at that state. One far behind
    // its pose (long frames, a late state) would take frames to catch up and
    // race them behind its owner: it is put at that pose.
    const Vec3 state = V(netState.position);
    float wall = 0;
    if (WallOnSegment(p, state, &wall) || WallOnSegment(p, target, &wall))
        putAt(state, netHeld ? Vec3{} : V(netState.velocity));
    else if (physkit::Length(target - p) > kNetSnapDistance)
        putAt(target, carried);
    netPose->SetTargetPosition(target, carried, {});
}

uint32_t TPhyPod::StopNetworkControl()
{
    EnableDrive(1);
    if (netPose) netPose->enabled = 0;
    return 1;
}

// ---------------------------------------------------------------- animated moves

void TPhyPod::BeginAnimatedMove(uint32_t unused, const float record[7])
{
    ZeroDirectValues();
    for (TPhyDragController* d : {pilotDragMain, pilotDragHull})
        if (d) d->enabled = 0;
    EnableDrive(0);
    ConfigureDrag(unused, record);
}

void TPhyPod::EndAnimatedMove()
{
    DisableDrag();
    EnableDrive(1);
}

void TPhyPod::AnimatedMoveTo(const float position[3], float) { MoveDragTarget(position); }

// ---------------------------------------------------------------- vibration

void TPhyPod::Vibrate(float a1, float f1, float a2, float f2, float durationMs, uint8_t mode)
{
    vibAmplitude1 = a1;
    vibFrequency1 = f1;
    vibAmplitude2 = a2;
    vibFrequency2 = f2;
    vibDuration = durationMs;
    vibMode = mode;
    vibActive = 1;
    vibStart = clock;
}

void TPhyPod::StartDamageVibration() { Vibrate(0, 0, damageVibration[0], damageVibration[1], damageVibration[2], 2); }

void TPhyPod::UpdateVibration()
{
    const float t = (clock - vibStart) * 1000;
    if (t > vibDuration) {
        vibActive = 0;
        return;
    }
    // t ms x f Hz x 0.36 is the phase in degrees.
    const float a = SinDeg(t * vibFrequency1 * 0.36f) * vibAmplitude1;
    const float b = SinDeg(t * vibFrequency2 * 0.36f) * vibAmplitude2;
    if (vibMode & 1) {
        SetValue(kValUpHead, Value(kValUpHead) + a);
        SetValue(kValUpBack, Value(kValUpBack) + a);
        SetValue(kValDownHead, Value(kValDownHead) - a);
        SetValue(kValDownBack, Value(kValDownBack) - a);
    }
    if (vibMode & 2) {
        SetValue(kValStrafeLeftDown, Value(kValStrafeLeftDown) + b);
        SetValue(kValStrafeLeftDown2, Value(kValStrafeLeftDown2) + b);
        SetValue(kValStrafeRightDown, Value(kValStrafeRightDown) - b);
        SetValue(kValStrafeRightDown2, Value(kValStrafeRightDown2) - b);
    }
}

// ---------------------------------------------------------------- the computer pilot's services

uint32_t TPhyPod::CreatePilotDrags()
{
    if (pilotDragMain || pilotDragHull) return 0;
    physkit::Core* core = MainCore();
    physkit::MotionTemplate t;
    t.springFactor = gIaPilotParams.FacteurDeForce;
    t.torqueFactor = gIaPilotParams.FacteurDeCouple;
    const float force = params.Masse * gIaPilotParams.ForceTranslationMax;
    t.maxForce = {force, force, force};
    t.maxTorque = core ? gIaPilotParams.CoupleMax * core->GetRotationInertia().y : 0;
    pilotDragMain = new TPhyDragController(core, t);
    pilotDragHull = new TPhyDragController(hull ? hull->GetCore() : nullptr, t);
    pilotDragMain->steering = pilotDragHull->steering = 1;
    return 1;
}

uint32_t TPhyPod::DeletePilotDrags()
{
    if (!pilotDragMain || !pilotDragHull) return 0;
    delete pilotDragMain;
    delete pilotDragHull;
    pilotDragMain = pilotDragHull = nullptr;
    return 1;
}

uint8_t TPhyPod::ProbeTrackWalls(float range, float halfAngle, float* distance, float* angle)
{
    *distance = 0;
    *angle = 0;
    uint8_t mask = 0;
    if (!hull) return 0;
    Quat q;
    Vec3 origin;
    hull->GetPose(&q, &origin);
    const float sa = SinDeg(halfAngle), ca = CosDeg(halfAngle);
    const Vec3 rays[2] = {physkit::Rotate(q, {sa, -ca, 0}), physkit::Rotate(q, {-sa, -ca, 0})};
    const Vec3 forward = physkit::Rotate(q, {0, -1, 0});

    float wallDistance[2] = {};
    float wallAngle[2] = {};
    for (int i = 0; i < 2; ++i) {
        bool hit = false;
        uint32_t type = 0;
        float d = 0;
        Vec3 normal;
        if (CurrentTrackCollisionWorld() && probe) {
            TPhyProbeSegment segment{{origin.x, origin.y, origin.z}, 0, {rays[i].x, rays[i].y, rays[i].z}, 0, range};
            TPhyProbeHit h;
            if (ProbeAlong(probe, &segment, &h, 0)) {
                hit = true;
                d = std::max(h.fraction * range, kMinProbeDistance);
                type = h.kind;
                Quat partTurn;
                if (h.part) h.part->GetPose(&partTurn, nullptr);
                normal = physkit::Rotate(physkit::Conjugate(partTurn), V(h.normal));
            }
        } else {
            NearestHit nearest;
            hull->GetEnvironment()->CastRay(origin, rays[i], range, &nearest);
            if (nearest.best.distance != kNoHit) {
                hit = true;
                d = nearest.best.distance;
                Quat bodyTurn;
                nearest.best.body->GetPose(&bodyTurn, nullptr);
                normal = physkit::Rotate(bodyTurn, nearest.best.normal);
                const auto* info = static_cast<const TPhyPartInfo*>(nearest.best.body->GetClientData());
                if (info && info->kind != kLocalPodKind && info->code == 0) type = kWallType;
            }
        }
        if (!hit) continue;
        *distance = d;
        if (type != kWallType) continue;
        mask |= i == 0 ? 2 : 1;
        wallDistance[i] = d;

        // The wall's angle to the pod's heading, both taken flat (world y dropped).
        Vec3 n = physkit::Normalized(Vec3{normal.x, 0, normal.z});
        Vec3 f = physkit::Normalized(Vec3{forward.x, 0, forward.z});
        if (physkit::Length(n) == 0) continue;
        float s = n.z * f.x - n.x * f.z;
        if (i == 1) s = -s;
        const float e = physkit::Dot(f, n);
        if (s == 0) {
            wallAngle[i] = (e > 0) == (i == 0) ? -90.0f : 90.0f;
        } else if (e < 0) {
            const float x = std::acos(std::clamp(s, -1.0f, 1.0f)) * kDegrees;
            wallAngle[i] = x > 90 ? 180 - x : x;
        }
    }
    if (mask == 2) {
        *angle = wallAngle[0];
    } else if (mask == 1) {
        *angle = wallAngle[1];
    } else if (mask == 3) {
        const int nearer = wallDistance[1] < wallDistance[0] && wallDistance[0] > 0 ? 1 : 0;
        *distance = wallDistance[nearer];
        *angle = wallAngle[nearer];
    }
    return mask;
}

// ---------------------------------------------------------------- contacts and blasts

uint8_t TPhyPod::GetSideOfPoint(const float point[3])
{
    if (!hull) return 0;
    physkit::Matrix m;
    hull->GetMatrix(&m);
    const float x = physkit::InverseTransformVector(m, V(point) - m.pos).x;
    return x > 0 ? 2 : x < 0 ? 1 : 0;
}

float TPhyPod::ImpactSlowdown(float nx, float ny, float nz, uint32_t, float constant, float angleCoef)
{
    const Vec3 n = physkit::Normalized(Vec3{nx, ny, nz});
    Quat q;
    if (hull) hull->GetPose(&q, nullptr);
    const Vec3 forward = physkit::Rotate(q, {0, -1, 0});
    const float g = std::min(90.0f, std::acos(std::clamp(physkit::Dot(n, forward), -1.0f, 1.0f)) * kDegrees);
    const float h = 90 - g;
    DampSpeed(constant + h * 0.011111111f * angleCoef);
    return h;
}

uint32_t TPhyPod::Repulse(float offset[3], float force, float delayMs)
{
    Vec3 v = V(offset);
    const Vec3 g = environment ? environment->GetGravity() : Vec3{};
    if (physkit::Length(g) > 0) {
        const Vec3 down = physkit::Normalized(g);
        v = v - down * physkit::Dot(v, down);
    }
    v = physkit::Normalized(v) * force;
    offset[0] = v.x, offset[1] = v.y, offset[2] = v.z;
    if (hull && physkit::Length(v) > 0) hull->GetCore()->AddPendingVelocityChange(v);
    grip->SetStartDelay(delayMs);
    return 1;
}

float TPhyPod::GetPitchAngle()
{
    Quat q;
    if (hull) hull->GetPose(&q, nullptr);
    const Vec3 r = physkit::Normalized(physkit::Rotate(q, {0, 1, 0}));
    return std::acos(std::clamp(r.y, -1.0f, 1.0f)) * kDegrees - 90;
}

void TPhyPod::DrawCollisionBodies(uint32_t colour, uint32_t mode)
{
    if (!PrepareDebugTriangles()) return;
    std::vector<RwImm3DVertex> lines;
    TPtrListNode* body = bodies.head;
    for (uint32_t i = 0; i < surfaces.count && body; ++i, body = body->next)
        if (mode > 1 || mode == i)
            AppendPartLines(lines, PartTriangles(i), debugPartCounts[i], static_cast<physkit::Body*>(body->value),
                            colour, false);
    DrawLineList(lines, rwIM3DMAXVERTICES);
}
