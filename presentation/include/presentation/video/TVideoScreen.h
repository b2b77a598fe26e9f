#pragma once
// The full-screen video screen: plays one video (logos, story sequences) over
// the whole window through the video library's player, stretching each frame
// to the raster's width (to its height in a mode wider than the video) and
// letterboxing it. Frames arrive on
// the player's streaming thread, which only stretches them into a CPU copy
// of the picture under a lock; the main thread uploads that copy into the
// interface camera's raster, presents it and polls the skip control.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "rwcore.h"
#include "video/VideoPlayer.h"

class TVideoScreen : public VideoPlayer {
public:
    TVideoScreen();
    ~TVideoScreen() override;

    void Close() override;
    bool Run() override;
    bool Stop() override;
    virtual bool OpenVideo(HWND window, const char* videoPath, const char* soundPath, int fullScreen,
                           RwCamera* camera, RwRaster* raster, int reserved);

    static void OnFormat(int32_t bitsPerPixel, int32_t width, int32_t height, void* user);
    static void OnFirstFrame(uint8_t* pixels, int32_t rowPitch, void* user);
    static int32_t OnFrame(double position, uint8_t* pixels, void* user);
    static void OnEnd(void* user);

    // Main thread: uploads the staged picture into the raster and shows it,
    // when the streaming thread has staged a new one; true when it did.
    bool PresentStagedFrame();
    // Main thread: reads the devices and raises the skip flag while the Esc
    // control (37) is active.
    void PollSkipControl();
    void DrawCaption(int line);

    int32_t videoHeight = 0, videoWidth = 0, bitsPerPixel = 0;
    uint8_t* staging = nullptr;  // owned
    uint8_t* frameStart = nullptr;
    int32_t sourceRowPitch = 0;
    RwCamera* camera = nullptr;
    RwRaster* raster = nullptr;
    int32_t rasterWidth = 0, rasterHeight = 0;
    int32_t scaledHeight = 0;
    int32_t pictureWidth = 0;  // the video's width once stretched into the raster
    uint32_t horizontalStep = 0xFFFFFFFFu, verticalStep = 0xFFFFFFFFu;
    // Where the picture starts in the raster: the rows above it, and those
    // rows' bytes plus the columns left of it.
    int32_t verticalOffsetRows = 0, verticalOffsetBytes = 0;
    int32_t targetHeight = 480, letterboxHeight = 0, rasterBytes = 0;
    int32_t targetWidth = 640, targetRowBytes = 0;
    int32_t stagingStride = 0;
    std::atomic<uint8_t> open{0};
    // The video was refused at its format (too large for the picture).
    std::atomic<uint8_t> refused{0};

    // Caption overlay: lines shown from their start time on; nothing fills them.
    char** captionLines = nullptr;
    float* captionTimes = nullptr;
    int32_t captionCount = 0;
    int32_t captionIndex = 0;
    RwRGBA captionColour = {255, 255, 255, 255};

private:
    // Streaming thread, under the lock: stretches the frame into the staging copy.
    void StageFrame(const uint8_t* pixels);
    bool SetUpGeometry(int32_t rowPitch);

    std::mutex lock_;
    std::vector<uint8_t> presented_;  // main thread: the picture being uploaded
    bool staged_ = false;       // a picture waits for the main thread
    bool clearFirst_ = false;   // the first picture: clear the camera before it
    double position_ = 0;
};

extern TVideoScreen* gVideoScreen;
extern std::atomic<int32_t> gVideoSkip;
extern uint8_t gVideoBusy;
extern uint8_t gStopVideoBusy;

// True when the video runs.
bool PlayVideo(const char* videoName, const char* soundName);
