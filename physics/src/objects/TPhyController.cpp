/*
 * Computes the pushes that act on a body in each simulation step. The propulsion, force field,
 * grip and thrust controllers share one path: stop if switched off or without a core, take the
 * pose through BodyPose, work out a direction and size, and apply an impulse through a
 * ReactionSolver. The drag and net pose controllers instead switch or redirect the step of their
 * kit base class. Settings and added terms are plain fields read afresh in each step, so a change
 * takes effect at the next one.
 */
#include "physics/objects/TPhyController.h"

#include <cmath>
#include <cstring>

#include "CopyText.h"

using physkit::Matrix;
using physkit::Vec3;

namespace {

// 2 x 3.6 x 3.6 as the single-precision product: with it the drag of a speed in
// m/s is twice the square of that speed in km/h.
constexpr float kKmhSquared = 25.919998f;
// 1 / 3.6, so 36 km/h becomes 10 m/s.
constexpr float kKmhToMs = 0.2777778f;

}  // namespace

TPhyController::TPhyController(physkit::Core* core, const physkit::MotionTemplate& t) : MotionController(core, t) {}

void TPhyController::SetName(const char* text) { CopyText(name, text); }

// Returns false and leaves m untouched when the controller has no core. The steps that use it test
// their own switch first and may call GetCore freely afterwards.
bool TPhyController::BodyPose(Matrix* m) const
{
    physkit::Core* core = GetCore();
    if (!core) return false;
    *m = core->GetCachedBodyMatrix();
    return true;
}

void TPhyPropulsionController::Step(float dt, float)
{
    Matrix pose;
    if (!enabled || !BodyPose(&pose)) return;
    // With sumMode on, the base and the three added terms make up the coefficient; otherwise the
    // fixed one replaces them all.
    float c = sumMode ? baseCoefficient + moduleTerm + bonusTerm + temporaryTerm : fixedCoefficient;
    currentCoefficient = c;
    Vec3 v = GetCore()->GetLinearVelocity();
    float speed = physkit::Length(v);
    // Keeps a body at rest from causing a division by zero when the direction is built. Written
    // this way it also stops on NaN.
    if (!(speed > 0)) return;
    physkit::ReactionSolver solver(GetCore(), pose.pos, v * (-1 / speed));
    // The solver points against the motion, so a positive impulse slows the body. At 10 m/s with
    // dt 0.01 and c 0.5 it is 100 * 0.01 * 0.5 * 25.92, about 12.96.
    solver.ExertImpulse(speed * speed * dt * c * kKmhSquared);
}

void TPhyForceFieldController::Step(float dt, float)
{
    Matrix pose;
    if (!active || !BodyPose(&pose)) return;
    Vec3 p = pose.pos;
    Vec3 d{vector[0], vector[1], vector[2]};
    // In mode 0 the vector is itself a world direction; in any other mode it is a point, and the
    // push goes from the body towards it.
    if (mode != 0) d = d - p;
    d = physkit::Normalized(d);
    std::memcpy(lastPosition, &p, sizeof lastPosition);
    std::memcpy(lastDirection, &d, sizeof lastDirection);
    float f = magnitude;
    // The first step pushes with full magnitude, since a body at rest would otherwise get nothing.
    // Later steps grow with the speed along d: magnitude 100 and speedScale 50 at 50 km/h give 100
    // * (1 - 1/e), about 63. A zero speedScale skips the formula and its division.
    if (!firstStep && speedScale != 0) {
        float along = std::fabs(physkit::Dot(GetCore()->GetLinearVelocity(), d));
        f = magnitude * (1 - std::exp(-along * 3.6f / speedScale));
    }
    physkit::ReactionSolver(GetCore(), p, d).ExertImpulse(f * dt);
    firstStep = 0;
}

void TPhyGripController::StartReboost()
{
    // A second start before StopReboost ends the active boost but leaves the request set, so
    // further starts cannot bring it back.
    if (reboostRequested) {
        reboostActive = 0;
        return;
    }
    reboostRequested = 1;
    // skidding is the finding of the latest Step, so a start made while the pod grips does not
    // become active later.
    if (skidding) reboostActive = 1;
}

void TPhyGripController::StopReboost() { reboostRequested = reboostActive = 0; }

void TPhyGripController::SetStartDelay(float ms)
{
    startDelay = ms;
    physkit::Core* core = GetCore();
    // Taken in seconds from the core's last state, the same clock Step compares with; Step
    // multiplies the difference by 1000 because startDelay is in milliseconds.
    startTime = core ? core->GetLastState().time : 0;
}

void TPhyGripController::Step(float, float)
{
    Matrix pose;
    if (!enabled || !BodyPose(&pose)) return;
    physkit::Core* core = GetCore();
    if (startDelay > (core->GetLastState().time - startTime) * 1000) return;
    float inverseMass = core->GetInverseMass();
    if (!(inverseMass > 0)) return;
    // The speed across the body, along its negated lateral axis.
    Vec3 axis{lateralAxis[0], lateralAxis[1], lateralAxis[2]};
    float vx = -physkit::Dot(physkit::InverseTransformVector(pose, core->GetLinearVelocity()), axis);
    float g = (gripSpeed + moduleGripSpeed + bonusGripSpeed + temporaryGripSpeed) * kKmhToMs;
    float k;
    // Both ends count as grip. A summed grip speed of 36 km/h gives g = 10, so sideways speeds
    // from -10 to 10 m/s hold and 10.1 skids.
    if (-g <= vx && vx <= g) {
        k = gripCoefficient;
        skidding = 0;
    } else {
        k = reboostActive ? skidReboostCoefficient : skidCoefficient;
        skidding = 1;
    }
    Vec3 direction = physkit::Normalized(physkit::TransformVector(pose, axis));
    // vx / inverseMass is the sideways momentum and k the share of it to remove: 2 m/s at 500 kg
    // with k 0.5 gives an impulse of 500. The minus sign in vx makes the push oppose the slide.
    physkit::ReactionSolver(core, pose.pos, direction).ExertImpulse(vx / inverseMass * k);
}

void TPhyThrustController::Step(float, float)
{
    Matrix pose;
    if (!on || !BodyPose(&pose)) return;
    // The direction is used in world space and does not turn with the body; the pose supplies only
    // the point of attack.
    Vec3 d = physkit::Normalized(Vec3{direction[0], direction[1], direction[2]});
    physkit::ReactionSolver(GetCore(), pose.pos, d).ExertImpulse(force);
}

TPhyDragController::TPhyDragController(physkit::Core* core, const physkit::MotionTemplate& t) : TPhyController(core, t)
{
    enabled = 0;
}

void TPhyDragController::Step(float dt, float invDt)
{
    if (!enabled) return;
    physkit::Core* core = steering ? GetCore() : nullptr;
    // Without steering, or without a core, the kit's ordinary step runs and pulls towards its full
    // target. With steering only the target orientation is followed.
    if (!core) {
        MotionController::Step(dt, invDt);
        return;
    }
    // The body's own position and velocity as the linear target: no pull.
    Pull(core->GetCachedBodyMatrix().pos, core->GetLinearVelocity(), GetTargetOrientation(), dt, true);
}

void TPhyNetPoseController::Step(float dt, float invDt)
{
    // While disabled the kit's step is not run at all, so the pose target has no effect on the
    // body.
    if (enabled) PoseController::Step(dt, invDt);
}

uint32_t TPhyNetPoseController::SetParam(int32_t mode, float value) { return SetParameter(mode, value) ? 1 : 0; }
