#pragma once
// What the game core calls of the script host and the script functions. The
// script library defines all of them.
class TScriptHost;

// The script host; created by the game initialisation, freed at shutdown.
extern TScriptHost* gTScriptHost;

// new TScriptHost (its constructor runs Init); null when memory runs out.
TScriptHost* ScriptHostCreate();
void ScriptHostDestroy(TScriptHost* host);
// TScriptHost::Clear: closes the script state and frees the script objects.
void ScriptHostClear(TScriptHost* host);
// TScriptHost::Init: opens the script state and loads the scripts.
void ScriptHostInit(TScriptHost* host);
// TScriptHost::UpdateClocks: fires the script clocks that are due.
void ScriptHostUpdateClocks(TScriptHost* host);

// The script functions the game core calls directly.
namespace ScriptFnc {
void StartModeArcade();
void StartPopup(const char* popupName, int value);
// Non-zero when the video folder's name + ".wmv" exists and was started.
int setVideo(const char* video, const char* sound);
}  // namespace ScriptFnc
