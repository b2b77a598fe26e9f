#pragma once
// The physical side of a missile or mine: a body driven by two rear reactors
// fed by named kit values, hovering on four corner rays when it floats,
// turned toward its target by a drag controller, finding what it hits by
// sweeping its own movement each frame, and exploding with an area blast, a
// network event and the missile's script.
//
// Axes: the missile flies along its own -y axis; +z is its up (the hover rays
// start on its bottom face) and +x its left. In the matrix GetMatrix writes,
// "up" is therefore the missile's backward direction.
#include <cstdint>
#include <vector>

#include "game/core/TPtrList.h"
#include "physics/objects/TPhyController.h"
#include "physics/objects/TPhyObject.h"
#include "physics/objects/TPhyParams.h"
#include "physkit/Drive.h"

class TPhyFlotationController;
class TPhyTrackProbe;
struct RpAtomic;

// An extra hit target the scripts give every missile.
struct TPhyMissileHitAtomic {
    TEntity* entity;
    RpAtomic* atomic;
    uint32_t active;
};

// One ray hit of the frame's sweep.
struct TPhyMissileHitRecord {
    float point[3];
    uint32_t unused;
    physkit::Body* body;  // its name tells what was hit
    int32_t report[2];
    float distance;  // m along the ray
};

// The drag that turns a homing missile: it pulls the body's orientation only,
// its target position moving with the body.
class TPhyHomingDragController : public TPhyDragController {
public:
    using TPhyDragController::TPhyDragController;
    void Step(float dt, float invDt) override;
};

class TPhyMissile : public TPhyObject {
public:
    // Missile states.
    enum State : uint32_t { kIdle = 0, kFlying = 1, kFlyingNoContact = 2, kExploding = 3 };
    // Flag bits.
    static constexpr uint16_t kIsFloat = 1, kIsLock = 2, kIsMine = 4;

    // Frozen until launched. The entity loader passes no shooter.
    TPhyMissile(const char* collisionPath, const TPhyMissileParams& params, TPhyManager* manager, TEntity* entity,
                TEntity* shooter);
    ~TPhyMissile() override;
    void ReleaseNames() override;

    uint32_t IsMissile() override { return 1; }
    TPhyMissile* MissileObject() override { return this; }
    uint32_t StartNetworkControl(float time) override;
    uint32_t StopNetworkControl() override;
    // 0 without an enabled pose controller, for null, or for a state holding a
    // number that is not finite or a zero quaternion.
    uint32_t ApplyNetworkState(const TPhyNetState* state) override;

    // `shot` is the record as the entity prepared it for this shot: the launch
    // direction and speed (km/h) and the hover heights. 1.
    uint32_t Launch(const TPhyMissileParams& shot, const RwMatrix* pose);
    // Once per game frame before the physics step: 0 while the network drives
    // the missile, when it exploded this frame, or when the steering found no
    // usable direction.
    uint32_t Update();
    // The end test: range, life time, or a collision it does not survive.
    uint32_t MustExplode();
    // 1 ground contact regained, 2 lost (both answer 1), 3 explode (0).
    uint32_t Signal(uint32_t event);

    void AddHitAtomic(TEntity* entity, RpAtomic* atomic);
    void RemoveHitAtomic(TEntity* entity, RpAtomic* atomic);
    void ActivateHitAtomic(TEntity* entity, RpAtomic* atomic, int8_t flag);
    // An entity about to be deleted is no longer the shooter, the target nor
    // a hit target.
    void ForgetEntity(const TEntity* entity);
    float GetHoverHeight();

    // The explosion event queued for the other stations: type 64, the missile
    // entity's name key, and the damage x 16 plus the hit pod's station or
    // player number.
    void BuildExplosionEvent(uint8_t record[24]);

    // The thrust is the object's own (the "jump gravity" push while airborne),
    // and the track probe its hover rays share is the object's probe.
    uint32_t collided = 0;
    uint16_t flags = 0;
    TPhyHomingDragController* homingDrag = nullptr;
    uint32_t noContact = 0;
    TPtrList actuators;   // physkit::ForceActuator
    TPtrList hitAtomics;  // TPhyMissileHitAtomic
    TPhyGripController* grip = nullptr;
    TPhyFlotationController* hover[4] = {};
    TPhyPropulsionController* propulsion = nullptr;
    physkit::ActiveFloat* accelerateValue = nullptr;
    physkit::ActiveFloat* strafeLeftValue = nullptr;
    physkit::ActiveFloat* strafeRightValue = nullptr;
    physkit::ActiveFloat* reactLeftValue = nullptr;
    physkit::ActiveFloat* reactRightValue = nullptr;
    TEntity* shooter;
    TEntity* target = nullptr;
    uint32_t state = kIdle;
    TPhyMissileParams missileParams;
    float launchTime = 0;
    float rangeOrigin[3] = {};
    float previousPosition[3] = {};
    float currentPosition[3] = {};
    uint32_t passedTarget = 0;
    TPhyMissileHitRecord* hitRecord = nullptr;
    uint32_t hitFound = 0;
    float clock = 0;

private:
    uint32_t CreateDrive();
    uint32_t CreateHoverControllers(const TPhyFlotationParams& block, physkit::Body* body);
    void InitPhysics();
    uint32_t AddDrag();
    uint32_t RemoveDrag();
    void SetHovering(uint32_t enabled);

    uint32_t SteerToTarget();
    // The entity the sweep hit, or null. Both sweeps tell what they hit of
    // the damage once they are over, and answer null when a script run from
    // those notifications deleted the hit entity or this missile's own.
    TEntity* FindHit();
    TEntity* FindMineHit();
    TEntity* TellDamage(const std::vector<TEntity*>& hits, int32_t damage, TEntity* chosen);
    void Deflagrate();
    // The shooter's body the sweep ignores.
    physkit::Body* ShooterBody() const;
    // Hits the pod: it learns the hit side and the attacker, and takes the damage.
    void HitPod(TEntity* pod);
};

// The physical missile of a missile entity whose model file is `modelFile`:
// its parameters from "MISSILES\" + the name with "INI" for its last three
// characters, its collision file likewise with "COL". The object's name is the
// entity's.
TPhyMissile* LoadMissile(const char* modelFile, TPhyManager* manager, TEntity* entity);
