#pragma once
// The Direct3D 8 driver on the recording back end: what the driver sends is
// in d3d8rec's log, and the fake adapters decide what the device offers.
#include "EngineFixture.h"
#include "RwD3D8.h"
#include "d3d8/D3D8Backend.h"

#include <string>

class D3D8Driver : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetEngine();
        D3D8SelectBackend(D3D8Backend::Recording);
        d3d8rec::reset();
        RwEngineSetDeviceGetFunction(RwD3D8GetDevice);
    }
    void TearDown() override
    {
        ResetEngine();
        RwEngineSetDeviceGetFunction(RwD3D8GetDevice);
        // Back to the first adapter for the next test.
        D3D8SelectBackend(D3D8Backend::OpenGL);
    }
    bool Open(HWND window = nullptr)
    {
        params.displayID = window;
        return RwEngineInit(nullptr, 0) && RwEngineOpen(&params);
    }
    bool OpenAndStart(HWND window = nullptr) { return Open(window) && RwEngineStart(); }
    // Starts the engine on one adapter and clears the start-up calls from the log.
    void StartRecorded(const D3D8FakeAdapter &adapter = d3d8rec::defaultAdapter())
    {
        d3d8rec::setAdapters({adapter});
        ASSERT_TRUE(OpenAndStart());
        d3d8rec::clearCalls();
    }
    // The arguments of the last call of a method.
    static std::vector<uint64_t> LastArgs(const std::string &method)
    {
        auto calls = d3d8rec::callsOf(method);
        return calls.empty() ? std::vector<uint64_t>{} : calls.back().args;
    }
    RwEngineOpenParams params{nullptr};
};

// An adapter with the given desktop format and modes, everything else default.
inline D3D8FakeAdapter FakeAdapter(D3DFORMAT desktop, std::vector<D3DDISPLAYMODE> modes)
{
    D3D8FakeAdapter a = d3d8rec::defaultAdapter();
    a.desktop = D3DDISPLAYMODE{640, 480, 60, desktop};
    a.modes = std::move(modes);
    return a;
}
