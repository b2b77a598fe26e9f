// The reaction solver and the kit's motion and pose-following controllers.
#include <algorithm>
#include <cmath>

#include "Internal.h"

namespace physkit {

ReactionSolver::ReactionSolver(Core* core, Vec3 worldPoint, Vec3 worldDirection)
    : core_(core), point_(worldPoint), direction_(Normalized(worldDirection))
{
}

float ReactionSolver::RelativeSpeed() const { return Dot(core_->GetPointVelocity(point_), direction_); }

float ReactionSolver::InverseMass() const { return Impl(core_)->InverseMassAlong(point_, direction_); }

void ReactionSolver::ExertImpulse(float impulse) const { Impl(core_)->ApplyImpulse(direction_ * impulse, point_); }

MotionController::MotionController(Core* core, const MotionTemplate& t) : Controller(core), settings_(t)
{
    if (core) {
        Matrix m = core->GetCachedBodyMatrix();
        targetPosition_ = m.pos;
        targetOrientation_ = Impl(core)->last.q0;
    }
}

void MotionController::SetTargetOrientation(Quat orientation)
{
    orientation = Normalized(orientation);
    const Quat& t = targetOrientation_;
    // q and -q are the same turn.
    float d = std::fabs(t.x * orientation.x + t.y * orientation.y + t.z * orientation.z + t.w * orientation.w);
    if (d > 1 - 0.001f * 0.001f / 2) return;
    targetOrientation_ = orientation;
}

void MotionController::Step(float dt, float)
{
    Pull(targetPosition_, {}, targetOrientation_, dt, false);
}

void MotionController::Pull(Vec3 target, Vec3 targetVelocity, Quat orientation, float dt, bool perStep)
{
    Core* core = GetCore();
    if (!core) return;
    BodyImpl* b = Impl(core);
    if (!b->Dynamic()) return;
    const MotionTemplate& s = settings_;
    btRigidBody& rb = *b->rb;

    // Linear: a spring to the target, damping of the speed relative to it.
    Vec3 error = target - core->GetCachedBodyMatrix().pos;
    Vec3 v = FromBt(rb.getLinearVelocity());
    Vec3 dv = perStep ? error * (s.springFactor / dt) + (targetVelocity - v) * std::min(s.dampingFactor, 1.0f)
                      : error * (s.springFactor * dt) + (targetVelocity - v) * std::min(s.dampingFactor * dt, 1.0f);
    Vec3 impulse = dv * b->mass;
    auto clamp = [dt](float x, float limit) { return std::clamp(x, -limit * dt, limit * dt); };
    impulse = {clamp(impulse.x, s.maxForce.x), clamp(impulse.y, s.maxForce.y), clamp(impulse.z, s.maxForce.z)};
    rb.applyCentralImpulse(ToBt(impulse));

    // Angular: the turn from the body's orientation to the target's.
    Quat q = b->last.q0;
    Quat d = Normalized(orientation) * Conjugate(q);
    if (d.w < 0) d = {-d.x, -d.y, -d.z, -d.w};
    float angle = 2 * std::acos(std::min(1.0f, d.w));
    Vec3 turn = Normalized(Vec3{d.x, d.y, d.z}) * angle;
    Vec3 w = FromBt(rb.getAngularVelocity());
    Vec3 dw = perStep ? turn * (s.torqueFactor / dt) - w * std::min(s.angularDampingFactor, 1.0f)
                      : turn * (s.torqueFactor * dt) - w * std::min(s.angularDampingFactor * dt, 1.0f);
    btMatrix3x3 inertia = rb.getInvInertiaTensorWorld().inverse();
    Vec3 angular = FromBt(inertia * ToBt(dw));
    float limit = s.maxTorque * dt;
    float l = Length(angular);
    if (l > limit) angular = angular * (limit / l);
    rb.applyTorqueImpulse(ToBt(angular));
}

PoseController::PoseController(Core* core, const PoseTemplate& t) : MotionController(core, t), maxPrediction_(t.maxPrediction)
{
}

void PoseController::SetTargetPosition(Vec3 position, Vec3 velocity, Time age)
{
    targetPosition_ = position;
    velocity_ = velocity;
    Core* core = GetCore();
    positionTime_ = (core ? Impl(core)->env->currentSeconds : 0) - ToSeconds(age);
}

void PoseController::SetTargetOrientation(Quat orientation, Time) { targetOrientation_ = Normalized(orientation); }

void PoseController::HoldTargetPosition()
{
    Core* core = GetCore();
    const double now = core ? Impl(core)->env->currentSeconds : 0;
    const double ahead = std::clamp(now - positionTime_, 0.0, double(std::max(maxPrediction_, 0.0f)));
    targetPosition_ = targetPosition_ + velocity_ * float(ahead);
    velocity_ = {};
    positionTime_ = now;
}

bool PoseController::SetParameter(int mode, float value)
{
    switch (mode) {
    case 0: settings_.springFactor = value; return true;
    case 1: settings_.torqueFactor = value; return true;
    case 2: maxPrediction_ = value; return true;
    default: return false;
    }
}

void PoseController::Step(float dt, float)
{
    Core* core = GetCore();
    if (!core) return;
    // The target as it stands at the start of this step, where the body's
    // pose is: the pull adds the target's velocity over the step, so a target
    // taken at the step's end would lead the body a step ahead of it. A target
    // set between two steps is taken back to the step's start (the body's
    // pose lags the current time by up to a step). Past the longest
    // prediction it stops where it got to.
    double age = Impl(core)->env->StepSeconds() - positionTime_;
    double limit = std::max(maxPrediction_, 0.0f);
    float ahead = float(std::min(age, limit));
    Pull(targetPosition_ + velocity_ * ahead, age < limit ? velocity_ : Vec3{}, targetOrientation_, dt, true);
    // The follower holds its target against the step's gravity too: left to
    // the spring, the body would hang below it by what the spring takes back
    // of one step's fall.
    BodyImpl* b = Impl(core);
    if (b->Dynamic()) b->rb->applyCentralImpulse(b->rb->getGravity() * (-b->mass * dt));
}

}  // namespace physkit
