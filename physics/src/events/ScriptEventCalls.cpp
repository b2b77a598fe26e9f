// The track events as the track-event script functions reach them.
#include <new>

#include "game/calls/Physics.h"
#include "physics/calls/GameCore.h"
#include "physics/events/TEventAlternateCollision.h"
#include "physics/events/TEventFallingObjects.h"
#include "physics/events/TEventForceField.h"
#include "physics/events/TEventJumper.h"
#include "physics/events/TEventObject.h"
#include "physics/events/TEventRotativeObject.h"
#include "physics/events/TEventTranslation.h"
#include "script/calls/Events.h"

// Goes straight to the event with no null test, so the caller must hold a live event. The calls
// below that reach into their event ask the same of it.
void EvStart(TEventObject* e)
{
    e->Start();
}
void EvStop(TEventObject* e)
{
    e->Stop();
}
void EvReInit(TEventObject* e)
{
    e->ReInit();
}
uint32_t EvKind(const TEventObject* e)
{
    return e->kind;
}
uint32_t EvActive(const TEventObject* e)
{
    return e->active;
}
void EvRename(TEventObject* e, const char* name)
{
    e->Rename(name);
}
// Gives the event's own text, not a copy, so a caller that needs it past a rename or the event's
// destruction must copy it.
const char* EvName(const TEventObject* e)
{
    return e->name;
}
void EvDestroy(TEventObject* e)
{
    DestroyEvent(e);
}
// Takes the registry of events rather than a single event.
void EvDestroyAll(TKeyList* registry)
{
    DestroyEvents(registry);
}
// Events keep records that point at entities, so an entity about to be deleted has to be forgotten
// by the events while its pointer is still valid.
void EvForgetEntity(TEventObject* e, TEntity* entity)
{
    e->ForgetEntity(entity);
}
// Like the other creators below, it gives null when the memory cannot be had, and the caller must
// test for that. Only the allocation is covered: an exception thrown by a constructor would still
// come through.
TEventObject* EvNewPichnette(const char* name, TEntity* owner, float x, float y, float z, float value)
{
    return new (std::nothrow) TEventPichnette(name, owner, x, y, z, value);
}
TEventObject* EvNewJumper(const char* name, TEntity* owner, const char* animation, float duration, uint32_t flag, float a, float b, float c, float d, float f)
{
    return new (std::nothrow) TEventJumper(name, owner, animation, duration, flag, a, b, c, d, f);
}
// The script gives only the model, the zone and the count. The launch and touch properties and the
// gravity start at their defaults, the fourth element of the gravity array being passed again as a
// separate value. EvFallingSetProperties can change the properties afterwards.
TEventObject* EvNewFallingObjects(const char* name, TEntity* owner, TEntity* model, TEntity* zone, uint16_t count)
{
    return new (std::nothrow) TEventFallingObjects(name, owner, model, zone, DefaultFallingLaunchProperties(), DefaultFallingTouchProperties(), kFallingDefaultGravity, kFallingDefaultGravity[3], count);
}
TEventObject* EvNewAlternateCollision(const char* name, TEntity* owner, uint8_t mode)
{
    return new (std::nothrow) TEventAlternateCollision(name, owner, mode);
}
TEventObject* EvNewJump(const char* name, TEntity* trigger, uint32_t noGravity, uint32_t gravityMode, float value, float x, float y, float z, uint8_t camera)
{
    return new (std::nothrow) TEventJump(name, trigger, noGravity, gravityMode, value, x, y, z, camera);
}
TEventObject* EvNewForceField(const char* name, TEntity* trigger, float force, float speed, uint32_t central, float x, float y, float z, uint32_t mask)
{
    return new (std::nothrow) TEventForceField(name, trigger, force, speed, central, x, y, z, mask);
}
TEventObject* EvNewTranslation(const char* name, TEntity* owner)
{
    return new (std::nothrow) TEventTranslation(name, owner);
}
TEventObject* EvNewRotativeObject(const char* name, TEntity* owner, float x, float y, float z)
{
    return new (std::nothrow) TEventRotativeObject(name, owner, x, y, z);
}
// 0 starts, 1 stops and 2 reinitialises the entity; any other op removes it, so a wrong number is
// not ignored.
void EvPichnetteEntity(TEventObject* e, TEntity* entity, int op)
{
    // The cast is not checked at run time: the event must be one made by EvNewPichnette. The same
    // holds for the other families below, each with its own creator.
    auto* p = static_cast<TEventPichnette*>(e);
    if (op == 0)
        p->StartEntity(entity);
    else if (op == 1)
        p->StopEntity(entity);
    else if (op == 2)
        p->ReInitEntity(entity);
    else
        p->RemoveEntity(entity);
}
void EvPichnetteInsert(TEventObject* e, TEntity* entity, float x, float y, float z, float value, TEntity* second, const char* text, float a, float b, float c)
{
    static_cast<TEventPichnette*>(e)->InsertEntity(entity, x, y, z, value, second, text, a, b, c);
}
void EvPichnetteUpdate(TEventObject* e)
{
    static_cast<TEventPichnette*>(e)->Update();
}
void EvJumperUpdate(TEventObject* e)
{
    static_cast<TEventJumper*>(e)->Update();
}
void EvJumperInsert(TEventObject* e, TEntity* entity)
{
    static_cast<TEventJumper*>(e)->InsertEntity(entity);
}
// The count comes from the event at the time of the call and is 16 bits wide.
uint16_t EvJumperCount(const TEventObject* e)
{
    return static_cast<const TEventJumper*>(e)->GetNumAnimatedPod();
}
float EvJumperGetDuration(const TEventObject* e)
{
    return static_cast<const TEventJumper*>(e)->duration;
}
// Written straight into the event as given, with no range check, and read back unchanged by
// EvJumperGetDuration.
void EvJumperSetDuration(TEventObject* e, float duration)
{
    static_cast<TEventJumper*>(e)->duration = duration;
}
void EvFallingUpdate(TEventObject* e)
{
    static_cast<TEventFallingObjects*>(e)->Update();
}
void EvFallingPause(TEventObject* e)
{
    static_cast<TEventFallingObjects*>(e)->Pause();
}
// Flattens the launch and touch properties into the one record scripts use. The values are matched
// by position, six from launch and then four from touch, so this list and the fields of
// TScriptFallingProperties must stay in the same order.
void EvFallingGetProperties(const TEventObject* e, TScriptFallingProperties* out)
{
    const auto* f = static_cast<const TEventFallingObjects*>(e);
    *out = {f->launch.flagGenerationPointArray, f->launch.generationDensity, f->launch.generationStyle, f->launch.launchRate,
            f->launch.lifeTime, f->launch.checkSpeed, f->touch.flagSurvive, f->touch.flagStayTrigger,
            f->touch.flagDestroyable, f->touch.triggerLifeTime};
}
// Overwrites all ten properties. To change one, read the record with EvFallingGetProperties, alter
// it and write it back, or the others are lost.
void EvFallingSetProperties(TEventObject* e, const TScriptFallingProperties& in)
{
    auto* f = static_cast<TEventFallingObjects*>(e);
    f->launch.flagGenerationPointArray = in.flagGenerationPointArray;
    f->launch.generationDensity = in.generationDensity;
    f->launch.generationStyle = in.generationStyle;
    f->launch.launchRate = in.launchRate;
    f->launch.lifeTime = in.lifeTime;
    f->launch.checkSpeed = in.checkSpeed;
    f->touch.flagSurvive = in.flagSurvive;
    f->touch.flagStayTrigger = in.flagStayTrigger;
    f->touch.flagDestroyable = in.flagDestroyable;
    f->touch.triggerLifeTime = in.triggerLifeTime;
}
// Direction and strength are changed by separate calls, both for one entity of the event;
// EvFallingGravityValue handles the strength.
uint32_t EvFallingGravityDirection(TEventObject* e, TEntity* entity, float x, float y, float z)
{
    return static_cast<TEventFallingObjects*>(e)->ChangeGravityDirection(entity, x, y, z);
}
float EvFallingGetGravityValue(TEventObject* e, TEntity* entity)
{
    return static_cast<TEventFallingObjects*>(e)->GetGravityValue(entity);
}
uint32_t EvFallingGravityValue(TEventObject* e, TEntity* entity, float value)
{
    return static_cast<TEventFallingObjects*>(e)->ChangeGravityValue(entity, value);
}
void EvAlternateUpdate(TEventObject* e)
{
    static_cast<TEventAlternateCollision*>(e)->Update();
}
// Any attach value other than 0 attaches, 0 detaches, and the result is that of whichever was
// called.
uint32_t EvAlternateAttach(TEventObject* e, TEntity* entity, int attach)
{
    auto* a = static_cast<TEventAlternateCollision*>(e);
    return attach ? a->AttachEntity(entity) : a->DetachEntity(entity);
}
uint32_t EvAlternateSwitch(TEventObject* e)
{
    return static_cast<TEventAlternateCollision*>(e)->SwitchCollisions();
}
// The flag is handed on as it is, and the result is what the event answers. EvAlternateEnabled
// reads the state without changing it.
uint32_t EvAlternateEnable(TEventObject* e, uint32_t flag)
{
    return static_cast<TEventAlternateCollision*>(e)->EnableCollisions(flag);
}
uint32_t EvAlternateEnabled(const TEventObject* e)
{
    return static_cast<const TEventAlternateCollision*>(e)->collisionsEnabled;
}
// A nonzero insert puts the entity in, 0 takes it out; the result comes from the call made.
uint32_t EvJumpEntity(TEventObject* e, TEntity* entity, int insert)
{
    auto* j = static_cast<TEventJump*>(e);
    return insert ? j->InsertEntity(entity) : j->RemoveEntity(entity);
}
// Sets one of two restart triggers: restartTriggerIA when computer is not 0, restartTrigger
// otherwise. The other keeps its value, so setting both takes two calls.
void EvJumpSetRestart(TEventObject* e, TEntity* trigger, int computer)
{
    auto* j = static_cast<TEventJump*>(e);
    (computer ? j->restartTriggerIA : j->restartTrigger) = trigger;
}
// 0 inserts and 1 removes the entity; any other op applies the field to it through the mask test.
uint32_t EvForceFieldEntity(TEventObject* e, TEntity* entity, int op)
{
    auto* f = static_cast<TEventForceField*>(e);
    return op == 0 ? f->InsertEntity(entity) : op == 1 ? f->RemoveEntity(entity) : f->ControlEntityWithMask(entity);
}
// Filled by position: mask, force, speed, central flag. TScriptForceField must keep its fields in
// that order.
void EvForceFieldGet(const TEventObject* e, TScriptForceField* out)
{
    const auto* f = static_cast<const TEventForceField*>(e);
    *out = {f->mask, f->forceValue, f->establishSpeed, f->flagDirectionCentral};
}
// Each field reads one of the two arguments and ignores the other: 0 takes bits, 1 and 2 take
// value. Any other number sets the central flag from bits. The direction needs three numbers and
// has its own call, EvForceFieldDirection.
void EvForceFieldSet(TEventObject* e, int field, float value, uint32_t bits)
{
    auto* f = static_cast<TEventForceField*>(e);
    switch (field) {
    case 0: f->SetForceFieldMask(bits); break;
    case 1: f->SetForceValue(value); break;
    case 2: f->SetEstablishSpeed(value); break;
    default: f->SetFlagDirectionCentral(bits); break;
    }
}
void EvForceFieldDirection(TEventObject* e, float x, float y, float z)
{
    static_cast<TEventForceField*>(e)->SetForceFieldDirection(x, y, z);
}
// Restarts the event as a whole; op 2 of EvTranslationEntity does it for a single entity.
void EvTranslationRestart(TEventObject* e)
{
    static_cast<TEventTranslation*>(e)->Restart();
}
// 0 starts, 1 stops and 2 restarts the entity; any other op detaches it.
uint32_t EvTranslationEntity(TEventObject* e, TEntity* entity, int op)
{
    auto* t = static_cast<TEventTranslation*>(e);
    switch (op) {
    case 0: return t->StartEntity(entity);
    case 1: return t->StopEntity(entity);
    case 2: return t->RestartEntity(entity);
    default: return t->DetachEntity(entity);
    }
}
uint32_t EvTranslationAttach(TEventObject* e, TEntity* entity, float a, float b, float c, float d)
{
    return static_cast<TEventTranslation*>(e)->AttachEntity(entity, a, b, c, d);
}
float EvTranslationGetForce(TEventObject* e, TEntity* entity)
{
    return static_cast<TEventTranslation*>(e)->GetForceValue(entity);
}
// Changes the strength for one entity and leaves the direction to EvTranslationDirection.
uint32_t EvTranslationSetForce(TEventObject* e, TEntity* entity, float force)
{
    return static_cast<TEventTranslation*>(e)->ChangeForceValue(entity, force);
}
uint32_t EvTranslationDirection(TEventObject* e, TEntity* entity, float x, float y, float z)
{
    return static_cast<TEventTranslation*>(e)->ChangeForceDirection(entity, x, y, z);
}
// Adds to the event itself: no entity is named, unlike in the force calls above.
void EvTranslationKeyFrame(TEventObject* e, float a, float b, float c, float d, float f, uint32_t stop)
{
    static_cast<TEventTranslation*>(e)->AddKeyFrame(a, b, c, d, f, stop);
}
// 0 starts and 1 stops the entity, and any other op detaches it. Op 2 therefore detaches here,
// while in EvTranslationEntity it restarts.
uint32_t EvRotativeEntity(TEventObject* e, TEntity* entity, int op)
{
    auto* r = static_cast<TEventRotativeObject*>(e);
    return op == 0 ? r->StartEntity(entity) : op == 1 ? r->StopEntity(entity) : r->DetachEntity(entity);
}
uint32_t EvRotativeAttach(TEventObject* e, TEntity* entity, float value)
{
    return static_cast<TEventRotativeObject*>(e)->AttachEntity(entity, value);
}
float EvRotativeGetForce(TEventObject* e, TEntity* entity)
{
    return static_cast<TEventRotativeObject*>(e)->GetForceValue(entity);
}
// Gives no result, unlike EvTranslationSetForce, so a script cannot tell from it whether the
// entity was found.
void EvRotativeSetForce(TEventObject* e, TEntity* entity, float force)
{
    static_cast<TEventRotativeObject*>(e)->SetForceValue(entity, force);
}
// Passes the pair on to the core's EntitySetEvent; EntityGetEventLink reads the link back from the
// entity.
void EntitySetEventLink(TEntity* entity, TEventObject* e)
{
    EntitySetEvent(entity, e);
}
TEventObject* EntityGetEventLink(const TEntity* entity)
{
    return EntityGetEvent(entity);
}
