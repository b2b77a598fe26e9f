// The entities, their manager, the current track, the engine wrapper and the
// tick as the physics reach them.
#include "physics/calls/GameCore.h"

#include "game/calls/Physics.h"
#include "game/core/TClock.h"
#include "game/engine/TEngine.h"
#include "game/entity/TEntity.h"
#include "game/entity/TEntityManager.h"
#include "game/main/GameTick.h"
#include "game/track/TTrack.h"

// The physics read the players' and pilots' flags under names of their own.
static_assert(kEntityFlagPlayer1 == kEntityPlayer1 && kEntityFlagComputer == kEntityComputer &&
              kEntityFlagPlayer2 == kEntityPlayer2 && kEntityFlagNetwork == kEntityRemote);

// ---------------------------------------------------------------- entities

TPhyObject* EntityGetPhysics(const TEntity* entity) { return entity->phys; }

// The physics' pointers travel in the event's typed objects: a crash's pose,
// an attacker.
void EntityNotify(TEntity* entity, uint32_t code, const void* value, uint32_t extra)
{
    TEventObjects objects;
    if (code == kNotifyCrash)
        objects.pose = static_cast<const RwMatrix*>(value);
    else if (code == kNotifyAttacker)
        objects.entity = static_cast<TEntity*>(const_cast<void*>(value));
    entity->notify(static_cast<int32_t>(code), 0, static_cast<int32_t>(extra), &objects);
}

TEntity* EntityGetOther(const TEntity* entity) { return entity->other; }
void EntitySetOther(TEntity* entity, TEntity* other) { entity->other = other; }
void EntityClearTouching(TEntity* entity) { entity->touching = 0; }
uint32_t EntityIsInScriptedJump(const TEntity* entity) { return entity->scriptedJump ? 1 : 0; }

// The entity's track segment is the one of its nearest path node; its track
// angle is the angle to the path's direction.
uint32_t EntityGetTrackAngle(const TEntity* entity, float* degrees)
{
    if (!entity->pathNode || !PathNodeGetSegment(entity->pathNode)) return 0;
    *degrees = entity->angle;
    return 1;
}

const char* EntityGetEventName(const TEntity* entity)
{
    return entity->trackEvent ? EventObjectGetName(entity->trackEvent) : nullptr;
}

TEntity* FindEntity(const char* name) { return gTEntityManager ? gTEntityManager->GetEntity(name) : nullptr; }

void ForEachPodEntity(void (*visit)(TEntity* pod, void* data), void* data)
{
    if (!gTEntityManager) return;
    for (TKeyListNode *node = gTEntityManager->pods.head, *next; node; node = next) {
        next = node->next;
        visit(static_cast<TEntity*>(node->value), data);
    }
}

// ---------------------------------------------------------------- the track

TPhyTrack* CurrentTrackPhysics() { return gTrack ? gTrack->phys : nullptr; }
RpWorld* CurrentTrackCollisionWorld() { return gTrack ? gTrack->collisionWorld : nullptr; }

void TrackNotifyScript(uint32_t event, const void* record)
{
    if (gTrack) gTrack->NotifyScript(static_cast<int>(event), static_cast<const TTrackEventParams*>(record));
}

// Nothing in the game records the name of a trigger, so the shared buffer the
// track's debug drawing reads stays empty.
const char* LastTriggerName() { return ""; }

// ---------------------------------------------------------------- engine and tick

// The track's world: the collision files' parts are placed from its origin,
// as the track's segments and objects are.
RpWorld* EngineWorld() { return gTEngine ? gTEngine->trackWorld : nullptr; }

uint32_t EngineAddDebugText(const char* text, int x, int y, int colour)
{
    return gTEngine && gTEngine->AddDebugText(text, x, y, colour) ? 1 : 0;
}

float FrameTime() { return gFrameTime; }
TClock* FlotationStopwatch() { return &GameStopwatch[kSwFlotation]; }
