/*
 * Provides a small game in memory for the script tests: entities kept in lists by kind, triggers,
 * a camera, interfaces and a log of traces. Tests set public fields and the fake namespace's
 * variables, run a script, and read the results from the same places. Entities belong to the
 * manager that added them, and deleting one also clears its clocks and its place in the selection.
 * Most calls read or write a field directly and expect a valid pointer. All of this state is
 * global or hangs on globals, so it carries over between tests unless it is reset.
 */
#include "FakeGame.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

#include "game/core/Trace.h"
#include "platwin/WinDebug.h"
#include "script/functions/EntityLookup.h"
#include "script/host/TScriptHost.h"

// Null until a test points them at its own objects; this file does not assign them again.
TEntityManager* gTEntityManager = nullptr;
TTrack* gTrack = nullptr;
TInterfaceMenu* gTInterfaceMenu = nullptr;
TInterfaceGame* gTInterfaceGame = nullptr;
TGameMode* gTGameMode = nullptr;

namespace fake {
TCamera* raceCamera = nullptr;
TEntity* podUser = nullptr;
// Decides whether RaceCameraGetPosition answers at all. It is independent of raceCamera, which the
// camera editing calls use.
bool cameraPresent = false;
RwVector3 cameraPosition{};
// A queue of answers for RpRandomNext, used from the front.
std::vector<RwUInt32> randomValues;
std::vector<std::string> traces;

// Compares whole entries, so the line must include the "error: " or "info: " prefix and the final
// newline where the message has one.
bool Traced(const std::string& line) { return std::find(traces.begin(), traces.end(), line) != traces.end(); }

namespace {
// Formats into a fixed buffer, cutting messages at 2047 characters, and stores them behind the
// prefix that Traced expects. The argument list is used up here, and the caller still has to end
// it.
void Record(const char* kind, const char* format, va_list args)
{
    char text[2048];
    std::vsnprintf(text, sizeof text, format, args);
    traces.push_back(std::string(kind) + text);
}
}  // namespace
}  // namespace fake

// The test binary takes the game's traces and the debugger output for itself:
// these definitions stand in for the game core's and the platform layer's.
void TraceOpen() {}
void TraceError(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    fake::Record("error: ", format, args);
    va_end(args);
}
void TraceInfo(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    fake::Record("info: ", format, args);
    va_end(args);
}
// Dropped and not recorded, so a test cannot find these messages with Traced.
void TraceMessage(const char*, const char*) {}
void TraceAlert(const char*, const char*) {}
// Takes the place of the Windows function of this name, so debugger output lands in the same log.
// The text must not be null, as it is appended to a string.
void OutputDebugStringA(const char* text) { fake::traces.push_back(std::string("debug: ") + text); }

TEntity::~TEntity()
{
    // Clocks are kept by entity, so they must go before the memory does. The check allows for
    // entities that are deleted when there is no script host.
    if (gTScriptHost) gTScriptHost->RemoveClocks(this);
    // Without this the selection would hold a pointer to freed memory.
    ForgetSelectedEntity(this);
}

// Deletes from the head until the list is empty. Delete takes the entry out of the list, which is
// what lets the loop end.
TEntityManager::~TEntityManager()
{
    while (all.head) Delete(static_cast<TEntity*>(all.head->value));
}

TKeyList* TEntityManager::List(TEntityList list)
{
    switch (list) {
    case TEntityList::All: return &all;
    case TEntityList::Pods: return &pods;
    case TEntityList::Objets: return &objets;
    case TEntityList::Triggers: return &triggers;
    case TEntityList::Bonuses: return &bonuses;
    case TEntityList::Missiles: return &missiles;
    }
    // Reached only with a value outside the enumeration, since each listed case returns.
    return nullptr;
}

namespace {
// Picks the extra list for a kind. All means that there is none, and callers test for it;
// kEntityPlain, for instance, ends there.
TEntityList ListOf(uint8_t type)
{
    switch (type) {
    case kEntityPod: return TEntityList::Pods;
    case kEntityTrigger: return TEntityList::Triggers;
    case kEntityBonus: return TEntityList::Bonuses;
    case kEntityMissile: return TEntityList::Missiles;
    // Track objects and menu objects share one list, so GetObjetByName can serve both the race and
    // the menus.
    case kEntityTrackObject:
    case kEntityInterfaceObject: return TEntityList::Objets;
    default: return TEntityList::All;
    }
}
}  // namespace

// Creates the entity, which the manager then owns. It is filed under a key made from its name,
// once in the full list and once in the list of its kind.
TEntity* TEntityManager::Add(const std::string& name, uint8_t type)
{
    auto* entity = new TEntity(name, type);
    entity->manager = this;
    uint64_t key = NameKey(0, name.c_str());
    all.Add(key, entity);
    // The test keeps a kind without its own list from being added to the full list a second time.
    if (ListOf(type) != TEntityList::All) List(ListOf(type))->Add(key, entity);
    return entity;
}

// Everything that reads the entity comes before the delete. The key is computed again from the
// name, so the name must not change between Add and Delete, or the entries would not be found.
void TEntityManager::Delete(TEntity* entity)
{
    uint64_t key = NameKey(0, entity->name.c_str());
    all.Remove(key);
    if (ListOf(entity->type) != TEntityList::All) List(ListOf(entity->type))->Remove(key);
    // Cleared so that CURRENT does not resolve to a deleted entity.
    if (current == entity) current = nullptr;
    delete entity;
}

// The calls of the script side.

const char* EntityGetName(const TEntity* entity) { return entity->name.c_str(); }
uint8_t EntityGetType(const TEntity* entity) { return entity->type; }
TScriptObject* EntityGetScriptObject(const TEntity* entity) { return entity->script; }
TEntityManager* EntityGetManager(const TEntity* entity) { return entity->manager; }
void EntitySetOptimisedTest(TEntity* entity, int32_t flag) { entity->optimisedTest = flag; }
int32_t EntityGetWrongWayMark(const TEntity* entity) { return entity->wrongWay; }
// Knows three groups; any other name, or null, matches nothing. A null or empty name part accepts
// every name in the group. The search is case-sensitive and takes one part, so a text such as
// "Red&Pod" has to be split before it gets here.
bool EntityMatchesToken(const TEntity* entity, const char* group, const char* namePart)
{
    bool inGroup = group && (std::string(group) == "ALL_ENTITIES" ||
                             (std::string(group) == "ALL_PODS" && entity->type == kEntityPod) ||
                             (std::string(group) == "ALL_TRIGGERS" && entity->type == kEntityTrigger));
    return inGroup && (!namePart || entity->name.find(namePart) != std::string::npos);
}
RpClump* EntityGetClump(const TEntity* entity) { return entity->clump; }

// The caller receives a changeable frame from a const entity, hence the cast; the frame is still
// part of the trigger and lives as long as it does.
RwFrame* TriggerGetFrame(const TEntity* trigger) { return const_cast<RwFrame*>(&trigger->triggerFrame); }
namespace {
bool In(const std::vector<TEntity*>& list, TEntity* entity)
{
    return std::find(list.begin(), list.end(), entity) != list.end();
}
}  // namespace
// Position 0 asks about the present and any other value about the step before.
int TriggerIsEntityInside(TEntity* trigger, TEntity* entity, int position)
{
    return In(position == 0 ? trigger->insideNow : trigger->insideBefore, entity);
}
// Entered means inside now and not before; an entity in both lists is staying and gives 0. Leaving
// below is the mirror case.
int TriggerHasEntityEntered(TEntity* trigger, TEntity* entity)
{
    return In(trigger->insideNow, entity) && !In(trigger->insideBefore, entity);
}
int TriggerHasEntityLeft(TEntity* trigger, TEntity* entity)
{
    return !In(trigger->insideNow, entity) && In(trigger->insideBefore, entity);
}
// The faces count as inside: with boxMin.x = 0 and boxMax.x = 2, x = 2 still passes. Each minimum
// must not exceed its maximum, or no point fits.
int TriggerIsVertexIn(TEntity* trigger, float x, float y, float z)
{
    const RwVector3& a = trigger->boxMin;
    const RwVector3& b = trigger->boxMax;
    return x >= a.x && x <= b.x && y >= a.y && y <= b.y && z >= a.z && z <= b.z;
}

// Accepts a null manager, unlike the calls for the current entity and the players below, which
// read it directly.
TKeyList* EntityManagerGetList(TEntityManager* manager, TEntityList list)
{
    return manager ? manager->List(list) : nullptr;
}
TEntity* EntityManagerGetCurrent(const TEntityManager* manager) { return manager->current; }
void EntityManagerSetCurrent(TEntityManager* manager, TEntity* entity) { manager->current = entity; }
// Remembers which entity was current, so that leaving can put it back.
struct TCurrentScope {
    TEntityManager* manager;
    TEntity* previous;
};
// Makes an entity current for a while and hands over a new scope, even for a null manager. Each
// scope must go to EntityManagerLeaveCurrent exactly once, which frees it. Nested scopes have to
// be left in reverse order: entering A then B saves A in the inner scope, and leaving the inner
// one makes A current again.
TCurrentScope* EntityManagerEnterCurrent(TEntityManager* manager, TEntity* entity)
{
    auto* scope = new TCurrentScope{manager, manager ? manager->current : nullptr};
    if (manager) manager->current = entity;
    return scope;
}
// The fake game's entities are deleted only by the tests.
uint32_t EntityIsGone(const TEntity*) { return 0; }
void EntityManagerLeaveCurrent(TCurrentScope* scope)
{
    // Restores the saved entity, even if the current one was changed by other means in between.
    if (scope->manager) scope->manager->current = scope->previous;
    delete scope;
}
TEntity* EntityManagerGetPlayer1(const TEntityManager* manager) { return manager->player1; }
TEntity* EntityManagerGetPlayerLocal2(const TEntityManager* manager) { return manager->playerLocal2; }

TScriptObject* TrackGetScriptObject(const TTrack* track) { return track->script; }
TScriptObject* TrackGetGlobalScriptObject(const TTrack* track) { return track->global; }

// Names must match exactly, and the first match wins if two atomics share a name.
RwFrame* GetFrameOfAtomicByName(RpClump* clump, const char* atomicName)
{
    for (auto& [name, frame] : clump->atomics)
        if (name == atomicName) return frame;
    return nullptr;
}

// Returns the prepared values in order: with {5, 9} the calls give 5, 9 and then 0 from there on.
// A test can thus fix each random choice.
RwUInt32 RpRandomNext(void)
{
    if (fake::randomValues.empty()) return 0;
    RwUInt32 value = fake::randomValues.front();
    fake::randomValues.erase(fake::randomValues.begin());
    return value;
}
RwFrame* RpClumpGetFrame(const RpClump* clump) { return const_cast<RwFrame*>(&clump->frame); }

TEntityManager* InterfaceMenuGetPageManager(const TInterfaceMenu* menu) { return menu->page; }
TEntityManager* InterfaceMenuGetPopupManager(const TInterfaceMenu* menu) { return menu->popup; }
int InterfaceMenuGetPopupUpdateFlag(const TInterfaceMenu* menu) { return menu->popupUpdate; }
void InterfaceGameSetWrongWayAllowed(TInterfaceGame* game, int32_t flag) { game->wrongWayAllowed = flag; }
void InterfaceGameSetWrongWayDisplay(TInterfaceGame* game, int32_t flag) { game->wrongWayDisplay = flag; }
bool RaceCameraGetPosition(RwVector3* position)
{
    // The position is left unwritten on false, so callers must check the answer before they use
    // it.
    if (!fake::cameraPresent) return false;
    *position = fake::cameraPosition;
    return true;
}

// Bonuses and pods.
void BonusTakeOff(TEntity* bonus) { ++bonus->takenOff; }
// A negative radius stands for an entity without a sphere and leaves the output untouched. Zero
// still counts as a sphere.
bool EntityGetSphereRadius(const TEntity* entity, float* radius)
{
    if (entity->sphereRadius < 0) return false;
    *radius = entity->sphereRadius;
    return true;
}
// 1 selects the earlier position and any other value the present one, which gives callers the two
// ends of a move.
RwVector3 EntityGetPositionAt(const TEntity* entity, int which) { return which == 1 ? entity->before : entity->now; }
uint64_t EntityGetSegmentKey(const TEntity* entity) { return entity->segment; }
float EntityGetHalfSize(const TEntity* entity) { return entity->halfSize; }
TEntity* EntityManagerGetPodUser(const TEntityManager*) { return fake::podUser; }
void PodSetBonusDuration(TEntity* pod, uint32_t ms)
{
    // A duration is taken only while the pod has a malus or at least one bonus; otherwise the old
    // value stays, as the bonus test checks.
    if (pod->malus || !pod->bonuses.empty()) pod->bonusDuration = static_cast<int32_t>(ms);
}
void PodAddBonus(TEntity* pod, TEntity* bonus)
{
    // Holds three bonuses at most; a fourth is dropped without an error.
    if (pod->bonuses.size() < 3) pod->bonuses.push_back(bonus);
}
void PodSetMalus(TEntity* pod, TEntity* malus) { pod->malus = malus; }
// Returns the count after the increase, so a first bonus gives 1. The kind is used as an index
// without a check, so callers must refuse unknown kinds first.
int32_t PodAddBonusNeg(TEntity* pod, int kind) { return ++pod->negatives[kind]; }

// The race camera and the race interface.
TCamera* RaceCamera() { return fake::raceCamera; }
// Records the second entity alone; the first is ignored, so a test cannot check it here.
void CameraAimAtPair(TCamera* camera, TEntity*, TEntity* second)
{
    camera->aim = second;
    camera->type = 3;
}
// Keeps the call as text in a fixed form that tests compare word for word. %g prints whole numbers
// without decimals, so (1, 2, 3) becomes "(1 2 3)".
void CameraSetViewField(TCamera* camera, int field, float x, float y, float z, int roll, int event, int type)
{
    char call[128];
    std::snprintf(call, sizeof call, "field %d (%g %g %g) roll %d event %d type %d", field, x, y, z, roll, event,
                  type);
    camera->calls.push_back(call);
}
void CameraCloneConfig(TCamera* camera, int fromEvent, int toEvent)
{
    camera->calls.push_back("clone " + std::to_string(fromEvent) + " " + std::to_string(toEvent));
}
void CameraSetShake(TCamera* camera, int request, float amplitude)
{
    camera->shakeRequest = request;
    camera->shakeAmplitude = amplitude;
}
void CameraSetTurbo(TCamera* camera, float rise, float fall, float stretch)
{
    camera->rise = rise;
    camera->fall = fall;
    camera->stretch = stretch;
}
// Adds bits and does not replace the value, so passing 0 leaves earlier effects on.
void CameraAddTurboEffect(TCamera* camera, int value) { camera->turboEffect |= value; }
TEntity* InterfaceGameGetShownPod(const TInterfaceGame* game) { return game->shownPod; }
void InterfaceGameShowBonusNeg(TInterfaceGame* game, int kind, uint8_t count)
{
    // The count arrives as a byte and is stored as an int, so a test can compare it as a plain
    // number.
    game->shownNegatives.emplace_back(kind, count);
}
