// Script functions whose themes are not built yet. Each takes its theme's error path:
// it reports "not available yet" to the error trace and returns the failure value a
// missing object gives. A theme that gets built deletes its block here.
#include "script/functions/ScriptFunctions.h"
#include "ScriptStub.h"

namespace ScriptFnc {

// Player profile, saves and career
int SetMode16_9(int) { return Unavailable<int>(kBackupError, "SetMode16_9", 0); }
int IsMode16_9() { return Unavailable<int>(kBackupError, "IsMode16_9", 0); }
const char* GetLastGameName() { return Unavailable<const char*>(kBackupError, "GetLastGameName", nullptr); }
int ResetLastGameName() { return Unavailable<int>(kBackupError, "ResetLastGameName", 0); }
int SetClippingRatio(int) { return Unavailable<int>(kBackupError, "SetClippingRatio", 0); }
int GetClippingRatio() { return Unavailable<int>(kBackupError, "GetClippingRatio", 50); }
int LoadGameData() { return Unavailable<int>(kBackupError, "LoadGameData", -1); }
int SaveGameData() { return Unavailable<int>(kBackupError, "SaveGameData", -1); }
const char* GetTrackBestName(int, int, const char*)
{
    return Unavailable<const char*>(kBackupError, "GetTrackBestName", nullptr);
}
const char* GetTrackBestValue(int, int, const char*)
{
    return Unavailable<const char*>(kBackupError, "GetTrackBestValue", nullptr);
}
int SetPlayerName(const char*) { return Unavailable<int>(kBackupError, "SetPlayerName", 0); }
const char* GetPlayerName() { return Unavailable<const char*>(kBackupError, "GetPlayerName", nullptr); }
int SetPlayerPodNum(int) { return Unavailable<int>(kBackupError, "SetPlayerPodNum", 0); }
int GetPlayerPodNum() { return Unavailable<int>(kBackupError, "GetPlayerPodNum", -1); }
int SetPlayerAttModNum(int) { return Unavailable<int>(kBackupError, "SetPlayerAttModNum", 0); }
int GetPlayerAttModNum() { return Unavailable<int>(kBackupError, "GetPlayerAttModNum", -1); }
int SetPlayerVitModNum(int) { return Unavailable<int>(kBackupError, "SetPlayerVitModNum", 0); }
int GetPlayerVitModNum() { return Unavailable<int>(kBackupError, "GetPlayerVitModNum", -1); }
int SetPlayerDefModNum(int) { return Unavailable<int>(kBackupError, "SetPlayerDefModNum", 0); }
int GetPlayerDefModNum() { return Unavailable<int>(kBackupError, "GetPlayerDefModNum", -1); }
int SetCustumPod(const char*) { return Unavailable<int>(kBackupError, "SetCustumPod", 0); }
const char* GetCustumPod() { return Unavailable<const char*>(kBackupError, "GetCustumPod", nullptr); }
int SetCustumAttMod(const char*) { return Unavailable<int>(kBackupError, "SetCustumAttMod", 0); }
const char* GetCustumAttMod() { return Unavailable<const char*>(kBackupError, "GetCustumAttMod", nullptr); }
int SetCustumDefMod(const char*) { return Unavailable<int>(kBackupError, "SetCustumDefMod", 0); }
const char* GetCustumDefMod() { return Unavailable<const char*>(kBackupError, "GetCustumDefMod", nullptr); }
int SetCustumVitMod(const char*) { return Unavailable<int>(kBackupError, "SetCustumVitMod", 0); }
const char* GetCustumVitMod() { return Unavailable<const char*>(kBackupError, "GetCustumVitMod", nullptr); }
int UpdatePracticeResults(int, int, int) { return Unavailable<int>(kBackupError, "UpdatePracticeResults", 0); }
int GetPracticeTrackResult(int, int) { return Unavailable<int>(kBackupError, "GetPracticeTrackResult", 0); }
int GetPracticeDifficultyResult(int) { return Unavailable<int>(kBackupError, "GetPracticeDifficultyResult", 0); }
int ResetPracticeResult() { return Unavailable<int>(kBackupError, "ResetPracticeResult", 0); }
int SetTrackState(int, int) { return Unavailable<int>(kBackupError, "SetTrackState", 0); }
int GetTrackState(int) { return Unavailable<int>(kBackupError, "GetTrackState", -1); }
int SetModeAvailable(int, int) { return Unavailable<int>(kBackupError, "SetModeAvailable", 0); }
int IsModeAvailable(int) { return Unavailable<int>(kBackupError, "IsModeAvailable", 0); }
int SetCataNbLose(int) { return Unavailable<int>(kBackupError, "SetCataNbLose", 0); }
int GetCataNbLose() { return Unavailable<int>(kBackupError, "GetCataNbLose", -1); }
int SetCataPreviousWin(int) { return Unavailable<int>(kBackupError, "SetCataPreviousWin", 0); }
int GetCataPreviousWin() { return Unavailable<int>(kBackupError, "GetCataPreviousWin", 0); }
int GetCataTrackBestAudimat(const char*) { return Unavailable<int>(kBackupError, "GetCataTrackBestAudimat", -1); }
int SetCSFlag(int) { return Unavailable<int>(kBackupError, "SetCSFlag", 0); }
int GetCSFlag() { return Unavailable<int>(kBackupError, "GetCSFlag", 0); }
int SetCSMode(int) { return Unavailable<int>(kBackupError, "SetCSMode", 0); }
int GetCSMode() { return Unavailable<int>(kBackupError, "GetCSMode", 0); }
int GetCompetitorNum() { return Unavailable<int>(kBackupError, "GetCompetitorNum", 8); }
int ResetCompetitorTab() { return Unavailable<int>(kBackupError, "ResetCompetitorTab", 0); }
int ResetPodScore(const char*) { return Unavailable<int>(kBackupError, "ResetPodScore", 0); }
int AddPointTo(const char*, int) { return Unavailable<int>(kBackupError, "AddPointTo", 0); }
int SortCompetitor() { return Unavailable<int>(kBackupError, "SortCompetitor", 0); }
const char* GetPodNameAtRank(int) { return Unavailable<const char*>(kBackupError, "GetPodNameAtRank", nullptr); }
int GetPodScoreAtRank(int) { return Unavailable<int>(kBackupError, "GetPodScoreAtRank", 0); }
int GetPodOldScoreAtRank(int) { return Unavailable<int>(kBackupError, "GetPodOldScoreAtRank", 0); }
int ActivePodBonus(int, int) { return Unavailable<int>(kBackupError, "ActivePodBonus", 0); }
int IsPodBonusActive(int) { return Unavailable<int>(kBackupError, "IsPodBonusActive", 0); }
int ActiveAttModuleBonus(int, int) { return Unavailable<int>(kBackupError, "ActiveAttModuleBonus", 0); }
int IsAttModuleBonusActive(int) { return Unavailable<int>(kBackupError, "IsAttModuleBonusActive", 0); }
int ActiveDefModuleBonus(int, int) { return Unavailable<int>(kBackupError, "ActiveDefModuleBonus", 0); }
int IsDefModuleBonusActive(int) { return Unavailable<int>(kBackupError, "IsDefModuleBonusActive", 0); }
int ActiveSpeedModuleBonus(int, int) { return Unavailable<int>(kBackupError, "ActiveSpeedModuleBonus", 0); }
int IsSpeedModuleBonusActive(int) { return Unavailable<int>(kBackupError, "IsSpeedModuleBonusActive", 0); }
int CreateKVSave() { return Unavailable<int>(kBackupError, "CreateKVSave", -1); }
int BuildPlayerSaveList(int) { return Unavailable<int>(kBackupError, "BuildPlayerSaveList", -1); }
int GoToPlayerSaveAt(int) { return Unavailable<int>(kBackupError, "GoToPlayerSaveAt", 0); }
const char* GetPlayerSaveNamePSI() { return Unavailable<const char*>(kBackupError, "GetPlayerSaveNamePSI", nullptr); }
const char* GetPlayerNamePSI() { return Unavailable<const char*>(kBackupError, "GetPlayerNamePSI", nullptr); }
int GetPodNumPSI() { return Unavailable<int>(kBackupError, "GetPodNumPSI", -1); }
int GetAttModNumPSI() { return Unavailable<int>(kBackupError, "GetAttModNumPSI", -1); }
int GetVitModNumPSI() { return Unavailable<int>(kBackupError, "GetVitModNumPSI", -1); }
int GetDefModNumPSI() { return Unavailable<int>(kBackupError, "GetDefModNumPSI", -1); }
int IsPlayerGameFree(const char*) { return Unavailable<int>(kBackupError, "IsPlayerGameFree", 0); }
int ClearCurrentPlayerGame() { return Unavailable<int>(kBackupError, "ClearCurrentPlayerGame", 0); }
int SetSaveMode() { return Unavailable<int>(kBackupError, "SetSaveMode", -1); }
int SavePlayerGame(const char*) { return Unavailable<int>(kBackupError, "SavePlayerGame", -1); }
int SetLoadMode() { return Unavailable<int>(kBackupError, "SetLoadMode", -1); }
int LoadPlayerGame(const char*) { return Unavailable<int>(kBackupError, "LoadPlayerGame", -1); }
int SetDelMode() { return Unavailable<int>(kBackupError, "SetDelMode", -1); }
int DelPlayerGame(const char*) { return Unavailable<int>(kBackupError, "DelPlayerGame", -1); }
int MakeBackupName() { return Unavailable<int>(kBackupError, "MakeBackupName", -1); }
const char* GetFreeSave() { return Unavailable<const char*>(kBackupError, "GetFreeSave", nullptr); }
const char* ReplaceByFreeSpaceNeeded(const char*)
{
    return Unavailable<const char*>(kBackupError, "ReplaceByFreeSpaceNeeded", nullptr);
}
int CanLoad() { return Unavailable<int>(kBackupError, "CanLoad", 0); }
int SomethingHasGhanged() { return Unavailable<int>(kBackupError, "SomethingHasGhanged", 0); }
int FormatMemoryCard() { return Unavailable<int>(kBackupError, "FormatMemoryCard", -1); }
const char* FindPlayerSave() { return Unavailable<const char*>(kBackupError, "FindPlayerSave", nullptr); }

// Entities, pods, modules, behaviours, animations, death and resurrection
void NotifyToEntity(const char*, int, int) { Unavailable(kScriptError, "NotifyToEntity"); }
void NotifyToEntiy(const char*, int, int) { Unavailable(kScriptError, "NotifyToEntiy"); }
int HideEntity(const char*) { return Unavailable<int>(kScriptError, "HideEntity", 0); }
int ShowEntity(const char*) { return Unavailable<int>(kScriptError, "ShowEntity", 0); }
const char* GetNameTypeEntitee(const char*)
{
    return Unavailable<const char*>(kScriptError, "GetNameTypeEntitee", nullptr);
}
const char* GetEntityName() { return Unavailable<const char*>(kScriptError, "GetEntityName", nullptr); }
const char* GetNamePlayer1() { return Unavailable<const char*>(kScriptError, "GetNamePlayer1", nullptr); }
const char* GetNamePlayer2() { return Unavailable<const char*>(kScriptError, "GetNamePlayer2", nullptr); }
int IsAPlayer(const char*) { return Unavailable<int>(kScriptError, "IsAPlayer", 0); }
const char* GetFirstSelectedEntity()
{
    return Unavailable<const char*>(kScriptError, "GetFirstSelectedEntity", nullptr);
}
const char* GetNextSelectedEntity() { return Unavailable<const char*>(kScriptError, "GetNextSelectedEntity", nullptr); }
void CreatePodPlayer(const char*, const char*, const char*, int, const char*, const char*, const char*)
{
    Unavailable(kScriptError, "CreatePodPlayer");
}
void CreatePodIa(const char*, const char*, const char*, int, const char*, const char*, const char*, const char*,
                 const char*, int)
{
    Unavailable(kScriptError, "CreatePodIa");
}
void CreatePodNetwork(int, const char*) { Unavailable(kScriptError, "CreatePodNetwork"); }
int PlacePodGrille(const char*, int) { return Unavailable<int>(kScriptError, "PlacePodGrille", 0); }
int AttacheModule1(const char*, const char*) { return Unavailable<int>(kScriptError, "AttacheModule1", 0); }
int AttacheModule2(const char*, const char*) { return Unavailable<int>(kScriptError, "AttacheModule2", 0); }
int AttacheModule3(const char*, const char*) { return Unavailable<int>(kScriptError, "AttacheModule3", 0); }
int AttacheComportement(const char*, const char*, const char*)
{
    return Unavailable<int>(kScriptError, "AttacheComportement", 0);
}
int SetIaDeplacement(const char*, int) { return Unavailable<int>(kScriptError, "SetIaDeplacement", 0); }
int SetPodIaRatrappage(const char*, float, float) { return Unavailable<int>(kScriptError, "SetPodIaRatrappage", 0); }
int EntityGoToEntity(const char*, const char*) { return Unavailable<int>(kScriptError, "EntityGoToEntity", 0); }
void LoadEntityAnim(const char*, const char*) { Unavailable(kScriptError, "LoadEntityAnim"); }
void SetAnimFinishMode(const char*, int) { Unavailable(kScriptError, "SetAnimFinishMode"); }
void StartEntityAnim(const char*, const char*, int, int, float) { Unavailable(kScriptError, "StartEntityAnim"); }
void StartEntityTimedAnim(const char*, const char*, int, int, float)
{
    Unavailable(kScriptError, "StartEntityTimedAnim");
}
void StopEntityAnim(const char*, const char*) { Unavailable(kScriptError, "StopEntityAnim"); }
void PauseEntityAnim(const char*) { Unavailable(kScriptError, "PauseEntityAnim"); }
void ResumeEntityAnim(const char*) { Unavailable(kScriptError, "ResumeEntityAnim"); }
void KillEntityRespawn(const char*, int) { Unavailable(kScriptError, "KillEntityRespawn"); }
void KillEntity(const char*) { Unavailable(kScriptError, "KillEntity"); }
void ResurectEntity(const char*, int, int) { Unavailable(kScriptError, "ResurectEntity"); }
int LinkEntities(const char*, const char*, const char*) { return Unavailable<int>(kScriptError, "LinkEntities", 0); }
int MoveEntity(const char*, const char*, const char*, float, float, float)
{
    return Unavailable<int>(kScriptError, "MoveEntity", 0);
}
float DistanceEntityToEntity(const char*, const char*)
{
    return Unavailable<float>(kScriptError, "DistanceEntityToEntity", 0.0f);
}
int IsEntityInAtomic(const char*, const char*, const char*)
{
    return Unavailable<int>(kScriptError, "IsEntityInAtomic", 0);
}
int IsEntityIn(const char*, const char*) { return Unavailable<int>(kScriptError, "IsEntityIn", 0); }
void ChangeTexture(const char*, const char*, const char*) { Unavailable(kScriptError, "ChangeTexture"); }

// Missiles, mines, bonus effects, damage, laps and ranks
void StartMissile(const char*, float, const char*) { Unavailable(kScriptError, "StartMissile"); }
void EntityStartMissile(const char*, const char*, float, float, const char*)
{
    Unavailable(kScriptError, "EntityStartMissile");
}
void StartBonusMissile(const char*, const char*, const char*, float, const char*)
{
    Unavailable(kScriptError, "StartBonusMissile");
}
const char* GetMissileBonusName(const char*)
{
    return Unavailable<const char*>(kScriptError, "GetMissileBonusName", nullptr);
}
const char* GetNameParentMissile(const char*)
{
    return Unavailable<const char*>(kScriptError, "GetNameParentMissile", nullptr);
}
void SetMissileType(const char*, int, int) { Unavailable(kScriptError, "SetMissileType"); }
void InitMines(const char*, float, int, int) { Unavailable(kScriptError, "InitMines"); }
void StartMine(const char*) { Unavailable(kScriptError, "StartMine"); }
void BonusCancel(const char*) { Unavailable(kScriptError, "BonusCancel"); }
void SetBlind(const char*, int) { Unavailable(kScriptError, "SetBlind"); }
void SetInvcmd(const char*, int) { Unavailable(kScriptError, "SetInvcmd"); }
void SetBlkmod(const char*, int) { Unavailable(kScriptError, "SetBlkmod"); }
void SetInvisibility(const char*, int) { Unavailable(kScriptError, "SetInvisibility"); }
int StealBonus(const char*, const char*) { return Unavailable<int>(kScriptError, "StealBonus", 0); }
int GetEntityDamage(const char*) { return Unavailable<int>(kScriptError, "GetEntityDamage", 0); }
int GetEntityDamageMult(const char*) { return Unavailable<int>(kScriptError, "GetEntityDamageMult", 0); }
int SetEntityDamage(const char*, int) { return Unavailable<int>(kScriptError, "SetEntityDamage", 0); }
int SetEntityDamageMult(const char*, int) { return Unavailable<int>(kScriptError, "SetEntityDamageMult", 0); }
int GetPodCurrentLap(const char*) { return Unavailable<int>(kScriptError, "GetPodCurrentLap", 0); }
int GetPodClassement(const char*) { return Unavailable<int>(kScriptError, "GetPodClassement", 0); }
int GetPodRank(const char*) { return Unavailable<int>(kScriptError, "GetPodRank", 0); }
int GetPodPercentAvancement(const char*) { return Unavailable<int>(kScriptError, "GetPodPercentAvancement", 0); }
int GetPodPercentLife(const char*) { return Unavailable<int>(kScriptError, "GetPodPercentLife", 0); }

// Pod module parameters
void SetModuleConso(float, float, float, float, int) { Unavailable(kScriptError, "SetModuleConso"); }
void SetModuleTime(float, float, float) { Unavailable(kScriptError, "SetModuleTime"); }
int GetModuleType() { return Unavailable<int>(kScriptError, "GetModuleType", 0); }
void SetModuleType(int) { Unavailable(kScriptError, "SetModuleType"); }
int GetModuleChargingType() { return Unavailable<int>(kScriptError, "GetModuleChargingType", 0); }
void SetModuleChargingType(int) { Unavailable(kScriptError, "SetModuleChargingType"); }
float GetModuleChargingTimingDelayed()
{
    return Unavailable<float>(kScriptError, "GetModuleChargingTimingDelayed", 0.0f);
}
void SetModuleChargingTimingDelayed(float) { Unavailable(kScriptError, "SetModuleChargingTimingDelayed"); }
float GetModuleActiveConsoNrjDelayedMin()
{
    return Unavailable<float>(kScriptError, "GetModuleActiveConsoNrjDelayedMin", 0.0f);
}
void SetModuleActiveConsoNrjDelayedMin(float) { Unavailable(kScriptError, "SetModuleActiveConsoNrjDelayedMin"); }
int GetModuleValTirDelayedMin() { return Unavailable<int>(kScriptError, "GetModuleValTirDelayedMin", 0); }
void SetModuleValTirDelayedMin(float) { Unavailable(kScriptError, "SetModuleValTirDelayedMin"); }
int GetModuleValTir() { return Unavailable<int>(kScriptError, "GetModuleValTir", 0); }
void SetModuleValTir(int) { Unavailable(kScriptError, "SetModuleValTir"); }
int GetModuleValTirNRJ() { return Unavailable<int>(kScriptError, "GetModuleValTirNRJ", 0); }
void SetModuleValTirNRJ(int) { Unavailable(kScriptError, "SetModuleValTirNRJ"); }
float GetModuleSpeedLoss() { return Unavailable<float>(kScriptError, "GetModuleSpeedLoss", 0.0f); }
void SetModuleSpeedLoss(float) { Unavailable(kScriptError, "SetModuleSpeedLoss"); }
float GetModuleFreezeTime() { return Unavailable<float>(kScriptError, "GetModuleFreezeTime", 0.0f); }
void SetModuleFreezeTime(float) { Unavailable(kScriptError, "SetModuleFreezeTime"); }
int GetModuleDegaToNrj() { return Unavailable<int>(kScriptError, "GetModuleDegaToNrj", 0); }
void SetModuleDegaToNrj(int) { Unavailable(kScriptError, "SetModuleDegaToNrj"); }
float GetModuleRatioDegaToNrj() { return Unavailable<float>(kScriptError, "GetModuleRatioDegaToNrj", 0.0f); }
void SetModuleRatioDegaToNrj(float) { Unavailable(kScriptError, "SetModuleRatioDegaToNrj"); }
int GetModuleCurrentLifePointsShield() { return Unavailable<int>(kScriptError, "GetModuleCurrentLifePointsShield", 0); }
void SetModuleCurrentLifePointsShield(int) { Unavailable(kScriptError, "SetModuleCurrentLifePointsShield"); }
int GetModuleMaxLifePointsShield() { return Unavailable<int>(kScriptError, "GetModuleMaxLifePointsShield", 0); }
void SetModuleMaxLifePointsShield(int) { Unavailable(kScriptError, "SetModuleMaxLifePointsShield"); }
int GetModuleMissileDeflection() { return Unavailable<int>(kScriptError, "GetModuleMissileDeflection", 0); }
void SetModuleMissileDeflection(int) { Unavailable(kScriptError, "SetModuleMissileDeflection"); }
void AddPodModuleConso(const char*, int, float, float, float, float) { Unavailable(kScriptError, "AddPodModuleConso"); }
void AddPodModuleTime(const char*, int, float, float, float) { Unavailable(kScriptError, "AddPodModuleTime"); }
void AddPodModuleValTir(const char*, int, int) { Unavailable(kScriptError, "AddPodModuleValTir"); }
void LoadPodProperties(const char*, const char*) { Unavailable(kScriptError, "LoadPodProperties"); }
void SavePodProperties(const char*) { Unavailable(kScriptError, "SavePodProperties"); }
void LoadPodCombo(const char*) { Unavailable(kScriptError, "LoadPodCombo"); }
void LoadPodConfig(const char*) { Unavailable(kScriptError, "LoadPodConfig"); }

// Pod and object physics; module dynamics
int InsertAtomicHitMissile(const char*, const char*)
{
    return Unavailable<int>(kScriptError, "InsertAtomicHitMissile", 0);
}
int RemoveAtomicHitMissile(const char*, const char*)
{
    return Unavailable<int>(kScriptError, "RemoveAtomicHitMissile", 0);
}
int ActivateAtomicHitMissile(const char*, const char*, int)
{
    return Unavailable<int>(kScriptError, "ActivateAtomicHitMissile", 0);
}
int SetFlagImmobility(const char*, int) { return Unavailable<int>(kScriptError, "SetFlagImmobility", 0); }
int SetFlagTestPhysicallyOnMissile(const char*, int)
{
    return Unavailable<int>(kScriptError, "SetFlagTestPhysicallyOnMissile", 0);
}
int ConvertObjectToPhantom(const char*) { return Unavailable<int>(kScriptError, "ConvertObjectToPhantom", 0); }
const char* GetPhantomEntered() { return Unavailable<const char*>(kScriptError, "GetPhantomEntered", nullptr); }
int MakeSameColliAsTrack(const char*) { return Unavailable<int>(kScriptError, "MakeSameColliAsTrack", 0); }
int IsCollisionDetectionEnabled(const char*)
{
    return Unavailable<int>(kScriptError, "IsCollisionDetectionEnabled", 0);
}
int IsPhysicalObject(const char*) { return Unavailable<int>(kScriptError, "IsPhysicalObject", 0); }
int EnableCollisionDetection(const char*, int) { return Unavailable<int>(kScriptError, "EnableCollisionDetection", 0); }
int ReviveInSimulation(const char*, int) { return Unavailable<int>(kScriptError, "ReviveInSimulation", 0); }
int TeleportEntityToTrigger(const char*, const char*)
{
    return Unavailable<int>(kScriptError, "TeleportEntityToTrigger", 0);
}
float GetSpeed(const char*) { return Unavailable<float>(kScriptError, "GetSpeed", -1.0f); }
const char* HitEntity(const char*) { return Unavailable<const char*>(kScriptError, "HitEntity", nullptr); }
void CheckNewLapForTrackCollision() { Unavailable(kScriptError, "CheckNewLapForTrackCollision"); }
float GetFloatingHeight(const char*) { return Unavailable<float>(kScriptError, "GetFloatingHeight", -1.0f); }
float GetCurrentFloatingHeight(const char*)
{
    return Unavailable<float>(kScriptError, "GetCurrentFloatingHeight", -1.0f);
}
void SignalCrash(const char*) { Unavailable(kScriptError, "SignalCrash"); }
void LoadDynamicINI(const char*, const char*) { Unavailable(kScriptError, "LoadDynamicINI"); }
void RecoverDynamicINI(const char*) { Unavailable(kScriptError, "RecoverDynamicINI"); }
int CreateHitForceField(const char*, float, float, int, float, float, float, float)
{
    return Unavailable<int>(kScriptError, "CreateHitForceField", 0);
}
int DiminishSpeed(const char*, float) { return Unavailable<int>(kScriptError, "DiminishSpeed", 0); }
int PodVibrator(const char*, float, float, float, float, float, int)
{
    return Unavailable<int>(kScriptError, "PodVibrator", 0);
}
void UseRepulsionBonus(const char*, float, float, float) { Unavailable(kScriptError, "UseRepulsionBonus"); }
int SetBonusNoTurn(const char*) { return Unavailable<int>(kScriptError, "SetBonusNoTurn", 0); }
int IsBonusNoTurnActivated(const char*) { return Unavailable<int>(kScriptError, "IsBonusNoTurnActivated", 0); }
int SetBonusTopSpeed(const char*) { return Unavailable<int>(kScriptError, "SetBonusTopSpeed", 0); }
int IsBonusTopSpeedActivated(const char*) { return Unavailable<int>(kScriptError, "IsBonusTopSpeedActivated", 0); }
int SetModuleTopSpeed(const char*) { return Unavailable<int>(kScriptError, "SetModuleTopSpeed", 0); }
void AddModuleSpeed(const char*, float, int) { Unavailable(kScriptError, "AddModuleSpeed"); }
void RestoreModuleSpeed(const char*) { Unavailable(kScriptError, "RestoreModuleSpeed"); }
void AddBonusSpeed(const char*, float, int) { Unavailable(kScriptError, "AddBonusSpeed"); }
void RestoreBonusSpeed(const char*) { Unavailable(kScriptError, "RestoreBonusSpeed"); }
void AddTemporarySpeed(const char*, float, int) { Unavailable(kScriptError, "AddTemporarySpeed"); }
void RestoreTemporarySpeed(const char*) { Unavailable(kScriptError, "RestoreTemporarySpeed"); }
void AddDefinitiveSpeed(const char*, float, int) { Unavailable(kScriptError, "AddDefinitiveSpeed"); }
void AddModuleAcceleration(const char*, float, int) { Unavailable(kScriptError, "AddModuleAcceleration"); }
void RestoreModuleAcceleration(const char*) { Unavailable(kScriptError, "RestoreModuleAcceleration"); }
void AddBonusAcceleration(const char*, float, int) { Unavailable(kScriptError, "AddBonusAcceleration"); }
void RestoreBonusAcceleration(const char*) { Unavailable(kScriptError, "RestoreBonusAcceleration"); }
void AddTemporaryAcceleration(const char*, float, int) { Unavailable(kScriptError, "AddTemporaryAcceleration"); }
void RestoreTemporaryAcceleration(const char*) { Unavailable(kScriptError, "RestoreTemporaryAcceleration"); }
void AddDefinitiveAcceleration(const char*, float, int) { Unavailable(kScriptError, "AddDefinitiveAcceleration"); }
void AddModuleGrip(const char*, float, int) { Unavailable(kScriptError, "AddModuleGrip"); }
void RestoreModuleGrip(const char*) { Unavailable(kScriptError, "RestoreModuleGrip"); }
void AddBonusGrip(const char*, float, int) { Unavailable(kScriptError, "AddBonusGrip"); }
void RestoreBonusGrip(const char*) { Unavailable(kScriptError, "RestoreBonusGrip"); }
void AddTemporaryGrip(const char*, float, int) { Unavailable(kScriptError, "AddTemporaryGrip"); }
void RestoreTemporaryGrip(const char*) { Unavailable(kScriptError, "RestoreTemporaryGrip"); }
void AddDefinitiveGrip(const char*, float, int) { Unavailable(kScriptError, "AddDefinitiveGrip"); }
void AddModuleBrake(const char*, float, int) { Unavailable(kScriptError, "AddModuleBrake"); }
void AddBonusBrake(const char*, float, int) { Unavailable(kScriptError, "AddBonusBrake"); }
void AddDefinitiveBrake(const char*, float, int) { Unavailable(kScriptError, "AddDefinitiveBrake"); }
void AddModuleSideBrake(const char*, float, int) { Unavailable(kScriptError, "AddModuleSideBrake"); }
void AddBonusSideBrake(const char*, float, int) { Unavailable(kScriptError, "AddBonusSideBrake"); }
void AddDefinitiveSideBrake(const char*, float, int) { Unavailable(kScriptError, "AddDefinitiveSideBrake"); }
void RestoreModuleDynamic(const char*) { Unavailable(kScriptError, "RestoreModuleDynamic"); }
void RestoreBonusDynamic(const char*) { Unavailable(kScriptError, "RestoreBonusDynamic"); }

// Track events
int StartEvent(const char*) { return Unavailable<int>(kScriptError, "StartEvent", 0); }
int StopEvent(const char*) { return Unavailable<int>(kScriptError, "StopEvent", 0); }
int ReInitEvent(const char*) { return Unavailable<int>(kScriptError, "ReInitEvent", 0); }
int IsEventActivated(const char*) { return Unavailable<int>(kScriptError, "IsEventActivated", 0); }
int RenameEvent(const char*, const char*) { return Unavailable<int>(kScriptError, "RenameEvent", 0); }
int DeleteEvent(const char*) { return Unavailable<int>(kScriptError, "DeleteEvent", 0); }
int SelectEntityFromEvent(const char*) { return Unavailable<int>(kScriptError, "SelectEntityFromEvent", 0); }
int CreateEventPichnette(const char*, const char*, float, float, float, float)
{
    return Unavailable<int>(kScriptError, "CreateEventPichnette", 0);
}
int CreateEventJumper(const char*, const char*, const char*, float, int, float, float, float, float, float)
{
    return Unavailable<int>(kScriptError, "CreateEventJumper", 0);
}
int CreateEventFallingObjects(const char*, const char*, const char*, const char*, int)
{
    return Unavailable<int>(kScriptError, "CreateEventFallingObjects", 0);
}
int CreateEventAlternateCollision(const char*, const char*, int)
{
    return Unavailable<int>(kScriptError, "CreateEventAlternateCollision", 0);
}
int JumpCreateEvent(const char*, const char*, int, int, float, float, float, float, int)
{
    return Unavailable<int>(kScriptError, "JumpCreateEvent", 0);
}
int ForceFieldCreateEvent(const char*, const char*, float, float, int, float, float, float, int)
{
    return Unavailable<int>(kScriptError, "ForceFieldCreateEvent", 0);
}
int CreateEventTranslation(const char*, const char*)
{
    return Unavailable<int>(kScriptError, "CreateEventTranslation", 0);
}
int CreateEventRotativeObject(const char*, const char*, float, float, float)
{
    return Unavailable<int>(kScriptError, "CreateEventRotativeObject", 0);
}
int PichnetteStart(const char*, const char*) { return Unavailable<int>(kScriptError, "PichnetteStart", 0); }
int PichnetteStop(const char*, const char*) { return Unavailable<int>(kScriptError, "PichnetteStop", 0); }
int PichnetteReInit(const char*, const char*) { return Unavailable<int>(kScriptError, "PichnetteReInit", 0); }
int PichnetteInsertEntity(const char*, const char*, float, float, float, float, const char*, const char*, float, float,
                          float)
{
    return Unavailable<int>(kScriptError, "PichnetteInsertEntity", 0);
}
int PichnetteRemoveEntity(const char*, const char*)
{
    return Unavailable<int>(kScriptError, "PichnetteRemoveEntity", 0);
}
int PichnetteUpdate(const char*) { return Unavailable<int>(kScriptError, "PichnetteUpdate", 0); }
int JumperUpdate(const char*) { return Unavailable<int>(kScriptError, "JumperUpdate", 0); }
int JumperInsertSelected(const char*) { return Unavailable<int>(kScriptError, "JumperInsertSelected", 0); }
int JumperInsertEntity(const char*, const char*) { return Unavailable<int>(kScriptError, "JumperInsertEntity", 0); }
int JumperGetNumAnimatedPod(const char*) { return Unavailable<int>(kScriptError, "JumperGetNumAnimatedPod", 0); }
float JumperGetDuration(const char*) { return Unavailable<float>(kScriptError, "JumperGetDuration", 0.0f); }
int JumperSetDuration(const char*, float) { return Unavailable<int>(kScriptError, "JumperSetDuration", 0); }
int FallingObjectsUpdate(const char*) { return Unavailable<int>(kScriptError, "FallingObjectsUpdate", 0); }
int FallingObjectsPause(const char*) { return Unavailable<int>(kScriptError, "FallingObjectsPause", 0); }
int FallingObjectsGetLaunchPptiesFlagGenerationPointArray(const char*)
{
    return Unavailable<int>(kScriptError, "FallingObjectsGetLaunchPptiesFlagGenerationPointArray", 0);
}
int FallingObjectsSetLaunchPptiesFlagGenerationPointArray(const char*, int)
{
    return Unavailable<int>(kScriptError, "FallingObjectsSetLaunchPptiesFlagGenerationPointArray", 0);
}
float FallingObjectsGetLaunchPptiesGenerationDensity(const char*)
{
    return Unavailable<float>(kScriptError, "FallingObjectsGetLaunchPptiesGenerationDensity", 0.0f);
}
int FallingObjectsSetLaunchPptiesGenerationDensity(const char*, float)
{
    return Unavailable<int>(kScriptError, "FallingObjectsSetLaunchPptiesGenerationDensity", 0);
}
int FallingObjectsGetLaunchPptiesGenerationStyle(const char*)
{
    return Unavailable<int>(kScriptError, "FallingObjectsGetLaunchPptiesGenerationStyle", 0);
}
int FallingObjectsSetLaunchPptiesGenerationStyle(const char*, int)
{
    return Unavailable<int>(kScriptError, "FallingObjectsSetLaunchPptiesGenerationStyle", 0);
}
float FallingObjectsGetLaunchPptiesLaunchRate(const char*)
{
    return Unavailable<float>(kScriptError, "FallingObjectsGetLaunchPptiesLaunchRate", 0.0f);
}
int FallingObjectsSetLaunchPptiesLaunchRate(const char*, float)
{
    return Unavailable<int>(kScriptError, "FallingObjectsSetLaunchPptiesLaunchRate", 0);
}
float FallingObjectsGetLaunchPptiesLifeTime(const char*)
{
    return Unavailable<float>(kScriptError, "FallingObjectsGetLaunchPptiesLifeTime", 0.0f);
}
int FallingObjectsSetLaunchPptiesLifeTime(const char*, float)
{
    return Unavailable<int>(kScriptError, "FallingObjectsSetLaunchPptiesLifeTime", 0);
}
float FallingObjectsGetLaunchPptiesCheckSpeed(const char*)
{
    return Unavailable<float>(kScriptError, "FallingObjectsGetLaunchPptiesCheckSpeed", 0.0f);
}
int FallingObjectsSetLaunchPptiesCheckSpeed(const char*, float)
{
    return Unavailable<int>(kScriptError, "FallingObjectsSetLaunchPptiesCheckSpeed", 0);
}
int FallingObjectsGetTouchPptiesFlagSurvive(const char*)
{
    return Unavailable<int>(kScriptError, "FallingObjectsGetTouchPptiesFlagSurvive", 0);
}
int FallingObjectsSetTouchPptiesFlagSurvive(const char*, int)
{
    return Unavailable<int>(kScriptError, "FallingObjectsSetTouchPptiesFlagSurvive", 0);
}
int FallingObjectsGetTouchPptiesFlagStayTrigger(const char*)
{
    return Unavailable<int>(kScriptError, "FallingObjectsGetTouchPptiesFlagStayTrigger", 0);
}
int FallingObjectsSetTouchPptiesFlagStayTrigger(const char*, int)
{
    return Unavailable<int>(kScriptError, "FallingObjectsSetTouchPptiesFlagStayTrigger", 0);
}
int FallingObjectsGetTouchPptiesFlagDestroyable(const char*)
{
    return Unavailable<int>(kScriptError, "FallingObjectsGetTouchPptiesFlagDestroyable", 0);
}
int FallingObjectsSetTouchPptiesFlagDestroyable(const char*, int)
{
    return Unavailable<int>(kScriptError, "FallingObjectsSetTouchPptiesFlagDestroyable", 0);
}
float FallingObjectsGetTouchPptiesTriggerLifeTime(const char*)
{
    return Unavailable<float>(kScriptError, "FallingObjectsGetTouchPptiesTriggerLifeTime", 0.0f);
}
int FallingObjectsSetTouchPptiesTriggerLifeTime(const char*, float)
{
    return Unavailable<int>(kScriptError, "FallingObjectsSetTouchPptiesTriggerLifeTime", 0);
}
int FallingObjectsChangeGravityDirection(const char*, const char*, float, float, float)
{
    return Unavailable<int>(kScriptError, "FallingObjectsChangeGravityDirection", 0);
}
float FallingObjectsGetGravityValue(const char*, const char*)
{
    return Unavailable<float>(kScriptError, "FallingObjectsGetGravityValue", 0.0f);
}
int FallingObjectsChangeGravityValue(const char*, const char*, float)
{
    return Unavailable<int>(kScriptError, "FallingObjectsChangeGravityValue", 0);
}
int AlternateCollisionUpdate(const char*) { return Unavailable<int>(kScriptError, "AlternateCollisionUpdate", 0); }
int AlternateCollisionAttachEntity(const char*, const char*)
{
    return Unavailable<int>(kScriptError, "AlternateCollisionAttachEntity", 0);
}
int AlternateCollisionDetachEntity(const char*, const char*)
{
    return Unavailable<int>(kScriptError, "AlternateCollisionDetachEntity", 0);
}
int AlternateCollisionSwitchCollisions(const char*)
{
    return Unavailable<int>(kScriptError, "AlternateCollisionSwitchCollisions", 0);
}
int EnableCollisions(const char*, int) { return Unavailable<int>(kScriptError, "EnableCollisions", 0); }
int IsCollisionEnable(const char*) { return Unavailable<int>(kScriptError, "IsCollisionEnable", 1); }
void InsertSelectedIntoJump(const char*) { Unavailable(kScriptError, "InsertSelectedIntoJump"); }
void RemoveSelectedFromJump(const char*) { Unavailable(kScriptError, "RemoveSelectedFromJump"); }
int JumpInsertEntity(const char*, const char*) { return Unavailable<int>(kScriptError, "JumpInsertEntity", 0); }
int JumpRemoveEntity(const char*, const char*) { return Unavailable<int>(kScriptError, "JumpRemoveEntity", 0); }
int JumpSetRestartTrigger(const char*, const char*)
{
    return Unavailable<int>(kScriptError, "JumpSetRestartTrigger", 0);
}
int JumpSetRestartTriggerIA(const char*, const char*)
{
    return Unavailable<int>(kScriptError, "JumpSetRestartTriggerIA", 0);
}
void ForceFieldCheckSelectedInto(const char*) { Unavailable(kScriptError, "ForceFieldCheckSelectedInto"); }
void ForceFieldCheckSelectedOutOf(const char*) { Unavailable(kScriptError, "ForceFieldCheckSelectedOutOf"); }
int ForceFieldInsertEntity(const char*, const char*)
{
    return Unavailable<int>(kScriptError, "ForceFieldInsertEntity", 0);
}
int ForceFieldRemoveEntity(const char*, const char*)
{
    return Unavailable<int>(kScriptError, "ForceFieldRemoveEntity", 0);
}
int ForceFieldControlEntityWithMask(const char*, const char*)
{
    return Unavailable<int>(kScriptError, "ForceFieldControlEntityWithMask", 0);
}
int ForceFieldGetForceFieldMask(const char*)
{
    return Unavailable<int>(kScriptError, "ForceFieldGetForceFieldMask", 0);
}
void ForceFieldSetForceFieldMask(const char*, int) { Unavailable(kScriptError, "ForceFieldSetForceFieldMask"); }
float ForceFieldGetForceValue(const char*) { return Unavailable<float>(kScriptError, "ForceFieldGetForceValue", 0.0f); }
void ForceFieldSetForceValue(const char*, float) { Unavailable(kScriptError, "ForceFieldSetForceValue"); }
float ForceFieldGetEstablishSpeed(const char*)
{
    return Unavailable<float>(kScriptError, "ForceFieldGetEstablishSpeed", 0.0f);
}
void ForceFieldSetEstablishSpeed(const char*, float) { Unavailable(kScriptError, "ForceFieldSetEstablishSpeed"); }
int ForceFieldGetFlagDirectionCentral(const char*)
{
    return Unavailable<int>(kScriptError, "ForceFieldGetFlagDirectionCentral", 0);
}
void ForceFieldSetFlagDirectionCentral(const char*, int)
{
    Unavailable(kScriptError, "ForceFieldSetFlagDirectionCentral");
}
void ForceFieldSetForceFieldDirection(const char*, float, float, float)
{
    Unavailable(kScriptError, "ForceFieldSetForceFieldDirection");
}
int TranslationRestart(const char*) { return Unavailable<int>(kScriptError, "TranslationRestart", 0); }
int TranslationStartEntity(const char*, const char*)
{
    return Unavailable<int>(kScriptError, "TranslationStartEntity", 0);
}
int TranslationStopEntity(const char*, const char*)
{
    return Unavailable<int>(kScriptError, "TranslationStopEntity", 0);
}
int TranslationRestartEntity(const char*, const char*)
{
    return Unavailable<int>(kScriptError, "TranslationRestartEntity", 0);
}
int TranslationAttachEntity(const char*, const char*, float, float, float, float)
{
    return Unavailable<int>(kScriptError, "TranslationAttachEntity", 0);
}
int TranslationDetachEntity(const char*, const char*)
{
    return Unavailable<int>(kScriptError, "TranslationDetachEntity", 0);
}
float TranslationGetForceValue(const char*, const char*)
{
    return Unavailable<float>(kScriptError, "TranslationGetForceValue", 0.0f);
}
int TranslationChangeForceValue(const char*, const char*, float)
{
    return Unavailable<int>(kScriptError, "TranslationChangeForceValue", 0);
}
int TranslationChangeForceDirection(const char*, const char*, float, float, float)
{
    return Unavailable<int>(kScriptError, "TranslationChangeForceDirection", 0);
}
int TranslationAddKeyFrame(const char*, float, float, float, float, float, int)
{
    return Unavailable<int>(kScriptError, "TranslationAddKeyFrame", 0);
}
int RotativeObjectStartEntity(const char*, const char*)
{
    return Unavailable<int>(kScriptError, "RotativeObjectStartEntity", 0);
}
int RotativeObjectStopEntity(const char*, const char*)
{
    return Unavailable<int>(kScriptError, "RotativeObjectStopEntity", 0);
}
int RotativeObjectAttachEntity(const char*, const char*, float)
{
    return Unavailable<int>(kScriptError, "RotativeObjectAttachEntity", 0);
}
int RotativeObjectDetachEntity(const char*, const char*)
{
    return Unavailable<int>(kScriptError, "RotativeObjectDetachEntity", 0);
}
float RotativeObjectGetForceValue(const char*, const char*)
{
    return Unavailable<float>(kScriptError, "RotativeObjectGetForceValue", 0.0f);
}
int RotativeObjectSetForceValue(const char*, const char*, float)
{
    return Unavailable<int>(kScriptError, "RotativeObjectSetForceValue", 0);
}

// Network games
void initNetwork() { Unavailable(kScriptError, "initNetwork"); }
void terminateNetwork() { Unavailable(kScriptError, "terminateNetwork"); }
void terminateNetworkGame() { Unavailable(kScriptError, "terminateNetworkGame"); }
void leaveNetGame() { Unavailable(kScriptError, "leaveNetGame"); }
int isGameMaster() { return Unavailable<int>(kScriptError, "isGameMaster", 1); }
int masterReadyToRegister() { return Unavailable<int>(kScriptError, "masterReadyToRegister", 1); }
int playersReady() { return Unavailable<int>(kScriptError, "playersReady", 0); }
void clientReadyToPlay() { Unavailable(kScriptError, "clientReadyToPlay"); }
int getNetNbConnectedPlayers() { return Unavailable<int>(kScriptError, "getNetNbConnectedPlayers", 0); }
int getNetState() { return Unavailable<int>(kScriptError, "getNetState", 0); }
int needUpdate() { return Unavailable<int>(kScriptError, "needUpdate", 0); }
void updateDone() { Unavailable(kScriptError, "updateDone"); }
int mustLeaveNetGame() { return Unavailable<int>(kScriptError, "mustLeaveNetGame", 1); }
int getFirstGame(const char*, const char*, const char*, int)
{
    return Unavailable<int>(kScriptError, "getFirstGame", 0);
}
int getNextGame(const char*, const char*) { return Unavailable<int>(kScriptError, "getNextGame", 0); }
int joinGame(int, const char*, const char*, const char*) { return Unavailable<int>(kScriptError, "joinGame", 0); }
int createGame(const char*, const char*, const char*, const char*, const char*, const char*, const char*, const char*,
               const char*, const char*)
{
    return Unavailable<int>(kScriptError, "createGame", 0);
}
const char* getNetGameTitle() { return Unavailable<const char*>(kScriptError, "getNetGameTitle", ""); }
const char* getNetGameStatus() { return Unavailable<const char*>(kScriptError, "getNetGameStatus", ""); }
const char* getNetGameState() { return Unavailable<const char*>(kScriptError, "getNetGameState", ""); }
const char* getNetGamePing() { return Unavailable<const char*>(kScriptError, "getNetGamePing", ""); }
const char* getNetGameMode() { return Unavailable<const char*>(kScriptError, "getNetGameMode", ""); }
const char* getNetGameType() { return Unavailable<const char*>(kScriptError, "getNetGameType", ""); }
const char* getNetNbPlayers() { return Unavailable<const char*>(kScriptError, "getNetNbPlayers", ""); }
const char* getNetNbMaxPlayers() { return Unavailable<const char*>(kScriptError, "getNetNbMaxPlayers", ""); }
int getNetGameIsBonus() { return Unavailable<int>(kScriptError, "getNetGameIsBonus", -1); }
int getNetGameIsFF() { return Unavailable<int>(kScriptError, "getNetGameIsFF", -1); }
int getNetGameDuration() { return Unavailable<int>(kScriptError, "getNetGameDuration", -1); }
int getNetGameTrack() { return Unavailable<int>(kScriptError, "getNetGameTrack", -1); }
int isNetGameMultiRaces() { return Unavailable<int>(kScriptError, "isNetGameMultiRaces", 0); }
int isPasswordGame() { return Unavailable<int>(kScriptError, "isPasswordGame", 0); }
int getFirstPlayer() { return Unavailable<int>(kScriptError, "getFirstPlayer", 0); }
int getNextPlayer() { return Unavailable<int>(kScriptError, "getNextPlayer", 0); }
const char* getPlayerName() { return Unavailable<const char*>(kScriptError, "getPlayerName", nullptr); }
int getPlayerState() { return Unavailable<int>(kScriptError, "getPlayerState", 0); }
int getPlayerTeam() { return Unavailable<int>(kScriptError, "getPlayerTeam", 0); }
void setPlayerTeam(int) { Unavailable(kScriptError, "setPlayerTeam"); }
int getTeam() { return Unavailable<int>(kScriptError, "getTeam", 0); }
int getNetTeam(void*) { return Unavailable<int>(kScriptError, "getNetTeam", 0); }
int getFirstResult() { return Unavailable<int>(kScriptError, "getFirstResult", 0); }
int getNextResult() { return Unavailable<int>(kScriptError, "getNextResult", 0); }
int getFirstTotalResult() { return Unavailable<int>(kScriptError, "getFirstTotalResult", 0); }
int getNextTotalResult() { return Unavailable<int>(kScriptError, "getNextTotalResult", 0); }
const char* getResultPlayerName() { return Unavailable<const char*>(kScriptError, "getResultPlayerName", nullptr); }
int getResultPlayerTeam() { return Unavailable<int>(kScriptError, "getResultPlayerTeam", 0); }
const char* getResultTime() { return Unavailable<const char*>(kScriptError, "getResultTime", nullptr); }
const char* getResultTimeFlag() { return Unavailable<const char*>(kScriptError, "getResultTimeFlag", nullptr); }
int getResultFrags() { return Unavailable<int>(kScriptError, "getResultFrags", 0); }
const char* getResultTotalTime() { return Unavailable<const char*>(kScriptError, "getResultTotalTime", nullptr); }
const char* getResultTotalTimeFlag()
{
    return Unavailable<const char*>(kScriptError, "getResultTotalTimeFlag", nullptr);
}
int getResultTotalFrags() { return Unavailable<int>(kScriptError, "getResultTotalFrags", 0); }
const char* getResultTeamTime(int) { return Unavailable<const char*>(kScriptError, "getResultTeamTime", nullptr); }
const char* getResultTeamTimeFlag(int)
{
    return Unavailable<const char*>(kScriptError, "getResultTeamTimeFlag", nullptr);
}
int getResultTeamFrags(int) { return Unavailable<int>(kScriptError, "getResultTeamFrags", 0); }
int getWinTeam() { return Unavailable<int>(kScriptError, "getWinTeam", 0); }
void setNetRaces(int, int, int, int, int) { Unavailable(kScriptError, "setNetRaces"); }
int getNetRace() { return Unavailable<int>(kScriptError, "getNetRace", 0); }
int getSomyRace() { return Unavailable<int>(kScriptError, "getSomyRace", 0); }
const char* getSomyRaceName() { return Unavailable<const char*>(kScriptError, "getSomyRaceName", nullptr); }
void setNetFlag() { Unavailable(kScriptError, "setNetFlag"); }
int hasFlag() { return Unavailable<int>(kScriptError, "hasFlag", 0); }
void setRespawnDelay(int) { Unavailable(kScriptError, "setRespawnDelay"); }
void sendResurrect() { Unavailable(kScriptError, "sendResurrect"); }
void setChatMessage(const char*) { Unavailable(kScriptError, "setChatMessage"); }


// Sound and music; race control
int Pause() { return Unavailable<int>(kScriptError, "Pause", 0); }
int Continue() { return Unavailable<int>(kScriptError, "Continue", 0); }
int muteSound() { return Unavailable<int>(kScriptError, "muteSound", 0); }
int SetMusicOn(int) { return Unavailable<int>(kScriptError, "SetMusicOn", 0); }
int IsMusicOn() { return Unavailable<int>(kScriptError, "IsMusicOn", 0); }
int GetVolumeMusique() { return Unavailable<int>(kScriptError, "GetVolumeMusique", 0); }
int VolumeMusique(int) { return Unavailable<int>(kScriptError, "VolumeMusique", 0); }
int SetSoundOn(int) { return Unavailable<int>(kScriptError, "SetSoundOn", 0); }
int IsSoundOn() { return Unavailable<int>(kScriptError, "IsSoundOn", 0); }
int GetVolumeSon() { return Unavailable<int>(kScriptError, "GetVolumeSon", 0); }
int VolumeSon(int) { return Unavailable<int>(kScriptError, "VolumeSon", 0); }
int IsVoiceOn() { return Unavailable<int>(kScriptError, "IsVoiceOn", 0); }
int SetVoice(int) { return Unavailable<int>(kScriptError, "SetVoice", 0); }
int JoueFluxMusique(const char*, int, int) { return Unavailable<int>(kScriptError, "JoueFluxMusique", 0); }
int StoppeFluxMusique(const char*, int) { return Unavailable<int>(kScriptError, "StoppeFluxMusique", 0); }
int PauseFluxMusique(const char*) { return Unavailable<int>(kScriptError, "PauseFluxMusique", 0); }
int ContinueFluxMusique(const char*) { return Unavailable<int>(kScriptError, "ContinueFluxMusique", 0); }
int ChargeSon(const char*) { return Unavailable<int>(kScriptError, "ChargeSon", 0); }
int ChargeVoice(const char*) { return Unavailable<int>(kScriptError, "ChargeVoice", 0); }
int StoppeSon(const char*, const char*) { return Unavailable<int>(kScriptError, "StoppeSon", 0); }
int PauseSon(const char*, const char*) { return Unavailable<int>(kScriptError, "PauseSon", 0); }
int ContinueSon(const char*, const char*) { return Unavailable<int>(kScriptError, "ContinueSon", 0); }
int JoueSon2DNoInst(const char*, int, int) { return Unavailable<int>(kScriptError, "JoueSon2DNoInst", 0); }
int JoueSon2D(const char*, const char*, int, int) { return Unavailable<int>(kScriptError, "JoueSon2D", 0); }
int CameraEcoute() { return Unavailable<int>(kScriptError, "CameraEcoute", 0); }
int EntiteEcoute(const char*) { return Unavailable<int>(kScriptError, "EntiteEcoute", 0); }
int JoueSon3DOn(const char*, const char*, int, int, const char*)
{
    return Unavailable<int>(kScriptError, "JoueSon3DOn", 0);
}
int JoueSon3D(const char*, const char*, int, int) { return Unavailable<int>(kScriptError, "JoueSon3D", 0); }
int JoueSon3DOnAtomic(const char*, const char*, const char*, int, int)
{
    return Unavailable<int>(kScriptError, "JoueSon3DOnAtomic", 0);
}
int AjouteSon2DAGroupe(const char*, const char*, const char*, int)
{
    return Unavailable<int>(kScriptError, "AjouteSon2DAGroupe", 0);
}
int AjouteSon3DAGroupe(const char*, const char*, const char*, int)
{
    return Unavailable<int>(kScriptError, "AjouteSon3DAGroupe", 0);
}
int AjouteBlancAGroupe(const char*, int) { return Unavailable<int>(kScriptError, "AjouteBlancAGroupe", 0); }
int JoueGroupe(const char*, int, int) { return Unavailable<int>(kScriptError, "JoueGroupe", 0); }
int JoueRandomGroupe(const char*, int, int) { return Unavailable<int>(kScriptError, "JoueRandomGroupe", 0); }
int StoppeGroupe(const char*) { return Unavailable<int>(kScriptError, "StoppeGroupe", 0); }
int PauseGroupe(const char*) { return Unavailable<int>(kScriptError, "PauseGroupe", 0); }
int ContinueGroupe(const char*) { return Unavailable<int>(kScriptError, "ContinueGroupe", 0); }
int IsZandorSpeaking() { return Unavailable<int>(kScriptError, "IsZandorSpeaking", 0); }
int PlayZandorComment(const char*) { return Unavailable<int>(kScriptError, "PlayZandorComment", 0); }
int JoueZandorRandomComment(const char*, int, int)
{
    return Unavailable<int>(kScriptError, "JoueZandorRandomComment", 0);
}
void AbordTrack() { Unavailable(kScriptError, "AbordTrack"); }
void StopRace() { Unavailable(kScriptError, "StopRace"); }
void WinRace() { Unavailable(kScriptError, "WinRace"); }
void LooseRace() { Unavailable(kScriptError, "LooseRace"); }
void SetNbLap(int) { Unavailable(kScriptError, "SetNbLap"); }
int SetBPOvertaking(int, int) { return Unavailable<int>(kScriptError, "SetBPOvertaking", 0); }
int SetBPKill(int, int) { return Unavailable<int>(kScriptError, "SetBPKill", 0); }
int SetBPLoopingSpin(float) { return Unavailable<int>(kScriptError, "SetBPLoopingSpin", 0); }

}  // namespace ScriptFnc
