// Until the presentation and the scripting answer the physics: no race camera
// reacts, no player controls, no race interface, and the name of an entered
// phantom goes nowhere. Until the pod and missile entities exist: no pod has a
// module, a lap, a race clock or a behaviour, and a missile entity has no
// script and no launched-missile entry. (Whether a network game runs is
// network play's, in NetPlayStandIn.cpp; a pod's race state and wrong-way
// state the pods', in RaceStandIn.cpp.)
#include "physics/calls/GameCore.h"
#include "physics/calls/Presentation.h"
#include "physics/calls/Scripting.h"

void CameraOnEvent(int32_t, float) {}
void CameraSetJumpFlag(uint8_t) {}
uint32_t PlayerControlsExist() { return 0; }
int16_t PlayerControlValue(int32_t) { return 0; }
uint32_t RaceInterfaceExists() { return 0; }
uint32_t RaceInterfaceAllowsWrongWay() { return 0; }
TEntity* RaceInterfaceFollowedPod() { return nullptr; }

void SetPhantomEntered(const char*) {}

// ---- pod entities
uint32_t PodIsModuleActive(const TEntity*) { return 0; }
void PodCancelModule(TEntity*) {}
void PodSetHitSide(TEntity*, uint8_t) {}
int16_t PodGetLaps(const TEntity*) { return 0; }
void PodSetRaceStopped(TEntity*, int) {}
uint32_t PodGetRaceClockMs(const TEntity*) { return 0; }
uint32_t PodGetLastLapTimeMs(const TEntity*) { return 0; }
TComportement* PodGetBehaviour(const TEntity*) { return nullptr; }

// ---- missile entities
void MissileRunScriptFnc1(TEntity*) {}
void LaunchedMissileRemove(uint64_t) {}

// ---- what the pilot's tactics read of pods: no pod stores a bonus or has
// life, energy, a malus or a rank; the race interface shows no selection.
TEntity* PodGetStoredBonus(const TEntity*, int) { return nullptr; }
uint8_t PodGetRacePosition(const TEntity*) { return 1; }
uint64_t PodGetRankingScore(const TEntity*) { return 0; }
float PodGetLife(const TEntity*) { return 0; }
float PodGetMaxLife(const TEntity*) { return 0; }
float PodGetEnergy(const TEntity*) { return 0; }
float PodGetMaxEnergy(const TEntity*) { return 0; }
int PodHasMalus(const TEntity*) { return 0; }
void RaceInterfaceSetBehaviourSelection(int32_t, int32_t) {}
