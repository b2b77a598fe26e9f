#pragma once
// What the script side calls of the game core's entities, entity managers and
// track (the game core's own race calls are in game/calls/Race.h). The game core
// defines these functions and globals; the script tests give them a double.
//
// Every entity, manager and track reaches the script code only as a pointer
// through these calls, so the real classes plug in by defining them.
#include <cstdint>

#include "game/calls/Race.h"

class TScriptObject;
struct RwFrame;
struct RwVector3;

const char* EntityGetName(const TEntity* entity);
// None for an entity without a script.
TScriptObject* EntityGetScriptObject(const TEntity* entity);
// The manager that holds the entity; may be none.
TEntityManager* EntityGetManager(const TEntity* entity);
// The flag that restricts containment tests to linked track segments.
void EntitySetOptimisedTest(TEntity* entity, int32_t flag);
// A pod's wrong-way mark, 1 or 0.
int32_t EntityGetWrongWayMark(const TEntity* entity);
// TEntity::MatchesToken: membership of a group ("ALL_ENTITIES", "ALL_PODS",
// "ALL_BONUS", "ALL_TRIGGERS", "ALL_OBJETS") and, with a name part, whether the
// name contains it.
bool EntityMatchesToken(const TEntity* entity, const char* group, const char* namePart);
// None for an entity without a clump.
RpClump* EntityGetClump(const TEntity* entity);

// Triggers (entities of kind kEntityTrigger): their own frame and their
// containment tests; position 0 is the current position, 1 the previous one.
RwFrame* TriggerGetFrame(const TEntity* trigger);
int TriggerIsEntityInside(TEntity* trigger, TEntity* entity, int position);
int TriggerHasEntityEntered(TEntity* trigger, TEntity* entity);
int TriggerHasEntityLeft(TEntity* trigger, TEntity* entity);
int TriggerIsVertexIn(TEntity* trigger, float x, float y, float z);

// The keys of an entity manager's lists are the NameKey of the entity's name.
// CURRENT: the entity whose script runs.
TEntity* EntityManagerGetCurrent(const TEntityManager* manager);
void EntityManagerSetCurrent(TEntityManager* manager, TEntity* entity);
// A call-out to scripts with the entity CURRENT of the manager: the entity it
// replaces comes back at its end unless a script deleted it meanwhile, and
// both stay in memory until then. The scope ends with LeaveCurrent.
struct TCurrentScope;
TCurrentScope* EntityManagerEnterCurrent(TEntityManager* manager, TEntity* entity);
void EntityManagerLeaveCurrent(TCurrentScope* scope);
// 1 once a script deleted the entity while a scope (or another holder) keeps
// it in memory: what the call-out was part of stops there.
uint32_t EntityIsGone(const TEntity* entity);
TEntity* EntityManagerGetPlayerLocal2(const TEntityManager* manager);

// The track's own script object and its global track object ("GlobalTracks");
// either may be none.
TScriptObject* TrackGetScriptObject(const TTrack* track);
TScriptObject* TrackGetGlobalScriptObject(const TTrack* track);

// The frame of the clump's atomic of that name; none when absent.
RwFrame* GetFrameOfAtomicByName(RpClump* clump, const char* atomicName);

// Bonuses and what pods do with them.
// TEntityBonus::TakeOff.
void BonusTakeOff(TEntity* bonus);
// The bonus's bounding-sphere radius; false when it has no sphere.
bool EntityGetSphereRadius(const TEntity* entity, float* radius);
// The entity's current (0) and previous (1) positions.
RwVector3 EntityGetPositionAt(const TEntity* entity, int which);
// The segment key of the entity's current path node; 0 without one.
uint64_t EntityGetSegmentKey(const TEntity* entity);
// Half the larger of the x and y extents of its physical object.
float EntityGetHalfSize(const TEntity* entity);
// The entity manager's pod user: the pod whose bonus or malus script started last.
TEntity* EntityManagerGetPodUser(const TEntityManager* manager);
// The duration of the pod's current bonus-or-malus record; nothing without one.
void PodSetBonusDuration(TEntity* pod, uint32_t ms);
// TEntityPod::AddBonus and TEntityPod::SetMalus.
void PodAddBonus(TEntity* pod, TEntity* bonus);
void PodSetMalus(TEntity* pod, TEntity* malus);
// Adds one to the pod's count of negative bonuses of that kind (0-5): the new count.
int32_t PodAddBonusNeg(TEntity* pod, int kind);

// The game mode (gTGameMode, game/calls/Race.h) as the game-flow functions
// make and move it: created with its mode number, its constructor making the
// mode's script object (null on failure); the script's Init; its 16-bit state
// counter, its mode byte and an owned copy of the track name to race.
TGameMode* GameModeCreate(uint8_t mode);
void GameModeInitScript(TGameMode* mode);
uint16_t GameModeGetCounter(const TGameMode* mode);
void GameModeSetCounter(TGameMode* mode, uint16_t counter);
uint8_t GameModeGetMode(const TGameMode* mode);
void GameModeSetTrackName(TGameMode* mode, const char* track);
// The race of the named track starts once the running one has ended.
void GameModeRequestRace(TGameMode* mode);
// TEntity::SetVisible.
void EntitySetVisible(TEntity* entity, int32_t flag);
