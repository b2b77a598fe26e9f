/*
 * Drives a filter's stop, pause and run transitions and keeps its clock, graph link and name. Each
 * transition takes the filter's lock, calls the connected pins and then records the new m_State; a
 * run from stopped passes through Pause first, so the pins are activated before they are run.
 * JoinFilterGraph looks up the event sink through which NotifyEvent later reports. Pins are handed
 * out by an enumerator that walks GetPin by index.
 */
#include "dshow/Allocator.h"
#include "dshow/BaseFilter.h"

#include <algorithm>
#include <cwchar>

namespace {

// The target needs room for 128 characters: a name of 200 is cut to n = 127 and the terminator
// lands at target[127].
void copyName(WCHAR* target, const std::wstring& name) {
    size_t n = std::min<size_t>(name.size(), 127);
    std::wmemcpy(target, name.data(), n);
    target[n] = L'\0';
}

// Enumerates a filter's pins by index; holds the filter while it lives.
class CEnumPins : public CUnknown, public IEnumPins {
public:
    explicit CEnumPins(CBaseFilter* filter) : CUnknown("pin enumerator", nullptr), filter_(filter) {
        filter_->AddRef();
    }
    ~CEnumPins() override { filter_->Release(); }

    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override {
        if (iid == IID_IEnumPins || iid == IID_IUnknown) return GetInterface(static_cast<IEnumPins*>(this), object);
        return CUnknown::NonDelegatingQueryInterface(iid, object);
    }

    // Each pin returned carries a reference that the caller must release. With three pins and
    // position_ at 2, a request for two yields one pin, got = 1 and S_FALSE.
    HRESULT Next(ULONG count, IPin** pins, ULONG* fetched) override {
        if (!pins) return E_POINTER;
        ULONG got = 0;
        while (got < count && position_ < filter_->GetPinCount()) {
            CBasePin* pin = filter_->GetPin(position_++);
            // position_ has already moved on, so an index without a pin is passed over and not
            // counted in got.
            if (!pin) continue;
            pins[got] = pin;
            pin->AddRef();
            ++got;
        }
        if (fetched) *fetched = got;
        return got == count ? S_OK : S_FALSE;
    }
    // A skip past the end moves nothing: with three pins and position_ at 2, Skip(2) finds left =
    // 1 and returns S_FALSE with position_ still 2.
    HRESULT Skip(ULONG count) override {
        int left = filter_->GetPinCount() - position_;
        if (LONG(count) > left) return S_FALSE;
        position_ += int(count);
        return S_OK;
    }
    HRESULT Reset() override {
        position_ = 0;
        return S_OK;
    }

private:
    CBaseFilter* filter_;
    int position_ = 0;
};

} // namespace

// --- CBaseFilter -----------------------------------------------------------

CBaseFilter::CBaseFilter(const char* objectName, LPUNKNOWN outer, CCritSec* lock, REFCLSID clsid, HRESULT*)
    : CUnknown(objectName, outer), clsid_(clsid), lock_(lock) {}

// Only the clock is held by reference; graph_ and sink_ are borrowed, so they must not be released
// here.
CBaseFilter::~CBaseFilter() {
    if (m_pClock) m_pClock->Release();
}

HRESULT CBaseFilter::NonDelegatingQueryInterface(REFIID iid, void** object) {
    if (iid == IID_IBaseFilter || iid == IID_IMediaFilter || iid == IID_IPersist || iid == IID_IUnknown)
        return GetInterface(static_cast<IBaseFilter*>(this), object);
    return CUnknown::NonDelegatingQueryInterface(iid, object);
}

HRESULT CBaseFilter::GetClassID(CLSID* clsid) {
    if (!clsid) return E_POINTER;
    *clsid = clsid_;
    return S_OK;
}

HRESULT CBaseFilter::Stop() {
    CAutoLock hold(lock_);
    HRESULT result = S_OK;
    if (m_State != State_Stopped) {
        for (int i = 0; i < GetPinCount(); ++i) {
            CBasePin* pin = GetPin(i);
            if (pin && pin->IsConnected()) {
                HRESULT hr = pin->Inactive();
                // A failing pin does not end the loop, since the others must still be stopped. The
                // first failure is returned, yet the filter ends in State_Stopped.
                if (FAILED(hr) && SUCCEEDED(result)) result = hr;
            }
        }
    }
    m_State = State_Stopped;
    return result;
}

HRESULT CBaseFilter::Pause() {
    CAutoLock hold(lock_);
    // Pins are activated only when leaving the stopped state; going from running to paused changes
    // m_State alone. If a pin fails, m_State stays stopped.
    if (m_State == State_Stopped) {
        for (int i = 0; i < GetPinCount(); ++i) {
            CBasePin* pin = GetPin(i);
            if (pin && pin->IsConnected()) {
                HRESULT hr = pin->Active();
                if (FAILED(hr)) return hr;
            }
        }
    }
    m_State = State_Paused;
    return S_OK;
}

HRESULT CBaseFilter::Run(REFERENCE_TIME start) {
    CAutoLock hold(lock_);
    m_tStart = start;
    if (m_State == State_Stopped) {
        // Pause locks lock_ again while it is held here, so the lock must allow re-entry by the
        // same thread. It leaves m_State paused, which lets the block below run the pins.
        HRESULT hr = Pause();
        if (FAILED(hr)) return hr;
    }
    if (m_State != State_Running) {
        for (int i = 0; i < GetPinCount(); ++i) {
            CBasePin* pin = GetPin(i);
            if (pin && pin->IsConnected()) {
                HRESULT hr = pin->Run(start);
                if (FAILED(hr)) return hr;
            }
        }
    }
    m_State = State_Running;
    return S_OK;
}

HRESULT CBaseFilter::GetState(DWORD, FILTER_STATE* state) {
    if (!state) return E_POINTER;
    CAutoLock hold(lock_);
    *state = m_State;
    return S_OK;
}

HRESULT CBaseFilter::SetSyncSource(IReferenceClock* clock) {
    CAutoLock hold(lock_);
    // The new clock is referenced before the old one is released, so setting the same clock again
    // cannot destroy it in between.
    if (clock) clock->AddRef();
    if (m_pClock) m_pClock->Release();
    m_pClock = clock;
    return S_OK;
}

HRESULT CBaseFilter::GetSyncSource(IReferenceClock** clock) {
    if (!clock) return E_POINTER;
    CAutoLock hold(lock_);
    *clock = m_pClock;
    // The caller owns this reference. Without a clock the call still succeeds and hands back null.
    if (m_pClock) m_pClock->AddRef();
    return S_OK;
}

HRESULT CBaseFilter::EnumPins(IEnumPins** pins) {
    if (!pins) return E_POINTER;
    auto* e = new CEnumPins(this);
    return GetInterface(static_cast<IEnumPins*>(e), reinterpret_cast<void**>(pins));
}

HRESULT CBaseFilter::QueryFilterInfo(FILTER_INFO* info) {
    if (!info) return E_POINTER;
    CAutoLock hold(lock_);
    copyName(info->achName, name_);
    info->pGraph = graph_;
    // The caller of QueryFilterInfo must release pGraph when it is not null.
    if (graph_) graph_->AddRef();
    return S_OK;
}

HRESULT CBaseFilter::JoinFilterGraph(IFilterGraph* graph, LPCWSTR name) {
    CAutoLock hold(lock_);
    graph_ = graph;
    // Cleared first, so that leaving the graph, or joining one without an event sink, makes
    // NotifyEvent answer E_NOTIMPL and not call an earlier graph's sink.
    sink_ = nullptr;
    if (graph) {
        // The graph owns the filter: keep its event sink without a reference.
        IMediaEventSink* sink = nullptr;
        if (SUCCEEDED(QueryInterfaceTo(graph, IID_IMediaEventSink, &sink))) {
            sink_ = sink;
            sink->Release();
        }
    }
    name_ = name ? name : L"";
    return S_OK;
}

HRESULT CBaseFilter::NotifyEvent(LONG code, LONG_PTR param1, LONG_PTR param2) {
    IMediaEventSink* sink = sink_;
    if (!sink) return E_NOTIMPL;
    // EC_COMPLETE names the filter that completed, so the graph can count them.
    if (code == EC_COMPLETE && param2 == 0) param2 = reinterpret_cast<LONG_PTR>(static_cast<IBaseFilter*>(this));
    return sink->Notify(code, param1, param2);
}

bool CBaseFilter::IsStopped() {
    CAutoLock hold(lock_);
    return m_State == State_Stopped;
}
