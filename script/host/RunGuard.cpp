#include "RunGuard.h"

#include <cstdarg>
#include <cstdio>

#include "BoundedStrings.h"
#include "LuaRun.h"
#include "game/core/Trace.h"
#include "game/main/GameFailure.h"
#include "game/main/Startup.h"
#include "platwin/WinTime.h"
#include "platwin/WinWindow.h"

namespace {

constexpr int kGuardInstructions = 1000;
// A call that has lasted this long on the wall clock, whatever it spent,
// holds the main thread from its message loop: the guard asks at its looks
// whether the session or the game ends.
constexpr DWORD kAskAfterMs = 1000;
// The guard's registry key is this constant's address: a look-up by it
// allocates nothing, so it may run outside a protected call.
constexpr char kGuardKey = 0;

// Stops the script with the text given, at once.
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
// away again on the next frame. `spent` says what it ran without calling the
// game.
[[noreturn]] void StopRunaway(lua_State* L, RunGuard* guard, const char* spent)
{
    char where[LUA_IDSIZE + 16];
    Where(L, where, sizeof where);
    TraceError("SCRIPT ERROR: %s runs on without end and is stopped", where);
    EndGameOnError(kStartUpFailed,
                   "%s ran %s without calling the game: the script never returns, it is stopped and the game "
                   "cannot go on",
                   where, spent);
    Stop(L, guard, "%s ran %s without calling the game: stopped", where, spent);
}

// What the guard looks at: a thousand instructions run, a call of one of
// Lua's library functions (or a stretch of a long one), a call of a function
// of the game come back.
enum class Seen { kThousand, kLibraryCall, kGameCall };

// Reads the thread's processor time, once a tick of the coarse clock at the
// most: the call is timed from its first reading (its first tick goes
// uncounted), and is long once it has spent the limit's time.
void ReadProcessorTime(RunGuard* guard)
{
    guard->nowCpuMs = WinThreadProcessorMs();
    if (!guard->timed) {
        guard->timed = true;
        guard->startCpuMs = guard->plainCpuMs = guard->nowCpuMs;
    }
    if (!guard->long_ && guard->nowCpuMs - guard->startCpuMs >= guard->limits.longCallMs) {
        guard->long_ = true;
        guard->plainThousands = 0;
    }
}

// The guard's look at a call under way. What a script is charged with is
// what it spent: the instructions it ran and the processor time of the
// thread, never time in which the process did not run (stopped, or not
// scheduled on a busy machine). A wait whose calls of the game take long (a
// look for games on the network takes half a second) runs few instructions
// between them, and is timed by them.
void Look(lua_State* L, RunGuard* guard, Seen seen)
{
    if (guard->collectOwed) CollectOwedGarbage(L, guard);
    const DWORD now = WinCoarseTickCount();
    if (!guard->seen) {
        guard->seen = true;
        guard->seenMs = guard->tickMs = now;
    } else if (now != guard->tickMs) {
        guard->tickMs = now;
        ReadProcessorTime(guard);
    }
    const ScriptGuardLimits& limits = guard->limits;
    if (guard->long_) {
        char spent[32];
        if (seen == Seen::kThousand && ++guard->plainThousands >= limits.runawayThousands) {
            std::snprintf(spent, sizeof spent, "%d000 instructions", int(limits.runawayThousands));
            StopRunaway(L, guard, spent);
        }
        if (guard->nowCpuMs - guard->plainCpuMs >= limits.runawayMs) {
            std::snprintf(spent, sizeof spent, "for %g s", limits.runawayMs / 1000.0);
            StopRunaway(L, guard, spent);
        }
    }
    // Asking pumps the window's events: the window keeps answering, and a
    // close request or a session end stops the script. The guard asks once a
    // tick of the clock at the most.
    // Once the message loop has taken the close request, the game is ending
    // (its shutdown runs the scripts' last methods): a long run then only
    // holds the end back.
    const DWORD ranMs = now - guard->seenMs;
    if (ranMs >= kAskAfterMs) {
        if (now != guard->askedMs) {
            guard->askedMs = now;
            if (WinSessionEndPending())
                Stop(L, guard, "the session ends: a script that ran for %d ms is stopped", int(ranMs));
        }
        if (gQuitRequested) Stop(L, guard, "the game ends: a script that ran for %d ms is stopped", int(ranMs));
    }
    // A long call gives the core away between its thousands of instructions
    // rather than hold it: a wait for other stations (a lobby polling for
    // its players) may go on for minutes.
    if (guard->long_ && seen == Seen::kThousand && limits.sleepMs > 0) Sleep(limits.sleepMs);
}

void GuardHook(lua_State* L, lua_Debug*)
{
    RunGuard* guard = GuardOf(L);
    if (!guard) return;
    if (guard->stopped) RaiseStop(L, guard);
    if (guard->depth > 0) Look(L, guard, Seen::kThousand);
}

// A function of the game as the scripts call it: upvalue 1 is the function,
// 2 the guard. A stopped script cannot call the game.
int GameFunction(lua_State* L)
{
    RunGuard* guard = UpvalueGuard(L, 2);
    if (guard->stopped) RaiseStop(L, guard);
    const auto f = reinterpret_cast<lua_CFunction>(lua_touserdata(L, lua_upvalueindex(1)));
    const int results = f(L);
    if (guard->depth > 0) {
        // A script the function ran in turn may have been stopped.
        if (guard->stopped) RaiseStop(L, guard);
        PlainAfresh(guard);
        Look(L, guard, Seen::kGameCall);
    }
    return results;
}

// One of Lua's own library functions as the scripts call it: upvalue 1 is
// the function, 2 the guard. It is looked at before it runs: a few
// instructions may take long when each calls a costly one (a string of a
// megabyte built, a table sorted), and a thousand of them would come too
// late.
int LibraryFunction(lua_State* L)
{
    RunGuard* guard = UpvalueGuard(L, 2);
    if (guard->depth > 0) {
        if (guard->stopped) RaiseStop(L, guard);
        Look(L, guard, Seen::kLibraryCall);
    }
    return reinterpret_cast<lua_CFunction>(lua_touserdata(L, lua_upvalueindex(1)))(L);
}

// Makes each C function without upvalues in the table (at an absolute or
// pseudo index) a library function as above. The guard's own closures keep
// their upvalues, and so are left as they are.
void LookAtLibrary(lua_State* L, int table, RunGuard* guard)
{
    lua_pushnil(L);
    while (lua_next(L, table)) {
        const lua_CFunction f = lua_tocfunction(L, -1);
        bool plain = f != nullptr;
        if (plain && lua_getupvalue(L, -1, 1)) {
            lua_pop(L, 1);
            plain = false;
        }
        lua_pop(L, 1);
        if (plain) {
            lua_pushvalue(L, -1);
            lua_pushlightuserdata(L, reinterpret_cast<void*>(f));
            lua_pushlightuserdata(L, guard);
            lua_pushcclosure(L, LibraryFunction, 2);
            lua_rawset(L, table);
        }
    }
}

// Keeps the guard (the light userdata argument) in the state's registry.
int KeepGuard(lua_State* L)
{
    lua_pushlightuserdata(L, const_cast<char*>(&kGuardKey));
    lua_pushvalue(L, 1);
    lua_rawset(L, LUA_REGISTRYINDEX);
    return 0;
}

}  // namespace

__attribute__((weak)) ScriptGuardLimits ScriptGuardLimitsOfNewStates() { return kGameGuardLimits; }

bool KeepGuardInRegistry(lua_State* L, RunGuard* guard)
{
    if (lua_cpcall(L, KeepGuard, guard) == 0) return true;
    lua_pop(L, 1);
    return false;
}

RunGuard* GuardOf(lua_State* L)
{
    lua_pushlightuserdata(L, const_cast<char*>(&kGuardKey));
    lua_rawget(L, LUA_REGISTRYINDEX);
    auto* guard = static_cast<RunGuard*>(lua_touserdata(L, -1));
    lua_pop(L, 1);
    return guard;
}

RunGuard* UpvalueGuard(lua_State* L, int upvalue)
{
    return static_cast<RunGuard*>(lua_touserdata(L, lua_upvalueindex(upvalue)));
}

void Where(lua_State* L, char* out, size_t size)
{
    lua_Debug ar;
    for (int level = 0; L && lua_getstack(L, level, &ar); ++level) {
        if (lua_getinfo(L, "Sl", &ar) && ar.currentline >= 0) {
            std::snprintf(out, size, "%s:%d", ar.short_src, ar.currentline);
            return;
        }
    }
    std::snprintf(out, size, "a script");
}

void PlainAfresh(RunGuard* guard)
{
    guard->plainThousands = 0;
    guard->plainCpuMs = guard->nowCpuMs;
}

void RaiseStop(lua_State* L, RunGuard* guard)
{
    lua_pushstring(L, guard->stop);
    lua_error(L);
    __builtin_unreachable();
}

RunScope::RunScope(lua_State* L) : L_(L), guard_(GuardOf(L))
{
    if (!guard_) return;
    if (guard_->depth++ == 0) guard_->seen = guard_->timed = guard_->long_ = false;
    outer_ = guard_->running;
    guard_->running = L;
    PlainAfresh(guard_);
}

RunScope::~RunScope()
{
    if (!guard_) return;
    guard_->running = outer_;
    PlainAfresh(guard_);
    if (guard_->depth == 1) CollectAfterCall(L_, guard_);
    if (--guard_->depth > 0) return;
    const bool overBudget = guard_->overBudget;
    guard_->overBudget = false;
    guard_->stopped = false;
    if (overBudget) TellOverBudget(guard_);
}

void LuaGuardLongRuns(lua_State* L)
{
    RunGuard* guard = GuardOf(L);
    if (!guard) return;
    GuardBaseLibrary(L, guard);
    lua_getfield(L, LUA_GLOBALSINDEX, "string");
    const int strings = lua_gettop(L);
    if (lua_istable(L, strings)) {
        BoundStringFunctions(L, strings);
        LookAtLibrary(L, strings, guard);
    }
    lua_getfield(L, LUA_GLOBALSINDEX, "table");
    if (lua_istable(L, -1)) LookAtLibrary(L, lua_gettop(L), guard);
    lua_pop(L, 2);
    LookAtLibrary(L, LUA_GLOBALSINDEX, guard);
    lua_sethook(L, GuardHook, LUA_MASKCOUNT, kGuardInstructions);
}

void LuaGuardLook(lua_State* L)
{
    RunGuard* guard = GuardOf(L);
    if (!guard || guard->depth == 0) return;
    if (guard->stopped) RaiseStop(L, guard);
    Look(L, guard, Seen::kLibraryCall);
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
