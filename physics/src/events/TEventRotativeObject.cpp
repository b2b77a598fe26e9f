/*
 * Spins entities about one axis given at construction. Each attached entity gets a rig: a motor on
 * its body, an immobile sphere at its position and a hinge between the two. AttachEntity builds
 * the rig with an idle motor; Start and Stop switch all rigs, StartEntity and StopEntity those of
 * one entity. The active flag is shared by the whole event and decides whether a new force value
 * reaches the motor at once.
 */
#include "physics/events/TEventRotativeObject.h"

#include <string>

#include "EventRecords.h"
#include "physics/calls/GameCore.h"
#include "physics/objects/TPhyManager.h"
#include "physics/objects/TPhyObject.h"

namespace {

constexpr float kMaxTorque = 3000000.0f;
constexpr float kSphereFriction = 0.7f;
constexpr float kSphereElasticity = 0.6f;

}  // namespace

TEventRotativeObject::TEventRotativeObject(const char* n, TEntity* o, float x, float y, float z)
    : TEventObject(n, kEventRotativeObject),
      owner(o),
      environment(gTPhyManager ? gTPhyManager->environment : nullptr),
      axis{x, y, z}
{
    // Without an owner there is nothing to set up, but rigs can still be attached.
    if (!owner) return;
    EntitySetEvent(owner, this);
    if (TPhyObject* p = EntityGetPhysics(owner)) {
        p->EnableCollision(0);
        p->SetSimulationActive(1);
    }
}

TEventRotativeObject::~TEventRotativeObject() { Release(); }

void TEventRotativeObject::Release()
{
    ForEachValue<Rig>(rigs, [](Rig* r) { DeleteRig(r); });
    rigs.Clear();
    // The owner may have been given another event meanwhile, so its pointer is cleared only if it
    // still leads here.
    if (owner && EntityGetEvent(owner) == this) EntitySetEvent(owner, nullptr);
    owner = nullptr;
}

// The rig goes before the body it holds.
void TEventRotativeObject::ForgetEntity(TEntity* entity)
{
    if (owner == entity) owner = nullptr;
    DropRecordsOf<Rig>(rigs, entity, DeleteRig);
}

void TEventRotativeObject::Run(Rig* r)
{
    // One value serves as both limit and drive: 50 sets a top speed of 50 and a power of 50.
    r->motor->SetMaxRotationSpeed(r->value);
    r->motor->SetPower(r->value);
}

void TEventRotativeObject::DeleteRig(Rig* r)
{
    // The hinge and the motor act on bodies, so they go before the sphere, and the material goes
    // after the sphere that uses it. Deleting null does nothing, so a half-built rig can be passed
    // too.
    delete r->hinge;
    delete r->motor;
    delete r->sphere;
    delete r->material;
    delete r;
}

uint32_t TEventRotativeObject::AttachEntity(TEntity* entity, float value)
{
    TPhyObject* o = entity ? EntityGetPhysics(entity) : nullptr;
    physkit::Body* body = o ? o->MainBody() : nullptr;
    if (!body || !environment) return 0;

    physkit::RotMotorTemplate m;
    m.body = body;
    m.anchor0 = {};
    m.anchor1 = {axis[0], axis[1], axis[2]};
    m.maxRotationSpeed = value;
    // The motor is created without power; the entity turns only once Run sets it.
    m.power = 0;
    m.maxTorque = kMaxTorque;
    auto* rig = new Rig{entity, nullptr, value, nullptr, nullptr, environment->CreateRotMotor(m)};
    rig->material = new physkit::Material(kSphereFriction, kSphereElasticity);

    physkit::RigidTemplate sphere;
    sphere.name = std::string(EntityGetName(entity)) + "_Ball";
    // The sphere cannot move, which makes it the fixed point that the hinge ties the entity to. An
    // entity named "Fan" gets a sphere named "Fan_Ball".
    sphere.immobile = true;
    sphere.mass = 1.0f;
    sphere.material = rig->material;
    physkit::Vec3 at;
    body->GetPose(nullptr, &at);
    rig->sphere = environment->CreateSphereBody(1.0f, sphere, {}, at);

    physkit::ConstraintTemplate hinge;
    hinge.reference = body;
    hinge.referencePoint = {};
    hinge.axis = {axis[0], axis[1], axis[2]};
    // Three fixed translations and two fixed rotations leave a single rotation free, which makes
    // this constraint a hinge.
    hinge.fixedTranslations = 3;
    hinge.fixedRotations = 2;
    hinge.attached = rig->sphere;
    if (rig->sphere) rig->hinge = environment->CreateConstraint(hinge);
    // The rig is kept whole or not at all. The entity's event, group and simulation are touched
    // only after this test, so a failure needs no undoing on the entity.
    if (!rig->motor || !rig->sphere || !rig->hinge || !rigs.Append(rig)) {
        DeleteRig(rig);
        return 0;
    }
    EntitySetEvent(entity, this);
    body->SetGroup("up");
    o->SetSimulationActive(1);
    return 1;
}

uint32_t TEventRotativeObject::DetachEntity(TEntity* entity)
{
    for (TPtrListNode* n = rigs.head; n; n = n->next) {
        auto* r = static_cast<Rig*>(n->value);
        if (r->entity != entity) continue;
        EntitySetEvent(entity, nullptr);
        if (TPhyObject* o = EntityGetPhysics(entity)) o->SetSimulationActive(0);
        DeleteRig(r);
        rigs.Remove(n);
        return 1;
    }
    return 0;
}

void TEventRotativeObject::WakeOwner()
{
    if (TPhyObject* p = owner ? EntityGetPhysics(owner) : nullptr) {
        p->EnableCollision(0);
        p->SetSimulationActive(1);
    }
}

void TEventRotativeObject::Start()
{
    if (active) return;
    WakeOwner();
    ForEachValue<Rig>(rigs, [](Rig* r) {
        if (TPhyObject* o = EntityGetPhysics(r->entity)) o->SetSimulationActive(1);
        Run(r);
    });
    active = 1;
}

void TEventRotativeObject::Stop()
{
    if (TPhyObject* p = owner ? EntityGetPhysics(owner) : nullptr) {
        p->EnableCollision(0);
        p->SetSimulationActive(0);
    }
    ForEachValue<Rig>(rigs, [](Rig* r) {
        // Only the power is cut. The rig and its stored value remain, and Start sets the motor
        // from them again.
        r->motor->SetPower(0);
        if (TPhyObject* o = EntityGetPhysics(r->entity)) o->SetSimulationActive(0);
    });
    active = 0;
}

uint32_t TEventRotativeObject::StartEntity(TEntity* entity)
{
    if (active) return 0;
    WakeOwner();
    uint32_t found = 0;
    ForEachValue<Rig>(rigs, [&](Rig* r) {
        if (r->entity != entity) return;
        if (TPhyObject* o = EntityGetPhysics(entity)) o->SetSimulationActive(1);
        Run(r);
        found = 1;
    });
    if (!found) active = 1;
    return found;
}

uint32_t TEventRotativeObject::StopEntity(TEntity* entity)
{
    if (!active) return 0;
    uint32_t found = 0;
    ForEachValue<Rig>(rigs, [&](Rig* r) {
        if (r->entity != entity) return;
        r->motor->SetPower(0);
        if (TPhyObject* o = EntityGetPhysics(entity)) o->SetSimulationActive(0);
        found = 1;
    });
    if (!found) active = 0;
    return found;
}

float TEventRotativeObject::GetForceValue(TEntity* entity)
{
    // Stays 0 for an entity without a rig, so the result alone does not tell that case from a
    // stored value of 0.
    float value = 0;
    ForEachValue<Rig>(rigs, [&](Rig* r) {
        if (r->entity == entity) value = r->value;
    });
    return value;
}

void TEventRotativeObject::SetForceValue(TEntity* entity, float value)
{
    ForEachValue<Rig>(rigs, [&](Rig* r) {
        if (r->entity != entity) return;
        // The value is stored in either case; an inactive event passes it to the motor at the next
        // start.
        r->value = value;
        if (active) Run(r);
    });
}
