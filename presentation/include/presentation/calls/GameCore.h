#pragma once
// What the sound manager asks of the game core: the game state, the main
// window, the engine wrapper's cameras, the track's name and the entities. The
// game core defines these (the cameras in presentation_links); the tests bring
// a small game of their own.
#include <cstdint>

#include "platwin/WinWindow.h"

class TCamera;
class TEntity;
class TTrack;
class TPhyObject;
class TScriptObject;
struct RwCamera;
struct RpClump;

// 0 start-up, 1 menus, 2 and above the mode of the running race.
extern uint8_t gGameState;
// The frame time in seconds.
extern float gFrameTime;
// The program's main window, the owner of the sound device.
extern HWND gMainWindow;
// The loaded track; none in the menus.
extern TTrack* gTrack;

// The track's name, or null.
const char* TrackGetName(const TTrack* track);

// The engine wrapper's race and interface cameras; either may be null.
TCamera* EngineGetRaceCamera();
TCamera* EngineGetInterfaceCamera();

// The entity's type byte; kSoundEntityPod for pods.
constexpr uint8_t kSoundEntityPod = 1;
const char* EntityGetName(const TEntity* entity);
uint8_t EntityGetType(const TEntity* entity);
// None for an entity without a clump.
RpClump* EntityGetClump(const TEntity* entity);
// Non-zero for entities that never move (bonuses), whose sounds need no
// new position each frame.
int32_t EntityGetStaticMark(const TEntity* entity);
// The entity's physical object; none for entities without one.
TPhyObject* EntityGetPhysics(const TEntity* entity);
// The entity's script object; none for entities without a script.
TScriptObject* EntityGetScriptObject(const TEntity* entity);
// TEntity::ComputeScreenBox: {left, bottom, width, height} as fractions of the
// screen; null when the entity cannot be seen.
float* EntityComputeScreenBox(TEntity* entity, RwCamera* camera, float* rectangle);
// TEngine::SetRenderState: the engine wrapper's cached render state.
void EngineSetRenderState(int32_t state, uint32_t value);
