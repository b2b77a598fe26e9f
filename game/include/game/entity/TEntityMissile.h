#pragma once
// A missile or a mine. The track makes them in advance as hidden, frozen
// templates; a launch places the physical missile at the shooter and starts
// it, and a homing missile then picks its target pod by following the
// computer pilots' path graph in its direction of flight.
#include <cstdint>

#include "game/core/TKeyPairList.h"
#include "game/entity/TEntity.h"

// How a homing missile follows the path graph.
enum TMissileGuidance : int8_t {
    kGuidanceLaunched = -2,
    kGuidanceUndecided = -1,
    kGuidanceBackward = 0,
    kGuidanceForward = 1,
};

class TEntityMissile : public TEntity {
public:
    TEntityMissile(uint8_t type, const char* name, const char* modelFile, const char* scriptName, uint16_t flags);
    TEntityMissile* MissileObject() override { return this; }

    // Launches from the shooter's atomic of that name, or from the shooter
    // itself: the physical launch's result, 0 when there is nothing to launch
    // from.
    int32_t Launch(TEntity* shooter, const char* atomicName);
    uint32_t StartPhysics(const RwMatrix* matrix, const RwVector3* direction, float speed, float height);
    // Per frame, for a visible missile.
    void Update();
    // The hit: the missile's script Fnc1 with the missile as CURRENT.
    void RunScriptFnc1();

    int8_t guidance = kGuidanceLaunched;
    // The bonus a bonus missile carries (its last StartBonusMissile).
    static constexpr int kBonusNameBytes = 67;
    char bonusName[kBonusNameBytes] = {};

private:
    // The direction along the path, from the angle to the path at the node.
    void DecideGuidance();
    // The nearest pod within reach when the path graph gives no node.
    void TargetNearestPod(const RwVector3& position);
    // The pod furthest ahead along the path, within the candidates.
    void TargetAlongPath();
    // A pod that may be aimed at.
    bool IsCandidate(const TEntity* pod) const;
    RwVector3 Position() const;
};

// The keys of the missiles this station launched that still fly: key, value
// and second value are the NameKey of the missile's name and its two halves.
extern TKeyPairList gLaunchedMissiles;
// Unlinks and frees the entry of that key; nothing when none has it.
void LaunchedMissileRemove(uint64_t key);
