// The full-screen video screen on videos and sound tracks made with FFmpeg's
// encoders: letterboxing and stretching read back from the interface
// camera's raster, the Esc control, refused sizes, and stopping.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>

#include "EngineFixture.h"
#include "TestDir.h"
#include "dinput/DInputKeys.h"
#include "dinput/DInputTesting.h"
#include "game/core/VideoSwitches.h"
#include "mediawriter/MediaWriter.h"
#include "presentation/input/TInputPC.h"
#include "presentation/interface/TInterfaceMenu.h"
#include "presentation/sound/TSoundManager.h"
#include "presentation/video/TVideoScreen.h"

namespace {

constexpr media::Rgb kPaint = {40, 200, 60};
// Marks the picture before a video shows on it.
constexpr RwRGBA kMarker = {200, 40, 200, 255};
constexpr RwInt32 kClearImage = 0x1;

class VideoScreenTest : public gt::EngineTest {
protected:
    void SetUp() override
    {
        StartEngine(gt::Device::OpenGL, nullptr, width_, height_);
        ASSERT_EQ(gTEngine->CreateInterfaceWorld(), 1);
        window_ = gMainWindow;
        gVideoCamera = CameraGetEngineCamera(gTEngine->interfaceCamera);
        gVideoRaster = gVideoCamera->frameBuffer;
        ASSERT_NE(gVideoRaster, nullptr);
        std::filesystem::create_directory("VIDEOS");
        for (const auto& [name, width, height] : {std::tuple{"wide", 640, 360}, std::tuple{"small", 320, 240},
                                                  std::tuple{"big", 720, 576}, std::tuple{"tall", 320, 300}}) {
            media::VideoSettings settings;
            settings.segments = {{width, height, 50}};
            ASSERT_TRUE(media::WriteVideo(std::string("VIDEOS/") + name + ".wmv", settings,
                                          media::SolidFrames([](int) { return kPaint; })));
        }
        ASSERT_TRUE(media::WriteWav("VIDEOS/track.wav", 22050, 2, media::Tone(22050, 2, 2.0, 440, 8000)));
    }
    void TearDown() override
    {
        StopVideo();
        gVideoCamera = nullptr;
        gVideoRaster = nullptr;
        gNoVideo = 0;
        delete gTInput;
        gTInput = nullptr;
        gt::EngineTest::TearDown();
    }
    // Pumps the window's messages through the video screen, as the window
    // procedure does while a video plays, until it shows a new picture: the
    // picture is first marked in a colour no frame here has, and each frame
    // shown covers all of it. A fresh window's picture holds whatever its
    // memory held (a frame of the test before, often), so a picture read
    // before the video's first frame is shown proves nothing. Fails, saying
    // what it saw, when the video ends first.
    ::testing::AssertionResult PumpUntilShown()
    {
        RwRGBA marker = kMarker;
        RwCameraClear(gVideoCamera, &marker, kClearImage);
        if (Pixel(int(width_ / 2), int(height_ / 2)) != kMarked) return ::testing::AssertionFailure() << "no marker";
        int handled = 0;
        // Only a guard against a hang: the video's own end bounds the wait.
        const auto guard = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        while (gVideoScreen && gVideoScreen->open && std::chrono::steady_clock::now() < guard) {
            MSG msg;
            if (!PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                continue;
            }
            HandleVideoMessage(msg.hwnd, msg.message, msg.wParam, msg.lParam);
            ++handled;
            if (Pixel(int(width_ / 2), int(height_ / 2)) != kMarked) return ::testing::AssertionSuccess();
        }
        return ::testing::AssertionFailure() << "no picture shown after " << handled << " messages; the video "
                                             << (gVideoScreen && gVideoScreen->open ? "still plays" : "ended");
    }
    enum Shade { kBlack, kPainted, kMarked, kOther };
    // The raster's pixel at (x, y), y from the top.
    Shade Pixel(int x, int y)
    {
        RwUInt8* pixels = RwRasterLock(gVideoRaster, 0, rwRASTERLOCKREAD);
        if (!pixels) return kOther;
        const RwUInt8* p = pixels + static_cast<size_t>(y) * gVideoRaster->stride + static_cast<size_t>(x) * 4;
        auto near = [p](int r, int g, int b) { return std::abs(p[2] - r) < 24 && std::abs(p[1] - g) < 24 && std::abs(p[0] - b) < 24; };
        const bool painted = near(kPaint.r, kPaint.g, kPaint.b), marked = near(kMarker.red, kMarker.green, kMarker.blue);
        const bool black = p[0] < 16 && p[1] < 16 && p[2] < 16;
        RwRasterUnlock(gVideoRaster);
        return painted ? kPainted : marked ? kMarked : black ? kBlack : kOther;
    }
    bool Painted(int x, int y)
    {
        const Shade shade = Pixel(x, y);
        EXPECT_NE(shade, kOther) << x << "," << y;
        return shade == kPainted;
    }

    TestDir dir_;
    HWND window_ = nullptr;
    uint32_t width_ = 640, height_ = 480;
};

// The same in a 16:9 mode, where the picture is higher than 3/4 of its width.
class WideVideoScreenTest : public VideoScreenTest {
protected:
    WideVideoScreenTest()
    {
        width_ = 1280;
        height_ = 720;
    }
};

TEST_F(VideoScreenTest, AWideVideoIsLetterboxedWithSixtyBlackRowsAboveAndBelow)
{
    ASSERT_EQ(gVideoRaster->width, 640);
    ASSERT_EQ(gVideoRaster->height, 480);
    ASSERT_TRUE(PlayVideo("wide", "track"));
    EXPECT_EQ(gVideoPlaying, 1);
    ASSERT_NE(gVideoScreen, nullptr);
    EXPECT_EQ(gVideoScreen->letterboxHeight, 360);
    ASSERT_TRUE(PumpUntilShown());
    for (int y : {0, 59, 420, 479}) EXPECT_FALSE(Painted(320, y)) << y;
    for (int y : {60, 240, 419}) {
        EXPECT_TRUE(Painted(320, y)) << y;
        EXPECT_TRUE(Painted(0, y)) << y;
        EXPECT_TRUE(Painted(639, y)) << y;
    }
    StopVideo();
    EXPECT_EQ(gVideoPlaying, 0);
    EXPECT_EQ(gVideoScreen, nullptr);
    StopVideo();  // twice is harmless
}

TEST_F(VideoScreenTest, ASmallVideoIsStretchedOverTheWholePicture)
{
    ASSERT_TRUE(PlayVideo("small", nullptr));
    ASSERT_TRUE(PumpUntilShown());
    for (int y : {0, 240, 479})
        for (int x : {0, 320, 639}) EXPECT_TRUE(Painted(x, y)) << x << "," << y;
}

TEST_F(WideVideoScreenTest, AFourThirdsVideoFillsTheHeightBetweenBlackBandsLeftAndRight)
{
    ASSERT_EQ(gVideoRaster->width, 1280);
    ASSERT_EQ(gVideoRaster->height, 720);
    ASSERT_TRUE(PlayVideo("small", nullptr));
    ASSERT_TRUE(PumpUntilShown());
    // 320 x 240 magnified to 960 x 720, columns 160 to 1119.
    for (int y : {0, 360, 719}) {
        for (int x : {0, 159, 1120, 1279}) EXPECT_FALSE(Painted(x, y)) << x << "," << y;
        for (int x : {160, 640, 1119}) EXPECT_TRUE(Painted(x, y)) << x << "," << y;
    }
}

TEST_F(WideVideoScreenTest, AWideVideoFillsTheWidth)
{
    ASSERT_TRUE(PlayVideo("wide", nullptr));
    ASSERT_TRUE(PumpUntilShown());
    for (int y : {0, 360, 719})
        for (int x : {0, 640, 1279}) EXPECT_TRUE(Painted(x, y)) << x << "," << y;
}

TEST_F(VideoScreenTest, EscStopsTheVideoWithinAFrame)
{
    // Long enough to be still running on a slow machine.
    media::VideoSettings settings;
    settings.segments = {{320, 240, 250}};
    ASSERT_TRUE(media::WriteVideo("VIDEOS/long.wmv", settings, media::SolidFrames([](int) { return kPaint; })));
    gTInput = new TInputPC;
    ASSERT_TRUE(PlayVideo("long", nullptr));
    EXPECT_EQ(VideoScreenStopRequested(), 0);
    dinputtest::PushKey(DIK_ESCAPE, true);
    // The next message the video screen handles finds the skip control,
    // while the video still runs.
    MSG msg;
    int handled = 0;
    while (!VideoScreenStopRequested() && gVideoScreen && gVideoScreen->open) {
        if (!PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            continue;
        }
        HandleVideoMessage(msg.hwnd, msg.message, msg.wParam, msg.lParam);
        ++handled;
    }
    EXPECT_EQ(VideoScreenStopRequested(), 1) << handled << " messages handled, the video ended";
    EXPECT_NE(gVideoScreen, nullptr) << "the video was still running";
    StopVideo();
    EXPECT_EQ(gVideoPlaying, 0);
    dinputtest::PushKey(DIK_ESCAPE, false);
    gTInput->Update();
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
    }
}

TEST_F(VideoScreenTest, VideosThePictureCannotHoldAreRefusedAndTheGameGoesOn)
{
    for (const char* name : {"big", "tall"}) {
        EXPECT_FALSE(PlayVideo(name, nullptr)) << name;
        EXPECT_EQ(gVideoPlaying, 0) << name;
        EXPECT_EQ(gVideoBusy, 0) << name;
        StopVideo();
    }
    EXPECT_FALSE(std::filesystem::exists("c:\\message.txt"));
    EXPECT_FALSE(PlayVideo("missing", nullptr));
    StopVideo();
    gNoVideo = 1;
    EXPECT_FALSE(PlayVideo("wide", nullptr));
    gNoVideo = 0;
    gVideoBusy = 1;
    EXPECT_FALSE(PlayVideo("wide", nullptr)) << "a start already under way";
    gVideoBusy = 0;
    // After all that, a video still plays.
    ASSERT_TRUE(PlayVideo("small", nullptr));
    ASSERT_TRUE(PumpUntilShown());
}

TEST_F(VideoScreenTest, ClosingTheWindowStopsTheVideoAndAStopUnderWayIsNotWaitedFor)
{
    ASSERT_TRUE(PlayVideo("wide", nullptr));
    gStopVideoBusy = 1;  // a message handled from inside a stop
    // Waiting for that stop would never end: the call coming back is the check.
    HandleVideoMessage(window_, 16, 0, 0);
    EXPECT_EQ(gVideoPlaying, 1);
    gStopVideoBusy = 0;
    HandleVideoMessage(window_, 16, 0, 0);
    EXPECT_EQ(gVideoPlaying, 0);
    EXPECT_EQ(gVideoScreen, nullptr);
}

TEST_F(VideoScreenTest, TheMenusStartARequestedVideoAndLoadThePendingPageAfterIt)
{
    std::filesystem::create_directory("INTERFACES");
    TInterfaceMenu* menu = new TInterfaceMenu;
    gTInterfaceMenu = menu;
    gGameState = 1;
    gVideoRequested = 1;
    std::strcpy(gVideoRequestName, "small");
    menu->SetObjName("after");
    menu->LoadObj();
    EXPECT_EQ(gVideoPlaying, 1) << "the page unload started the video";
    EXPECT_EQ(gVideoRequested, 0);
    EXPECT_EQ(gRecreateSoundManager, 1);
    EXPECT_STREQ(menu->pendingName, "after") << "the page waits for the video";
    menu->LoadObj();
    EXPECT_STREQ(menu->pendingName, "after");
    ASSERT_TRUE(PumpUntilShown());
    StopVideo();
    menu->LoadObj();
    EXPECT_STREQ(menu->pendingName, "");
    EXPECT_STREQ(menu->currentName, "after");
    EXPECT_EQ(gRecreateSoundManager, 0);
    EXPECT_EQ(gRestoreVideoMode, 0);
    delete gTSoundManager;
    gTSoundManager = nullptr;
    delete menu;
    gTInterfaceMenu = nullptr;
}

}  // namespace
