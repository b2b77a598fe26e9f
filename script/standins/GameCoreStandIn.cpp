// The game core's entities, managers and track as the script side sees them
// before they exist: no race, no track, nothing to find.
#include "script/calls/GameCore.h"

// Both stay null because nothing in this file assigns them. The functions below leave their
// pointer arguments unread, so they can be called with these nulls.
TEntityManager* gTEntityManager = nullptr;
TTrack* gTrack = nullptr;

// An empty string rather than null, so a caller can compare or print the name without a null
// check.
const char* EntityGetName(const TEntity*) { return ""; }
uint8_t EntityGetType(const TEntity*) { return kEntityPlain; }
TScriptObject* EntityGetScriptObject(const TEntity*) { return nullptr; }
TEntityManager* EntityGetManager(const TEntity*) { return nullptr; }
void EntitySetOptimisedTest(TEntity*, int32_t) {}
int32_t EntityGetWrongWayMark(const TEntity*) { return 0; }
// False for any group and name part, so a search that filters by token picks nothing.
bool EntityMatchesToken(const TEntity*, const char*, const char*) { return false; }
RpClump* EntityGetClump(const TEntity*) { return nullptr; }

RwFrame* TriggerGetFrame(const TEntity*) { return nullptr; }
// The trigger answers agree with each other: an entity that is inside neither now nor before has
// neither entered nor left.
int TriggerIsEntityInside(TEntity*, TEntity*, int) { return 0; }
int TriggerHasEntityEntered(TEntity*, TEntity*) { return 0; }
int TriggerHasEntityLeft(TEntity*, TEntity*) { return 0; }
int TriggerIsVertexIn(TEntity*, float, float, float) { return 0; }

TKeyList* EntityManagerGetList(TEntityManager*, TEntityList) { return nullptr; }
TEntity* EntityManagerGetCurrent(const TEntityManager*) { return nullptr; }
// The entity is dropped, so EntityManagerGetCurrent still answers null right after a set.
void EntityManagerSetCurrent(TEntityManager*, TEntity*) {}
TEntity* EntityManagerGetPlayer1(const TEntityManager*) { return nullptr; }
TEntity* EntityManagerGetPlayerLocal2(const TEntityManager*) { return nullptr; }

TScriptObject* TrackGetScriptObject(const TTrack*) { return nullptr; }
TScriptObject* TrackGetGlobalScriptObject(const TTrack*) { return nullptr; }

RwFrame* GetFrameOfAtomicByName(RpClump*, const char*) { return nullptr; }
