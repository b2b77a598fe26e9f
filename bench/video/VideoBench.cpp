// Frames per second of the video player with its frame copies into a 640 x 480
// 32-bit surface (what the game's video screen does with each frame), beside
// FFmpeg decoding the same file with no player around it. The player runs with
// its renderer's start time at 0, so every frame falls due at once and the
// figure is the pipeline's, not the video's 25 frames per second.
#include "mediawriter/MediaWriter.h"
#include "platwin/WinDisplay.h"
#include "platwin/WinWindow.h"
#include "video/VideoBlit.h"
#include "video/VideoGraph.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Four seconds at the clips' 25 frames per second.
constexpr int kFrames = 100;

struct Clip {
    std::string path;
    int width, height;
};

// A 100-frame wmv2 clip with a moving gradient, written once per size.
// The clips' folder goes at exit.
struct ClipFolder {
    // The process id keeps two runs at the same time out of each other's folder.
    std::filesystem::path path = std::filesystem::temp_directory_path() / ("kv-video-bench-" + std::to_string(getpid()));
    ~ClipFolder() {
        // With an error code the removal reports failure instead of throwing, which a destructor
        // at exit must not do.
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
};

// The reference points into a vector that grows with each new size, so it holds only until a clip
// of another size is added. Each benchmark asks once, before its loop, which also keeps the
// encoding out of the timing.
const Clip& TestClip(int width, int height) {
    static ClipFolder folder;
    static std::vector<Clip> clips;
    for (const Clip& c : clips)
        if (c.width == width && c.height == height) return c;
    const std::filesystem::path& dir = folder.path;
    std::filesystem::create_directories(dir);
    std::string path = (dir / ("clip" + std::to_string(width) + ".wmv")).string();
    media::WriteVideo(path, {"wmv2", 25, {{width, height, kFrames}}, 4},
                      [](int n, uint8_t* rgb, int stride, int w, int h) {
                          for (int y = 0; y < h; ++y)
                              for (int x = 0; x < w; ++x) {
                                  uint8_t* p = rgb + y * stride + x * 3;
                                  // The frame number shifts all three channels, so successive
                                  // frames differ, and the casts wrap at 256. For n = 10, x = 5, y
                                  // = 3 the bytes are 35, 252 and 16.
                                  p[0] = uint8_t(x + n * 3);
                                  p[1] = uint8_t(y * 2 - n);
                                  p[2] = uint8_t((x ^ y) + n);
                              }
                      });
    clips.push_back({path, width, height});
    return clips.back();
}

// The video screen's work per frame: stretch into a staging surface, then
// move it in 16-byte blocks into the target.
struct Screen {
    static constexpr int kWidth = 640, kHeight = 480, kPitch = kWidth * 4;
    // 32 rows more than the target: the picture starts at row 16, leaving 16 spare rows above and
    // 16 below.
    std::vector<uint8_t> staging = std::vector<uint8_t>(size_t(kPitch) * (kHeight + 32));
    std::vector<uint8_t> target = std::vector<uint8_t>(size_t(kPitch) * kHeight);
    int videoWidth = 0, videoHeight = 0, bytesPerRow = 0;
    // Atomic, so a callback on another thread can count while the benchmark's thread reads.
    std::atomic<int> frames{0};
    std::atomic<bool> complete{false};

    void Copy(const uint8_t* frame) {
        // Frames are stored bottom row first, so the picture's top row is the last in memory. At
        // 320 x 240 with 1280 bytes per row it starts at byte 305920.
        const uint8_t* top = frame + size_t(videoHeight - 1) * bytesPerRow;
        uint8_t* dest = staging.data() + size_t(kPitch) * 16;
        // Takes no sizes or steps: these come from the VideoBlitSetup32 call in OnFirstFrame,
        // which must have run before.
        VideoBlitRows32(top, dest);
        // The target is 1228800 bytes, a whole 76800 blocks of 16.
        VideoCopyBlocks16(target.data(), dest, uint32_t(target.size()));
    }

    // Must arrive before the first frame, whose setup divides by the width stored here.
    static void OnFormat(int32_t, int32_t width, int32_t height, void* user) {
        auto* s = static_cast<Screen*>(user);
        s->videoWidth = width;
        s->videoHeight = height;
    }
    static void OnFirstFrame(uint8_t* frame, int32_t bytesPerRow, void* user) {
        auto* s = static_cast<Screen*>(user);
        s->bytesPerRow = bytesPerRow;
        // Source pixels per target pixel as a 32-bit fraction: 320 to 640 gives 0x80000000, half a
        // pixel. Equal sizes would give 2^32, one more than fits, so the largest value stands in.
        // The source may not be larger than the target.
        auto step = [](int from, int to) { return from == to ? 0xFFFFFFFFu : uint32_t((uint64_t(from) << 32) / to); };
        // Scales the height by the same factor as the width: 640 * 240 / 320 = 480 rows.
        int rows = kWidth * s->videoHeight / s->videoWidth;
        VideoBlitSetup32(uint32_t(rows), kWidth, uint32_t(bytesPerRow), kPitch, step(s->videoWidth, kWidth),
                         step(s->videoHeight, rows));
        // Copied like the others but not added to the frame count, which only OnFrame raises.
        s->Copy(frame);
    }
    static int32_t OnFrame(double, uint8_t* frame, void* user) {
        auto* s = static_cast<Screen*>(user);
        s->Copy(frame);
        ++s->frames;
        return 1;
    }
    static void OnClosed(void*) {}
};

// Plays the whole clip once per iteration, so building and starting the graph are part of the
// time. The frames are delivered through Screen's callbacks while this thread pumps the window's
// messages until the graph reports completion.
void BM_PlayerFramesWithCopies(benchmark::State& state) {
    const Clip& clip = TestClip(int(state.range(0)), int(state.range(1)));
    WinSetDisplayBitsPerPixel(32);
    HWND window = WinCreateWindow("video bench", 640, 480, 0);
    CoInitialize(nullptr);
    int64_t frames = 0;
    for (auto _ : state) {
        // Declared before the graph, so it is destroyed after it: the graph's callbacks hold a
        // pointer to this screen.
        Screen screen;
        VideoGraph graph;
        graph.SetCallbacks(Screen::OnFormat, Screen::OnClosed, Screen::OnFirstFrame, Screen::OnFrame, &screen);
        if (!graph.Build(window, clip.path.c_str(), nullptr, true, nullptr) || !graph.Run()) {
            state.SkipWithError("the clip does not play");
            break;
        }
        // Start time 0: every frame is due at once.
        graph.TogglePause();
        graph.TogglePause();
        while (true) {
            MSG msg;
            // PeekMessage does not wait, so the loop also turns when no message is there.
            // Completion is recognised only when HandleMessage translates a message into that
            // event.
            if (PeekMessage(&msg, window, 0, 0, PM_REMOVE) &&
                graph.HandleMessage(window, msg.message, msg.wParam, msg.lParam) == VIDEO_EVENT_COMPLETE)
                break;
            // Keeps the polling from occupying a core the decoder could use, at the price of up to
            // about 200 microseconds or a little more at the end of a clip.
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        frames += screen.frames;
        graph.Teardown();
    }
    // The rate is taken over wall time because of UseRealTime below; this thread mostly sleeps, so
    // its CPU time would make the rate far too high.
    state.counters["frames/s"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
    CoUninitialize();
    DestroyWindow(window);
    WinSetDisplayBitsPerPixel(0);
}
BENCHMARK(BM_PlayerFramesWithCopies)->Args({640, 480})->Args({320, 240})->Unit(benchmark::kMillisecond)->UseRealTime();

// FFmpeg alone: demux and decode (and, with the third argument, convert to
// 32-bit RGB as the layer does), nothing else.
void BM_FfmpegDecode(benchmark::State& state) {
    const Clip& clip = TestClip(int(state.range(0)), int(state.range(1)));
    const bool convert = state.range(2) != 0;
    std::vector<uint8_t> rgb(size_t(clip.width) * clip.height * 4);
    int64_t frames = 0;
    for (auto _ : state) {
        // Opening, probing and closing the file are inside the loop, as building the graph is for
        // the player.
        AVFormatContext* format = nullptr;
        avformat_open_input(&format, clip.path.c_str(), nullptr, nullptr);
        avformat_find_stream_info(format, nullptr);
        const AVCodec* decoder = nullptr;
        int index = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
        AVCodecContext* codec = avcodec_alloc_context3(decoder);
        avcodec_parameters_to_context(codec, format->streams[index]->codecpar);
        // One decoding thread, so the figure does not depend on the number of cores.
        codec->thread_count = 1;
        avcodec_open2(codec, decoder, nullptr);
        AVPacket* packet = av_packet_alloc();
        AVFrame* frame = av_frame_alloc();
        SwsContext* sws = nullptr;
        // A packet can yield no frame or several, so this takes frames until the decoder wants
        // more input or has reached its end.
        auto drain = [&] {
            while (avcodec_receive_frame(codec, frame) == 0) {
                if (convert) {
                    // Creates the converter on the first frame and returns the same one while size
                    // and format stay unchanged.
                    sws = sws_getCachedContext(sws, frame->width, frame->height, AVPixelFormat(frame->format),
                                               frame->width, frame->height, AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr,
                                               nullptr, nullptr);
                    // Starting at the last row with a negative stride writes the picture bottom
                    // row first. At 640 x 480 the start is byte 1226240 and the stride -2560.
                    uint8_t* planes[1] = {rgb.data() + size_t(frame->height - 1) * frame->width * 4};
                    int strides[1] = {-frame->width * 4};
                    sws_scale(sws, frame->data, frame->linesize, 0, frame->height, planes, strides);
                }
                ++frames;
            }
        };
        while (av_read_frame(format, packet) >= 0) {
            // The file's other streams, if any, are read but not decoded.
            if (packet->stream_index == index) avcodec_send_packet(codec, packet);
            av_packet_unref(packet);
            drain();
        }
        // A null packet marks the end of input, which makes the decoder hand out the frames it
        // still holds back.
        avcodec_send_packet(codec, nullptr);
        drain();
        sws_freeContext(sws);
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&codec);
        avformat_close_input(&format);
    }
    state.counters["frames/s"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FfmpegDecode)
    ->Args({640, 480, 0})
    ->Args({640, 480, 1})
    ->Args({320, 240, 0})
    ->Args({320, 240, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The copies alone: a 320 x 240 frame stretched to 640 x 480, then moved in blocks.
void BM_FrameCopies(benchmark::State& state) {
    Screen screen;
    // No graph runs here, so the size OnFormat would deliver is set by hand.
    screen.videoWidth = 320;
    screen.videoHeight = 240;
    std::vector<uint8_t> frame(320 * 240 * 4, 0x5A);
    // Prepares the stretch with both steps at one half and makes one copy before the timing
    // starts.
    Screen::OnFirstFrame(frame.data(), 320 * 4, &screen);
    for (auto _ : state) {
        screen.Copy(frame.data());
        benchmark::DoNotOptimize(screen.target.data());
    }
    // One copy per iteration, so the iterations are the frame count.
    state.counters["frames/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FrameCopies);

} // namespace
