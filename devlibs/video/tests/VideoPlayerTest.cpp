// The player end to end: a WMV with a WAV sound track played headless, the
// events a client sees, and files that cannot play.
#include "VideoTestSupport.h"
#include "platwin/WinDisplay.h"
#include "video/VideoRendererFilter.h"

#include <fstream>

using namespace videotest;
using namespace std::chrono_literals;

namespace {

// The log should hold 53 entries: the format, the first frame, 50 timed frames and the close. The
// first picture is reported twice, once as the first frame and again as frame 0 when its time
// comes.
TEST_F(PlayerTest, PlaysEveryFrameInOrderOnTimeThenCloses) {
    LoggingPlayer player;
    ASSERT_TRUE(player.Open(window_, media_->video.c_str(), media_->sound.c_str(), false, nullptr));
    // The states seen in these tests are 0 with nothing playable open, 1 running, 2 paused and 3
    // opened or stopped.
    EXPECT_EQ(player.GetState(), 3);
    EXPECT_NEAR(player.Graph()->GetDuration(), 2.0, 0.05);
    ASSERT_TRUE(player.Run());
    EXPECT_EQ(player.GetState(), 1);
    ASSERT_TRUE(PumpUntil(player, window_, VIDEO_EVENT_COMPLETE, 15000));
    player.Close();
    EXPECT_EQ(player.GetState(), 0);

    std::vector<Logged> log = player.Log();
    // Guards the indexing below: front, log[1] and the range from begin() + 2 to end() - 1 need at
    // least three entries.
    ASSERT_GE(log.size(), 4u);
    EXPECT_EQ(log.front().kind, Logged::Format);
    EXPECT_EQ(log.front().a, 32);
    EXPECT_EQ(log.front().b, 320);
    EXPECT_EQ(log.front().c, 240);
    EXPECT_EQ(log[1].kind, Logged::FirstFrame);
    EXPECT_EQ(log[1].a, 320 * 4);
    EXPECT_EQ(log[1].colourFrame, 0);
    EXPECT_EQ(log.back().kind, Logged::Closed);
    // Then every frame once, in order, each rendered once its time had come.
    std::vector<Logged> frames(log.begin() + 2, log.end() - 1);
    ASSERT_EQ(frames.size(), 50u);
    // Starts below zero so that a first frame at position 0 still passes the strict comparison.
    double previous = -1;
    for (size_t n = 0; n < frames.size(); ++n) {
        ASSERT_EQ(frames[n].kind, Logged::Frame);
        EXPECT_EQ(frames[n].colourFrame, int(n)) << "frame " << n;
        EXPECT_GT(frames[n].position, previous);
        // Frames are 0.04 s apart, so frame 10 may not come before 0.4 s. This bounds earliness
        // alone; a late frame passes as long as the order holds. The small allowance absorbs
        // floating-point rounding.
        EXPECT_GE(frames[n].position, double(n) * 0.04 - 1e-6);
        previous = frames[n].position;
    }
}

TEST_F(PlayerTest, ASixteenBitDisplayGetsFiveSixFiveFrames) {
    WinSetDisplayBitsPerPixel(16);
    LoggingPlayer player;
    player.frames = 10;
    bool opened = player.Open(window_, media_->shortVideo.c_str(), nullptr, true, nullptr);
    // The depth is put back before the result is asserted, because a failed ASSERT leaves the test
    // at once and would carry 16 bits into later tests. Playback then goes on in the depth chosen
    // during Open.
    WinSetDisplayBitsPerPixel(0);
    ASSERT_TRUE(opened);
    ASSERT_TRUE(player.Run());
    ASSERT_TRUE(PumpUntil(player, window_, VIDEO_EVENT_COMPLETE, 10000));
    player.Close();
    std::vector<Logged> log = player.Log();
    // Format, first frame, ten timed frames and the close make 13, so frame n sits at index n + 2.
    ASSERT_EQ(log.size(), 13u);
    EXPECT_EQ(log[0].a, 16);
    EXPECT_EQ(log[1].a, 160 * 2);
    for (int n = 0; n < 10; ++n) EXPECT_EQ(log[size_t(n) + 2].colourFrame, n) << "frame " << n;
}

// Without a graph GetEvent answers ESCAPE, which the test checks before Open and again after Close
// with a graph message. A loop that waits for an event therefore ends when the player has nothing
// open.
TEST_F(PlayerTest, KeysAndTheEndOfTheStreamBecomeEvents) {
    LoggingPlayer player;
    EXPECT_EQ(player.GetEvent(window_, WM_KEYUP, VK_ESCAPE, 0), VIDEO_EVENT_ESCAPE);  // no graph yet
    EXPECT_EQ(player.GetState(), 0);
    ASSERT_TRUE(player.Open(window_, media_->shortVideo.c_str(), nullptr, false, nullptr));
    // Keys count on release, so the same Escape key going down gives nothing. A graph message
    // before anything has been played also gives nothing: the message alone does not mean the end.
    const struct {
        UINT message;
        WPARAM key;
        int32_t event;
    } cases[] = {
        {WM_KEYUP, VK_ESCAPE, VIDEO_EVENT_ESCAPE}, {WM_KEYUP, VK_PAUSE, VIDEO_EVENT_PAUSE},
        {WM_KEYUP, VK_SPACE, VIDEO_EVENT_NONE},    {WM_KEYDOWN, VK_ESCAPE, VIDEO_EVENT_NONE},
        {WM_SIZE, 0, VIDEO_EVENT_NONE},            {WM_GRAPHNOTIFY, 0, VIDEO_EVENT_NONE},
    };
    for (const auto& c : cases)
        EXPECT_EQ(player.GetEvent(window_, c.message, c.key, 0), c.event) << c.message << " " << c.key;
    ASSERT_TRUE(player.Run());
    // The end comes as the graph's message to the window.
    ASSERT_TRUE(PumpUntil(player, window_, VIDEO_EVENT_COMPLETE, 10000));
    EXPECT_EQ(player.Graph()->LastEvent().code, EC_COMPLETE);
    player.Close();
    EXPECT_EQ(player.GetEvent(window_, WM_GRAPHNOTIFY, 0, 0), VIDEO_EVENT_ESCAPE);
}

// A graph with nothing built in it refuses both calls instead of failing later.
TEST_F(PlayerTest, AStopTimeEndsTheStreamAndPausingTheRendererHoldsIt) {
    VideoGraph idle;
    EXPECT_FALSE(idle.SetStopTime(1.0));
    EXPECT_FALSE(idle.TogglePause());
    LoggingPlayer player;
    player.frames = 10;
    ASSERT_TRUE(player.Open(window_, media_->shortVideo.c_str(), nullptr, false, nullptr));
    // Frames start at 0, 0.04, 0.08, 0.12 and 0.16 s; the one at 0.2 s falls on the stop time and
    // is left out, which gives the count of five below. The stop time is set before Run so that no
    // frame can slip past it.
    ASSERT_TRUE(player.Graph()->SetStopTime(0.2));
    ASSERT_TRUE(player.Run());
    ASSERT_TRUE(player.Graph()->TogglePause());
    EXPECT_EQ(player.GetState(), 2);
    ASSERT_TRUE(player.Graph()->TogglePause());
    EXPECT_EQ(player.GetState(), 1);
    ASSERT_TRUE(PumpUntil(player, window_, VIDEO_EVENT_COMPLETE, 10000));
    EXPECT_EQ(player.Count(Logged::Frame), 5u);
}

// A null window is an error, but a null video name is not: the player keeps the window, builds no
// graph, and Run and Stop still succeed. A file that fails to open behaves differently, since Run
// then returns false.
TEST_F(PlayerTest, OpeningWithoutAFileKeepsTheWindowOnly) {
    LoggingPlayer player;
    EXPECT_FALSE(player.Open(nullptr, media_->video.c_str(), nullptr, false, nullptr));
    EXPECT_TRUE(player.Open(window_, nullptr, nullptr, false, nullptr));
    EXPECT_EQ(player.Window(), window_);
    EXPECT_EQ(player.Graph(), nullptr);
    EXPECT_EQ(player.GetState(), 0);
    EXPECT_TRUE(player.Run());
    EXPECT_TRUE(player.Stop());
    EXPECT_FALSE(VideoPlayer::SetFrameCallbacks(nullptr, nullptr, nullptr, nullptr, nullptr));
}

// Close is reached three ways here: from the test, from inside the callback that the first Close
// sets off, and once more afterwards. The client must still hear of one closing.
TEST_F(PlayerTest, ClosingFromTheClosedCallbackReturnsAtOnceAndClosingTwiceIsHarmless) {
    LoggingPlayer player;
    player.closeWhenClosed = true;
    ASSERT_TRUE(player.Open(window_, media_->shortVideo.c_str(), nullptr, false, nullptr));
    ASSERT_TRUE(player.Run());
    player.Close();
    player.Close();
    EXPECT_EQ(player.Count(Logged::Closed), 1u);
    EXPECT_EQ(player.Graph(), nullptr);
    // A new Open closes nothing more and plays again.
    ASSERT_TRUE(player.Open(window_, media_->shortVideo.c_str(), nullptr, false, nullptr));
    // Opening a player that is already closed reports no second closing.
    EXPECT_EQ(player.Count(Logged::Closed), 1u);
}

TEST_F(PlayerTest, StoppingDuringPlaybackStopsTheFrames) {
    // The rounds stop after about 200 and 350 ms, to catch playback at two different points well
    // before its two-second end.
    for (int round = 0; round < 2; ++round) {
        LoggingPlayer player;
        ASSERT_TRUE(player.Open(window_, media_->video.c_str(), media_->sound.c_str(), false, nullptr));
        ASSERT_TRUE(player.Run());
        std::this_thread::sleep_for(std::chrono::milliseconds(200 + 150 * round));
        EXPECT_TRUE(player.Stop());
        EXPECT_EQ(player.GetState(), 3);
        size_t frames = player.Count(Logged::Frame);
        // 100 ms spans more than two frame intervals of 40 ms, so a frame still being delivered
        // after Stop would raise the count.
        std::this_thread::sleep_for(100ms);
        EXPECT_EQ(player.Count(Logged::Frame), frames);
        // Fewer than 50 frames shows that Stop cut playback short and did not merely follow its
        // natural end.
        EXPECT_LT(frames, 50u);
        player.Close();
        player.Close();
        EXPECT_EQ(player.Count(Logged::Closed), 1u);
    }
}

// These cases fail at different stages: no such file, a header cut short, no video data at all, no
// picture stream, and a good video with a missing sound file.
TEST_F(PlayerTest, FilesThatCannotPlayFailToOpen) {
    ScratchFolder folder;
    std::ifstream in(media_->video, std::ios::binary);
    std::vector<char> bytes(std::istreambuf_iterator<char>(in), {});
    // The first 300 bytes of a real video begin like a valid file but break off early.
    std::ofstream(folder.File("header.wmv"), std::ios::binary).write(bytes.data(), 300);
    std::ofstream(folder.File("text.wmv")) << "not a video\n";
    const std::string missing = folder.File("missing.wmv");
    const std::string header = folder.File("header.wmv");
    const std::string text = folder.File("text.wmv");
    const std::string cases[][2] = {
        {missing, ""},
        {header, ""},
        {text, ""},
        {media_->sound, ""},            // sound alone: nothing for the renderer
        {media_->video, missing},        // the sound file is missing
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c[0] + " " + c[1]);
        LoggingPlayer player;
        EXPECT_FALSE(player.Open(window_, c[0].c_str(), c[1].empty() ? nullptr : c[1].c_str(), false, nullptr));
        // A failed Open leaves a graph object behind, so callers must ask IsReady and not test for
        // null.
        ASSERT_NE(player.Graph(), nullptr);
        EXPECT_FALSE(player.Graph()->IsReady());
        EXPECT_EQ(player.GetState(), 0);
        EXPECT_FALSE(player.Run());
        player.Close();
        EXPECT_EQ(player.Count(Logged::Format), 0u);
        // The client was never told a format, so closing must not report an end to it either.
        EXPECT_EQ(player.Count(Logged::Closed), 0u);
    }
    // A renderer class nobody registered.
    LoggingPlayer player;
    const GUID unknown{0x12345678, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}};
    // The video name is good and it has no sound track, yet Open still fails: the renderer class
    // has to be creatable whether or not it would be used.
    EXPECT_FALSE(player.Open(window_, media_->video.c_str(), nullptr, false, &unknown));
}

TEST_F(PlayerTest, TheVideoWindowIsLetterboxedOverTheClientArea) {
    LoggingPlayer player;
    ASSERT_TRUE(player.Open(window_, media_->wideVideo.c_str(), nullptr, false, nullptr));
    const VideoGraph* graph = player.Graph();
    EXPECT_EQ(graph->SourceWidth(), 320);
    EXPECT_EQ(graph->SourceHeight(), 180);
    // 180 x 640 / 320 = 360 rows, 60 above and below; less the two borders across.
    VideoRectangle r = graph->VideoRect();
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.top, 60);
    EXPECT_EQ(r.width, 638);
    EXPECT_EQ(r.height, 360);

    // A resized window lays the video out again, and the video window follows.
    ASSERT_TRUE(WinSetClientSize(window_, 400, 400));
    // The client size is read back, not assumed to be 400 by 400, so the expected values follow
    // what the window really got.
    RECT client{};
    GetClientRect(window_, &client);
    // The size message is handed over directly; it redoes the layout but is no event for the
    // client.
    EXPECT_EQ(player.GetEvent(window_, WM_SIZE, 0, 0), VIDEO_EVENT_NONE);
    // At 400 by 400 this gives 180 * 400 / 320 = 225 rows, and the top at (400 - 225) >> 1 = 87.
    const LONG height = 180 * client.right / 320;
    r = graph->VideoRect();
    EXPECT_EQ(r.top, (client.bottom - height) >> 1);
    EXPECT_EQ(r.width, client.right - 2);
    IVideoWindow* videoWindow = graphtest::Query<IVideoWindow>(static_cast<IBaseFilter*>(graph->Renderer()),
                                                               IID_IVideoWindow);
    LONG left, top, width, h;
    ASSERT_EQ(videoWindow->GetWindowPosition(&left, &top, &width, &h), S_OK);
    EXPECT_EQ(top, r.top);
    EXPECT_EQ(h, r.height);
    LONG style = 0;
    videoWindow->get_WindowStyle(&style);
    // The comparison is exact: any further style bit would fail it.
    EXPECT_EQ(DWORD(style), WS_CHILD);
    videoWindow->Release();

    // In full screen the caller lays the window out.
    ASSERT_TRUE(player.Open(window_, media_->video.c_str(), nullptr, true, nullptr));
    // A height of 0 shows that no layout was done for full screen. The player was still open on
    // the wide video, so this Open also replaces a graph without a Close in between.
    EXPECT_EQ(player.Graph()->VideoRect().height, 0);
}

// Renderers of a class the caller names, made through the factory table.
std::vector<graphtest::CaptureRenderer*> gMadeRenderers;

// The extra reference keeps the renderer alive after the player has let go of it, so that its
// samples can be read once playback is closed. The test gives it back at the end.
CUnknown* makeSoundCapture(LPUNKNOWN, HRESULT* hr) {
    auto* made = new graphtest::CaptureRenderer(MEDIATYPE_Audio);
    made->AddRef();
    gMadeRenderers.push_back(made);
    if (hr) *hr = S_OK;
    return made;
}

constexpr CLSID kSoundCapture{0x2B0C3E41, 0x7F1A, 0x4C2D, {0x9E, 0x30, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66}};
const CFactoryTemplate kSoundCaptureTemplate[] = {{L"Sound capture", &kSoundCapture, makeSoundCapture, nullptr, nullptr}};

TEST_F(PlayerTest, RenderersOfTheCallersClassTakeTheSound) {
    // Registered before Open, which has to find the class by its identifier.
    CoRegisterFactoryTemplates(kSoundCaptureTemplate, 1);
    {
        LoggingPlayer player;
        ASSERT_TRUE(player.Open(window_, media_->shortVideo.c_str(), media_->sound.c_str(), false, &kSoundCapture));
        // One for the video file and one for the sound file; the video file has
        // no sound, so the sound file's reaches the first of them.
        ASSERT_EQ(gMadeRenderers.size(), 2u);
        EXPECT_TRUE(gMadeRenderers[0]->Connected());
        EXPECT_FALSE(gMadeRenderers[1]->Connected());
        ASSERT_TRUE(player.Run());
        ASSERT_TRUE(PumpUntil(player, window_, VIDEO_EVENT_COMPLETE, 10000));
        player.Close();
        EXPECT_EQ(player.Count(Logged::Frame), 10u);
    }
    // The total is compared, not the number of samples, so the test does not depend on how the
    // sound was divided up. The product is 176400 bytes.
    size_t bytes = 0;
    for (const graphtest::Received& r : gMadeRenderers[0]->Samples()) bytes += r.data.size();
    EXPECT_EQ(bytes, size_t(22050 * 2 * 2 * 2));
    // Returns the references taken in makeSoundCapture; clearing the list lets a repeated run find
    // exactly two again.
    for (graphtest::CaptureRenderer* r : gMadeRenderers) r->Release();
    gMadeRenderers.clear();
}

// The file changes picture size halfway. The renderer adapts, but the client was told the first
// size and has buffers to match, so later frames are counted as dropped and not handed on.
TEST_F(PlayerTest, FramesOfAnotherSizeThanTheClientWasToldAreDropped) {
    LoggingPlayer player;
    player.frames = 8;
    ASSERT_TRUE(player.Open(window_, media_->sizeChange.c_str(), nullptr, false, nullptr));
    ASSERT_TRUE(player.Run());
    ASSERT_TRUE(PumpUntil(player, window_, VIDEO_EVENT_COMPLETE, 10000));
    // The renderer connected again for the new size.
    VideoRendererFilter* renderer = player.Graph()->Renderer();
    // The renderer is examined before Close, after which Graph() is null.
    EXPECT_EQ(renderer->VideoWidth(), 32);
    EXPECT_EQ(renderer->VideoHeight(), 24);
    IQualProp* quality = graphtest::Query<IQualProp>(static_cast<IBaseFilter*>(renderer), IID_IQualProp);
    int drawn = 0, dropped = 0;
    quality->get_FramesDrawn(&drawn);
    quality->get_FramesDroppedInRenderer(&dropped);
    quality->Release();
    // Four frames at the old size and four at the new account for all eight.
    EXPECT_EQ(drawn, 4);
    EXPECT_EQ(dropped, 4);
    player.Close();
    std::vector<Logged> log = player.Log();
    ASSERT_EQ(log.size(), 7u);  // format, first frame, four frames, closed
    // A single format entry with the first width, 64: the change to 32 was not reported.
    EXPECT_EQ(log[0].b, 64);
    for (int n = 0; n < 4; ++n) EXPECT_EQ(log[size_t(n) + 2].colourFrame, n);
}

} // namespace
