#pragma once
// The game's force laws on the physics kit. Each controller is stepped by the
// kit once per internal step with the step length dt, computes one impulse and
// hands it to the kit's reaction solver, which applies it at a point of the body
// along a world direction.
#include <cstdint>

#include "physkit/Controller.h"

// The base of every game controller: a kit motion controller on one core, with
// a name (empty unless the owner names it) and a kind. When the kit tells a
// controller its core is gone, the controller stops stepping and stays its
// owner's to delete.
class TPhyController : public physkit::MotionController {
public:
    TPhyController(physkit::Core* core, const physkit::MotionTemplate& t);

    int GetPriority() const override { return 500; }

    // Copies the name, cut to 127 characters.
    void SetName(const char* name);

    char name[128] = {};
    uint32_t kind = 0;  // 3: a force field
    uint32_t enabled = 1;

protected:
    // The pose of the core's body (its origin) at the last internal step; false
    // once the core is gone.
    bool BodyPose(physkit::Matrix* m) const;
};

constexpr uint32_t kControllerForceField = 3;

// Resists motion with |v|² x dt x c x 2 x 3.6², c the current coefficient.
class TPhyPropulsionController : public TPhyController {
public:
    using TPhyController::TPhyController;
    int GetPriority() const override { return 430; }
    void Step(float dt, float invDt) override;

    float baseCoefficient = 0;
    float fixedCoefficient = 0;
    float currentCoefficient = 0;
    uint32_t sumMode = 1;  // 1: base plus the three terms; 0: the fixed coefficient
    float moduleTerm = 0;
    float bonusTerm = 0;
    float temporaryTerm = 0;
};

// Pushes along a direction, or towards a point, with a magnitude that grows
// with the body's speed along it.
class TPhyForceFieldController : public TPhyController {
public:
    using TPhyController::TPhyController;
    int GetPriority() const override { return 401; }
    void Step(float dt, float invDt) override;

    uint32_t active = 1;
    uint32_t firstStep = 1;
    float magnitude = 0;   // N
    float speedScale = 0;  // km/h; 0 applies the full magnitude
    uint32_t mode = 0;     // 0: along the vector; else towards it as a point
    float vector[3] = {};
    float lastPosition[3] = {};
    float lastDirection[3] = {};
};

// Removes the lateral speed: wholly below the grip speed with the grip
// coefficient, in part above it with the skid coefficients.
class TPhyGripController : public TPhyController {
public:
    using TPhyController::TPhyController;
    int GetPriority() const override { return 420; }
    void Step(float dt, float invDt) override;

    // A request while not skidding is kept; while skidding the reboost
    // coefficient takes over. A repeated request keeps only the request.
    void StartReboost();
    void StopReboost();
    // The controller waits `ms` from now before it acts again.
    void SetStartDelay(float ms);

    float skidCoefficient = 0;
    float skidReboostCoefficient = 0;
    float gripCoefficient = 0;
    float gripSpeed = 0;  // km/h
    uint32_t skidding = 0;
    uint32_t reboostRequested = 0;
    uint32_t reboostActive = 0;
    float moduleGripSpeed = 0;
    float bonusGripSpeed = 0;
    float temporaryGripSpeed = 0;
    float startDelay = 0;               // ms
    double startTime = 0;               // s, the core's simulated time
    float lateralAxis[3] = {-1, 0, 0};  // body axes
};

// A constant impulse per internal step along a world direction while on.
class TPhyThrustController : public TPhyController {
public:
    using TPhyController::TPhyController;
    int GetPriority() const override { return 440; }
    void Step(float dt, float invDt) override;

    float force = 0;  // N s per step
    float direction[3] = {};
    uint32_t on = 0;
};

// The kit's motion controller: pulls the body towards a target pose; off
// until enabled.
class TPhyDragController : public TPhyController {
public:
    TPhyDragController(physkit::Core* core, const physkit::MotionTemplate& t);
    int GetPriority() const override { return MotionController::GetPriority(); }
    void Step(float dt, float invDt) override;

    // A steering drag (the computer pilot's) turns the body and leaves its
    // motion alone: its torque and angular damping factors are the fractions of
    // the turn and of the spin closed in one step, so that the pilot's turn of
    // a frame is made within that frame.
    uint32_t steering = 0;
};

// The kit's pose-following controller for bodies driven from the network.
class TPhyNetPoseController : public physkit::PoseController {
public:
    using physkit::PoseController::PoseController;
    void Step(float dt, float invDt) override;
    // Modes 0 (spring), 1 (torque) and 2 (prediction) pass to the kit; 0 for others.
    uint32_t SetParam(int32_t mode, float value);

    uint32_t enabled = 0;
};
