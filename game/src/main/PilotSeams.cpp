// The entities, the pods and the current track as the computer pilot reaches
// them: an entity's place on the path graph, a pod's pilot fields, and the
// track's path graph, segments, checkpoints and end-of-track triggers; a
// bonus's kind, the track's length and its smoke and mine zones.
#include "game/entity/TEntity.h"
#include "game/entity/TEntityBonus.h"
#include "game/entity/TEntityTrigger.h"
#include "game/track/TTrack.h"
#include "physics/calls/GameCore.h"

// ---------------------------------------------------------------- entities

RwFrame* EntityGetFrame(TEntity* entity) { return entity->GetFrame(); }
void EntitySetFlags(TEntity* entity, uint32_t flags) { entity->flags = static_cast<uint16_t>(flags); }

TIaPathNode* EntityGetPathNode(const TEntity* entity) { return entity->pathNode; }
void EntitySetPathNode(TEntity* entity, TIaPathNode* node) { entity->pathNode = node; }
float EntityGetPathDistance(const TEntity* entity) { return entity->pathNodeDistance; }
void EntitySetPathDistance(TEntity* entity, float distance) { entity->pathNodeDistance = distance; }
float EntityGetPathAngle(const TEntity* entity) { return entity->angle; }
void EntitySetPathAngle(TEntity* entity, float degrees) { entity->angle = degrees; }
uint8_t EntityGetPathSide(const TEntity* entity) { return static_cast<uint8_t>(entity->pathState); }
void EntitySetPathSide(TEntity* entity, uint8_t side) { entity->pathState = static_cast<int8_t>(side); }

TIaPodState* PodGetPilotState(TEntity* pod) { return pod->type == kEntityPod ? &pod->pilot : nullptr; }

// ---------------------------------------------------------------- the current track

TIaPathGraph* TrackGetPathGraph() { return gTrack ? &gTrack->pathGraph : nullptr; }
TIaPathTables* TrackGetPathTables() { return gTrack ? &gTrack->pathTables : nullptr; }
TIaPathNode* TrackGetStartNode() { return gTrack ? gTrack->startPathNode : nullptr; }
TKeyList* TrackGetSegmentGraph() { return gTrack ? &gTrack->segmentGraph : nullptr; }

uint64_t SegmentNodeGetKey(const TSegmentNode* node) { return node->key; }
uint8_t SegmentNodeGetTolerance(const TSegmentNode* node)
{
    return node->segment ? static_cast<uint8_t>(node->segment->tolerance) : kSegmentDefaultTolerance;
}
const char* SegmentNodeGetName(const TSegmentNode* node) { return node->segment ? node->segment->name : ""; }
RpAtomic* SegmentNodeGetAtomic(const TSegmentNode* node) { return node->segment ? node->segment->atomic : nullptr; }

uint32_t TrackGetCheckpointCount() { return gTrack ? gTrack->checkpoints.count : 0; }

TEntity* TrackGetCheckpointTrigger(int32_t number)
{
    // Checkpoint numbers are 16-bit: a larger one names no checkpoint.
    if (!gTrack || number < 0 || number > UINT16_MAX) return nullptr;
    const TCheckpointNode* node = gTrack->checkpoints.Find(static_cast<uint16_t>(number));
    return node ? node->trigger : nullptr;
}

TPtrList* TrackGetEndTriggers() { return gTrack ? &gTrack->endOfTrack : nullptr; }
uint16_t TrackGetPodCount() { return gTrack ? gTrack->podCount : 0; }
uint16_t TrackGetLapCount() { return gTrack ? gTrack->lapCount : 0; }

// ---------------------------------------------------------------- the pilot's tactics

uint8_t BonusGetKind(const TEntity* bonus)
{
    return bonus->type == kEntityBonus ? static_cast<const TEntityBonus*>(bonus)->kind : 0;
}

float TrackGetLength() { return gTrack ? static_cast<float>(gTrack->trackLength) : 0; }
TPtrList* TrackGetSmokeZones() { return gTrack ? &gTrack->smokeZones : nullptr; }
TPtrList* TrackGetMineZones() { return gTrack ? &gTrack->mineZones : nullptr; }
