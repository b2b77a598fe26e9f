#pragma once
// Controllers: objects stepped once per internal step on one core, in priority
// order (lowest first), with the kit's motion and pose-following controllers
// and the reaction solver through which controllers push.
#include <cstdint>

#include "physkit/Body.h"
#include "physkit/Math.h"

namespace physkit {

class Controller {
public:
    // Registers with the environment of the core; the destructor unregisters.
    explicit Controller(Core* core);
    virtual ~Controller();
    Controller(const Controller&) = delete;
    Controller& operator=(const Controller&) = delete;

    // Null once the core has been removed.
    Core* GetCore() const { return core_; }

    // Once per internal step while the core is in the simulation and mobile,
    // before the bodies move; dt is the step's length and invDt its inverse.
    virtual void Step(float dt, float invDt) = 0;
    virtual int GetPriority() const { return 500; }
    // The core's body is being deleted (or its environment destroyed). The base
    // stops stepping the controller; an override may delete it.
    virtual void OnCoreRemoved(Core* core);

private:
    friend struct EnvironmentImpl;
    void Detach();
    Core* core_;
    Environment* environment_;
};

// Pushes one core at a world point along a world direction.
class ReactionSolver {
public:
    ReactionSolver(Core* core, Vec3 worldPoint, Vec3 worldDirection);

    // The speed of the point along the direction (m/s).
    float RelativeSpeed() const;
    // The inverse of the core's effective mass along the direction at the point
    // (1/kg); 0 for a core that cannot move.
    float InverseMass() const;
    // Applies the impulse (N s) along the direction at the point.
    void ExertImpulse(float impulse) const;

private:
    Core* core_;
    Vec3 point_;
    Vec3 direction_;
};

// The nine values of the motion controller. The spring and torque factors are
// accelerations per unit of error (1/s², for metres and radians), the damping
// factors the fraction of the velocity removed per second.
struct MotionTemplate {
    float springFactor = 0.8f;
    float dampingFactor = 1.0f;
    float torqueFactor = 0.8f;
    float angularDampingFactor = 1.0f;
    Vec3 maxForce{1000000, 1000000, 1000000};  // N on each world axis
    float reserved = 0;
    float maxTorque = 1000000;  // N m
};

// Pulls the core's body towards a target position and orientation like a spring
// and damper, with its force per axis and its torque limited. The target starts
// at the body's pose.
class MotionController : public Controller {
public:
    MotionController(Core* core, const MotionTemplate& t);

    MotionTemplate& Settings() { return settings_; }
    void SetTargetPosition(Vec3 position) { targetPosition_ = position; }
    // A target within 0.001 of the current target is not replaced.
    void SetTargetOrientation(Quat orientation);
    Vec3 GetTargetPosition() const { return targetPosition_; }
    Quat GetTargetOrientation() const { return targetOrientation_; }

    void Step(float dt, float invDt) override;
    int GetPriority() const override { return 600; }

protected:
    // Applies the pull towards a target moving at targetVelocity; the factors
    // are per step when `perStep`, else as the template says.
    void Pull(Vec3 target, Vec3 targetVelocity, Quat orientation, float dt, bool perStep);

    MotionTemplate settings_;
    Vec3 targetPosition_;
    Quat targetOrientation_;
};

// The pose template: the motion values, then the longest time (s) over which a
// target is carried forward along its velocity.
struct PoseTemplate : MotionTemplate {
    float maxPrediction = 10;
};

// Follows a pose that was true some time ago (its age) and moves on with its
// velocity. Its factors are the fractions of the error closed in one step.
class PoseController : public MotionController {
public:
    PoseController(Core* core, const PoseTemplate& t);

    void SetTargetPosition(Vec3 position, Vec3 velocity, Time age);
    void SetTargetOrientation(Quat orientation, Time age);
    // Stops the prediction: the target stays where its velocity has carried
    // it by now and moves no further until the next target position.
    void HoldTargetPosition();
    // Mode 0 the spring factor, 1 the torque factor, 2 the longest prediction;
    // false for any other mode.
    bool SetParameter(int mode, float value);
    float GetMaxPrediction() const { return maxPrediction_; }

    void Step(float dt, float invDt) override;

private:
    Vec3 velocity_;
    double positionTime_ = 0;  // environment seconds at which the target position held
    float maxPrediction_;
};

}  // namespace physkit
