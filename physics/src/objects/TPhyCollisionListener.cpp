#include "physics/objects/TPhyCollisionListener.h"

#include <cmath>
#include <cstring>

#include "HeldEntity.h"
#include "NameNumber.h"
#include "game/core/WholeNumber.h"
#include "game/core/Trace.h"
#include "physics/calls/GameCore.h"
#include "physics/calls/NetPlay.h"
#include "physics/calls/Presentation.h"
#include "physics/events/TEventFallingObjects.h"
#include "physics/events/TEventForceField.h"
#include "physics/missile/TPhyMissile.h"
#include "physics/objects/TPhyObjectListener.h"
#include "physics/pod/TPhyPod.h"
#include "physics/track/TPhyTrack.h"
#include "Touched.h"

namespace {

constexpr float kKmh = 3.6f;
constexpr uint8_t kFlagEvent = 6;
// The network game variants in which a flag passes from pod to pod.
constexpr int32_t kFlagGame = 3, kFoxGame = 4;

const TPhyPartInfo* Info(physkit::Body* body)
{
    return body ? static_cast<const TPhyPartInfo*>(body->GetClientData()) : nullptr;
}

bool EndsWith(const char* text, const char* tail)
{
    const size_t n = std::strlen(text), m = std::strlen(tail);
    return n >= m && std::strcmp(text + n - m, tail) == 0;
}

TPhyPod* PodOf(const TEntity* e)
{
    TPhyObject* o = e ? EntityGetPhysics(e) : nullptr;
    return o && o->IsPod() ? static_cast<TPhyPod*>(o) : nullptr;
}

// This station holds the flag in a flag game and its pod touched another
// station's: the flag goes to that station.
void PassFlag(TEntity* a, TEntity* b)
{
    const int32_t variant = NetworkGetGameVariant();
    if ((variant != kFlagGame && variant != kFoxGame) || NetworkGetFlagProtectionTime() > 0 || !NetworkHoldsFlag())
        return;
    TEntity* player1 = Player1Entity();
    int32_t station;
    if (a == player1)
        station = NumberAfter(EntityGetName(b), "POD_NET");
    else if (b == player1)
        station = NumberAfter(EntityGetName(a), "POD_NET");
    else
        return;
    uint8_t record[24] = {};
    record[1] = kFlagEvent;
    std::memcpy(record + 8, &station, 4);
    NetworkAddEvent(record);
    NetworkSetFlagHolder(station);
    NetworkSetHoldsFlag(0);
    NetworkPauseFlagClock();
    TraceInfo("I lose the flag");
}

// The two entities of a report, held for the whole of it: any notification
// may run scripts that delete or re-create either, and the report stops once
// one of them is gone.
struct HeldPair {
    HeldEntity a, b;
    bool Gone() const { return a.Gone() || b.Gone(); }
};

// The reaction of pod entity e (physical pod p) to touching `other` (entity
// or null) through its body `otherBody`; false when a script deleted either.
bool PodContact(TEntity* e, TPhyPod* p, TEntity* other, physkit::Body* otherBody, const physkit::CollisionReport& r,
                float speed, bool mayPassFlag, const HeldPair& held)
{
    if (PodIsModuleActive(e)) PodCancelModule(e);
    if (held.Gone()) return false;
    const uint8_t side = p->GetSideOfPoint(&r.point.x);
    PodSetHitSide(e, side);
    p->SignalShock();

    int32_t impact = 0;
    if (!other) {
        if (EndsWith(otherBody->GetName(), "_Object")) {
            TPhyTrack* track = CurrentTrackPhysics();
            const TPhyPartInfo* info = Info(otherBody);
            physkit::Body* part = track && info ? track->FindPartByKey(info->key) : nullptr;
            const TPhyPartInfo* partInfo = Info(part);
            if (track)
                p->ImpactSlowdown(r.normal.x, r.normal.y, r.normal.z, 0, track->params.CoefChocConstant,
                                  track->params.CoefChocAngle);
            if (partInfo && partInfo->code) {
                const uint8_t touchedBefore = EntitySetTouching(e);
                if (p->airborne && !touchedBefore) {
                    TEventObject* event = EntityGetEvent(e);
                    if (EntityIsInEvent(e) && event && event->kind == kEventJump) {
                        auto* jump = static_cast<TEventJump*>(event);
                        jump->RemoveEntity(e);
                        jump->InsertEntity(e);
                    } else {
                        p->SignalCrash(nullptr);
                    }
                    if (held.Gone()) return false;
                }
            }
        }
        impact = WholeNumber(speed);
    } else {
        if (TPhyObject* o = EntityGetPhysics(other))
            p->ImpactSlowdown(r.normal.x, r.normal.y, r.normal.z, 0, o->params.CoefChocConstant,
                              o->params.CoefChocAngle);
        // A missile does its damage with its blast.
        const uint8_t type = EntityGetType(other);
        if (type != kEntityMissile)
            impact = WholeNumber(float(EntityGetImpactFactor(other)) * speed + float(EntityGetImpactConstant(other)));
        if (type == kEntityPod) {
            EntityNotify(e, kNotifyAttacker, other, 0);
            if (held.Gone()) return false;
            if (mayPassFlag) PassFlag(e, other);
        }
    }
    EntityNotifyValue(e, kNotifyImpact, impact, side);
    if (held.Gone()) return false;
    EntityNotify(e, kNotifyAttacker, nullptr, 0);
    return !held.Gone();
}

// A missile's hit flag, unless it floats and grazes a "_down" part.
void MissileContact(TEntity* e, physkit::Body* otherBody)
{
    if (!e || EntityGetType(e) != kEntityMissile) return;
    TPhyObject* o = EntityGetPhysics(e);
    if (!o || !o->IsMissile()) return;
    auto* m = static_cast<TPhyMissile*>(o);
    if ((m->flags & TPhyMissile::kIsFloat) && std::strstr(otherBody->GetName(), "_down")) return;
    m->collided = 1;
}

bool TouchFallingObject(TEntity* e)
{
    if (!e || !EntityGetPhysics(e)) return false;
    TEventObject* event = EntityGetEvent(e);
    if (!event || event->kind != kEventFallingObjects) return false;
    static_cast<TEventFallingObjects*>(event)->TouchObject(e);
    return true;
}

}  // namespace

void NotifyTouched(TEntity* e, TEntity* other)
{
    if (!e) return;
    // Held: the field is put back only on an entity still in memory.
    TEntity* before = EntityGetOther(e);
    const HeldEntity keep(before);
    EntitySetOther(e, other);
    EntityNotify(e, kNotifyTouched, nullptr, 0);
    EntitySetOther(e, before);
}

void TPhyCollisionListener::PostCollision(const physkit::CollisionReport& r)
{
    physkit::Body* a = r.bodies[0];
    physkit::Body* b = r.bodies[1];
    if (!a || !b) return;
    const float speed = std::fabs(physkit::Dot(r.normal, r.relativeVelocity)) * kKmh;
    const TPhyPartInfo* ia = Info(a);
    const TPhyPartInfo* ib = Info(b);
    TEntity* ea = ia ? FindEntityByKey(ia->key) : nullptr;
    TEntity* eb = ib ? FindEntityByKey(ib->key) : nullptr;
    // The part infos and bodies of an entity stay with it while it is held;
    // the watched key is read before the scripts run.
    const bool watched = (ia && ia->key == watchedKey) || (ib && ib->key == watchedKey);
    const HeldPair held{HeldEntity(ea), HeldEntity(eb)};

    NotifyTouched(ea, eb);
    if (held.Gone()) return;
    NotifyTouched(eb, ea);
    if (held.Gone()) return;
    if (watched) CameraOnEvent(1, speed);

    bool on = true;
    if (TPhyPod* p = PodOf(ea))
        on = PodContact(ea, p, eb, b, r, speed, true, held);
    else if (TPhyPod* q = PodOf(eb))
        on = PodContact(eb, q, ea, a, r, speed, false, held);
    if (!on) return;

    MissileContact(ea, b);
    MissileContact(eb, a);

    if (!TouchFallingObject(ea)) TouchFallingObject(eb);
}
