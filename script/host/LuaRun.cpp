#include "LuaRun.h"

#include <cstdio>
#include <new>

#include "RunGuard.h"
#include "platwin/WinDebug.h"

namespace {

int Panic(lua_State* L)
{
    std::fprintf(stderr, "PANIC: unprotected error in call to Lua API (%s)\n", lua_tostring(L, -1));
    return 0;
}

// The run time's error method: the text goes to the debugger output.
void Alert(const char* message)
{
    char text[600];
    std::snprintf(text, sizeof text, "lua error: %.500s\n", message);
    OutputDebugStringA(text);
}

// Keeps a closure of the function in the registry under the function's
// address, to be called by it afterwards. Run protected, as an allocation may fail.
int KeepClosure(lua_State* L)
{
    void* f = lua_touserdata(L, 1);
    lua_pushcfunction(L, reinterpret_cast<lua_CFunction>(f));
    lua_rawset(L, LUA_REGISTRYINDEX);
    return 0;
}

}  // namespace

lua_State* LuaNewState()
{
    auto* guard = new (std::nothrow) RunGuard;
    if (!guard) return nullptr;
    guard->limits = ScriptGuardLimitsOfNewStates();
    lua_State* L = lua_newstate(ScriptAllocate, guard);
    if (!L) {
        delete guard;
        return nullptr;
    }
    lua_atpanic(L, Panic);
    // The collector runs a whole cycle each time the state has doubled since
    // the last (and when the guard owes one): step by step it falls behind a
    // script that makes and drops strings of a megabyte, one step for each.
    lua_gc(L, LUA_GCSETSTEPMUL, 0);
    guard->main = guard->running = L;
    if (!KeepGuardInRegistry(L, guard)) {
        lua_close(L);
        delete guard;
        return nullptr;
    }
    return L;
}

void LuaCloseState(lua_State* L)
{
    RunGuard* guard = GuardOf(L);
    lua_close(L);
    delete guard;
}

void LuaReportError(lua_State* L)
{
    // Read without converting in place: a conversion could allocate.
    char number[32];
    const char* message;
    if (lua_type(L, -1) == LUA_TSTRING) {
        message = lua_tostring(L, -1);
    } else if (lua_type(L, -1) == LUA_TNUMBER) {
        std::snprintf(number, sizeof number, LUA_NUMBER_FMT, lua_tonumber(L, -1));
        message = number;
    } else {
        message = luaL_typename(L, -1);
    }
    Alert(message);
    lua_pop(L, 1);
}

int LuaProtectedCall(lua_State* L, lua_CFunction f, void* data)
{
    RunScope scope(L);
    // The function's closure, made at its first call: lua_cpcall made one
    // at each, an allocation (and the collector's work) per call into the
    // scripts, a few dozen a frame. Looking it up by a light userdata
    // allocates nothing, so it may run outside a protected call.
    void* key = reinterpret_cast<void*>(f);
    lua_pushlightuserdata(L, key);
    lua_rawget(L, LUA_REGISTRYINDEX);
    int status;
    if (lua_iscfunction(L, -1)) {
        lua_pushlightuserdata(L, data);
        status = lua_pcall(L, 1, 0, 0);
    } else {
        lua_pop(L, 1);
        // lua_cpcall makes the function's closure inside the protection as well.
        status = lua_cpcall(L, f, data);
        if (status == 0 && lua_cpcall(L, KeepClosure, key) != 0) lua_pop(L, 1);
    }
    if (status != 0) LuaReportError(L);
    return status;
}

int LuaDoString(lua_State* L, const char* text, size_t size, const char* chunkName)
{
    if (size > 0 && text[0] == LUA_SIGNATURE[0]) {
        Alert("precompiled chunks are not accepted");
        return LUA_ERRSYNTAX;
    }
    RunScope scope(L);
    int status = luaL_loadbuffer(L, text, size, chunkName ? chunkName : text);
    if (status == 0) status = lua_pcall(L, 0, 0, 0);
    if (status != 0) LuaReportError(L);
    return status;
}

