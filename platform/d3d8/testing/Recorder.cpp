/*
 * Keeps the process-wide state through which tests steer and observe the recording back end: the
 * adapter list, the call log, the staged results and a pending device loss. The free functions in
 * d3d8rec forward to the one Recorder; the device takes staged results from it and appends to its
 * log. A mutex guards the containers and readers get copies, so a caller can walk a log while
 * other threads add to it.
 */
#include "Recorder.h"

#include "Resources.h"

#include <algorithm>

namespace d3d8 {

Recorder& Recorder::instance() {
    static Recorder recorder;
    return recorder;
}

// The live counter stays installed, so liveDefaultPool still asks the hooks registered last.
void Recorder::reset() {
    std::lock_guard<std::mutex> hold(lock_);
    adapters_ = {d3d8rec::defaultAdapter()};
    calls_.clear();
    staged_.clear();
    lossPending_ = false;
}

std::vector<D3D8FakeAdapter> Recorder::adapters() {
    std::lock_guard<std::mutex> hold(lock_);
    // Fills the list on first use, and again after setAdapters was given an empty one, so the
    // result is not empty.
    if (adapters_.empty()) adapters_ = {d3d8rec::defaultAdapter()};
    return adapters_;
}

void Recorder::setAdapters(const std::vector<D3D8FakeAdapter>& adapters) {
    std::lock_guard<std::mutex> hold(lock_);
    adapters_ = adapters;
}

std::optional<HRESULT> Recorder::staged(const std::string& method) {
    std::lock_guard<std::mutex> hold(lock_);
    auto it = staged_.find(method);
    // A queue drained earlier leaves its key behind with an empty vector, so finding the key is
    // not enough.
    if (it == staged_.end() || it->second.empty()) return std::nullopt;
    HRESULT hr = it->second.front();
    it->second.erase(it->second.begin());
    return hr;
}

void Recorder::failNext(const std::string& method, HRESULT hr, int times) {
    std::lock_guard<std::mutex> hold(lock_);
    // Appends, so results come out in the order staged: A twice, then B once, gives the next three
    // calls A, A, B. A times of zero or less stages nothing.
    for (int i = 0; i < times; ++i) staged_[method].push_back(hr);
}

void Recorder::log(D3D8Call call) {
    std::lock_guard<std::mutex> hold(lock_);
    calls_.push_back(std::move(call));
}

std::vector<D3D8Call> Recorder::calls() {
    std::lock_guard<std::mutex> hold(lock_);
    return calls_;
}

void Recorder::clearCalls() {
    std::lock_guard<std::mutex> hold(lock_);
    calls_.clear();
}

void Recorder::setLiveCounter(std::function<int()> counter) {
    std::lock_guard<std::mutex> hold(lock_);
    liveCounter_ = std::move(counter);
}

int Recorder::liveDefaultPool() {
    std::lock_guard<std::mutex> hold(lock_);
    // Runs with the mutex held, so the counter must not call back into the Recorder: std::mutex is
    // not recursive.
    return liveCounter_ ? liveCounter_() : 0;
}

} // namespace d3d8

namespace d3d8rec {

D3D8FakeAdapter defaultAdapter() {
    D3D8FakeAdapter a;
    a.description = "Recording adapter";
    a.desktop = D3DDISPLAYMODE{640, 480, 60, D3DFMT_X8R8G8B8};
    // Two formats by three sizes give six modes, the X8R8G8B8 ones first.
    for (D3DFORMAT f : {D3DFMT_X8R8G8B8, D3DFMT_R5G6B5})
        for (auto [w, h] : {std::pair{640u, 480u}, {800u, 600u}, {1024u, 768u}})
            a.modes.push_back(D3DDISPLAYMODE{w, h, 60, f});
    D3DCAPS8& c = a.caps;
    c = D3DCAPS8{};
    c.DeviceType = D3DDEVTYPE_HAL;
    c.Caps2 = D3DCAPS2_CANRENDERWINDOWED;
    c.DevCaps = D3DDEVCAPS_HWTRANSFORMANDLIGHT;
    c.RasterCaps = D3DPRASTERCAPS_DITHER | D3DPRASTERCAPS_FOGVERTEX | D3DPRASTERCAPS_FOGTABLE;
    c.TextureCaps = D3DPTEXTURECAPS_ALPHA | D3DPTEXTURECAPS_ALPHAPALETTE | D3DPTEXTURECAPS_MIPMAP;
    c.TextureFilterCaps = D3DPTFILTERCAPS_MINFPOINT | D3DPTFILTERCAPS_MINFLINEAR | D3DPTFILTERCAPS_MAGFPOINT |
                          D3DPTFILTERCAPS_MAGFLINEAR | D3DPTFILTERCAPS_MIPFPOINT | D3DPTFILTERCAPS_MIPFLINEAR;
    c.MaxTextureWidth = c.MaxTextureHeight = 2048;
    c.MaxTextureBlendStages = c.MaxSimultaneousTextures = 4;
    c.MaxActiveLights = 8;
    c.MaxStreams = 1;
    c.MaxStreamStride = 256;
    c.MaxPrimitiveCount = 0xFFFFF;
    c.MaxVertexIndex = 0xFFFFFF;
    a.textureFormats = {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_R5G6B5, D3DFMT_X1R5G5B5, D3DFMT_A1R5G5B5,
                        D3DFMT_A4R4G4B4, D3DFMT_L8,       D3DFMT_P8,     D3DFMT_DXT1,     D3DFMT_DXT2,
                        D3DFMT_DXT3,     D3DFMT_DXT4,     D3DFMT_DXT5};
    a.renderTargetFormats = {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_R5G6B5,
                             D3DFMT_X1R5G5B5, D3DFMT_A1R5G5B5, D3DFMT_A4R4G4B4};
    a.depthFormats = {D3DFMT_D24S8, D3DFMT_D24X8, D3DFMT_D32, D3DFMT_D16};
    return a;
}

void reset() {
    d3d8::Recorder::instance().reset();
}

void setAdapters(const std::vector<D3D8FakeAdapter>& adapters) {
    d3d8::Recorder::instance().setAdapters(adapters);
}

const std::vector<D3D8Call>& calls() {
    // A snapshot kept per thread, so the reference stays valid while it is read.
    thread_local std::vector<D3D8Call> snapshot;
    // Each call refills the same vector, so on one thread a reference from an earlier call shows
    // the new log; copy it to compare two moments.
    snapshot = d3d8::Recorder::instance().calls();
    return snapshot;
}

void clearCalls() {
    d3d8::Recorder::instance().clearCalls();
}

size_t count(const std::string& method) {
    auto all = d3d8::Recorder::instance().calls();
    return size_t(std::count_if(all.begin(), all.end(), [&](const D3D8Call& c) { return c.method == method; }));
}

std::vector<D3D8Call> callsOf(const std::string& method) {
    std::vector<D3D8Call> out;
    for (auto& c : d3d8::Recorder::instance().calls())
        if (c.method == method) out.push_back(c);
    return out;
}

void failNext(const std::string& method, HRESULT hr, int times) {
    d3d8::Recorder::instance().failNext(method, hr, times);
}

void injectDeviceLost() {
    // Raises a flag that the next device call takes in noticeLoss.
    d3d8::Recorder::instance().injectLoss();
}

int liveDefaultPoolResources() {
    return d3d8::Recorder::instance().liveDefaultPool();
}

} // namespace d3d8rec

uint64_t D3D8RecordingId(const IUnknown8* object) {
    // Crosses from the interface to its sibling base Identified. A null pointer casts to null and
    // so gives 0, as does an object without that base.
    auto* identified = dynamic_cast<const d3d8::Identified*>(object);
    return identified ? identified->id : 0;
}
