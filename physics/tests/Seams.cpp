#include "Seams.h"

#include <algorithm>
#include <cstring>

#include "game/engine/FrameHelpers.h"
#include "physics/calls/NetPlay.h"
#include "physics/calls/Presentation.h"
#include "physics/calls/Scripting.h"

namespace seams {

TPhyTrack* track = nullptr;
RpWorld* trackWorld = nullptr;
RpWorld* engineWorld = nullptr;
uint32_t network = 0;
float frameTime = 0;
std::vector<TEntity*> entities;
std::vector<CameraEvent> cameraEvents;
bool controlsExist = true;
int16_t controls[54] = {};
bool raceInterface = false;
uint32_t wrongWayAllowed = 0;
std::vector<std::string> debugTexts;
std::vector<uint32_t> trackScriptEvents;
std::string phantomEntered;
std::string lastTrigger;
TIaPathGraph pathGraph;
TIaPathTables pathTables;
TIaPathNode* startNode = nullptr;
TKeyList segments;
std::vector<std::pair<int32_t, TEntity*>> checkpoints;
TPtrList endTriggers;
uint16_t podCount = 0;
uint16_t lapCount = 0;
TEntity* followedPod = nullptr;
std::vector<EndRecord> endRecords;
TEntity* player1 = nullptr;
float trackLength = 0;
TPtrList smokeZones;
TPtrList mineZones;
std::vector<Selection> shownSelections;

void EntityPosition(const TEntity* e, float out[3])
{
    if (const RwMatrix* m = GetFrameLTM(e->frame)) {
        out[0] = m->pos.x, out[1] = m->pos.y, out[2] = m->pos.z;
    } else {
        for (int k = 0; k < 3; ++k) out[k] = e->position[k];
    }
}

void Reset()
{
    track = nullptr;
    trackWorld = engineWorld = nullptr;
    network = 0;
    frameTime = 0;
    entities.clear();
    cameraEvents.clear();
    controlsExist = true;
    std::fill(std::begin(controls), std::end(controls), 0);
    raceInterface = false;
    wrongWayAllowed = 0;
    debugTexts.clear();
    trackScriptEvents.clear();
    phantomEntered.clear();
    lastTrigger.clear();
    pathGraph.Empty();
    pathTables.Free();
    startNode = nullptr;
    segments.Clear();
    checkpoints.clear();
    endTriggers.Clear();
    podCount = lapCount = 0;
    followedPod = nullptr;
    endRecords.clear();
    player1 = nullptr;
    trackLength = 0;
    smokeZones.Clear();
    mineZones.Clear();
    shownSelections.clear();
}

}  // namespace seams

const char* EntityGetName(const TEntity* e) { return e->name.c_str(); }
uint32_t EntityGetFlags(const TEntity* e) { return e->flags; }
TPhyObject* EntityGetPhysics(const TEntity* e) { return e->physics; }
void EntityNotify(TEntity* e, uint32_t code, const void* value, uint32_t extra)
{
    e->notes.push_back({code, value, extra, e->other});
}
TEntity* EntityGetOther(const TEntity* e) { return e->other; }
void EntitySetOther(TEntity* e, TEntity* other) { e->other = other; }
void EntityClearTouching(TEntity* e) { e->touching = 0; }
uint32_t EntityIsInScriptedJump(const TEntity* e) { return e->scriptedJump; }
uint32_t EntityGetTrackAngle(const TEntity* e, float* degrees)
{
    if (!e->onSegment) return 0;
    *degrees = e->trackAngle;
    return 1;
}
uint32_t EntityIsWrongWay(const TEntity* e) { return e->wrongWay; }
const char* EntityGetEventName(const TEntity* e) { return e->eventName.empty() ? nullptr : e->eventName.c_str(); }

TEntity* FindEntity(const char* name)
{
    if (!name) return nullptr;
    for (TEntity* e : seams::entities)
        if (e->name == name) return e;
    return nullptr;
}

void ForEachPodEntity(void (*visit)(TEntity*, void*), void* data)
{
    for (TEntity* e : seams::entities)
        if (e->flags & kEntityFlagPod) visit(e, data);
}

TPhyTrack* CurrentTrackPhysics() { return seams::track; }
RpWorld* CurrentTrackCollisionWorld() { return seams::trackWorld; }
void TrackNotifyScript(uint32_t event, const void* record)
{
    seams::trackScriptEvents.push_back(event);
    if (event == 0 && record) {
        const auto* end = static_cast<const TTrackEndRecord*>(record);
        seams::endRecords.push_back({end->podName, end->seconds});
    }
}
const char* LastTriggerName() { return seams::lastTrigger.c_str(); }

RpWorld* EngineWorld() { return seams::engineWorld; }
uint32_t EngineAddDebugText(const char* text, int, int, int)
{
    seams::debugTexts.emplace_back(text);
    return 1;
}
float FrameTime() { return seams::frameTime; }
TClock* FlotationStopwatch() { return nullptr; }

void CameraOnEvent(int32_t event, float value) { seams::cameraEvents.push_back({event, value}); }
uint32_t PlayerControlsExist() { return seams::controlsExist ? 1 : 0; }
int16_t PlayerControlValue(int32_t control) { return control >= 0 && control < 54 ? seams::controls[control] : 0; }
uint32_t RaceInterfaceExists() { return seams::raceInterface ? 1 : 0; }
uint32_t RaceInterfaceAllowsWrongWay() { return seams::wrongWayAllowed; }

void SetPhantomEntered(const char* name) { seams::phantomEntered = name; }

uint32_t NetworkIsInitialized() { return seams::network; }

// ---- the computer pilot's calls
RwFrame* EntityGetFrame(TEntity* e) { return e->frame; }
int EntityIsVisible(const TEntity* e) { return e->visible; }
void EntitySetFlags(TEntity* e, uint32_t flags) { e->flags = uint16_t(flags); }
TIaPathNode* EntityGetPathNode(const TEntity* e) { return e->pathNode; }
void EntitySetPathNode(TEntity* e, TIaPathNode* node) { e->pathNode = node; }
float EntityGetPathDistance(const TEntity* e) { return e->pathDistance; }
void EntitySetPathDistance(TEntity* e, float distance) { e->pathDistance = distance; }
float EntityGetPathAngle(const TEntity* e) { return e->pathAngle; }
void EntitySetPathAngle(TEntity* e, float degrees) { e->pathAngle = degrees; }
uint8_t EntityGetPathSide(const TEntity* e) { return e->pathSide; }
void EntitySetPathSide(TEntity* e, uint8_t side) { e->pathSide = side; }
void EntityNotifyNumber(TEntity* e, uint32_t code, int32_t value)
{
    e->numberNotes.push_back({code, value});
    if (code == 2) ++e->laps;
}
void ForEachEntity(void (*visit)(TEntity*, void*), void* data)
{
    for (TEntity* e : seams::entities) visit(e, data);
}
int TriggerIsEntityInside(TEntity* trigger, TEntity* e, int)
{
    float p[3];
    seams::EntityPosition(e, p);
    for (int k = 0; k < 3; ++k)
        if (p[k] < trigger->boxMin[k] || p[k] > trigger->boxMax[k]) return 0;
    return 1;
}

TIaPodState* PodGetPilotState(TEntity* pod) { return pod->flags & kEntityFlagPod ? &pod->pilot : nullptr; }
int16_t PodGetLaps(const TEntity* pod) { return pod->laps; }
int PodGetRaceStopped(const TEntity* pod) { return pod->raceStopped; }
void PodSetRaceStopped(TEntity* pod, int stopped) { pod->raceStopped = stopped; }
int PodGetRespawnState(const TEntity* pod) { return pod->respawnState; }
uint32_t PodGetRaceClockMs(const TEntity* pod) { return pod->raceClockMs; }
uint32_t PodGetLastLapTimeMs(const TEntity* pod) { return pod->lastLapMs; }
TComportement* PodGetBehaviour(const TEntity* pod) { return pod->behaviour; }

TIaPathGraph* TrackGetPathGraph() { return &seams::pathGraph; }
TIaPathTables* TrackGetPathTables() { return &seams::pathTables; }
TIaPathNode* TrackGetStartNode() { return seams::startNode; }
TKeyList* TrackGetSegmentGraph() { return &seams::segments; }
uint64_t SegmentNodeGetKey(const TSegmentNode* n) { return n->key; }
uint8_t SegmentNodeGetTolerance(const TSegmentNode* n) { return n->tolerance; }
const char* SegmentNodeGetName(const TSegmentNode* n) { return n->name.c_str(); }
RpAtomic* SegmentNodeGetAtomic(const TSegmentNode* n) { return n->atomic; }
uint32_t TrackGetCheckpointCount() { return uint32_t(seams::checkpoints.size()); }
TEntity* TrackGetCheckpointTrigger(int32_t number)
{
    for (const auto& [n, trigger] : seams::checkpoints)
        if (n == number) return trigger;
    return nullptr;
}
TPtrList* TrackGetEndTriggers() { return &seams::endTriggers; }
uint16_t TrackGetPodCount() { return seams::podCount; }
uint16_t TrackGetLapCount() { return seams::lapCount; }

TEntity* RaceInterfaceFollowedPod() { return seams::followedPod; }

// ---- the pilot's tactics
TEntity* Player1Entity() { return seams::player1; }
void ForEachEntityIn(TEntityList list, void (*visit)(TEntity*, void*), void* data)
{
    for (TEntity* e : seams::entities)
        if ((list == TEntityList::All) || (list == TEntityList::Pods && (e->flags & kEntityFlagPod)) ||
            (list == TEntityList::Bonuses && e->bonusKind) || (list == TEntityList::Missiles && e->missile))
            visit(e, data);
}
int EntityIsDead(const TEntity* e) { return e->dead; }
uint8_t BonusGetKind(const TEntity* e) { return e->bonusKind; }
TEntity* PodGetStoredBonus(const TEntity* pod, int slot) { return slot >= 1 && slot <= 3 ? pod->stored[slot - 1] : nullptr; }
uint8_t PodGetRacePosition(const TEntity* pod) { return pod->racePosition; }
uint64_t PodGetRankingScore(const TEntity* pod) { return pod->rankingScore; }
float PodGetLife(const TEntity* pod) { return pod->life; }
float PodGetMaxLife(const TEntity* pod) { return pod->maxLife; }
float PodGetEnergy(const TEntity* pod) { return pod->energy; }
float PodGetMaxEnergy(const TEntity* pod) { return pod->maxEnergy; }
int PodHasMalus(const TEntity* pod) { return pod->malus; }
int PodGetModuleBlocked(const TEntity* pod) { return pod->moduleBlocked; }
int PodGetModule(const TEntity* pod) { return pod->module; }
int PodGetModuleState(const TEntity* pod) { return pod->moduleState; }
void PodUseBonus(TEntity* pod)
{
    if (!pod->stored[0]) return;
    pod->firedBonuses.push_back(pod->stored[0]->bonusKind);
    pod->stored[0] = pod->stored[1];
    pod->stored[1] = pod->stored[2];
    pod->stored[2] = nullptr;
}
void PodChangeModule(TEntity* pod, int module)
{
    pod->moduleRequests.push_back(module);
    if (pod->moduleState == 6) pod->module = module;
}
void PodActivateModule(TEntity* pod)
{
    ++pod->activations;
    pod->moduleState = 1;
}
float TrackGetLength() { return seams::trackLength; }
TPtrList* TrackGetSmokeZones() { return &seams::smokeZones; }
TPtrList* TrackGetMineZones() { return &seams::mineZones; }
void RaceInterfaceSetBehaviourSelection(int32_t code, int32_t bits) { seams::shownSelections.push_back({code, bits}); }
