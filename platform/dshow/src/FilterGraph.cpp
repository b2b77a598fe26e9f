/*
 * Builds a playback graph and drives its filters as one object. RenderFile turns a file into a
 * source filter and connects each of its pins to a free input, with a default renderer for sound
 * left over. Run pauses the filters so that they cue, then starts them all against one clock time.
 * Filters and state are guarded by lock_, the stream time by timeLock_ and events by eventLock_,
 * so streaming threads can post events without waiting for a state change. Window and picture
 * calls are forwarded to a filter that supports them.
 */
#include "FilterGraph.h"

#include "AudioRenderer.h"
#include "FileSource.h"
#include "dshow/BaseFilter.h"
#include "platwin/PathResolver.h"
#include "platwin/WinWindow.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <type_traits>
#include <vector>

namespace dshow {

namespace {

// How long a run waits for each filter to cue its first sample.
constexpr DWORD kCueWaitMs = 10000;
// Running starts this far after the command, so every filter starts on time.
constexpr REFERENCE_TIME kRunDelay = 100000;

// The graph's clock: the monotonic system clock.
class SystemClock : public CUnknown, public IReferenceClock {
public:
    SystemClock() : CUnknown("system clock", nullptr) {}

    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override {
        if (iid == IID_IReferenceClock || iid == IID_IUnknown)
            return GetInterface(static_cast<IReferenceClock*>(this), object);
        return CUnknown::NonDelegatingQueryInterface(iid, object);
    }

    HRESULT GetTime(REFERENCE_TIME* time) override {
        if (!time) return E_POINTER;
        // A steady clock does not jump when the system time is set. The count is cut to units of
        // 100 ns: 1234567 ns gives 12345.
        auto now = std::chrono::steady_clock::now().time_since_epoch();
        *time = std::chrono::duration_cast<std::chrono::nanoseconds>(now).count() / 100;
        return S_OK;
    }
};

std::string toUtf8(LPCWSTR text) {
    // Each wide character is encoded alone, as one code point of one to four bytes; the text must
    // end in a null.
    std::string out;
    for (; *text; ++text) {
        auto c = uint32_t(*text);
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            // U+00E9, for example, becomes C3 A9: the top bits give 3 and the low six give 0x29.
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            // U+20AC becomes E2 82 AC.
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xF0 | ((c >> 18) & 0x07));
            out += char(0x80 | ((c >> 12) & 0x3F));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// The filter's pins, referenced.
std::vector<IPin*> pinsOf(IBaseFilter* filter) {
    std::vector<IPin*> pins;
    IEnumPins* e = nullptr;
    // A filter that cannot list its pins is treated as having none. Otherwise each pin in the
    // result carries a reference that the caller drops with releaseAll.
    if (FAILED(filter->EnumPins(&e))) return pins;
    IPin* pin = nullptr;
    while (e->Next(1, &pin, nullptr) == S_OK) pins.push_back(pin);
    e->Release();
    return pins;
}

void releaseAll(std::vector<IPin*>& pins) {
    for (IPin* pin : pins) pin->Release();
    pins.clear();
}

bool isConnected(IPin* pin) {
    IPin* peer = nullptr;
    if (pin->ConnectedTo(&peer) != S_OK) return false;
    // ConnectedTo hands out a reference, and only the fact of the connection is wanted here.
    peer->Release();
    return true;
}

PIN_DIRECTION directionOf(IPin* pin) {
    // Stands as the answer when the pin does not report a direction.
    PIN_DIRECTION d = PINDIR_INPUT;
    pin->QueryDirection(&d);
    return d;
}

struct Event {
    LONG code;
    LONG_PTR param1;
    LONG_PTR param2;
};

class FilterGraph : public CUnknown,
                    public IGraphBuilder,
                    public IMediaControl,
                    public IMediaEventEx,
                    public IMediaEventSink,
                    public IVideoWindow,
                    public IBasicVideo,
                    public IMediaPosition,
                    public IMediaSeeking {
public:
    // A new object starts without references, so the graph takes the clock's first one here and
    // drops it in the destructor.
    FilterGraph() : CUnknown("filter graph", nullptr), clock_(new SystemClock) { clock_->AddRef(); }
    ~FilterGraph() override;

    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override;

    // IFilterGraph, IGraphBuilder
    HRESULT AddFilter(IBaseFilter* filter, LPCWSTR name) override;
    HRESULT RemoveFilter(IBaseFilter* filter) override;
    HRESULT FindFilterByName(LPCWSTR name, IBaseFilter** filter) override;
    HRESULT ConnectDirect(IPin* output, IPin* input, const AM_MEDIA_TYPE* type) override;
    HRESULT Disconnect(IPin* pin) override;
    HRESULT RenderFile(LPCWSTR file, LPCWSTR playList) override;

    // IMediaControl
    HRESULT Run() override;
    HRESULT Pause() override;
    HRESULT Stop() override;
    HRESULT GetState(LONG milliseconds, OAFilterState* state) override;

    // IMediaEventEx, IMediaEventSink
    HRESULT GetEvent(LONG* code, LONG_PTR* param1, LONG_PTR* param2, LONG milliseconds) override;
    // Parameters are queued as plain values and nothing is allocated for them, so there is nothing
    // to free.
    HRESULT FreeEventParams(LONG, LONG_PTR, LONG_PTR) override { return S_OK; }
    HRESULT SetNotifyWindow(OAHWND window, LONG message, LONG_PTR instanceData) override;
    HRESULT Notify(LONG code, LONG_PTR param1, LONG_PTR param2) override;

    // IVideoWindow and IBasicVideo: the first filter in the graph that has them.
    HRESULT put_Caption(LPCWSTR c) override { return video<IVideoWindow>([&](auto* v) { return v->put_Caption(c); }); }
    HRESULT get_Caption(WCHAR* c, LONG n) override {
        return video<IVideoWindow>([&](auto* v) { return v->get_Caption(c, n); });
    }
    HRESULT put_WindowStyle(LONG s) override {
        return video<IVideoWindow>([&](auto* v) { return v->put_WindowStyle(s); });
    }
    HRESULT get_WindowStyle(LONG* s) override {
        return video<IVideoWindow>([&](auto* v) { return v->get_WindowStyle(s); });
    }
    HRESULT put_Visible(LONG s) override { return video<IVideoWindow>([&](auto* v) { return v->put_Visible(s); }); }
    HRESULT get_Visible(LONG* s) override { return video<IVideoWindow>([&](auto* v) { return v->get_Visible(s); }); }
    HRESULT put_Owner(OAHWND o) override { return video<IVideoWindow>([&](auto* v) { return v->put_Owner(o); }); }
    HRESULT get_Owner(OAHWND* o) override { return video<IVideoWindow>([&](auto* v) { return v->get_Owner(o); }); }
    HRESULT put_MessageDrain(OAHWND d) override {
        return video<IVideoWindow>([&](auto* v) { return v->put_MessageDrain(d); });
    }
    HRESULT get_MessageDrain(OAHWND* d) override {
        return video<IVideoWindow>([&](auto* v) { return v->get_MessageDrain(d); });
    }
    HRESULT SetWindowPosition(LONG l, LONG t, LONG w, LONG h) override {
        return video<IVideoWindow>([&](auto* v) { return v->SetWindowPosition(l, t, w, h); });
    }
    HRESULT GetWindowPosition(LONG* l, LONG* t, LONG* w, LONG* h) override {
        return video<IVideoWindow>([&](auto* v) { return v->GetWindowPosition(l, t, w, h); });
    }
    HRESULT get_SourceWidth(LONG* w) override { return video<IBasicVideo>([&](auto* v) { return v->get_SourceWidth(w); }); }
    HRESULT get_SourceHeight(LONG* h) override {
        return video<IBasicVideo>([&](auto* v) { return v->get_SourceHeight(h); });
    }
    HRESULT get_VideoWidth(LONG* w) override { return video<IBasicVideo>([&](auto* v) { return v->get_VideoWidth(w); }); }
    HRESULT get_VideoHeight(LONG* h) override {
        return video<IBasicVideo>([&](auto* v) { return v->get_VideoHeight(h); });
    }
    HRESULT SetSourcePosition(LONG l, LONG t, LONG w, LONG h) override {
        return video<IBasicVideo>([&](auto* v) { return v->SetSourcePosition(l, t, w, h); });
    }
    HRESULT GetSourcePosition(LONG* l, LONG* t, LONG* w, LONG* h) override {
        return video<IBasicVideo>([&](auto* v) { return v->GetSourcePosition(l, t, w, h); });
    }
    HRESULT SetDefaultSourcePosition() override {
        return video<IBasicVideo>([&](auto* v) { return v->SetDefaultSourcePosition(); });
    }
    HRESULT IsUsingDefaultSource() override {
        return video<IBasicVideo>([&](auto* v) { return v->IsUsingDefaultSource(); });
    }
    HRESULT SetDestinationPosition(LONG l, LONG t, LONG w, LONG h) override {
        return video<IBasicVideo>([&](auto* v) { return v->SetDestinationPosition(l, t, w, h); });
    }
    HRESULT GetDestinationPosition(LONG* l, LONG* t, LONG* w, LONG* h) override {
        return video<IBasicVideo>([&](auto* v) { return v->GetDestinationPosition(l, t, w, h); });
    }
    HRESULT SetDefaultDestinationPosition() override {
        return video<IBasicVideo>([&](auto* v) { return v->SetDefaultDestinationPosition(); });
    }
    HRESULT IsUsingDefaultDestination() override {
        return video<IBasicVideo>([&](auto* v) { return v->IsUsingDefaultDestination(); });
    }
    HRESULT GetCurrentImage(LONG* n, LONG* image) override {
        return video<IBasicVideo>([&](auto* v) { return v->GetCurrentImage(n, image); });
    }

    // IMediaPosition, IMediaSeeking
    HRESULT get_Duration(REFTIME* length) override;
    HRESULT get_CurrentPosition(REFTIME* position) override;
    HRESULT get_StopTime(REFTIME* stop) override;
    HRESULT put_StopTime(REFTIME stop) override;
    HRESULT GetDuration(LONGLONG* duration) override;
    HRESULT GetCurrentPosition(LONGLONG* position) override;
    HRESULT GetStopPosition(LONGLONG* stop) override;

private:
    struct Entry {
        IBaseFilter* filter;  // referenced
        std::wstring name;
        // Null for filters added from outside; put_StopTime uses it to find the sources that need
        // the new time.
        FileSource* source;   // the same filter when the graph made it from a file
    };

    IFilterGraph* AsGraph() { return static_cast<IGraphBuilder*>(this); }
    template <class I, class F>
    HRESULT video(F call);
    // Renderers (no output pin) first, so that no upstream thread is left
    // waiting on a filter that has already changed state.
    std::vector<IBaseFilter*> Ordered();
    bool HasOutputPins(IBaseFilter* filter);
    HRESULT StopLocked();
    HRESULT PauseLocked();
    void DisconnectFilter(IBaseFilter* filter);
    void RemoveLocked(IBaseFilter* filter);
    bool ConnectToGraph(IPin* output, IBaseFilter* except);
    bool RenderWithDefault(IPin* output);
    void ExpectCompletion();
    void QueueEvent(LONG code, LONG_PTR param1, LONG_PTR param2);
    REFERENCE_TIME PositionNow();

    // Taken again by methods that already hold it, such as RenderFile calling AddFilter, so it has
    // to be recursive.
    CCritSec lock_;  // filters, state, rendering
    std::vector<Entry> filters_;
    IReferenceClock* clock_;
    FILTER_STATE state_ = State_Stopped;
    REFERENCE_TIME duration_ = 0;
    // INT64_MAX means that no stop time was set; the getters then report the duration.
    REFERENCE_TIME stopTime_ = INT64_MAX;

    std::mutex timeLock_;  // the stream time; read from streaming threads
    bool running_ = false;
    // The clock time at which the stream time is zero; meaningful only while running_ is set.
    REFERENCE_TIME start_ = 0;
    // The position reported while not running, and the point from which Run resumes.
    REFERENCE_TIME heldPosition_ = 0;

    std::mutex eventLock_;  // events, their window and completion; any thread
    std::condition_variable eventArrived_;
    std::deque<Event> events_;
    HWND notifyWindow_ = nullptr;
    UINT notifyMessage_ = 0;
    LONG_PTR notifyInstance_ = 0;
    // Filter addresses used only for comparison with the sender in EC_COMPLETE, so they hold no
    // references.
    std::vector<LONG_PTR> expected_;
    std::vector<LONG_PTR> completed_;
    bool completeSent_ = false;
};

FilterGraph::~FilterGraph() {
    CAutoLock hold(&lock_);
    StopLocked();
    // All connections go before the first filter is released, while the filters at both ends are
    // still alive.
    for (Entry& e : filters_) DisconnectFilter(e.filter);
    for (Entry& e : filters_) {
        // Others may hold references to a filter and keep it alive, so it must forget the clock
        // and this graph before they go.
        e.filter->SetSyncSource(nullptr);
        e.filter->JoinFilterGraph(nullptr, nullptr);
        e.filter->Release();
    }
    filters_.clear();
    clock_->Release();
}

HRESULT FilterGraph::NonDelegatingQueryInterface(REFIID iid, void** object) {
    // IUnknown must give the same pointer each time, since COM compares it to tell objects apart;
    // with several interface bases one of them has to be fixed for it.
    if (iid == IID_IUnknown || iid == IID_IGraphBuilder) return GetInterface(static_cast<IGraphBuilder*>(this), object);
    if (iid == IID_IFilterGraph) return GetInterface(AsGraph(), object);
    if (iid == IID_IMediaControl) return GetInterface(static_cast<IMediaControl*>(this), object);
    if (iid == IID_IMediaEventEx) return GetInterface(static_cast<IMediaEventEx*>(this), object);
    if (iid == IID_IMediaEvent) return GetInterface(static_cast<IMediaEvent*>(static_cast<IMediaEventEx*>(this)), object);
    if (iid == IID_IMediaEventSink) return GetInterface(static_cast<IMediaEventSink*>(this), object);
    if (iid == IID_IVideoWindow) return GetInterface(static_cast<IVideoWindow*>(this), object);
    if (iid == IID_IBasicVideo) return GetInterface(static_cast<IBasicVideo*>(this), object);
    if (iid == IID_IMediaPosition) return GetInterface(static_cast<IMediaPosition*>(this), object);
    if (iid == IID_IMediaSeeking) return GetInterface(static_cast<IMediaSeeking*>(this), object);
    return CUnknown::NonDelegatingQueryInterface(iid, object);
}

// Tries the filters in the order they were added. The first that has the interface decides the
// outcome: its result is returned even when it is a failure, and later filters are not asked. The
// lock is held during the call, so the filter cannot be removed meanwhile. Without such a filter
// the result is E_NOINTERFACE.
template <class I, class F>
HRESULT FilterGraph::video(F call) {
    // Anything but IVideoWindow gets the IBasicVideo id, so forwarding a third interface needs a
    // case of its own here.
    const IID& iid = std::is_same_v<I, IVideoWindow> ? IID_IVideoWindow : IID_IBasicVideo;
    CAutoLock hold(&lock_);
    for (Entry& e : filters_) {
        I* face = nullptr;
        if (FAILED(QueryInterfaceTo(e.filter, iid, &face))) continue;
        HRESULT hr = call(face);
        face->Release();
        return hr;
    }
    return E_NOINTERFACE;
}

// --- Filters and connections -----------------------------------------------

HRESULT FilterGraph::AddFilter(IBaseFilter* filter, LPCWSTR name) {
    if (!filter) return E_POINTER;
    CAutoLock hold(&lock_);
    for (Entry& e : filters_)
        if (e.filter == filter) return E_INVALIDARG;
    // A null name becomes the empty string and goes through the same test for duplicates.
    std::wstring unique = name ? name : L"";
    HRESULT result = S_OK;
    auto taken = [&](const std::wstring& n) {
        return std::any_of(filters_.begin(), filters_.end(), [&](const Entry& e) { return e.name == n; });
    };
    if (taken(unique)) {
        // Numbers are added to the original name, not to the last attempt: a second "Audio
        // Renderer" becomes "Audio Renderer 1" and a third "Audio Renderer 2". The result is then
        // a success code other than S_OK, so callers must test with SUCCEEDED.
        std::wstring base = unique;
        for (int n = 1; taken(unique); ++n) unique = base + L" " + std::to_wstring(n);
        result = VFW_S_DUPLICATE_NAME;
    }
    // Joining comes first, so a filter that refuses leaves the list, its references and its clock
    // unchanged.
    HRESULT hr = filter->JoinFilterGraph(AsGraph(), unique.c_str());
    if (FAILED(hr)) return hr;
    filter->AddRef();
    filter->SetSyncSource(clock_);
    filters_.push_back(Entry{filter, unique, nullptr});
    return result;
}

HRESULT FilterGraph::RemoveFilter(IBaseFilter* filter) {
    CAutoLock hold(&lock_);
    auto it = std::find_if(filters_.begin(), filters_.end(), [&](const Entry& e) { return e.filter == filter; });
    if (it == filters_.end()) return VFW_E_NOT_FOUND;
    // Pins connect and disconnect only while the graph is stopped.
    if (state_ != State_Stopped) StopLocked();
    RemoveLocked(filter);
    return S_OK;
}

// The caller holds lock_ and has the graph stopped. The graph's reference is dropped last because
// that may destroy the filter; a caller that still needs it must hold its own.
void FilterGraph::RemoveLocked(IBaseFilter* filter) {
    auto it = std::find_if(filters_.begin(), filters_.end(), [&](const Entry& e) { return e.filter == filter; });
    if (it == filters_.end()) return;
    DisconnectFilter(filter);
    filter->SetSyncSource(nullptr);
    filter->JoinFilterGraph(nullptr, nullptr);
    filters_.erase(it);
    filter->Release();
}

void FilterGraph::DisconnectFilter(IBaseFilter* filter) {
    std::vector<IPin*> pins = pinsOf(filter);
    for (IPin* pin : pins) {
        IPin* peer = nullptr;
        if (pin->ConnectedTo(&peer) != S_OK) continue;
        // Each pin keeps its own side of the connection, so both are told. The reference from
        // ConnectedTo keeps the peer valid until then.
        peer->Disconnect();
        pin->Disconnect();
        peer->Release();
    }
    releaseAll(pins);
}

HRESULT FilterGraph::FindFilterByName(LPCWSTR name, IBaseFilter** filter) {
    if (!name || !filter) return E_POINTER;
    CAutoLock hold(&lock_);
    *filter = nullptr;
    for (Entry& e : filters_) {
        // Compared with the name the graph assigned, which carries a number if the requested one
        // was taken.
        if (e.name != name) continue;
        *filter = e.filter;
        // The caller gets a reference of its own and must release it.
        e.filter->AddRef();
        return S_OK;
    }
    return VFW_E_NOT_FOUND;
}

HRESULT FilterGraph::ConnectDirect(IPin* output, IPin* input, const AM_MEDIA_TYPE* type) {
    if (!output || !input) return E_POINTER;
    CAutoLock hold(&lock_);
    if (state_ != State_Stopped) return VFW_E_NOT_STOPPED;
    return output->Connect(input, type);
}

HRESULT FilterGraph::Disconnect(IPin* pin) {
    if (!pin) return E_POINTER;
    CAutoLock hold(&lock_);
    // Breaks this end only; the pin at the other end needs a call of its own.
    return pin->Disconnect();
}

bool FilterGraph::ConnectToGraph(IPin* output, IBaseFilter* except) {
    // Filters are tried in the order they were added, so an earlier one gets the stream when
    // several could take it. The source itself is skipped.
    for (Entry& e : filters_) {
        if (e.filter == except) continue;
        std::vector<IPin*> pins = pinsOf(e.filter);
        bool done = false;
        for (IPin* pin : pins) {
            // After a success the rest of the pins are only passed over; the loop has nothing to
            // clean up because releaseAll drops every reference.
            if (done || directionOf(pin) != PINDIR_INPUT || isConnected(pin)) continue;
            // A null type leaves the two pins to agree on one themselves.
            done = SUCCEEDED(output->Connect(pin, nullptr));
        }
        releaseAll(pins);
        if (done) return true;
    }
    return false;
}

bool FilterGraph::RenderWithDefault(IPin* output) {
    AudioRenderer* renderer = AudioRenderer::Create();
    if (!renderer) return false;
    IBaseFilter* filter = renderer;
    // Held for the length of this method, so the renderer survives until the end even when
    // RemoveLocked drops the graph's reference.
    filter->AddRef();
    bool done = SUCCEEDED(AddFilter(filter, L"Audio Renderer"));
    if (done) {
        IPin* input = renderer->GetPin(0);
        done = SUCCEEDED(output->Connect(input, nullptr));
        // A renderer that cannot take the stream is removed again, so failed attempts do not pile
        // up in the graph.
        if (!done) RemoveLocked(filter);
    }
    filter->Release();
    return done;
}

HRESULT FilterGraph::RenderFile(LPCWSTR file, LPCWSTR) {
    if (!file) return E_POINTER;
    CAutoLock hold(&lock_);
    // Checked before the file is opened, so a running graph refuses without side effects.
    if (state_ != State_Stopped) return VFW_E_NOT_STOPPED;
    const std::string path = plat::ResolvePath(toUtf8(file));
    FileInfo info;
    HRESULT hr = ProbeMediaFile(path, &info);
    if (FAILED(hr)) return hr;
    auto* source = new FileSource(path, info, &hr);
    IBaseFilter* sourceFilter = source;
    // This reference covers the call to AddFilter. If that succeeds the graph's own reference
    // keeps the source alive; if it fails, the Release below destroys it.
    sourceFilter->AddRef();
    hr = AddFilter(sourceFilter, file);
    sourceFilter->Release();
    if (FAILED(hr)) return hr;
    // The entry just added is the last one, as lock_ is held throughout.
    filters_.back().source = source;
    // A stop time set before the file was rendered applies to it as well.
    source->SetStopTime(stopTime_);

    int rendered = 0, videoLeft = 0, audioLeft = 0;
    for (int i = 0; i < source->GetPinCount(); ++i) {
        auto* pin = static_cast<StreamPin*>(source->GetPin(i));
        // Video has no default renderer: a filter with a free input that accepts it must already
        // be in the graph. Sound tries the graph first and falls back on the default.
        bool done = ConnectToGraph(pin, sourceFilter) || (!pin->IsVideo() && RenderWithDefault(pin));
        if (done) {
            ++rendered;
        } else {
            ++(pin->IsVideo() ? videoLeft : audioLeft);
        }
    }
    // Also the way out for a file without pins. Removing the source leaves the graph as it was
    // before the call.
    if (rendered == 0) {
        RemoveLocked(sourceFilter);
        return VFW_E_CANNOT_RENDER;
    }
    // The longest file counts: 12 seconds rendered after 30 leave the duration at 30.
    duration_ = std::max(duration_, source->Duration());
    // Incomplete results are success codes too. One video connected and one of two sound tracks
    // left over gives VFW_S_AUDIO_NOT_RENDERED; leftovers of both kinds give VFW_S_PARTIAL_RENDER.
    if (videoLeft == 0 && audioLeft == 0) return S_OK;
    if (videoLeft == 0) return VFW_S_AUDIO_NOT_RENDERED;
    if (audioLeft == 0) return VFW_S_VIDEO_NOT_RENDERED;
    return VFW_S_PARTIAL_RENDER;
}

// --- State -----------------------------------------------------------------

bool FilterGraph::HasOutputPins(IBaseFilter* filter) {
    // Goes by direction alone, so an unconnected output pin is enough to count.
    std::vector<IPin*> pins = pinsOf(filter);
    bool any = std::any_of(pins.begin(), pins.end(), [](IPin* p) { return directionOf(p) == PINDIR_OUTPUT; });
    releaseAll(pins);
    return any;
}

std::vector<IBaseFilter*> FilterGraph::Ordered() {
    std::vector<IBaseFilter*> renderers, others;
    // Within each group the order of adding is kept. The pointers carry no references and are good
    // only while lock_ is held.
    for (Entry& e : filters_) (HasOutputPins(e.filter) ? others : renderers).push_back(e.filter);
    renderers.insert(renderers.end(), others.begin(), others.end());
    return renderers;
}

// The filters whose completion makes the graph complete: those that take a
// stream and pass none on.
void FilterGraph::ExpectCompletion() {
    std::vector<LONG_PTR> expected;
    for (Entry& e : filters_) {
        std::vector<IPin*> pins = pinsOf(e.filter);
        bool input = false, output = false;
        for (IPin* pin : pins) {
            // Unconnected pins do not count, so an idle renderer in the graph does not hold back
            // completion.
            if (!isConnected(pin)) continue;
            (directionOf(pin) == PINDIR_INPUT ? input : output) = true;
        }
        releaseAll(pins);
        if (input && !output) expected.push_back(reinterpret_cast<LONG_PTR>(e.filter));
    }
    // Taken only after the filters have been asked, so no filter is called while the event lock is
    // held.
    std::lock_guard<std::mutex> hold(eventLock_);
    expected_ = std::move(expected);
    completed_.clear();
    completeSent_ = false;
}

HRESULT FilterGraph::StopLocked() {
    // Filters stop before the time is reset, so none is still running when the position drops to
    // zero.
    for (IBaseFilter* f : Ordered()) f->Stop();
    state_ = State_Stopped;
    std::lock_guard<std::mutex> hold(timeLock_);
    running_ = false;
    // Stopping rewinds: the next Run starts from zero, in step with the source threads, which open
    // the file afresh.
    heldPosition_ = 0;
    return S_OK;
}

HRESULT FilterGraph::PauseLocked() {
    HRESULT result = S_OK;
    for (IBaseFilter* f : Ordered()) {
        HRESULT hr = f->Pause();
        // Filters already paused stay that way; Run answers such a failure by stopping them all.
        if (FAILED(hr)) return hr;
        // One filter that is still cueing makes the whole result S_FALSE, but the others are still
        // paused.
        if (hr == S_FALSE) result = S_FALSE;
    }
    return result;
}

HRESULT FilterGraph::Run() {
    CAutoLock hold(&lock_);
    if (state_ == State_Running) return S_OK;
    if (state_ == State_Stopped) {
        // Must come before the pause: pausing starts the source threads, and a very short stream
        // could report completion at once.
        ExpectCompletion();
        HRESULT hr = PauseLocked();
        if (FAILED(hr)) {
            StopLocked();
            return hr;
        }
        state_ = State_Paused;
    }
    // Run once every filter has cued: the renderers then hold their first sample.
    std::vector<IBaseFilter*> ordered = Ordered();
    for (IBaseFilter* f : ordered) {
        FILTER_STATE s;
        // The result is not looked at: a filter that has not cued after the wait is started with
        // the others. The wait applies to each filter in turn.
        f->GetState(kCueWaitMs, &s);
    }
    REFERENCE_TIME now = 0;
    clock_->GetTime(&now);
    REFERENCE_TIME start;
    {
        std::lock_guard<std::mutex> time(timeLock_);
        // Chosen so that the stream time equals the held position once the delay is over. Resuming
        // at 20000000 (2 s) with the clock at 90000000 gives a start of 70100000, and at clock
        // time 90100000 the difference is 20000000 again.
        start = now + kRunDelay - heldPosition_;
        start_ = start;
        running_ = true;
    }
    for (IBaseFilter* f : ordered) {
        HRESULT hr = f->Run(start);
        if (FAILED(hr)) {
            // One filter that cannot run stops them all, so the graph is never left half running;
            // this also resets the position.
            StopLocked();
            return hr;
        }
    }
    state_ = State_Running;
    return S_OK;
}

HRESULT FilterGraph::Pause() {
    CAutoLock hold(&lock_);
    if (state_ == State_Paused) return S_OK;
    // Pausing from a stop begins a new playback just as Run does, so completion is counted afresh.
    if (state_ == State_Stopped) ExpectCompletion();
    if (state_ == State_Running) {
        // Read before the lock below is taken: PositionNow locks the same mutex, which is not
        // recursive, and would otherwise block for ever.
        REFERENCE_TIME position = PositionNow();
        std::lock_guard<std::mutex> time(timeLock_);
        heldPosition_ = position;
        running_ = false;
    }
    HRESULT hr = PauseLocked();
    if (FAILED(hr)) return hr;
    state_ = State_Paused;
    // May be S_FALSE, which tells the caller to wait in GetState until the filters have cued.
    return hr;
}

HRESULT FilterGraph::Stop() {
    CAutoLock hold(&lock_);
    return StopLocked();
}

HRESULT FilterGraph::GetState(LONG milliseconds, OAFilterState* state) {
    if (!state) return E_POINTER;
    CAutoLock hold(&lock_);
    HRESULT result = S_OK;
    for (IBaseFilter* f : Ordered()) {
        FILTER_STATE s;
        // The wait applies to each filter in turn, so the call can take several times as long. A
        // negative value such as -1 becomes 0xFFFFFFFF, an endless wait.
        if (f->GetState(DWORD(milliseconds), &s) == VFW_S_STATE_INTERMEDIATE) result = VFW_S_STATE_INTERMEDIATE;
    }
    *state = state_;
    // The state given out is the graph's own; the result tells whether some filter is still on its
    // way to it.
    return result;
}

// --- Events ----------------------------------------------------------------

void FilterGraph::QueueEvent(LONG code, LONG_PTR param1, LONG_PTR param2) {
    // The caller holds eventLock_. Each event wakes the waiting threads and posts one window
    // message, and posting does not wait for the window's thread.
    events_.push_back(Event{code, param1, param2});
    eventArrived_.notify_all();
    if (notifyWindow_) PostMessage(notifyWindow_, notifyMessage_, 0, notifyInstance_);
}

HRESULT FilterGraph::Notify(LONG code, LONG_PTR param1, LONG_PTR param2) {
    // Takes eventLock_ and not lock_: filters may call from streaming threads while Stop holds
    // lock_ and waits for those threads to end, so taking it here could block both.
    std::lock_guard<std::mutex> hold(eventLock_);
    // The renderer's window concerns the graph alone: the event is not passed on.
    if (code == EC_NOTIFY_WINDOW) return S_OK;
    // param2 is the address of the filter that finished. A sender that is not expected, or that
    // reports twice, is ignored.
    if (code == EC_COMPLETE) {
        // Passed on once every rendering filter has completed.
        if (std::find(expected_.begin(), expected_.end(), param2) == expected_.end() ||
            std::find(completed_.begin(), completed_.end(), param2) != completed_.end())
            return S_OK;
        completed_.push_back(param2);
        // With two renderers expected, the first report makes one of two and is held back, and the
        // second lets the event through.
        if (completed_.size() < expected_.size() || completeSent_) return S_OK;
        completeSent_ = true;
        // The queued event stands for the whole graph, so it names no filter.
        QueueEvent(EC_COMPLETE, S_OK, 0);
        return S_OK;
    }
    QueueEvent(code, param1, param2);
    return S_OK;
}

HRESULT FilterGraph::GetEvent(LONG* code, LONG_PTR* param1, LONG_PTR* param2, LONG milliseconds) {
    if (!code || !param1 || !param2) return E_POINTER;
    // Only eventLock_ is held, and it is let go during the wait, so a waiting thread does not keep
    // others from running or stopping the graph.
    std::unique_lock<std::mutex> hold(eventLock_);
    auto any = [this] { return !events_.empty(); };
    // Negative waits without limit, zero only looks, and a positive value sets a limit. The
    // condition is tested again on each wake-up, as a wait can end without cause or another thread
    // may have taken the event.
    if (milliseconds < 0) {
        eventArrived_.wait(hold, any);
    } else if (milliseconds > 0) {
        eventArrived_.wait_for(hold, std::chrono::milliseconds(milliseconds), any);
    }
    // Reached when the time ran out or when a zero wait found nothing; the outputs are left
    // untouched.
    if (events_.empty()) return E_ABORT;
    Event e = events_.front();
    events_.pop_front();
    *code = e.code;
    *param1 = e.param1;
    *param2 = e.param2;
    return S_OK;
}

HRESULT FilterGraph::SetNotifyWindow(OAHWND window, LONG message, LONG_PTR instanceData) {
    std::lock_guard<std::mutex> hold(eventLock_);
    notifyWindow_ = reinterpret_cast<HWND>(window);
    notifyMessage_ = UINT(message);
    notifyInstance_ = instanceData;
    // Events queued before the window was set get their messages now, one each, so a late listener
    // misses none. A null window ends the messages while events go on being queued.
    if (notifyWindow_)
        for (size_t i = 0; i < events_.size(); ++i) PostMessage(notifyWindow_, notifyMessage_, 0, notifyInstance_);
    return S_OK;
}

// --- Position --------------------------------------------------------------

REFERENCE_TIME FilterGraph::PositionNow() {
    std::lock_guard<std::mutex> hold(timeLock_);
    // Covers the paused state, which keeps its position, and the stopped one, where it is zero.
    if (!running_) return heldPosition_;
    REFERENCE_TIME now = 0;
    clock_->GetTime(&now);
    // During the delay after Run the start still lies ahead: 100000 units before it the difference
    // is -100000, and 0 is reported.
    return std::max<REFERENCE_TIME>(0, now - start_);
}

HRESULT FilterGraph::get_Duration(REFTIME* length) {
    if (!length) return E_POINTER;
    // Kept in units of 100 ns and given out in seconds: 25000000 reads as 2.5.
    CAutoLock hold(&lock_);
    *length = double(duration_) / 1e7;
    return S_OK;
}

HRESULT FilterGraph::get_CurrentPosition(REFTIME* position) {
    // Does not take lock_, so the position can be read while Run holds it and waits for the
    // filters to cue.
    if (!position) return E_POINTER;
    *position = double(PositionNow()) / 1e7;
    return S_OK;
}

HRESULT FilterGraph::get_StopTime(REFTIME* stop) {
    if (!stop) return E_POINTER;
    // Without a stop time the graph plays to the end, so the duration is the answer.
    CAutoLock hold(&lock_);
    *stop = double(stopTime_ == INT64_MAX ? duration_ : stopTime_) / 1e7;
    return S_OK;
}

HRESULT FilterGraph::put_StopTime(REFTIME stop) {
    // Written as a negation so that NaN is refused too. The upper bound keeps the product below at
    // 1e16 or less, well within 64 bits.
    if (!(stop >= 0) || stop > 1e9) return E_INVALIDARG;
    CAutoLock hold(&lock_);
    stopTime_ = std::llround(stop * 1e7);
    // Streaming threads see the new value at their next frame; files rendered later get it in
    // RenderFile.
    for (Entry& e : filters_)
        if (e.source) e.source->SetStopTime(stopTime_);
    return S_OK;
}

HRESULT FilterGraph::GetDuration(LONGLONG* duration) {
    if (!duration) return E_POINTER;
    CAutoLock hold(&lock_);
    *duration = duration_;
    return S_OK;
}

HRESULT FilterGraph::GetCurrentPosition(LONGLONG* position) {
    // The same value as get_CurrentPosition in units of 100 ns, and likewise read without lock_.
    if (!position) return E_POINTER;
    *position = PositionNow();
    return S_OK;
}

HRESULT FilterGraph::GetStopPosition(LONGLONG* stop) {
    if (!stop) return E_POINTER;
    CAutoLock hold(&lock_);
    *stop = stopTime_ == INT64_MAX ? duration_ : stopTime_;
    return S_OK;
}

} // namespace

CUnknown* CreateFilterGraph(LPUNKNOWN, HRESULT* hr) {
    // Construction reports no failure of its own. The object starts without references, and the
    // caller adds the first, as CoCreateInstance does.
    if (hr) *hr = S_OK;
    return new FilterGraph;
}

} // namespace dshow
