// Game.ini, Setup.ini and .\config.ini as the game reads them, and the
// start-up video through the video library's filter graph.
#include "DemoFixture.h"
#include "dshow/Com.h"
#include "game/core/ConfigIni.h"
#include "platwin/WinWindow.h"
#include "video/VideoGraph.h"
#include "demodata/Video.h"

namespace {

using namespace demotest;

class DemoSettings : public DemoFiles {};

TEST_F(DemoSettings, TheGameReadsItsSettingsAndTheWindowedMode)
{
    ExpectIni("Game.ini", demo::GameSettings({}));
    ExpectIni("Setup.ini", demo::SetupSettings());
    int device = -1, mode = -1;
    ASSERT_TRUE(ReadConfigIni(kConfigIniPath, &device, &mode));
    EXPECT_EQ(device, demo::kWindowedDevice);
    EXPECT_EQ(mode, demo::kWindowedVideoMode);
    // The unattended variant's Game.ini, read from the disk.
    demo::DataSet autoplay;
    demo::AddSettings(autoplay, {true});
    const demo::DataFile* game = autoplay.Find("Game.ini");
    ASSERT_NE(game, nullptr);
    // ExpectIni takes a path, so the built bytes go to disk first. The separate folder keeps them
    // from replacing the Game.ini checked above.
    TestDir::Write("unattended/Game.ini", std::string(game->bytes.begin(), game->bytes.end()));
    ExpectIni("unattended/Game.ini", demo::GameSettings({true}));
}

TEST_F(DemoSettings, TheSequenceVideoPlaysTwoSecondsOfItsSize)
{
    // COM has to be up on this thread before the graph is built, and the closing CoUninitialize
    // pairs with this call.
    CoInitialize(nullptr);
    HWND window = WinCreateWindow("video", 640, 480, 0);
    ASSERT_NE(window, nullptr);
    {
        // The inner block ends the graph's life while its window and COM still exist; both are
        // closed only after it.
        VideoGraph graph;
        ASSERT_TRUE(graph.Build(window, "VIDEOS/sequence01.wmv", nullptr, false, nullptr));
        EXPECT_EQ(graph.SourceWidth(), demo::kVideoWidth);
        EXPECT_EQ(graph.SourceHeight(), demo::kVideoHeight);
        // The expected length in seconds is frames over frame rate, divided as doubles so no
        // fraction is lost, and may be off by 0.05 s.
        EXPECT_NEAR(graph.GetDuration(), double(demo::kVideoFrames) / demo::kVideoFramesPerSecond, 0.05);
        graph.Teardown();
    }
    DestroyWindow(window);
    CoUninitialize();
}

}  // namespace
