/*
 * Holds one sample at a time until the clock reaches its start time, then renders it. The
 * streaming thread comes in through the pin's Receive and sleeps in WaitForRenderTime, while Run,
 * Pause, Stop and BeginFlush change the state from other threads and wake it. m_InterfaceLock
 * serialises state changes and rendering; waitLock_ guards pending_, eos_ and flushing_ and goes
 * with wake_. Where both are held, m_InterfaceLock is taken first, and it is never held during a
 * wait.
 */
#include "dshow/BaseRenderer.h"

#include <chrono>

// --- CRendererInputPin -----------------------------------------------------

CRendererInputPin::CRendererInputPin(CBaseRenderer* renderer, HRESULT* hr, LPCWSTR pinName)
    : CBaseInputPin("renderer input pin", renderer, renderer->InterfaceLock(), hr, pinName), m_pRenderer(renderer) {
    // A stream may change its format on the way: the upstream pin then
    // connects again while the renderer runs.
    SetReconnectWhenActive(true);
}

HRESULT CRendererInputPin::Receive(IMediaSample* sample) {
    return m_pRenderer->Receive(sample);
}

HRESULT CRendererInputPin::EndOfStream() {
    {
        CAutoLock hold(m_pLock);
        HRESULT hr = CheckStreaming();
        if (hr != S_OK) return hr;
    }
    return m_pRenderer->EndOfStream();
}

HRESULT CRendererInputPin::BeginFlush() {
    // The pin is closed first, so no new sample gets in while the renderer wakes the waiting one.
    // EndFlush goes the other way round and opens the pin last, once the renderer has reset its
    // state.
    CBaseInputPin::BeginFlush();
    return m_pRenderer->BeginFlush();
}

HRESULT CRendererInputPin::EndFlush() {
    HRESULT hr = m_pRenderer->EndFlush();
    CBaseInputPin::EndFlush();
    return hr;
}

HRESULT CRendererInputPin::CheckMediaType(const CMediaType* type) {
    return m_pRenderer->CheckMediaType(type);
}

HRESULT CRendererInputPin::SetMediaType(const CMediaType* type) {
    HRESULT hr = CBaseInputPin::SetMediaType(type);
    return FAILED(hr) ? hr : m_pRenderer->SetMediaType(type);
}

HRESULT CRendererInputPin::CompleteConnect(IPin* receivePin) {
    HRESULT hr = CBaseInputPin::CompleteConnect(receivePin);
    return FAILED(hr) ? hr : m_pRenderer->CompleteConnect(receivePin);
}

HRESULT CRendererInputPin::BreakConnect() {
    HRESULT hr = m_pRenderer->BreakConnect();
    // S_FALSE from the renderer means it had no connection to undo, as after a failed handshake.
    // The pin's allocator must be released then too, so only real failures stop here.
    return FAILED(hr) ? hr : CBaseInputPin::BreakConnect();
}

HRESULT CRendererInputPin::Active() {
    return m_pRenderer->Active();
}

HRESULT CRendererInputPin::Inactive() {
    // Decommits the allocator and clears the pin's flush flag; its result is dropped so that the
    // renderer is stopped whatever it says.
    CBaseInputPin::Inactive();
    return m_pRenderer->Inactive();
}

// --- CBaseRenderer ---------------------------------------------------------

CBaseRenderer::CBaseRenderer(REFCLSID clsid, const char* objectName, LPUNKNOWN outer, HRESULT* hr)
    : CBaseFilter(objectName, outer, &m_InterfaceLock, clsid, hr) {}

CBaseRenderer::~CBaseRenderer() {
    ClearPendingSample();
    // Only the pin made in GetPin is deleted. A derived class that set m_pInputPin itself keeps
    // ownership, and ownPin_ is not set by GetPin then.
    delete ownPin_;
}

CBasePin* CBaseRenderer::GetPin(int n) {
    if (n != 0) return nullptr;
    CAutoLock hold(&m_InterfaceLock);
    if (!m_pInputPin) {
        HRESULT hr = S_OK;
        ownPin_ = new CRendererInputPin(this, &hr, L"In");
        m_pInputPin = ownPin_;
    }
    return m_pInputPin;
}

void CBaseRenderer::SetStateAndWake(FILTER_STATE state) {
    // Changing the state under waitLock_ means a waiter cannot test the old state and then go to
    // sleep after the notification has passed.
    std::lock_guard<std::mutex> hold(waitLock_);
    m_State = state;
    wake_.notify_all();
}

bool CBaseRenderer::Cued() {
    bool connected = m_pInputPin && m_pInputPin->IsConnected();
    std::lock_guard<std::mutex> hold(waitLock_);
    // A pause is complete once a sample is held or the stream has ended. An unconnected pin will
    // receive nothing, so there is nothing to wait for.
    return !connected || pending_ || eos_;
}

HRESULT CBaseRenderer::Stop() {
    CAutoLock hold(&m_InterfaceLock);
    if (m_State == State_Stopped) return S_OK;
    // The state changes before the pin is deactivated, so a thread in WaitForRenderTime wakes,
    // sees the stop and gives up its sample.
    SetStateAndWake(State_Stopped);
    if (m_pInputPin && m_pInputPin->IsConnected()) m_pInputPin->Inactive();
    // Taken only now, because Inactive leads to ClearPendingSample, which locks the same
    // non-recursive mutex.
    std::lock_guard<std::mutex> wait(waitLock_);
    eos_ = eosDelivered_ = false;
    return S_OK;
}

HRESULT CBaseRenderer::Pause() {
    CAutoLock hold(&m_InterfaceLock);
    FILTER_STATE old = m_State;
    if (old == State_Stopped && m_pInputPin && m_pInputPin->IsConnected()) {
        // The pin is activated before the state changes, so a failure leaves the renderer stopped.
        HRESULT hr = m_pInputPin->Active();
        if (FAILED(hr)) return hr;
    }
    if (old != State_Paused) SetStateAndWake(State_Paused);
    // S_FALSE means the pause is under way but no sample has arrived; GetState can wait for it.
    return Cued() ? S_OK : S_FALSE;
}

HRESULT CBaseRenderer::Run(REFERENCE_TIME start) {
    CAutoLock hold(&m_InterfaceLock);
    if (m_State == State_Running) return S_OK;
    if (m_State == State_Stopped) {
        HRESULT hr = Pause();
        // Pause's S_FALSE is no failure, so running does not wait for a first sample.
        if (FAILED(hr)) return hr;
    }
    {
        std::lock_guard<std::mutex> wait(waitLock_);
        // Start time and state change under one lock, so a waiter never computes a due time from
        // the new state and an old start.
        m_tStart = start;
        m_State = State_Running;
        wake_.notify_all();
    }
    // Nothing will ever come through an unconnected pin: it is complete at once.
    if (!m_pInputPin || !m_pInputPin->IsConnected()) {
        NotifyEvent(EC_COMPLETE, S_OK, 0);
        return S_OK;
    }
    // The end may have come while paused; EndOfStream then only sets eos_ and leaves the report to
    // this call.
    SendEndOfStream();
    return S_OK;
}

HRESULT CBaseRenderer::GetState(DWORD milliseconds, FILTER_STATE* state) {
    if (!state) return E_POINTER;
    bool connected;
    {
        // Held only for this look at the pin. Keeping it during the wait would shut out Receive
        // and EndOfStream, which are what complete the pause.
        CAutoLock hold(&m_InterfaceLock);
        connected = m_pInputPin && m_pInputPin->IsConnected();
    }
    std::unique_lock<std::mutex> wait(waitLock_);
    auto complete = [&] { return m_State != State_Paused || !connected || pending_ || eos_; };
    if (milliseconds == INFINITE) {
        wake_.wait(wait, complete);
    } else {
        // A timeout of 0 just polls: a paused renderer still without a sample gives
        // VFW_S_STATE_INTERMEDIATE.
        wake_.wait_for(wait, std::chrono::milliseconds(milliseconds), complete);
    }
    *state = m_State;
    return complete() ? S_OK : VFW_S_STATE_INTERMEDIATE;
}

HRESULT CBaseRenderer::SetSyncSource(IReferenceClock* clock) {
    CAutoLock hold(&m_InterfaceLock);
    if (clock) clock->AddRef();
    IReferenceClock* old;
    {
        // WaitForRenderTime reads m_pClock under waitLock_, so the swap needs it too. The old
        // clock is released after unlocking, as that may run its destructor.
        std::lock_guard<std::mutex> wait(waitLock_);
        old = m_pClock;
        m_pClock = clock;
    }
    if (old) old->Release();
    return S_OK;
}

HRESULT CBaseRenderer::CompleteConnect(IPin*) {
    std::lock_guard<std::mutex> wait(waitLock_);
    eos_ = eosDelivered_ = false;
    return S_OK;
}

HRESULT CBaseRenderer::BreakConnect() {
    if (!m_pInputPin || !m_pInputPin->IsConnected()) return S_FALSE;
    if (m_State != State_Stopped && !m_pInputPin->CanReconnectWhenActive()) return VFW_E_NOT_STOPPED;
    std::lock_guard<std::mutex> wait(waitLock_);
    eos_ = eosDelivered_ = false;
    return S_OK;
}

HRESULT CBaseRenderer::Inactive() {
    ClearPendingSample();
    return S_OK;
}

HRESULT CBaseRenderer::Render(IMediaSample* sample) {
    return sample ? DoRenderSample(sample) : E_UNEXPECTED;
}

void CBaseRenderer::ClearPendingSample() {
    IMediaSample* sample;
    {
        std::lock_guard<std::mutex> wait(waitLock_);
        // Taking the pointer and clearing it in one step lets the streaming thread and Stop both
        // call this, with only one of them releasing the sample.
        sample = pending_;
        pending_ = nullptr;
    }
    if (sample) sample->Release();
}

// Returns S_OK when the sample is due and a failure when it was dropped, stopped or flushed. Each
// wake-up starts the checks again, so a pause followed by a run uses the new m_tStart.
HRESULT CBaseRenderer::WaitForRenderTime(IMediaSample* sample) {
    std::unique_lock<std::mutex> wait(waitLock_);
    for (;;) {
        if (pending_ != sample || flushing_ || m_State == State_Stopped) return VFW_E_STATE_CHANGED;
        if (m_State != State_Running) {
            wake_.wait(wait);
            continue;
        }
        REFERENCE_TIME start = 0, end = 0;
        // Without a clock or a time stamp there is nothing to wait for, and the sample is rendered
        // at once.
        if (!m_pClock || FAILED(sample->GetTime(&start, &end))) return S_OK;
        REFERENCE_TIME now = 0;
        m_pClock->GetTime(&now);
        REFERENCE_TIME due = m_tStart + start;
        if (now >= due) return S_OK;
        // Reference times count 100 ns units. With m_tStart 10000000 and start 400000 the sample
        // is due at 10400000; at 10380000 this waits 20009 / 10 = 2000 microseconds. Adding 9
        // rounds up, so a rest of 5 units waits 1 microsecond instead of spinning on 0.
        wake_.wait_for(wait, std::chrono::microseconds((due - now + 9) / 10));
    }
}

// Blocks the upstream thread until the sample has been rendered or dropped. A sample dropped by a
// stop or flush still returns S_OK.
HRESULT CBaseRenderer::Receive(IMediaSample* sample) {
    bool paused;
    {
        CAutoLock hold(&m_InterfaceLock);
        HRESULT hr = m_pInputPin->CheckReceive(sample);
        if (hr != S_OK) return hr;
        std::lock_guard<std::mutex> wait(waitLock_);
        if (eos_) return VFW_E_SAMPLE_REJECTED;
        // Only one sample may be in hand; a second call before the first has finished is refused.
        if (pending_) return E_UNEXPECTED;
        pending_ = sample;
        // This reference belongs to pending_ and is given back by ClearPendingSample.
        sample->AddRef();
        paused = m_State == State_Paused;
        wake_.notify_all();
    }
    if (paused) {
        PrepareRender();
        CAutoLock hold(&m_InterfaceLock);
        // The lock was free since the sample was stored, so a stop may have come in between. The
        // block ends before the wait below, or Run and Stop could never get in.
        if (m_State == State_Stopped) {
            ClearPendingSample();
            return S_OK;
        }
        CAutoLock render(&m_RendererLock);
        OnReceiveFirstSample(sample);
    }
    PrepareRender();
    if (FAILED(WaitForRenderTime(sample))) {
        ClearPendingSample();
        return S_OK;
    }
    PrepareRender();
    CAutoLock hold(&m_InterfaceLock);
    // A stop can still slip in between the end of the wait and taking the lock, so the state is
    // checked once more.
    if (m_State != State_Stopped) {
        CAutoLock render(&m_RendererLock);
        Render(sample);
    }
    ClearPendingSample();
    return S_OK;
}

HRESULT CBaseRenderer::EndOfStream() {
    CAutoLock hold(&m_InterfaceLock);
    if (m_State == State_Stopped) return S_OK;
    {
        std::lock_guard<std::mutex> wait(waitLock_);
        eos_ = true;
        wake_.notify_all();
    }
    // While paused only the flag is kept, which completes the pause; Run reports the end later.
    if (m_State == State_Running) SendEndOfStream();
    return S_OK;
}

// EC_COMPLETE once per run, after the last sample before the end is rendered.
void CBaseRenderer::SendEndOfStream() {
    {
        std::lock_guard<std::mutex> wait(waitLock_);
        if (!eos_ || eosDelivered_ || pending_) return;
        eosDelivered_ = true;
    }
    // Sent after waitLock_ is released, so a graph that calls back into the renderer does not
    // block on it. eosDelivered_ is already set and keeps a second caller from reporting again.
    NotifyEvent(EC_COMPLETE, S_OK, 0);
}

HRESULT CBaseRenderer::BeginFlush() {
    CAutoLock hold(&m_InterfaceLock);
    std::lock_guard<std::mutex> wait(waitLock_);
    // The waiting Receive sees the flag once woken and drops its sample.
    flushing_ = true;
    wake_.notify_all();
    return S_OK;
}

HRESULT CBaseRenderer::EndFlush() {
    CAutoLock hold(&m_InterfaceLock);
    std::lock_guard<std::mutex> wait(waitLock_);
    flushing_ = false;
    // An end seen before the flush no longer counts: samples are accepted again and the next end
    // is reported anew.
    eos_ = eosDelivered_ = false;
    return S_OK;
}

// --- CBaseVideoRenderer ----------------------------------------------------

CBaseVideoRenderer::CBaseVideoRenderer(REFCLSID clsid, const char* objectName, LPUNKNOWN outer, HRESULT* hr)
    : CBaseRenderer(clsid, objectName, outer, hr) {}

HRESULT CBaseVideoRenderer::NonDelegatingQueryInterface(REFIID iid, void** object) {
    if (iid == IID_IQualProp) return GetInterface(static_cast<IQualProp*>(this), object);
    return CBaseRenderer::NonDelegatingQueryInterface(iid, object);
}

HRESULT CBaseVideoRenderer::Render(IMediaSample* sample) {
    HRESULT hr = CBaseRenderer::Render(sample);
    // Anything but S_OK counts as not drawn, S_FALSE and a null sample included. Samples dropped
    // by a stop or flush never get here and are in neither count.
    ++(hr == S_OK ? drawn_ : notDrawn_);
    return hr;
}

HRESULT CBaseVideoRenderer::get_FramesDroppedInRenderer(int* frames) {
    if (!frames) return E_POINTER;
    *frames = notDrawn_;
    return S_OK;
}

HRESULT CBaseVideoRenderer::get_FramesDrawn(int* frames) {
    if (!frames) return E_POINTER;
    *frames = drawn_;
    return S_OK;
}
