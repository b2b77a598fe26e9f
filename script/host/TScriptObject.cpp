#include "script/host/TScriptObject.h"

#include <cstdio>
#include <cstring>

#include "LuaRun.h"
#include "game/core/Trace.h"

TScriptObject::TScriptObject(lua_State* state, int luaObjectReference, int32_t objectNumber, const char* name)
    : number(objectNumber), luaObject(luaObjectReference), L(state), globalNameRef_(LUA_NOREF)
{
    std::snprintf(globalName, sizeof globalName, "obj%d", objectNumber);
    std::snprintf(className, sizeof className, "%s", name ? name : "");
}

void TScriptObject::FetchLuaObject(lua_State* state)
{
    if (globalNameRef_ == LUA_NOREF) {
        lua_pushstring(state, globalName);
        globalNameRef_ = luaL_ref(state, LUA_REGISTRYINDEX);
    }
    // As lua_getfield would, metamethods of the globals included.
    lua_rawgeti(state, LUA_REGISTRYINDEX, globalNameRef_);
    lua_gettable(state, LUA_GLOBALSINDEX);
    lua_rawgeti(state, LUA_REGISTRYINDEX, luaObject);
    bool same = lua_rawequal(state, -1, -2) && luaObject != LUA_NOREF;
    lua_pop(state, 1);
    if (same) return;  // as a rule the object's global still holds the same table
    lua_pushvalue(state, -1);
    int reference = luaL_ref(state, LUA_REGISTRYINDEX);
    luaL_unref(state, LUA_REGISTRYINDEX, luaObject);
    luaObject = reference;
}

namespace {
struct Invocation {
    TScriptObject* object;
    const char* method;
    int count;
    int32_t values[2];
};

// obj = the object's global; obj[method](obj, values...)
int InvokeProtected(lua_State* L)
{
    auto* call = static_cast<Invocation*>(lua_touserdata(L, 1));
    call->object->FetchLuaObject(L);
    int object = lua_gettop(L);
    lua_getfield(L, object, call->method);
    lua_pushvalue(L, object);
    for (int i = 0; i < call->count; ++i) lua_pushnumber(L, static_cast<float>(call->values[i]));
    lua_call(L, 1 + call->count, 0);
    return 0;
}
}  // namespace

bool TScriptObject::Invoke(const char* method, int count, int32_t a, int32_t b)
{
    Invocation call{this, method, count, {a, b}};
    return LuaProtectedCall(L, InvokeProtected, &call) == 0;
}

void TScriptObject::Update()
{
    if (!Invoke("Update", 0, 0, 0)) TraceInfo("LUA ERROR : %s.Update()", className);
}

void TScriptObject::Init()
{
    if (!Invoke("Init", 0, 0, 0)) TraceInfo("LUA ERROR : %s.Init()", className);
}

void TScriptObject::ReInit()
{
    if (!Invoke("ReInit", 0, 0, 0)) TraceInfo("LUA ERROR : %s.ReInit()", className);
}

void TScriptObject::Take()
{
    if (!Invoke("Take", 0, 0, 0)) TraceInfo("LUA ERROR : %s.Take()", className);
}

void TScriptObject::End()
{
    if (!Invoke("End", 0, 0, 0)) TraceInfo("LUA ERROR : %s.End()", className);
}

void TScriptObject::Fnc1()
{
    if (!Invoke("Fnc1", 0, 0, 0)) TraceInfo("LUA ERROR : %s.Fnc1()", className);
}

void TScriptObject::Fnc2()
{
    if (!Invoke("Fnc2", 0, 0, 0)) TraceInfo("LUA ERROR : %s.Fnc2()", className);
}

void TScriptObject::Fnc3()
{
    if (!Invoke("Fnc3", 0, 0, 0)) TraceInfo("LUA ERROR : %s.Fnc3()", className);
}

void TScriptObject::KillSfx()
{
    if (!Invoke("KillSfx", 0, 0, 0)) TraceInfo("LUA ERROR : %s.KillSfx()", className);
}

void TScriptObject::Clock(int32_t clockNumber)
{
    if (!Invoke("Clock", 1, clockNumber, 0)) TraceInfo("LUA ERROR : %s.Clock(%d)", className, clockNumber);
}

void TScriptObject::Notify(int32_t event)
{
    if (!Invoke("Notify", 1, event, 0)) TraceInfo("LUA ERROR : %s.Notify(%d)", className, event);
}

void TScriptObject::Popup(int32_t a, int32_t b, const char* methodName)
{
    if (!methodName || !Invoke(methodName, 2, a, b)) TraceInfo("LUA ERROR : %s.Popup(%d , %d)", className, a, b);
}
