/*
 * Applies one shared force field to a set of entities. InsertEntity filters by type mask, adds a
 * controller to the entity's physical object under the event's name, and lists the entity; the
 * other methods use that name to find the controller again. The setters store the new value and
 * then pass it to the listed entities, so present and future members agree. Start and Stop switch
 * the controllers without changing who is listed.
 */
#include "physics/events/TEventForceField.h"

#include "physics/calls/GameCore.h"
#include "physics/objects/TPhyObject.h"

namespace {

TPtrListNode* FindNode(const TPtrList& list, const void* value)
{
    for (TPtrListNode* n = list.head; n; n = n->next)
        if (n->value == value) return n;
    return nullptr;
}

}  // namespace

// The settings are only stored here; they reach a physical object when InsertEntity passes them
// on.
TEventForceField::TEventForceField(const char* n, TEntity* o, float force, float speed, uint32_t central, float x,
                                   float y, float z, uint32_t m)
    : TEventObject(n, kEventForceField),
      owner(o),
      mask(m),
      forceValue(force),
      establishSpeed(speed),
      flagDirectionCentral(central),
      direction{x, y, z}
{
}

TEventForceField::~TEventForceField() { Release(); }

// Takes the field off the bodies before the list is cleared, since the list is the only way back
// to them. A second call finds an empty list and does nothing.
void TEventForceField::Release()
{
    ForEachValue<TEntity>(entities, [this](TEntity* e) {
        if (TPhyObject* o = EntityGetPhysics(e)) o->RemoveForceField(name);
        EntitySetEvent(e, nullptr);
    });
    entities.Clear();
}

// The entity's controllers go with its physical object.
void TEventForceField::ForgetEntity(TEntity* e)
{
    if (owner == e) owner = nullptr;
    entities.RemoveValue(e);
}

void TEventForceField::Start()
{
    ForEachValue<TEntity>(entities, [this](TEntity* e) {
        if (TPhyObject* o = EntityGetPhysics(e)) o->SetForceFieldActive(name, 1);
    });
    active = 1;
}

void TEventForceField::Stop()
{
    ForEachValue<TEntity>(entities, [this](TEntity* e) {
        if (TPhyObject* o = EntityGetPhysics(e)) o->SetForceFieldActive(name, 0);
    });
    active = 0;
}

void TEventForceField::ReInit()
{
    if (active) Stop();
}

// Type 1 needs the pod bit, type 6 the missile bit and type 0 the track object bit. Other types
// are refused whatever the mask, and so is null.
uint32_t TEventForceField::ControlEntityWithMask(const TEntity* e) const
{
    if (!e) return 0;
    const uint8_t type = EntityGetType(e);
    return ((mask & kMaskPods) && type == 1) || ((mask & kMaskMissiles) && type == 6) ||
                   ((mask & kMaskTrackObjects) && type == 0)
               ? 1
               : 0;
}

// The result tells whether the mask lets the entity through, not whether a field was added: an
// entity without a physical object can return 1 and is not listed.
uint32_t TEventForceField::InsertEntity(TEntity* e)
{
    const uint32_t passes = ControlEntityWithMask(e);
    TPhyObject* o = passes ? EntityGetPhysics(e) : nullptr;
    if (o) {
        o->AddForceField(name, forceValue, establishSpeed, flagDirectionCentral, direction[0], direction[1],
                         direction[2]);
        EntitySetEvent(e, this);
        entities.Append(e);
    }
    return passes;
}

// Goes by the list, not the mask, so an entity can still be removed after the mask has changed.
// Returns 0 if it is not listed.
uint32_t TEventForceField::RemoveEntity(TEntity* e)
{
    TPtrListNode* n = FindNode(entities, e);
    if (!n) return 0;
    if (TPhyObject* o = EntityGetPhysics(e)) o->RemoveForceField(name);
    EntitySetEvent(e, nullptr);
    entities.Remove(n);
    return 1;
}

// Only takes entities out. Those that a wider mask would now let in must be inserted again.
void TEventForceField::SetForceFieldMask(uint32_t newMask)
{
    mask = newMask;
    // The first refused node is always its entity's first entry, the one
    // RemoveEntity unlinks.
    for (;;) {
        // The search restarts at the head after each removal, because the node it stood on has
        // just been unlinked.
        TPtrListNode* n = entities.head;
        while (n && ControlEntityWithMask(static_cast<TEntity*>(n->value))) n = n->next;
        if (!n) break;
        RemoveEntity(static_cast<TEntity*>(n->value));
    }
}

// The value is stored first because the loop reads it from the member, as later insertions do.
void TEventForceField::SetForceValue(float value)
{
    forceValue = value;
    ForEachValue<TEntity>(entities, [this](TEntity* e) {
        if (TPhyObject* o = EntityGetPhysics(e)) o->SetForceFieldMagnitude(name, forceValue);
    });
}

void TEventForceField::SetEstablishSpeed(float value)
{
    establishSpeed = value;
    ForEachValue<TEntity>(entities, [this](TEntity* e) {
        if (TPhyObject* o = EntityGetPhysics(e)) o->SetForceFieldSpeedScale(name, establishSpeed);
    });
}

void TEventForceField::SetFlagDirectionCentral(uint32_t flag)
{
    flagDirectionCentral = flag;
    ForEachValue<TEntity>(entities, [this](TEntity* e) {
        if (TPhyObject* o = EntityGetPhysics(e)) o->SetForceFieldMode(name, flagDirectionCentral);
    });
}

void TEventForceField::SetForceFieldDirection(float x, float y, float z)
{
    direction[0] = x, direction[1] = y, direction[2] = z;
    ForEachValue<TEntity>(entities, [this](TEntity* e) {
        if (TPhyObject* o = EntityGetPhysics(e)) o->SetForceFieldVector(name, direction[0], direction[1], direction[2]);
    });
}
