#pragma once
// The base renderer: one input pin whose samples are held until the graph's
// clock reaches their start time and then rendered. While the filter is paused
// a sample that arrives is shown as the first sample and held until the filter
// runs; end of stream becomes EC_COMPLETE once the filter runs and has
// rendered everything before it.
#include "dshow/BaseFilter.h"

#include <condition_variable>
#include <mutex>

class CBaseRenderer;

// Forwards its connection, state and stream calls to the renderer.
class CRendererInputPin : public CBaseInputPin {
public:
    CRendererInputPin(CBaseRenderer* renderer, HRESULT* hr, LPCWSTR pinName);

    HRESULT Receive(IMediaSample* sample) override;
    HRESULT EndOfStream() override;
    HRESULT BeginFlush() override;
    HRESULT EndFlush() override;

    HRESULT CheckMediaType(const CMediaType* type) override;
    HRESULT SetMediaType(const CMediaType* type) override;
    HRESULT CompleteConnect(IPin* receivePin) override;
    HRESULT BreakConnect() override;
    HRESULT Active() override;
    HRESULT Inactive() override;

    // The base input pin's checks, for the renderer's Receive.
    HRESULT CheckReceive(IMediaSample* sample) { return CBaseInputPin::Receive(sample); }

protected:
    CBaseRenderer* m_pRenderer;
};

class CBaseRenderer : public CBaseFilter {
public:
    CBaseRenderer(REFCLSID clsid, const char* objectName, LPUNKNOWN outer, HRESULT* hr);
    ~CBaseRenderer() override;

    HRESULT Stop() override;
    HRESULT Pause() override;
    HRESULT Run(REFERENCE_TIME start) override;
    // Paused and connected, the transition completes with the first sample or
    // the end of the stream; until then the wait may end in VFW_S_STATE_INTERMEDIATE.
    HRESULT GetState(DWORD milliseconds, FILTER_STATE* state) override;
    HRESULT SetSyncSource(IReferenceClock* clock) override;

    int GetPinCount() override { return 1; }
    // The derived class's pin when it set m_pInputPin, else one of our own named "In".
    CBasePin* GetPin(int n) override;

    // What a renderer decides.
    virtual HRESULT CheckMediaType(const CMediaType* type) = 0;
    virtual HRESULT DoRenderSample(IMediaSample* sample) = 0;
    virtual HRESULT SetMediaType(const CMediaType*) { return S_OK; }
    virtual HRESULT CompleteConnect(IPin* receivePin);
    virtual HRESULT BreakConnect();
    // Called with the interface and sample locks held.
    virtual void OnReceiveFirstSample(IMediaSample*) {}
    // Called before each wait for a sample's time and before rendering it.
    virtual void PrepareRender() {}
    virtual HRESULT Active() { return S_OK; }
    virtual HRESULT Inactive();
    // Renders one sample: DoRenderSample's result.
    virtual HRESULT Render(IMediaSample* sample);

    // The streaming calls of the input pin.
    virtual HRESULT Receive(IMediaSample* sample);
    virtual HRESULT EndOfStream();
    virtual HRESULT BeginFlush();
    virtual HRESULT EndFlush();

    CCritSec* InterfaceLock() { return &m_InterfaceLock; }

protected:
    CCritSec m_InterfaceLock;  // state and connection
    CCritSec m_RendererLock;   // the sample being rendered
    CRendererInputPin* m_pInputPin = nullptr;

private:
    // Waits until the held sample is due; fails when the wait is given up.
    HRESULT WaitForRenderTime(IMediaSample* sample);
    void ClearPendingSample();
    void SetStateAndWake(FILTER_STATE state);
    void SendEndOfStream();
    bool Cued();

    CRendererInputPin* ownPin_ = nullptr;
    // Guards the fields below and the state the streaming thread waits on;
    // state changes take it after the interface lock.
    std::mutex waitLock_;
    std::condition_variable wake_;
    IMediaSample* pending_ = nullptr;  // referenced
    bool eos_ = false;
    bool eosDelivered_ = false;
    bool flushing_ = false;
};

// A video renderer counts what it drew and what it did not since it was made:
// a sample counts as drawn when DoRenderSample answers S_OK.
class CBaseVideoRenderer : public CBaseRenderer, public IQualProp {
public:
    CBaseVideoRenderer(REFCLSID clsid, const char* objectName, LPUNKNOWN outer, HRESULT* hr);

    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override;
    HRESULT Render(IMediaSample* sample) override;

    HRESULT get_FramesDroppedInRenderer(int* frames) override;
    HRESULT get_FramesDrawn(int* frames) override;

private:
    std::atomic<int> drawn_{0};
    std::atomic<int> notDrawn_{0};
};
