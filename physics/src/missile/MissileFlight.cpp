// A launched missile's frame: its clock, the steering toward its target, the
// sweep of its movement for hits (a sphere round a mine), the hit entities'
// notifications, and the explosion.
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "EntityWalk.h"
#include "HeldEntity.h"
#include "NameNumber.h"
#include "RpClump.h"
#include "game/core/WholeNumber.h"
#include "game/core/NameKey.h"
#include "game/core/Trace.h"
#include "game/engine/Trigonometry.h"
#include "physics/calls/GameCore.h"
#include "physics/calls/NetPlay.h"
#include "physics/events/TEventFallingObjects.h"
#include "physics/missile/TPhyMissile.h"
#include "physics/objects/TPhyFlotationController.h"
#include "physics/objects/TPhyTrackProbe.h"
#include "physics/pod/TPhyPod.h"

using physkit::Vec3;

namespace {

constexpr float kMinHitDistance = 0.01f;
// Marks that no ray has hit. It is only copied, never calculated with, so comparing it for
// equality is exact.
constexpr float kNoHit = 1e20f;
constexpr uint32_t kUpPart = 7;
// A mine does not hit its own shooter in its first half second.
constexpr float kMineShooterGrace = 0.5f;
constexpr uint8_t kExplosionEvent = 64;
constexpr float kMaxTurn = 80;  // degrees from the nose

Vec3 V(const float* f) { return {f[0], f[1], f[2]}; }

void Put(float* out, Vec3 v)
{
    out[0] = v.x;
    out[1] = v.y;
    out[2] = v.z;
}

Vec3 EntityPosition(const TEntity* e)
{
    float p[3];
    EntityGetPosition(e, p);
    return V(p);
}

bool IsModel(const TEntity* e, const char* model)
{
    const char* m = e ? EntityGetModelName(e) : nullptr;
    return m && std::strcmp(m, model) == 0;
}

TPhyMissile* MissileOf(const TEntity* e)
{
    TPhyObject* o = e ? EntityGetPhysics(e) : nullptr;
    return o && o->IsMissile() ? static_cast<TPhyMissile*>(o) : nullptr;
}

// Keeps the nearest hit of kit rays.
struct NearestHit : physkit::RayHitListener {
    // One listener can serve several casts in a row and then holds the nearest hit of them all.
    physkit::RayHit best;
    NearestHit() { best.distance = kNoHit; }
    void OnHit(const physkit::RayHit& h) override
    {
        if (h.distance < best.distance) best = h;
    }
};

// Where the segment from o along the unit u, L long, enters the sphere (c, r),
// in metres from o; 0 when it misses. The ray-sphere test works in units of the
// segment, so that only a sphere met within the segment counts.
float SegmentSphere(Vec3 c, float r, Vec3 o, Vec3 u, float length)
{
    // A missile that has not moved sweeps nothing, and the division below needs a positive length.
    // The negated form also turns NaN away.
    if (!(length > 0)) return 0;
    // The segment's end comes to lie at 1: with a length of 10, a sphere 5 ahead with radius 1
    // becomes one at 0.5 with radius 0.1.
    const Vec3 w = (c - o) * (1 / length);
    return RaySphere(w.x, w.y, w.z, r / length, 0, 0, 0, u.x, u.y, u.z, length);
}

// The candidate rule of the sweeps: the first answer of a frame with no hit
// yet, then only a nearer one.
struct Nearest {
    // Refers to the missile's own flag, so taking a candidate also marks the missile as collided,
    // which MustExplode reads later.
    uint32_t& collided;
    float best;
    TEntity* result = nullptr;

    bool Take(float answer, TEntity* candidate)
    {
        // An answer of 0 means a miss and is never taken. Starting without a hit, the answers 3, 5
        // and 2 are taken, refused and taken, which leaves the candidate at 2.
        const bool chosen = collided ? answer > 0 && answer < best : answer != 0;
        if (!chosen) return false;
        collided = 1;
        best = answer;
        result = candidate;
        return true;
    }
};

}  // namespace

// ---------------------------------------------------------------- the frame

physkit::Body* TPhyMissile::ShooterBody() const
{
    TPhyObject* o = shooter ? EntityGetPhysics(shooter) : nullptr;
    if (!o) return nullptr;
    // For a pod the hull is the body that counts, not the main body. FindHit compares ray hits
    // with it so as not to take the shooter for a target.
    return o->IsPod() ? static_cast<TPhyPod*>(o)->hull : o->MainBody();
}

void TPhyMissile::HitPod(TEntity* pod)
{
    float at[3];
    GetPosition(at);
    TPhyObject* o = EntityGetPhysics(pod);
    const uint8_t side = o && o->IsPod() ? static_cast<TPhyPod*>(o)->GetSideOfPoint(at) : 0;
    PodSetHitSide(pod, side);
    // The pod's script may delete or re-create it (this missile is held by
    // Update).
    const HeldEntity held(pod);
    // The shooter is named as attacker before the hit is told and cleared at the end, so the pod's
    // script can learn during the hit who fired.
    EntityNotify(pod, kNotifyAttacker, shooter, 0);
    if (held.Gone()) return;
    EntityNotifyValue(pod, kNotifyMissileHit, entity ? EntityGetDamage(entity) : 0, side);
    if (held.Gone()) return;
    // Remembered for the explosion: Deflagrate spares this pod the blast, and BuildExplosionEvent
    // reports it.
    if (entity) MissileSetHitEntity(entity, pod);
    EntityNotify(pod, kNotifyAttacker, nullptr, 0);
}

uint32_t TPhyMissile::Update()
{
    // The clock runs before the early returns, so the time since launch stays right for a missile
    // that does nothing else in this frame.
    clock += FrameTime();
    uint32_t result = 1;
    // An enabled network pose takes the place of the local flight, so neither steering nor a hit
    // test runs.
    if (netPose && netPose->enabled) return 0;
    if (state == kIdle) return 1;
    // What it hits is told, and scripts run that may delete or re-create any
    // entity, this missile's own (and with it this object) among them; the
    // shooter's name is traced after them.
    const HeldEntity self(entity), keepShooter(shooter);

    // One controller that reports a hit is enough for contact; a missile without controllers
    // counts as having none.
    noContact = 1;
    for (TPhyFlotationController* h : hover)
        if (h && h->IsHit() == 1) noContact = 0;
    const char* shooterName = shooter ? EntityGetName(shooter) : "";

    if (flags & kIsMine) {
        if (TEntity* hit = FindMineHit()) {
            TraceInfo("BOUM ! %s touché par %s", EntityGetName(hit), shooterName);
            if (EntityGetType(hit) == kEntityPod && EntityIsVisible(hit)) {
                EntityGetPhysics(hit)->DampSpeed(1.0f);
                HitPod(hit);
            }
        }
        // Once the missile's entity is gone this object may be gone as well, so this must be asked
        // before any member is read again.
        if (self.Gone()) return 0;
    } else {
        // The clock is in seconds and the waiting time in milliseconds: with 500, a missile
        // launched at 12.0 is still waiting at 12.4 and can home at 12.6.
        const bool locked = (flags & kIsLock) && (clock - launchTime) * 1000 > missileParams.TempsDAttenteLock;
        // Switched off in each locked frame; SteerToTarget switches it on again only if a turn is
        // needed, so an old orientation is not held once the target is lost.
        if (locked) homingDrag->enabled = 0;
        for (TPhyFlotationController* h : hover)
            if (h) h->SetMeasuredDistance(0);
        if (locked && !noContact && target) {
            TraceInfo("Updating Propulsion");
            result = SteerToTarget() & 1;
        }
        if (flags & kIsFloat) {
            // Comparing with the current state sends each signal once per change of contact and
            // not in every frame.
            if (noContact && state != kFlyingNoContact) {
                state = kFlyingNoContact;
                result &= Signal(2);
            } else if (!noContact && state != kFlying) {
                state = kFlying;
                result &= Signal(1);
            }
            float local[3];
            GetLocalSpeedKmh(local);
            // When the missile moves too fast along its own z axis, the controllers receive
            // HauteurFlottaison as their measured distance in place of the 0 set above.
            if (std::fabs(local[2]) > missileParams.VitesseMaxVerticale && state == kFlying)
                for (TPhyFlotationController* h : hover)
                    if (h) h->SetMeasuredDistance(missileParams.flotation.HauteurFlottaison);
        }

        GetPosition(currentPosition);
        if (TEntity* hit = FindHit()) {
            TraceInfo("BOUM ! %s touché par %s", EntityGetName(hit), shooterName);
            // FindHit passes on only an entity that has a physics object, which is used here
            // without a test.
            TPhyObject* o = EntityGetPhysics(hit);
            o->DampSpeed(missileParams.object.CoefChocConstant);
            if (EntityGetType(hit) == kEntityPod) {
                HitPod(hit);
            } else {
                TEventObject* event = EntityGetEvent(hit);
                // Apart from pods, only entities of a falling objects event marked as destroyable
                // are told of damage at this point.
                if (event && event->kind == kEventFallingObjects &&
                    static_cast<TEventFallingObjects*>(event)->touch.flagDestroyable)
                    EntityNotifyValue(hit, kNotifyDamage, entity ? EntityGetDamage(entity) : 0, 0);
            }
        }
        if (self.Gone()) return 0;
        // FindHit may have drawn currentPosition back to the point of impact, so the next sweep
        // starts there and leaves no gap.
        std::memcpy(previousPosition, currentPosition, sizeof previousPosition);
    }

    // The state test keeps the explosion from being signalled a second time.
    if (MustExplode() && state != kExploding) {
        state = kExploding;
        // The explosion may delete this object, so only the local result is used afterwards.
        result &= Signal(3);
    }
    return result;
}

uint32_t TPhyMissile::SteerToTarget()
{
    TPhyObject* t = target ? EntityGetPhysics(target) : nullptr;
    if (!t) return 0;
    float at[3];
    t->GetPosition(at);
    RwMatrix m;
    GetMatrix(&m);
    const Vec3 X{m.right.x, m.right.y, m.right.z}, Y{m.up.x, m.up.y, m.up.z}, Z{m.at.x, m.at.y, m.at.z};
    const Vec3 d = physkit::Normalized(V(at) - Vec3{m.pos.x, m.pos.y, m.pos.z});
    // The nose points along -Y, so a positive product means that the target lies behind. The flag
    // makes FindHit, later in the same Update, report the target as hit.
    if (physkit::Dot(d, Y) > 0) {
        TraceInfo("Le missile a dépassé la target, il explose");
        passedTarget = 1;
        return 1;
    }
    if (accelerateValue) accelerateValue->SetValue(missileParams.VitesseMax * missileParams.VitesseMax);

    // The part along Z is dropped, so the missile turns only about its own Z axis and does not
    // pitch toward the target.
    Vec3 q = X * physkit::Dot(d, X) + Y * physkit::Dot(d, Y);
    if (physkit::Length(q) < 0.00001f) {
        TraceInfo("La projection est nulle, le pod va pas crasher!");
        return 0;
    }
    q = physkit::Normalized(q);
    // This is the cosine of the angle between the nose and the wanted direction. Below 0.01
    // degrees there is nothing to correct, and the drag stays off.
    const float along = std::fabs(physkit::Dot(q, Y));
    if (!(along < CosDeg(0.01f))) return 1;
    // A smaller cosine is a larger angle: a target 85 degrees off gives 0.087, below the 0.174 of
    // 80 degrees, and is cut back to 80 on the side that X points to.
    if (along < CosDeg(kMaxTurn)) {
        // The nose turns no further than the limit from where it points (-y).
        TraceInfo("angle max atteint");
        const float sign = physkit::Dot(q, X) >= 0 ? 1.0f : -1.0f;
        q = physkit::Normalized(Y * -CosDeg(kMaxTurn) + X * (sign * SinDeg(kMaxTurn)));
    }
    const Vec3 newY = -q;
    // Y cross Z gives X, so the axes stay right-handed and Z is unchanged.
    const Vec3 newX = physkit::Cross(newY, Z);
    RwMatrix turned = m;
    turned.right = {newX.x, newX.y, newX.z};
    turned.up = {newY.x, newY.y, newY.z};
    homingDrag->SetTargetOrientation(MatrixQuat(&turned));
    homingDrag->enabled = 1;
    return 1;
}

TEntity* TPhyMissile::FindHit()
{
    physkit::Body* shooterBody = ShooterBody();
    const Vec3 from = V(previousPosition);
    const Vec3 span = V(currentPosition) - from;
    const float length = physkit::Length(span);
    const Vec3 u = physkit::Normalized(span);
    const int32_t damage = entity ? EntityGetDamage(entity) : 0;

    TPhyMissileHitRecord local{};
    // Without a shared record the results go to a local one, so the code below need not tell the
    // two cases apart.
    TPhyMissileHitRecord& record = hitRecord ? *hitRecord : local;
    auto keep = [&](const physkit::RayHit& h) {
        Put(record.point, h.point);
        record.body = h.body;
        record.report[0] = h.extra[0];
        record.report[1] = h.extra[1];
        record.distance = h.distance;
        hitFound = 1;
    };
    if (CurrentTrackCollisionWorld() && probe) {
        TPhyProbeHit h;
        // The track is asked first, and the objects are tested only if the path does not meet it.
        if (probe->Test(previousPosition, currentPosition, &h, 0)) {
            hitFound = 1;
            Put(record.point, from + span * h.fraction);
            record.body = h.part;
            record.report[0] = record.report[1] = 0;
            // The fraction is turned into a distance: 0.25 of an 8 m path gives 2. A hit right at
            // the start counts as 0.01.
            record.distance = std::fmax(h.fraction * length, kMinHitDistance);
            if (h.kind == kUpPart) collided = 1;
        } else {
            NearestHit nearest;
            ForEachEntity(TEntityList::Objets, [&](TEntity* e) {
                TPhyObject* o = EntityGetPhysics(e);
                if (!o || !o->IsCollisionEnabled() || !EntityTestsMissileHits(e)) return;
                ForEachValue<physkit::Body>(o->bodies, [&](physkit::Body* b) {
                    if (b) b->CastRay(from, u, length, &nearest);
                });
                // The listener is shared by all objects of the loop, so the last record kept is
                // that of the nearest hit overall.
                if (nearest.best.distance != kNoHit) keep(nearest.best);
            });
        }
    } else if (environment) {
        NearestHit nearest;
        environment->CastRay(from, u, length, &nearest);
        if (nearest.best.distance != kNoHit) keep(nearest.best);
    }

    // The flag may still be set from an earlier frame. An infinite best distance then lets the
    // first real answer through.
    Nearest pick{collided, std::numeric_limits<float>::infinity()};
    std::vector<TEntity*> damaged;
    if (hitFound) {
        physkit::Body* b = record.body;
        if (b && b != shooterBody) {
            collided = 1;
            // The ray's hit sets the mark to beat: the pods, missiles and atomics below replace it
            // only if they are nearer.
            pick.best = record.distance;
            // A body with "_Object" in its name is not looked up as an entity; it only slows the
            // missile, unless that is a SmokeMissile.
            if (std::strstr(b->GetName(), "_Object")) {
                if (!IsModel(entity, "SmokeMissile")) DampSpeed(1.0f);
            } else if (TEntity* e = FindEntity(b->GetName())) {
                damaged.push_back(e);
                pick.result = e;
            }
        }
        // The missile is put back to the point of impact, so that a following explosion is centred
        // there and not at the end of the frame's path.
        Put(currentPosition, from + u * record.distance);
        RwMatrix m;
        GetMatrix(&m);
        m.pos = {currentPosition[0], currentPosition[1], currentPosition[2]};
        SetMatrix(&m);
    }
    if (passedTarget) {
        pick.result = target;
        collided = 1;
        passedTarget = 0;
    }

    const float range = missileParams.HitRange;
    ForEachEntity(TEntityList::Pods, [&](TEntity* pod) {
        if (pod == shooter || !EntityIsVisible(pod)) return;
        pick.Take(SegmentSphere(EntityPosition(pod), range, from, u, length), pod);
    });
    ForEachShownMissileDo([&](TEntity* other) {
        if (other == entity) return;
        TPhyMissile* m = MissileOf(other);
        // Missiles of the same shooter do not hit one another, but that shooter's mines can be
        // hit.
        if (!m || (m->shooter == shooter && !(m->flags & kIsMine))) return;
        // The other missile is marked as well, so its own MustExplode sees the collision.
        if (pick.Take(SegmentSphere(EntityPosition(other), range, from, u, length), other)) m->collided = 1;
    });
    ForEachValue<TPhyMissileHitAtomic>(hitAtomics, [&](TPhyMissileHitAtomic* a) {
        if (!a->active || !a->atomic) return;
        // The sphere may be out of date after the geometry has changed, so it is renewed before
        // its centre is moved to world space.
        if (a->atomic->interpolator.flags & rpINTERPOLATORDIRTYSPHERE) RpAtomicUpdateBoundingSphere(a->atomic);
        RwVector3 centre = a->atomic->boundingSphere.center;
        if (RwFrame* frame = RpAtomicGetFrame(a->atomic))
            RwVector3TransformPoints(&centre, &centre, 1, RwFrameGetWorldMatrix(frame));
        if (pick.Take(SegmentSphere(V(&centre.x), a->atomic->boundingSphere.radius, from, u, length), a->entity))
            damaged.push_back(a->entity);
    });

    hitFound = 0;
    return TellDamage(damaged, damage, pick.result && EntityGetPhysics(pick.result) ? pick.result : nullptr);
}

TEntity* TPhyMissile::TellDamage(const std::vector<TEntity*>& hits, int32_t damage, TEntity* chosen)
{
    if (hits.empty()) return chosen;
    // Each notification may run scripts that delete or re-create any entity:
    // all of them are held until the last is told.
    const HeldEntity self(entity), held(chosen);
    std::vector<HeldEntity> told;
    // The room is reserved first, so no hold has to be moved while the list is filled.
    told.reserve(hits.size());
    for (TEntity* e : hits) told.emplace_back(e);
    for (size_t i = 0; i < hits.size(); ++i) {
        if (told[i].Gone()) continue;
        EntityNotifyValue(hits[i], kNotifyDamage, damage, 0);
        // With its own entity gone the missile may be deleted, so the remaining entities are not
        // told and the caller gets no hit.
        if (self.Gone()) return nullptr;
    }
    return held.Gone() ? nullptr : chosen;
}

TEntity* TPhyMissile::FindMineHit()
{
    const Vec3 at = V(previousPosition);
    const float r2 = missileParams.HitRange * missileParams.HitRange;
    // Any answer within range is below this start value. With a HitRange of 3 the limit is 9 and
    // the start 10: an entity 2 away answers 4 and is taken, one 4 away has 16 and answers 0.
    Nearest pick{collided, r2 + 1};
    std::vector<TEntity*> damaged;
    auto squared = [&](const TEntity* e) {
        const Vec3 d = EntityPosition(e) - at;
        const float d2 = physkit::Dot(d, d);
        return d2 > r2 ? 0.0f : d2;
    };
    ForEachEntity(TEntityList::Pods, [&](TEntity* pod) {
        if (EntityIsDead(pod) || !EntityIsVisible(pod)) return;
        pick.Take(squared(pod), pod);
    });
    ForEachShownMissileDo([&](TEntity* other) {
        if (other == entity) return;
        TPhyMissile* m = MissileOf(other);
        // Mines do not set each other off, and idle missiles do not count.
        if (!m || (m->flags & kIsMine) || m->state == kIdle) return;
        if (pick.Take(squared(other), other)) m->collided = 1;
    });
    ForEachEntity(TEntityList::Objets, [&](TEntity* object) {
        if (object == shooter) return;
        if (pick.Take(squared(object), object)) damaged.push_back(object);
    });

    TEntity* chosen = pick.result;
    if (clock - launchTime < kMineShooterGrace && chosen && chosen == shooter) {
        // Taking the candidate had set the flag, which must be cleared again or MustExplode would
        // set the mine off under its shooter.
        collided = 0;
        chosen = nullptr;
    } else if (!chosen || IsModel(entity, "SmokeMissile") || !EntityGetPhysics(chosen)) {
        // Only the entity is withheld. The collided flag stays, so the mine can still explode.
        chosen = nullptr;
    }
    return TellDamage(damaged, entity ? EntityGetDamage(entity) : 0, chosen);
}

// ---------------------------------------------------------------- the end

uint32_t TPhyMissile::MustExplode()
{
    float p[3];
    GetPosition(p);
    // A range or lifetime of 0 means no limit. With a TempsDeVieMaximum of 5000, a missile
    // launched at 10 s explodes once the clock passes 15 s.
    bool explode = missileParams.Portee != 0 && physkit::Length(V(p) - V(rangeOrigin)) > missileParams.Portee;
    if (!explode)
        explode = missileParams.TempsDeVieMaximum != 0 && (clock - launchTime) * 1000 > missileParams.TempsDeVieMaximum;
    if (!explode) explode = collided && missileParams.FlagSurviveToCollision == 0;
    if (!explode) return 0;
    // The collision is used up by the explosion that it causes; a missile that survives collisions
    // keeps the flag.
    collided = 0;
    return 1;
}

void TPhyMissile::Deflagrate()
{
    float here[3];
    GetPosition(here);
    // The pod hit directly has already been told of its damage in HitPod and is left out of the
    // blast.
    TEntity* hitEntity = entity ? MissileGetHitEntity(entity) : nullptr;
    const float radius = missileParams.DeflagRayonDAction;
    // The blast's damage runs the pods' scripts: it stops once one deleted
    // this missile's entity (held by Signal).
    ForEachEntity(TEntityList::Pods, [&](TEntity* pod) {
        if (entity && EntityIsGone(entity)) return;
        TPhyObject* o = EntityGetPhysics(pod);
        if (!o || !o->IsPod() || !EntityIsVisible(pod) || pod == hitEntity) return;
        float there[3];
        o->GetPosition(there);
        float d[3] = {there[0] - here[0], there[1] - here[1], there[2] - here[2]};
        const float r = physkit::Length(V(d));
        if (!(r < radius)) return;
        // The effect falls off in a straight line: with a radius of 20, a pod at 5 gets 0.75 of
        // the push and of the intensity, and one at the edge gets nothing.
        const float k = 1 - r / radius;
        static_cast<TPhyPod*>(o)->Repulse(d, k * missileParams.DeflagRepulsionIntensite, missileParams.DeflagDuree);
        EntityNotifyValue(pod, kNotifyAddLife, WholeNumber(k * missileParams.DeflagIntensite), 0);
    });
}

void TPhyMissile::BuildExplosionEvent(uint8_t record[24])
{
    // Bytes that are not filled below stay 0: the event kind is at 1, the missile's name key at 8
    // to 15 and the hit value at 16 to 23, both with the low byte first on any machine.
    std::memset(record, 0, 24);
    record[1] = kExplosionEvent;
    const uint64_t key = NameKey(0, entity ? EntityGetName(entity) : "");
    for (int i = 0; i < 8; ++i) record[8 + i] = uint8_t(key >> (8 * i));
    int64_t value = 0;
    if (TEntity* hit = entity ? MissileGetHitEntity(entity) : nullptr) {
        const char* pattern = EntityGetFlags(hit) & kEntityFlagNetwork ? "POD_NET" : "Player";
        // The shift leaves four low bits for the number in the pod's name: damage 5 on "Player3"
        // gives 80 + 3 = 83. It is done unsigned so that a negative damage shifts without
        // undefined behaviour.
        const auto damage = int32_t(uint32_t(EntityGetDamage(entity)) << 4);
        value = int64_t(damage) + NumberAfter(EntityGetName(hit), pattern);
    }
    for (int i = 0; i < 8; ++i) record[16 + i] = uint8_t(uint64_t(value) >> (8 * i));
}

uint32_t TPhyMissile::Signal(uint32_t event)
{
    switch (event) {
    case 1:
        // Back in contact, the missile is carried by its hover controllers and the thrust of the
        // jump ends.
        thrust->on = 0;
        SetHovering(1);
        return 1;
    case 2:
        // Without the marker, losing contact changes neither thrust nor hovering.
        if (missileParams.marker) {
            thrust->direction[0] = missileParams.JumpGraviteDirectionDefautX;
            thrust->direction[1] = missileParams.JumpGraviteDirectionDefautY;
            thrust->direction[2] = missileParams.JumpGraviteDirectionDefautZ;
            thrust->on = 1;
            SetHovering(0);
        }
        return 1;
    case 3: {
        // The blast and the missile's script may delete or re-create this
        // missile's entity, and with it this object.
        const HeldEntity self(entity);
        Deflagrate();
        if (self.Gone()) return 0;
        // The missile of a network shooter only ends its remote control; any other is taken off
        // the launched list and its explosion is sent out.
        if (shooter && (EntityGetFlags(shooter) & kEntityFlagNetwork)) {
            StopNetworkControl();
        } else {
            LaunchedMissileRemove(NameKey(0, entity ? EntityGetName(entity) : ""));
            uint8_t record[24];
            BuildExplosionEvent(record);
            NetworkAddEvent(record);
        }
        if (entity) MissileRunScriptFnc1(entity);
        if (self.Gone()) return 0;
        homingDrag->enabled = 0;
        EnableCollision(0);
        SetSimulationActive(0);
        // Idle makes the following Updates return early, so the missile neither flies nor explodes
        // again in this state.
        state = kIdle;
        return 0;
    }
    default:
        return 0;
    }
}
