#pragma once
// Lua chunks run in turn in a fresh state with the standard libraries, the
// way the tests run the set's scripts against stubs of the game's functions.
#include <lua5.1/lua.hpp>

#include <string>
#include <vector>

namespace demotest {

// What the last chunk returned (a string, or "" for anything else), or
// "error: " and the message of the first chunk that did not compile or run.
inline std::string RunLuaChunks(const std::vector<std::string>& chunks)
{
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    std::string result;
    for (const std::string& chunk : chunks) {
        if (luaL_loadbuffer(L, chunk.data(), chunk.size(), "chunk") != 0 || lua_pcall(L, 0, 1, 0) != 0) {
            result = std::string("error: ") + lua_tostring(L, -1);
            break;
        }
        result = lua_isstring(L, -1) ? lua_tostring(L, -1) : "";
        lua_pop(L, 1);
    }
    lua_close(L);
    return result;
}

}  // namespace demotest
