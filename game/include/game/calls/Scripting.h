#pragma once
// What the game core calls of the script host and the script functions. The
// script library defines all of them.
#include <cstdint>

class TScriptHost;
class TScriptObject;
class TEntity;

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

// TScriptHost::CreateScriptObject: a new object of the class `folder` +
// `className` + ".lua" (the script folder for a null folder); null when the
// class cannot be loaded. A class script that is there but does not run, or
// an object whose Init fails, ends the game, naming the file: the callers
// need not look.
TScriptObject* ScriptHostCreateScriptObject(TScriptHost* host, const char* className, const char* folder);
// Runs the effect description "SFX\" + description + ".lua" (again at each
// call): 1 when it ran to its end; 0 when it cannot be opened, stopped on an
// error (named once in the trace) or there is no host.
int ScriptHostDescribeEffect(TScriptHost* host, const char* description);
// TScriptHost::RemoveClocks: drops the script clocks of the entity.
void ScriptHostRemoveClocks(TScriptHost* host, TEntity* entity);
// Tells the track's script object and then the global track object of track
// event 0 to 4 (0 with a pod name and lap seconds, 1 with an entity name).
int ScriptHostNotifyTrackScripts(TScriptHost* host, TScriptObject* track, TScriptObject* global, int event,
                                 const char* name, int32_t value);

// The script object's methods of those names; a script error is traced.
// Init and Update answer whether the method ran to its end.
bool ScriptObjectInit(TScriptObject* object);
void ScriptObjectReInit(TScriptObject* object);
bool ScriptObjectUpdate(TScriptObject* object);
void ScriptObjectTake(TScriptObject* object);
void ScriptObjectEnd(TScriptObject* object);
void ScriptObjectNotify(TScriptObject* object, int32_t event);
// The hooks the pods run on their modules', bonuses' and missiles' scripts.
void ScriptObjectFnc1(TScriptObject* object);
void ScriptObjectFnc2(TScriptObject* object);
void ScriptObjectFnc3(TScriptObject* object);
// The game cannot go on without the object's script: it ends, naming the
// class script's file, as when the script does not load.
void ScriptObjectFailed(TScriptObject* object);

// The selection that the name SELECTED resolves to: SelectEntity adds an
// entity once (1 when appended), ClearSelection empties it, and a deleted
// entity leaves it through ForgetSelectedEntity.
int SelectEntity(TEntity* entity);
void ClearSelection();
void ForgetSelectedEntity(TEntity* entity);

// Deletes every track event the scripts registered (links cleared first) and
// empties the registry; at race teardown and shutdown, while the entities
// still exist.
void DropEventRegistry();
// The entity manager is about to delete the entity: every registered track
// event lets go of it (records, lists, rigs, owner and reference triggers).
void ForgetEventEntity(TEntity* entity);

// The script functions the game core calls directly.
namespace ScriptFnc {
void StartModeArcade();
void StartPopup(const char* popupName, int value);
// Non-zero when the video folder's name + ".wmv" exists and was started.
int setVideo(const char* video, const char* sound);
// True with probability p: never at 0 or below, always at 1 or above.
int IsProbable(float p);
// A host comment, unless the host speaks already or voices are off.
int PlayZandorComment(const char* sampleName);
int JoueZandorRandomComment(const char* groupName, int cycles, int pause);

// ---- what the pods and the race start call of the script functions
// A 2D sound without an instance; 1 when it started.
int JoueSon2DNoInst(const char* sampleName, int loop, int time);
// True when the entity's instance of the sound was stopped.
int StoppeSon(const char* sampleName, const char* instanceName);
// Loads an effect description onto an entity ("CURRENT": the race's current
// entity) under the effect name; starts and stops a loaded effect.
const char* loadSFX(const char* entity, const char* name, const char* description);
void startSFX(const char* name);
void stopSFX(const char* name);
// The pod's computer-pilot behaviour from two behaviour networks.
int AttacheComportement(const char* name, const char* behaviourA, const char* behaviourB);
}  // namespace ScriptFnc
