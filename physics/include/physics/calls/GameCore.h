#pragma once
// What the physics ask of the game core: its entities and their manager, the
// current track, the engine wrapper and the frame. The game core defines these
// (a pod's wrong-way state comes with the pods; the stand-in library answers 0
// until then).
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
void EntitySetOther(TEntity* entity, TEntity* other);
// Clears the per-frame touching byte the collision listener sets.
void EntityClearTouching(TEntity* entity);
// 1 while a jump event carries the entity.
uint32_t EntityIsInScriptedJump(const TEntity* entity);
// 0 when the entity is on no track segment; else 1, with its track angle in degrees.
uint32_t EntityGetTrackAngle(const TEntity* entity, float* degrees);
// 1 while the pod entity drives the wrong way.
uint32_t EntityIsWrongWay(const TEntity* entity);
// The name of the track event that holds the entity, or null.
const char* EntityGetEventName(const TEntity* entity);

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
