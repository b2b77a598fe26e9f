#pragma once
// The engine started on the null device, for the physics suites and
// benchmarks: each attaches the plugins it needs.
#include "rpworld.h"

namespace phytest {

// Initialises the engine, calls `attachPlugins` (true when every plugin is
// attached), then opens and starts it; false at the first step that fails.
template <class AttachPlugins>
bool StartNullEngine(AttachPlugins&& attachPlugins)
{
    static int window = 0;
    RwEngineOpenParams open{&window};
    RwEngineSetDeviceGetFunction(RwNullGetDevice);
    return RwEngineInit(nullptr, 0) && attachPlugins() && RwEngineOpen(&open) && RwEngineStart();
}

inline void StopNullEngine()
{
    RwEngineStop();
    RwEngineClose();
    RwEngineTerm();
}

}  // namespace phytest
