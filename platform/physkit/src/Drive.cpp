// Force actuators, springs, rotational motors and constraints.
#include <algorithm>
#include <cmath>

#include "Internal.h"

namespace physkit {

namespace {

bool Finite(Vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// A single zero component makes this false, because adding zero could still turn that component's
// sign.
bool NoZero(const btVector3& v) { return v.x() != 0 && v.y() != 0 && v.z() != 0; }

// A body point in world axes, from the core's pose at the last step.
Vec3 WorldPoint(const BodyImpl* b, Vec3 local) { return TransformPoint(b->cached, local - b->massCentre); }

// An orthonormal basis whose column `first` is the unit axis.
btMatrix3x3 BasisAlong(btVector3 axis, int first)
{
    btVector3 u, v;
    btPlaneSpace1(axis, u, v);
    btVector3 c[3];
    c[first] = axis;
    // Wrapping the columns round keeps the basis right-handed wherever the axis goes: with first =
    // 2 the axis is column 2, u column 0 and v column 1.
    c[(first + 1) % 3] = u;
    c[(first + 2) % 3] = v;
    // The constructor takes its numbers row by row, so the three columns are interleaved.
    return btMatrix3x3(c[0].x(), c[1].x(), c[2].x(), c[0].y(), c[1].y(), c[2].y(), c[0].z(), c[1].z(), c[2].z());
}

// Bullet's ball joint, less the Jacobians it builds before each solve for the
// old solving method, which it does not take part in: the solver reads the
// joint's rows instead, and nothing reads those Jacobians.
struct BallJoint final : btPoint2PointConstraint {
    using btPoint2PointConstraint::btPoint2PointConstraint;
    // The impulse still has to be cleared, or the last solve's value would carry over.
    void buildJacobian() override { m_appliedImpulse = 0; }
};

}  // namespace

// ---------------------------------------------------------------- actuators

ForceActuator* Environment::CreateForceActuator(const ForceActuatorTemplate& t)
{
    EnvironmentImpl* e = Impl(this);
    // Found by name once; the actuator keeps the pointer, so Apply sees each later change of the
    // number. An unknown name makes the creation fail.
    ActiveFloat* value = e->values.Find(t.valueName.c_str());
    if (!t.body || Impl(t.body)->env != e || !value || !Finite(t.anchorA) || !Finite(t.anchorB)) return nullptr;
    if (Length(t.anchorA - t.anchorB) <= 0) return nullptr;
    auto* a = new ForceActuatorImpl;
    a->env = e;
    a->body = Impl(t.body);
    a->anchor[0] = t.anchorA;
    a->anchor[1] = t.anchorB;
    a->value = value;
    e->actuators.push_back(a);
    e->Changed();
    return a;
}

ForceActuator::~ForceActuator() = default;

ForceActuatorImpl::~ForceActuatorImpl() { env->Drop(env->actuators, this); }

void ForceActuator::MoveAnchor(int which, Vec3 point)
{
    if ((which == 0 || which == 1) && Finite(point)) static_cast<ForceActuatorImpl*>(this)->anchor[which] = point;
}

// Pushes at anchor 0, in the direction from anchor 1 to anchor 0, with the value as a force: 600 N
// over 1/60 s is an impulse of 10 N s. Should MoveAnchor have brought the anchors together, the
// direction is zero and so is the push.
void ForceActuatorImpl::Apply(float dt)
{
    if (!body || !body->Dynamic()) return;
    const float v = value->GetValue();
    // A push of nothing adds zeros to the velocities, which changes none of
    // them but a zero one (whose sign it may turn); most of a pod's actuators
    // are idle at any time.
    if (v == 0 && NoZero(body->rb->getLinearVelocity()) && NoZero(body->rb->getAngularVelocity())) return;
    Vec3 a = WorldPoint(body, anchor[0]);
    Vec3 direction = Normalized(a - WorldPoint(body, anchor[1]));
    body->ApplyImpulse(direction * (v * dt), a);
}

// ---------------------------------------------------------------- springs

Spring* Environment::CreateSpring(const SpringTemplate& t)
{
    EnvironmentImpl* e = Impl(this);
    // Both ends need a body of this environment, and not the same one. Anchors that meet in the
    // world are no reason to refuse, as Apply skips that case.
    if (!t.bodyA || !t.bodyB || t.bodyA == t.bodyB || Impl(t.bodyA)->env != e || Impl(t.bodyB)->env != e) return nullptr;
    if (!Finite(t.anchorA) || !Finite(t.anchorB)) return nullptr;
    auto* s = new SpringImpl;
    s->env = e;
    s->t = t;
    e->springs.push_back(s);
    e->Changed();
    return s;
}

Spring::~Spring() = default;
SpringImpl::~SpringImpl() { env->Drop(env->springs, this); }
void Spring::SetStiffness(float stiffness) { static_cast<SpringImpl*>(this)->t.stiffness = stiffness; }
void Spring::SetDamping(float damping) { static_cast<SpringImpl*>(this)->t.damping = damping; }
void Spring::SetRestLength(float length) { static_cast<SpringImpl*>(this)->t.restLength = length; }
float Spring::GetStiffness() const { return static_cast<const SpringImpl*>(this)->t.stiffness; }
float Spring::GetDamping() const { return static_cast<const SpringImpl*>(this)->t.damping; }
float Spring::GetRestLength() const { return static_cast<const SpringImpl*>(this)->t.restLength; }

void SpringImpl::Apply(float dt)
{
    if (!t.bodyA || !t.bodyB) return;
    BodyImpl* a = Impl(t.bodyA);
    BodyImpl* b = Impl(t.bodyB);
    if (!a->Dynamic() && !b->Dynamic()) return;
    Vec3 pa = WorldPoint(a, t.anchorA);
    Vec3 pb = WorldPoint(b, t.anchorB);
    Vec3 d = pa - pb;
    float length = Length(d);
    // With the anchors together there is no direction to push along; the negated test also stops a
    // NaN length.
    if (!(length > 1e-6f)) return;
    Vec3 u = d * (1 / length);
    // u points from B to A, so this is positive while the spring grows longer.
    float extension = Dot(a->GetPointVelocity(pa) - b->GetPointVelocity(pb), u);
    // Negative pulls the ends together. Stiffness 100, length 1.5, rest length 1, damping 10 and a
    // growth of 0.2 m/s give -50 - 2 = -52.
    float force = -t.stiffness * (length - t.restLength) - t.damping * extension;
    // Both impulses come from the one force worked out above, so their order does not matter. A
    // still body ignores its own in ApplyImpulse.
    a->ApplyImpulse(u * (force * dt), pa);
    b->ApplyImpulse(u * (-force * dt), pb);
}

// ---------------------------------------------------------------- motors

RotMotor* Environment::CreateRotMotor(const RotMotorTemplate& t)
{
    EnvironmentImpl* e = Impl(this);
    if (!t.body || Impl(t.body)->env != e || !Finite(t.anchor0) || !Finite(t.anchor1)) return nullptr;
    // The line from anchor0 to anchor1 is the motor's axis, so the two must differ.
    if (!(Length(t.anchor1 - t.anchor0) > 0)) return nullptr;
    auto* m = new RotMotorImpl;
    m->env = e;
    m->t = t;
    e->motors.push_back(m);
    return m;
}

RotMotor::~RotMotor() = default;
RotMotorImpl::~RotMotorImpl() { env->Drop(env->motors, this); }
void RotMotor::SetMaxRotationSpeed(float speed) { static_cast<RotMotorImpl*>(this)->t.maxRotationSpeed = speed; }
void RotMotor::SetPower(float power) { static_cast<RotMotorImpl*>(this)->t.power = power; }
float RotMotor::GetMaxRotationSpeed() const { return static_cast<const RotMotorImpl*>(this)->t.maxRotationSpeed; }
float RotMotor::GetPower() const { return static_cast<const RotMotorImpl*>(this)->t.power; }

void RotMotorImpl::Apply(float dt)
{
    if (!t.body || !(t.power > 0)) return;
    BodyImpl* b = Impl(t.body);
    if (!b->Dynamic()) return;
    btRigidBody& rb = *b->rb;
    Vec3 axis = Normalized(TransformVector(b->cached, t.anchor1 - t.anchor0));
    float speed = Dot(FromBt(rb.getAngularVelocity()), axis);
    // The angular impulse about the axis that would bring it to speed at once.
    float inverseInertia = Dot(axis, FromBt(rb.getInvInertiaTensorWorld() * ToBt(axis)));
    if (!(inverseInertia > 0)) return;
    // The last factor is the part of the speed gap closed in this step, at most all of it, so the
    // motor does not overshoot. With 10 rad/s wanted, 4 present, an inverse inertia of 0.5, power
    // 6 and a step of 1/60 s: 6 / 0.5 * 0.1 = 1.2. A body turning too fast is braked the same way.
    float impulse = (t.maxRotationSpeed - speed) / inverseInertia * std::min(1.0f, t.power * dt);
    // The absolute value keeps the clamp's lower bound from rising above its upper one, which
    // std::clamp does not allow.
    float limit = std::fabs(t.maxTorque) * dt;
    b->ApplyAngularImpulse(axis * std::clamp(impulse, -limit, limit));
}

// ---------------------------------------------------------------- constraints

Constraint* Environment::CreateConstraint(const ConstraintTemplate& t)
{
    EnvironmentImpl* e = Impl(this);
    // The attached body may be null, which ties the reference body to the world.
    if (!t.reference || Impl(t.reference)->env != e || (t.attached && Impl(t.attached)->env != e) || t.attached == t.reference)
        return nullptr;
    if (t.fixedTranslations < 0 || t.fixedTranslations > 3 || t.fixedRotations < 0 || t.fixedRotations > 3) return nullptr;
    if (!Finite(t.referencePoint) || !Finite(t.axis) || !(Length(t.axis) > 0)) return nullptr;
    auto* c = new ConstraintImpl;
    c->env = e;
    c->t = t;
    // BasisAlong needs a unit axis, so the stored copy is normalized before Build reads it.
    c->t.axis = Normalized(t.axis);
    c->Build();
    e->constraints.push_back(c);
    return c;
}

Constraint::~Constraint() = default;

ConstraintImpl::~ConstraintImpl()
{
    Release();
    env->Drop(env->constraints, this);
}

// Takes the joint out of the world before destroying it, and forgets both bodies, so that a later
// Build returns false instead of touching them.
void ConstraintImpl::Release()
{
    if (native) env->world.removeConstraint(native.get());
    native.reset();
    t.reference = t.attached = nullptr;
}

bool Constraint::SetAxis(Vec3 axis)
{
    auto* c = static_cast<ConstraintImpl*>(this);
    if (!Finite(axis) || !(Length(axis) > 0)) return false;
    c->t.axis = Normalized(axis);
    // A joint's frames are fixed when it is made, so a new axis means a new joint, which takes the
    // bodies' present poses as its rest position. A released constraint just records the axis.
    if (c->native) c->Build();
    return true;
}

// Replaces the Bullet joint with one chosen by the numbers of fixed translations and rotations;
// the last branch covers the pairs that have no joint type of their own here.
bool ConstraintImpl::Build()
{
    if (native) env->world.removeConstraint(native.get());
    native.reset();
    if (!t.reference) return false;
    BodyImpl* a = Impl(t.reference);
    btRigidBody& ra = *a->rb;
    btRigidBody& rb = t.attached ? *Impl(t.attached)->rb : btTypedConstraint::getFixedBody();
    const btTransform worldB = t.attached ? rb.getWorldTransform() : btTransform::getIdentity();

    // Hinges turn about their frame's z axis, everything else works along x.
    const bool hinge = t.fixedTranslations == 3 && t.fixedRotations == 2;
    btTransform frameA(BasisAlong(ToBt(t.axis), hinge ? 2 : 0), ToBt(t.referencePoint - a->massCentre));
    // The same joint frame seen from the second body, so that the joint starts without error.
    // Unturned, with the first body at x = 3, the second at x = 1 and the joint 0.5 along from the
    // first, it lies at 2.5 here.
    btTransform frameB = worldB.inverse() * ra.getWorldTransform() * frameA;

    if (t.fixedTranslations == 3 && t.fixedRotations == 0) {
        native = std::make_unique<BallJoint>(ra, rb, frameA.getOrigin(), frameB.getOrigin());
    } else if (hinge) {
        native = std::make_unique<btHingeConstraint>(ra, rb, frameA, frameB);
    } else if (t.fixedTranslations == 2 && t.fixedRotations == 3) {
        auto slider = std::make_unique<btSliderConstraint>(ra, rb, frameA, frameB, true);
        // For Bullet a lower limit above the upper one means free, so the slide is unlimited,
        // while equal angular limits of 0 hold the turn.
        slider->setLowerLinLimit(1);
        slider->setUpperLinLimit(-1);
        slider->setLowerAngLimit(0);
        slider->setUpperAngLimit(0);
        native = std::move(slider);
    } else if (t.fixedTranslations == 3 && t.fixedRotations == 3) {
        native = std::make_unique<btFixedConstraint>(ra, rb, frameA, frameB);
    } else {
        auto g = std::make_unique<btGeneric6DofSpring2Constraint>(ra, rb, frameA, frameB);
        // Per axis: held (limits 0, 0) or free (1, -1); x is the constraint's axis.
        auto held = [](int fixed, int axis) { return axis == 0 ? fixed == 1 || fixed == 3 : fixed >= 2; };
        // One fixed direction holds x alone, two hold y and z and leave x free, three hold them
        // all. Two fixed translations therefore let the body slide along the axis.
        btVector3 lin[2], ang[2];
        for (int i = 0; i < 3; ++i) {
            lin[0][i] = held(t.fixedTranslations, i) ? 0 : 1;
            lin[1][i] = held(t.fixedTranslations, i) ? 0 : -1;
            ang[0][i] = held(t.fixedRotations, i) ? 0 : 1;
            ang[1][i] = held(t.fixedRotations, i) ? 0 : -1;
        }
        g->setLinearLowerLimit(lin[0]);
        g->setLinearUpperLimit(lin[1]);
        g->setAngularLowerLimit(ang[0]);
        g->setAngularUpperLimit(ang[1]);
        native = std::move(g);
    }
    // The second argument turns off collisions between the two joined bodies.
    env->world.addConstraint(native.get(), true);
    return true;
}

}  // namespace physkit
