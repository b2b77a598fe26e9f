// What the sound manager asks of the engine wrapper, answered by it. The
// program links these; the tests bring a small game of their own instead.
#include "game/engine/TEngine.h"
#include "presentation/calls/GameCore.h"

TCamera* EngineGetRaceCamera() { return gTEngine ? gTEngine->raceCamera : nullptr; }
TCamera* EngineGetInterfaceCamera() { return gTEngine ? gTEngine->interfaceCamera : nullptr; }
void EngineSetRenderState(int32_t state, uint32_t value)
{
    if (gTEngine) gTEngine->SetRenderState(state, value);
}
