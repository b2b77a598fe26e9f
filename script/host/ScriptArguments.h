#pragma once
// The binding run time's argument fetch and argument error, as the script
// functions need them. The generated bindings reach these through
// ScriptBinding.h; the host's own GetLuaObject uses them directly.
#include "tolua++.h"

// A number argument, converted to the C type the binding declares. A float
// must be a finite float: NaN, an infinity or a number beyond the float range
// raises the argument error, so that none of them reaches the game. An
// integer is the number truncated toward zero, saturated at the ends of its
// range, and 0 for NaN (game/core/WholeNumber.h).
struct ScriptNumber {
    lua_State* L;
    int index;
    lua_Number value;

    explicit operator float() const;
    explicit operator int() const;
};

ScriptNumber ScriptArgNumber(lua_State* L, int index, lua_Number fallback);

// Raises the argument error. A message that begins with "#f" expands to
// "<rest of the message>\n     argument #<n> is '<found>'; '<expected>' expected.\n"
// with "[no object]" for a missing or a surplus argument; any other message is
// raised as it is. The text carries no position, as the binding run time's did.
[[noreturn]] void ScriptArgError(lua_State* L, const char* message, tolua_Error* error);
