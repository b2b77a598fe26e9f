#pragma once
// Script functions: missiles, mines, bonus effects, damage, laps and ranks. Each is
// bound under its own name by the script package; arguments arrive converted by the
// binding.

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
