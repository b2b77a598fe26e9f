#pragma once
// Support for tests of the Direct3D layer and the libraries above it (the
// library plat_d3d8_testing; no program links it): chooses the back end behind
// Direct3DCreate8, and controls the recording back end that tests use to see
// what a caller sends and to stage failures.
#include "d3d8/D3D8Adapter.h"

#include <cstdint>
#include <string>
#include <vector>

enum class D3D8Backend { OpenGL, Recording };

// The back end of the Direct3D objects created from now on (OpenGL at start).
void D3D8SelectBackend(D3D8Backend backend);
D3D8Backend D3D8SelectedBackend();

// A call the recording back end received. Pointers to layer objects are given
// as their recording ids (D3D8RecordingId), other pointers as 0 or 1 (present),
// floats as their bits.
struct D3D8Call {
    std::string method;
    std::vector<uint64_t> args;
};

namespace d3d8rec {

// One adapter with 640x480, 800x600 and 1024x768 modes in X8R8G8B8 and R5G6B5,
// hardware transform and lighting, windowed rendering and all formats.
D3D8FakeAdapter defaultAdapter();
// Back to one default adapter, an empty log and no staged failures.
void reset();
void setAdapters(const std::vector<D3D8FakeAdapter>& adapters);

const std::vector<D3D8Call>& calls();
void clearCalls();
size_t count(const std::string& method);
// The calls of one method, in order.
std::vector<D3D8Call> callsOf(const std::string& method);

// The next calls of method answer hr instead of running (times calls).
void failNext(const std::string& method, HRESULT hr, int times = 1);
// The device is lost: TestCooperativeLevel answers D3DERR_DEVICELOST once,
// then D3DERR_DEVICENOTRESET until a Reset succeeds; Present answers lost.
void injectDeviceLost();
// Default-pool resources alive now (a Reset fails while any is).
int liveDefaultPoolResources();

} // namespace d3d8rec

// The recording id of a layer object (0 for null).
uint64_t D3D8RecordingId(const IUnknown8* object);
