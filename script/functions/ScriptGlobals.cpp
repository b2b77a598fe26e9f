/*
 * Defines the text buffer, variables and clock that script functions share.
 */
#include "script/functions/ScriptGlobals.h"

char gScriptTextResult[kScriptTextResultBytes];
std::unordered_map<uint64_t, int32_t> gScriptGlobals;
TClock gSystemClock;
