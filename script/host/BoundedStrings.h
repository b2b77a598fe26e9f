#pragma once
// The string library's functions that could hold a script's call for minutes
// in one C call, or overflow the stack, made over: string.find, match, gmatch
// (and its old name gfind) and gsub follow Lua 5.1's own matching rules, step
// for step, but give the run guard a look every few thousand steps
// (LuaGuardLook) and fail with "pattern too complex" on a pattern that nests
// over 200 items deep; string.rep builds its result at once and refuses one
// over the scripts' memory budget ("resulting string too large").
#include <lua5.1/lua.hpp>

// Sets them in the string table at the absolute index `strings`.
void BoundStringFunctions(lua_State* L, int strings);
