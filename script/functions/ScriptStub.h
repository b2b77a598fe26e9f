#pragma once
// The error path of a script function whose theme is not built yet.
#include "game/core/Trace.h"

namespace ScriptFnc {

constexpr const char* kScriptError = "SCRIPT ERROR in ";

inline void Unavailable(const char* prefix, const char* name) { TraceError("%s%s(): not available yet", prefix, name); }

template <class Result>
Result Unavailable(const char* prefix, const char* name, Result failure)
{
    Unavailable(prefix, name);
    return failure;
}

}  // namespace ScriptFnc
