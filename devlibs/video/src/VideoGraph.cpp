/*
 * Builds a DirectShow graph around the library's own renderer, drives it and takes it apart. Build
 * acquires the filters and control interfaces step by step, and any failure goes through Fail,
 * which puts the object back to its initial fields. ready_ is set last in Build and cleared first
 * in Teardown, so Run, TogglePause and HandleMessage do nothing outside that span. Frames don't
 * pass through this code: the renderer hands them to the client directly, and only the closed
 * call-back is made from here.
 */
#include "video/VideoGraph.h"

#include "dshow/DShow.h"
#include "platwin/WinGdi.h"
#include "platwin/WinString.h"
#include "video/VideoRendererFilter.h"

namespace {

// Counts the terminating null, so a file name may have 259 wide characters; a longer one makes the
// conversion return 0 and the build fail.
constexpr int kMaxPath = 260;

// Process-wide: a teardown reached again from its closed call-back returns at once.
bool gTeardownBusy = false;

} // namespace

// Teardown does nothing for a graph that isn't ready, so ReleaseInterfaces follows to cover that
// case. After a full teardown it relies on SafeRelease having cleared each pointer.
VideoGraph::~VideoGraph() {
    Teardown();
    ReleaseInterfaces();
}

// One non-null call-back is enough, and the whole set is replaced, nulls included. Build passes
// the format and frame call-backs on to the renderer, so a later change reaches only the closed
// call-back.
bool VideoGraph::SetCallbacks(VideoFormatCallback format, VideoClosedCallback closed,
                              VideoFirstFrameCallback firstFrame, VideoFrameCallback frame, void* user) {
    if (!format && !closed && !firstFrame && !frame) return false;
    formatCallback_ = format;
    closedCallback_ = closed;
    firstFrameCallback_ = firstFrame;
    frameCallback_ = frame;
    user_ = user;
    return true;
}

// The call-backs and user_ are kept, so they still serve another Build. renderer_ is only cleared,
// not released, because this class holds no reference through it.
void VideoGraph::ReleaseInterfaces() {
    SafeRelease(extraVideoRenderer_);
    SafeRelease(extraSoundRenderer_);
    SafeRelease(videoWindow_);
    SafeRelease(basicVideo_);
    SafeRelease(filterGraph_);
    SafeRelease(graphBuilder_);
    SafeRelease(mediaControl_);
    SafeRelease(mediaEvent_);
    SafeRelease(mediaSeeking_);
    SafeRelease(mediaPosition_);
    renderer_ = nullptr;
    window_ = nullptr;
    sourceHeight_ = sourceWidth_ = 0;
    duration_ = 0;
    paused_ = ready_ = fullScreen_ = false;
    clientRect_ = RECT{0, 0, 0, 0};
    videoRect_ = VideoRectangle{0, 0, 0, 0};
    lastEvent_ = VideoGraphEvent{0, 0, 0};
    rendererClass_ = GUID{};
}

bool VideoGraph::Build(HWND window, const char* videoFile, const char* soundFile, bool fullScreen,
                       const GUID* rendererClass) {
    if (!videoFile) return false;
    fullScreen_ = fullScreen;
    window_ = window;
    // Returns plain false instead of Fail(), which would release the interfaces of a graph that is
    // already built.
    if (ready_ || !window) return false;
    if (rendererClass) rendererClass_ = *rendererClass;

    wchar_t videoName[kMaxPath];
    if (MultiByteToWideChar(CP_ACP, 0, videoFile, -1, videoName, kMaxPath) == 0) return Fail();

    if (rendererClass) {
        if (FAILED(CoCreateInstance(rendererClass_, nullptr, CLSCTX_INPROC, IID_IBaseFilter,
                                    reinterpret_cast<void**>(&extraVideoRenderer_))))
            return Fail();
        if (soundFile && FAILED(CoCreateInstance(rendererClass_, nullptr, CLSCTX_INPROC, IID_IBaseFilter,
                                                 reinterpret_cast<void**>(&extraSoundRenderer_))))
            return Fail();
    }
    if (FAILED(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterGraph,
                                reinterpret_cast<void**>(&filterGraph_))))
        return Fail();

    // The build holds the renderer until the graph does.
    renderer_ = nullptr;
    HRESULT hr = S_OK;
    auto* renderer = new VideoRendererFilter("video renderer", nullptr, &hr);
    IBaseFilter* rendererFilter = renderer;
    rendererFilter->AddRef();
    // For failures after the renderer exists: the build's own reference is dropped first, then
    // Fail releases the graph along with any reference it took in AddFilter.
    auto failHolding = [&] {
        rendererFilter->Release();
        return Fail();
    };
    if (FAILED(hr)) return failHolding();
    renderer_ = renderer;
    if (formatCallback_ && closedCallback_ && firstFrameCallback_ && frameCallback_)
        VideoRendererFilter::SetCallbacks(formatCallback_, firstFrameCallback_, frameCallback_, user_);

    // Filters go in before RenderFile because DirectShow tries the ones already in the graph first
    // when it connects a stream. Added later, this renderer could lose the picture to a default
    // one.
    if (FAILED(filterGraph_->AddFilter(rendererFilter, L"Kolvanta Video Renderer"))) return failHolding();
    if (extraVideoRenderer_ && FAILED(filterGraph_->AddFilter(extraVideoRenderer_, L"Sound Device Renderer Video")))
        return failHolding();
    if (extraSoundRenderer_ && FAILED(filterGraph_->AddFilter(extraSoundRenderer_, L"Sound Device Renderer Audio")))
        return failHolding();

    // These are all interfaces of the one graph object, each with its own reference, so the graph
    // lives until the last of them is released.
    if (FAILED(QueryInterfaceTo(filterGraph_, IID_IGraphBuilder, &graphBuilder_)) ||
        FAILED(QueryInterfaceTo(filterGraph_, IID_IMediaControl, &mediaControl_)) ||
        FAILED(QueryInterfaceTo(filterGraph_, IID_IMediaEventEx, &mediaEvent_)) ||
        FAILED(QueryInterfaceTo(filterGraph_, IID_IVideoWindow, &videoWindow_)) ||
        FAILED(QueryInterfaceTo(filterGraph_, IID_IBasicVideo, &basicVideo_)) ||
        FAILED(QueryInterfaceTo(filterGraph_, IID_IMediaPosition, &mediaPosition_)) ||
        FAILED(QueryInterfaceTo(filterGraph_, IID_IMediaSeeking, &mediaSeeking_)))
        return failHolding();

    // The video must reach our renderer: a file without a picture has no
    // format to report and no frame to deliver.
    if (FAILED(graphBuilder_->RenderFile(videoName, nullptr)) || !renderer->GetPin(0)->IsConnected())
        return failHolding();
    // The sound is rendered into the same graph, so a single Run drives picture and sound
    // together.
    if (soundFile) {
        wchar_t soundName[kMaxPath];
        if (MultiByteToWideChar(CP_ACP, 0, soundFile, -1, soundName, kMaxPath) == 0 ||
            FAILED(graphBuilder_->RenderFile(soundName, nullptr)))
            return failHolding();
    }
    mediaPosition_->get_Duration(&duration_);
    // The renderer keeps this pointer without a reference, so mediaPosition_ has to stay alive
    // while frames arrive.
    renderer->SetPositionInterface(mediaPosition_);
    SafeRelease(graphBuilder_);

    auto owner = reinterpret_cast<OAHWND>(window);
    videoWindow_->put_Owner(owner);
    // Keyboard messages from the video window are passed to the client's window, which is how
    // Escape and Pause reach HandleMessage while the video window has the focus.
    videoWindow_->put_MessageDrain(owner);
    mediaEvent_->SetNotifyWindow(owner, LONG(WM_GRAPHNOTIFY), 0);
    videoWindow_->put_WindowStyle(LONG(WS_CHILD));
    videoWindow_->put_Caption(L"");
    basicVideo_->get_SourceHeight(&sourceHeight_);
    basicVideo_->get_SourceWidth(&sourceWidth_);
    // ready_ is still false, so this paints the client area black and computes videoRect_ but
    // doesn't move the video window; a later WM_MOVE or WM_SIZE does that.
    if (!fullScreen_) FitVideoWindow();

    RECT client{0, 0, 0, 0};
    GetClientRect(window, &client);
    // Makes the format call-back before ready_ is set, so a Run called from inside it is refused.
    renderer->BuildComplete(filterGraph_, client.right - client.left, client.bottom - client.top);
    ready_ = true;
    // The graph's reference now keeps the renderer alive; renderer_ stays a plain pointer.
    rendererFilter->Release();
    return true;
}

bool VideoGraph::Fail() {
    ReleaseInterfaces();
    return false;
}

// Starting may finish asynchronously, so GetState waits without a time limit, and only a graph
// that really reached the running state counts as success.
bool VideoGraph::Run() {
    if (!ready_ || !mediaControl_ || FAILED(mediaControl_->Run())) return false;
    OAFilterState state = State_Stopped;
    mediaControl_->GetState(LONG(INFINITE), &state);
    return state == State_Running;
}

bool VideoGraph::Stop() {
    if (!renderer_) return false;
    return SUCCEEDED(static_cast<IBaseFilter*>(renderer_)->Stop());
}

// Acts on the renderer alone, like Stop. paused_ flips only after the call succeeded, so a failed
// toggle can be tried again.
bool VideoGraph::TogglePause() {
    if (!ready_ || !renderer_) return false;
    IBaseFilter* renderer = renderer_;
    if (paused_) {
        if (FAILED(renderer->Run(0))) return false;
        paused_ = false;
    } else {
        if (FAILED(renderer->Pause())) return false;
        paused_ = true;
    }
    return true;
}

int32_t VideoGraph::HandleMessage(HWND, UINT message, WPARAM wParam, LPARAM) {
    if (!ready_) return VIDEO_EVENT_NONE;
    switch (message) {
    case WM_KEYUP:
        if (wParam == VK_ESCAPE) return VIDEO_EVENT_ESCAPE;
        if (wParam == VK_PAUSE) return VIDEO_EVENT_PAUSE;
        return VIDEO_EVENT_NONE;
    case WM_MOVE:
    case WM_SIZE:
        if (!fullScreen_) FitVideoWindow();
        return VIDEO_EVENT_NONE;
    case WM_GRAPHNOTIFY: {
        if (!mediaEvent_) return VIDEO_EVENT_NO_EVENTS;
        LONG code;
        LONG_PTR param1, param2;
        // One notification can stand for several queued events, so the queue is drained with a
        // timeout of 0. A completion or abort returns at once and leaves the events behind it
        // queued.
        while (SUCCEEDED(mediaEvent_->GetEvent(&code, &param1, &param2, 0))) {
            lastEvent_ = VideoGraphEvent{code, param1, param2};
            mediaEvent_->FreeEventParams(code, param1, param2);
            if (code == EC_COMPLETE || code == EC_USERABORT) return VIDEO_EVENT_COMPLETE;
        }
        return VIDEO_EVENT_NONE;
    }
    default: return VIDEO_EVENT_NONE;
    }
}

// Fits the picture to the client's full width and centres it vertically. A 640x240 source in an
// 800x600 client scales to 300 rows, giving a margin of 150 and a height of 300. In a client that
// is too low the margin turns negative and the picture is cropped: 640x480 in 800x450 gives 600
// rows and a top of -75.
void VideoGraph::FitVideoWindow() {
    RECT client;
    if (!GetClientRect(window_, &client)) return;
    clientRect_ = client;
    HDC dc = GetDC(window_);
    if (!dc) return;
    FillRect(dc, &client, GetStockObject(BLACK_BRUSH));
    ReleaseDC(window_, dc);
    const LONG width = client.right - client.left;
    const LONG height = client.bottom - client.top;
    // Avoids a division by zero while no source size is known.
    if (sourceWidth_ <= 0) return;
    // The product is formed in 64 bits because height times width could overflow a LONG.
    const auto scaled = LONG(int64_t(sourceHeight_) * width / sourceWidth_);
    const LONG margin = (height - scaled) >> 1;
    videoRect_ = VideoRectangle{client.left, margin, width + client.left - 2 * GetSystemMetrics(SM_CXBORDER),
                                height - 2 * margin};
    if (ready_ && !fullScreen_ && videoWindow_)
        videoWindow_->SetWindowPosition(videoRect_.left, videoRect_.top, videoRect_.width, videoRect_.height);
}

// False without a position interface, as before a build or after a teardown.
bool VideoGraph::SetStopTime(double seconds) {
    return mediaPosition_ && SUCCEEDED(mediaPosition_->put_StopTime(seconds));
}

// The order matters: the renderer is stopped first, then filters are removed while the graph still
// exists, then the interfaces go, and the client is told last.
void VideoGraph::Teardown() {
    if (gTeardownBusy || !ready_) return;
    gTeardownBusy = true;
    ready_ = false;
    if (renderer_) {
        IBaseFilter* renderer = renderer_;
        renderer->Stop();
        FILTER_STATE state;
        // Waits for the stop to complete; the renderer delivers playing frames only in its running
        // state.
        renderer->GetState(INFINITE, &state);
    }
    for (IBaseFilter** extra : {&extraVideoRenderer_, &extraSoundRenderer_}) {
        if (!*extra) continue;
        filterGraph_->RemoveFilter(*extra);
        SafeRelease(*extra);
    }
    // The window is hidden before it loses its owner, so it can't appear as a loose top-level
    // window. window_ is still needed here, and ReleaseInterfaces clears it.
    if (videoWindow_) {
        videoWindow_->put_Visible(OAFALSE);
        if (fullScreen_) videoWindow_->put_Owner(0);
        SafeRelease(videoWindow_);
        ShowWindow(window_, SW_SHOWNORMAL);
    }
    // The graph goes with its last interface, and the renderer with it.
    SafeRelease(basicVideo_);
    SafeRelease(filterGraph_);
    SafeRelease(graphBuilder_);
    SafeRelease(mediaControl_);
    SafeRelease(mediaEvent_);
    SafeRelease(mediaSeeking_);
    SafeRelease(mediaPosition_);
    VideoClosedCallback closed = closedCallback_;
    void* user = user_;
    ReleaseInterfaces();
    // By now the fields are reset, and no member is touched after the call.
    if (closed) closed(user);
    gTeardownBusy = false;
}
