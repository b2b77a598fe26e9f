// What the pod functions ask of the game core, in the small game of the script
// tests: no pods, no modules, no network game and the menus' state 0. The pod
// functions are exercised on the real game core by the race script tests.
#include "FakeGame.h"
#include "game/calls/NetPlay.h"
#include "game/calls/Presentation.h"
#include "script/calls/Pods.h"
#include "script/calls/Presentation.h"

// Gives the pod, race and track calls the answers of an empty race: lookups and pod creation
// return null, setters drop their value, and most queries give 0 or false. Where a function
// reports failure by its result, its out parameters stay unwritten; the two that return void write
// zeros instead. Only the check for network-driven entities looks at its argument, so that is the
// one answer a test can steer from here.
TPodModule* PodModuleGetCurrent() { return nullptr; }
// The module is not remembered: PodModuleGetCurrent still gives null after this.
void PodModuleSetCurrent(TPodModule*) {}
TPodModule* PodGetModule(const TEntity*, int) { return nullptr; }
TScriptObject* PodModuleGetScript(const TPodModule*) { return nullptr; }
TScriptObject* PodModuleGetSfxScript(const TPodModule*) { return nullptr; }
void PodLoadProperties(TEntity*, const char*) {}
void PodSaveProperties(TEntity*) {}
void PodLoadCombo(TEntity*) {}
void PodLoadConfig(TEntity*) {}
TEntity* RaceCreatePodPlayer(const char*, const char*, const char*, int32_t, const char*, const char*, const char*)
{
    return nullptr;
}
TEntity* RaceCreatePodIa(const char*, const char*, const char*, int32_t, const char*, const char*, const char*,
                         const char*, const char*, int32_t)
{
    return nullptr;
}
TEntity* RaceCreatePodNetwork(int32_t, const char*) { return nullptr; }
// Reports 0 and attaches nothing; PodGetModule goes on giving null for every slot.
int RaceAttacheModule(const char*, int32_t, const char*) { return 0; }
int PodPlaceOnGrid(TEntity*, int32_t) { return 0; }
void PodSetMovementPercentage(TEntity*, float) {}
void PodSetCatchUp(TEntity*, float, float) {}
int PodSetBehaviour(TEntity*, const char*, const char*, const char*) { return 0; }
int PodGoToEntity(TEntity*, TEntity*) { return 0; }
void PodStopForDeath(TEntity*) {}
void PodRestartTimers(TEntity*) {}
void PodRaceOn(TEntity*) {}
// Leaves the entity's dead member alone, although EntityIsDead in the network fake reads it. A
// test that needs a dead entity has to set the member itself.
void EntitySetDead(TEntity*, int32_t) {}
const char* EntityGetModelFile(const TEntity*) { return nullptr; }
void EntityNotify(TEntity*, int32_t, int32_t) {}
void EntitySetPhysicsActive(TEntity*, int, int) {}
bool EntityIsPlayerPod(const TEntity*) { return false; }
// The empty braces give the origin (0, 0, 0) for every entity; the now member that tests may fill
// is not consulted.
RwVector3 EntityGetPosition(const TEntity*) { return {}; }
bool EntityGetBoundingSphere(const TEntity*, RwSphere*) { return false; }
void EntityLoadAnim(TEntity*, const char*) {}
void EntityPlayAnim(TEntity*, const char*, int32_t, float) {}
void EntityPlayTimedAnim(TEntity*, const char*, int32_t, float) {}
void EntityStopAnim(TEntity*) {}
void EntityPauseAnim(TEntity*, int) {}
void EntitySetAnimFinishMode(TEntity*, int32_t) {}
void PodStartEngineSound(TEntity*) {}
// The vector is not written, so the false has to be checked before it is used; the same goes for
// the matrix in the next function.
bool FrameGetWorldPosition(RwFrame*, RwVector3*) { return false; }
bool FrameGetWorldMatrix(RwFrame*, RwMatrix*) { return false; }
int EntityLinkToFrame(TEntity*, TEntity*, RwFrame*) { return 0; }
void EntityMoveTo(TEntity*, const RwMatrix*) {}
bool EntityGetAtomicSphere(TEntity*, const char*, RwVector3*, float*) { return false; }
bool EntityChangeTexture(TEntity*, const char*, const char*) { return false; }

TPlayerDefList* InterfaceMenuGetPlayerDefs(TInterfaceMenu*) { return nullptr; }

// Independent of fakenet::initialised: setting that flag opens the game list but leaves this at 0,
// so pod functions that ask here see no network game.
uint32_t NetworkIsInitialized() { return 0; }
int32_t NetworkGetLocalStation() { return 0; }
int NetworkGetPlayerDesign(int32_t, TNetPodDesign*) { return 0; }
void NetworkSendPodDesign(const char*, const char*, const char*, const char*, const char*) {}
int16_t PodGetLap(const TEntity*) { return 0; }
uint8_t PodGetRank(const TEntity*) { return 0; }
int64_t PodGetRaceScore(const TEntity*) { return 0; }
int32_t EntityGetDamage(const TEntity*) { return 0; }
void EntitySetDamage(TEntity*, int32_t) {}
// As a factor, 1 leaves a damage as it is (30 * 1 = 30), where 0 would wipe it out.
// EntitySetDamageMult does not change it.
int32_t EntityGetDamageMult(const TEntity*) { return 1; }
void EntitySetDamageMult(TEntity*, int32_t) {}
// Returns no status, so both values are written and both pointers must be valid. The maximum is 0
// as well: a share computed as life / maxLife would be 0 / 0, which is not a number.
void EntityGetLife(const TEntity*, float* life, float* maxLife) { *life = *maxLife = 0; }
// Void like EntityGetLife, so it writes both outputs. They stay 0 after TrackSetLapCount too,
// which refuses with false.
void TrackGetRaceLength(int32_t* length, uint16_t* laps)
{
    *length = 0;
    *laps = 0;
}
void PodCancelBonuses(TEntity*) {}
void PodSetModulesBlocked(TEntity*, int32_t) {}
TEntity* PodGetFirstBonus(const TEntity*) { return nullptr; }
void PodStealFirstBonus(TEntity*, TEntity*) {}
// Searching backwards from position 0 can match only at the very start, which makes this a prefix
// test: "POD_NET2" gives 0 and so true, "MY_POD_NET" gives npos and so false. The entity must not
// be null.
bool EntityIsNetworkDriven(const TEntity* entity) { return entity->name.rfind("POD_NET", 0) == 0; }
void InterfaceGameSetBonusDirty(TInterfaceGame*, int32_t) {}
void RaceAbortPlayer1() {}
void RaceStopPods() {}
void RaceEnd() {}
void RaceNotifyStopped() {}
bool TrackSetLapCount(uint16_t) { return false; }
bool TrackSetOvertakingFeat(int32_t, int32_t) { return false; }
bool TrackSetKillFeat(int32_t, int32_t) { return false; }
bool TrackSetLoopingSpin(float) { return false; }
bool TrackSetRespawnDelay(int32_t) { return false; }
void NetworkSendRaceStopped() {}
// Stays 0 even after NetworkSendRaceStopped, which records nothing.
int32_t NetworkGetStoppedStations() { return 0; }
void NetworkResetStoppedStations() {}
void NetworkSetLocalResult(int32_t) {}
void InterfaceMenuSetRaceResult(TInterfaceMenu*, int32_t) {}
void InterfaceMenuSaveRaceStats(TInterfaceMenu*) {}
// With the local station at 0, a loop over the indices below this count runs exactly once.
int32_t NetworkGetNbStations() { return 1; }
TEntity* EntityGetContactPartner(const TEntity*) { return nullptr; }
void EntitySetTestsMissileHits(TEntity*, int32_t) {}
TPtrList* TrackGetMissilePool(uint64_t) { return nullptr; }
void MissileLaunch(TEntity*, TEntity*, const char*) {}
void MissileTakeTrackFollowing(TEntity*, const TEntity*) {}
void MissileSetBonusName(TEntity*, const char*) {}
const char* MissileGetBonusName(const TEntity*) { return nullptr; }
// Nothing is kept by PodSetMines, so this gives false even straight after it and leaves the struct
// unwritten.
bool PodGetMines(const TEntity*, TPodMines*) { return false; }
void PodSetMines(TEntity*, const TPodMines&, bool) {}
void PodSetInvisible(TEntity*, int32_t) {}
void InterfaceGameSetBlind(TInterfaceGame*, int32_t) {}
