/*
 * Holds a body at a set distance from the ground with a damped spring along a ray. Each Step casts
 * the ray, stores what it hit and, if enabled, applies a limited impulse at the ray's origin. Cast
 * asks the owner's track probe when there is a track collision world and a probe, and otherwise
 * the kit's environment; both ways end in the same hit fields. The ray's origin is kept in body
 * space, so it follows the body as it moves and turns.
 */
#include "physics/objects/TPhyFlotationController.h"

#include <algorithm>
#include <cstring>

#include "game/core/TClock.h"
#include "physics/calls/GameCore.h"
#include "physics/objects/TPhyObject.h"
#include "physics/objects/TPhyObjectListener.h"
#include "physics/objects/TPhyTrackProbe.h"
#include "physkit/Environment.h"
#include "physkit/Listeners.h"

using physkit::Vec3;

namespace {

// A probe hit never measures less than this, so a ray starting on the surface still pushes.
constexpr float kMinProbeDistance = 0.01f;
// Marks that no hit was reported. It is compared for equality later, so it must stay larger than
// any ray's length.
constexpr float kNoHit = 1e20f;

Vec3 V(const float* f) { return {f[0], f[1], f[2]}; }

void Put(float* out, Vec3 v)
{
    out[0] = v.x;
    out[1] = v.y;
    out[2] = v.z;
}

// Keeps the nearest hit of a kit ray.
struct NearestHit : physkit::RayHitListener {
    physkit::RayHit best;
    NearestHit() { best.distance = kNoHit; }
    void OnHit(const physkit::RayHit& h) override
    {
        // The strict comparison keeps the first of two equally near hits.
        if (h.distance < best.distance) best = h;
    }
};

}  // namespace

TPhyFlotationController::TPhyFlotationController(TPhyObject* o, const TPhyFlotationParams& v, physkit::Body* body)
    : TPhyController(body ? body->GetCore() : nullptr, physkit::MotionTemplate{}), owner(o), values(v)
{
    // An origin given in world space is brought into body space once, because Cast always applies
    // the body's pose to it. For an unturned body at (0, 10, 0), the origin (0, 9, 0) becomes (0,
    // -1, 0).
    if (!values.FlagPosOS && body) {
        physkit::Matrix m = body->GetCore()->GetCachedBodyMatrix();
        Put(values.rayOrigin, physkit::InverseTransformVector(m, V(values.rayOrigin) - m.pos));
    }
    // V reads three floats from this address, so the direction's Y and Z must directly follow
    // RayDirectionX in the record.
    Put(worldRayDirection, V(&values.RayDirectionX));
}

void TPhyFlotationController::SetRayDirection(const float d[3])
{
    std::memcpy(worldRayDirection, d, sizeof worldRayDirection);
}

void TPhyFlotationController::GetHitNormal(float out[3]) const
{
    // hit keeps its old contents after a miss, so rayHit decides whether its normal may be used;
    // otherwise the result is the zero vector.
    if (rayHit)
        std::memcpy(out, hit.normal, sizeof hit.normal);
    else
        out[0] = out[1] = out[2] = 0;
}

uint32_t TPhyFlotationController::SetHeight(float) { return 1; }

uint32_t TPhyFlotationController::Cast()
{
    physkit::Matrix pose;
    if (!BodyPose(&pose)) return 0;
    Vec3 origin = physkit::TransformPoint(pose, V(values.rayOrigin));
    Vec3 direction = V(&values.RayDirectionX);
    // With FlagDirOS set the direction turns with the body; without it the ray keeps its world
    // direction however the body tilts.
    if (values.FlagDirOS) direction = physkit::TransformVector(pose, direction);
    Put(worldRayOrigin, origin);
    Put(worldRayDirection, direction);
    const float length = values.LongueurRayons;

    physkit::Body* body = nullptr;
    uint32_t code = 0, kind = 0;
    float distance = 0;
    // The hit's fields, stored one by one at the end: a whole record copied
    // from here is written in halves and read back at once, which the
    // processor cannot forward (a stall on every ray).
    float normal[3];
    int32_t extra[2] = {};
    TPhyTrackProbe* probe = owner ? owner->probe : nullptr;
    if (CurrentTrackCollisionWorld() && probe) {
        TPhyProbeHit h;
        Vec3 end = origin + direction * length;
        if (!probe->Test(&origin.x, &end.x, &h, 0)) {
            // A miss clears only the body; hit, measuredDistance and lastPartKind keep their
            // earlier values, so the return value has to be checked first.
            lastHitBody = nullptr;
            return 0;
        }
        // The probe reports a fraction of the ray: 0.25 of a length of 2 is 0.5, while 0.002 of it
        // is 0.004 and is raised to 0.01.
        distance = std::max(h.fraction * length, kMinProbeDistance);
        body = h.part;
        code = h.code;
        kind = h.kind;
        std::memcpy(normal, h.normal, sizeof normal);
    } else {
        NearestHit nearest;
        physkit::Environment* env = GetCore()->GetBody()->GetEnvironment();
        env->CastRay(origin, direction, length, &nearest);
        const auto* info =
            nearest.best.body ? static_cast<const TPhyPartInfo*>(nearest.best.body->GetClientData()) : nullptr;
        // Bodies the game did not build carry no part record: they are not ground.
        if (nearest.best.distance == kNoHit || !info) {
            lastHitBody = nullptr;
            return 0;
        }
        distance = nearest.best.distance;
        body = nearest.best.body;
        code = info->code;
        kind = info->kind;
        physkit::Matrix m;
        body->GetMatrix(&m);
        // The kit's normal is turned by the body's matrix here, while the probe's is stored as it
        // comes.
        Put(normal, physkit::TransformVector(m, nearest.best.normal));
        extra[0] = nearest.best.extra[0];
        extra[1] = nearest.best.extra[1];
    }

    // Stored before the test of code, so the kind of the part is known even when the part does not
    // count as ground.
    lastPartKind = int32_t(kind);
    lastHitBody = code ? body : nullptr;
    // A part with code 0 gives no support and is reported as a miss, even though the ray struck
    // it.
    if (!code) return 0;
    std::memcpy(hit.normal, normal, sizeof normal);
    hit.body = body;
    hit.extra[0] = extra[0];
    hit.extra[1] = extra[1];
    hit.distance = distance;
    measuredDistance = distance;
    return 1;
}

float TPhyFlotationController::SpeedAlong(Vec3 point, Vec3 direction)
{
    physkit::Core* core = GetCore();
    const uint64_t step = core->GetBody()->GetEnvironment()->GetStepCount();
    // The first call in a simulation step reads the core and later calls through the same motion
    // record reuse those values, so impulses applied in between do not alter the measured speed.
    if (motion->step != step) {
        motion->step = step;
        motion->linear = core->GetLinearVelocity();
        motion->angular = core->GetAngularVelocity();
        motion->centre = core->GetCachedMatrix().pos;
    }
    // The velocity of a point on a rigid body: that of the centre plus the part due to rotation,
    // which grows with the distance from the centre.
    const Vec3 v = motion->linear + physkit::Cross(motion->angular, point - motion->centre);
    return physkit::Dot(v, physkit::Normalized(direction));
}

void TPhyFlotationController::Step(float dt, float)
{
    TClock* watch = FlotationStopwatch();
    if (watch) watch->Resume();
    // The cast comes before the test of enabled, so a disabled controller still keeps its ground
    // contact up to date.
    rayHit = Cast();
    if (watch) watch->Stop();
    if (!rayHit || !enabled) return;

    physkit::ReactionSolver solver(GetCore(), V(worldRayOrigin), V(worldRayDirection));
    float inverseMass = solver.InverseMass();
    if (!(inverseMass > 0)) return;
    const float speed = SpeedAlong(V(worldRayOrigin), V(worldRayDirection));
    // Positive means too far from the ground and pulls along the ray; negative pushes back.
    // Distance 1.2, target 1, stiffness 0.5, dt 0.01, no speed and 500 kg give 0.2 * 0.5 / 0.01 *
    // 500 = 5000. The second term brakes motion along the ray.
    float raw = ((measuredDistance - targetHeight) * values.FacteurRaideur / dt - speed * values.FacteurAmortissement) /
                inverseMass;
    // The limits are forces while raw is an impulse, hence the division by dt. The 5000 above is a
    // force of 500000; a limit of 100000 cuts the impulse to 1000. Pull and push have separate
    // limits.
    if (raw / dt > values.MaxForceAdhesive) raw = dt * values.MaxForceAdhesive;
    if (-raw / dt > values.MaxForceRepulsive) raw = -(dt * values.MaxForceRepulsive);
    solver.ExertImpulse(raw);
}
