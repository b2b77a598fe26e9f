// Until the presentation and the scripting answer the physics: no race camera
// reacts, no player controls, no race interface, and the name of an entered
// phantom goes nowhere. (Whether a network game runs is network play's, in
// NetPlayStandIn.cpp; a pod's wrong-way state the pods', in RaceStandIn.cpp.)
#include "physics/calls/GameCore.h"
#include "physics/calls/Presentation.h"
#include "physics/calls/Scripting.h"

void CameraOnEvent(int32_t, float) {}
uint32_t PlayerControlsExist() { return 0; }
int16_t PlayerControlValue(int32_t) { return 0; }
uint32_t RaceInterfaceExists() { return 0; }
uint32_t RaceInterfaceAllowsWrongWay() { return 0; }

void SetPhantomEntered(const char*) {}

// ---- missiles, collision reactions and track events: no entity has any of
// these, the manager creates and finds nothing, and no track is loaded.
const char* EntityGetModelName(const TEntity*) { return ""; }
const char* EntityGetSecondName(const TEntity*) { return ""; }
uint32_t EntityIsVisible(const TEntity*) { return 0; }
void EntityGetPosition(const TEntity*, float out[3]) { out[0] = out[1] = out[2] = 0; }
int32_t EntityGetImpactFactor(const TEntity*) { return 0; }
int32_t EntityGetImpactConstant(const TEntity*) { return 0; }
int32_t EntityGetDamage(const TEntity*) { return 0; }
int32_t EntityGetDamageMult(const TEntity*) { return 1; }
void EntityNotifyValue(TEntity*, uint32_t, int32_t, uint32_t) {}
TEventObject* EntityGetEvent(const TEntity*) { return nullptr; }
void EntitySetEvent(TEntity*, TEventObject*) {}
uint32_t EntityIsInEvent(const TEntity*) { return 0; }
uint8_t EntitySetTouching(TEntity*) { return 0; }
void EntitySetScriptedJump(TEntity*, uint32_t) {}
uint32_t EntityTestsMissileHits(const TEntity*) { return 0; }
uint32_t PodIsModuleActive(const TEntity*) { return 0; }
void PodCancelModule(TEntity*) {}
void PodSetHitSide(TEntity*, uint8_t) {}
TEntity* MissileGetHitEntity(const TEntity*) { return nullptr; }
void MissileSetHitEntity(TEntity*, TEntity*) {}
void MissileRunScriptFnc1(TEntity*) {}
void LaunchedMissileRemove(uint64_t) {}
uint8_t TriggerGetKind(const TEntity*) { return 0; }
void TriggerGetBox(const TEntity*, float min[3], float max[3])
{
    min[0] = min[1] = min[2] = max[0] = max[1] = max[2] = 0;
}
float TriggerGetRadius(const TEntity*) { return 0; }
void TriggerInit(TEntity*, uint8_t, const float*, const RwMatrix*) {}
void TriggerSetStatic(TEntity*, uint32_t) {}
TEntity* FindEntityByKey(uint64_t) { return nullptr; }
TEntity* CreateRaceEntity(uint8_t, const char*, const char*, const char*, uint32_t) { return nullptr; }
void DeleteRaceEntity(const char*) {}
TEntity* Player1Entity() { return nullptr; }
void ForEachEntityIn(TEntityList, void (*)(TEntity*, void*), void*) {}
const char* CurrentTrackName() { return nullptr; }
float TrackRestartHeight() { return 0; }
void CameraSetJumpFlag(uint8_t) {}
