#pragma once
// Included only by the package source that tolua++ generates: it routes the
// generated bindings' number fetches and argument errors through ours
// (ScriptArguments.h), and lets them call the script functions by name.
#include "tolua++.h"

#include "ScriptArguments.h"
#include "script/functions/ScriptFunctions.h"

#define tolua_tonumber ScriptArgNumber
#define tolua_error ScriptArgError

using namespace ScriptFnc;
