/*
 * Gives scripts their general helpers: lookups by name, clocks, named global integers, chance
 * rolls, missile type counts and trigger tests. Names arrive as plain strings and are turned into
 * engine pointers first, and failures come back as return values, often with a trace line. The
 * entity tests and selections for triggers run through two private helpers that share one
 * predicate. The global variables, used missile types, current selection and text result buffer
 * are shared state that lasts between calls. SelectSelectedEnterInTrigger only narrows the
 * selection, so something must have filled it beforehand.
 */
#include "script/functions/TScriptFncGeneral.h"

#include <cstring>

#include "game/core/NameKey.h"
#include "game/core/Trace.h"
#include "script/calls/EngineWorld.h"
#include "script/calls/GameCore.h"
#include "script/calls/Presentation.h"
#include "script/functions/EntityLookup.h"
#include "script/functions/ScriptGlobals.h"
#include "script/host/TScriptHost.h"

namespace ScriptFnc {

void PrintDebug(const char* text)
{
    // The text goes in as an argument and not as the format, so a percent sign written by a script
    // is printed as it stands.
    if (text) TraceError("%s", text);
}

int IsEntity(const char* name)
{
    if (GetEntityByName(name)) return 1;
    // A null name returns 0 without a trace, while IsPod and IsTrigger trace it as "(null)".
    if (name) TraceInfo("ATTENTION : Aucune entit\xE9 ne porte le nom suivant :%s", name);
    return 0;
}

int IsPod(const char* name)
{
    if (GetPodByName(name)) return 1;
    TraceInfo("ATTENTION : Aucun pod ne porte le nom suivant :%s", name ? name : "(null)");
    return 0;
}

int IsTrigger(const char* name)
{
    if (GetTriggerByName(name)) return 1;
    TraceInfo("ATTENTION : Aucun trigger ne porte le nom suivant :%s", name ? name : "(null)");
    return 0;
}

void StartClock(const char* entityName, float period, int clockNumber)
{
    TEntity* entity = GetEntityByName(entityName);
    TScriptObject* receiver = entity ? EntityGetScriptObject(entity) : nullptr;
    // Without a script object or a script host no clock starts, and the script gets no sign of it.
    if (receiver && gTScriptHost) gTScriptHost->AddClock(entity, receiver, period, clockNumber);
}

void StartClockTrack(float period, int clockNumber)
{
    TScriptObject* receiver = gTrack ? TrackGetScriptObject(gTrack) : nullptr;
    // The null entity marks a clock that belongs to the track's script object and not to a named
    // entity.
    if (receiver && gTScriptHost) gTScriptHost->AddClock(nullptr, receiver, period, clockNumber);
}

void StartClockTrackGlobal(float period, int clockNumber)
{
    // Differs from StartClockTrack only in the receiver, here the track's global script object.
    TScriptObject* receiver = gTrack ? TrackGetGlobalScriptObject(gTrack) : nullptr;
    if (receiver && gTScriptHost) gTScriptHost->AddClock(nullptr, receiver, period, clockNumber);
}

void AutoriseWrongWay(int flag)
{
    if (gTInterfaceGame) InterfaceGameSetWrongWayAllowed(gTInterfaceGame, flag != 0);
}

int PLayerInWrongWay()
{
    TEntity* player = gTEntityManager ? EntityManagerGetPlayer1(gTEntityManager) : nullptr;
    return player ? EntityGetWrongWayMark(player) : 0;
}

void AfficheWrongWay(int flag)
{
    if (gTInterfaceGame) InterfaceGameSetWrongWayDisplay(gTInterfaceGame, flag != 0);
}

unsigned int CurrentSystemTime() { return gSystemClock.Elapsed(); }

int GetPlatform() { return 0; }

int GetGlobalVariable(const char* name)
{
    if (!name) {
        TraceError("SCRIPT ERROR in GetGlobalVariable(): 'name' is NULL !");
        return -1;
    }
    // SetGlobalVariable must build its key the same way or lookups would miss. An unset variable
    // gives -1, which a script can't tell from a stored -1.
    auto found = gScriptGlobals.find(NameKey(0, name));
    return found == gScriptGlobals.end() ? -1 : found->second;
}

void SetGlobalVariable(const char* name, int value)
{
    if (!name) {
        TraceError("SCRIPT ERROR in SetGlobalVariable(): 'name' is NULL !");
        return;
    }
    // Creates the variable on first use and overwrites it afterwards, so scripts need no
    // declaration step.
    gScriptGlobals[NameKey(0, name)] = value;
}

// Passes a times out of b on average. With a = 1 and b = 4 the draw runs from 1 to 4 and only 1
// passes.
int IsLucky(int a, int b)
{
    uint32_t chances = static_cast<uint32_t>(a);
    uint32_t outOf = static_cast<uint32_t>(b);
    // Must come before the modulo: when b is 0 this test holds for every a, so the division by
    // zero is never reached.
    if (chances >= outOf) return 1;
    return RpRandomNext() % outOf + 1 <= chances ? 1 : 0;
}

int IsProbable(float p)
{
    if (p < 0.0f) return 0;
    if (p >= 1.0f) return 1;
    // Draws a whole percentage from 0 to 100, which is 101 values. For p = 0.5 the draws 0 to 50
    // pass, 51 of the 101.
    uint32_t r = RpRandomNext() % 101;
    return static_cast<double>(r) * static_cast<double>(0.01f) <= p ? 1 : 0;
}

void CreatUsedMissileType(const char* missileTypeName)
{
    if (!missileTypeName) {
        TraceError("SCRIPT ERROR in CreatUsedMissileType(): 'missileTypeName' is NULL !");
        return;
    }
    // Equal length is refused too, since the terminator needs the last byte. The strcpy further
    // down relies on this check.
    if (std::strlen(missileTypeName) >= kMissileTypeNameBytes) {
        TraceError("SCRIPT ERROR in CreatUsedMissileType(): '%s' is too long", missileTypeName);
        return;
    }
    for (TUsedMissileType& type : gUsedMissileTypes) {
        if (std::strcmp(type.name, missileTypeName) == 0) {
            // Each further call for a known name adds 5 and stops at the 16-bit limit instead of
            // wrapping: 65530 becomes 65535, and 65531 also ends at 65535.
            type.count = type.count > UINT16_MAX - 5 ? UINT16_MAX : static_cast<uint16_t>(type.count + 5);
            return;
        }
    }
    TUsedMissileType type{};
    std::strcpy(type.name, missileTypeName);
    type.count = 5;
    gUsedMissileTypes.push_back(type);
}

int GetPadConfig() { return 0; }

void SetPadConfig(int) {}

// Strips trailing spaces only, not tabs or line ends. The result lives in one shared buffer, so
// the next successful call overwrites the text returned before.
const char* EraseSpaceAtEnd(const char* text)
{
    if (!text) return nullptr;
    size_t length = std::strlen(text);
    while (length > 0 && text[length - 1] == ' ') --length;
    // Null, empty and all-space texts all give null, so the caller never receives an empty string.
    if (length == 0) return nullptr;
    if (length >= kScriptTextResultBytes) {
        TraceError("SCRIPT ERROR in EraseSpaceAtEnd(): a text of %zu characters is too long", length);
        return nullptr;
    }
    std::memcpy(gScriptTextResult, text, length);
    gScriptTextResult[length] = '\0';
    return gScriptTextResult;
}

// Triggers.

int SetOptimTestTrigger(const char* name, int flag)
{
    TEntity* entity = GetEntityByName(name);
    if (!entity) {
        TraceError("Error in SetOptimTestTrigger(%s): the_entity is NULL !\n", name ? name : "(null)");
        return 0;
    }
    EntitySetOptimisedTest(entity, flag);
    return 1;
}

namespace {

enum class TriggerTest { Inside, Entered, Left };

bool Passes(TriggerTest test, TEntity* trigger, TEntity* entity)
{
    switch (test) {
    case TriggerTest::Inside: return TriggerIsEntityInside(trigger, entity, 0) != 0;
    case TriggerTest::Entered: return TriggerHasEntityEntered(trigger, entity) != 0;
    case TriggerTest::Left: return TriggerHasEntityLeft(trigger, entity) != 0;
    }
    // Reached only by a value outside the enum, which counts as a failed test.
    return false;
}

// The entity and the trigger by name, each traced with the function's texts when missing.
int TestInTrigger(const char* entityName, const char* triggerName, TriggerTest test, const char* entityMissing,
                  const char* triggerMissing)
{
    // The entity is looked up first, so when both names are wrong only the entity's message is
    // traced.
    TEntity* entity = GetEntityByName(entityName);
    if (!entity) {
        TraceError("%s", entityMissing);
        return 0;
    }
    TEntity* trigger = GetTriggerByName(triggerName);
    if (!trigger) {
        TraceError("%s", triggerMissing);
        return 0;
    }
    return Passes(test, trigger, entity) ? 1 : 0;
}

// Shared by all the selecting functions, so the trace shows this name whichever of them missed its
// trigger.
constexpr const char* kNoTrigger = "Error in SelectEntityEnterInTrigger: Can't get the trigger !\n";

// A new selection of the race's entities of the group whose names contain the
// part and that pass the test; 1 when one was selected.
int SelectInTrigger(const char* triggerName, const char* group, const char* namePart, TriggerTest test)
{
    TEntity* trigger = GetTriggerByName(triggerName);
    // Clearing comes before any check, so a missing trigger or an unknown group leaves an empty
    // selection and not the previous one.
    ClearSelection();
    if (!trigger) {
        TraceError("%s", kNoTrigger);
        return 0;
    }
    TEntityList list;
    // A null or empty group means all entities. A group name that matches none of the choices
    // returns 0 without a trace.
    if (!group || !*group || std::strcmp(group, "ALL_ENTITIES") == 0)
        list = TEntityList::All;
    else if (std::strcmp(group, "ALL_PODS") == 0)
        list = TEntityList::Pods;
    else if (std::strcmp(group, "ALL_BONUS") == 0)
        list = TEntityList::Bonuses;
    else if (std::strcmp(group, "ALL_TRIGGERS") == 0)
        list = TEntityList::Triggers;
    else if (std::strcmp(group, "ALL_OBJETS") == 0)
        list = TEntityList::Objets;
    else
        return 0;
    TKeyList* candidates = EntityManagerGetList(gTEntityManager, list);
    if (!candidates) return 0;
    bool withPart = namePart && *namePart;
    int selected = 0;
    for (TKeyListNode* node = candidates->head; node; node = node->next) {
        auto* entity = static_cast<TEntity*>(node->value);
        // The lists may hold the trigger itself, which must not be tested against itself.
        if (entity == trigger) continue;
        if (withPart) {
            const char* name = EntityGetName(entity);
            // The part matches anywhere in the name, with case respected. Entities without a name
            // drop out only when a part is given.
            if (!name || !std::strstr(name, namePart)) continue;
        }
        if (Passes(test, trigger, entity) && SelectEntity(entity)) selected = 1;
    }
    return selected;
}

}  // namespace

int IsEntityInTrigger(const char* entity, const char* trigger)
{
    return TestInTrigger(entity, trigger, TriggerTest::Inside, "Error in IsEntityInTrigger: the_entity is NULL !\n",
                         "Error in IsEntityInTrigger: the_trigger is NULL !\n");
}

int SelectEntityInTrigger(const char* trigger, const char* group, const char* namePart)
{
    return SelectInTrigger(trigger, group, namePart, TriggerTest::Inside);
}

int IsEntityEnterInTrigger(const char* entity, const char* trigger)
{
    return TestInTrigger(entity, trigger, TriggerTest::Entered,
                         "Error in IsEntityEnterInTrigger: the_entity is NULL !\n",
                         "Error in IsEntityEnterInTrigger: the_trigger is NULL !\n");
}

int SelectEntityEnterInTrigger(const char* trigger, const char* group, const char* namePart)
{
    return SelectInTrigger(trigger, group, namePart, TriggerTest::Entered);
}

// Filters the existing selection instead of building a new one; the group and name part are
// ignored. A missing trigger leaves the selection as it was.
int SelectSelectedEnterInTrigger(const char* triggerName, const char*, const char*)
{
    TEntity* trigger = GetTriggerByName(triggerName);
    if (!trigger) {
        TraceError("%s", kNoTrigger);
        return 0;
    }
    int entered = 0;
    for (TKeyListNode* node = gSelection.head; node;) {
        // Read before UnselectEntity runs, because the current node may be gone from the list
        // afterwards.
        TKeyListNode* next = node->next;
        auto* entity = static_cast<TEntity*>(node->value);
        // A selected trigger stays selected but does not make the result 1.
        if (entity != trigger) {
            if (TriggerHasEntityEntered(trigger, entity))
                entered = 1;
            else
                UnselectEntity(entity);
        }
        node = next;
    }
    return entered;
}

int IsEntityLeaveTrigger(const char* entity, const char* trigger)
{
    return TestInTrigger(entity, trigger, TriggerTest::Left, "Error in IsEntityLeaveTrigger: the_entity is NULL !\n",
                         "Error in IsEntityLeaveTrigger: the_trigger is NULL !\n");
}

int SelectEntityLeaveTrigger(const char* trigger, const char* group, const char* namePart)
{
    return SelectInTrigger(trigger, group, namePart, TriggerTest::Left);
}

int IsCameraInTrigger(const char* triggerName)
{
    TEntity* trigger = GetTriggerByName(triggerName);
    if (!trigger) {
        TraceError("Error in IsCameraInTrigger: the_trigger is NULL !\n");
        return 0;
    }
    RwVector3 position;
    // Without a camera position the answer is 0, the same as for a camera outside the trigger.
    if (!RaceCameraGetPosition(&position)) return 0;
    return TriggerIsVertexIn(trigger, position.x, position.y, position.z) ? 1 : 0;
}

}  // namespace ScriptFnc
