// Until the game core's entities and track, the presentation and the scripting
// answer the physics: no entity, no track world, no player controls, no race
// interface; what the physics tell them goes nowhere. (The game core's and
// network play's own calls, such as the current track object and whether a
// network game runs, are in game_standins.)
#include "physics/calls/GameCore.h"
#include "physics/calls/Presentation.h"
#include "physics/calls/Scripting.h"

TPhyObject* EntityGetPhysics(const TEntity*) { return nullptr; }
void EntityNotify(TEntity*, uint32_t, const void*, uint32_t) {}
TEntity* EntityGetOther(const TEntity*) { return nullptr; }
void EntitySetOther(TEntity*, TEntity*) {}
void EntityClearTouching(TEntity*) {}
uint32_t EntityIsInScriptedJump(const TEntity*) { return 0; }
uint32_t EntityGetTrackAngle(const TEntity*, float*) { return 0; }
uint32_t EntityIsWrongWay(const TEntity*) { return 0; }
TEntity* FindEntity(const char*) { return nullptr; }
void ForEachPodEntity(void (*)(TEntity*, void*), void*) {}

RpWorld* CurrentTrackCollisionWorld() { return nullptr; }
void TrackNotifyScript(uint32_t, const void*) {}
const char* LastTriggerName() { return ""; }

RpWorld* EngineWorld() { return nullptr; }
uint32_t EngineAddDebugText(const char*, int, int, int) { return 0; }
float FrameTime() { return 0; }
TClock* FlotationStopwatch() { return nullptr; }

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
