/*
 * Sets out the calls by which filters, pins, allocators and the graph work together, with the
 * result codes, event codes and identifiers they share. An output pin's Connect leads to
 * ReceiveConnection on the input pin, and the two then settle an allocator through IMemInputPin.
 * From then on samples come from IMemAllocator::GetBuffer, go downstream through Receive and
 * return to the allocator on their last Release. Filters report upward through IMediaEventSink,
 * and the application reads those reports through IMediaEvent. Interface pointers are reference
 * counted, and the order of methods within an interface fixes its binary layout.
 */
#pragma once
// The filter-graph interfaces, identifiers, result codes and event codes the
// video player and its renderer filter use.
#include "dshow/MediaTypes.h"

// Result codes.
constexpr HRESULT VFW_E_NO_INTERFACE = HRESULT(0x80040202u);
constexpr HRESULT VFW_E_ALREADY_CONNECTED = HRESULT(0x80040204u);
constexpr HRESULT VFW_E_NO_ACCEPTABLE_TYPES = HRESULT(0x80040207u);
constexpr HRESULT VFW_E_INVALID_DIRECTION = HRESULT(0x80040208u);
constexpr HRESULT VFW_E_NOT_CONNECTED = HRESULT(0x80040209u);
constexpr HRESULT VFW_E_NO_ALLOCATOR = HRESULT(0x8004020Au);
constexpr HRESULT VFW_E_RUNTIME_ERROR = HRESULT(0x8004020Bu);
constexpr HRESULT VFW_E_BUFFER_NOTSET = HRESULT(0x8004020Cu);
constexpr HRESULT VFW_E_BUFFER_OVERFLOW = HRESULT(0x8004020Du);
constexpr HRESULT VFW_E_BADALIGN = HRESULT(0x8004020Eu);
constexpr HRESULT VFW_E_ALREADY_COMMITTED = HRESULT(0x8004020Fu);
constexpr HRESULT VFW_E_BUFFERS_OUTSTANDING = HRESULT(0x80040210u);
constexpr HRESULT VFW_E_NOT_COMMITTED = HRESULT(0x80040211u);
constexpr HRESULT VFW_E_SIZENOTSET = HRESULT(0x80040212u);
constexpr HRESULT VFW_E_NO_CLOCK = HRESULT(0x80040213u);
constexpr HRESULT VFW_E_NOT_FOUND = HRESULT(0x80040216u);
constexpr HRESULT VFW_E_CANNOT_RENDER = HRESULT(0x80040218u);
constexpr HRESULT VFW_E_NOT_STOPPED = HRESULT(0x80040224u);
constexpr HRESULT VFW_E_WRONG_STATE = HRESULT(0x80040227u);
constexpr HRESULT VFW_E_TYPE_NOT_ACCEPTED = HRESULT(0x8004022Au);
constexpr HRESULT VFW_E_SAMPLE_REJECTED = HRESULT(0x8004022Bu);
constexpr HRESULT VFW_E_INVALIDMEDIATYPE = HRESULT(0x80040200u);
constexpr HRESULT VFW_E_STATE_CHANGED = HRESULT(0x80040223u);
constexpr HRESULT VFW_E_TIMEOUT = HRESULT(0x8004022Eu);
constexpr HRESULT VFW_E_INVALID_FILE_FORMAT = HRESULT(0x8004022Fu);
constexpr HRESULT VFW_E_UNKNOWN_FILE_TYPE = HRESULT(0x80040240u);
constexpr HRESULT VFW_E_SAMPLE_TIME_NOT_SET = HRESULT(0x80040249u);
// Unlike the 0x8004 codes around it, this is the Win32 "file not found" error (2) in HRESULT form:
// 0x8007 marks a wrapped system error and 0x0002 is its number.
constexpr HRESULT VFW_E_FILE_NOT_FOUND = HRESULT(0x80070002u);
// The VFW_S codes have the top bit clear, so SUCCEEDED accepts them just like S_OK. A loop over a
// pin's preferred types that tests only SUCCEEDED would run past the last one; compare with S_OK
// or with this code.
constexpr HRESULT VFW_S_NO_MORE_ITEMS = HRESULT(0x00040103u);
constexpr HRESULT VFW_S_DUPLICATE_NAME = HRESULT(0x0004022Du);
constexpr HRESULT VFW_S_STATE_INTERMEDIATE = HRESULT(0x00040237u);
constexpr HRESULT VFW_S_PARTIAL_RENDER = HRESULT(0x00040242u);
constexpr HRESULT VFW_S_VIDEO_NOT_RENDERED = HRESULT(0x00040257u);
constexpr HRESULT VFW_S_AUDIO_NOT_RENDERED = HRESULT(0x00040258u);

// Event codes of the graph's event queue.
constexpr LONG EC_COMPLETE = 0x01;
constexpr LONG EC_USERABORT = 0x02;
constexpr LONG EC_ERRORABORT = 0x03;
// A renderer tells the graph its window (first parameter; 0 for none). The
// graph keeps it and does not pass the event on.
constexpr LONG EC_NOTIFY_WINDOW = 0x19;

// IMediaControl::GetState reports these same numbers through OAFilterState, a plain LONG, so a
// caller needs a cast to get back to the enum.
enum FILTER_STATE : int32_t { State_Stopped = 0, State_Paused = 1, State_Running = 2 };
enum PIN_DIRECTION : int32_t { PINDIR_INPUT = 0, PINDIR_OUTPUT = 1 };

using OAFilterState = LONG;
using OAHWND = LONG_PTR;
// Automation's true is -1, so comparing such a value with TRUE (1) misses it; test for non-zero or
// against OATRUE.
constexpr LONG OATRUE = -1;
constexpr LONG OAFALSE = 0;

// Needed ahead of the definitions because the types refer to each other:
// IBaseFilter::JoinFilterGraph takes an IFilterGraph, and IFilterGraph::AddFilter takes an
// IBaseFilter.
struct IBaseFilter;
struct IFilterGraph;
struct IPin;

// Filled by IPin::QueryPinInfo. The caller must release pFilter even when it wanted only the name
// or direction, or the filter is never freed. The name holds at most 127 characters and its
// terminator.
struct PIN_INFO {
    IBaseFilter* pFilter;  // referenced
    PIN_DIRECTION dir;
    WCHAR achName[128];
};

// pGraph arrives with a reference for the caller to release, although CBaseFilter itself keeps its
// graph pointer without one.
struct FILTER_INFO {
    WCHAR achName[128];
    IFilterGraph* pGraph;  // referenced
};

// Used both as a request and as the answer, and the two may differ, so callers must work from the
// answer. CImageAllocator, for example, sets the buffer size to the image size whatever was asked:
// 640 x 480 at 32 bits gives 640 * 4 * 480 = 1,228,800 bytes.
struct ALLOCATOR_PROPERTIES {
    LONG cBuffers;
    LONG cbBuffer;
    LONG cbAlign;
    LONG cbPrefix;
};

// GetBuffer flag: fail at once instead of waiting for a free sample.
constexpr DWORD AM_GBF_NOWAIT = 4;

// The caller frees pElems with CoTaskMemFree after reading cElems entries.
struct CAUUID {
    ULONG cElems;
    GUID* pElems;  // CoTaskMemAlloc'ed
};

constexpr IID IID_IPersist{0x0000010C, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
// From here to IID_IMediaEventEx the identifiers differ in their first field alone.
// QueryInterfaceTo casts the answer without checking it, so an identifier paired with the wrong
// interface type gives a pointer whose calls land on other methods.
constexpr IID IID_IReferenceClock{0x56A86897, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
constexpr IID IID_IMediaFilter{0x56A86899, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
constexpr IID IID_IBaseFilter{0x56A86895, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
constexpr IID IID_IEnumPins{0x56A86892, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
constexpr IID IID_IPin{0x56A86891, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
constexpr IID IID_IMemInputPin{0x56A8689D, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
constexpr IID IID_IMemAllocator{0x56A8689C, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
constexpr IID IID_IMediaSample{0x56A8689A, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
constexpr IID IID_IFilterGraph{0x56A8689F, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
constexpr IID IID_IGraphBuilder{0x56A868A9, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
constexpr IID IID_IMediaEventSink{0x56A868A2, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
constexpr IID IID_IMediaControl{0x56A868B1, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
constexpr IID IID_IMediaPosition{0x56A868B2, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
constexpr IID IID_IVideoWindow{0x56A868B4, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
constexpr IID IID_IBasicVideo{0x56A868B5, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
constexpr IID IID_IMediaEvent{0x56A868B6, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
constexpr IID IID_IMediaEventEx{0x56A868C0, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
constexpr IID IID_IMediaSeeking{0x36B73880, 0xC2C8, 0x11CF, {0x8B, 0x46, 0x00, 0x80, 0x5F, 0x6C, 0xEF, 0x60}};
constexpr IID IID_IQualProp{0x1BD0ECB0, 0xF8E2, 0x11CE, {0xAA, 0xC6, 0x00, 0x20, 0xAF, 0x0B, 0x99, 0xA3}};
constexpr IID IID_ISpecifyPropertyPages{0xB196B28B, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};

// The filter graph manager: CoCreateInstance with IFilterGraph, IGraphBuilder
// or any interface below that the graph answers.
constexpr CLSID CLSID_FilterGraph{0xE436EBB3, 0x524F, 0x11CE, {0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};

// Time is in 100-nanosecond units, 10,000,000 to the second.
struct IReferenceClock : IUnknown {
    virtual HRESULT GetTime(REFERENCE_TIME* time) = 0;
};

struct IPersist : IUnknown {
    virtual HRESULT GetClassID(CLSID* clsid) = 0;
};

// IUnknown, IPersist, IMediaFilter and IBaseFilter form a single inheritance chain, so one
// IBaseFilter pointer serves for all four.
struct IMediaFilter : IPersist {
    virtual HRESULT Stop() = 0;
    virtual HRESULT Pause() = 0;
    // start is the clock reading at which stream time is zero. With start 50,000,000, a sample
    // stamped 10,000,000 is due when the clock reads 60,000,000, one second into the stream.
    virtual HRESULT Run(REFERENCE_TIME start) = 0;
    // VFW_S_STATE_INTERMEDIATE when a transition has not completed in time.
    virtual HRESULT GetState(DWORD milliseconds, FILTER_STATE* state) = 0;
    // A null clock is allowed and leaves the filter without one to time samples by.
    virtual HRESULT SetSyncSource(IReferenceClock* clock) = 0;
    virtual HRESULT GetSyncSource(IReferenceClock** clock) = 0;
};

struct IEnumPins : IUnknown {
    // S_OK means all count pins were delivered and S_FALSE that fewer were. Each pin handed out
    // carries a reference the caller must release.
    virtual HRESULT Next(ULONG count, IPin** pins, ULONG* fetched) = 0;
    virtual HRESULT Skip(ULONG count) = 0;
    virtual HRESULT Reset() = 0;
};

struct IBaseFilter : IMediaFilter {
    virtual HRESULT EnumPins(IEnumPins** pins) = 0;
    virtual HRESULT QueryFilterInfo(FILTER_INFO* info) = 0;
    // A null graph takes the filter out of its graph. CBaseFilter keeps the graph without a
    // reference, so the graph must make that call before it goes away.
    virtual HRESULT JoinFilterGraph(IFilterGraph* graph, LPCWSTR name) = 0;
};

struct IPin : IUnknown {
    // Output pins: connect to the receiving pin, with the type or any type both accept.
    virtual HRESULT Connect(IPin* receivePin, const AM_MEDIA_TYPE* type) = 0;
    // Input pins: the output pin offers a connection with this type.
    virtual HRESULT ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* type) = 0;
    // Breaks this end only. Each pin holds its own reference to its peer, so both pins need the
    // call.
    virtual HRESULT Disconnect() = 0;
    virtual HRESULT ConnectedTo(IPin** pin) = 0;
    // Fills the caller's structure with a copy, whose format block the caller must free.
    virtual HRESULT ConnectionMediaType(AM_MEDIA_TYPE* type) = 0;
    virtual HRESULT QueryPinInfo(PIN_INFO* info) = 0;
    virtual HRESULT QueryDirection(PIN_DIRECTION* direction) = 0;
    // A refusal is S_FALSE, which SUCCEEDED accepts; compare with S_OK.
    virtual HRESULT QueryAccept(const AM_MEDIA_TYPE* type) = 0;
    // Stream calls travel downstream to input pins; CBaseOutputPin answers this one and both flush
    // calls with E_UNEXPECTED.
    virtual HRESULT EndOfStream() = 0;
    // Until EndFlush, CBaseInputPin::Receive answers S_FALSE and takes no samples.
    virtual HRESULT BeginFlush() = 0;
    virtual HRESULT EndFlush() = 0;
    virtual HRESULT NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) = 0;
};

struct IMediaSample : IUnknown {
    // The memory belongs to the sample, so the pointer is good only while a reference to the
    // sample is held.
    virtual HRESULT GetPointer(BYTE** buffer) = 0;
    virtual LONG GetSize() = 0;
    // VFW_E_SAMPLE_TIME_NOT_SET when the sample carries no time.
    virtual HRESULT GetTime(REFERENCE_TIME* start, REFERENCE_TIME* end) = 0;
    // The times are passed by pointer so that nulls can clear them, leaving the sample without a
    // time.
    virtual HRESULT SetTime(REFERENCE_TIME* start, REFERENCE_TIME* end) = 0;
    // Yes is S_OK and no is S_FALSE, here and in IsDiscontinuity, so SUCCEEDED cannot tell them
    // apart.
    virtual HRESULT IsSyncPoint() = 0;
    virtual HRESULT SetSyncPoint(BOOL sync) = 0;
    virtual HRESULT IsDiscontinuity() = 0;
    virtual HRESULT SetDiscontinuity(BOOL discontinuity) = 0;
    // The bytes of valid data, as opposed to GetSize, which is the buffer's full capacity.
    virtual LONG GetActualDataLength() = 0;
    virtual HRESULT SetActualDataLength(LONG length) = 0;
    // S_FALSE and null when the type has not changed; else a copy to DeleteMediaType.
    virtual HRESULT GetMediaType(AM_MEDIA_TYPE** type) = 0;
    virtual HRESULT SetMediaType(AM_MEDIA_TYPE* type) = 0;
};

// Used in order: SetProperties, Commit, any number of GetBuffer calls, then Decommit.
struct IMemAllocator : IUnknown {
    virtual HRESULT SetProperties(ALLOCATOR_PROPERTIES* request, ALLOCATOR_PROPERTIES* actual) = 0;
    virtual HRESULT GetProperties(ALLOCATOR_PROPERTIES* properties) = 0;
    virtual HRESULT Commit() = 0;
    virtual HRESULT Decommit() = 0;
    // Waits for a free sample unless AM_GBF_NOWAIT; VFW_E_NOT_COMMITTED once decommitted.
    virtual HRESULT GetBuffer(IMediaSample** sample, REFERENCE_TIME* start, REFERENCE_TIME* end, DWORD flags) = 0;
    // Reached from the sample's last Release; code that merely uses a sample releases it instead
    // of calling this.
    virtual HRESULT ReleaseBuffer(IMediaSample* sample) = 0;
};

struct IMemInputPin : IUnknown {
    virtual HRESULT GetAllocator(IMemAllocator** allocator) = 0;
    // Tells the input pin which allocator was chosen, which need not be the one GetAllocator
    // offered. readOnly means the samples' contents must not be changed.
    virtual HRESULT NotifyAllocator(IMemAllocator* allocator, BOOL readOnly) = 0;
    // E_NOTIMPL, CBaseInputPin's answer, means no special requirements and should not fail the
    // connection.
    virtual HRESULT GetAllocatorRequirements(ALLOCATOR_PROPERTIES* properties) = 0;
    // Anything but S_OK tells the sender to stop, including the S_FALSE given while flushing. A
    // receiver that keeps the sample after returning must take its own reference.
    virtual HRESULT Receive(IMediaSample* sample) = 0;
    virtual HRESULT ReceiveCanBlock() = 0;
};

struct IFilterGraph : IUnknown {
    // The name is made unique (VFW_S_DUPLICATE_NAME) when another filter has it.
    virtual HRESULT AddFilter(IBaseFilter* filter, LPCWSTR name) = 0;
    // Stops the graph first when it is not stopped, then disconnects the filter.
    virtual HRESULT RemoveFilter(IBaseFilter* filter) = 0;
    virtual HRESULT FindFilterByName(LPCWSTR name, IBaseFilter** filter) = 0;
    // Joins exactly these two pins with no filter put between them; a null type leaves the choice
    // to the pins.
    virtual HRESULT ConnectDirect(IPin* output, IPin* input, const AM_MEDIA_TYPE* type) = 0;
    // Disconnects the given pin only; its peer needs a call of its own.
    virtual HRESULT Disconnect(IPin* pin) = 0;
};

struct IGraphBuilder : IFilterGraph {
    // Opens the file and connects each of its streams to the first filter in
    // the graph that takes it, or to a default renderer for sound.
    virtual HRESULT RenderFile(LPCWSTR file, LPCWSTR playList) = 0;
};

struct IMediaControl : IUnknown {
    virtual HRESULT Run() = 0;
    virtual HRESULT Pause() = 0;
    virtual HRESULT Stop() = 0;
    virtual HRESULT GetState(LONG milliseconds, OAFilterState* state) = 0;
};

struct IMediaEventSink : IUnknown {
    // What the two parameters mean depends on the event code.
    virtual HRESULT Notify(LONG code, LONG_PTR param1, LONG_PTR param2) = 0;
};

struct IMediaEvent : IUnknown {
    // E_ABORT when no event comes within the time-out.
    virtual HRESULT GetEvent(LONG* code, LONG_PTR* param1, LONG_PTR* param2, LONG milliseconds) = 0;
    // Call it with the values of each event GetEvent returned, since its parameters may hold
    // resources.
    virtual HRESULT FreeEventParams(LONG code, LONG_PTR param1, LONG_PTR param2) = 0;
};

// The window message does not say which event came, so its handler should call GetEvent with a
// time-out of 0 until it answers E_ABORT.
struct IMediaEventEx : IMediaEvent {
    // Each queued event posts `message` (wParam 0, lParam the instance data) to
    // the window; a null window stops the messages.
    virtual HRESULT SetNotifyWindow(OAHWND window, LONG message, LONG_PTR instanceData) = 0;
};

struct IVideoWindow : IUnknown {
    virtual HRESULT put_Caption(LPCWSTR caption) = 0;
    virtual HRESULT get_Caption(WCHAR* caption, LONG capacity) = 0;
    virtual HRESULT put_WindowStyle(LONG style) = 0;
    virtual HRESULT get_WindowStyle(LONG* style) = 0;
    virtual HRESULT put_Visible(LONG visible) = 0;
    virtual HRESULT get_Visible(LONG* visible) = 0;
    virtual HRESULT put_Owner(OAHWND owner) = 0;
    virtual HRESULT get_Owner(OAHWND* owner) = 0;
    virtual HRESULT put_MessageDrain(OAHWND drain) = 0;
    virtual HRESULT get_MessageDrain(OAHWND* drain) = 0;
    // Takes a size, not a right and bottom edge: left 10 and width 320 put the right edge at 330.
    virtual HRESULT SetWindowPosition(LONG left, LONG top, LONG width, LONG height) = 0;
    virtual HRESULT GetWindowPosition(LONG* left, LONG* top, LONG* width, LONG* height) = 0;
};

struct IBasicVideo : IUnknown {
    virtual HRESULT get_SourceWidth(LONG* width) = 0;
    virtual HRESULT get_SourceHeight(LONG* height) = 0;
    virtual HRESULT get_VideoWidth(LONG* width) = 0;
    virtual HRESULT get_VideoHeight(LONG* height) = 0;
    virtual HRESULT SetSourcePosition(LONG left, LONG top, LONG width, LONG height) = 0;
    virtual HRESULT GetSourcePosition(LONG* left, LONG* top, LONG* width, LONG* height) = 0;
    virtual HRESULT SetDefaultSourcePosition() = 0;
    virtual HRESULT IsUsingDefaultSource() = 0;
    virtual HRESULT SetDestinationPosition(LONG left, LONG top, LONG width, LONG height) = 0;
    virtual HRESULT GetDestinationPosition(LONG* left, LONG* top, LONG* width, LONG* height) = 0;
    virtual HRESULT SetDefaultDestinationPosition() = 0;
    virtual HRESULT IsUsingDefaultDestination() = 0;
    // Called twice: with a null image to learn the size in bytes, then with a buffer of that size.
    virtual HRESULT GetCurrentImage(LONG* bufferSize, LONG* image) = 0;
};

// Positions here are seconds as a double, while IMediaSeeking counts 100-nanosecond units by
// default: 2.5 here is 25,000,000 there.
struct IMediaPosition : IUnknown {
    virtual HRESULT get_Duration(REFTIME* length) = 0;
    virtual HRESULT get_CurrentPosition(REFTIME* position) = 0;
    virtual HRESULT get_StopTime(REFTIME* stop) = 0;
    virtual HRESULT put_StopTime(REFTIME stop) = 0;
};

struct IMediaSeeking : IUnknown {
    virtual HRESULT GetDuration(LONGLONG* duration) = 0;
    virtual HRESULT GetCurrentPosition(LONGLONG* position) = 0;
    virtual HRESULT GetStopPosition(LONGLONG* stop) = 0;
};

struct ISpecifyPropertyPages : IUnknown {
    virtual HRESULT GetPages(CAUUID* pages) = 0;
};

// Frame counts of a video renderer.
struct IQualProp : IUnknown {
    // CBaseVideoRenderer counts from its creation, not from the last Run, so figures for one
    // playback are the difference of two readings.
    virtual HRESULT get_FramesDroppedInRenderer(int* frames) = 0;
    virtual HRESULT get_FramesDrawn(int* frames) = 0;
};
