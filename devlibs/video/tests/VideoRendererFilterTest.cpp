// The renderer filter on its own: connected to an upstream pin the test
// drives, in a graph that only keeps the events it is sent.
#include "GraphTestSupport.h"
#include "platwin/WinDisplay.h"
#include "video/VideoGraph.h"
#include "video/VideoRendererFilter.h"

#include <cstring>

using namespace graphtest;

namespace {

// Builds an uncompressed RGB type. A negative height is the bitmap convention for a top-down
// picture.
CMediaType videoType(const GUID& subtype, LONG width, LONG height, WORD bits, DWORD compression,
                     DWORD greenMask = 0x07E0) {
    CMediaType type(&MEDIATYPE_Video);
    type.SetSubtype(&subtype);
    type.SetFormatType(&FORMAT_VideoInfo);
    auto* info = reinterpret_cast<VIDEOINFO*>(type.AllocFormatBuffer(sizeof(VIDEOINFO)));
    info->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info->bmiHeader.biWidth = width;
    info->bmiHeader.biHeight = height;
    info->bmiHeader.biPlanes = 1;
    info->bmiHeader.biBitCount = bits;
    info->bmiHeader.biCompression = compression;
    // Bitmap rows are padded to four bytes, and the sign of the height must not reach the size: 64
    // by -48 at 32 bits gives 256 * 48 = 12288 bytes.
    info->bmiHeader.biSizeImage = DWORD(DibWidthBytes(width, bits) * (height < 0 ? -height : height));
    // The colour masks count with BI_BITFIELDS alone. The default green mask has six bits; a
    // caller can pass a five-bit one to get a type that claims 565 but is not.
    if (compression == BI_BITFIELDS) {
        info->dwBitMasks[0] = 0xF800;
        info->dwBitMasks[1] = greenMask;
        info->dwBitMasks[2] = 0x001F;
    }
    return type;
}

CMediaType rgb32(LONG width, LONG height) {
    return videoType(MEDIASUBTYPE_RGB32, width, height, 32, BI_RGB);
}

// An upstream pin offering one type.
class PushPin : public CBaseOutputPin {
public:
    PushPin(CBaseFilter* filter, CCritSec* lock) : CBaseOutputPin("push pin", filter, lock, nullptr, L"Out") {}
    HRESULT GetMediaType(int position, CMediaType* type) override {
        if (position != 0) return VFW_S_NO_MORE_ITEMS;
        *type = offered;
        return S_OK;
    }
    // Nothing but the offered type passes, so a connection cannot settle on some other format.
    // offered must be set before connecting.
    HRESULT CheckMediaType(const CMediaType* type) override { return *type == offered ? S_OK : E_FAIL; }
    // Asks for one buffer large enough for a full picture; the tests hold a single sample at a
    // time. The size comes from offered, which by now is the connected type.
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override {
        request->cBuffers = 1;
        request->cbBuffer = LONG(offered.VideoInfo()->bmiHeader.biSizeImage);
        ALLOCATOR_PROPERTIES actual{};
        return allocator->SetProperties(request, &actual);
    }
    CMediaType offered;
};

class PushSource : public CBaseFilter {
public:
    PushSource() : CBaseFilter("push source", nullptr, &lock_, GUID_NULL), pin(this, &lock_) {}
    int GetPinCount() override { return 1; }
    CBasePin* GetPin(int n) override { return n == 0 ? &pin : nullptr; }

private:
    // Declared ahead of the pin, which is given its address: members are built in this order and
    // destroyed in reverse, so the lock outlives the pin.
    CCritSec lock_;

public:
    PushPin pin;
};

// Keeps the events it is sent; answers a position the test sets.
class EventGraph : public CUnknown, public IFilterGraph, public IMediaEventSink, public IMediaPosition {
public:
    EventGraph() : CUnknown("event graph", nullptr) {}
    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override {
        // The object has several interface bases, so IUnknown has to be reached through one chosen
        // base. The same base is used each time, as COM requires one identity pointer per object.
        if (iid == IID_IFilterGraph || iid == IID_IUnknown) return GetInterface(static_cast<IFilterGraph*>(this), object);
        if (iid == IID_IMediaEventSink) return GetInterface(static_cast<IMediaEventSink*>(this), object);
        // IMediaPosition is not offered here; a test that wants a position passes the graph to the
        // renderer itself.
        return CUnknown::NonDelegatingQueryInterface(iid, object);
    }
    HRESULT AddFilter(IBaseFilter*, LPCWSTR) override { return E_NOTIMPL; }
    HRESULT RemoveFilter(IBaseFilter*) override { return E_NOTIMPL; }
    HRESULT FindFilterByName(LPCWSTR, IBaseFilter**) override { return E_NOTIMPL; }
    HRESULT ConnectDirect(IPin*, IPin*, const AM_MEDIA_TYPE*) override { return E_NOTIMPL; }
    HRESULT Disconnect(IPin*) override { return E_NOTIMPL; }
    HRESULT Notify(LONG code, LONG_PTR param1, LONG_PTR param2) override {
        events.push_back({code, param1, param2});
        return S_OK;
    }
    HRESULT get_Duration(REFTIME*) override { return E_NOTIMPL; }
    HRESULT get_CurrentPosition(REFTIME* p) override {
        *p = position;
        return S_OK;
    }
    HRESULT get_StopTime(REFTIME*) override { return E_NOTIMPL; }
    HRESULT put_StopTime(REFTIME) override { return E_NOTIMPL; }

    std::vector<VideoGraphEvent> events;
    double position = 0;
};

// Shared by the three callbacks through their user pointer. The position starts at -1 so that an
// unset value cannot pass for a real one, and answer is what the frame callback will return.
struct CallbackLog {
    std::vector<std::string> calls;
    int bytesPerRow = 0;
    uint8_t* frame = nullptr;
    double position = -1;
    int32_t answer = 1;
    int bits = 0, width = 0, height = 0;
};

void onFormat(int32_t bits, int32_t width, int32_t height, void* user) {
    auto* log = static_cast<CallbackLog*>(user);
    log->calls.push_back("format");
    log->bits = bits;
    log->width = width;
    log->height = height;
}

void onFirstFrame(uint8_t* frame, int32_t bytesPerRow, void* user) {
    auto* log = static_cast<CallbackLog*>(user);
    log->calls.push_back("first");
    log->frame = frame;
    log->bytesPerRow = bytesPerRow;
}

int32_t onFrame(double position, uint8_t* frame, void* user) {
    auto* log = static_cast<CallbackLog*>(user);
    log->calls.push_back("frame");
    log->frame = frame;
    log->position = position;
    return log->answer;
}

class RendererTest : public ::testing::Test {
protected:
    // Objects made with plain new get their first reference here, and TearDown returns it. The
    // callbacks are set on the renderer class and not on one object, so each test has to point
    // them at its own log.
    void SetUp() override {
        graph_->AddRef();
        HRESULT hr = S_OK;
        renderer_ = new VideoRendererFilter("renderer under test", nullptr, &hr);
        ASSERT_EQ(hr, S_OK);
        filter()->AddRef();
        // Joined before any connection, so that the window events sent while connecting reach the
        // graph.
        filter()->JoinFilterGraph(graph_, L"renderer");
        source_->AddRef();
        ASSERT_TRUE(VideoRendererFilter::SetCallbacks(onFormat, onFirstFrame, onFrame, &log_));
    }
    // The order matters. Pins refuse to disconnect while their filter is active, so both filters
    // stop first. Disconnecting sends an event to the graph, and filters hold no reference to
    // their graph, so the graph is released last.
    void TearDown() override {
        filter()->Stop();
        source_->Stop();
        Disconnect();
        filter()->JoinFilterGraph(nullptr, nullptr);
        filter()->Release();
        source_->Release();
        graph_->Release();
    }

    IBaseFilter* filter() { return renderer_; }
    CBasePin* input() { return renderer_->GetPin(0); }
    // The type is stored first because the pin reads it back while it negotiates.
    HRESULT Connect(const CMediaType& type) {
        source_->pin.offered = type;
        return source_->pin.Connect(input(), nullptr);
    }
    // Both ends are told, since a DirectShow pin clears its own side of a connection and not its
    // partner's.
    void Disconnect() {
        input()->Disconnect();
        source_->pin.Disconnect();
    }
    // A full frame from the renderer's own allocator, its bytes numbered.
    IMediaSample* Frame() {
        // The source must be paused or running: its pin commits the allocator when it becomes
        // active, and before that no buffer is given out. The caller releases the sample.
        IMediaSample* sample = nullptr;
        EXPECT_EQ(source_->pin.GetDeliveryBuffer(&sample, nullptr, nullptr, 0), S_OK);
        BYTE* data = nullptr;
        sample->GetPointer(&data);
        // The numbering wraps after 255.
        for (LONG i = 0; i < sample->GetSize(); ++i) data[i] = BYTE(i);
        // The renderer refuses a sample shorter than its format, so the full length is set
        // explicitly.
        sample->SetActualDataLength(sample->GetSize());
        return sample;
    }
    std::vector<LONG> SourcePosition() {
        IBasicVideo* video = Query<IBasicVideo>(filter(), IID_IBasicVideo);
        // Starting values of -1 make a call that fills nothing in show up in the comparison.
        LONG l = -1, t = -1, w = -1, h = -1;
        video->GetSourcePosition(&l, &t, &w, &h);
        video->Release();
        return {l, t, w, h};
    }
    LONG_PTR WindowHandle() { return reinterpret_cast<LONG_PTR>(renderer_->Window().GetWindowHWND()); }

    // Declared first, so it is ready before the graph and source are created and goes away after
    // them.
    ComScope com_;
    EventGraph* graph_ = new EventGraph;
    VideoRendererFilter* renderer_ = nullptr;
    PushSource* source_ = new PushSource;
    CallbackLog log_;
};

// The display depth decides which type is accepted. On 32 bits odd sizes pass, while top-down,
// empty, 16-bit and 24-bit pictures do not; on 16 bits 565 passes, but not 555 or a 565 type with
// a five-bit green mask.
TEST_F(RendererTest, AcceptsOnlyBottomUpRgbOfTheDisplaysDepth) {
    const struct {
        int display;
        CMediaType type;
        HRESULT accepted;
    } cases[] = {
        {32, rgb32(64, 48), S_OK},
        {32, rgb32(63, 47), S_OK},
        {32, rgb32(64, -48), S_FALSE},
        {32, rgb32(0, 48), S_FALSE},
        {32, videoType(MEDIASUBTYPE_RGB565, 64, 48, 16, BI_BITFIELDS), S_FALSE},
        {32, videoType(MEDIASUBTYPE_RGB24, 64, 48, 24, BI_RGB), S_FALSE},
        {16, videoType(MEDIASUBTYPE_RGB565, 64, 48, 16, BI_BITFIELDS), S_OK},
        {16, videoType(MEDIASUBTYPE_RGB565, 64, 48, 16, BI_BITFIELDS, 0x03E0), S_FALSE},
        {16, videoType(MEDIASUBTYPE_RGB555, 64, 48, 16, BI_RGB), S_FALSE},
        {16, rgb32(64, 48), S_FALSE},
    };
    for (const auto& c : cases) {
        WinSetDisplayBitsPerPixel(c.display);
        const VIDEOINFOHEADER* info = c.type.VideoInfo();
        EXPECT_EQ(input()->QueryAccept(&c.type), c.accepted)
            << c.display << "-bit display, " << info->bmiHeader.biBitCount << "-bit " << info->bmiHeader.biWidth << "x"
            << info->bmiHeader.biHeight;
    }
    WinSetDisplayBitsPerPixel(32);
    CMediaType wrongSize = rgb32(64, 48);
    // The stated image size must agree with the dimensions: 12284 in place of 12288 is refused.
    reinterpret_cast<VIDEOINFOHEADER*>(wrongSize.Format())->bmiHeader.biSizeImage -= 4;
    EXPECT_EQ(input()->QueryAccept(&wrongSize), S_FALSE);
    CMediaType sound(&MEDIATYPE_Audio);
    EXPECT_EQ(input()->QueryAccept(&sound), S_FALSE);
    // The depth setting outlasts the test, so it is put back to 0 for the next one.
    WinSetDisplayBitsPerPixel(0);
}

TEST_F(RendererTest, OnlyANewSizeSendsTheWindowEventAndResetsTheRectangles) {
    WinSetDisplayBitsPerPixel(32);
    ASSERT_EQ(Connect(rgb32(64, 48)), S_OK);
    ASSERT_NE(WindowHandle(), 0);
    ASSERT_EQ(graph_->events.size(), 1u);
    EXPECT_EQ(graph_->events[0].code, EC_NOTIFY_WINDOW);
    EXPECT_EQ(graph_->events[0].param1, WindowHandle());
    EXPECT_EQ(renderer_->VideoWidth(), 64);
    EXPECT_EQ(SourcePosition(), (std::vector<LONG>{0, 0, 64, 48}));
    IBasicVideo* video = Query<IBasicVideo>(filter(), IID_IBasicVideo);
    // A source rectangle unlike the default acts as a marker: it shows below whether a
    // reconnection kept the rectangle or reset it.
    ASSERT_EQ(video->SetSourcePosition(2, 2, 10, 10), S_OK);
    video->Release();

    Disconnect();
    ASSERT_EQ(graph_->events.size(), 2u);
    EXPECT_EQ(graph_->events[1].code, EC_NOTIFY_WINDOW);
    // Losing the connection is announced with a null window.
    EXPECT_EQ(graph_->events[1].param1, 0);
    EXPECT_EQ(renderer_->ConnectedFormat().FormatLength(), 0u);

    ASSERT_EQ(Connect(rgb32(64, 48)), S_OK);
    // Reconnecting at the same size sends nothing, so the count stays at two, and the marker
    // rectangle survives.
    EXPECT_EQ(graph_->events.size(), 2u);
    EXPECT_EQ(SourcePosition(), (std::vector<LONG>{2, 2, 10, 10}));

    Disconnect();
    ASSERT_EQ(Connect(rgb32(32, 24)), S_OK);
    // Another disconnection and a connection at a new size add two events, the last carrying the
    // window, and the rectangle becomes the full 32 by 24.
    ASSERT_EQ(graph_->events.size(), 4u);
    EXPECT_EQ(graph_->events[3].param1, WindowHandle());
    EXPECT_EQ(SourcePosition(), (std::vector<LONG>{0, 0, 32, 24}));
    EXPECT_EQ(renderer_->VideoHeight(), 24);
    WinSetDisplayBitsPerPixel(0);
}

TEST_F(RendererTest, FramesReachTheCallbacksOnlyWhileRunningAndCountAsTheyAnswer) {
    WinSetDisplayBitsPerPixel(32);
    ASSERT_EQ(Connect(rgb32(64, 48)), S_OK);
    renderer_->SetPositionInterface(graph_);
    // 1.25 is exact in binary, so it can be compared for equality below.
    graph_->position = 1.25;
    // The source goes active first; without that Frame would get no buffer.
    ASSERT_EQ(source_->Pause(), S_OK);
    IMediaSample* sample = Frame();
    BYTE* data = nullptr;
    sample->GetPointer(&data);

    // Neither a stopped nor a paused renderer passes a timed frame to the client. The first-frame
    // callback is separate and does work while paused.
    EXPECT_EQ(renderer_->DoRenderSample(sample), S_FALSE);
    filter()->Pause();
    EXPECT_EQ(renderer_->DoRenderSample(sample), S_FALSE);
    EXPECT_TRUE(log_.calls.empty());
    renderer_->OnReceiveFirstSample(sample);
    ASSERT_EQ(log_.calls, std::vector<std::string>{"first"});
    // The client sees the sample's own memory, not a copy.
    EXPECT_EQ(log_.frame, data);
    EXPECT_EQ(log_.bytesPerRow, 64 * 4);

    filter()->Run(0);
    // An answer of 1 counts as drawn; 0 and 2 both count as dropped, so the test is for exactly 1
    // and not for nonzero. With the first-frame call that makes four calls, one frame drawn and
    // two dropped.
    for (int32_t answer : {1, 0, 2}) {
        log_.answer = answer;
        EXPECT_EQ(renderer_->Render(sample), answer == 1 ? S_OK : S_FALSE) << answer;
    }
    EXPECT_EQ(log_.calls.size(), 4u);
    EXPECT_EQ(log_.position, 1.25);
    IQualProp* quality = Query<IQualProp>(filter(), IID_IQualProp);
    int drawn = -1, dropped = -1;
    quality->get_FramesDrawn(&drawn);
    quality->get_FramesDroppedInRenderer(&dropped);
    EXPECT_EQ(drawn, 1);
    // The refused calls made before running do not show in this count.
    EXPECT_EQ(dropped, 2);
    quality->Release();

    // A frame shorter than the format is never handed on.
    sample->SetActualDataLength(sample->GetSize() - 4);
    // With the answer back at 1, a refusal can come from the short length alone.
    log_.answer = 1;
    EXPECT_EQ(renderer_->DoRenderSample(sample), S_FALSE);
    renderer_->OnReceiveFirstSample(sample);
    EXPECT_EQ(log_.calls.size(), 4u);
    sample->Release();
    WinSetDisplayBitsPerPixel(0);
}

TEST_F(RendererTest, WithOnlyAFormatCallbackFramesAreNeverReported) {
    WinSetDisplayBitsPerPixel(32);
    // Replaces the full set from SetUp. A set with no callback at all is refused on the next line
    // and leaves this one in force, as the format call further down shows.
    ASSERT_TRUE(VideoRendererFilter::SetCallbacks(onFormat, nullptr, nullptr, &log_));
    EXPECT_FALSE(VideoRendererFilter::SetCallbacks(nullptr, nullptr, nullptr, &log_));
    ASSERT_EQ(Connect(rgb32(64, 48)), S_OK);
    // The client is told the video's own 64 by 48, not the 640 by 480 passed in here.
    renderer_->BuildComplete(nullptr, 640, 480);
    ASSERT_EQ(log_.calls, std::vector<std::string>{"format"});
    EXPECT_EQ(log_.bits, 32);
    EXPECT_EQ(log_.width, 64);
    EXPECT_EQ(log_.height, 48);
    ASSERT_EQ(source_->Pause(), S_OK);
    filter()->Run(0);
    IMediaSample* sample = Frame();
    renderer_->OnReceiveFirstSample(sample);
    // With no frame callback there is nobody to draw the picture, so it reports S_FALSE even while
    // running.
    EXPECT_EQ(renderer_->DoRenderSample(sample), S_FALSE);
    EXPECT_EQ(log_.calls.size(), 1u);
    sample->Release();
    WinSetDisplayBitsPerPixel(0);
}

TEST_F(RendererTest, InterfacesPinsPagesAndWindow) {
    EXPECT_EQ(filter()->QueryInterface(IID_IVideoWindow, nullptr), E_POINTER);
    for (const IID* iid : {&IID_IVideoWindow, &IID_IBasicVideo, &IID_IQualProp, &IID_ISpecifyPropertyPages,
                           &IID_IBaseFilter, &IID_IMediaFilter}) {
        IUnknown* face = Query<IUnknown>(filter(), *iid);
        ASSERT_NE(face, nullptr);
        face->Release();
    }
    ISpecifyPropertyPages* pages = Query<ISpecifyPropertyPages>(filter(), IID_ISpecifyPropertyPages);
    CAUUID list{};
    ASSERT_EQ(pages->GetPages(&list), S_OK);
    ASSERT_EQ(list.cElems, 1u);
    EXPECT_EQ(list.pElems[0], CLSID_VideoRendererProperties);
    // The caller owns the page list and frees it with the COM task allocator.
    CoTaskMemFree(list.pElems);
    pages->Release();

    EXPECT_EQ(renderer_->GetPin(1), nullptr);
    PIN_INFO info{};
    input()->QueryPinInfo(&info);
    EXPECT_EQ(std::wstring(info.achName), L"Input");
    EXPECT_EQ(info.dir, PINDIR_INPUT);
    // QueryPinInfo hands out a counted reference to the filter, which would leak if not released.
    info.pFilter->Release();
    EXPECT_EQ(renderer_->GetSetupData(), nullptr);

    IMemInputPin* memory = Query<IMemInputPin>(input(), IID_IMemInputPin);
    IMemAllocator *first = nullptr, *second = nullptr;
    EXPECT_EQ(memory->GetAllocator(nullptr), E_POINTER);
    ASSERT_EQ(memory->GetAllocator(&first), S_OK);
    ASSERT_EQ(memory->GetAllocator(&second), S_OK);
    // Asking twice gives the same allocator, with a reference for each request.
    EXPECT_EQ(first, second);
    first->Release();
    second->Release();
    memory->Release();

    EXPECT_EQ(renderer_->Window().ClassStyles(), 0x1003u);
    EXPECT_FALSE(renderer_->Window().ClassName().empty());
    IVideoWindow* window = Query<IVideoWindow>(filter(), IID_IVideoWindow);
    LONG style = 0;
    // Window properties cannot be read until the pin is connected; the same call succeeds after
    // Connect below.
    EXPECT_EQ(window->get_WindowStyle(&style), VFW_E_NOT_CONNECTED);
    WinSetDisplayBitsPerPixel(32);
    ASSERT_EQ(Connect(rgb32(64, 48)), S_OK);
    ASSERT_EQ(window->get_WindowStyle(&style), S_OK);
    // WS_POPUP is the top bit, which makes the signed LONG negative, hence the cast before
    // comparing.
    EXPECT_EQ(DWORD(style), WS_POPUP | WS_CLIPCHILDREN);
    IBasicVideo* video = Query<IBasicVideo>(filter(), IID_IBasicVideo);
    LONG size = 0;
    // Even the query for the size alone, with a null buffer, is refused on a connected filter.
    EXPECT_EQ(video->GetCurrentImage(&size, nullptr), E_UNEXPECTED);
    video->Release();

    // Closing the window aborts the video and hides the window.
    ASSERT_EQ(window->put_Visible(OATRUE), S_OK);
    EXPECT_TRUE(IsWindowVisible(renderer_->Window().GetWindowHWND()));
    // SendMessage returns after the window has handled the message, so the event and the hidden
    // window can be checked straight away.
    SendMessage(renderer_->Window().GetWindowHWND(), WM_CLOSE, 0, 0);
    ASSERT_FALSE(graph_->events.empty());
    EXPECT_EQ(graph_->events.back().code, EC_USERABORT);
    EXPECT_EQ(graph_->events.back().param1, 0);
    EXPECT_FALSE(IsWindowVisible(renderer_->Window().GetWindowHWND()));
    window->Release();
    WinSetDisplayBitsPerPixel(0);
}

// Creates the filter the way a client would, by class identifier, which needs the table registered
// first.
TEST(RendererFactory, TheTemplateTableMakesTheFilter) {
    ComScope com;
    CoRegisterFactoryTemplates(g_VideoTemplates, g_cVideoTemplates);
    IBaseFilter* filter = nullptr;
    ASSERT_EQ(CoCreateInstance(CLSID_VideoRendererFilter, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                               reinterpret_cast<void**>(&filter)),
              S_OK);
    CLSID clsid{};
    filter->GetClassID(&clsid);
    EXPECT_EQ(clsid, CLSID_VideoRendererFilter);
    // Gives up the reference while com is still in scope.
    filter->Release();
}

} // namespace
