#pragma once
// Script functions: missiles, mines, bonus effects, damage, laps and ranks. Each is
// bound under its own name by the script package; arguments arrive converted by the
// binding.

#include <cstdint>

#include "game/core/TKeyPairList.h"

// NameKey of the name of the last pooled missile launched.
extern uint64_t gLastMissileKey;
// The identity of a missile another station announced, set by the network
// events just before they start that missile; 0 when none.
extern uint64_t gPendingNetMissileKey;
// Another station's missile identity -> the key of the local missile that
// shows it (value: low half, second value: high half).
extern TKeyPairList gNetMissileMap;

// Launches a pooled missile of the type from the current module's pod, the
// missile taking the pod's track-following fields (the mines and the network
// events use it); nothing without a current module, a pool or a free missile.
void CreateTrackMissile(const char* missileType, float lifetime, const char* launcherAtomic);

namespace ScriptFnc {

void StartMissile(const char* missileType, float lifetime, const char* launcherAtomic);
void EntityStartMissile(const char* shooter, const char* missileType, float lifetime, float damage,
                        const char* launcherAtomic);
void StartBonusMissile(const char* bonusName, const char* shooter, const char* missileType, float lifetime,
                       const char* text);
const char* GetMissileBonusName(const char* missile);
const char* GetNameParentMissile(const char* missile);
void SetMissileType(const char* missile, int floatFlag, int lockFlag);
void InitMines(const char* pod, float mineLifetime, int mineCount, int intervalInMs);
void StartMine(const char* pod);
void BonusCancel(const char* pod);
void SetBlind(const char* pod, int flag);
void SetInvcmd(const char* pod, int flag);
void SetBlkmod(const char* pod, int flag);
void SetInvisibility(const char* pod, int flag);
int StealBonus(const char* thief, const char* victim);
int GetEntityDamage(const char* entity);
int GetEntityDamageMult(const char* entity);
int SetEntityDamage(const char* entity, int value);
int SetEntityDamageMult(const char* entity, int value);
int GetPodCurrentLap(const char* pod);
int GetPodClassement(const char* pod);
int GetPodRank(const char* pod);
int GetPodPercentAvancement(const char* entity);
int GetPodPercentLife(const char* entity);

}  // namespace ScriptFnc
