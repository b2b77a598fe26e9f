#pragma once
// How script functions turn the names scripts give into entities, with the
// special names "CURRENT" (the entity whose script runs), "SELECTED" (the first
// selected entity), "Player1" and "PlayerLocal2" (the race's player pods); and
// the selection, the process-wide list of entities that scripts build and walk.
// A null name finds nothing.
#include <cstdint>

#include "game/core/TKeyList.h"

class TEntity;
struct RwFrame;

// NameKey of the four special names.
extern const uint64_t gKeyCURRENT;
extern const uint64_t gKeySELECTED;
extern const uint64_t gKeyPlayer1;
extern const uint64_t gKeyPlayerLocal2;

// Any entity: from the popup while its entities are updated, else the race's
// entities, else the menu page's (where only "CURRENT" is special).
TEntity* GetEntityByName(const char* name);
// The race's pods, triggers, missiles, bonuses and objects. A special name finds
// its entity only when it is of the lookup's kind.
TEntity* GetPodByName(const char* name);
TEntity* GetTriggerByName(const char* name);
TEntity* GetMissileByName(const char* name);
TEntity* GetBonusByName(const char* name);
// Object entities (track objects and interface objects), of the menu page
// outside races.
TEntity* GetObjetByName(const char* name);
// A trigger's own frame; else the frame of the clump's atomic of that name, or
// without a name the clump's frame. None without an entity or a clump.
RwFrame* GetEntityFrame(TEntity* entity, const char* atomicName);

// The selection, keyed by the NameKey of each entity's name.
extern TKeyList gSelection;
// 1 when appended; 0 when an entity of that name is already selected.
int SelectEntity(TEntity* entity);
// 1 when a node was removed and another followed it, else 0.
int UnselectEntity(TEntity* entity);
void ClearSelection();
// Takes a deleted entity out of the selection; the entity's destructor calls it.
void ForgetSelectedEntity(TEntity* entity);

// Whether the entity belongs to the group and its name contains each of the
// "&"-separated name parts (an empty text tests the group alone).
bool IsOkToken(TEntity* entity, const char* group, const char* nameParts);
