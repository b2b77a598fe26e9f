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
const char* EntityGetEventName(const TEntity*) { return nullptr; }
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

// ======== the computer pilot's calls: no entity has a frame or a path node, no
// pod has pilot fields, and no track has a path graph, segments or checkpoints.
RwFrame* EntityGetFrame(TEntity*) { return nullptr; }
int EntityIsVisible(const TEntity*) { return 0; }
void EntitySetFlags(TEntity*, uint32_t) {}
TIaPathNode* EntityGetPathNode(const TEntity*) { return nullptr; }
void EntitySetPathNode(TEntity*, TIaPathNode*) {}
float EntityGetPathDistance(const TEntity*) { return 0; }
void EntitySetPathDistance(TEntity*, float) {}
float EntityGetPathAngle(const TEntity*) { return 0; }
void EntitySetPathAngle(TEntity*, float) {}
uint8_t EntityGetPathSide(const TEntity*) { return 0; }
void EntitySetPathSide(TEntity*, uint8_t) {}
void EntityNotifyNumber(TEntity*, uint32_t, int32_t) {}
void ForEachEntity(void (*)(TEntity*, void*), void*) {}

TIaPodState* PodGetPilotState(TEntity*) { return nullptr; }
int16_t PodGetLaps(const TEntity*) { return 0; }
void PodSetRaceStopped(TEntity*, int) {}
uint32_t PodGetRaceClockMs(const TEntity*) { return 0; }
uint32_t PodGetLastLapTimeMs(const TEntity*) { return 0; }
TComportement* PodGetBehaviour(const TEntity*) { return nullptr; }

TIaPathGraph* TrackGetPathGraph() { return nullptr; }
TIaPathTables* TrackGetPathTables() { return nullptr; }
TIaPathNode* TrackGetStartNode() { return nullptr; }
TKeyList* TrackGetSegmentGraph() { return nullptr; }
uint64_t SegmentNodeGetKey(const TSegmentNode*) { return 0; }
uint8_t SegmentNodeGetTolerance(const TSegmentNode*) { return 10; }
const char* SegmentNodeGetName(const TSegmentNode*) { return ""; }
RpAtomic* SegmentNodeGetAtomic(const TSegmentNode*) { return nullptr; }
uint32_t TrackGetCheckpointCount() { return 0; }
TEntity* TrackGetCheckpointTrigger(int32_t) { return nullptr; }
TPtrList* TrackGetEndTriggers() { return nullptr; }
uint16_t TrackGetPodCount() { return 0; }
uint16_t TrackGetLapCount() { return 0; }

TEntity* RaceInterfaceFollowedPod() { return nullptr; }

// ---- the computer pilot's tactics: no player 1, no entity in any list, no
// pod stores a bonus or has life, energy, malus or rank, and the track has no
// length and no zones; the race interface shows no selection.
TEntity* Player1Entity() { return nullptr; }
void ForEachEntityIn(TEntityList, void (*)(TEntity*, void*), void*) {}
uint8_t BonusGetKind(const TEntity*) { return 0; }
TEntity* PodGetStoredBonus(const TEntity*, int) { return nullptr; }
uint8_t PodGetRacePosition(const TEntity*) { return 1; }
uint64_t PodGetRankingScore(const TEntity*) { return 0; }
float PodGetLife(const TEntity*) { return 0; }
float PodGetMaxLife(const TEntity*) { return 0; }
float PodGetEnergy(const TEntity*) { return 0; }
float PodGetMaxEnergy(const TEntity*) { return 0; }
int PodHasMalus(const TEntity*) { return 0; }
float TrackGetLength() { return 0; }
TPtrList* TrackGetSmokeZones() { return nullptr; }
TPtrList* TrackGetMineZones() { return nullptr; }
void RaceInterfaceSetBehaviourSelection(int32_t, int32_t) {}
