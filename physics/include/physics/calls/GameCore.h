#pragma once
// What the physics ask of the game core: its entities and their manager, the
// current track, the engine wrapper and the frame. The game core defines these
// (with its pod and missile entities what only they hold: a pod's module, laps,
// race clock, behaviour and wrong-way state, a missile's script and
// launched-missile entry).
#include <cstdint>

#include "game/calls/Race.h"

class TEntity;
class TPhyObject;
class TPhyTrack;
struct RpWorld;
struct TClock;

// Entity flags the physics read.
constexpr uint16_t kEntityFlagPlayer1 = 0x01;   // the first local player's pod
constexpr uint16_t kEntityFlagComputer = 0x02;  // a computer-driven pod
constexpr uint16_t kEntityFlagPod = 0x08;       // every pod
constexpr uint16_t kEntityFlagPlayer2 = 0x20;   // the second local player's pod
constexpr uint16_t kEntityFlagNetwork = 0x40;   // a pod driven by another station

// Entity notifications the physics send.
constexpr uint32_t kNotifyCrash = 12;    // value: the restart pose or null
constexpr uint32_t kNotifyTouched = 26;  // while the other-entity field is set

// ---- entities
const char* EntityGetName(const TEntity* entity);
// (The entity's flags: EntityGetFlags of the race objects.)
TPhyObject* EntityGetPhysics(const TEntity* entity);
// The entity's notify slot.
void EntityNotify(TEntity* entity, uint32_t code, const void* value, uint32_t extra);
TEntity* EntityGetOther(const TEntity* entity);
// Any notification may run scripts that delete or re-create any entity. A
// held entity stays in memory until it is let go, deleted meanwhile or not:
// it is then out of the race's lists, EntityIsGone answers 1, and the last
// release frees it.
void EntityHold(TEntity* entity);
void EntityRelease(TEntity* entity);
uint32_t EntityIsGone(const TEntity* entity);
void EntitySetOther(TEntity* entity, TEntity* other);
// Clears the per-frame touching byte the collision listener sets.
void EntityClearTouching(TEntity* entity);
// 1 while a jump event carries the entity.
uint32_t EntityIsInScriptedJump(const TEntity* entity);
// 0 when the entity is on no track segment; else 1, with its track angle in degrees.
uint32_t EntityGetTrackAngle(const TEntity* entity, float* degrees);
// 1 while the pod entity drives the wrong way.
uint32_t EntityIsWrongWay(const TEntity* entity);

// ---- the entity manager
// The entity of that name, or null (also for a null name).
TEntity* FindEntity(const char* name);
// Calls `visit` for every pod of the race, in the pod list's order.
void ForEachPodEntity(void (*visit)(TEntity* pod, void* data), void* data);

// ---- the current track
// The physical object of the current track, or null when no track is loaded.
TPhyTrack* CurrentTrackPhysics();
// The track's engine collision world (read from "col.bsp"), or null.
RpWorld* CurrentTrackCollisionWorld();
void TrackNotifyScript(uint32_t event, const void* record);
// The game's shared last-trigger-name buffer ("" when empty).
const char* LastTriggerName();

// ---- the engine wrapper and the tick
// The engine world whose origin every collision part is placed from, or null.
RpWorld* EngineWorld();
// 1 when the line was queued for the frame's debug display.
uint32_t EngineAddDebugText(const char* text, int x, int y, int colour);
// The tick's last frame time in seconds.
float FrameTime();
// The stopwatch the flotation rays add their time to, or null.
TClock* FlotationStopwatch();

// ---- missiles, collision reactions and track events
class TEventObject;
struct RpAtomic;
struct RpClump;
struct RwFrame;
struct RwMatrix;
struct TKeyList;
struct TPtrList;
struct TIaPathGraph;
struct TIaPathTables;
struct TIaPathNode;
struct TIaPodState;
class TSegmentNode;
class TComportement;

// Entity notifications the collision listener, missiles and events send.
constexpr uint32_t kNotifyAddLife = 5;        // value: the life to add (negative damages)
constexpr uint32_t kNotifyKill = 11;
constexpr uint32_t kNotifyImpact = 13;        // value: the impact; extra: the hit side
constexpr uint32_t kNotifyMissileHit = 14;    // value: the damage; extra: the hit side
constexpr uint32_t kNotifyDamage = 24;        // value: the damage
constexpr uint32_t kNotifyAttacker = 30;      // value: the attacking entity, or null
constexpr uint32_t kNotifyScriptEvent = 37;   // hands notification 7 to the entity's script

// The strings the entity was created with (null when it had none).
const char* EntityGetModelName(const TEntity* entity);
const char* EntityGetSecondName(const TEntity* entity);
uint32_t EntityIsVisible(const TEntity* entity);
// The entity's current world position.
void EntityGetPosition(const TEntity* entity, float out[3]);
// What a contact with the entity costs a pod: factor x speed (km/h) + constant.
int32_t EntityGetImpactFactor(const TEntity* entity);
int32_t EntityGetImpactConstant(const TEntity* entity);
// The damage an entity deals and its multiplier (0 and 1 at creation).
int32_t EntityGetDamage(const TEntity* entity);
int32_t EntityGetDamageMult(const TEntity* entity);
// The entity's notify slot with a whole-number value (the pilot sends 1, a
// checkpoint passed with its number, and 2, a lap completed).
void EntityNotifyValue(TEntity* entity, uint32_t code, int32_t value, uint32_t extra);
// The track event that holds the entity, or null.
TEventObject* EntityGetEvent(const TEntity* entity);
void EntitySetEvent(TEntity* entity, TEventObject* event);
uint32_t EntityIsInEvent(const TEntity* entity);
// Sets the per-frame touching byte; its value before.
uint8_t EntitySetTouching(TEntity* entity);
// The flag a jump event keeps on a pod while it is inside.
void EntitySetScriptedJump(TEntity* entity, uint32_t on);
// 1 when missiles test the object's bodies with their rays.
uint32_t EntityTestsMissileHits(const TEntity* entity);
// The entity's clump; null when it has none.
RpClump* EntityGetClump(const TEntity* entity);

// Pods: TEntityPod's module, and the side a hit came from.
uint32_t PodIsModuleActive(const TEntity* pod);
void PodCancelModule(TEntity* pod);
void PodSetHitSide(TEntity* pod, uint8_t side);

// Missile entities: the entity a missile hit, and its script's Fnc1 run with the
// missile as the CURRENT entity.
TEntity* MissileGetHitEntity(const TEntity* missile);
void MissileSetHitEntity(TEntity* missile, TEntity* hit);
void MissileRunScriptFnc1(TEntity* missile);
// Unlinks and frees the launched-missile entry of that key; nothing when none has it.
void LaunchedMissileRemove(uint64_t key);

// Triggers: kind 1 a box (minimum and maximum in the trigger's frame), 2 a sphere.
uint8_t TriggerGetKind(const TEntity* trigger);
void TriggerGetBox(const TEntity* trigger, float min[3], float max[3]);
float TriggerGetRadius(const TEntity* trigger);
RwFrame* TriggerGetFrame(const TEntity* trigger);
// TEntityTrigger::InitTrigger: the kind, the three extents (or the radius first),
// the pose of its frame.
void TriggerInit(TEntity* trigger, uint8_t kind, const float sizes[3], const RwMatrix* pose);
// 0 makes the entity manager refresh the trigger's position every frame.
void TriggerSetStatic(TEntity* trigger, uint32_t isStatic);

// The entity manager.
TEntity* FindEntityByKey(uint64_t key);
// A new entity of the class of the type, in the race's lists; null when the name is taken.
TEntity* CreateRaceEntity(uint8_t type, const char* name, const char* model, const char* second, uint32_t flags);
// An unknown name only traces.
void DeleteRaceEntity(const char* name);
TEntity* Player1Entity();
// Calls `visit` for every entity of the list, in the list's order (the list of
// all entities holds every entity of the race).
void ForEachEntityIn(TEntityList list, void (*visit)(TEntity* entity, void* data), void* data);
// Calls `visit` for the shown missiles of the race, as a walk of the missile
// list that passes over the hidden ones (most, put away) would.
void ForEachShownMissile(void (*visit)(TEntity* entity, void* data), void* data);

// The current track: its name (null when none is loaded) and its restart height.
const char* CurrentTrackName();
float TrackRestartHeight();

// ======== what the computer pilot asks of the game core

// ---- entities
// The entity's frame (a trigger's own, else its clump's), or null.
RwFrame* EntityGetFrame(TEntity* entity);
void EntitySetFlags(TEntity* entity, uint32_t flags);
// The entity's place on the path graph: its path node, its distance from the
// path, the angle between its heading and the path, and its side of the path
// (1 the negative lateral side, 2 the positive one, 0 not yet known).
TIaPathNode* EntityGetPathNode(const TEntity* entity);
void EntitySetPathNode(TEntity* entity, TIaPathNode* node);
float EntityGetPathDistance(const TEntity* entity);
void EntitySetPathDistance(TEntity* entity, float distance);
float EntityGetPathAngle(const TEntity* entity);
void EntitySetPathAngle(TEntity* entity, float degrees);
uint8_t EntityGetPathSide(const TEntity* entity);
void EntitySetPathSide(TEntity* entity, uint8_t side);
// 1 when the entity's current position lies inside the trigger (position 0).
int TriggerIsEntityInside(TEntity* trigger, TEntity* entity, int position);
// 1 when the entity ends its last step inside the trigger or went through it
// during that step. A step that went by `viaCount` points, from its previous
// position through them in order to its current one, is tested along them.
int TriggerHasEntityPassed(TEntity* trigger, TEntity* entity, const float (*via)[3] = nullptr, uint32_t viaCount = 0);

// ---- pod entities
// The pilot's fields of a pod entity; null for an entity that is no pod.
TIaPodState* PodGetPilotState(TEntity* pod);
int16_t PodGetLaps(const TEntity* pod);
// (PodGetRaceStopped and PodGetRespawnState: the race objects.)
void PodSetRaceStopped(TEntity* pod, int stopped);
// The race clock in milliseconds, restarted when the race starts.
uint32_t PodGetRaceClockMs(const TEntity* pod);
uint32_t PodGetLastLapTimeMs(const TEntity* pod);
TComportement* PodGetBehaviour(const TEntity* pod);

// ---- the current track (null or 0 without one)
TIaPathGraph* TrackGetPathGraph();
TIaPathTables* TrackGetPathTables();
// The path node nearest to the start, set when the track is loaded.
TIaPathNode* TrackGetStartNode();
// The segment graph: a keyed list whose values are TSegmentNode*, in the track's order.
TKeyList* TrackGetSegmentGraph();
uint64_t SegmentNodeGetKey(const TSegmentNode* node);
// Lateral tolerance in units (10 unless the segment's data gives another).
uint8_t SegmentNodeGetTolerance(const TSegmentNode* node);
const char* SegmentNodeGetName(const TSegmentNode* node);
RpAtomic* SegmentNodeGetAtomic(const TSegmentNode* node);
uint32_t TrackGetCheckpointCount();
// The trigger entity of the checkpoint with that number, or null.
TEntity* TrackGetCheckpointTrigger(int32_t number);
// The end-of-track triggers (TEntity*), or null.
TPtrList* TrackGetEndTriggers();
uint16_t TrackGetPodCount();
uint16_t TrackGetLapCount();
// The record of the end-of-race notification (track script event 0).
struct TTrackEndRecord {
    const char* podName;
    uint32_t seconds;
};

// ======== what the computer pilot's tactics ask of the game core
// (Player 1 and the entity lists: Player1Entity and ForEachEntityIn above.)
// The kind byte of a bonus entity (1 to 15).
uint8_t BonusGetKind(const TEntity* bonus);
// The bonus entity in the pod's store slot (1 to 3), or null.
TEntity* PodGetStoredBonus(const TEntity* pod, int slot);
// The race position (1 = leading) and the ranking score.
uint8_t PodGetRacePosition(const TEntity* pod);
uint64_t PodGetRankingScore(const TEntity* pod);
float PodGetLife(const TEntity* pod);
float PodGetMaxLife(const TEntity* pod);
float PodGetEnergy(const TEntity* pod);
float PodGetMaxEnergy(const TEntity* pod);
// 1 while a malus acts on the pod.
int PodHasMalus(const TEntity* pod);
// The track's length (its largest path label + 10) and its smoke-zone and
// mine-zone triggers (TEntity*; null or empty without any).
float TrackGetLength();
TPtrList* TrackGetSmokeZones();
TPtrList* TrackGetMineZones();
