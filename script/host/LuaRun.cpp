#include "LuaRun.h"

#include <cstdarg>
#include <cstdio>
#include <initializer_list>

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
// now, and since when it has run. A call is timed from the guard's first look
// in it (a thousand instructions in, or its first call of the game), so that
// the many short calls of a frame read no clock. Past its first second a call
// is long: the guard counts the thousands of instructions run since the
// script last called a function of the game, and asks whether the session
// or the game ends.
// Once it has stopped the script, the text of the stop is raised again in
// every frame until the outermost call returns.
struct RunGuard {
    lua_State* main;  // the thread the outermost calls run on
    int depth;
    bool timed;
    DWORD startMs;
    bool long_;
    int plainThousands;
    DWORD askedMs;  // when the window's events were last pumped
    bool stopped;
    char stop[LUA_IDSIZE + 80];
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

// Times the outermost of nested calls, and lets a script it stopped run
// again once it returns.
class RunScope {
public:
    explicit RunScope(lua_State* L) : guard_(GuardOf(L))
    {
        if (guard_ && guard_->depth++ == 0) guard_->timed = false;
    }
    ~RunScope()
    {
        if (!guard_ || --guard_->depth > 0) return;
        guard_->long_ = false;
        if (!guard_->stopped) return;
        guard_->stopped = false;
        lua_sethook(guard_->main, GuardHook, LUA_MASKCOUNT, kGuardInstructions);
    }
    RunScope(const RunScope&) = delete;
    RunScope& operator=(const RunScope&) = delete;

private:
    RunGuard* guard_;
};

// Raises the stop in the running thread, and makes the hook fire at every
// instruction of it and of the outermost call's thread (a coroutine ended by
// the stop hands the error back there), so that whatever catches it fails at
// its next instruction.
[[noreturn]] void RaiseStop(lua_State* L, RunGuard* guard)
{
    for (lua_State* thread : {L, guard->main})
        if (lua_gethookcount(thread) != 1) lua_sethook(thread, GuardHook, LUA_MASKCOUNT, 1);
    lua_pushstring(L, guard->stop);
    lua_error(L);
    __builtin_unreachable();
}

[[noreturn]] void Stop(lua_State* L, RunGuard* guard, const char* format, ...) __attribute__((format(printf, 3, 4)));
[[noreturn]] void Stop(lua_State* L, RunGuard* guard, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::vsnprintf(guard->stop, sizeof guard->stop, format, args);
    va_end(args);
    guard->stopped = true;
    RaiseStop(L, guard);
}

// Stops a script that never returns: it is named (its file and line) on
// standard error and in the trace, and the game ends, for the call would run
// away again on the next frame.
[[noreturn]] void StopRunaway(lua_State* L, RunGuard* guard, lua_Debug* ar)
{
    char where[LUA_IDSIZE + 16] = "a script";
    if (lua_getstack(L, 0, ar) && lua_getinfo(L, "Sl", ar))
        std::snprintf(where, sizeof where, "%s:%d", ar->short_src, ar->currentline);
    TraceError("SCRIPT ERROR: %s runs on without end and is stopped", where);
    EndGameOnError(kStartUpFailed,
                   "%s ran %d000 instructions without calling the game: the script never returns, it is stopped and "
                   "the game cannot go on",
                   where, kRunawayThousands);
    Stop(L, guard, "%s never returns: stopped", where);
}

// The guard's look at a call under way: every thousand instructions (`ar`
// set, from the hook) and after every call of a function of the game (`ar`
// null). A wait whose calls of the game take long (a look for games on the
// network takes half a second) runs few instructions between them, and is
// timed by them. The coarse clock keeps the look cheap for the many short
// calls of a frame; a second is counted within a few milliseconds.
void Look(lua_State* L, RunGuard* guard, lua_Debug* ar)
{
    const DWORD now = WinCoarseTickCount();
    if (!guard->timed) {
        guard->timed = true;
        guard->startMs = now;
        return;
    }
    const DWORD ranMs = now - guard->startMs;
    if (ranMs < kLongRunMs) return;
    if (!guard->long_) {
        guard->long_ = true;
        guard->plainThousands = 0;
    }
    if (ar && ++guard->plainThousands >= kRunawayThousands) StopRunaway(L, guard, ar);
    // Asking pumps the window's events: the window keeps answering, and a
    // close request or a session end stops the script. A wait that polls the
    // game asks once a tick of the clock at the most. Once the message loop
    // has taken the close request, the game is ending (its shutdown runs the
    // scripts' last methods): a long run then only holds the end back.
    if (ar || now != guard->askedMs) {
        guard->askedMs = now;
        if (WinSessionEndPending())
            Stop(L, guard, "the session ends: a script that ran for %d ms is stopped", int(ranMs));
    }
    if (gQuitRequested) Stop(L, guard, "the game ends: a script that ran for %d ms is stopped", int(ranMs));
    if (ar) Sleep(1);
}

void GuardHook(lua_State* L, lua_Debug* ar)
{
    RunGuard* guard = GuardOf(L);
    if (!guard) return;
    if (guard->stopped) RaiseStop(L, guard);
    // A coroutine the last stop reached and the script kept.
    if (lua_gethookcount(L) == 1) lua_sethook(L, GuardHook, LUA_MASKCOUNT, kGuardInstructions);
    if (guard->depth > 0) Look(L, guard, ar);
}

// A function of the game as the scripts call it: upvalue 1 is the function,
// 2 the guard. A stopped script cannot call the game.
int GameFunction(lua_State* L)
{
    auto* guard = static_cast<RunGuard*>(lua_touserdata(L, lua_upvalueindex(2)));
    if (guard->stopped) RaiseStop(L, guard);
    const auto f = reinterpret_cast<lua_CFunction>(lua_touserdata(L, lua_upvalueindex(1)));
    const int results = f(L);
    if (guard->depth > 0) {
        // A script the function ran in turn may have been stopped.
        if (guard->stopped) RaiseStop(L, guard);
        guard->plainThousands = 0;
        Look(L, guard, nullptr);
    }
    return results;
}

// The error handler xpcall gives its call: the script's own (upvalue 1),
// unless the guard has stopped the script. A handler runs without the hooks
// when the error was raised by one, so the script's would run unwatched.
int XpcallHandler(lua_State* L)
{
    const auto* guard = static_cast<const RunGuard*>(lua_touserdata(L, lua_upvalueindex(2)));
    if (guard->stopped) return 1;
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_call(L, lua_gettop(L) - 1, 1);
    return 1;
}

// xpcall (f, handler) as the base library's, with the handler above; upvalue
// 1 is the guard.
int GuardedXpcall(lua_State* L)
{
    luaL_checkany(L, 2);
    lua_settop(L, 2);
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_pushcclosure(L, XpcallHandler, 2);
    lua_insert(L, 1);
    const int status = lua_pcall(L, 0, LUA_MULTRET, 1);
    lua_pushboolean(L, status == 0);
    lua_replace(L, 1);
    return lua_gettop(L);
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
    *guard = RunGuard{L, 0, false, 0, false, 0, 0, false, ""};
    lua_rawset(L, LUA_REGISTRYINDEX);
    lua_pushlightuserdata(L, guard);
    lua_pushcclosure(L, GuardedXpcall, 1);
    lua_setfield(L, LUA_GLOBALSINDEX, "xpcall");
    lua_sethook(L, GuardHook, LUA_MASKCOUNT, kGuardInstructions);
}

void LuaMarkGameFunction(lua_State* L, const char* name)
{
    RunGuard* guard = GuardOf(L);
    lua_pushstring(L, name);
    lua_pushvalue(L, -1);
    lua_rawget(L, LUA_GLOBALSINDEX);
    const lua_CFunction f = lua_tocfunction(L, -1);
    lua_pop(L, 1);
    if (!guard || !f) {
        lua_pop(L, 1);
        return;
    }
    lua_pushlightuserdata(L, reinterpret_cast<void*>(f));
    lua_pushlightuserdata(L, guard);
    lua_pushcclosure(L, GameFunction, 2);
    lua_rawset(L, LUA_GLOBALSINDEX);
}
