/*
 * Receives decoded samples at the end of the graph and passes their buffers to process-wide
 * call-backs. SetMediaType stores the agreed format, CompleteConnect derives the video's size from
 * it, and BuildComplete announces both to the client. From then on each sample must pass FrameFits
 * before OnReceiveFirstSample or DoRenderSample hands it over. The window object exists mainly to
 * answer the graph's IVideoWindow and IBasicVideo calls.
 */
#include "video/VideoRendererFilter.h"

#include <cstdlib>

namespace {

// Shared by every renderer in the process, so a second graph's call-backs replace those of the
// first.
struct RendererCallbacks {
    VideoFormatCallback format = nullptr;
    VideoFirstFrameCallback firstFrame = nullptr;
    VideoFrameCallback frame = nullptr;
    void* user = nullptr;
};

// Set before a graph is built, read by its streaming thread.
RendererCallbacks gCallbacks;

} // namespace

// Lets COM create the filter by its class ID once registered; VideoGraph::Build constructs its
// renderer directly instead.
const CFactoryTemplate g_VideoTemplates[] = {
    {L"Kolvanta Video Renderer", &CLSID_VideoRendererFilter, VideoRendererFilter::CreateInstance, nullptr, nullptr},
};
const int g_cVideoTemplates = 1;

// --- VideoRendererInputPin -------------------------------------------------

VideoRendererInputPin::VideoRendererInputPin(VideoRendererFilter* filter, CCritSec* interfaceLock, HRESULT* hr,
                                             LPCWSTR name)
    : CRendererInputPin(filter, hr, name), filter_(filter), interfaceLock_(interfaceLock) {}

HRESULT VideoRendererInputPin::GetAllocator(IMemAllocator** allocator) {
    CAutoLock hold(interfaceLock_);
    if (!allocator) return E_POINTER;
    // Two references are taken on first use: one for the pin's own m_pAllocator and one for the
    // caller. Later calls add only the caller's.
    if (!m_pAllocator) {
        m_pAllocator = &filter_->m_ImageAllocator;
        m_pAllocator->AddRef();
    }
    m_pAllocator->AddRef();
    *allocator = m_pAllocator;
    return S_OK;
}

// Makes no check that the allocator is the filter's own, so samples may come in foreign buffers.
// Other success codes are reduced to S_OK.
HRESULT VideoRendererInputPin::NotifyAllocator(IMemAllocator* allocator, BOOL readOnly) {
    CAutoLock hold(interfaceLock_);
    HRESULT hr = CBaseInputPin::NotifyAllocator(allocator, readOnly);
    return FAILED(hr) ? hr : S_OK;
}

// --- VideoRendererWindow ---------------------------------------------------

VideoRendererWindow::VideoRendererWindow(VideoRendererFilter* filter, CCritSec* interfaceLock, LPUNKNOWN outer,
                                         HRESULT* hr)
    : CBaseControlWindow(filter, interfaceLock, "video renderer window", outer, hr),
      CBaseControlVideo(filter, interfaceLock, "video renderer control", outer, hr), filter_(filter), owner_(outer) {}

// Both base classes have this method, so the call has to be split by hand: IVideoWindow goes to
// the window half, everything else to the video half.
HRESULT VideoRendererWindow::NonDelegatingQueryInterface(REFIID iid, void** object) {
    if (iid == IID_IVideoWindow) return CBaseControlWindow::NonDelegatingQueryInterface(iid, object);
    return CBaseControlVideo::NonDelegatingQueryInterface(iid, object);
}

// The window starts as a popup; VideoGraph::Build later gives it an owner and the child style.
const char* VideoRendererWindow::GetClassWindowStyles(DWORD* classStyles, DWORD* windowStyles,
                                                      DWORD* windowExStyles) {
    *classStyles = CS_HREDRAW | CS_VREDRAW | CS_BYTEALIGNCLIENT;
    *windowStyles = WS_POPUP | WS_CLIPCHILDREN;
    *windowExStyles = 0;
    return "KolvantaVideoRenderer";
}

// The rectangle is empty until CompleteConnect has stored a size, which is why that method calls
// this one again.
HRESULT VideoRendererWindow::SetDefaultSourceRect() {
    source_ = RECT{0, 0, filter_->m_VideoWidth, filter_->m_VideoHeight};
    return S_OK;
}

// Nothing reads the target: it takes the video's size.
HRESULT VideoRendererWindow::SetDefaultTargetRect() {
    target_ = RECT{0, 0, filter_->m_VideoWidth, filter_->m_VideoHeight};
    return S_OK;
}

HRESULT VideoRendererWindow::SetSourceRect(RECT* rect) {
    source_ = *rect;
    return S_OK;
}

HRESULT VideoRendererWindow::GetSourceRect(RECT* rect) {
    *rect = source_;
    return S_OK;
}

HRESULT VideoRendererWindow::SetTargetRect(RECT* rect) {
    target_ = *rect;
    return S_OK;
}

HRESULT VideoRendererWindow::GetTargetRect(RECT* rect) {
    *rect = target_;
    return S_OK;
}

// The pointer leads into m_mtIn, so it must not be kept across a SetMediaType or BreakConnect.
VIDEOINFOHEADER* VideoRendererWindow::GetVideoFormat() {
    return const_cast<VIDEOINFOHEADER*>(filter_->m_mtIn.VideoInfo());
}

// Closing doesn't destroy the window here: it is hidden, and the abort event travels through the
// graph to VideoGraph::HandleMessage, which answers VIDEO_EVENT_COMPLETE.
LRESULT VideoRendererWindow::OnReceiveMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_CLOSE || message == WM_DESTROY) {
        filter_->NotifyEvent(EC_USERABORT, 0, 0);
        ShowWindow(window, SW_HIDE);
        return CBaseWindow::OnClose() ? 0 : 1;
    }
    return CBaseWindow::OnReceiveMessage(window, message, wParam, lParam);
}

// --- VideoRendererFilter ---------------------------------------------------

VideoRendererFilter::VideoRendererFilter(const char* objectName, LPUNKNOWN outer, HRESULT* hr)
    : CBaseVideoRenderer(CLSID_VideoRendererFilter, objectName, outer, hr),
      m_ImageAllocator(this, "video renderer allocator", hr), m_InputPin(this, &m_InterfaceLock, hr, L"Input"),
      m_VideoWindow(this, &m_InterfaceLock, FilterUnknown(), hr) {
    // Gives the base renderer the member pin to use as its input.
    m_pInputPin = &m_InputPin;
    m_VideoWindow.SetControlWindowPin(&m_InputPin);
    m_VideoWindow.SetControlVideoPin(&m_InputPin);
    HRESULT made = m_VideoWindow.PrepareWindow();
    // Only a failure is written, so an error already reported by a base or member constructor
    // isn't overwritten by a success.
    if (hr && FAILED(made)) *hr = made;
}

// The window is shut down while the filter's members, which its messages can reach, still exist.
VideoRendererFilter::~VideoRendererFilter() {
    m_VideoWindow.DoneWithWindow();
}

CUnknown* VideoRendererFilter::CreateInstance(LPUNKNOWN outer, HRESULT* hr) {
    return new VideoRendererFilter("video renderer", outer, hr);
}

bool VideoRendererFilter::SetCallbacks(VideoFormatCallback format, VideoFirstFrameCallback firstFrame,
                                       VideoFrameCallback frame, void* user) {
    if (!format && !firstFrame && !frame) return false;
    gCallbacks = RendererCallbacks{format, firstFrame, frame, user};
    return true;
}

// The window object answers the two window interfaces on the filter's behalf, so the graph finds
// them by querying the filter.
HRESULT VideoRendererFilter::NonDelegatingQueryInterface(REFIID iid, void** object) {
    if (!object) return E_POINTER;
    if (iid == IID_IVideoWindow || iid == IID_IBasicVideo) return m_VideoWindow.NonDelegatingQueryInterface(iid, object);
    if (iid == IID_ISpecifyPropertyPages) return GetInterface(static_cast<ISpecifyPropertyPages*>(this), object);
    return CBaseVideoRenderer::NonDelegatingQueryInterface(iid, object);
}

// The caller owns the array and frees it with CoTaskMemFree. The count goes back to 0 when the
// allocation fails, so it never describes a missing array.
HRESULT VideoRendererFilter::GetPages(CAUUID* pages) {
    if (!pages) return E_POINTER;
    pages->cElems = 1;
    pages->pElems = static_cast<GUID*>(CoTaskMemAlloc(sizeof(GUID)));
    if (!pages->pElems) {
        pages->cElems = 0;
        return E_OUTOFMEMORY;
    }
    *pages->pElems = CLSID_VideoRendererProperties;
    return S_OK;
}

// The lock keeps the pointer from changing during a frame. The caller must keep the interface
// alive for as long as samples can arrive.
void VideoRendererFilter::SetPositionInterface(IMediaPosition* position) {
    CAutoLock hold(&m_InterfaceLock);
    m_pPosition = position;
}

// Records what the client is told, and FrameFits holds later frames to it. Without a format or a
// format call-back nothing is recorded, and that comparison is skipped.
void VideoRendererFilter::BuildComplete(IFilterGraph*, int, int) {
    VideoFormatCallback format = gCallbacks.format;
    int32_t bits, width, height;
    {
        CAutoLock hold(&m_InterfaceLock);
        const VIDEOINFOHEADER* info = m_mtIn.VideoInfo();
        if (!info || !format) return;
        bits = info->bmiHeader.biBitCount;
        width = m_VideoWidth;
        height = m_VideoHeight;
        m_AnnouncedBits = WORD(bits);
        m_AnnouncedWidth = width;
        m_AnnouncedHeight = height;
    }
    // Called after the lock is released, so client code doesn't run with the filter locked.
    format(bits, width, height, gCallbacks.user);
}

CBasePin* VideoRendererFilter::GetPin(int n) {
    return n == 0 ? &m_InputPin : nullptr;
}

HRESULT VideoRendererFilter::CheckMediaType(const CMediaType* type) {
    return m_Display.CheckMediaType(type);
}

HRESULT VideoRendererFilter::SetMediaType(const CMediaType* type) {
    CAutoLock hold(&m_InterfaceLock);
    // Copied first, because the display and the allocator below are both given data from this
    // copy.
    m_mtIn = *type;
    // VIDEOINFO is larger than the plain header, so a shorter format block must not be read
    // through the cast.
    if (m_mtIn.VideoInfo() && m_mtIn.FormatLength() >= sizeof(VIDEOINFO))
        m_Display.UpdateFormat(reinterpret_cast<VIDEOINFO*>(m_mtIn.Format()));
    m_ImageAllocator.NotifyMediaType(&m_mtIn);
    return S_OK;
}

HRESULT VideoRendererFilter::CompleteConnect(IPin* receivePin) {
    CAutoLock hold(&m_InterfaceLock);
    CBaseVideoRenderer::CompleteConnect(receivePin);
    const VIDEOINFOHEADER* info = m_mtIn.VideoInfo();
    if (!info) return S_OK;
    LONG width = info->bmiHeader.biWidth;
    // A negative biHeight marks top-down rows, so -480 is stored as 480.
    LONG height = std::abs(info->bmiHeader.biHeight);
    // Reconnecting at the same size keeps the rectangles and sends no new window notice.
    if (width != m_VideoWidth || height != m_VideoHeight) {
        NotifyEvent(EC_NOTIFY_WINDOW, reinterpret_cast<LONG_PTR>(m_VideoWindow.GetWindowHWND()), 0);
        m_VideoWidth = width;
        m_VideoHeight = height;
        m_VideoWindow.SetDefaultSourceRect();
        m_VideoWindow.SetDefaultTargetRect();
    }
    return S_OK;
}

HRESULT VideoRendererFilter::BreakConnect() {
    CAutoLock hold(&m_InterfaceLock);
    HRESULT hr = CBaseVideoRenderer::BreakConnect();
    if (FAILED(hr)) return hr;
    // Withdraws the window handle that CompleteConnect gave to the graph.
    if (m_InputPin.IsConnected()) NotifyEvent(EC_NOTIFY_WINDOW, 0, 0);
    // With no format left, FrameFits refuses every sample until the next SetMediaType.
    m_mtIn.ResetFormatBuffer();
    return S_OK;
}

// Guards both delivery paths. The positive height also protects the division in
// OnReceiveFirstSample, and the data length must match the format exactly because the client gets
// no length of its own.
bool VideoRendererFilter::FrameFits(IMediaSample* sample) {
    const VIDEOINFOHEADER* info = m_mtIn.VideoInfo();
    if (!info || m_VideoHeight <= 0) return false;
    DWORD size = ImageSizeOf(info->bmiHeader);
    if (size == 0 || sample->GetActualDataLength() != LONG(size) || sample->GetSize() < LONG(size)) return false;
    // The client may have sized its surface from the announced format, so a frame of another size
    // or depth after a format change is dropped.
    if (m_AnnouncedWidth != 0 && (m_AnnouncedWidth != m_VideoWidth || m_AnnouncedHeight != m_VideoHeight ||
                                  m_AnnouncedBits != info->bmiHeader.biBitCount))
        return false;
    BYTE* buffer = nullptr;
    return SUCCEEDED(sample->GetPointer(&buffer)) && buffer;
}

void VideoRendererFilter::OnReceiveFirstSample(IMediaSample* sample) {
    if (!FrameFits(sample)) return;
    // A 640x480 frame of 614400 bytes gives 614400 / 480 = 1280 bytes per row.
    int32_t bytesPerRow = sample->GetActualDataLength() / m_VideoHeight;
    sample->GetPointer(&m_pFrameBuffer);
    if (gCallbacks.firstFrame) gCallbacks.firstFrame(m_pFrameBuffer, bytesPerRow, gCallbacks.user);
}

HRESULT VideoRendererFilter::DoRenderSample(IMediaSample* sample) {
    // Samples that arrive while paused aren't delivered here; the first one goes through
    // OnReceiveFirstSample.
    if (m_State != State_Running || !FrameFits(sample)) return S_FALSE;
    sample->GetPointer(&m_pFrameBuffer);
    REFTIME position = 0;
    // Without a position interface the client gets position 0.
    if (m_pPosition) m_pPosition->get_CurrentPosition(&position);
    if (!gCallbacks.frame) return S_FALSE;
    // An unused frame yields S_FALSE, as a dropped one does; that is still a success code, not an
    // error.
    return gCallbacks.frame(position, m_pFrameBuffer, gCallbacks.user) == 1 ? S_OK : S_FALSE;
}
