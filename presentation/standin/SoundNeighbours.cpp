// Until the engine wrapper's cameras, the track, the entities and the pods
// land: no camera to listen from, no track name, entities that all move, and
// pods standing still. The game state, the main window, the entities' names,
// types, clumps and physical objects and the game camera come from the
// neighbours' own stand-ins.
#include "presentation/calls/GameCore.h"
#include "presentation/calls/Physics.h"

TCamera* EngineGetRaceCamera() { return nullptr; }
TCamera* EngineGetInterfaceCamera() { return nullptr; }
const char* TrackGetName(const TTrack*) { return nullptr; }
int32_t EntityGetStaticMark(const TEntity*) { return 0; }
float PhyObjectGetSpeedKmh(TPhyObject*) { return 0.0f; }
float PhyPodGetBaseTopSpeed(TPhyObject*) { return 0.0f; }
