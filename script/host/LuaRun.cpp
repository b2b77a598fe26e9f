#include "LuaRun.h"

#include <cstdio>

#include "platwin/WinDebug.h"

namespace {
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
    // lua_cpcall makes the function's closure inside the protection as well.
    int status = lua_cpcall(L, f, data);
    if (status != 0) LuaReportError(L);
    return status;
}

int LuaDoString(lua_State* L, const char* text, size_t size, const char* chunkName)
{
    if (size > 0 && text[0] == LUA_SIGNATURE[0]) {
        Alert("precompiled chunks are not accepted");
        return LUA_ERRSYNTAX;
    }
    int status = luaL_loadbuffer(L, text, size, chunkName ? chunkName : text);
    if (status == 0) status = lua_pcall(L, 0, 0, 0);
    if (status != 0) LuaReportError(L);
    return status;
}
