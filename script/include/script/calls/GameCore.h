#pragma once
// What the script side calls of the game core's entities, entity managers and
// track (the game core's own race calls are in game/calls/Race.h). The game core
// defines these functions and globals; until its entities exist, the stand-in
// library (game/standins) gives them the least behaviour
// (no race, nothing found) and the script tests give them a double.
//
// Every entity, manager and track reaches the script code only as a pointer
// through these calls, so the real classes plug in by defining them.
#include <cstdint>

#include "game/calls/Race.h"

class TScriptObject;
struct RwFrame;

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
TEntity* EntityManagerGetPlayerLocal2(const TEntityManager* manager);

// The track's own script object and its global track object ("GlobalTracks");
// either may be none.
TScriptObject* TrackGetScriptObject(const TTrack* track);
TScriptObject* TrackGetGlobalScriptObject(const TTrack* track);

// The frame of the clump's atomic of that name; none when absent.
RwFrame* GetFrameOfAtomicByName(RpClump* clump, const char* atomicName);
