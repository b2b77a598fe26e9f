// The entities, triggers, the race's entity manager and the current track as
// the physics' collision listener, missiles and track events reach them. (The
// clump, a trigger's frame and containment test are the script side's calls
// too, in ScriptSeams.cpp.)
#include "game/entity/TEntity.h"
#include "game/entity/TEntityManager.h"
#include "game/entity/TEntityTrigger.h"
#include "game/track/TTrack.h"
#include "physics/calls/GameCore.h"

// ---------------------------------------------------------------- entities

const char* EntityGetModelName(const TEntity* entity) { return entity->modelFile; }
const char* EntityGetSecondName(const TEntity* entity) { return entity->scriptName; }
// Turns the entity's own flag into exactly 0 or 1, so callers can compare or store the result
// whatever nonzero value the field holds.
uint32_t EntityIsVisible(const TEntity* entity) { return entity->visible ? 1 : 0; }

// Copies only the first entry of the entity's position array. The caller must supply room for
// three floats.
void EntityGetPosition(const TEntity* entity, float out[3])
{
    out[0] = entity->position[0].x;
    out[1] = entity->position[0].y;
    out[2] = entity->position[0].z;
}

int32_t EntityGetImpactFactor(const TEntity* entity) { return entity->impactFactor; }
int32_t EntityGetImpactConstant(const TEntity* entity) { return entity->impactConstant; }
int32_t EntityGetDamage(const TEntity* entity) { return entity->damage; }
int32_t EntityGetDamageMult(const TEntity* entity) { return entity->damageMult; }

// Sends a plain number with no objects attached, while EntityNotify sends 0 as the value and
// carries pointers in a TEventObjects. Code and extra are recast as signed, so an extra of
// 0xFFFFFFFF arrives as -1.
void EntityNotifyValue(TEntity* entity, uint32_t code, int32_t value, uint32_t extra)
{
    entity->notify(static_cast<int32_t>(code), value, static_cast<int32_t>(extra));
}

TEventObject* EntityGetEvent(const TEntity* entity) { return entity->trackEvent; }
void EntitySetEvent(TEntity* entity, TEventObject* event) { entity->trackEvent = event; }
uint32_t EntityIsInEvent(const TEntity* entity) { return entity->inEvent ? 1 : 0; }

// Sets the flag and returns what it held before, so a caller can tell a first contact from a
// continuing one: 0 on the first call after EntityClearTouching, 1 on the next.
uint8_t EntitySetTouching(TEntity* entity)
{
    const uint8_t before = entity->touching;
    entity->touching = 1;
    return before;
}

void EntitySetScriptedJump(TEntity* entity, uint32_t on) { entity->scriptedJump = static_cast<int32_t>(on); }
uint32_t EntityTestsMissileHits(const TEntity* entity) { return entity->testsMissileHits ? 1 : 0; }

// The entity a missile hit last is kept by the entity itself.
TEntity* MissileGetHitEntity(const TEntity* missile) { return missile->hitEntity; }
void MissileSetHitEntity(TEntity* missile, TEntity* hit) { missile->hitEntity = hit; }

// ---------------------------------------------------------------- triggers

uint8_t TriggerGetKind(const TEntity* trigger)
{
    // AsTrigger can give null, and the answer is then 0, so a result of 0 does not prove that the
    // entity is a trigger.
    const TEntityTrigger* t = AsTrigger(trigger);
    return t ? t->kind : 0;
}

// A box trigger's corners in its own frame; zeros for other entities.
void TriggerGetBox(const TEntity* trigger, float min[3], float max[3])
{
    const TEntityTrigger* t = AsTrigger(trigger);
    const RwBBox* box = t ? t->boundingBox : nullptr;
    // Without a box both corners are value-initialised to zero, so all six output floats are
    // written in every case.
    const RwVector3 lo = box ? box->inf : RwVector3{}, hi = box ? box->sup : RwVector3{};
    min[0] = lo.x, min[1] = lo.y, min[2] = lo.z;
    max[0] = hi.x, max[1] = hi.y, max[2] = hi.z;
}

float TriggerGetRadius(const TEntity* trigger)
{
    const TEntityTrigger* t = AsTrigger(trigger);
    // The sphere is tested as well as the trigger: a trigger that has no bounding sphere reports a
    // radius of 0.
    return t && t->boundingSphere ? t->boundingSphere->radius : 0;
}

void TriggerInit(TEntity* trigger, uint8_t kind, const float sizes[3], const RwMatrix* pose)
{
    // For an entity that is not a trigger nothing is initialised, and the caller is not told.
    if (TEntityTrigger* t = AsTrigger(trigger)) t->InitTrigger(kind, sizes, pose);
}

// Writes a field of TEntity itself, so unlike TriggerInit it needs no AsTrigger and takes effect
// on whatever entity is passed.
void TriggerSetStatic(TEntity* trigger, uint32_t isStatic) { trigger->isStatic = static_cast<int32_t>(isStatic); }

// ---------------------------------------------------------------- the race's entity manager

TEntity* FindEntityByKey(uint64_t key) { return gTEntityManager ? gTEntityManager->GetEntityByKey(key) : nullptr; }

// Only the low 16 bits of flags reach the manager: 0x12345 arrives as 0x2345. Without a manager
// the result is null, so callers must test it.
TEntity* CreateRaceEntity(uint8_t type, const char* name, const char* model, const char* second, uint32_t flags)
{
    return gTEntityManager ? gTEntityManager->CreateEntity(type, name, model, second, static_cast<uint16_t>(flags))
                           : nullptr;
}

void DeleteRaceEntity(const char* name)
{
    if (gTEntityManager) gTEntityManager->DeleteEntity(name);
}

TEntity* Player1Entity() { return gTEntityManager ? gTEntityManager->player1 : nullptr; }

// The plain function pointer and its data are wrapped in a lambda for the manager's Walk, and data
// is handed to each visit untouched. With no manager, or no list for the given value, visit is not
// called.
void ForEachEntityIn(TEntityList list, void (*visit)(TEntity* entity, void* data), void* data)
{
    // A visit may delete the entity it is given, or others.
    if (TKeyList* entities = gTEntityManager ? EntityManagerGetList(gTEntityManager, list) : nullptr)
        gTEntityManager->Walk(*entities, [visit, data](TEntity* entity) { visit(entity, data); });
}

void ForEachShownMissile(void (*visit)(TEntity* entity, void* data), void* data)
{
    if (gTEntityManager) gTEntityManager->WalkShownMissiles([visit, data](TEntity* entity) { visit(entity, data); });
}

// ---------------------------------------------------------------- the current track

const char* CurrentTrackName() { return gTrack ? gTrack->name : nullptr; }
// A height of 0 is also the answer while no track is loaded, so test CurrentTrackName for null
// where the difference matters.
float TrackRestartHeight() { return gTrack ? gTrack->restartHeight : 0; }
