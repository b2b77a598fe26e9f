// The entities, managers and track as the script side reaches them.
#include <vector>

#include "game/calls/Physics.h"
#include "game/entity/TEntity.h"
#include "game/entity/TEntityBonus.h"
#include "game/entity/TEntityManager.h"
#include "game/entity/TEntityTrigger.h"
#include "game/track/TTrack.h"
#include "script/calls/GameCore.h"

// The string belongs to the entity, whose destructor frees it, so it must not be kept past the
// entity's life.
const char* EntityGetName(const TEntity* entity) { return entity->name; }
uint8_t EntityGetType(const TEntity* entity) { return entity->type; }
TScriptObject* EntityGetScriptObject(const TEntity* entity) { return entity->script; }
TEntityManager* EntityGetManager(const TEntity* entity) { return entity->manager; }
void EntitySetOptimisedTest(TEntity* entity, int32_t flag) { entity->segmentTest = flag; }
bool EntityMatchesToken(const TEntity* entity, const char* group, const char* namePart)
{
    return entity->MatchesToken(group, namePart);
}
RpClump* EntityGetClump(const TEntity* entity) { return entity->clump; }

RwFrame* TriggerGetFrame(const TEntity* trigger)
{
    const TEntityTrigger* t = AsTrigger(trigger);
    return t ? t->frame : nullptr;
}
int TriggerIsEntityInside(TEntity* trigger, TEntity* entity, int position)
{
    TEntityTrigger* t = AsTrigger(trigger);
    // An entity that is not a trigger answers 0, which the caller cannot tell from "outside".
    return t && t->IsEntityInside(entity, position);
}
int TriggerHasEntityPassed(TEntity* trigger, TEntity* entity, const float (*via)[3], uint32_t viaCount)
{
    TEntityTrigger* t = AsTrigger(trigger);
    if (!t) return 0;
    // A long frame's step goes by as many path nodes as the pod went past.
    std::vector<RwVector3> points(via ? viaCount : 0);
    // The path points are copied into vectors of the type HasEntityPassed takes. A null `via`
    // leaves the list empty whatever `viaCount` says.
    for (size_t k = 0; k < points.size(); ++k) points[k] = {via[k][0], via[k][1], via[k][2]};
    return t->HasEntityPassed(entity, points.data(), static_cast<int>(points.size()));
}
int TriggerHasEntityEntered(TEntity* trigger, TEntity* entity)
{
    TEntityTrigger* t = AsTrigger(trigger);
    return t && t->HasEntityEntered(entity);
}
int TriggerHasEntityLeft(TEntity* trigger, TEntity* entity)
{
    TEntityTrigger* t = AsTrigger(trigger);
    return t && t->HasEntityLeft(entity);
}
int TriggerIsVertexIn(TEntity* trigger, float x, float y, float z)
{
    TEntityTrigger* t = AsTrigger(trigger);
    const RwVector3 point = {x, y, z};
    return t && t->IsVertexIn(&point);
}

TKeyList* EntityManagerGetList(TEntityManager* manager, TEntityList list)
{
    // Without a manager there is no list, so callers must test the result before walking it.
    if (!manager) return nullptr;
    switch (list) {
    case TEntityList::All: return &manager->all;
    case TEntityList::Pods: return &manager->pods;
    case TEntityList::Objets: return &manager->objects;
    case TEntityList::Triggers: return &manager->triggers;
    case TEntityList::Bonuses: return &manager->bonuses;
    case TEntityList::Missiles: return &manager->missiles;
    }
    // Reached only by a value outside the enumerators. The switch has no default, so a compiler
    // can warn when a new list is added without a case.
    return nullptr;
}
TEntity* EntityManagerGetCurrent(const TEntityManager* manager) { return manager->current; }
void EntityManagerSetCurrent(TEntityManager* manager, TEntity* entity) { manager->current = entity; }
// Holds the manager's scope object on the heap, so that it can last from one call to another
// instead of to the end of a C++ block.
struct TCurrentScope {
    TEntityManager::CurrentScope scope;
};
TCurrentScope* EntityManagerEnterCurrent(TEntityManager* manager, TEntity* entity)
{
    // The scope is built in place inside the new object, with no temporary whose destructor would
    // end it early. Each call needs one matching EntityManagerLeaveCurrent.
    return new TCurrentScope{TEntityManager::CurrentScope(manager, entity)};
}
void EntityManagerLeaveCurrent(TCurrentScope* scope) { delete scope; }
TEntity* EntityManagerGetPlayer1(const TEntityManager* manager) { return manager->player1; }
TEntity* EntityManagerGetPlayerLocal2(const TEntityManager* manager) { return manager->localPlayer2; }

TScriptObject* TrackGetScriptObject(const TTrack* track) { return track->script; }
TScriptObject* TrackGetGlobalScriptObject(const TTrack* track) { return track->globalScript; }

void BonusTakeOff(TEntity* bonus)
{
    // The cast turns away null and entities of other kinds alike. The take count TakeOff returns
    // is dropped.
    if (auto* taken = dynamic_cast<TEntityBonus*>(bonus)) taken->TakeOff();
}

bool EntityGetSphereRadius(const TEntity* entity, float* radius)
{
    // On false `radius` is left untouched, so the caller must not read it unless it set it
    // beforehand.
    if (!entity->boundingSphere) return false;
    *radius = entity->boundingSphere->radius;
    return true;
}

// Slot 1 is the position before the last UpdatePosition; any other `which` gives the current one,
// so the index never leaves the array.
RwVector3 EntityGetPositionAt(const TEntity* entity, int which) { return entity->position[which == 1 ? 1 : 0]; }

uint64_t EntityGetSegmentKey(const TEntity* entity)
{
    // The segment's address serves as the key: two entities on the same segment get equal keys,
    // and 0 means no path node. It is good for comparing within one run, not for saving.
    return entity->pathNode ? reinterpret_cast<uintptr_t>(PathNodeGetSegment(entity->pathNode)) : 0;
}

float EntityGetHalfSize(const TEntity* entity) { return entity->HalfSize(); }
