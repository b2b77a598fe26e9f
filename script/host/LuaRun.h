#pragma once
// How the host runs Lua: every call into the state is protected, so a Lua error
// (a script's, a binding's argument error, an exhausted instruction or memory
// budget) is reported and never unwinds through the game. Code that runs inside
// a protected C function keeps no C++ object with a destructor alive across a
// call that may raise: Lua unwinds with longjmp.
#include <cstddef>

#include <lua5.1/lua.hpp>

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

// Makes the state's long runs give way. A call into it (through the two
// functions above) that has run for over a second holds the main thread from
// its message loop: a wait for other stations (a lobby polling for its
// players) or a runaway. From then on it sleeps a millisecond every thousand
// instructions instead of holding a core, and pumps the window's events, also
// after each call of a function of the game: a close request or a session end
// (a termination signal) stops it, as does the game's end once asked for
// (gQuitRequested: the loop took the close request, or a script quit). A
// call that, past that second, runs a million instructions without calling a
// function of the game (one marked by LuaMarkGameFunction; Lua's own
// libraries do not count) never returns: it is stopped and named, and the
// game ends (EndGameOnError).
//
// A stopped script stays stopped until the outermost call into the state
// returns to the game: every Lua function still on the way out, and any the
// script would start, fails at its next instruction, so a pcall, an xpcall's
// handler or a coroutine cannot catch the stop and run on. For that the
// state's xpcall is replaced (an error handler runs without the guard when
// the error came from it). Call it inside a protected call, once the base
// library is open.
void LuaGuardLongRuns(lua_State* L);

// Makes the global C function `name`, registered by the game, a function of
// the game for the guard: a script that waits on the game polls it. Nothing
// when the global is not a C function. Call it after LuaGuardLongRuns, inside
// a protected call (it allocates).
void LuaMarkGameFunction(lua_State* L, const char* name);
