/*
 * Calls the methods of one script object's Lua table. Each public method goes through Invoke,
 * which packs the call into an Invocation and has LuaProtectedCall run InvokeProtected, so that a
 * Lua error comes back as an Outcome instead of unwinding through the game. The object keeps
 * registry references to its table, its global's name and its fixed methods' names; they mean
 * something only in the state that made them, which must be open for every call. Failures are
 * traced, and only an Init that fails while present ends the game.
 */
#include "script/host/TScriptObject.h"

#include <cstdio>
#include <cstring>
#include <iterator>

#include "LuaRun.h"
#include "ScriptFailure.h"
#include "game/core/Trace.h"

TScriptObject::TScriptObject(lua_State* state, int luaObjectReference, int32_t objectNumber, const char* name,
                             const char* file)
    : number(objectNumber), luaObject(luaObjectReference), L(state), file_(file ? file : ""), globalNameRef_(LUA_NOREF)
{
    // LUA_NOREF marks a name not yet kept; GetKeptField fills the slot at the first call that
    // needs it.
    for (int& reference : methodNameRefs_) reference = LUA_NOREF;
    // Must match the global under which the host stored the clone: object 7 is found again as
    // "obj7".
    std::snprintf(globalName, sizeof globalName, "obj%d", objectNumber);
    std::snprintf(className, sizeof className, "%s", name ? name : "");
}

namespace {
// Pushes table[name] as lua_getfield would, its metamethods included, the
// name kept as a Lua string in the registry from its first use: read back by
// number, it is not hashed and sought among the state's strings every call.
// `table` is an absolute or pseudo index.
void GetKeptField(lua_State* L, int table, int* reference, const char* name)
{
    if (*reference == LUA_NOREF) {
        lua_pushstring(L, name);
        *reference = luaL_ref(L, LUA_REGISTRYINDEX);
    }
    lua_rawgeti(L, LUA_REGISTRYINDEX, *reference);
    // The table's value replaces the key, so exactly one value is left pushed, nil if the field is
    // absent.
    lua_gettable(L, table);
}
}  // namespace

// Leaves the object's current value on the stack. The global decides: if a script assigns
// something else to obj7, the registry reference is moved to the new value here.
void TScriptObject::FetchLuaObject(lua_State* state)
{
    GetKeptField(state, LUA_GLOBALSINDEX, &globalNameRef_, globalName);
    lua_rawgeti(state, LUA_REGISTRYINDEX, luaObject);
    // The raw comparison runs no __eq of the script's. LUA_NOREF reads back as nil and would equal
    // a nil global, hence the second test.
    bool same = lua_rawequal(state, -1, -2) && luaObject != LUA_NOREF;
    lua_pop(state, 1);
    if (same) return;  // as a rule the object's global still holds the same table
    // luaL_ref pops what it stores; the copy leaves the caller its value.
    lua_pushvalue(state, -1);
    int reference = luaL_ref(state, LUA_REGISTRYINDEX);
    // Released only after the new reference is taken: if luaL_ref raises for lack of memory,
    // luaObject still names a valid entry.
    luaL_unref(state, LUA_REGISTRYINDEX, luaObject);
    luaObject = reference;
}

namespace {
// The fixed methods' names, in the order of TScriptObject::Method.
constexpr const char* kMethodNames[] = {"Update", "Init", "ReInit", "Take",  "End",   "Fnc1",
                                        "Fnc2",   "Fnc3", "KillSfx", "Clock", "Notify"};

// Lives on Invoke's stack for the length of the protected call, and carries noMethod back even
// when that call ends in an error.
struct Invocation {
    TScriptObject* object;
    const char* method;
    int* methodNameRef;  // the kept name of a fixed method, or null
    int count;
    int32_t values[2];
    bool noMethod;  // the object has no method of that name
};

// obj = the object's global; obj[method](obj, values...)
int InvokeProtected(lua_State* L)
{
    auto* call = static_cast<Invocation*>(lua_touserdata(L, 1));
    call->object->FetchLuaObject(L);
    // Taken as an absolute index, since the pushes that follow would shift a relative one.
    int object = lua_gettop(L);
    if (call->methodNameRef)
        GetKeptField(L, object, call->methodNameRef, call->method);
    else
        lua_getfield(L, object, call->method);
    // Noted before the call, because calling nil raises an error like any other. If fetching the
    // object or the lookup itself raises, the flag stays false and the outcome is kFailed.
    call->noMethod = lua_isnil(L, -1);
    lua_pushvalue(L, object);
    // Values pass through float, which holds whole numbers exactly up to 16777216; 16777217 would
    // arrive as 16777216.
    for (int i = 0; i < call->count; ++i) lua_pushnumber(L, static_cast<float>(call->values[i]));
    // The object itself is the first argument: Clock(3) has a count of 1 and passes two, the table
    // and 3.
    lua_call(L, 1 + call->count, 0);
    return 0;
}
}  // namespace

TScriptObject::Outcome TScriptObject::Invoke(Method method, int count, int32_t a, int32_t b)
{
    // Checks the number of names only; their order must be kept in step with the enum by hand, as
    // one index picks both the name and its slot.
    static_assert(std::size(kMethodNames) == kMethodCount);
    return Invoke(kMethodNames[method], &methodNameRefs_[method], count, a, b);
}

TScriptObject::Outcome TScriptObject::Invoke(const char* method, int* methodNameRef, int count, int32_t a, int32_t b)
{
    Invocation call{this, method, methodNameRef, count, {a, b}, false};
    if (LuaProtectedCall(L, InvokeProtected, &call) == 0) return kRan;
    return call.noMethod ? kNoMethod : kFailed;
}

bool TScriptObject::Update()
{
    if (Invoke(kUpdate, 0, 0, 0) == kRan) return true;
    TraceInfo("LUA ERROR : %s.Update()", className);
    return false;
}

// A class without an Init is traced and gives false, and the game goes on; an Init that raises an
// error ends the game.
bool TScriptObject::Init()
{
    const Outcome outcome = Invoke(kInit, 0, 0, 0);
    if (outcome == kRan) return true;
    TraceInfo("LUA ERROR : %s.Init()", className);
    if (outcome == kFailed) EndGameOnScriptFailure(File());
    return false;
}

// Here and in the void methods below, a missing method and one that fails are traced alike, and
// the caller is not told.
void TScriptObject::ReInit()
{
    if (Invoke(kReInit, 0, 0, 0) != kRan) TraceInfo("LUA ERROR : %s.ReInit()", className);
}

void TScriptObject::Take()
{
    if (Invoke(kTake, 0, 0, 0) != kRan) TraceInfo("LUA ERROR : %s.Take()", className);
}

void TScriptObject::End()
{
    if (Invoke(kEnd, 0, 0, 0) != kRan) TraceInfo("LUA ERROR : %s.End()", className);
}

void TScriptObject::Fnc1()
{
    if (Invoke(kFnc1, 0, 0, 0) != kRan) TraceInfo("LUA ERROR : %s.Fnc1()", className);
}

void TScriptObject::Fnc2()
{
    if (Invoke(kFnc2, 0, 0, 0) != kRan) TraceInfo("LUA ERROR : %s.Fnc2()", className);
}

void TScriptObject::Fnc3()
{
    if (Invoke(kFnc3, 0, 0, 0) != kRan) TraceInfo("LUA ERROR : %s.Fnc3()", className);
}

void TScriptObject::KillSfx()
{
    if (Invoke(kKillSfx, 0, 0, 0) != kRan) TraceInfo("LUA ERROR : %s.KillSfx()", className);
}

void TScriptObject::Clock(int32_t clockNumber)
{
    // With a count of 1 the trailing 0 is never pushed.
    if (Invoke(kClock, 1, clockNumber, 0) != kRan) TraceInfo("LUA ERROR : %s.Clock(%d)", className, clockNumber);
}

void TScriptObject::Notify(int32_t event)
{
    if (Invoke(kNotify, 1, event, 0) != kRan) TraceInfo("LUA ERROR : %s.Notify(%d)", className, event);
}

void TScriptObject::Popup(int32_t a, int32_t b, const char* methodName)
{
    // The caller picks the method, so there is no slot to keep its name in: Popup(2, 5, "Open")
    // looks up Open afresh and calls it with the table, 2 and 5. A null name skips the call and is
    // traced as a failure.
    if (!methodName || Invoke(methodName, nullptr, 2, a, b) != kRan) TraceInfo("LUA ERROR : %s.Popup(%d , %d)", className, a, b);
}
