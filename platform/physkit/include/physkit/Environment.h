#pragma once
// The environment: one simulated world with its gravity, time, filter,
// listeners and named values, and the factory of everything that lives in it.
#include <cstdint>

#include "physkit/Body.h"
#include "physkit/Math.h"

namespace physkit {

class Constraint;
class ForceActuator;
class RotMotor;
class Spring;
class ValueManager;
struct ConstraintTemplate;
struct ForceActuatorTemplate;
struct RotMotorTemplate;
struct SpringTemplate;

// Decides whether two bodies may collide. Asked when their bounds first meet,
// and again after a body's collision switch or group changes.
class CollisionFilter {
public:
    virtual ~CollisionFilter() = default;
    // 1 when the two may collide.
    virtual uint32_t CheckPair(Body* a, Body* b) = 0;
    // Told when a body leaves the environment.
    virtual void BodyRemoved(Body*) {}
};

// The kit's own filter: two bodies whose groups are equal on their first 8
// characters and not empty never collide; neither does a body with itself.
class GroupFilter : public CollisionFilter {
public:
    uint32_t CheckPair(Body* a, Body* b) override;
};

// Told at the start of every internal step of the environment.
class EnvironmentListener {
public:
    virtual ~EnvironmentListener() = default;
    virtual void OnStep(Environment* environment) = 0;
    virtual void OnEnvironmentDestroyed(Environment*) {}
};

// The interface through which a game keeps only the bodies near the players in
// the environment. The environment holds none: a game object implements it and
// drives it itself. The base does nothing.
class ObjectStreaming {
public:
    virtual ~ObjectStreaming() = default;
    // Makes sure the bodies within radius of centre exist; the index it stopped at.
    virtual int EnsureObjectsNear(Body* requester, Vec3 centre, float radius);
    // A body no longer needed.
    virtual void ReleaseObject(Body* body);
    // A body about to be deleted; what the implementation kept for it.
    virtual void* OnObjectDeleted(Body* body);
    // Distances and counts the implementation streams with.
    virtual const int32_t* GetSettings();

protected:
    int32_t settings_[4] = {1, 1, 1000000, 10};
};

struct EnvironmentTemplate {
    // Handed to the environment, which deletes it; null lets everything collide.
    CollisionFilter* filter = nullptr;
    // The length of an internal step (s).
    float step = 1.0f / 60;
};

class Environment {
public:
    // Deletes every body, constraint, spring, actuator and motor still in it,
    // tells the controllers their cores are gone and the listeners that it ends.
    virtual ~Environment();
    Environment(const Environment&) = delete;
    Environment& operator=(const Environment&) = delete;

    void SetGravity(Vec3 gravity);
    Vec3 GetGravity() const;

    // Simulates in internal steps from the current time up to `time`; an earlier
    // time than the current one does nothing.
    void SimulateUntil(Time time);
    // The last time simulated up to.
    Time GetCurrentTime() const;
    // The length of an internal step.
    float GetStep() const;
    // Internal steps taken since creation.
    uint64_t GetStepCount() const;

    void AddListener(EnvironmentListener* listener);
    void RemoveListener(EnvironmentListener* listener);
    ValueManager& GetValueManager();

    // Null when the template or the manager is unusable (no mass on a mobile
    // body, no material).
    Body* CreatePolygonBody(SurfaceManager* surface, const RigidTemplate& rigid, Quat orientation, Vec3 position);
    Body* CreateSphereBody(float radius, const RigidTemplate& rigid, Quat orientation, Vec3 position);
    ForceActuator* CreateForceActuator(const ForceActuatorTemplate& t);
    Spring* CreateSpring(const SpringTemplate& t);
    Constraint* CreateConstraint(const ConstraintTemplate& t);
    RotMotor* CreateRotMotor(const RotMotorTemplate& t);

    // Casts a ray from `from` along the unit `direction` for `length` through
    // every body with collision on that is not a phantom; each hit goes to the
    // listener. False when nothing is hit.
    bool CastRay(Vec3 from, Vec3 direction, float length, RayHitListener* listener);

protected:
    Environment() = default;
};

Environment* CreateEnvironment(const EnvironmentTemplate& t);

}  // namespace physkit
