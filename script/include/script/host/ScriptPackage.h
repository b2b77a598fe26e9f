#pragma once
// The package of the game's script functions: registers them all as Lua globals
// and removes them again. GetLuaObject is the host's own and not among them.
struct lua_State;

constexpr int kScriptFunctionCount = 731;
// The registered names, in registration order.
extern const char* const kScriptFunctionNames[kScriptFunctionCount];

// Registers every script function; 1.
int OpenScriptPackage(lua_State* L);
// Sets each script function's global to nil.
void CloseScriptPackage(lua_State* L);
