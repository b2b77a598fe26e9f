// The race objects before the game mode, track, entity and pod code exists: no
// race starts, no entity is found, and whatever asks for one gets none.
#include "game/calls/Race.h"
#include "script/calls/GameCore.h"

void GameModeDestroy(TGameMode*) {}
void GameModeUpdate(TGameMode*) {}
int GameModeCreateScript(TGameMode*) { return 0; }
int GameModeStartTrack(TGameMode*) { return 0; }
int GameModeIsCountdownActive(const TGameMode*) { return 0; }

void TrackDestroy(TTrack*) {}
void TrackUpdateScript(TTrack*) {}
RpClump* TrackGetBackgroundClump(const TTrack*) { return nullptr; }
int TrackHasPathNodes(const TTrack*) { return 0; }
TScriptObject* TrackGetScriptObject(const TTrack*) { return nullptr; }
TScriptObject* TrackGetGlobalScriptObject(const TTrack*) { return nullptr; }

TKeyList* EntityManagerGetList(TEntityManager*, TEntityList) { return nullptr; }
TEntity* EntityManagerGetPlayer1(const TEntityManager*) { return nullptr; }
TEntity* EntityManagerGetPlayerLocal2(const TEntityManager*) { return nullptr; }
TEntity* EntityManagerGetCurrent(const TEntityManager*) { return nullptr; }
void EntityManagerSetCurrent(TEntityManager*, TEntity*) {}
void EntityManagerUpdate(TEntityManager*, float) {}
void EntityManagerClear(TEntityManager*) {}
void EntityManagerDestroy(TEntityManager*) {}
void EntityManagerHideEntities(TEntityManager*) {}
void EntityManagerRestoreVisibility(TEntityManager*) {}

const char* EntityGetName(const TEntity*) { return ""; }
uint8_t EntityGetType(const TEntity*) { return kEntityPlain; }
uint32_t EntityGetFlags(const TEntity*) { return 0; }
int EntityIsDead(const TEntity*) { return 1; }
TScriptObject* EntityGetScriptObject(const TEntity*) { return nullptr; }
TEntityManager* EntityGetManager(const TEntity*) { return nullptr; }
void EntitySetOptimisedTest(TEntity*, int32_t) {}
int32_t EntityGetWrongWayMark(const TEntity*) { return 0; }
bool EntityMatchesToken(const TEntity*, const char*, const char*) { return false; }
RpClump* EntityGetClump(const TEntity*) { return nullptr; }

int PodGetRaceStopped(const TEntity*) { return 1; }
int PodGetRespawnState(const TEntity*) { return 0; }
int PodGetModuleBlocked(const TEntity*) { return 0; }
int PodGetModule(const TEntity*) { return 0; }
int PodGetModuleState(const TEntity*) { return 0; }
void PodUseBonus(TEntity*) {}
void PodChangeModule(TEntity*, int) {}
void PodActivateModule(TEntity*) {}
void PodPauseTimers(TEntity*) {}
void PodResumeTimers(TEntity*) {}

RwFrame* TriggerGetFrame(const TEntity*) { return nullptr; }
int TriggerIsEntityInside(TEntity*, TEntity*, int) { return 0; }
int TriggerHasEntityEntered(TEntity*, TEntity*) { return 0; }
int TriggerHasEntityLeft(TEntity*, TEntity*) { return 0; }
int TriggerIsVertexIn(TEntity*, float, float, float) { return 0; }

