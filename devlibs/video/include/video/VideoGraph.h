#pragma once
// One filter graph of the video library: it is built for a video file (and a
// sound file), with the library's renderer filter in it, and owns the graph's
// control interfaces until it is torn down. Every operation but Build needs
// a built graph.
#include "dshow/Com.h"
#include "platwin/WinGeometry.h"
#include "platwin/WinWindow.h"
#include "video/VideoCallbacks.h"

struct IBaseFilter;
struct IBasicVideo;
struct IFilterGraph;
struct IGraphBuilder;
struct IMediaControl;
struct IMediaEventEx;
struct IMediaPosition;
struct IMediaSeeking;
struct IVideoWindow;
class VideoRendererFilter;

// The window message the graph posts to the client's window for its events.
constexpr UINT WM_GRAPHNOTIFY = 2024;

// What HandleMessage answers.
constexpr int32_t VIDEO_EVENT_NONE = 0;
constexpr int32_t VIDEO_EVENT_ESCAPE = 1;     // Escape released (also: no graph, for the player)
constexpr int32_t VIDEO_EVENT_COMPLETE = 2;   // the stream completed or the user aborted it
constexpr int32_t VIDEO_EVENT_PAUSE = 3;      // Pause released
constexpr int32_t VIDEO_EVENT_NO_EVENTS = 4;  // the notification came without an event interface

struct VideoRectangle {
    LONG left;
    LONG top;
    LONG width;
    LONG height;
};

struct VideoGraphEvent {
    LONG code;
    LONG_PTR param1;
    LONG_PTR param2;
};

class VideoGraph {
public:
    VideoGraph() = default;
    // Tears the graph down.
    virtual ~VideoGraph();
    VideoGraph(const VideoGraph&) = delete;
    VideoGraph& operator=(const VideoGraph&) = delete;

    // The call-backs for this graph; false when all four are null.
    bool SetCallbacks(VideoFormatCallback format, VideoClosedCallback closed, VideoFirstFrameCallback firstFrame,
                      VideoFrameCallback frame, void* user);
    // Builds the graph for the file (and the sound file) with the library's
    // renderer and, with a renderer class, a filter of that class for each
    // file's sound. False on any failure, with everything acquired released.
    bool Build(HWND window, const char* videoFile, const char* soundFile, bool fullScreen,
               const GUID* rendererClass);
    bool Run();
    // Stops the renderer alone; the rest of the graph keeps its state until teardown.
    bool Stop();
    bool TogglePause();
    // For the client's window procedure: see the VIDEO_EVENT codes.
    int32_t HandleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    // Letterboxes the video window over the client area (not in full screen).
    void FitVideoWindow();
    void Teardown();

    double GetDuration() const { return duration_; }
    bool SetStopTime(double seconds);
    void SetClientRect(const RECT& rect) { clientRect_ = rect; }

    bool IsReady() const { return ready_; }
    VideoRendererFilter* Renderer() const { return renderer_; }
    const VideoRectangle& VideoRect() const { return videoRect_; }
    LONG SourceWidth() const { return sourceWidth_; }
    LONG SourceHeight() const { return sourceHeight_; }
    const VideoGraphEvent& LastEvent() const { return lastEvent_; }

private:
    // Releases what a build has acquired and returns to the initial fields.
    void ReleaseInterfaces();
    bool Fail();

    HWND window_ = nullptr;
    LONG sourceHeight_ = 0;
    LONG sourceWidth_ = 0;
    double duration_ = 0;
    bool paused_ = false;
    bool ready_ = false;
    bool fullScreen_ = false;
    RECT clientRect_{0, 0, 0, 0};
    VideoRectangle videoRect_{0, 0, 0, 0};
    VideoGraphEvent lastEvent_{0, 0, 0};
    VideoRendererFilter* renderer_ = nullptr;  // owned by the graph once added
    IBaseFilter* extraVideoRenderer_ = nullptr;
    IBaseFilter* extraSoundRenderer_ = nullptr;
    GUID rendererClass_{};
    IFilterGraph* filterGraph_ = nullptr;
    IGraphBuilder* graphBuilder_ = nullptr;
    IMediaControl* mediaControl_ = nullptr;
    IMediaEventEx* mediaEvent_ = nullptr;
    IVideoWindow* videoWindow_ = nullptr;
    IBasicVideo* basicVideo_ = nullptr;
    IMediaPosition* mediaPosition_ = nullptr;
    IMediaSeeking* mediaSeeking_ = nullptr;

    VideoFormatCallback formatCallback_ = nullptr;
    VideoClosedCallback closedCallback_ = nullptr;
    VideoFirstFrameCallback firstFrameCallback_ = nullptr;
    VideoFrameCallback frameCallback_ = nullptr;
    void* user_ = nullptr;
};
