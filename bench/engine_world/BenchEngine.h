#pragma once
// One started engine for every benchmark of this program, with the world
// library attached: the Direct3D 8 driver on its recording back end.
#include "RwD3D8.h"
#include "rpworld.h"
#include "rwcore.h"
#include "d3d8/D3D8Backend.h"

inline bool BenchEngineStart()
{
    static const bool started = [] {
        D3D8SelectBackend(D3D8Backend::Recording);
        RwEngineSetDeviceGetFunction(RwD3D8GetDevice);
        RwEngineOpenParams params{nullptr};
        return RwEngineInit(nullptr, 0) && RpWorldPluginAttach() && RwEngineOpen(&params) && RwEngineStart();
    }();
    return started;
}
