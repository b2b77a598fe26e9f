/*
 * Connects pins, settles the allocator they share and passes samples from output to input. Connect
 * goes through AgreeMediaType to AttemptConnection, which checks the peer and the type, then calls
 * the peer's ReceiveConnection, where the same checks run from the other side. When the connecting
 * pin is an output, its CompleteConnect then chooses the allocator. After that Active commits the
 * buffers, GetDeliveryBuffer hands them out and Deliver calls the peer's Receive. Every failed
 * step runs BreakConnect, so that a later attempt starts afresh.
 */
#include "dshow/Allocator.h"
#include "dshow/BaseFilter.h"

#include <algorithm>
#include <cwchar>

// --- CBasePin --------------------------------------------------------------

CBasePin::CBasePin(const char* objectName, CBaseFilter* filter, CCritSec* lock, HRESULT*, LPCWSTR pinName,
                   PIN_DIRECTION direction)
    : CUnknown(objectName, nullptr), filter_(filter), m_pLock(lock), name_(pinName ? pinName : L""),
      direction_(direction) {}

CBasePin::~CBasePin() {
    if (connected_) connected_->Release();
}

HRESULT CBasePin::NonDelegatingQueryInterface(REFIID iid, void** object) {
    if (iid == IID_IPin || iid == IID_IUnknown) return GetInterface(static_cast<IPin*>(this), object);
    return CUnknown::NonDelegatingQueryInterface(iid, object);
}

// A pin lives as long as its filter.
ULONG CBasePin::NonDelegatingAddRef() {
    // References to a pin are counted on the filter, so holding a pin keeps the whole filter
    // alive, and releasing a pin never deletes the pin by itself.
    return filter_->AddRef();
}

ULONG CBasePin::NonDelegatingRelease() {
    return filter_->Release();
}

// A null type leaves the choice to this pin; a type with GUID_NULL fields narrows it.
HRESULT CBasePin::Connect(IPin* receivePin, const AM_MEDIA_TYPE* type) {
    if (!receivePin) return E_POINTER;
    CAutoLock hold(m_pLock);
    if (connected_) return VFW_E_ALREADY_CONNECTED;
    if (!IsStopped() && !canReconnectWhenActive_) return VFW_E_NOT_STOPPED;
    CMediaType wanted;
    if (type) wanted = *type;
    return AgreeMediaType(receivePin, type ? &wanted : nullptr);
}

// Tries the given type, or each of our types in order that matches what the
// caller fixed of it.
HRESULT CBasePin::AgreeMediaType(IPin* receivePin, const CMediaType* type) {
    // A type with all three GUIDs set is tried alone, with no fallback to this pin's own types.
    if (type && !(type->majortype == GUID_NULL) && !(type->subtype == GUID_NULL) &&
        !(type->formattype == GUID_NULL))
        return AttemptConnection(receivePin, type);
    HRESULT last = VFW_E_NO_ACCEPTABLE_TYPES;
    for (int i = 0;; ++i) {
        CMediaType candidate;
        HRESULT hr = GetMediaType(i, &candidate);
        if (hr != S_OK) break;
        // GUID_NULL in the caller's type matches anything: with only majortype given, candidates
        // of another major type are skipped and each subtype of the right one is tried.
        if (type && !(type->majortype == GUID_NULL) && !(type->majortype == candidate.majortype)) continue;
        if (type && !(type->subtype == GUID_NULL) && !(type->subtype == candidate.subtype)) continue;
        hr = AttemptConnection(receivePin, &candidate);
        if (SUCCEEDED(hr)) return hr;
        last = hr;
    }
    // The last failure is the one reported, but a plain refusal of the type becomes "no acceptable
    // types", because the whole list has been used up by now.
    return last == VFW_E_TYPE_NOT_ACCEPTED ? VFW_E_NO_ACCEPTABLE_TYPES : last;
}

HRESULT CBasePin::AttemptConnection(IPin* receivePin, const CMediaType* type) {
    HRESULT hr = CheckConnect(receivePin);
    if (FAILED(hr)) {
        // CheckConnect may already have stored something, as the output pin does with m_pInputPin,
        // so even this early failure has to be undone.
        BreakConnect();
        return hr;
    }
    hr = CheckMediaType(type);
    // Only S_OK accepts a type. S_FALSE is a success code but still a refusal, and is turned into
    // an error below.
    if (hr != S_OK) {
        BreakConnect();
        return FAILED(hr) ? hr : VFW_E_TYPE_NOT_ACCEPTED;
    }
    hr = SetMediaType(type);
    if (SUCCEEDED(hr)) {
        // Set before the peer is called, so that this pin already counts as connected during the
        // handshake and in CompleteConnect.
        connected_ = receivePin;
        connected_->AddRef();
        hr = receivePin->ReceiveConnection(this, type);
        if (SUCCEEDED(hr)) {
            hr = CompleteConnect(receivePin);
            if (SUCCEEDED(hr)) return hr;
            // The peer has accepted by now and holds a reference to this pin; without this call it
            // would stay connected to a pin that gave up.
            receivePin->Disconnect();
        }
        connected_->Release();
        connected_ = nullptr;
    }
    BreakConnect();
    return FAILED(hr) ? hr : VFW_E_TYPE_NOT_ACCEPTED;
}

// The accepting half of the handshake, called from the peer's AttemptConnection. A failure here
// leaves this pin unconnected, and the peer then drops its own side.
HRESULT CBasePin::ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* type) {
    if (!connector || !type) return E_POINTER;
    CAutoLock hold(m_pLock);
    if (connected_) return VFW_E_ALREADY_CONNECTED;
    if (!IsStopped() && !canReconnectWhenActive_) return VFW_E_NOT_STOPPED;
    HRESULT hr = CheckConnect(connector);
    if (FAILED(hr)) {
        BreakConnect();
        return hr;
    }
    CMediaType offered(*type);
    hr = CheckMediaType(&offered);
    if (hr != S_OK) {
        BreakConnect();
        // Whatever CheckMediaType answered, the connector sees this one code, which AgreeMediaType
        // recognises as a refusal of the type.
        return VFW_E_TYPE_NOT_ACCEPTED;
    }
    hr = SetMediaType(&offered);
    if (SUCCEEDED(hr)) {
        connected_ = connector;
        connected_->AddRef();
        hr = CompleteConnect(connector);
        if (SUCCEEDED(hr)) return S_OK;
        connected_->Release();
        connected_ = nullptr;
    }
    BreakConnect();
    return hr;
}

HRESULT CBasePin::Disconnect() {
    CAutoLock hold(m_pLock);
    if (!IsStopped() && !canReconnectWhenActive_) return VFW_E_NOT_STOPPED;
    return DisconnectInternal();
}

// Makes no check of the filter's state, unlike Disconnect, so the caller must know that breaking
// the connection is allowed now. An unconnected pin gives S_FALSE.
HRESULT CBasePin::DisconnectInternal() {
    CAutoLock hold(m_pLock);
    if (!connected_) return S_FALSE;
    // Must come before connected_ is cleared: CBaseRenderer::BreakConnect asks whether its pin is
    // connected and would otherwise reset nothing. If it fails, the connection stays as it was.
    HRESULT hr = BreakConnect();
    if (FAILED(hr)) return hr;
    connected_->Release();
    connected_ = nullptr;
    return S_OK;
}

HRESULT CBasePin::ConnectedTo(IPin** pin) {
    if (!pin) return E_POINTER;
    CAutoLock hold(m_pLock);
    *pin = connected_;
    // The caller's pointer has been set to null in this case, so it never keeps an old value.
    if (!connected_) return VFW_E_NOT_CONNECTED;
    connected_->AddRef();
    return S_OK;
}

HRESULT CBasePin::ConnectionMediaType(AM_MEDIA_TYPE* type) {
    if (!type) return E_POINTER;
    CAutoLock hold(m_pLock);
    if (!connected_) {
        // The caller's structure is filled even without a connection, so freeing it afterwards
        // does not touch uninitialised pointers.
        CMediaType empty;
        CopyMediaType(type, &empty);
        return VFW_E_NOT_CONNECTED;
    }
    return CopyMediaType(type, &m_mt) ? S_OK : E_OUTOFMEMORY;
}

HRESULT CBasePin::QueryPinInfo(PIN_INFO* info) {
    if (!info) return E_POINTER;
    info->pFilter = filter_;
    // pFilter is handed out with a reference that the caller must release.
    filter_->AddRef();
    info->dir = direction_;
    size_t n = std::min<size_t>(name_.size(), 127);
    std::wmemcpy(info->achName, name_.data(), n);
    info->achName[n] = L'\0';
    return S_OK;
}

HRESULT CBasePin::QueryDirection(PIN_DIRECTION* direction) {
    if (!direction) return E_POINTER;
    *direction = direction_;
    return S_OK;
}

HRESULT CBasePin::QueryAccept(const AM_MEDIA_TYPE* type) {
    if (!type) return E_POINTER;
    CMediaType offered(*type);
    HRESULT hr = CheckMediaType(&offered);
    // A refusal is S_FALSE, which SUCCEEDED lets through, so callers have to compare with S_OK.
    return hr == S_OK ? S_OK : S_FALSE;
}

HRESULT CBasePin::NewSegment(REFERENCE_TIME, REFERENCE_TIME, double) {
    return S_OK;
}

HRESULT CBasePin::SetMediaType(const CMediaType* type) {
    m_mt = *type;
    return S_OK;
}

HRESULT CBasePin::CheckConnect(IPin* pin) {
    PIN_DIRECTION other;
    HRESULT hr = pin->QueryDirection(&other);
    if (FAILED(hr)) return hr;
    // Two pins can join only if one is an input and the other an output.
    return other == direction_ ? VFW_E_INVALID_DIRECTION : S_OK;
}

HRESULT CBasePin::GetMediaType(int, CMediaType*) {
    // With no types offered, the loop in AgreeMediaType ends at i = 0; a pin that is to connect
    // without a complete type has to override this.
    return VFW_S_NO_MORE_ITEMS;
}

// --- CBaseInputPin ---------------------------------------------------------

CBaseInputPin::CBaseInputPin(const char* objectName, CBaseFilter* filter, CCritSec* lock, HRESULT* hr,
                             LPCWSTR pinName)
    : CBasePin(objectName, filter, lock, hr, pinName, PINDIR_INPUT) {}

CBaseInputPin::~CBaseInputPin() {
    if (m_pAllocator) m_pAllocator->Release();
}

HRESULT CBaseInputPin::NonDelegatingQueryInterface(REFIID iid, void** object) {
    if (iid == IID_IMemInputPin) return GetInterface(static_cast<IMemInputPin*>(this), object);
    return CBasePin::NonDelegatingQueryInterface(iid, object);
}

HRESULT CBaseInputPin::GetAllocator(IMemAllocator** allocator) {
    if (!allocator) return E_POINTER;
    CAutoLock hold(m_pLock);
    // The allocator is made on the first request and reused later. The pin keeps one reference in
    // m_pAllocator and the caller gets another.
    if (!m_pAllocator) {
        HRESULT hr = S_OK;
        auto* made = new CMemAllocator("input pin allocator", nullptr, &hr);
        made->NonDelegatingAddRef();
        m_pAllocator = made;
    }
    m_pAllocator->AddRef();
    *allocator = m_pAllocator;
    return S_OK;
}

// The input pin never writes into samples: a read-only allocator does as well.
HRESULT CBaseInputPin::NotifyAllocator(IMemAllocator* allocator, BOOL) {
    if (!allocator) return E_POINTER;
    CAutoLock hold(m_pLock);
    // The allocator may be the very one GetAllocator made, so it is referenced before the old
    // pointer is released.
    allocator->AddRef();
    if (m_pAllocator) m_pAllocator->Release();
    m_pAllocator = allocator;
    return S_OK;
}

// The answer during a flush is S_FALSE, a success code, so callers must test for S_OK. It is given
// before the stopped state is looked at.
HRESULT CBaseInputPin::CheckStreaming() {
    if (!IsConnected()) return VFW_E_NOT_CONNECTED;
    if (flushing_) return S_FALSE;
    if (IsStopped()) return VFW_E_WRONG_STATE;
    return S_OK;
}

// Only decides whether the sample may be taken and adopts a new format; playing or drawing it is
// left to the derived class or the renderer.
HRESULT CBaseInputPin::Receive(IMediaSample* sample) {
    if (!sample) return E_POINTER;
    HRESULT hr = CheckStreaming();
    if (hr != S_OK) return hr;
    AM_MEDIA_TYPE* changed = nullptr;
    // A sample carries a type only when the format changes with it. The returned structure belongs
    // to the caller, so it is copied and freed before any early return.
    if (sample->GetMediaType(&changed) == S_OK && changed) {
        CMediaType type(*changed);
        DeleteMediaType(changed);
        if (CheckMediaType(&type) != S_OK) return VFW_E_INVALIDMEDIATYPE;
        hr = SetMediaType(&type);
        if (FAILED(hr)) return hr;
    }
    return S_OK;
}

HRESULT CBaseInputPin::BeginFlush() {
    flushing_ = true;
    return S_OK;
}

HRESULT CBaseInputPin::EndFlush() {
    flushing_ = false;
    return S_OK;
}

HRESULT CBaseInputPin::BreakConnect() {
    CAutoLock hold(m_pLock);
    if (m_pAllocator) {
        // Decommit comes before Release, because others may still hold the allocator and must get
        // no more buffers from it.
        m_pAllocator->Decommit();
        m_pAllocator->Release();
        m_pAllocator = nullptr;
    }
    return S_OK;
}

// Stopping hands back every sample: an upstream pin waiting for one stops waiting.
HRESULT CBaseInputPin::Inactive() {
    // A stop in the middle of a flush must not leave the flag set, or CheckStreaming would turn
    // away the samples of the next start.
    flushing_ = false;
    CAutoLock hold(m_pLock);
    return m_pAllocator ? m_pAllocator->Decommit() : VFW_E_NO_ALLOCATOR;
}

// --- CBaseOutputPin --------------------------------------------------------

CBaseOutputPin::CBaseOutputPin(const char* objectName, CBaseFilter* filter, CCritSec* lock, HRESULT* hr,
                               LPCWSTR pinName)
    : CBasePin(objectName, filter, lock, hr, pinName, PINDIR_OUTPUT) {}

CBaseOutputPin::~CBaseOutputPin() {
    if (m_pAllocator) m_pAllocator->Release();
    if (m_pInputPin) m_pInputPin->Release();
}

// Besides the direction, the peer must offer IMemInputPin. The reference from the query is kept in
// m_pInputPin for DecideAllocator and Deliver until BreakConnect drops it.
HRESULT CBaseOutputPin::CheckConnect(IPin* pin) {
    HRESULT hr = CBasePin::CheckConnect(pin);
    if (FAILED(hr)) return hr;
    IMemInputPin* input = nullptr;
    hr = QueryInterfaceTo(pin, IID_IMemInputPin, &input);
    if (FAILED(hr)) return hr;
    if (m_pInputPin) m_pInputPin->Release();
    m_pInputPin = input;
    return S_OK;
}

// Runs after the peer has accepted, with m_pInputPin set by CheckConnect. If no allocator can be
// agreed, AttemptConnection disconnects the peer again.
HRESULT CBaseOutputPin::CompleteConnect(IPin*) {
    return DecideAllocator(m_pInputPin, &m_pAllocator);
}

HRESULT CBaseOutputPin::BreakConnect() {
    if (m_pAllocator) {
        m_pAllocator->Decommit();
        m_pAllocator->Release();
        m_pAllocator = nullptr;
    }
    if (m_pInputPin) {
        m_pInputPin->Release();
        m_pInputPin = nullptr;
    }
    return S_OK;
}

// Tries the input pin's allocator first and then a new one. An allocator counts as agreed only
// when DecideBufferSize and the peer's NotifyAllocator both succeed; otherwise *allocator ends up
// null.
HRESULT CBaseOutputPin::DecideAllocator(IMemInputPin* pin, IMemAllocator** allocator) {
    if (!pin) return VFW_E_NO_ALLOCATOR;
    if (*allocator) {
        (*allocator)->Release();
        *allocator = nullptr;
    }
    ALLOCATOR_PROPERTIES request{};
    HRESULT hr = pin->GetAllocator(allocator);
    if (SUCCEEDED(hr)) {
        hr = DecideBufferSize(*allocator, &request);
        // FALSE tells the input pin that the samples are not read-only.
        if (SUCCEEDED(hr)) hr = pin->NotifyAllocator(*allocator, FALSE);
        if (SUCCEEDED(hr)) return S_OK;
        (*allocator)->Release();
        *allocator = nullptr;
    }
    // The input pin's allocator will not do: offer one of our own.
    auto* own = new CMemAllocator("output pin allocator", nullptr, &hr);
    own->NonDelegatingAddRef();
    *allocator = own;
    // The first attempt may have changed the request, so the second starts again from zeros.
    request = ALLOCATOR_PROPERTIES{};
    hr = DecideBufferSize(*allocator, &request);
    if (SUCCEEDED(hr)) hr = pin->NotifyAllocator(*allocator, FALSE);
    if (SUCCEEDED(hr)) return S_OK;
    (*allocator)->Release();
    *allocator = nullptr;
    return hr;
}

HRESULT CBaseOutputPin::Active() {
    // GetBuffer hands out samples only from a committed allocator, so this has to happen before
    // streaming starts.
    return m_pAllocator ? m_pAllocator->Commit() : VFW_E_NO_ALLOCATOR;
}

HRESULT CBaseOutputPin::Inactive() {
    // Decommitting also ends a GetBuffer call that is waiting for a free sample, which lets the
    // streaming thread finish.
    return m_pAllocator ? m_pAllocator->Decommit() : VFW_E_NO_ALLOCATOR;
}

HRESULT CBaseOutputPin::GetDeliveryBuffer(IMediaSample** sample, REFERENCE_TIME* start, REFERENCE_TIME* end,
                                          DWORD flags) {
    return m_pAllocator ? m_pAllocator->GetBuffer(sample, start, end, flags) : VFW_E_NO_ALLOCATOR;
}

HRESULT CBaseOutputPin::Deliver(IMediaSample* sample) {
    // The peer's Receive runs on the calling thread, and a CBaseRenderer keeps it there until the
    // sample is due, which is what paces the source.
    return m_pInputPin ? m_pInputPin->Receive(sample) : VFW_E_NOT_CONNECTED;
}

HRESULT CBaseOutputPin::DeliverEndOfStream() {
    // End of stream and flushing are IPin calls, so they go to the connected pin and not to
    // m_pInputPin, which serves only the sample transport.
    IPin* peer = GetConnected();
    return peer ? peer->EndOfStream() : VFW_E_NOT_CONNECTED;
}

HRESULT CBaseOutputPin::DeliverBeginFlush() {
    IPin* peer = GetConnected();
    return peer ? peer->BeginFlush() : VFW_E_NOT_CONNECTED;
}

HRESULT CBaseOutputPin::DeliverEndFlush() {
    IPin* peer = GetConnected();
    return peer ? peer->EndFlush() : VFW_E_NOT_CONNECTED;
}
