// The script host as the game core calls it.
#include "game/calls/Scripting.h"

#include <new>

#include "script/host/TScriptHost.h"

TScriptHost* ScriptHostCreate() { return new (std::nothrow) TScriptHost; }
void ScriptHostDestroy(TScriptHost* host) { delete host; }
void ScriptHostClear(TScriptHost* host) { host->Clear(); }
void ScriptHostInit(TScriptHost* host) { host->Init(); }
void ScriptHostUpdateClocks(TScriptHost* host) { host->UpdateClocks(); }
