// The full-screen video screen: size check, frame stretching on the streaming
// thread, upload and presentation on the main thread, skipping and stopping.
#include "presentation/video/TVideoScreen.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "game/calls/Presentation.h"
#include "game/core/Trace.h"
#include "game/core/VideoSwitches.h"
#include "game/main/Startup.h"
#include "platwin/WinTime.h"
#include "platwin/WinWindowClass.h"
#include "presentation/input/TInputPC.h"
#include "presentation/interface/TInterfaceMenu.h"
#include "presentation/interface/TText.h"
#include "video/VideoBlit.h"
#include "video/VideoGraph.h"

TVideoScreen* gVideoScreen = nullptr;
std::atomic<int32_t> gVideoSkip{0};
uint8_t gVideoBusy = 0;
uint8_t gStopVideoBusy = 0;

namespace {

constexpr int kGuardRows = 16;
constexpr RwInt32 kClearImageAndZ = 0x1 | 0x2;  // the picture and the depth buffer
constexpr UINT kWindowDestroyed = 2;
constexpr UINT kWindowClose = 16;

uint32_t StepOf(int32_t source, int32_t target)
{
    if (source == target || target <= 0) return 0xFFFFFFFFu;
    return static_cast<uint32_t>(static_cast<double>(source) / target * 4294967295.0);
}

// The waits that follow a stop, unless the stop is the one under way on this
// thread (a message handled from inside it), which they would block.
void StopAndWait()
{
    if (gStopVideoBusy) return;
    StopVideo();
    Sleep(1000);
    VideoPlayer* player = gVideoScreen;
    if (!player || player->GetState() == 0) gVideoPlaying = 0;
    while (gVideoPlaying) Sleep(1000);
}

}  // namespace

TVideoScreen::TVideoScreen()
{
    gVideoSkip = 0;
    VideoPlayer::SetFrameCallbacks(OnFormat, OnEnd, OnFirstFrame, OnFrame, this);
}

TVideoScreen::~TVideoScreen()
{
    Close();
    std::lock_guard<std::mutex> guard(lock_);
    delete[] staging;
    staging = frameStart = nullptr;
}

bool TVideoScreen::OpenVideo(HWND window, const char* videoPath, const char* soundPath, int fullScreen,
                             RwCamera* videoCamera, RwRaster* videoRaster, int)
{
    camera = videoCamera;
    raster = videoRaster;
    // The streaming thread works from these copies: the engine rewrites the
    // raster record whenever the main thread locks it.
    rasterWidth = raster ? raster->width : 0;
    rasterHeight = raster ? raster->height : 0;
    targetWidth = 640;
    targetHeight = 480;
    refused = 0;
    if (!VideoPlayer::Open(window, videoPath, soundPath, fullScreen != 0, nullptr) || refused) {
        VideoPlayer::Close();
        return false;
    }
    open = 1;
    return true;
}

void TVideoScreen::Close()
{
    gVideoSkip = 0;
    VideoPlayer::Close();
    open = 0;
}

bool TVideoScreen::Run() { return VideoPlayer::Run(); }
bool TVideoScreen::Stop() { return VideoPlayer::Stop(); }

void TVideoScreen::OnFormat(int32_t bits, int32_t width, int32_t height, void* user)
{
    auto* screen = static_cast<TVideoScreen*>(user);
    gVideoSkip = 0;
    if (!screen) return;
    // A video the picture cannot hold is refused: the menus go on without it.
    if (width <= 0 || height <= 0 || width > screen->targetWidth || height > screen->targetHeight) {
        TraceError("La video et plus grande que la camera %d %d %d %d.", width, height, screen->targetWidth,
                   screen->targetHeight);
        screen->refused = 1;
        return;
    }
    const int32_t letterbox = screen->targetWidth * height / width;
    if (letterbox > screen->targetHeight) {
        TraceError("Resolution écran incompatible avec resolution vidéo.\nLa vidéo une fois stretcher va avoir une "
                   "hauteur de %d et la camera à une hauteur de %d.",
                   letterbox, screen->targetHeight);
        screen->refused = 1;
        return;
    }
    std::lock_guard<std::mutex> guard(screen->lock_);
    screen->videoWidth = width;
    screen->videoHeight = height;
    screen->bitsPerPixel = bits;
    screen->targetRowBytes = screen->targetWidth * (bits == 16 ? 2 : 4);
    screen->letterboxHeight = letterbox;
}

bool TVideoScreen::SetUpGeometry(int32_t rowPitch)
{
    if (rasterWidth <= 0 || videoWidth <= 0 || (bitsPerPixel != 16 && bitsPerPixel != 32)) return false;
    sourceRowPitch = rowPitch;
    const int32_t bytes = bitsPerPixel / 8;
    stagingStride = rasterWidth * bytes;
    rasterBytes = stagingStride * rasterHeight;
    // The picture keeps the video's shape and fills the raster's width, or
    // its height when the raster is wider than the video (a 4:3 video in a
    // 16:9 mode): black bands above and below, or left and right.
    if (int64_t(rasterWidth) * videoHeight <= int64_t(rasterHeight) * videoWidth) {
        pictureWidth = rasterWidth;
        scaledHeight = int32_t(int64_t(rasterWidth) * videoHeight / videoWidth);
    } else {
        scaledHeight = rasterHeight;
        pictureWidth = int32_t(int64_t(rasterHeight) * videoWidth / videoHeight);
    }
    // The copy only magnifies: a raster too small for the video shows black.
    if (pictureWidth < videoWidth || scaledHeight < videoHeight) return false;
    delete[] staging;
    frameStart = nullptr;
    staging = new (std::nothrow) uint8_t[static_cast<size_t>(stagingStride) * (rasterHeight + 2 * kGuardRows)]();
    if (!staging) return false;
    frameStart = staging + static_cast<size_t>(stagingStride) * kGuardRows;
    horizontalStep = StepOf(videoWidth, pictureWidth);
    verticalStep = StepOf(videoHeight, scaledHeight);
    verticalOffsetRows = (rasterHeight - scaledHeight) / 2;
    verticalOffsetBytes = verticalOffsetRows * stagingStride + (rasterWidth - pictureWidth) / 2 * bytes;
    return true;
}

void TVideoScreen::StageFrame(const uint8_t* pixels)
{
    const uint8_t* topRow = pixels + static_cast<size_t>(videoHeight - 1) * sourceRowPitch;
    uint8_t* dest = frameStart + verticalOffsetBytes;
    if (bitsPerPixel == 16) {
        VideoBlitSetup16(static_cast<uint32_t>(scaledHeight), static_cast<uint32_t>(pictureWidth),
                         static_cast<uint32_t>(sourceRowPitch / 2), static_cast<uint32_t>(stagingStride),
                         horizontalStep, verticalStep);
        VideoBlitRows16(reinterpret_cast<uintptr_t>(topRow) / 2, dest);
    } else {
        VideoBlitSetup32(static_cast<uint32_t>(scaledHeight), static_cast<uint32_t>(pictureWidth),
                         static_cast<uint32_t>(sourceRowPitch), static_cast<uint32_t>(stagingStride), horizontalStep,
                         verticalStep);
        VideoBlitRows32(topRow, dest);
    }
    staged_ = true;
}

void TVideoScreen::OnFirstFrame(uint8_t* pixels, int32_t rowPitch, void* user)
{
    auto* screen = static_cast<TVideoScreen*>(user);
    // The player shows the first frame while it builds its graph, before the
    // open flag is up: a size that was accepted is enough.
    if (!screen || screen->refused || !screen->camera || !screen->Window()) return;
    std::lock_guard<std::mutex> guard(screen->lock_);
    screen->clearFirst_ = true;
    if (!screen->SetUpGeometry(rowPitch)) {
        screen->staged_ = true;  // the main thread still clears the screen
        return;
    }
    screen->StageFrame(pixels);
    PostMessage(screen->Window(), 0, 0, 0);
}

int32_t TVideoScreen::OnFrame(double position, uint8_t* pixels, void* user)
{
    auto* screen = static_cast<TVideoScreen*>(user);
    if (!screen || !screen->open || !screen->camera || !screen->Window()) return 0;
    Sleep(1);
    {
        std::lock_guard<std::mutex> guard(screen->lock_);
        if (!screen->bitsPerPixel || !screen->frameStart) return 0;
        screen->position_ = position;
        screen->StageFrame(pixels);
    }
    // Wakes the main loop, which uploads and presents the picture and polls Esc.
    PostMessage(screen->Window(), 0, 0, 0);
    return 1;
}

void TVideoScreen::OnEnd(void* user)
{
    auto* screen = static_cast<TVideoScreen*>(user);
    if (!screen) return;
    {
        std::lock_guard<std::mutex> guard(screen->lock_);
        delete[] screen->staging;
        screen->staging = screen->frameStart = nullptr;
        screen->staged_ = false;
    }
    screen->Close();
}

bool TVideoScreen::PresentStagedFrame()
{
    // The picture is taken out under the lock and uploaded after it: the
    // engine is never called while the streaming thread may wait for the lock.
    bool clear = false;
    double position = 0;
    int32_t stride = 0;
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (!staged_ || !camera) return false;
        staged_ = false;
        clear = clearFirst_;
        clearFirst_ = false;
        position = position_;
        if (frameStart) {
            presented_.assign(frameStart, frameStart + rasterBytes);
            stride = stagingStride;
        }
    }
    if (clear) {
        RwRGBA black = {0, 0, 0, 0};
        RwCameraClear(camera, &black, kClearImageAndZ);
    }
    if (!stride || !RwCameraBeginUpdate(camera)) return false;
    if (uint8_t* pixels = RwRasterLock(raster, 0, rwRASTERLOCKWRITE)) {
        if (raster->stride == stride) {
            VideoCopyBlocks16(pixels, presented_.data(), static_cast<uint32_t>(presented_.size()));
        } else {
            const int32_t row = raster->stride < stride ? raster->stride : stride;
            for (int32_t y = 0; y < raster->height && y < rasterHeight; ++y)
                std::memcpy(pixels + static_cast<size_t>(y) * raster->stride,
                            presented_.data() + static_cast<size_t>(y) * stride, static_cast<size_t>(row));
        }
        RwRasterUnlock(raster);
    }
    if (captionCount > 0) {
        while (captionIndex < captionCount - 1 && captionTimes[captionIndex] <= position) ++captionIndex;
        if (captionIndex > 0) DrawCaption(captionIndex - 1);
    }
    RwCameraEndUpdate(camera);
    RwCameraShowRaster(camera, Window(), 0);
    return true;
}

void TVideoScreen::DrawCaption(int line)
{
    if (!gTText || line < 0 || line >= captionCount || !captionLines[line]) return;
    gTText->PrintString(captionLines[line], "AB16", 16, 1, captionColour, captionColour, RwVector2{-1, 440}, nullptr);
    gTText->PrintTextOnCamera(camera);
}

void TVideoScreen::PollSkipControl()
{
    gVideoSkip = 0;
    if (!gTInput) return;
    gTInput->PollDevices();
    if (!gTInput->GetControlValue(kControlEscape, 0, 0)) return;
    gTInput->Update();
    if (gTInput->GetState(kControlEscape)) {
        gVideoSkip = 1;
        PostMessage(Window(), 0, 0, 0);
    }
}

bool PlayVideo(const char* videoName, const char* soundName)
{
    if (gNoVideo || !videoName) return false;
    char videoPath[kPathBufferBytes * 2];
    char soundPath[kPathBufferBytes];
    std::snprintf(videoPath, sizeof videoPath, "%s%s.wmv", gVideoFolder, videoName);
    if (soundName) std::snprintf(soundPath, sizeof soundPath, "%s%s.wav", "VIDEOS\\", soundName);
    if (gFullScreen) ShowCursor(FALSE);
    if (gVideoBusy) return false;
    gVideoBusy = 1;

    gVideoScreen = new (std::nothrow) TVideoScreen;
    if (!gVideoScreen) {
        gVideoBusy = 0;
        return false;
    }
    gVideoTextOff = 0;
    if (!gVideoScreen->OpenVideo(gMainWindow, videoPath, soundName ? soundPath : nullptr, gFullScreen ? 1 : 0,
                                 gVideoCamera, gVideoRaster, 0)) {
        gVideoBusy = 0;
        return false;
    }
    if (!gVideoScreen->Run()) {
        StopVideo();
        gVideoPlaying = 0;
        gVideoBusy = 0;
        return false;
    }
    gVideoPlaying = 1;
    gVideoBusy = 0;
    return true;
}

void StopVideo()
{
    if (gStopVideoBusy) return;
    gStopVideoBusy = 1;
    if (TVideoScreen* screen = gVideoScreen) {
        for (int32_t i = 0; i < screen->captionCount; ++i) delete[] screen->captionLines[i];
        delete[] screen->captionLines;
        delete[] screen->captionTimes;
        screen->captionLines = nullptr;
        screen->captionTimes = nullptr;
        screen->captionCount = 0;
        screen->Close();
        delete screen;
        gVideoScreen = nullptr;
    }
    gVideoPlaying = 0;
    gStopVideoBusy = 0;
}

LRESULT HandleVideoMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (TVideoScreen* screen = gVideoScreen) {
        const int32_t event = screen->GetEvent(window, message, wParam, lParam);
        if (event == VIDEO_EVENT_ESCAPE || event == VIDEO_EVENT_COMPLETE || event == VIDEO_EVENT_NO_EVENTS) {
            StopAndWait();
            return 0;
        }
        screen->PresentStagedFrame();
        screen->PollSkipControl();
    }
    if (message == kWindowDestroyed || message == kWindowClose) StopAndWait();
    return 0;
}

int VideoScreenStopRequested() { return gVideoSkip.load(); }
VideoPlayer* VideoScreenGetPlayer() { return gVideoScreen; }
