// The script host, its objects and the selection as the game core calls them.
#include "game/calls/Scripting.h"

#include <new>

#include "ScriptFailure.h"
#include "script/host/TScriptHost.h"
#include "script/host/TScriptObject.h"

// Passes the game core's calls on to the host or script object given as first argument, handing
// back what the method returns and keeping no state here. A host is made with the non-throwing
// new, which gives null when there is no memory for it. The caller must test for that, since most
// calls here use their pointer unchecked.
TScriptHost* ScriptHostCreate() { return new (std::nothrow) TScriptHost; }
// Deleting null does nothing, so the null of a failed creation may be passed.
void ScriptHostDestroy(TScriptHost* host) { delete host; }
void ScriptHostClear(TScriptHost* host) { host->Clear(); }
void ScriptHostInit(TScriptHost* host) { host->Init(); }
void ScriptHostUpdateClocks(TScriptHost* host) { host->UpdateClocks(); }

TScriptObject* ScriptHostCreateScriptObject(TScriptHost* host, const char* className, const char* folder)
{
    return host->CreateScriptObject(className, folder);
}
// Without a host the answer is 0 and the description goes unread.
int ScriptHostDescribeEffect(TScriptHost* host, const char* description)
{
    return host ? host->DescribeEffect(description) : 0;
}
void ScriptHostRemoveClocks(TScriptHost* host, TEntity* entity) { host->RemoveClocks(entity); }
int ScriptHostNotifyTrackScripts(TScriptHost* host, TScriptObject* track, TScriptObject* global, int event,
                                 const char* name, int32_t value)
{
    return host->NotifyTrackScripts(track, global, event, name, value);
}

bool ScriptObjectInit(TScriptObject* object) { return object->Init(); }
void ScriptObjectReInit(TScriptObject* object) { object->ReInit(); }
bool ScriptObjectUpdate(TScriptObject* object) { return object->Update(); }
void ScriptObjectTake(TScriptObject* object) { object->Take(); }
void ScriptObjectEnd(TScriptObject* object) { object->End(); }
void ScriptObjectNotify(TScriptObject* object, int32_t event) { object->Notify(event); }
void ScriptObjectFnc1(TScriptObject* object) { object->Fnc1(); }
void ScriptObjectFnc2(TScriptObject* object) { object->Fnc2(); }
void ScriptObjectFnc3(TScriptObject* object) { object->Fnc3(); }
// Calls no script method: the object only supplies its File() to EndGameOnScriptFailure, so it
// must still exist here.
void ScriptObjectFailed(TScriptObject* object) { EndGameOnScriptFailure(object->File()); }

#include "presentation/calls/Script.h"

void ScriptObjectPopup(TScriptObject* object, int32_t value, int32_t result, const char* method)
{
    object->Popup(value, result, method);
}
