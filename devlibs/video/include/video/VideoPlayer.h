#pragma once
// The video library's client-facing player: it opens a video (and a sound
// file) for a window, runs and stops it, and hands the client the video's
// format and frames through the call-backs set for all players. Its client
// derives from it and routes its window messages through GetEvent while a
// video plays. One player plays at a time.
#include "platwin/WinWindow.h"
#include "video/VideoCallbacks.h"

#include <cstdint>

struct GUID;
class VideoGraph;

class VideoPlayer {
public:
    VideoPlayer();
    virtual ~VideoPlayer();
    VideoPlayer(const VideoPlayer&) = delete;
    VideoPlayer& operator=(const VideoPlayer&) = delete;

    // False for a null window. Closes what was open; with no video file only
    // the window is kept (true). Otherwise builds the graph: true when it is ready.
    virtual bool Open(HWND window, const char* videoFile, const char* soundFile, bool fullScreen,
                      const GUID* rendererClass);
    // Returns at once when reached again from the closed call-back.
    virtual void Close();
    virtual bool Run();
    virtual bool Stop();

    // For every player; false, changing nothing, when the four call-backs are
    // null. The last argument is not used: the user value is always the player.
    static bool SetFrameCallbacks(VideoFormatCallback format, VideoClosedCallback closed,
                                  VideoFirstFrameCallback firstFrame, VideoFrameCallback frame, void* user);

    // 1 without a graph; else the graph's answer (see VIDEO_EVENT_*).
    int32_t GetEvent(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    // The renderer's state: running 1, paused 2, stopped 3; 0 without a ready graph.
    int32_t GetState();

    HWND Window() const { return window_; }
    VideoGraph* Graph() const { return graph_; }

private:
    HWND window_ = nullptr;
    VideoGraph* graph_ = nullptr;
};
