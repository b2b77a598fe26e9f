/*
 * Lets scripts create, find, drive and delete track events by name. The creation functions share
 * one path that checks the name and the owner, builds the event, links it to the owner entity and
 * files it in gEventRegistry under a key made from its name. Later calls look the event up there
 * again instead of holding a pointer, and an operation that belongs to one kind of event also
 * checks that kind. When the event, its kind or a needed entity does not match, nothing is done
 * and the script gets 0, or 1 from IsCollisionEnable. Entities come by name or from gSelection.
 */
#include "script/functions/TScriptFncEvent.h"

#include <cstring>
#include <utility>

#include "game/calls/Scripting.h"
#include "game/core/NameKey.h"
#include "game/core/TKeyList.h"
#include "script/calls/Events.h"
#include "script/calls/GameCore.h"
#include "script/calls/Pods.h"
#include "script/functions/EntityLookup.h"

// The live track events: NameKey of the name each was created under -> the
// event.
TKeyList gEventRegistry;

// Each event goes as DeleteEvent deletes it, links cleared first, so that
// nothing leaks or dangles when the registry is dropped.
void DropEventRegistry() { EvDestroyAll(&gEventRegistry); }

// Goes through the whole registry and not just the entity's own event link, because the insertion
// and attach functions below hand entities to events they are not linked to by Create.
void ForgetEventEntity(TEntity* entity)
{
    // The next link is read after the call, so EvForgetEntity must not take the event out of the
    // registry.
    for (TKeyListNode* node = gEventRegistry.head; node; node = node->next)
        EvForgetEntity(static_cast<TEventObject*>(node->value), entity);
}

namespace ScriptFnc {

namespace {

// The values are compared with what EvKind returns, so they must stay in step with the numbers the
// event objects carry. Renumbering one here would make Of refuse that kind and turn its functions
// into silent no-ops.
enum : uint32_t {
    kRotative = 0,
    kForceField = 1,
    kJump = 2,
    kAlternate = 3,
    kTranslation = 4,
    kFalling = 5,
    kPichnette = 6,
    kJumper = 7,
};

// A null name gives null without touching the registry. The key is built with the same leading 0
// as in Create and DeleteEvent; a different first argument in one of them could make the lookup
// miss.
TEventObject* Find(const char* name)
{
    TKeyListNode* node = name ? gEventRegistry.Find(NameKey(0, name)) : nullptr;
    return node ? static_cast<TEventObject*>(node->value) : nullptr;
}

// The event of that name when it is of the kind.
TEventObject* Of(const char* name, uint32_t kind)
{
    // Checking the kind here is what lets the callers pass the event to kind-specific calls: a
    // jump event named in a Jumper function comes back null, just like a name that does not exist.
    TEventObject* event = Find(name);
    return event && EvKind(event) == kind ? event : nullptr;
}

// Keeps the low byte and reads it as signed, so a nonzero result is not always 1: 1 stays 1, 0xFF
// becomes -1 and 0x100 becomes 0.
int Truth(uint32_t result) { return static_cast<int8_t>(result); }
// Cuts a script's int down to a signed byte: 1 stays 1, 255 becomes -1 and 256 becomes 0. Where
// the result is then cast to uint32_t the sign is extended, so 255 ends up as 0xFFFFFFFF.
int SignedByte(int value) { return static_cast<int8_t>(value); }

// The creations' common steps: a free name, an owner, the event linked to it
// and registered.
template <class Make>
int Create(const char* name, TEntity* owner, Make make)
{
    // The name test comes before the owner test and both before make, so a refused creation has
    // built nothing that would need destroying. A name counts as taken for as long as its key is
    // in the registry.
    if (!name || Find(name) || !owner) return 0;
    TEventObject* event = make();
    if (!event) return 0;
    // Reached only with a built event, so a failed make leaves the owner's link and the registry
    // as they were.
    EntitySetEventLink(owner, event);
    // Filed last, which means Find does not see the event while make is running; code called from
    // make cannot look it up by its name.
    gEventRegistry.Add(NameKey(0, name), event);
    return 1;
}

// Narrows the owner to triggers. Another type of entity under that name gives null, which Create
// then treats as a missing owner.
TEntity* OwnerTrigger(const char* name)
{
    TEntity* owner = GetEntityByName(name);
    return owner && EntityGetType(owner) == kEntityTrigger ? owner : nullptr;
}

// An operation on an event of the kind with an entity of that name.
template <class Op>
int WithEntity(const char* event, uint32_t kind, const char* entity, Op op)
{
    // The entity is looked up only once the event has been found with the right kind. Since op
    // runs only when both exist, the lambdas passed in can use their two pointers without testing
    // them.
    TEventObject* found = Of(event, kind);
    TEntity* target = found ? GetEntityByName(entity) : nullptr;
    return target ? op(found, target) : 0;
}

// The same steps as WithEntity for readings that are floats. The 0.0f for a missing event or
// entity cannot be told apart from a real value of zero.
template <class Op>
float WithEntityFloat(const char* event, uint32_t kind, const char* entity, Op op)
{
    TEventObject* found = Of(event, kind);
    TEntity* target = found ? GetEntityByName(entity) : nullptr;
    return target ? op(found, target) : 0.0f;
}

// A falling-objects property read or written whole.
template <class Read>
auto Falling(const char* event, Read read) -> decltype(read(std::declval<TScriptFallingProperties&>()))
{
    // The return type is whatever read returns, so the empty braces below give 0 for the int
    // properties and 0.0f for the float ones when there is no such event.
    TEventObject* found = Of(event, kFalling);
    TScriptFallingProperties p{};
    if (!found) return {};
    EvFallingGetProperties(found, &p);
    return read(p);
}

// Changes one property by reading the whole block, letting write alter its field and storing the
// block back. The read must come first: without it the other properties would be overwritten with
// the zeros p starts with.
template <class Write>
int SetFalling(const char* event, Write write)
{
    TEventObject* found = Of(event, kFalling);
    if (!found) return 0;
    TScriptFallingProperties p{};
    EvFallingGetProperties(found, &p);
    write(p);
    EvFallingSetProperties(found, p);
    return 1;
}

// Returns a filled copy, so changing it does not change the event; changes go through
// EvForceFieldSet. The caller must already have checked that the event is a force field.
TScriptForceField ForceField(TEventObject* event)
{
    TScriptForceField f{};
    EvForceFieldGet(event, &f);
    return f;
}

// Calls the function with the name of each selected entity, in order.
template <class Call>
void EachSelected(Call call)
{
    // The count is taken once at the start, so entities added to the selection by the calls are
    // not visited beyond that number. The walk also ends at a null node, should the list become
    // shorter.
    uint32_t left = gSelection.count;
    // The next link is read after call returns, so call must leave the current node in place.
    for (TKeyListNode* node = gSelection.head; node && left; node = node->next, --left)
        call(EntityGetName(static_cast<TEntity*>(node->value)));
}

}  // namespace

// Works on an event of any kind, as do StopEvent, ReInitEvent, RenameEvent and DeleteEvent. The 1
// says that the event was found, not that starting it had an effect.
int StartEvent(const char* event)
{
    TEventObject* found = Find(event);
    if (found) EvStart(found);
    return found ? 1 : 0;
}

int StopEvent(const char* event)
{
    TEventObject* found = Find(event);
    if (found) EvStop(found);
    return found ? 1 : 0;
}

int ReInitEvent(const char* event)
{
    TEventObject* found = Find(event);
    if (found) EvReInit(found);
    return found ? 1 : 0;
}

int IsEventActivated(const char* event)
{
    // An unknown event answers 0, the same as one that exists but is not active.
    TEventObject* found = Find(event);
    return found ? static_cast<int8_t>(EvActive(found)) : 0;
}

// Gives the new name to the event object alone. Its registry key does not change, so the functions
// here keep finding it under the name it was created with, and that old name stays taken for
// Create.
int RenameEvent(const char* event, const char* newName)
{
    TEventObject* found = Find(event);
    if (!found || !newName) return 0;
    EvRename(found, newName);
    return 1;
}

int DeleteEvent(const char* event)
{
    // The event must be found before its key is removed, as the pointer kept here is the only way
    // left to reach it for EvDestroy.
    TEventObject* found = Find(event);
    if (!found) return 0;
    // Out of the registry first: what its destruction deletes is then not
    // announced to the event being destroyed.
    gEventRegistry.Remove(NameKey(0, event));
    EvDestroy(found);
    return 1;
}

// Selects the entities whose linked event carries this name. The comparison uses EvName, the
// event's own name, and not the registry key, so after RenameEvent this function and Find can go
// by different names.
int SelectEntityFromEvent(const char* eventName)
{
    // Cleared before the name is checked, so a null or unknown name still leaves the selection
    // empty.
    ClearSelection();
    TKeyList* all = gTEntityManager && eventName ? EntityManagerGetList(gTEntityManager, TEntityList::All) : nullptr;
    int selected = 0;
    for (TKeyListNode* node = all ? all->head : nullptr; node; node = node->next) {
        TEntity* entity = static_cast<TEntity*>(node->value);
        TEventObject* linked = EntityGetEventLink(entity);
        // The loop goes on after a match because several entities can be linked to the same event,
        // as the owner and the model of a falling-objects event are. The result is 1 as soon as
        // one SelectEntity call succeeded.
        if (linked && std::strcmp(EvName(linked), eventName) == 0 && SelectEntity(entity)) selected = 1;
    }
    return selected;
}

// The owner has to be a trigger. The lambda looks it up a second time, but it runs only after
// Create has accepted the first result.
int CreateEventPichnette(const char* event, const char* owner, float pushX, float y, float z, float value)
{
    return Create(event, OwnerTrigger(owner),
                  [&] { return EvNewPichnette(event, OwnerTrigger(owner), pushX, y, z, value); });
}

int CreateEventJumper(const char* event, const char* owner, const char* animation, float duration, int flag,
                      float number1, float number2, float number3, float number4, float number5)
{
    return Create(event, OwnerTrigger(owner), [&] {
        // A null animation is replaced by an empty string, so EvNewJumper receives a real string
        // in either case.
        return EvNewJumper(event, OwnerTrigger(owner), animation ? animation : "", duration,
                           static_cast<uint32_t>(SignedByte(flag)), number1, number2, number3, number4, number5);
    });
}

// Needs two entities, the owner and the model, and links both to the new event. The zone trigger
// is passed on as looked up, so a name that matches no trigger does not stop the creation.
int CreateEventFallingObjects(const char* event, const char* owner, const char* model, const char* zoneTrigger,
                              int count)
{
    TEntity* ownerEntity = GetEntityByName(owner);
    TEntity* modelEntity = GetEntityByName(model);
    // The model is checked here because Create only knows about the owner. Checking it first means
    // no event is built that would have no model.
    if (!modelEntity) return 0;
    const int created = Create(event, ownerEntity, [&] {
        return EvNewFallingObjects(event, ownerEntity, modelEntity, GetTriggerByName(zoneTrigger),
                                   static_cast<uint16_t>(count));
    });
    // Create has already registered the event, so Find returns it here. The model is linked only
    // on success; on failure it keeps the link it had, which matters when the name belonged to an
    // existing event.
    if (created) EntitySetEventLink(modelEntity, Find(event));
    return created;
}

int CreateEventAlternateCollision(const char* event, const char* owner, int mode)
{
    TEntity* ownerEntity = GetEntityByName(owner);
    // Any type of entity can own this event, and the mode is cut to its low byte, so 258 arrives
    // as 2.
    return Create(event, ownerEntity,
                  [&] { return EvNewAlternateCollision(event, ownerEntity, static_cast<uint8_t>(mode)); });
}

int JumpCreateEvent(const char* event, const char* trigger, int noGravityFlag, int gravityMode, float gravityValue,
                    float gravityDirectionX, float y, float z, int cameraFlag)
{
    // The owner is looked up as a trigger once and the lambda reuses it. Both the gravity flag and
    // the gravity mode go through SignedByte, while the camera flag is cut to an unsigned byte.
    TEntity* owner = GetTriggerByName(trigger);
    return Create(event, owner, [&] {
        return EvNewJump(event, owner, static_cast<uint32_t>(SignedByte(noGravityFlag)),
                         static_cast<uint32_t>(SignedByte(gravityMode)), gravityValue, gravityDirectionX, y, z,
                         static_cast<uint8_t>(cameraFlag));
    });
}

int ForceFieldCreateEvent(const char* event, const char* trigger, float force, float establishSpeed, int centralFlag,
                          float directionX, float y, float z, int mask)
{
    TEntity* owner = GetTriggerByName(trigger);
    return Create(event, owner, [&] {
        RwVector3 direction = {directionX, y, z};
        // With a central field the three direction numbers carry the owner trigger's position at
        // creation time, and the script's own x, y and z are ignored. Owner is not null here,
        // since Create tests it before running the lambda.
        if (centralFlag) direction = EntityGetPosition(owner);
        return EvNewForceField(event, owner, force, establishSpeed, static_cast<uint32_t>(centralFlag), direction.x,
                               direction.y, direction.z, static_cast<uint32_t>(mask));
    });
}

int CreateEventTranslation(const char* event, const char* owner)
{
    // The owner may be any type of entity here, as for the rotative event below; no trigger check
    // is made.
    TEntity* ownerEntity = GetEntityByName(owner);
    return Create(event, ownerEntity, [&] { return EvNewTranslation(event, ownerEntity); });
}

int CreateEventRotativeObject(const char* event, const char* owner, float x, float y, float z)
{
    TEntity* ownerEntity = GetEntityByName(owner);
    return Create(event, ownerEntity, [&] { return EvNewRotativeObject(event, ownerEntity, x, y, z); });
}

namespace {

// The shared body of the four operations below, told apart by op: 0 start, 1 stop, 2 reinitialise,
// 3 remove. It returns 1 once the event and the entity are found, whatever EvPichnetteEntity did.
int Pichnette(const char* event, const char* entity, int op)
{
    return WithEntity(event, kPichnette, entity, [op](TEventObject* e, TEntity* t) {
        EvPichnetteEntity(e, t, op);
        return 1;
    });
}

}  // namespace

int PichnetteStart(const char* event, const char* entity) { return Pichnette(event, entity, 0); }
int PichnetteStop(const char* event, const char* entity) { return Pichnette(event, entity, 1); }
int PichnetteReInit(const char* event, const char* entity) { return Pichnette(event, entity, 2); }
int PichnetteRemoveEntity(const char* event, const char* entity) { return Pichnette(event, entity, 3); }

int PichnetteInsertEntity(const char* event, const char* entity, float x, float y, float z, float value,
                          const char* secondEntity, const char* text, float number1, float number2, float number3)
{
    return WithEntity(event, kPichnette, entity, [&](TEventObject* e, TEntity* t) {
        // Only the first entity is required. The second is passed on as looked up, so an unknown
        // name does not make the insertion return 0.
        EvPichnetteInsert(e, t, x, y, z, value, GetEntityByName(secondEntity), text, number1, number2, number3);
        return 1;
    });
}

int PichnetteUpdate(const char* event)
{
    TEventObject* found = Of(event, kPichnette);
    if (found) EvPichnetteUpdate(found);
    return found ? 1 : 0;
}

int JumperUpdate(const char* event)
{
    TEventObject* found = Of(event, kJumper);
    if (found) EvJumperUpdate(found);
    return found ? 1 : 0;
}

int JumperInsertSelected(const char* event)
{
    TEventObject* found = Of(event, kJumper);
    if (!found) return 0;
    // Walks the selection itself instead of using EachSelected, as the entity pointers can go
    // straight to EvJumperInsert without a lookup by name. An empty selection still returns 1,
    // because the result only says that the event exists.
    uint32_t left = gSelection.count;
    for (TKeyListNode* node = gSelection.head; node && left; node = node->next, --left)
        EvJumperInsert(found, static_cast<TEntity*>(node->value));
    return 1;
}

int JumperInsertEntity(const char* event, const char* entity)
{
    return WithEntity(event, kJumper, entity, [](TEventObject* e, TEntity* t) {
        EvJumperInsert(e, t);
        return 1;
    });
}

int JumperGetNumAnimatedPod(const char* event)
{
    TEventObject* found = Of(event, kJumper);
    // Gives 0 both for a jumper with nothing in it and for a name that is not a jumper.
    return found ? EvJumperCount(found) : 0;
}

float JumperGetDuration(const char* event)
{
    TEventObject* found = Of(event, kJumper);
    return found ? EvJumperGetDuration(found) : 0.0f;
}

int JumperSetDuration(const char* event, float duration)
{
    TEventObject* found = Of(event, kJumper);
    if (found) EvJumperSetDuration(found, duration);
    return found ? 1 : 0;
}

int FallingObjectsUpdate(const char* event)
{
    TEventObject* found = Of(event, kFalling);
    if (found) EvFallingUpdate(found);
    return found ? 1 : 0;
}

int FallingObjectsPause(const char* event)
{
    TEventObject* found = Of(event, kFalling);
    if (found) EvFallingPause(found);
    return found ? 1 : 0;
}

using P = TScriptFallingProperties;
// The getters and setters from here on go in pairs through Falling and SetFalling. Flags pass
// through SignedByte both ways: a script's 255 is stored as 0xFFFFFFFF and read back as -1, while
// 256 is stored as 0.
int FallingObjectsGetLaunchPptiesFlagGenerationPointArray(const char* event)
{
    return Falling(event, [](P& p) { return SignedByte(static_cast<int>(p.flagGenerationPointArray)); });
}
int FallingObjectsSetLaunchPptiesFlagGenerationPointArray(const char* event, int value)
{
    return SetFalling(event, [value](P& p) { p.flagGenerationPointArray = static_cast<uint32_t>(SignedByte(value)); });
}
float FallingObjectsGetLaunchPptiesGenerationDensity(const char* event)
{
    return Falling(event, [](P& p) { return p.generationDensity; });
}
int FallingObjectsSetLaunchPptiesGenerationDensity(const char* event, float value)
{
    return SetFalling(event, [value](P& p) { p.generationDensity = value; });
}
int FallingObjectsGetLaunchPptiesGenerationStyle(const char* event)
{
    return Falling(event, [](P& p) { return static_cast<int>(p.generationStyle); });
}
int FallingObjectsSetLaunchPptiesGenerationStyle(const char* event, int value)
{
    // Only the low byte is stored, so 258 is kept as 2.
    return SetFalling(event, [value](P& p) { p.generationStyle = static_cast<uint8_t>(value); });
}
float FallingObjectsGetLaunchPptiesLaunchRate(const char* event)
{
    return Falling(event, [](P& p) { return p.launchRate; });
}
int FallingObjectsSetLaunchPptiesLaunchRate(const char* event, float value)
{
    return SetFalling(event, [value](P& p) { p.launchRate = value; });
}
float FallingObjectsGetLaunchPptiesLifeTime(const char* event)
{
    return Falling(event, [](P& p) { return p.lifeTime; });
}
int FallingObjectsSetLaunchPptiesLifeTime(const char* event, float value)
{
    return SetFalling(event, [value](P& p) { p.lifeTime = value; });
}
float FallingObjectsGetLaunchPptiesCheckSpeed(const char* event)
{
    return Falling(event, [](P& p) { return p.checkSpeed; });
}
int FallingObjectsSetLaunchPptiesCheckSpeed(const char* event, float value)
{
    return SetFalling(event, [value](P& p) { p.checkSpeed = value; });
}
int FallingObjectsGetTouchPptiesFlagSurvive(const char* event)
{
    return Falling(event, [](P& p) { return SignedByte(static_cast<int>(p.flagSurvive)); });
}
int FallingObjectsSetTouchPptiesFlagSurvive(const char* event, int value)
{
    return SetFalling(event, [value](P& p) { p.flagSurvive = static_cast<uint32_t>(SignedByte(value)); });
}
int FallingObjectsGetTouchPptiesFlagStayTrigger(const char* event)
{
    return Falling(event, [](P& p) { return SignedByte(static_cast<int>(p.flagStayTrigger)); });
}
int FallingObjectsSetTouchPptiesFlagStayTrigger(const char* event, int value)
{
    return SetFalling(event, [value](P& p) { p.flagStayTrigger = static_cast<uint32_t>(SignedByte(value)); });
}
int FallingObjectsGetTouchPptiesFlagDestroyable(const char* event)
{
    return Falling(event, [](P& p) { return SignedByte(static_cast<int>(p.flagDestroyable)); });
}
int FallingObjectsSetTouchPptiesFlagDestroyable(const char* event, int value)
{
    return SetFalling(event, [value](P& p) { p.flagDestroyable = static_cast<uint32_t>(SignedByte(value)); });
}
float FallingObjectsGetTouchPptiesTriggerLifeTime(const char* event)
{
    return Falling(event, [](P& p) { return p.triggerLifeTime; });
}
int FallingObjectsSetTouchPptiesTriggerLifeTime(const char* event, float value)
{
    return SetFalling(event, [value](P& p) { p.triggerLifeTime = value; });
}

// Acts for one named entity, unlike the launch and touch properties above, which belong to the
// whole event. The result is the event's own answer through Truth, so 0 can also mean that the
// change was refused.
int FallingObjectsChangeGravityDirection(const char* event, const char* entity, float x, float y, float z)
{
    return WithEntity(event, kFalling, entity,
                      [&](TEventObject* e, TEntity* t) { return Truth(EvFallingGravityDirection(e, t, x, y, z)); });
}

float FallingObjectsGetGravityValue(const char* event, const char* entity)
{
    return WithEntityFloat(event, kFalling, entity,
                           [](TEventObject* e, TEntity* t) { return EvFallingGetGravityValue(e, t); });
}

int FallingObjectsChangeGravityValue(const char* event, const char* entity, float value)
{
    return WithEntity(event, kFalling, entity,
                      [&](TEventObject* e, TEntity* t) { return Truth(EvFallingGravityValue(e, t, value)); });
}

int AlternateCollisionUpdate(const char* event)
{
    TEventObject* found = Of(event, kAlternate);
    if (found) EvAlternateUpdate(found);
    return found ? 1 : 0;
}

int AlternateCollisionAttachEntity(const char* event, const char* entity)
{
    // The last argument chooses the direction, 1 to attach and 0 to detach. Both functions return
    // 1 whenever the event and the entity exist.
    return WithEntity(event, kAlternate, entity, [](TEventObject* e, TEntity* t) {
        EvAlternateAttach(e, t, 1);
        return 1;
    });
}

int AlternateCollisionDetachEntity(const char* event, const char* entity)
{
    return WithEntity(event, kAlternate, entity, [](TEventObject* e, TEntity* t) {
        EvAlternateAttach(e, t, 0);
        return 1;
    });
}

int AlternateCollisionSwitchCollisions(const char* event)
{
    TEventObject* found = Of(event, kAlternate);
    return found ? Truth(EvAlternateSwitch(found)) : 0;
}

// The flag is cut to its low byte, so 256 counts as 0. The result is the event's answer and not
// the new state; IsCollisionEnable gives the state.
int EnableCollisions(const char* event, int flag)
{
    TEventObject* found = Of(event, kAlternate);
    return found ? Truth(EvAlternateEnable(found, static_cast<uint8_t>(flag))) : 0;
}

int IsCollisionEnable(const char* event)
{
    TEventObject* found = Of(event, kAlternate);
    // The fallback is 1 here and not 0: with no such event, collisions are reported as enabled.
    return found ? static_cast<int8_t>(EvAlternateEnabled(found)) : 1;
}

void InsertSelectedIntoJump(const char* event)
{
    // Goes through the by-name function, so the event and the entity are looked up again for each
    // selected entity, and the individual results are dropped.
    EachSelected([event](const char* name) { JumpInsertEntity(event, name); });
}

void RemoveSelectedFromJump(const char* event)
{
    EachSelected([event](const char* name) { JumpRemoveEntity(event, name); });
}

// 0 whether or not the pod went in, as the event's own insertion answers.
int JumpInsertEntity(const char* event, const char* entity)
{
    WithEntity(event, kJump, entity, [](TEventObject* e, TEntity* t) { return Truth(EvJumpEntity(e, t, 1)); });
    return 0;
}

// Passes on the event's answer, unlike JumpInsertEntity. For jumps 1 puts an entity in and 0 takes
// it out; the force field numbers run the other way.
int JumpRemoveEntity(const char* event, const char* entity)
{
    return WithEntity(event, kJump, entity, [](TEventObject* e, TEntity* t) { return Truth(EvJumpEntity(e, t, 0)); });
}

namespace {

// Sets a restart trigger for one of two sides, with computer 0 for JumpSetRestartTrigger and 1 for
// JumpSetRestartTriggerIA. An unknown trigger returns 0 and leaves the current setting alone.
int JumpRestart(const char* event, const char* trigger, int computer)
{
    TEventObject* found = Of(event, kJump);
    TEntity* restart = found ? GetTriggerByName(trigger) : nullptr;
    if (!restart) return 0;
    EvJumpSetRestart(found, restart, computer);
    return 1;
}

}  // namespace

int JumpSetRestartTrigger(const char* event, const char* trigger) { return JumpRestart(event, trigger, 0); }
int JumpSetRestartTriggerIA(const char* event, const char* trigger) { return JumpRestart(event, trigger, 1); }

void ForceFieldCheckSelectedInto(const char* event)
{
    EachSelected([event](const char* name) { ForceFieldInsertEntity(event, name); });
}

void ForceFieldCheckSelectedOutOf(const char* event)
{
    EachSelected([event](const char* name) { ForceFieldRemoveEntity(event, name); });
}

// The last argument of EvForceFieldEntity selects the operation: 0 inserts, 1 removes and 2
// controls the entity against the mask.
int ForceFieldInsertEntity(const char* event, const char* entity)
{
    return WithEntity(event, kForceField, entity,
                      [](TEventObject* e, TEntity* t) { return Truth(EvForceFieldEntity(e, t, 0)); });
}

int ForceFieldRemoveEntity(const char* event, const char* entity)
{
    return WithEntity(event, kForceField, entity,
                      [](TEventObject* e, TEntity* t) { return Truth(EvForceFieldEntity(e, t, 1)); });
}

int ForceFieldControlEntityWithMask(const char* event, const char* entity)
{
    return WithEntity(event, kForceField, entity,
                      [](TEventObject* e, TEntity* t) { return Truth(EvForceFieldEntity(e, t, 2)); });
}

int ForceFieldGetForceFieldMask(const char* event)
{
    TEventObject* found = Of(event, kForceField);
    return found ? static_cast<int>(ForceField(found).mask) : 0;
}

void ForceFieldSetForceFieldMask(const char* event, int mask)
{
    // The second argument of EvForceFieldSet says which property is written: 0 the mask, 1 the
    // force, 2 the establish speed, 3 the central flag. Float properties travel in the third
    // argument and integer ones in the fourth, with 0 in the unused one.
    if (TEventObject* found = Of(event, kForceField)) EvForceFieldSet(found, 0, 0, static_cast<uint32_t>(mask));
}

float ForceFieldGetForceValue(const char* event)
{
    TEventObject* found = Of(event, kForceField);
    return found ? ForceField(found).forceValue : 0.0f;
}

void ForceFieldSetForceValue(const char* event, float force)
{
    if (TEventObject* found = Of(event, kForceField)) EvForceFieldSet(found, 1, force, 0);
}

float ForceFieldGetEstablishSpeed(const char* event)
{
    TEventObject* found = Of(event, kForceField);
    return found ? ForceField(found).establishSpeed : 0.0f;
}

void ForceFieldSetEstablishSpeed(const char* event, float speed)
{
    if (TEventObject* found = Of(event, kForceField)) EvForceFieldSet(found, 2, speed, 0);
}

int ForceFieldGetFlagDirectionCentral(const char* event)
{
    TEventObject* found = Of(event, kForceField);
    return found ? SignedByte(static_cast<int>(ForceField(found).flagDirectionCentral)) : 0;
}

void ForceFieldSetFlagDirectionCentral(const char* event, int flag)
{
    if (TEventObject* found = Of(event, kForceField))
        EvForceFieldSet(found, 3, 0, static_cast<uint32_t>(SignedByte(flag)));
}

void ForceFieldSetForceFieldDirection(const char* event, float x, float y, float z)
{
    // Passes the script's numbers as they are. The owner's position is put in their place only
    // when the field is created, in ForceFieldCreateEvent.
    if (TEventObject* found = Of(event, kForceField)) EvForceFieldDirection(found, x, y, z);
}

int TranslationRestart(const char* event)
{
    TEventObject* found = Of(event, kTranslation);
    if (found) EvTranslationRestart(found);
    return found ? 1 : 0;
}

namespace {

// Op is 0 start, 1 stop, 2 restart, 3 detach. The numbers are not shared with RotativeOp, where 2
// means detach.
int TranslationOp(const char* event, const char* entity, int op)
{
    return WithEntity(event, kTranslation, entity,
                      [op](TEventObject* e, TEntity* t) { return Truth(EvTranslationEntity(e, t, op)); });
}

// Returns 1 once the event and the entity are found, while TranslationOp returns the event's own
// answer.
int RotativeOp(const char* event, const char* entity, int op)
{
    return WithEntity(event, kRotative, entity, [op](TEventObject* e, TEntity* t) {
        EvRotativeEntity(e, t, op);
        return 1;
    });
}

}  // namespace

int TranslationStartEntity(const char* event, const char* entity) { return TranslationOp(event, entity, 0); }
int TranslationStopEntity(const char* event, const char* entity) { return TranslationOp(event, entity, 1); }
int TranslationRestartEntity(const char* event, const char* entity) { return TranslationOp(event, entity, 2); }
int TranslationDetachEntity(const char* event, const char* entity) { return TranslationOp(event, entity, 3); }

int TranslationAttachEntity(const char* event, const char* entity, float number1, float number2, float number3,
                            float number4)
{
    return WithEntity(event, kTranslation, entity, [&](TEventObject* e, TEntity* t) {
        return Truth(EvTranslationAttach(e, t, number1, number2, number3, number4));
    });
}

float TranslationGetForceValue(const char* event, const char* entity)
{
    return WithEntityFloat(event, kTranslation, entity,
                           [](TEventObject* e, TEntity* t) { return EvTranslationGetForce(e, t); });
}

int TranslationChangeForceValue(const char* event, const char* entity, float force)
{
    return WithEntity(event, kTranslation, entity, [force](TEventObject* e, TEntity* t) {
        EvTranslationSetForce(e, t, force);
        return 1;
    });
}

int TranslationChangeForceDirection(const char* event, const char* entity, float x, float y, float z)
{
    return WithEntity(event, kTranslation, entity, [&](TEventObject* e, TEntity* t) {
        EvTranslationDirection(e, t, x, y, z);
        return 1;
    });
}

// Takes no entity: the key frame is given to the event itself, not to one attached entity.
int TranslationAddKeyFrame(const char* event, float number1, float number2, float number3, float number4, float number5,
                           int value)
{
    TEventObject* found = Of(event, kTranslation);
    if (found)
        EvTranslationKeyFrame(found, number1, number2, number3, number4, number5, static_cast<uint32_t>(value));
    return found ? 1 : 0;
}

int RotativeObjectStartEntity(const char* event, const char* entity) { return RotativeOp(event, entity, 0); }
int RotativeObjectStopEntity(const char* event, const char* entity) { return RotativeOp(event, entity, 1); }
int RotativeObjectDetachEntity(const char* event, const char* entity) { return RotativeOp(event, entity, 2); }

// Like the other rotative calls, the 1 only confirms that both names were found.
int RotativeObjectAttachEntity(const char* event, const char* entity, float value)
{
    return WithEntity(event, kRotative, entity, [value](TEventObject* e, TEntity* t) {
        EvRotativeAttach(e, t, value);
        return 1;
    });
}

float RotativeObjectGetForceValue(const char* event, const char* entity)
{
    return WithEntityFloat(event, kRotative, entity,
                           [](TEventObject* e, TEntity* t) { return EvRotativeGetForce(e, t); });
}

int RotativeObjectSetForceValue(const char* event, const char* entity, float force)
{
    return WithEntity(event, kRotative, entity, [force](TEventObject* e, TEntity* t) {
        EvRotativeSetForce(e, t, force);
        return 1;
    });
}

}  // namespace ScriptFnc
