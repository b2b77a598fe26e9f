// Every call-out from the physics and the game into the race's scripts, with
// the script's callback deleting, re-creating or killing the entity whose
// script runs or the other entity of the call-out: the caller goes on only
// with what is still there, and the frames after run clean under the
// sanitizers. One race of the demo set; each cell provokes its call-out (a
// knock, a hit, a lap, a bonus taken...) and waits for it, counted in frames.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <lua5.1/lua.hpp>

#include "DemoRace.h"
#include "RaceHolders.h"
#include "game/calls/Physics.h"
#include "game/calls/PodPhysics.h"
#include "game/calls/Race.h"
#include "game/calls/Scripting.h"
#include "game/core/NameKey.h"
#include "game/engine/TEngine.h"
#include "game/entity/TEntity.h"
#include "game/entity/TEntityManager.h"
#include "game/mode/TGameMode.h"
#include "game/pod/TEntityPod.h"
#include "game/pod/TPodModule.h"
#include "game/track/TTrack.h"
#include "physics/calls/GameCore.h"
#include "script/calls/Pods.h"
#include "script/host/TScriptHost.h"
#include "script/host/TScriptObject.h"

namespace {

using namespace lifetimes;
using demorace::Lua;
using demorace::Tick;

// Frames a cell waits for its call-out before it fails.
constexpr int kCallOutFrames = 900;
// Frames the race's countdown may take.
constexpr int kCountdownFrames = 600;
// Frames run after the callback, for what its callers do next.
constexpr int kFramesAfter = 8;

TEntity* Named(lua_State* L) { return gTEntityManager ? gTEntityManager->GetEntity(luaL_checkstring(L, 1)) : nullptr; }

void PushName(lua_State* L, const TEntity* e)
{
    if (e)
        lua_pushstring(L, e->name);
    else
        lua_pushnil(L);
}

// What the callbacks call besides the script functions: DeleteEntity, the
// re-creation of an entity that is no pod (the pods are created again by
// their creators, as a script does), and what a contact tells the entity.
int CalloutDelete(lua_State* L)
{
    if (gTEntityManager) gTEntityManager->DeleteEntity(luaL_checkstring(L, 1));
    return 0;
}

int CalloutRecreateEntity(lua_State* L)
{
    TEntity* e = Named(L);
    if (!e) return 0;
    const std::string name = e->name, model = e->modelFile ? e->modelFile : "",
                      script = e->scriptName ? e->scriptName : "";
    const uint8_t type = e->type;
    const uint16_t flags = e->flags;
    gTEntityManager->DeleteEntity(name.c_str());
    TEntity* made = gTEntityManager->CreateEntity(type, name.c_str(), model.empty() ? nullptr : model.c_str(),
                                                  script.empty() ? nullptr : script.c_str(), flags);
    // A missile goes back into its track's pool, put away by its script.
    if (made && type == kEntityMissile && model.size() > 4) {
        if (TPtrList* pool = TrackGetMissilePool(NameKey(0, model.substr(0, model.size() - 4).c_str())))
            pool->Append(made);
        TEntityManager::CurrentScope scope(made);
        if (made->script) ScriptObjectInit(made->script);
    }
    return 0;
}

int CalloutToucher(lua_State* L)
{
    TEntity* e = Named(L);
    PushName(L, e ? e->other : nullptr);
    return 1;
}

int CalloutAttacker(lua_State* L)
{
    TEntity* e = Named(L);
    PushName(L, e ? e->lastAttacker : nullptr);
    return 1;
}

// The entity whose script object is the table given (a pod created during
// the race has not run its script's Init, which names it).
int CalloutOwner(lua_State* L)
{
    for (TKeyListNode* n = gTEntityManager ? gTEntityManager->all.head : nullptr; n; n = n->next) {
        auto* e = static_cast<TEntity*>(n->value);
        if (!e->script) continue;
        lua_getglobal(L, e->script->globalName);
        const bool same = lua_rawequal(L, 1, -1);
        lua_pop(L, 1);
        if (same) {
            lua_pushstring(L, e->name);
            return 1;
        }
    }
    lua_pushnil(L);
    return 1;
}

constexpr const char* kPods[] = {"Player1", "kra", "zil"};

// The actions, and the Lua that dispatches them from a callback.
constexpr const char* kActions[] = {"recreate self", "recreate other", "delete self",
                                    "delete other",  "kill self",      "kill other"};

std::string ActionsLua()
{
    std::string lua = "CalloutCreators = {";
    for (const char* pod : kPods) lua += std::string(" ['") + pod + "'] = function() " + Create(pod) + " end,";
    lua += R"( }
function CalloutRecreate(name)
    if CalloutCreators[name] then CalloutCreators[name]() else CalloutRecreateEntity(name) end
end
function CalloutAct(self, other)
    CalloutFired = CalloutFired + 1
    local a = CalloutAction
    if a == "recreate self" then CalloutRecreate(self)
    elseif a == "recreate other" then CalloutRecreate(other)
    elseif a == "delete self" then CalloutDelete(self)
    elseif a == "delete other" then CalloutDelete(other)
    elseif a == "kill self" then KillEntity(self)
    elseif a == "kill other" then KillEntity(other) end
end
CalloutFired = 0
CalloutRestores = {}
function CalloutHook(object, method, when, self, other)
    local original = object[method]
    table.insert(CalloutRestores, function() object[method] = original end)
    object[method] = function(o, a, b)
        if original then pcall(original, o, a, b) end
        if not CalloutArmed or not when(o, a, b) then return end
        local s, t = self(o, a, b), other(o, a, b)
        if s and t and s ~= t then
            CalloutArmed = false
            CalloutAct(s, t)
        end
    end
end
function CalloutUnhook()
    for i = 1, #CalloutRestores do CalloutRestores[i]() end
    CalloutRestores = {}
    CalloutArmed = false
end
)";
    return lua;
}

TEntity* Entity(const std::string& name) { return gTEntityManager->GetEntity(name.c_str()); }
TEntityPod* Pod(const char* name) { return AsPod(Entity(name)); }
std::string Global(const TScriptObject* object) { return object ? object->globalName : "nil"; }

// The shown entity of a list whose model starts with `model` that was not
// shown before: the one a launch just showed.
TEntity* NewlyShown(TKeyList& list, const char* model, const std::vector<TEntity*>& before)
{
    for (TKeyListNode* n = list.head; n; n = n->next) {
        auto* e = static_cast<TEntity*>(n->value);
        if (!e->visible || !e->modelFile || std::string(e->modelFile).rfind(model, 0) != 0) continue;
        if (std::find(before.begin(), before.end(), e) == before.end()) return e;
    }
    return nullptr;
}

std::vector<TEntity*> Shown(TKeyList& list)
{
    std::vector<TEntity*> shown;
    for (TKeyListNode* n = list.head; n; n = n->next)
        if (static_cast<TEntity*>(n->value)->visible) shown.push_back(static_cast<TEntity*>(n->value));
    return shown;
}

// A missile of that model launched from zil, a missile from a few metres
// above kra (with no wall between them for it to meet first), a mine where
// zil is (not beside kra: a mine takes the nearest pod); its name, or "" with
// a failure.
std::string Launch(const char* model)
{
    if (std::string(model) == "Missile") Lua("MoveEntity('zil', 'kra', '', 0, 4, 0)");
    const std::vector<TEntity*> before = Shown(gTEntityManager->missiles);
    // Ten seconds to live (the lifetime counts milliseconds): the missile
    // is moved onto kra until it hits.
    EXPECT_EQ(Lua(std::string("EntityStartMissile('zil', '") + model + "', 10000, 10, '')"), "");
    TEntity* missile = NewlyShown(gTEntityManager->missiles, model, before);
    EXPECT_NE(missile, nullptr) << "no " << model << " was launched";
    return missile ? missile->name : "";
}

// A bonus of that model with its script, or "".
std::string BonusOf(const char* model)
{
    for (TKeyListNode* n = gTEntityManager->bonuses.head; n; n = n->next) {
        auto* e = static_cast<TEntity*>(n->value);
        if (e->script && e->modelFile && std::string(e->modelFile) == model) return e->name;
    }
    return "";
}

// kra on its lap's last stretch, at the track's start node: the pilot's
// next update counts the lap.
void LapAhead()
{
    TEntityPod* kra = Pod("kra");
    TIaPathNode* start = gTrack ? gTrack->startPathNode : nullptr;
    if (!kra || !start || !kra->phys) return;
    kra->pilot.checkpointCounter = static_cast<int32_t>(TrackGetCheckpointCount()) + 1;
    RwMatrix m;
    if (!PhyObjectGetMatrix(kra->phys, &m)) return;
    m.pos = {start->point.position[0], start->point.position[1] + 1.0f, start->point.position[2]};
    PhyObjectSetMatrix(kra->phys, &m);
}

void EveryOther(int frame, const std::function<void()>& f)
{
    if (frame % 2 == 0) f();
}

void KraOnZil() { Lua("MoveEntity('kra', 'zil', '', 0, 0, 0)"); }

// What the provocations change on a pod, put back before the next cell.
struct Kept {
    float collDamage, missileDamage;
    int32_t impactConstant, moduleBlocked;
};
std::map<std::string, Kept> gKept;

TEntityPod* Provoked(const char* name)
{
    TEntityPod* pod = Pod(name);
    if (pod)
        gKept.try_emplace(name, Kept{pod->collDamageFactor, pod->missileDamageFactor, pod->impactConstant,
                                     pod->moduleBlocked});
    return pod;
}

// Both pods on their last point of life, without a module (the pilots raise
// the shield when their life runs low, and it takes whole knocks), a touch of
// either costing the other a hundred, and kra put onto zil every other frame:
// their first contact kills the pod it reports.
void Slam(int frame)
{
    for (const char* name : {"kra", "zil"})
        if (TEntityPod* pod = Provoked(name)) {
            pod->moduleBlocked = 1;
            pod->CancelModule();
            pod->collDamageFactor = 100;
            pod->impactConstant = 1;
        }
    Lua("NotifyToEntity('kra', 35, 1) NotifyToEntity('zil', 35, 1)");
    EveryOther(frame, KraOnZil);
}

// kra below its smoke line, where no knock or missile can kill it: its next
// update starts the smoke. A pod dead for another cause (a mine laid earlier
// in the race, the track's own fall) comes back first, as a dead pod has no
// update.
void Smoke()
{
    TEntityPod* kra = Provoked("kra");
    if (!kra) return;
    if (kra->dead) Lua("ResurectEntity('kra', 1, 0)");
    kra->collDamageFactor = kra->missileDamageFactor = 0;
    kra->smoking = 0;
    Lua("NotifyToEntity('kra', 35, 1)");
}

// kra's attack module fired by its update: a module running or being changed
// is cancelled, and once ready the attack is taken and activated.
void FireModule()
{
    TEntityPod* kra = Pod("kra");
    if (!kra) return;
    if (kra->moduleState == kModuleRunning || kra->moduleState == kModuleChanging) kra->CancelModule();
    if (kra->moduleState != kModuleReady) return;
    kra->module = kModuleAttack;
    kra->energy = kra->maxEnergy;
    kra->ActivateModule();
}

// One call-out: the script object and method the callback hooks, when it
// acts (Lua over the method's arguments o, a, b) and the names of the entity
// whose script runs and of the other entity; `arm` sets the scene up once
// (its Lua may name the missile or bonus it made CalloutEntity) and
// `provoke` runs every frame until the callback ran.
struct CallOut {
    const char* what;
    std::function<std::vector<TScriptObject*>()> objects;
    const char* method;
    const char* when;
    const char* self;
    const char* other;
    std::function<void()> arm;
    std::function<void(int frame)> provoke;
};

std::vector<TScriptObject*> PodScripts(std::initializer_list<const char*> names)
{
    std::vector<TScriptObject*> scripts;
    for (const char* name : names)
        if (TEntity* e = Entity(name)) scripts.push_back(e->script);
    return scripts;
}

void SetCalloutEntity(const std::string& name) { Lua("CalloutEntity = '" + name + "'"); }

std::vector<TScriptObject*> CalloutEntityScript()
{
    lua_State* L = gTScriptHost->State();
    lua_getglobal(L, "CalloutEntity");
    const char* name = lua_tostring(L, -1);
    TEntity* e = name ? Entity(name) : nullptr;
    lua_pop(L, 1);
    return {e ? e->script : nullptr};
}

const std::vector<CallOut>& CallOuts()
{
    static const std::vector<CallOut> rows = {
        {"a pod touched by another (collision listener)", [] { return PodScripts({"kra", "zil"}); }, "Notify",
         "a == 2 and CalloutToucher(CalloutOwner(o)) ~= nil", "CalloutOwner(o)", "CalloutToucher(CalloutOwner(o))", [] {},
         [](int f) { EveryOther(f, KraOnZil); }},
        {"a pod knocked by another (collision listener's impact)", [] { return PodScripts({"kra", "zil"}); },
         "Notify", "a == 2 and CalloutToucher(CalloutOwner(o)) == nil and CalloutAttacker(CalloutOwner(o)) ~= nil", "CalloutOwner(o)",
         "CalloutAttacker(CalloutOwner(o))", [] {}, [](int f) { EveryOther(f, KraOnZil); }},
        {"a pod killed by a knock (collision listener)", [] { return PodScripts({"kra", "zil"}); }, "Notify",
         "a == 4", "CalloutOwner(o)", "(CalloutOwner(o) == 'kra') and 'zil' or 'kra'", [] {}, Slam},
        {"the track told of a death by a knock", [] { return std::vector{gTrack->globalScript}; }, "Notify",
         "a == 1", "TS_ENTITY_MORT.name", "(TS_ENTITY_MORT.name == 'kra') and 'zil' or 'kra'", [] {}, Slam},
        {"a pod hit by a missile", [] { return PodScripts({"kra"}); }, "Notify", "a == 0", "CalloutOwner(o)",
         "CalloutEntity", [] { SetCalloutEntity(Launch("Missile")); },
         [](int) { Lua("MoveEntity(CalloutEntity, 'kra', '', 0, 0, 0)"); }},
        {"a missile's end on what it hit (its Fnc1)", CalloutEntityScript, "Fnc1", "true", "CalloutEntity", "'kra'",
         [] { SetCalloutEntity(Launch("Missile")); },
         [](int) { Lua("MoveEntity(CalloutEntity, 'kra', '', 0, 0, 0)"); }},
        {"the track told of a lap by the pilot", [] { return std::vector{gTrack->globalScript}; }, "Notify",
         "a == 0", "TS_POD_NEWLAP.name", "'zil'", [] {}, [](int) { LapAhead(); }},
        {"a stored bonus used (its Fnc1)", CalloutEntityScript, "Fnc1", "true", "CalloutEntity", "GetPodUserName()",
         [] {
             SetCalloutEntity(BonusOf("mines.dff"));
             Lua("AddBonus(CalloutEntity, 'kra')");
         },
         [](int) {
             if (TEntity* kra = Entity("kra")) PodUseBonus(kra);
         }},
        {"a used bonus at work (its Fnc2, in the pod's update)", CalloutEntityScript, "Fnc2", "true",
         "CalloutEntity", "GetPodUserName()",
         [] {
             SetCalloutEntity(BonusOf("mines.dff"));
             Lua("AddBonus(CalloutEntity, 'kra')");
             if (TEntity* kra = Entity("kra")) PodUseBonus(kra);
         },
         [](int) {}},
        {"a module's action (its Fnc1, in the pod's update)",
         [] {
             TEntityPod* kra = Pod("kra");
             return std::vector{kra && kra->modules[kModuleAttack] ? kra->modules[kModuleAttack]->script : nullptr};
         },
         "Fnc1", "true", "'kra'", "'zil'", [] {}, [](int) { FireModule(); }},
        {"a pod starting to smoke (in its update)", [] { return PodScripts({"kra"}); }, "Notify", "a == 5",
         "CalloutOwner(o)", "'zil'", [] {},
         [](int) { Smoke(); }},
        {"a pod's Update (the entity update)", [] { return PodScripts({"kra"}); }, "Update", "true", "CalloutOwner(o)",
         "'zil'", [] {}, [](int) {}},
        {"the track's Update", [] { return std::vector{gTrack->script}; }, "Update", "true", "'kra'", "'zil'", [] {},
         [](int) {}},
        {"the game mode's Update", [] { return std::vector{gTGameMode->script}; }, "Update", "true", "'kra'",
         "'zil'", [] {}, [](int) {}},
        {"a script clock (the track's watch)", [] { return std::vector{gTrack->globalScript}; }, "Clock", "true",
         "'kra'", "'zil'", [] {}, [](int) {}},
        {"a trigger's Update (the entity update)", [] { return std::vector{Entity("check_2")->script}; }, "Update",
         "true", "'kra'", "'zil'", [] {}, [](int) {}},
    };
    return rows;
}

// Where a cell that waited in vain left the pods.
std::string PodStates()
{
    std::string text;
    for (const char* name : kPods) {
        const TEntityPod* pod = Pod(name);
        char line[160];
        if (pod)
            std::snprintf(line, sizeof line, "%s: %s, life %g of %g, smoking %d, module %d in state %d; ", name,
                          pod->dead ? "dead" : "alive", pod->podLife, pod->podMaxLife, pod->smoking, pod->module,
                          pod->moduleState);
        else
            std::snprintf(line, sizeof line, "%s: gone; ", name);
        text += line;
    }
    return text;
}

// Every pod there, alive, with full life, and no callback left. A pod
// created during the race has not run its script's Init, which loads its
// properties (its life among them), as the race start runs it.
void PutBack()
{
    Lua("CalloutUnhook()");
    for (const char* pod : kPods) {
        if (!Entity(pod)) {
            ASSERT_EQ(Lua(Create(pod)), "") << pod;
        }
        TEntityPod* e = Pod(pod);
        ASSERT_NE(e, nullptr) << pod;
        if (e->podMaxLife <= 0 && e->script) {
            TEntityManager::CurrentScope scope(e);
            ScriptObjectInit(e->script);
        }
        if (auto kept = gKept.find(pod); kept != gKept.end()) {
            e->collDamageFactor = kept->second.collDamage;
            e->missileDamageFactor = kept->second.missileDamage;
            e->impactConstant = kept->second.impactConstant;
            e->moduleBlocked = kept->second.moduleBlocked;
        }
        if (e->dead) Lua(std::string("ResurectEntity('") + pod + "', 1, 0)");
        Lua(std::string("NotifyToEntity('") + pod + "', 35, -1)");
    }
    gKept.clear();
    // Missiles and mines killed by a callback are put away again.
    for (TKeyListNode* n = gTEntityManager->missiles.head; n; n = n->next) {
        auto* missile = static_cast<TEntity*>(n->value);
        if (!missile->dead) continue;
        const std::string name = missile->name;
        Lua("ResurectEntity('" + name + "', 0, 0) HideEntity('" + name + "')");
    }
    Lua("setCamera('Player1', 'Player1')");
}

TEST_F(RaceHolders, EveryScriptCallOutLetsGoOfTheEntitiesItsScriptDeletes)
{
    ASSERT_EQ(Lua(ActionsLua()), "");
    lua_State* L = gTScriptHost->State();
    lua_register(L, "CalloutDelete", CalloutDelete);
    lua_register(L, "CalloutRecreateEntity", CalloutRecreateEntity);
    lua_register(L, "CalloutToucher", CalloutToucher);
    lua_register(L, "CalloutAttacker", CalloutAttacker);
    lua_register(L, "CalloutOwner", CalloutOwner);
    for (const CallOut& c : CallOuts())
        for (const char* action : kActions) {
            SCOPED_TRACE(std::string(c.what) + ": " + action);
            if (gTEntityManager) {
                ASSERT_NO_FATAL_FAILURE(PutBack());
            }
            ASSERT_TRUE(demorace::EnsureRace(kRaceTicks));
            // A race that was started again holds its pods through its countdown.
            for (int i = 0; i < kCountdownFrames && GameModeIsCountdownActive(gTGameMode); ++i) Tick();
            ASSERT_FALSE(GameModeIsCountdownActive(gTGameMode)) << "the countdown never ended";
            Ticks(2);
            Lua("CalloutEntity = nil");
            c.arm();
            bool hooked = false;
            for (TScriptObject* object : c.objects()) {
                if (!object) continue;
                ASSERT_EQ(Lua(std::string("CalloutHook(") + Global(object) + ", '" + c.method +
                              "', function(o, a, b) return " + c.when + " end, function(o, a, b) return " + c.self +
                              " end, function(o, a, b) return " + c.other + " end)"),
                          "");
                hooked = true;
            }
            ASSERT_TRUE(hooked) << "no script to hook";
            ASSERT_EQ(Lua(std::string("CalloutAction = '") + action + "' CalloutFired = 0 CalloutArmed = true"), "");
            int frame = 0;
            for (; frame < kCallOutFrames && Lua("assert(CalloutFired == 0)") == ""; ++frame) {
                c.provoke(frame);
                Tick();
            }
            ASSERT_LT(frame, kCallOutFrames) << "the call-out never came; " << PodStates();
            Ticks(kFramesAfter);
        }
    PutBack();
}

}  // namespace
