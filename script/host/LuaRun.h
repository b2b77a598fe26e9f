#pragma once
// How the host runs Lua: every call into the state is protected, so a Lua error
// (a script's, a binding's argument error, an exhausted memory budget) is
// reported and never unwinds through the game. Code that runs inside a
// protected C function keeps no C++ object with a destructor alive across a
// call that may raise: Lua unwinds with longjmp.
#include <cstddef>

#include <lua5.1/lua.hpp>

#include "script/host/ScriptGuardLimits.h"

// A state whose allocations are counted for the guard below; null when there
// is no memory for it. Closed by LuaCloseState.
lua_State* LuaNewState();
void LuaCloseState(lua_State* L);

// Formats the error value on top of the stack as "lua error: %.500s\n", hands
// the text to the debugger output and pops the value.
void LuaReportError(lua_State* L);

// Runs f with `data` as its one (light userdata) argument under a protected
// call, which leaves the stack as it found it; the status, 0 on success, an
// error already reported.
int LuaProtectedCall(lua_State* L, lua_CFunction f, void* data);

// Loads `size` bytes of Lua source and runs them. `chunkName` names the chunk in
// error messages (null: the text itself). Precompiled chunks are refused.
// The status, 0 on success, an error already reported.
int LuaDoString(lua_State* L, const char* text, size_t size, const char* chunkName);

// Guards a state made by LuaNewState against its scripts (the guard's parts:
// RunGuard.h). What a script is charged with is what it spent: the
// instructions it ran and the processor time of the main thread, never time
// in which the process did not run (stopped, or not scheduled on a busy
// machine). A call into the state (through the two functions above) that
// has spent a second of processor time is long: a wait for other stations
// (a lobby polling for its players) or a runaway. From then on it sleeps a
// millisecond every thousand instructions instead of holding a core, and
// one that runs a million instructions without calling a function of the
// game (one marked by LuaMarkGameFunction; Lua's own libraries do not
// count), or that spends 5 s of processor time without calling one,
// whatever it spends it on, never returns: it is stopped and named, and the
// game ends (EndGameOnError). An honest computation of a few million
// instructions between two calls of the game runs to its end, however long
// the process is held in it.
//
// The guard looks at a call every thousand instructions, at each call of a
// function of the game or of Lua's base, string and table libraries, and
// every few thousand steps of a long pattern match. Once a call has lasted a
// second of the wall clock, whatever it spent, each look (once a tick of the
// clock at the most) pumps the window's events: a close request or a session
// end (a termination signal) stops it, as does the game's end once asked for
// (gQuitRequested: the loop took the close request, or a script quit).
//
// A script whose live data would pass kScriptMemoryBytes is stopped too,
// named by the line whose allocation took the state past it, and the game
// ends; its garbage is collected first (see ScriptMemory.cpp). An allocation
// that would take the state past kScriptHoldBytes fails and stops the script
// at once.
//
// A stopped script stays stopped until the outermost call into the state
// returns to the game. The places in a script's reach where an error can be
// caught (pcall, xpcall, coroutine.resume and wrap, load's reader) and a
// function of the game the stop comes back through raise it again at once,
// so no script runs on after its stop, at any depth; the hook would raise it
// again as well. An xpcall's handler does not run for it (a handler runs
// without the hooks when the error came from them).
//
// No script loads a precompiled chunk, which Lua 5.1 runs unchecked:
// loadstring and load refuse them, string.dump, loadfile and dofile are gone.
// string.find, match, gmatch, gfind and gsub match by Lua's own rules with the
// looks above, and fail on a pattern that nests over 200 items deep ("pattern
// too complex") rather than overflow the stack; string.rep refuses a result
// over kScriptMemoryBytes.
//
// Call it inside a protected call, once the base, string and table
// libraries are open.
void LuaGuardLongRuns(lua_State* L);

// The guard's look at a long library function under way (see above): it may
// raise the stop. Nothing outside a call into a guarded state.
void LuaGuardLook(lua_State* L);

// Makes the global C function `name`, registered by the game, a function of
// the game for the guard: a script that waits on the game polls it. Nothing
// when the global is not a C function. Call it after LuaGuardLongRuns, inside
// a protected call (it allocates).
void LuaMarkGameFunction(lua_State* L, const char* name);
