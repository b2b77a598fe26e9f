#pragma once
// Base classes of filters and their pins: state changes, graph membership,
// events, connection and media-type agreement, and sample delivery through
// allocators.
#include "dshow/ComObject.h"
#include "dshow/Interfaces.h"

#include <atomic>
#include <string>

class CBasePin;

// A filter: the derived class supplies its pins and its lock. Its reference
// count is the count of the filter and all its pins.
class CBaseFilter : public CUnknown, public IBaseFilter {
public:
    CBaseFilter(const char* objectName, LPUNKNOWN outer, CCritSec* lock, REFCLSID clsid, HRESULT* hr = nullptr);
    ~CBaseFilter() override;

    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override;

    // IPersist
    HRESULT GetClassID(CLSID* clsid) override;
    // IMediaFilter: Pause activates the connected pins, Stop deactivates them.
    HRESULT Stop() override;
    HRESULT Pause() override;
    HRESULT Run(REFERENCE_TIME start) override;
    HRESULT GetState(DWORD milliseconds, FILTER_STATE* state) override;
    HRESULT SetSyncSource(IReferenceClock* clock) override;
    HRESULT GetSyncSource(IReferenceClock** clock) override;
    // IBaseFilter
    HRESULT EnumPins(IEnumPins** pins) override;
    HRESULT QueryFilterInfo(FILTER_INFO* info) override;
    HRESULT JoinFilterGraph(IFilterGraph* graph, LPCWSTR name) override;

    virtual int GetPinCount() = 0;
    virtual CBasePin* GetPin(int n) = 0;
    // Registration data; filters that are never registered have none.
    virtual const AMOVIESETUP_FILTER* GetSetupData() { return nullptr; }

    // Sends the event to the graph; nothing when the filter is in no graph.
    HRESULT NotifyEvent(LONG code, LONG_PTR param1, LONG_PTR param2);

    bool IsStopped();
    CCritSec* FilterLock() const { return lock_; }
    // This filter as an IUnknown, for the objects aggregated into it.
    LPUNKNOWN FilterUnknown() { return static_cast<IBaseFilter*>(this); }

protected:
    FILTER_STATE m_State = State_Stopped;
    IReferenceClock* m_pClock = nullptr;  // referenced
    REFERENCE_TIME m_tStart = 0;

private:
    CLSID clsid_;
    CCritSec* lock_;
    std::wstring name_;
    IFilterGraph* graph_ = nullptr;      // not referenced: the graph owns the filter
    IMediaEventSink* sink_ = nullptr;    // not referenced
};

// A pin: reference counted with its filter. The connection operations take
// the filter's lock.
class CBasePin : public CUnknown, public IPin {
public:
    CBasePin(const char* objectName, CBaseFilter* filter, CCritSec* lock, HRESULT* hr, LPCWSTR pinName,
             PIN_DIRECTION direction);
    ~CBasePin() override;

    HRESULT QueryInterface(REFIID iid, void** object) override { return NonDelegatingQueryInterface(iid, object); }
    ULONG AddRef() override { return NonDelegatingAddRef(); }
    ULONG Release() override { return NonDelegatingRelease(); }
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override;
    ULONG NonDelegatingAddRef() override;
    ULONG NonDelegatingRelease() override;

    // IPin
    HRESULT Connect(IPin* receivePin, const AM_MEDIA_TYPE* type) override;
    HRESULT ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* type) override;
    HRESULT Disconnect() override;
    HRESULT ConnectedTo(IPin** pin) override;
    HRESULT ConnectionMediaType(AM_MEDIA_TYPE* type) override;
    HRESULT QueryPinInfo(PIN_INFO* info) override;
    HRESULT QueryDirection(PIN_DIRECTION* direction) override;
    HRESULT QueryAccept(const AM_MEDIA_TYPE* type) override;
    HRESULT EndOfStream() override { return S_OK; }
    HRESULT NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;

    // What the derived pins decide.
    virtual HRESULT CheckMediaType(const CMediaType* type) = 0;
    virtual HRESULT SetMediaType(const CMediaType* type);
    virtual HRESULT CheckConnect(IPin* pin);
    virtual HRESULT BreakConnect() { return S_OK; }
    virtual HRESULT CompleteConnect(IPin*) { return S_OK; }
    // The pin's preferred types in order; VFW_S_NO_MORE_ITEMS past the last.
    virtual HRESULT GetMediaType(int position, CMediaType* type);
    // Called by the filter as it leaves and enters the stopped state.
    virtual HRESULT Active() { return S_OK; }
    virtual HRESULT Inactive() { return S_OK; }
    virtual HRESULT Run(REFERENCE_TIME) { return S_OK; }

    bool IsConnected() const { return connected_ != nullptr; }
    IPin* GetConnected() const { return connected_; }
    bool IsStopped() const { return filter_->IsStopped(); }
    const CMediaType& CurrentMediaType() const { return m_mt; }
    // A pin that may be disconnected and connected again while its filter
    // runs (a stream that changes its format on the way).
    bool CanReconnectWhenActive() const { return canReconnectWhenActive_; }
    void SetReconnectWhenActive(bool can) { canReconnectWhenActive_ = can; }
    // Drops the connection (BreakConnect first); S_FALSE when there was none.
    HRESULT DisconnectInternal();

protected:
    CBaseFilter* filter_;
    CCritSec* m_pLock;
    CMediaType m_mt;

private:
    HRESULT AgreeMediaType(IPin* receivePin, const CMediaType* type);
    HRESULT AttemptConnection(IPin* receivePin, const CMediaType* type);

    std::wstring name_;
    PIN_DIRECTION direction_;
    IPin* connected_ = nullptr;  // referenced
    bool canReconnectWhenActive_ = false;
};

// An input pin that takes samples through IMemInputPin.
class CBaseInputPin : public CBasePin, public IMemInputPin {
public:
    CBaseInputPin(const char* objectName, CBaseFilter* filter, CCritSec* lock, HRESULT* hr, LPCWSTR pinName);
    ~CBaseInputPin() override;

    HRESULT QueryInterface(REFIID iid, void** object) override { return NonDelegatingQueryInterface(iid, object); }
    ULONG AddRef() override { return NonDelegatingAddRef(); }
    ULONG Release() override { return NonDelegatingRelease(); }
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override;

    // IMemInputPin. GetAllocator makes a memory allocator when there is none.
    HRESULT GetAllocator(IMemAllocator** allocator) override;
    HRESULT NotifyAllocator(IMemAllocator* allocator, BOOL readOnly) override;
    HRESULT GetAllocatorRequirements(ALLOCATOR_PROPERTIES*) override { return E_NOTIMPL; }
    // The checks every derived Receive starts with: S_OK to go on, S_FALSE
    // while flushing, an error when the pin cannot take samples; a sample
    // carrying a new type is checked and the type set.
    HRESULT Receive(IMediaSample* sample) override;
    HRESULT ReceiveCanBlock() override { return S_OK; }

    HRESULT BeginFlush() override;
    HRESULT EndFlush() override;
    HRESULT BreakConnect() override;
    HRESULT Inactive() override;

protected:
    HRESULT CheckStreaming();

    IMemAllocator* m_pAllocator = nullptr;  // referenced

private:
    std::atomic<bool> flushing_{false};
};

// An output pin that delivers samples from the allocator it agreed with the
// input pin it connects to.
class CBaseOutputPin : public CBasePin {
public:
    CBaseOutputPin(const char* objectName, CBaseFilter* filter, CCritSec* lock, HRESULT* hr, LPCWSTR pinName);
    ~CBaseOutputPin() override;

    HRESULT CheckConnect(IPin* pin) override;
    HRESULT CompleteConnect(IPin* receivePin) override;
    HRESULT BreakConnect() override;
    // Commits and decommits the allocator.
    HRESULT Active() override;
    HRESULT Inactive() override;

    HRESULT EndOfStream() override { return E_UNEXPECTED; }
    HRESULT BeginFlush() override { return E_UNEXPECTED; }
    HRESULT EndFlush() override { return E_UNEXPECTED; }

    // Sets the allocator's buffer count and size for the agreed type.
    virtual HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) = 0;

    HRESULT GetDeliveryBuffer(IMediaSample** sample, REFERENCE_TIME* start, REFERENCE_TIME* end, DWORD flags);
    HRESULT Deliver(IMediaSample* sample);
    HRESULT DeliverEndOfStream();
    HRESULT DeliverBeginFlush();
    HRESULT DeliverEndFlush();

protected:
    // The input pin's allocator, or a memory allocator of our own.
    HRESULT DecideAllocator(IMemInputPin* pin, IMemAllocator** allocator);

    IMemAllocator* m_pAllocator = nullptr;  // referenced
    IMemInputPin* m_pInputPin = nullptr;    // referenced
};
