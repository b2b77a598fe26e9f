#pragma once
// Track objects that slide along straight lines. Each attached entity gets a
// rig in the kit: a slider that ties its body to the track's so that it moves
// only along its direction, and a force actuator that pushes it along that
// direction with the strength of a named kit value. Key frames change the
// force and direction of every entity over simulation time, applied by a
// driver the environment tells of every internal step.
#include <cstdint>
#include <vector>

#include "game/core/TPtrList.h"
#include "physics/events/TEventObject.h"
#include "physkit/Drive.h"
#include "physkit/Environment.h"
#include "rwcore.h"

class TEntity;
class TEventTranslation;

// Advances a running translation event at every internal step of the
// environment and applies the key frame it has reached.
class TEventTranslationDriver : public physkit::EnvironmentListener {
public:
    explicit TEventTranslationDriver(TEventTranslation* event) : event(event) {}
    void OnStep(physkit::Environment* environment) override;

    TEventTranslation* event;
};

class TEventTranslation : public TEventObject {
public:
    struct KeyFrame {
        float force;
        float direction[3];
        float duration;  // s of simulation time
        uint32_t stop;   // non-zero: every entity's speed is cancelled when it applies
    };

    // The rig of one attached entity.
    struct Slide {
        TEntity* entity;
        physkit::ActiveFloat* value;  // drives the actuator
        physkit::ForceActuator* actuator;
        physkit::Constraint* slider;
        float force;
        float direction[3];  // the entity's body axes
        RwMatrix* initialPose;
    };

    // Adds its driver to the environment's listeners.
    TEventTranslation(const char* name, TEntity* owner);
    // Deletes every rig and takes the driver out of the environment.
    ~TEventTranslation() override;

    void Start() override;
    void Stop() override;
    void ReInit() override
    {
        if (active) Stop();
    }
    void ForgetEntity(TEntity* entity) override;
    // Every entity back at its pose of attachment; active.
    void Restart();

    // 0 for an entity without a physical object or a rig the kit refuses. The
    // entity waits frozen until started.
    uint32_t AttachEntity(TEntity* entity, float force, float x, float y, float z);
    uint32_t DetachEntity(TEntity* entity);
    // A null entity means every entity; these make the event active or
    // inactive whether or not the entity is attached.
    uint32_t StartEntity(TEntity* entity);
    uint32_t StopEntity(TEntity* entity);
    uint32_t RestartEntity(TEntity* entity);
    // The owner means every attached entity.
    uint32_t ChangeForceValue(TEntity* entity, float force);
    uint32_t ChangeForceDirection(TEntity* entity, float x, float y, float z);
    float GetForceValue(TEntity* entity);
    void AddKeyFrame(float force, float x, float y, float z, float duration, uint32_t stop);
    // One internal step of dt seconds: the key-frame clock.
    void Step(float dt);
    // The driver's part: applies the key frame reached.
    void ApplyPending();

    TEntity* owner;
    TPtrList slides;  // Slide, in attachment order
    TEventTranslationDriver* driver;
    uint32_t pending = 0;
    float time = 0;
    float lastSwitch = 0;
    physkit::Environment* environment;
    std::vector<KeyFrame> keyFrames;
    int32_t cursor = -1;  // index of the current key frame, -1 for none

protected:
    void Release() override;

private:
    void ResetTiming();
    static void Freeze(Slide* s);
    static void DeleteSlide(physkit::Environment* environment, Slide* s);
};
