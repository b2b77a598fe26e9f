#pragma once
// What the graph tests share: a scratch folder for the media they write, COM
// for the test's thread, a graph, and a renderer that keeps what it receives.
#include "dshow/DShow.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>
#include <string>
#include <unistd.h>
#include <vector>

namespace graphtest {

class ScratchFolder {
public:
    ScratchFolder() {
        static int serial = 0;
        path_ = std::filesystem::temp_directory_path() /
                ("kv-dshow-" + std::to_string(getpid()) + "-" + std::to_string(serial++));
        std::filesystem::create_directories(path_);
    }
    ~ScratchFolder() { std::filesystem::remove_all(path_); }
    std::string File(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

inline std::wstring Wide(const std::string& s) {
    return std::wstring(s.begin(), s.end());
}

struct ComScope {
    ComScope() { CoInitialize(nullptr); }
    ~ComScope() { CoUninitialize(); }
};

template <class I>
I* Query(IUnknown* object, REFIID iid) {
    I* face = nullptr;
    EXPECT_EQ(QueryInterfaceTo(object, iid, &face), S_OK);
    return face;
}

inline IGraphBuilder* NewGraph() {
    IGraphBuilder* graph = nullptr;
    EXPECT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                               reinterpret_cast<void**>(&graph)),
              S_OK);
    return graph;
}

// Waits for the event; false when another comes first or none within the time.
inline bool WaitForEvent(IUnknown* graph, LONG wanted, LONG milliseconds) {
    IMediaEventEx* events = Query<IMediaEventEx>(graph, IID_IMediaEventEx);
    LONG code = 0;
    LONG_PTR p1, p2;
    bool got = SUCCEEDED(events->GetEvent(&code, &p1, &p2, milliseconds)) && code == wanted;
    events->Release();
    return got;
}

struct Received {
    std::vector<BYTE> data;
    REFERENCE_TIME start;
    REFERENCE_TIME end;
};

// Takes one major type (video: 32-bit RGB only) and keeps every sample it
// renders, and the size of each video connection it completes.
class CaptureRenderer : public CBaseRenderer {
public:
    explicit CaptureRenderer(const GUID& majorType) : CBaseRenderer(GUID_NULL, "capture", nullptr, nullptr),
                                                      major_(majorType) {}

    HRESULT CheckMediaType(const CMediaType* type) override {
        if (!(type->majortype == major_)) return E_INVALIDARG;
        if (major_ == MEDIATYPE_Video && !(type->subtype == MEDIASUBTYPE_RGB32)) return E_INVALIDARG;
        return S_OK;
    }
    HRESULT CompleteConnect(IPin* pin) override {
        const VIDEOINFOHEADER* info = static_cast<CBasePin*>(GetPin(0))->CurrentMediaType().VideoInfo();
        std::lock_guard<std::mutex> hold(lock_);
        if (info) connections_.push_back({info->bmiHeader.biWidth, info->bmiHeader.biHeight});
        return CBaseRenderer::CompleteConnect(pin);
    }
    HRESULT DoRenderSample(IMediaSample* sample) override {
        BYTE* data = nullptr;
        sample->GetPointer(&data);
        Received r{std::vector<BYTE>(data, data + sample->GetActualDataLength()), 0, 0};
        sample->GetTime(&r.start, &r.end);
        std::lock_guard<std::mutex> hold(lock_);
        samples_.push_back(std::move(r));
        return S_OK;
    }

    std::vector<Received> Samples() {
        std::lock_guard<std::mutex> hold(lock_);
        return samples_;
    }
    std::vector<std::pair<LONG, LONG>> Connections() {
        std::lock_guard<std::mutex> hold(lock_);
        return connections_;
    }
    bool Connected() { return static_cast<CBasePin*>(GetPin(0))->IsConnected(); }

private:
    GUID major_;
    std::mutex lock_;
    std::vector<Received> samples_;
    std::vector<std::pair<LONG, LONG>> connections_;
};

// A capture renderer held by the test and added to the graph.
inline CaptureRenderer* AddCapture(IGraphBuilder* graph, const GUID& major, LPCWSTR name) {
    auto* capture = new CaptureRenderer(major);
    capture->AddRef();
    EXPECT_TRUE(SUCCEEDED(graph->AddFilter(capture, name)));
    return capture;
}

} // namespace graphtest
