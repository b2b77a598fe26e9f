#pragma once
// What drives bodies besides controllers: named values, force actuators,
// springs, constraints and rotational motors. Each is created by an environment
// and deleted by its owner, or by the environment when that ends first; one
// whose body is deleted stays harmless until then.
#include <string>
#include <vector>

#include "physkit/Math.h"

namespace physkit {

class Body;

// A named value that drives actuators.
class ActiveFloat {
public:
    explicit ActiveFloat(const char* name, float value = 0) : name_(name), value_(value) {}
    virtual ~ActiveFloat() = default;
    ActiveFloat(const ActiveFloat&) = delete;
    ActiveFloat& operator=(const ActiveFloat&) = delete;

    const char* GetName() const { return name_.c_str(); }
    virtual float GetValue() const { return value_; }
    void SetValue(float value) { value_ = value; }

private:
    std::string name_;
    float value_;
};

// A value that is always a - b; both must outlive it.
class ActiveFloatDiff : public ActiveFloat {
public:
    ActiveFloatDiff(const char* name, const ActiveFloat* a, const ActiveFloat* b) : ActiveFloat(name), a_(a), b_(b) {}
    float GetValue() const override { return a_->GetValue() - b_->GetValue(); }

private:
    const ActiveFloat* a_;
    const ActiveFloat* b_;
};

// The environment's values by name; it owns none of them.
class ValueManager {
public:
    // False when the value is null or its name is taken.
    bool Install(ActiveFloat* value);
    // False when the value is not installed.
    bool Remove(ActiveFloat* value);
    ActiveFloat* Find(const char* name) const;

private:
    std::vector<ActiveFloat*> values_;
};

// Pushes one body, with no reaction anywhere else: each internal step it
// applies an impulse of value x step length along the unit vector from anchor B
// to anchor A, at anchor A. Anchors are in the body's own axes.
struct ForceActuatorTemplate {
    Body* body = nullptr;
    Vec3 anchorA;
    Vec3 anchorB;
    // The installed value that gives the force (N).
    std::string valueName;
};

class ForceActuator {
public:
    virtual ~ForceActuator();
    ForceActuator(const ForceActuator&) = delete;
    ForceActuator& operator=(const ForceActuator&) = delete;
    // Moves anchor 0 (A) or 1 (B) to a point in the body's own axes.
    void MoveAnchor(int which, Vec3 point);

protected:
    ForceActuator() = default;
};

// A linear spring between a point of each body (in their own axes): force
// stiffness x (length - rest length) plus damping x the speed of extension.
struct SpringTemplate {
    Body* bodyA = nullptr;
    Vec3 anchorA;
    Body* bodyB = nullptr;
    Vec3 anchorB;
    float stiffness = 0;   // N/m
    float restLength = 0;  // m
    float damping = 0;     // N s/m
};

class Spring {
public:
    virtual ~Spring();
    Spring(const Spring&) = delete;
    Spring& operator=(const Spring&) = delete;
    void SetStiffness(float stiffness);
    void SetDamping(float damping);
    void SetRestLength(float length);
    float GetStiffness() const;
    float GetDamping() const;
    float GetRestLength() const;

protected:
    Spring() = default;
};

// Ties the attached body (null: the world) to the reference body where the two
// are at creation. fixedTranslations: 3 holds the point, 2 lets it slide along
// the axis only, 1 holds it in the plane across the axis, 0 frees it;
// fixedRotations: 3 holds the orientation, 2 lets it turn about the axis only,
// 1 stops the turn about the axis only, 0 frees it. The reference point and
// the axis are in the reference body's own axes.
struct ConstraintTemplate {
    Body* reference = nullptr;
    Vec3 referencePoint;
    Vec3 axis{1, 0, 0};
    int fixedTranslations = 3;
    int fixedRotations = 0;
    Body* attached = nullptr;
};

class Constraint {
public:
    virtual ~Constraint();
    Constraint(const Constraint&) = delete;
    Constraint& operator=(const Constraint&) = delete;
    // Turns the axis (reference body's axes) where the bodies are now; false for
    // a zero axis.
    bool SetAxis(Vec3 axis);

protected:
    Constraint() = default;
};

// Turns one body about the axis from anchor 0 to anchor 1 (its own axes),
// right-handed, towards maxRotationSpeed (rad/s). Power is the rate (1/s) at
// which it closes the gap to that speed: each step it supplies the fraction
// power x step of the angular impulse the gap needs, at most maxTorque x step.
// A power of 0 leaves the body free.
struct RotMotorTemplate {
    Body* body = nullptr;
    Vec3 anchor0;
    Vec3 anchor1{1, 0, 0};
    float maxRotationSpeed = 0;
    float power = 0;
    float maxTorque = 0;
};

class RotMotor {
public:
    virtual ~RotMotor();
    RotMotor(const RotMotor&) = delete;
    RotMotor& operator=(const RotMotor&) = delete;
    void SetMaxRotationSpeed(float speed);
    void SetPower(float power);
    float GetMaxRotationSpeed() const;
    float GetPower() const;

protected:
    RotMotor() = default;
};

}  // namespace physkit
