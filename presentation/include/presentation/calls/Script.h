#pragma once
// The entity lookups of the script functions that the sound manager uses. The
// script library defines them; it sits above the presentation, so they are
// declared here rather than included.
#include <cstdint>

class TEntity;
struct RwFrame;

// Any entity by name, with the special names "CURRENT", "SELECTED", "Player1"
// and "PlayerLocal2"; none when not found.
TEntity* GetEntityByName(const char* name);
// A pod by name (the special names as above); none when not found.
TEntity* GetPodByName(const char* name);
// A trigger's own frame; else the frame of the clump's atomic of that name, or
// without a name the clump's frame. None without an entity or a clump.
RwFrame* GetEntityFrame(TEntity* entity, const char* atomicName);

class TScriptObject;
// Calls the script object's method of that name with a popup's value and result.
void ScriptObjectPopup(TScriptObject* object, int32_t value, int32_t result, const char* method);
namespace ScriptFnc {
// Forgets the effect descriptions being built (TInterfaceMenu page changes).
void initSFXScriptFnc();
}  // namespace ScriptFnc
