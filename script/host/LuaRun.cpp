#include "LuaRun.h"

#include <cstdio>

#include "platwin/WinDebug.h"
#include "platwin/WinTime.h"
#include "platwin/WinWindow.h"

namespace {

constexpr int kGuardInstructions = 1000;
constexpr DWORD kLongRunMs = 1000;
// The guard's registry key is this constant's address: a look-up by it
// allocates nothing, so it may run outside a protected call.
constexpr char kGuardKey = 0;

// The outermost call into a guarded state: how deep the calls are nested
// now, and since when it has run. A call is timed from the hook's first
// firing in it, a thousand instructions in at the most, so that the many
// short calls of a frame read no clock.
struct RunGuard {
    int depth;
    bool timed;
    DWORD startMs;
};

RunGuard* GuardOf(lua_State* L)
{
    lua_pushlightuserdata(L, const_cast<char*>(&kGuardKey));
    lua_rawget(L, LUA_REGISTRYINDEX);
    auto* guard = static_cast<RunGuard*>(lua_touserdata(L, -1));
    lua_pop(L, 1);
    return guard;
}

// Times the outermost of nested calls.
class RunScope {
public:
    explicit RunScope(lua_State* L) : guard_(GuardOf(L))
    {
        if (guard_ && guard_->depth++ == 0) guard_->timed = false;
    }
    ~RunScope()
    {
        if (guard_) --guard_->depth;
    }
    RunScope(const RunScope&) = delete;
    RunScope& operator=(const RunScope&) = delete;

private:
    RunGuard* guard_;
};

void GuardHook(lua_State* L, lua_Debug*)
{
    RunGuard* guard = GuardOf(L);
    if (!guard || guard->depth == 0) return;
    if (!guard->timed) {
        guard->timed = true;
        guard->startMs = GetTickCount();
        return;
    }
    const DWORD ranMs = GetTickCount() - guard->startMs;
    if (ranMs < kLongRunMs) return;
    if (WinSessionEndPending()) luaL_error(L, "the session ends: a script that ran for %d ms is stopped", int(ranMs));
    Sleep(1);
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

// The run time's error method: the text goes to the debugger output.
void Alert(const char* message)
{
    char text[600];
    std::snprintf(text, sizeof text, "lua error: %.500s\n", message);
    OutputDebugStringA(text);
}
}  // namespace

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

void LuaGuardLongRuns(lua_State* L)
{
    if (GuardOf(L)) return;
    lua_pushlightuserdata(L, const_cast<char*>(&kGuardKey));
    auto* guard = static_cast<RunGuard*>(lua_newuserdata(L, sizeof(RunGuard)));
    *guard = RunGuard{0, false, 0};
    lua_rawset(L, LUA_REGISTRYINDEX);
    lua_sethook(L, GuardHook, LUA_MASKCOUNT, kGuardInstructions);
}
