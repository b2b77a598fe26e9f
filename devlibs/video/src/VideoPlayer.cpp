/*
 * Gives a client one object to open, run and close a video, and passes the work on to a VideoGraph
 * that lives from Open to Close. The call-backs are kept process-wide and copied into each new
 * graph, so they must be set before Open.
 */
#include "video/VideoPlayer.h"

#include "dshow/DShow.h"
#include "video/VideoGraph.h"
#include "video/VideoRendererFilter.h"

namespace {

struct PlayerCallbacks {
    VideoFormatCallback format = nullptr;
    VideoClosedCallback closed = nullptr;
    VideoFirstFrameCallback firstFrame = nullptr;
    VideoFrameCallback frame = nullptr;
};

PlayerCallbacks gPlayerCallbacks;
// Process-wide: a close reached again from the closed call-back returns at once.
bool gCloseBusy = false;

} // namespace

// COM is initialised for the constructing thread, so the player must be destroyed on that same
// thread.
VideoPlayer::VideoPlayer() {
    CoInitialize(nullptr);
    CoRegisterFactoryTemplates(g_VideoTemplates, g_cVideoTemplates);
}

VideoPlayer::~VideoPlayer() {
    // Named explicitly because a derived override can't run any more at this point. It comes
    // before CoUninitialize, since releasing the graph still needs COM.
    VideoPlayer::Close();
    CoUninitialize();
}

bool VideoPlayer::SetFrameCallbacks(VideoFormatCallback format, VideoClosedCallback closed,
                                    VideoFirstFrameCallback firstFrame, VideoFrameCallback frame, void*) {
    if (!format && !closed && !firstFrame && !frame) return false;
    gPlayerCallbacks = PlayerCallbacks{format, closed, firstFrame, frame};
    return true;
}

bool VideoPlayer::Open(HWND window, const char* videoFile, const char* soundFile, bool fullScreen,
                       const GUID* rendererClass) {
    if (!window) return false;
    window_ = window;
    // window_ is already the new window when the old video's closed call-back runs.
    Close();
    if (!videoFile) return true;
    graph_ = new VideoGraph;
    const PlayerCallbacks& c = gPlayerCallbacks;
    if (!graph_->SetCallbacks(c.format, c.closed, c.firstFrame, c.frame, this)) return false;
    // A failed build leaves graph_ set but not ready: Run then answers false and GetEvent
    // VIDEO_EVENT_NONE, unlike with no graph at all.
    return graph_->Build(window, videoFile, soundFile, fullScreen, rendererClass);
}

void VideoPlayer::Close() {
    if (gCloseBusy) return;
    gCloseBusy = true;
    if (graph_) {
        graph_->Stop();
        // graph_ stays set during the closed call-back. The delete that follows finds the graph
        // not ready, so the call-back isn't made twice.
        graph_->Teardown();
        delete graph_;
        graph_ = nullptr;
    }
    gCloseBusy = false;
}

bool VideoPlayer::Run() {
    // Having no graph counts as success, matching an Open that was given only a window.
    return graph_ ? graph_->Run() : true;
}

bool VideoPlayer::Stop() {
    return graph_ ? graph_->Stop() : true;
}

int32_t VideoPlayer::GetEvent(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return graph_ ? graph_->HandleMessage(window, message, wParam, lParam) : VIDEO_EVENT_ESCAPE;
}

int32_t VideoPlayer::GetState() {
    if (!graph_ || !graph_->IsReady() || !graph_->Renderer()) return 0;
    FILTER_STATE state;
    if (FAILED(static_cast<IBaseFilter*>(graph_->Renderer())->GetState(INFINITE, &state))) return 0;
    switch (state) {
    case State_Running: return 1;
    case State_Paused: return 2;
    case State_Stopped: return 3;
    default: return 0;
    }
}
