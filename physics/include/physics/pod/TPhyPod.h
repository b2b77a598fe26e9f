#pragma once
// The physical side of a racing pod: the main body from the pod's collision
// file, a hull that hovers on four flotation rays and carries the engines, a
// ball under the local player's pod, the joint and springs between them,
// propulsion, grip and jump thrust, nineteen named values driving eight force
// actuators, and eight dynamics sets (the pod's file, its six track-type
// variants and a forced file).
//
// Axes: the pod faces -y, its left is +x and its up is +z; W, L and H are the
// x, y and z extents of the collision box.
#include <cstdint>

#include "physics/objects/TPhyController.h"
#include "physics/objects/TPhyFlotationController.h"
#include "physics/objects/TPhyObject.h"
#include "physkit/Drive.h"

// Commands (indexes into the command tables).
enum TPhyPodCommand : uint32_t {
    kPodAccelerate = 0,
    kPodStrafeLeft = 1,
    kPodStrafeRight = 2,
    kPodBrakeLeft = 3,
    kPodBrakeRight = 4,
    kPodBrakeBoth = 5,
    kPodPitchHigh = 6,  // front down, rear up
    kPodPitchLow = 7,   // front up, rear down
};

// Jump states.
constexpr uint32_t kPodOnGround = 0;
constexpr uint32_t kPodInJump = 1;
constexpr uint32_t kPodCrashRequested = 2;

// The named values, in creation order.
enum TPhyPodValue : int {
    kValAccelerate,
    kValStrafeLeftTurn,
    kValStrafeLeftDown,
    kValStrafeLeftDown2,
    kValStrafeRightTurn,
    kValStrafeRightDown,
    kValStrafeRightDown2,
    kValBrakeLeft,
    kValBrakeRight,
    kValUpHead,
    kValUpBack,
    kValDownHead,
    kValDownBack,
    kValReactLeftInter,
    kValReactLeft,
    kValReactRightInter,
    kValReactRight,
    kValReactFront,
    kValReactRear,
    kPodValueCount
};

class TPhyPod : public TPhyObject {
public:
    // `sets` are the pod's main record and its six track-type variants; `start`
    // the pose to begin at. Construction always completes: a junction,
    // flotation or propulsion step the kit refuses is traced, and the pod then
    // does nothing (its commands and updates return 0).
    TPhyPod(const char* collisionPath, const TPhyPodParams sets[7], const RwMatrix* start, TPhyManager* manager,
            TEntity* entity);
    ~TPhyPod() override;
    void ReleaseNames() override;

    // ---- object slots
    void SetMass(float mass) override;
    void SetFriction(float friction) override;
    void SetElasticity(float elasticity) override;
    void SetImmobile(int32_t immobile) override;
    void SetTranslationDamping(float damping) override;
    void SetRotationDamping(float x, float y, float z) override;
    void SetMatrix(const RwMatrix* m) override;
    float GetSpeedKmh() override { return speedKmh; }
    void GetLocalSpeedKmh(float out[3]) override;
    uint32_t DampSpeed(float f) override;
    uint32_t IsPod() override { return 1; }
    TPhyPod* PodObject() override { return this; }
    // The hull follows `on`; the ball too for a player's or a network pod; the
    // main body never collides.
    void EnableCollision(int32_t on) override;
    uint32_t StartNetworkControl(float time) override;
    uint32_t StopNetworkControl() override;
    // 0 without an enabled pose controller, or for a state holding a number
    // that is not finite or a zero quaternion.
    uint32_t ApplyNetworkState(const TPhyNetState* state) override;
    // The pod its station says died: the pose it follows stops where the last
    // state has carried it by now, until the next state. 0 without an enabled
    // pose controller.
    uint32_t HoldNetworkPose();
    // Each frame of a pod the network drives: the pose it follows is the last
    // state carried along that state's velocity for at most
    // kNetExtrapolation s, stopped short of a wall of the track on the way or
    // turned along it. A copy that a wall parts from that pose or from its owner's last
    // state has left the track: it is put back at the last state at once.
    void FollowNetworkState();
    // Longest time a copy runs on along its owner's last velocity (s).
    static constexpr float kNetExtrapolation = 0.5f;
    // Mode 0 the main body's part, 1 the hull's, else every part by its body.
    virtual void DrawCollisionBodies(uint32_t colour, uint32_t mode);
    virtual void BeginAnimatedMove(uint32_t unused, const float record[7]);
    virtual void EndAnimatedMove();
    virtual void AnimatedMoveTo(const float position[3], float time);

    // ---- simple queries
    float GetFloatingHeight();
    float GetCurrentFloatingHeight();
    int32_t GetTrackType();
    physkit::Body* GetFloatingHitBody();
    uint32_t GetHullMatrix(RwMatrix* m);
    // The world direction of the hull's z axis; 0 without a hull.
    uint32_t GetHullZAxis(float out[3]);
    // The flotation keeps its target height; 1.
    uint32_t SetFloatingHeight(float height);
    // Stiffness and damping of the four springs; the rest length stays. 1.
    uint32_t SetSprings(float stiffness, float restLength, float damping);
    void GetGroundNormal(float out[3]);
    uint32_t IsGrounded() { return grounded; }
    uint32_t IsSlipping();
    void StopMotion();
    void EnableFlotation(uint32_t on);
    void LockAirBrakes() { airBrakeLock = 1; }
    void UnlockAirBrakes() { airBrakeLock = 0; }

    // ---- commands and controls
    // 1 for commands 0 to 7; intensity 255 is full; scale 0 computes the pod's own.
    uint32_t Command(uint32_t command, int16_t intensity, float scale);
    uint32_t ApplyPlayerControls();
    uint32_t ApplySecondPlayerControls();
    uint32_t UpdateBrakeReaction();

    // ---- update
    uint32_t Update();
    uint32_t UpdateIa();
    void SignalCrash(const RwMatrix* restart);
    void SignalShock() { shockPending = 1; }
    void GetRespawnMatrix(RwMatrix* out);
    void PushRespawnMatrix(const RwMatrix* m);
    void StartFreezing(float seconds);
    void StopFreezing();
    uint32_t UpdateHoverHeight();
    uint32_t RightOnTube();

    // ---- jump states and track types
    uint32_t SetTrackTypeDynamics(int32_t trackType);
    uint32_t SetJumpState(uint32_t state);
    void ApplyDynamicsSet(const TPhyPodParams& set);
    void SetDriveValues(const TPhyPodDrive& drive);
    void SetJumpGravity(uint32_t on, float force, float x, float y, float z);
    void ResetJumpGravity();

    // ---- tuning
    void AddModuleSpeed(float v, uint32_t relative);
    void AddModuleAcceleration(float v, uint32_t relative);
    void AddModuleGrip(float v, uint32_t relative);
    void AddModuleBrake(float v, uint32_t relative);
    void AddModuleSideBrake(float v, uint32_t relative);
    void AddBonusSpeed(float v, uint32_t relative);
    void AddBonusAcceleration(float v, uint32_t relative);
    void AddBonusGrip(float v, uint32_t relative);
    void AddBonusBrake(float v, uint32_t relative);
    void AddBonusSideBrake(float v, uint32_t relative);
    void AddTemporarySpeed(float v, uint32_t relative);
    void AddTemporaryAcceleration(float v, uint32_t relative);
    void AddTemporaryGrip(float v, uint32_t relative);
    void AddDefinitiveSpeed(float v, uint32_t relative);
    void AddDefinitiveAcceleration(float v, uint32_t relative);
    void AddDefinitiveGrip(float v, uint32_t relative);
    void AddDefinitiveBrake(float v, uint32_t relative);
    void AddDefinitiveSideBrake(float v, uint32_t relative);
    void RestoreModuleSpeed();
    void RestoreModuleAcceleration();
    void RestoreModuleGrip();
    void RestoreModuleBrake();
    void RestoreModuleSideBrake();
    void RestoreBonusSpeed();
    void RestoreBonusAcceleration();
    void RestoreBonusGrip();
    void RestoreBonusBrake();
    void RestoreBonusSideBrake();
    void RestoreTemporarySpeed();
    void RestoreTemporaryAcceleration();
    void RestoreTemporaryGrip();
    void RestoreModuleDynamic();
    void RestoreBonusDynamic();
    // Forces "PODS\" + name as set 7; a file that cannot be read changes nothing.
    void LoadDynamicINI(const char* name);
    void RecoverDynamicINI();
    void SetInvertedCommands(uint32_t inverted);
    void SetDamageTurn(uint8_t side, float amount);
    // 0 while a hit field runs or when the name is taken.
    uint32_t CreateHitForceField(const char* name, float magnitude, float speedScale, uint32_t mode, float x, float y,
                                 float z, float durationMs);

    // ---- network, vibration and services
    void Vibrate(float amplitude1, float frequency1, float amplitude2, float frequency2, float durationMs,
                 uint8_t mode);
    void StartDamageVibration();
    void UpdateVibration();
    uint32_t CreatePilotDrags();
    uint32_t DeletePilotDrags();
    // Bit 1: a wall along ray 1 (to the front left), bit 0: along ray 2.
    uint8_t ProbeTrackWalls(float range, float halfAngle, float* distance, float* angle);
    // 2 for a point on the pod's left (+x), 1 on its right, 0 in between.
    uint8_t GetSideOfPoint(const float point[3]);
    float ImpactSlowdown(float nx, float ny, float nz, uint32_t unused, float constant, float angleCoef);
    // Pushes the hull along the offset less its part along gravity, scaled to
    // `force`; the offset is changed in place. The grip waits `delayMs`. 1.
    uint32_t Repulse(float offset[3], float force, float delayMs);
    float GetPitchAngle();

    // ---- fields
    RwMatrix* respawnPoseA = nullptr;
    TPhyDragController* pilotDragMain = nullptr;
    TPhyDragController* pilotDragHull = nullptr;
    float vibAmplitude1 = 0, vibFrequency1 = 0, vibAmplitude2 = 0, vibFrequency2 = 0, vibDuration = 0;
    uint8_t vibMode = 0;
    uint32_t vibActive = 0;
    float vibStart = 0;
    TPhyPodParams* currentSet = nullptr;
    TPhyPodDrive drive{};
    uint32_t airborne = 0;
    uint32_t grounded = 1;
    float localSpeedKmh[3] = {};
    float speedKmh = 0;
    uint32_t frozen = 0;
    float freezeStart = 0, freezeDuration = 0;
    float damageRollLeft = 0, damageRollRight = 0;
    float airborneStart = 0;
    float clock = 0;
    RwMatrix* poseScratch = nullptr;
    float strafeLeftStart = 0, strafeRightStart = 0;
    physkit::Body* hull = nullptr;
    physkit::Constraint* hullJoint = nullptr;
    TPtrList actuators;  // physkit::ForceActuator
    physkit::Material* mainMaterial = nullptr;
    physkit::Body* ball = nullptr;
    physkit::Material* ballMaterial = nullptr;
    physkit::Constraint* ballJoint = nullptr;
    TPhyPodParams sets[8];
    TPhyCoefGroup* coefGroup = nullptr;
    TPhyPropulsionController* propulsion = nullptr;
    TPhyGripController* grip = nullptr;
    TPhyGripController* hullGrip = nullptr;
    TPhyFlotationController* flotation[4] = {};
    TPhyThrustController* jumpThrust = nullptr;
    physkit::Spring* springs[4] = {};
    uint32_t* commandTable = nullptr;
    uint32_t jumpCommands[8] = {0, 3, 4, 1, 2, 5, 6, 7};
    uint32_t normalCommands[8] = {0, 1, 2, 3, 4, 5, 6, 7};
    physkit::ActiveFloat* values[kPodValueCount] = {};
    uint32_t jumpState = kPodOnGround;
    uint32_t strafeLeftActive = 0, strafeRightActive = 0;
    float brakePeakLeft = 0, brakePeakRight = 0;
    uint32_t brakeReleasedLeft = 0, brakeReleasedRight = 0;
    float brakeReleaseLeft = 0, brakeReleaseRight = 0;
    RwMatrix* respawnPoseB = nullptr;
    RwMatrix* takeOffPose = nullptr;
    int32_t trackType = -1;
    uint32_t jumpGravityOn = 0;
    float jumpGravity = 0;
    float jumpGravityDir[3] = {};
    float tubeCosTolerance = 0;
    float tubeSpeedTolerance = 0;
    float moduleSpeed = 0, moduleBrake = 0, moduleSideBrake = 0;
    float bonusSpeed = 0, bonusBrake = 0, bonusSideBrake = 0;
    float temporarySpeed = 0;
    uint32_t topSpeedCount = 0;
    uint32_t noTurnCount = 0;
    uint32_t airBrakeLock = 0;
    uint16_t secondParity = 0;
    float hitFieldStart = 0;
    float hitFieldDuration = 0;  // ms; 0 when none runs
    char hitFieldName[256] = {};
    float damageTurnLeft = 0, damageTurnRight = 0;
    float damageVibration[3] = {};
    float savedRotDampZ = 0;
    uint32_t shockActive = 0, shockPending = 0;
    float shockStart = 0, lastShockSignal = 0;
    TPhyNetState netState{};
    // A state was applied since network control started; the followed pose
    // is held at netHeldTarget.
    uint32_t netStateApplied = 0;
    uint32_t netHeld = 0;
    physkit::Vec3 netHeldTarget;
    float rampSlope = 0;
    float invSideBrakeTime = 0;
    float invStopTurnSpeed = 0;
    float lastPitchLow = 0, lastPitchHigh = 0;

    // Every construction step went through.
    bool complete = true;

private:
    float Value(int v) const { return values[v] ? values[v]->GetValue() : 0; }
    void SetValue(int v, float x)
    {
        if (values[v]) values[v]->SetValue(x);
    }
    // 1 / (1 + |vy x 0.0771605| x FacteurDeVitesse): the turn scale at speed.
    float SpeedScale() const;
    void ComputeDerived();
    void ZeroDirectValues();
    // The drive controllers: propulsion, grip and the four flotation controllers.
    void EnableDrive(uint32_t on);
    uint32_t ApplyControls(const int32_t controls[8]);
    uint32_t Strafe(float i, float s, bool left);
    uint32_t SideBrake(float i, bool left);
    uint32_t Pitch(float i, bool high);
    // The shared body of Update and UpdateIa.
    uint32_t RunUpdate(bool pilot);
    // The last state carried on to now, stopped short of a wall; `carried` the
    // velocity it still moves at.
    physkit::Vec3 NetworkTarget(physkit::Vec3* carried);
    // The distance along the segment to the first wall of the track on it;
    // false when none lies on it.
    bool WallOnSegment(physkit::Vec3 from, physkit::Vec3 to, float* distance, physkit::Vec3* normal = nullptr);
    // The base a "set" or "add" tuning row scales and clamps against.
    static float TuningTerm(float v, uint32_t relative, float base);
};
