#pragma once
// The run guard's parts, shared by the files that make it up: the guard's
// looks and stops (RunGuard.cpp), the state's counting allocator
// (ScriptMemory.cpp), the base library's functions that catch errors, made
// over (GuardedBase.cpp), and the protected calls into the state
// (LuaRun.cpp). What the guard does is told in LuaRun.h.
//
// What of Lua 5.1 the guard relies on:
// - A count hook is a thread's own, and lua_newthread gives a coroutine its
//   creator's hook: every coroutine of the scripts is looked at.
// - A hook may raise an error. While a hook runs no hook runs, so an
//   xpcall's handler called for an error that a hook raised runs unwatched;
//   so does a finaliser (__gc), always, but only a C function can be one
//   (the scripts have no newproxy).
// - pcall, xpcall, coroutine.resume and lua_load (load's reader) catch every
//   error, a hook's and the allocator's included.
// - The allocator failing a block that grows raises "not enough memory"
//   (LUA_ERRMEM) at once, without an xpcall's handler; a block that shrinks
//   or is freed must never fail. The error's text exists from the state's
//   start: raising it allocates nothing.
// - The collector runs a whole cycle in one step when the step multiplier
//   is 0. A step runs when an operation that makes an object (a table, a
//   closure, a concatenation, a string or userdata a C function pushes)
//   finds the state holding its threshold or more, and a cycle sets the
//   threshold to twice what survived it (the pause, 200).
//   lua_gc(LUA_GCRESTART) only sets the threshold to what the state holds
//   now: the allocator may call it, to have the next such operation collect.
// - lua_gc(LUA_GCCOLLECT) may run in a hook and in a C function.
// - lua_getstack, lua_getinfo ("Sl") and a registry look-up by a light
//   userdata allocate nothing: the allocator and the looks outside a
//   protected call use them.
// - lua_load runs a precompiled chunk unchecked; one begins with
//   LUA_SIGNATURE[0], which source never does, and lua_load tells them apart
//   by that byte alone.
// - coroutine.wrap's function raises its coroutine's error with the place it
//   was called from (luaL_where) before a message that is a string.
// - The functions of the base, string and table libraries are C functions
//   without upvalues, but for those that keep a helper (pairs, ipairs, and
//   the guard's own closures).
// - lua_cpcall makes a closure at each call: an allocation.
#include <cstddef>

#include <lua5.1/lua.hpp>

#include "platwin/WinTypes.h"
#include "script/host/ScriptGuardLimits.h"

// The state's guard, which is also its allocator's data. The outermost call
// into the state: how deep the calls are nested now, and what it has spent.
// A call is seen from the guard's first look in it (a thousand instructions
// in, or its first call of a library function or of a function of the game),
// so that the many short calls of a frame that call neither read no clock;
// it is timed on the thread's processor clock once it has lasted a tick of
// the coarse wall clock, which the looks read (the processor clock is a
// system call, read at most once a tick). Once it has spent the limits'
// longCallMs of processor time a call is long: the guard counts the
// thousands of instructions and the processor time since the script last
// called a function of the game (or the game called the script). Past a
// second of the wall clock, whatever it spent, the guard asks whether the
// session or the game ends. Once it has stopped the script, the text of the stop is raised
// again wherever the script could catch it until the outermost call returns.
struct RunGuard {
    ScriptGuardLimits limits{};
    lua_State* main = nullptr;     // the thread the outermost calls run on
    lua_State* running = nullptr;  // the thread whose code runs now
    int depth = 0;
    bool seen = false;
    DWORD seenMs = 0;     // the coarse clock at the call's first look
    DWORD tickMs = 0;     // ... at the last look that read the processor clock
    DWORD askedMs = 0;    // ... when the window's events were last pumped
    bool timed = false;   // the processor clock has been read in this call
    DWORD startCpuMs = 0; // the thread's processor time then
    DWORD nowCpuMs = 0;   // ... at the last reading
    DWORD plainCpuMs = 0; // ... when the script last called the game or was called
    bool long_ = false;
    int plainThousands = 0;
    size_t used = 0;           // bytes the state holds
    bool collectOwed = false;  // the state went past kScriptMemoryBytes since the last look
    bool stopped = false;
    bool overBudget = false;  // stopped for its memory, not yet told
    char where[LUA_IDSIZE + 16] = "";
    char stop[LUA_IDSIZE + 96] = "";
};

// Keeps the guard in the state's registry, under a protected call; false
// when there was no memory for it.
bool KeepGuardInRegistry(lua_State* L, RunGuard* guard);
// The state's guard; null for a state LuaNewState did not make.
RunGuard* GuardOf(lua_State* L);
// The guard kept as upvalue `upvalue` of the running C closure.
RunGuard* UpvalueGuard(lua_State* L, int upvalue);

// The script's file and line: the innermost Lua function of the thread.
// Reads the thread's stack only, allocating nothing: the allocator calls it.
void Where(lua_State* L, char* out, size_t size);

// The script has just dealt with the game (called it, or been called by
// it): the instructions and the time without the game count afresh.
void PlainAfresh(RunGuard* guard);
// Raises the guard's stop in the thread.
[[noreturn]] void RaiseStop(lua_State* L, RunGuard* guard);

// The counting allocator (ScriptMemory.cpp), its data the guard.
void* ScriptAllocate(void* data, void* block, size_t oldSize, size_t newSize);
// At a look, when the state went past kScriptMemoryBytes: its garbage is
// collected, and a script whose live data are still past it is stopped,
// named by the line whose allocation took the state there.
void CollectOwedGarbage(lua_State* L, RunGuard* guard);
// As the outermost call returns (its depth still counted): a collection
// owed runs, and the script is stopped if its live data are past
// kScriptMemoryBytes all the same; what a script stopped for its memory
// left unreachable goes.
void CollectAfterCall(lua_State* L, RunGuard* guard);
// Tells the game of a script stopped for its memory: it ends.
void TellOverBudget(RunGuard* guard);

// pcall, xpcall, load, loadstring and coroutine.resume and wrap in place of
// the base library's (GuardedBase.cpp), which a stop raised in them or
// below them does not end; loadfile, dofile and string.dump taken away.
void GuardBaseLibrary(lua_State* L, RunGuard* guard);

// Times the outermost of nested calls, and lets a script it stopped run
// again once it returns. A nested call is the game calling a script from a
// function of the game.
class RunScope {
public:
    explicit RunScope(lua_State* L);
    ~RunScope();
    RunScope(const RunScope&) = delete;
    RunScope& operator=(const RunScope&) = delete;

private:
    lua_State* L_;
    RunGuard* guard_;
    lua_State* outer_ = nullptr;
};
