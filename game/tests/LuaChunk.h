#pragma once
// Runs Lua from a test and reads back what it gave.
#include <lua5.1/lua.hpp>

#include <string>

// The text of the first result of a chunk run in the state (as tostring makes
// it), or "error: <message>"; the stack is left as it was.
inline std::string RunLuaChunk(lua_State* L, const std::string& code)
{
    const int top = lua_gettop(L);
    std::string out;
    if (luaL_loadstring(L, code.c_str()) || lua_pcall(L, 0, 1, 0)) {
        out = std::string("error: ") + lua_tostring(L, -1);
    } else {
        lua_getglobal(L, "tostring");
        lua_insert(L, -2);
        lua_call(L, 1, 1);
        out = lua_tostring(L, -1);
    }
    lua_settop(L, top);
    return out;
}
