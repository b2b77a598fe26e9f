/*
 * Shadows attached entities with phantom copies and, when collisions are switched on, notifies an
 * entity found inside one of those copies. AttachEntity builds a copy and files entity and copy at
 * the same position of two lists, attached and phantoms, which the pair lookups walk in step.
 * While the event is active, Update polls the phantoms and queues intruders in waiting.
 * EnableCollisions, called directly or through SwitchCollisions, passes the flag to the attached
 * entities and, when switching on, deals with one queued intruder.
 */
#include "physics/events/TEventAlternateCollision.h"

#include <string>

#include "BuiltName.h"
#include "game/core/WholeNumber.h"
#include "physics/calls/GameCore.h"
#include "physics/objects/TPhyObject.h"
#include "rwcore.h"

namespace {

TPtrListNode* FindNode(const TPtrList& list, const void* value)
{
    for (TPtrListNode* n = list.head; n; n = n->next)
        if (n->value == value) return n;
    return nullptr;
}

}  // namespace

TEventAlternateCollision::TEventAlternateCollision(const char* n, TEntity* o, uint8_t m)
    : TEventObject(n, kEventAlternateCollision), owner(o), mode(m)
{
}

TEventAlternateCollision::~TEventAlternateCollision() { Release(); }

void TEventAlternateCollision::Release()
{
    // The entities are unhooked first, because the list cleared next is what tells which of them
    // point back to this event.
    ForEachValue<TEntity>(attached, [](TEntity* e) { EntitySetEvent(e, nullptr); });
    attached.Clear();
    waiting.Clear();
    // Each copy is off the list before the entity manager deletes it.
    while (TPtrListNode* p = phantoms.head) {
        const std::string copy = EntityGetName(static_cast<TEntity*>(p->value));
        phantoms.Remove(p);
        DeleteRaceEntity(copy.c_str());
    }
}

// Takes both nodes of one pair out together, so the two lists stay the same length and in the same
// order. The copy's name is saved before its node is unlinked, since the deletion goes by name.
void TEventAlternateCollision::DropPair(TPtrListNode* a, TPtrListNode* p)
{
    const std::string copy = EntityGetName(static_cast<TEntity*>(p->value));
    attached.Remove(a);
    phantoms.Remove(p);
    DeleteRaceEntity(copy.c_str());
}

// Handles either half of a pair. If the original goes, its copy is deleted with it; if the copy
// goes, the original is only unhooked.
void TEventAlternateCollision::ForgetEntity(TEntity* entity)
{
    if (owner == entity) owner = nullptr;
    waiting.RemoveValue(entity);
    TPtrListNode* a = attached.head;
    TPtrListNode* p = phantoms.head;
    while (a && p && a->value != entity && p->value != entity) a = a->next, p = p->next;
    if (!a || !p) return;
    if (a->value == entity) {
        DropPair(a, p);
        return;
    }
    // The copy goes: its entity is attached no more.
    EntitySetEvent(static_cast<TEntity*>(a->value), nullptr);
    attached.Remove(a);
    phantoms.Remove(p);
}

void TEventAlternateCollision::ReInit()
{
    while (attached.head) DetachEntity(static_cast<TEntity*>(attached.head->value));
    // Must come before Stop, because EnableCollisions returns at once when the event is inactive
    // and would leave the old flag in place.
    EnableCollisions(0);
    if (active) Stop();
}

uint32_t TEventAlternateCollision::AttachEntity(TEntity* entity)
{
    if (!entity) return 0;
    const std::string copyName = BuiltName(std::string(EntityGetName(entity)) + "_Phantom");
    TEntity* copy = CreateRaceEntity(EntityGetType(entity), copyName.c_str(), EntityGetModelName(entity),
                                     EntityGetSecondName(entity), EntityGetFlags(entity));
    TPhyObject* copyPhysics = copy ? EntityGetPhysics(copy) : nullptr;
    if (!copyPhysics) return 0;

    // The copy starts exactly where the entity stands, and is placed before its body becomes a
    // phantom.
    if (TPhyObject* own = EntityGetPhysics(entity)) {
        RwMatrix pose;
        own->GetMatrix(&pose);
        copyPhysics->SetMatrix(&pose);
    }
    // The kit keeps the set of intruding cores, counts still bodies as intruders
    // and forgets a body half a second after it has left.
    physkit::PhantomTemplate t;
    t.keepIntrudingCores = true;
    t.keepIntrudingBodies = false;
    t.watchImmobile = true;
    t.enterDepth = 0;
    t.exitDelay = 0.5f;
    if (physkit::Body* body = copyPhysics->MainBody()) body->ConvertToPhantom(t, nullptr);
    copyPhysics->EnableCollision(1);
    copyPhysics->SetSimulationActive(1);
    EntitySetEvent(copy, this);

    // The entity takes over the event's current collision state, so one attached between two
    // switches matches the others.
    if (TPhyObject* own = EntityGetPhysics(entity)) own->EnableCollision(int32_t(collisionsEnabled));
    // Both appends belong together: the position in the lists is the only link between an entity
    // and its copy.
    attached.Append(entity);
    phantoms.Append(copy);
    EntitySetEvent(entity, this);
    return 1;
}

uint32_t TEventAlternateCollision::DetachEntity(TEntity* entity)
{
    TPtrListNode* a = attached.head;
    TPtrListNode* p = phantoms.head;
    while (a && p && a->value != entity) a = a->next, p = p->next;
    if (!a || !p) return 0;
    EntitySetEvent(entity, nullptr);
    DropPair(a, p);
    return 1;
}

// Flips the state and returns 1 only if that turned collisions on and a waiting entity with a
// physical object was found.
uint32_t TEventAlternateCollision::SwitchCollisions()
{
    if (!active) return 0;
    return EnableCollisions(collisionsEnabled ? 0 : 1);
}

// Handles at most one waiting entity per call; the others stay queued for later calls. Entries
// without a physical object are skipped but not removed.
uint32_t TEventAlternateCollision::EnableCollisions(uint32_t flag)
{
    if (!active) return 0;
    collisionsEnabled = flag;
    ForEachValue<TEntity>(attached, [flag](TEntity* e) {
        if (TPhyObject* o = EntityGetPhysics(e)) o->EnableCollision(int32_t(flag));
    });
    if (!flag) return 0;

    TPtrListNode* first = waiting.head;
    while (first && !EntityGetPhysics(static_cast<TEntity*>(first->value))) first = first->next;
    if (!first) return 0;
    auto* e = static_cast<TEntity*>(first->value);
    // Such a mode only reports that somebody is waiting. The entity stays queued, so it can be
    // reported again.
    if (mode > kDamage) return 1;
    // Off the list before it is told: its script may delete it, or the event.
    waiting.Remove(first);
    Hold hold(this);
    switch (mode) {
    case kKill:
        EntityNotify(e, kNotifyKill, nullptr, 0);
        break;
    case kCrash:
        EntityNotify(e, kNotifyCrash, nullptr, 0);
        break;
    default: {
        const float speed = EntityGetPhysics(e)->GetSpeedKmh();
        // At 100 km/h, with a multiplier of 2 and a base damage of 10, the impact is 100 * 2 + 10
        // = 210.
        const float d = speed * float(EntityGetDamageMult(e)) + float(EntityGetDamage(e));
        EntityNotifyValue(e, kNotifyImpact, WholeNumber(d), 0);
        break;
    }
    }
    return 1;
}

void TEventAlternateCollision::Update()
{
    if (!active) return;
    ForEachValue<TEntity>(phantoms, [this](TEntity* copy) {
        TPhyObject* o = EntityGetPhysics(copy);
        physkit::Body* phantom = o ? o->MainBody() : nullptr;
        if (!phantom) return;
        const std::vector<physkit::Core*>& cores = phantom->GetIntrudingCores();
        for (size_t i = cores.size(); i-- > 0;) {
            if (!cores[i]) continue;
            TEntity* e = FindEntity(cores[i]->GetBody()->GetName());
            // An entity that stays inside a phantom over many updates, or touches several
            // phantoms, is queued only once.
            if (e && !FindNode(waiting, e)) waiting.Append(e);
        }
    });
}
