/*
 * Turns Lua arguments into C numbers and raises argument errors for the bindings. ScriptArgNumber
 * only records the state, the index and the value; the range check waits until the binding casts
 * the ScriptNumber, so the index must still be known then. Bad floats and "#f" messages both end
 * in RaiseArgument, which formats the text and leaves through lua_error.
 */
#include "ScriptArguments.h"

#include <cfloat>
#include <cmath>
#include <cstdio>

#include "game/core/WholeNumber.h"

namespace {

[[noreturn]] void Raise(lua_State* L, const char* text)
{
    // Lua copies the text, so RaiseArgument's stack buffer may go when the error unwinds.
    lua_pushstring(L, text);
    lua_error(L);
    // lua_error does not return; the run time's header does not say so.
    __builtin_unreachable();
}

[[noreturn]] void RaiseArgument(lua_State* L, const char* head, int index, const char* found, const char* expected)
{
    char text[512];
    std::snprintf(text, sizeof text, "%s\n     argument #%d is '%s'; '%s' expected.\n", head, index, found, expected);
    Raise(L, text);
}

}  // namespace

ScriptNumber::operator float() const
{
    // 1e39 is finite as a double yet beyond FLT_MAX, about 3.4e38, so isfinite alone would let it
    // through.
    if (!std::isfinite(value) || std::fabs(value) > FLT_MAX) {
        // The function's name as its caller knows it, as Lua's own argument
        // errors give it.
        lua_Debug call;
        const char* name = lua_getstack(L, 0, &call) && lua_getinfo(L, "n", &call) && call.name ? call.name : "?";
        char head[160], found[32];
        std::snprintf(head, sizeof head, "error in function '%s'.", name);
        std::snprintf(found, sizeof found, "%g", value);
        RaiseArgument(L, head, index, found, "finite number");
    }
    return static_cast<float>(value);
}

ScriptNumber::operator int() const { return WholeNumber<int>(value); }

ScriptNumber ScriptArgNumber(lua_State* L, int index, lua_Number fallback)
{
    // The fallback serves only an index past the top: an explicit nil counts as present and reads
    // as 0.
    return ScriptNumber{L, index, lua_gettop(L) < index ? fallback : lua_tonumber(L, index)};
}

void ScriptArgError(lua_State* L, const char* message, tolua_Error* error)
{
    if (message[0] != '#' || message[1] != 'f') Raise(L, message);
    const int index = error->index;
    const char* found = lua_type(L, index) == LUA_TNONE ? "[no object]" : luaL_typename(L, index);
    RaiseArgument(L, message + 2, index, found, error->type);
}
