// Playing a graph: samples in order and on time, sound through OpenAL, a
// picture that changes size, events, and stopping while the streams run.
#include "GraphTestSupport.h"
#include "mediawriter/MediaWriter.h"
#include "platwin/WinWindow.h"

#include <chrono>
#include <cstring>
#include <thread>

using namespace graphtest;
using namespace std::chrono_literals;

namespace {

double positionOf(IUnknown* graph) {
    IMediaPosition* position = Query<IMediaPosition>(graph, IID_IMediaPosition);
    // Starts at a value no playing position has, so a call that writes nothing shows up in the
    // comparisons.
    REFTIME t = -1;
    position->get_CurrentPosition(&t);
    position->Release();
    return t;
}

// Takes the command as a member pointer, so that Run, Pause and Stop share one query and release.
HRESULT control(IUnknown* graph, HRESULT (IMediaControl::*command)()) {
    IMediaControl* c = Query<IMediaControl>(graph, IID_IMediaControl);
    HRESULT hr = (c->*command)();
    c->Release();
    return hr;
}

TEST(GraphPlayback, SoundReachesItsRendererWholeAndInOrder) {
    ComScope com;
    ScratchFolder folder;
    const std::vector<int16_t> tone = media::Tone(22050, 2, 0.5, 440, 12000);
    ASSERT_TRUE(media::WriteWav(folder.File("tone.wav"), 22050, 2, tone));
    IGraphBuilder* graph = NewGraph();
    // Added before RenderFile, so that the sound stream connects here and not to the default
    // renderer.
    CaptureRenderer* capture = AddCapture(graph, MEDIATYPE_Audio, L"capture");
    std::wstring name = Wide(folder.File("tone.wav"));
    ASSERT_EQ(graph->RenderFile(name.c_str(), nullptr), S_OK);

    HWND window = WinCreateSurfacelessWindow(nullptr, nullptr);
    IMediaEventEx* events = Query<IMediaEventEx>(graph, IID_IMediaEventEx);
    // Each queued event is to post message 2024 to this window, with 77 as its lParam.
    ASSERT_EQ(events->SetNotifyWindow(reinterpret_cast<OAHWND>(window), 2024, 77), S_OK);
    ASSERT_EQ(control(graph, &IMediaControl::Run), S_OK);
    EXPECT_TRUE(WaitForEvent(graph, EC_COMPLETE, 10000));
    MSG msg;
    ASSERT_TRUE(PeekMessage(&msg, window, 2024, 2024, PM_REMOVE));
    EXPECT_EQ(msg.lParam, 77);
    LONG code;
    LONG_PTR p1, p2;
    // WaitForEvent has already taken EC_COMPLETE off the queue; with a timeout of 0, E_ABORT means
    // that nothing else was queued.
    EXPECT_EQ(events->GetEvent(&code, &p1, &p2, 0), E_ABORT);

    std::vector<BYTE> heard;
    REFERENCE_TIME next = 0;
    for (const Received& r : capture->Samples()) {
        // Every sample must start where the one before it ended, give or take one 100 ns unit, so
        // a gap or an overlap fails here.
        EXPECT_NEAR(double(r.start), double(next), 1.0);
        next = r.end;
        heard.insert(heard.end(), r.data.begin(), r.data.end());
    }
    // Two bytes for each 16-bit value: half a second of stereo at 22050 Hz is 11025 frames of 4
    // bytes, 44100 bytes in all.
    ASSERT_EQ(heard.size(), tone.size() * 2);
    EXPECT_EQ(std::memcmp(heard.data(), tone.data(), heard.size()), 0);
    // The end of the last sample is in 100 ns units, so 5,000,000 stands for the tone's 0.5 s.
    EXPECT_NEAR(double(next) / 1e7, 0.5, 0.001);
    events->Release();
    graph->Release();
    capture->Release();
    DestroyWindow(window);
}

TEST(GraphPlayback, DefaultSoundRendererPlaysInTimeAndHoldsThePositionWhilePaused) {
    ComScope com;
    ScratchFolder folder;
    ASSERT_TRUE(media::WriteWav(folder.File("tone.wav"), 22050, 1, media::Tone(22050, 1, 0.6, 330, 9000)));
    IGraphBuilder* graph = NewGraph();
    std::wstring name = Wide(folder.File("tone.wav"));
    ASSERT_EQ(graph->RenderFile(name.c_str(), nullptr), S_OK);
    IBaseFilter* renderer = nullptr;
    ASSERT_EQ(graph->FindFilterByName(L"Audio Renderer", &renderer), S_OK);
    // The graph keeps its own reference; the lookup only had to show that a renderer of this name
    // was added.
    renderer->Release();
    IMediaPosition* position = Query<IMediaPosition>(graph, IID_IMediaPosition);
    REFTIME duration = 0;
    position->get_Duration(&duration);
    EXPECT_NEAR(duration, 0.6, 0.01);
    position->Release();

    // Taken before the first Run, so that the time measured at the end covers both stretches of
    // playing and the pause.
    auto started = std::chrono::steady_clock::now();
    ASSERT_EQ(control(graph, &IMediaControl::Run), S_OK);
    std::this_thread::sleep_for(150ms);
    ASSERT_EQ(control(graph, &IMediaControl::Pause), S_OK);
    double held = positionOf(graph);
    EXPECT_GT(held, 0.0);
    std::this_thread::sleep_for(200ms);
    // Exact equality is meant: while paused, the position must not move at all in 200 ms.
    EXPECT_EQ(positionOf(graph), held);
    ASSERT_EQ(control(graph, &IMediaControl::Run), S_OK);
    // Resuming may step back by 11 ms at most; a restart from the beginning would fall below this
    // once more than that had played.
    EXPECT_GE(positionOf(graph), held - 0.011);
    EXPECT_TRUE(WaitForEvent(graph, EC_COMPLETE, 10000));
    // The whole tone is heard, and the pause adds to the time it takes.
    EXPECT_GE(std::chrono::steady_clock::now() - started, 750ms);
    graph->Release();
}

TEST(GraphPlayback, APictureThatChangesSizeConnectsAgainAndArrivesBottomUp) {
    ComScope com;
    ScratchFolder folder;
    const std::string file = folder.File("sizes.avi");
    // Top half red, bottom half blue.
    auto paint = [](int, uint8_t* rgb, int stride, int width, int height) {
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                uint8_t* p = rgb + y * stride + x * 3;
                p[0] = y < height / 2 ? 255 : 0;
                p[1] = 0;
                p[2] = y < height / 2 ? 0 : 255;
            }
    };
    // Two segments of four frames each, 64x48 and then 32x24, at 25 frames a second: the size
    // changes in the middle of the stream.
    ASSERT_TRUE(media::WriteVideo(file, {"mjpeg", 25, {{64, 48, 4}, {32, 24, 4}}, 2}, paint));
    IGraphBuilder* graph = NewGraph();
    CaptureRenderer* capture = AddCapture(graph, MEDIATYPE_Video, L"capture");
    std::wstring name = Wide(file);
    ASSERT_EQ(graph->RenderFile(name.c_str(), nullptr), S_OK);
    ASSERT_EQ(control(graph, &IMediaControl::Run), S_OK);
    EXPECT_TRUE(WaitForEvent(graph, EC_COMPLETE, 10000));
    // The capture renderer notes a size each time a connection completes, so the second entry
    // proves a new connection for the smaller picture. Positive heights mean bottom-up rows.
    EXPECT_EQ(capture->Connections(), (std::vector<std::pair<LONG, LONG>>{{64, 48}, {32, 24}}));
    std::vector<Received> frames = capture->Samples();
    ASSERT_EQ(frames.size(), 8u);
    for (size_t i = 0; i < frames.size(); ++i) {
        const int width = i < 4 ? 64 : 32, height = i < 4 ? 48 : 24;
        ASSERT_EQ(frames[i].data.size(), size_t(width * height * 4)) << i;
        // 400000 units of 100 ns are 40 ms, one frame at 25 a second. Frame 4, the first small
        // one, starts at 1,600,000: times run on across the size change.
        EXPECT_EQ(frames[i].start, REFERENCE_TIME(i) * 400000);
        // 32-bit RGB bytes are blue, green, red: the first row in memory is the bottom one.
        const BYTE* bottom = frames[i].data.data();
        // The top row is the last in memory: for 64x48 it begins at byte 47 * 64 * 4 = 12032.
        const BYTE* top = bottom + size_t(height - 1) * width * 4;
        // JPEG is lossy, so the colours are tested against wide limits and not for exact values.
        EXPECT_GT(bottom[0], 200);
        EXPECT_LT(bottom[2], 60);
        EXPECT_GT(top[2], 200);
        EXPECT_LT(top[0], 60);
    }
    graph->Release();
    capture->Release();
}

TEST(GraphPlayback, StoppingOrReleasingWhileStreamsRunIsClean) {
    ComScope com;
    ScratchFolder folder;
    ASSERT_TRUE(media::WriteVideo(folder.File("clip.wmv"), {"wmv2", 25, {{160, 120, 50}}, 4},
                                  media::SolidFrames([](int n) { return media::Rgb{uint8_t(n * 5), 90, 40}; })));
    ASSERT_TRUE(media::WriteWav(folder.File("clip.wav"), 22050, 2, media::Tone(22050, 2, 2.0, 220, 8000)));
    const std::wstring video = Wide(folder.File("clip.wmv")), sound = Wide(folder.File("clip.wav"));
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        IGraphBuilder* graph = NewGraph();
        CaptureRenderer* capture = AddCapture(graph, MEDIATYPE_Video, L"capture");
        ASSERT_EQ(graph->RenderFile(video.c_str(), nullptr), S_OK);
        // The capture takes only video, so this stream goes to another renderer and two streams
        // run at once.
        ASSERT_EQ(graph->RenderFile(sound.c_str(), nullptr), S_OK);
        ASSERT_EQ(control(graph, &IMediaControl::Run), S_OK);
        // Waits 60, 100 and 140 ms in the three rounds; both clips last 2 s, so the streams are
        // still busy when they are interrupted.
        std::this_thread::sleep_for(std::chrono::milliseconds(60 + 40 * round));
        if (round == 1) {
            // Removing a filter stops the graph first.
            EXPECT_EQ(graph->RemoveFilter(capture), S_OK);
            EXPECT_FALSE(capture->Connected());
            IMediaControl* c = Query<IMediaControl>(graph, IID_IMediaControl);
            OAFilterState state = State_Running;
            EXPECT_EQ(c->GetState(0, &state), S_OK);
            EXPECT_EQ(state, State_Stopped);
            c->Release();
        } else if (round == 2) {
            EXPECT_EQ(control(graph, &IMediaControl::Stop), S_OK);
            // Counted after Stop has returned: a sample delivered later by a streaming thread
            // would raise the count during the next 100 ms.
            size_t seen = capture->Samples().size();
            std::this_thread::sleep_for(100ms);
            EXPECT_EQ(capture->Samples().size(), seen);
            // Without this, a graph that never delivered a picture would pass the comparison
            // above.
            EXPECT_GT(seen, 0u);
        }
        graph->Release();  // round 0: still running
        // The test's own reference kept the capture alive past the graph, so it goes last.
        capture->Release();
    }
}

TEST(GraphPlayback, EventsFromFiltersReachTheQueueExceptTheRendererWindow) {
    ComScope com;
    IGraphBuilder* graph = NewGraph();
    IMediaEventSink* sink = Query<IMediaEventSink>(graph, IID_IMediaEventSink);
    IMediaEventEx* events = Query<IMediaEventEx>(graph, IID_IMediaEventEx);
    // This event must vanish: the first one read below is EC_USERABORT, though this was sent
    // before it.
    sink->Notify(EC_NOTIFY_WINDOW, 1234, 0);
    sink->Notify(EC_USERABORT, 0, 0);
    // A code from the application's own range, above EC_USER (0x8000), has to come through with
    // both parameters unchanged.
    sink->Notify(0x8001, 5, 6);
    LONG code;
    LONG_PTR p1, p2;
    ASSERT_EQ(events->GetEvent(&code, &p1, &p2, 0), S_OK);
    EXPECT_EQ(code, EC_USERABORT);
    ASSERT_EQ(events->GetEvent(&code, &p1, &p2, 0), S_OK);
    EXPECT_EQ(code, 0x8001);
    EXPECT_EQ(p1, 5);
    EXPECT_EQ(p2, 6);
    // A short wait here, in contrast to the zero timeouts, covers the path where GetEvent waits
    // and then gives up.
    EXPECT_EQ(events->GetEvent(&code, &p1, &p2, 20), E_ABORT);
    // Completion of a filter the graph does not wait for is not passed on.
    sink->Notify(EC_COMPLETE, S_OK, 42);
    EXPECT_EQ(events->GetEvent(&code, &p1, &p2, 0), E_ABORT);
    events->Release();
    sink->Release();
    graph->Release();
}

} // namespace
