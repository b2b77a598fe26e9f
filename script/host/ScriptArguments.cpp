#include "ScriptArguments.h"

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>

ScriptNumber::operator float() const
{
    if (value > FLT_MAX) return HUGE_VALF;
    if (value < -FLT_MAX) return -HUGE_VALF;
    return static_cast<float>(value);
}

ScriptNumber::operator int() const
{
    if (std::isnan(value)) return 0;
    if (value <= INT_MIN) return INT_MIN;
    if (value >= INT_MAX) return INT_MAX;
    return static_cast<int>(value);  // truncates toward zero
}

ScriptNumber ScriptArgNumber(lua_State* L, int index, lua_Number fallback)
{
    return ScriptNumber{lua_gettop(L) < index ? fallback : lua_tonumber(L, index)};
}

void ScriptArgError(lua_State* L, const char* message, tolua_Error* error)
{
    char text[512];
    if (message[0] == '#' && message[1] == 'f') {
        int index = error->index;
        const char* found = lua_type(L, index) == LUA_TNONE ? "[no object]" : luaL_typename(L, index);
        std::snprintf(text, sizeof text, "%s\n     argument #%d is '%s'; '%s' expected.\n", message + 2, index,
                      found, error->type);
    } else {
        std::snprintf(text, sizeof text, "%s", message);
    }
    lua_pushstring(L, text);
    lua_error(L);
    // lua_error does not return; the run time's header does not say so.
    __builtin_unreachable();
}
