#include "LuaRun.h"

#include <cstdio>

#include "game/core/Trace.h"
#include "game/main/GameFailure.h"
#include "game/main/Startup.h"
#include "platwin/WinDebug.h"
#include "platwin/WinTime.h"
#include "platwin/WinWindow.h"

namespace {

constexpr int kGuardInstructions = 1000;
constexpr DWORD kLongRunMs = 1000;
// A long call that runs this many thousand instructions on end without
// calling a single function of the game never returns: a script's honest
// stretches of plain Lua between two calls into the game (a loop over the
// pods, a table copied) run tens or hundreds of instructions, and a wait
// polls the game on every look. Counted in instructions, the limit does not
// come sooner on a loaded machine; past the first second each thousand
// sleeps a millisecond, so a script is stopped a second after that at the
// soonest.
constexpr int kRunawayThousands = 1000;
// The guard's registry key is this constant's address: a look-up by it
// allocates nothing, so it may run outside a protected call.
constexpr char kGuardKey = 0;

// The outermost call into a guarded state: how deep the calls are nested
// now, and since when it has run. A call is timed from the hook's first
// firing in it, a thousand instructions in at the most, so that the many
// short calls of a frame read no clock. Past its first second a call is
// long: the hook then also hears of calls, and counts the thousands of
// instructions run since the script last called a function of the game.
struct RunGuard {
    int depth;
    bool timed;
    DWORD startMs;
    bool long_;
    int plainThousands;
};

RunGuard* GuardOf(lua_State* L)
{
    lua_pushlightuserdata(L, const_cast<char*>(&kGuardKey));
    lua_rawget(L, LUA_REGISTRYINDEX);
    auto* guard = static_cast<RunGuard*>(lua_touserdata(L, -1));
    lua_pop(L, 1);
    return guard;
}

void GuardHook(lua_State* L, lua_Debug* ar);

// Times the outermost of nested calls.
class RunScope {
public:
    explicit RunScope(lua_State* L) : L_(L), guard_(GuardOf(L))
    {
        if (guard_ && guard_->depth++ == 0) guard_->timed = false;
    }
    ~RunScope()
    {
        if (!guard_ || --guard_->depth > 0 || !guard_->long_) return;
        guard_->long_ = false;
        lua_sethook(L_, GuardHook, LUA_MASKCOUNT, kGuardInstructions);
    }
    RunScope(const RunScope&) = delete;
    RunScope& operator=(const RunScope&) = delete;

private:
    lua_State* L_;
    RunGuard* guard_;
};

// Stops a script that never returns: it is named (its file and line) on
// standard error and in the trace, and the game ends, for the call would run
// away again on the next frame.
void StopRunaway(lua_State* L, lua_Debug* ar)
{
    char where[LUA_IDSIZE + 16] = "a script";
    if (lua_getstack(L, 0, ar) && lua_getinfo(L, "Sl", ar))
        std::snprintf(where, sizeof where, "%s:%d", ar->short_src, ar->currentline);
    TraceError("SCRIPT ERROR: %s runs on without end and is stopped", where);
    EndGameOnError(kStartUpFailed,
                   "%s ran %d000 instructions without calling the game: the script never returns, it is stopped and "
                   "the game cannot go on",
                   where, kRunawayThousands);
    lua_pushfstring(L, "%s never returns: stopped", where);
    lua_error(L);
}

void GuardHook(lua_State* L, lua_Debug* ar)
{
    RunGuard* guard = GuardOf(L);
    if (!guard || guard->depth == 0) return;
    if (ar->event != LUA_HOOKCOUNT) {
        // A function of the game: the script waits on it or works through it.
        if (ar->event == LUA_HOOKCALL && lua_getinfo(L, "S", ar) && ar->what[0] == 'C') guard->plainThousands = 0;
        return;
    }
    if (!guard->timed) {
        guard->timed = true;
        guard->startMs = GetTickCount();
        return;
    }
    const DWORD ranMs = GetTickCount() - guard->startMs;
    if (ranMs < kLongRunMs) return;
    if (!guard->long_) {
        guard->long_ = true;
        guard->plainThousands = 0;
        lua_sethook(L, GuardHook, LUA_MASKCOUNT | LUA_MASKCALL, kGuardInstructions);
    }
    // Asking pumps the window's events: the window keeps answering, and a
    // close request or a session end stops the script.
    if (WinSessionEndPending()) luaL_error(L, "the session ends: a script that ran for %d ms is stopped", int(ranMs));
    if (++guard->plainThousands >= kRunawayThousands) StopRunaway(L, ar);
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
    *guard = RunGuard{0, false, 0, false, 0};
    lua_rawset(L, LUA_REGISTRYINDEX);
    lua_sethook(L, GuardHook, LUA_MASKCOUNT, kGuardInstructions);
}
