#pragma once
// Track objects that turn about an axis. Each attached entity gets a rig in
// the kit: an unmovable anchor sphere at its place, a hinge that lets it only
// turn about the event's axis there, and a rotational motor that turns it
// while the event powers it.
#include <cstdint>

#include "game/core/TPtrList.h"
#include "physics/events/TEventObject.h"
#include "physkit/Drive.h"
#include "physkit/Environment.h"

class TEntity;

class TEventRotativeObject : public TEventObject {
public:
    // The rig of one attached entity.
    struct Rig {
        TEntity* entity;
        physkit::Constraint* hinge;
        float value;  // the motor's speed and power while running
        physkit::Body* sphere;
        physkit::Material* material;
        physkit::RotMotor* motor;
    };

    // The owner's collisions go off and its simulation on.
    TEventRotativeObject(const char* name, TEntity* owner, float x, float y, float z);
    // Deletes every rig: sphere, material, hinge and motor.
    ~TEventRotativeObject() override;

    void Start() override;
    void Stop() override;
    void ReInit() override
    {
        if (active) Stop();
    }
    void ForgetEntity(TEntity* entity) override;

    // 0 for an entity without a physical object or a rig the kit refuses.
    uint32_t AttachEntity(TEntity* entity, float value);
    uint32_t DetachEntity(TEntity* entity);
    uint32_t StartEntity(TEntity* entity);
    uint32_t StopEntity(TEntity* entity);
    float GetForceValue(TEntity* entity);
    void SetForceValue(TEntity* entity, float value);

    TEntity* owner;
    TPtrList rigs;  // Rig, in attachment order
    physkit::Environment* environment;
    float axis[3];  // in each entity's main body's axes

protected:
    void Release() override;

private:
    void WakeOwner();
    // The motor turns towards the entity's value with the value as its power.
    static void Run(Rig* rig);
    static void DeleteRig(Rig* rig);
};
