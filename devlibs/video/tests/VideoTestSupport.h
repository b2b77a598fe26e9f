#pragma once
// What the player tests share: a window, the videos the tests play, and a
// player that logs every call-back it gets.
#include "GraphTestSupport.h"
#include "mediawriter/MediaWriter.h"
#include "video/VideoGraph.h"
#include "video/VideoPlayer.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

namespace videotest {

using graphtest::ScratchFolder;

// How far a decoded colour may stray from the painted one (each channel).
constexpr int kTolerance = 9;

// Frame n of the test videos: at least 20 from every other frame's in some channel.
inline media::Rgb ColourOf(int n) {
    return media::Rgb{uint8_t(20 + n * 4), uint8_t(230 - n * 4), uint8_t((n % 5) * 50)};
}

// The frame whose colour is nearest, or -1 when none is within the tolerance.
// With `in565` the colours are compared as a 5-6-5 pixel holds them.
inline int FrameOfColour(int r, int g, int b, int frames, int tolerance, bool in565 = false) {
    int best = -1, bestDistance = tolerance + 1;
    for (int n = 0; n < frames; ++n) {
        media::Rgb c = ColourOf(n);
        if (in565) c = media::Rgb{uint8_t(c.r & 0xF8), uint8_t(c.g & 0xFC), uint8_t(c.b & 0xF8)};
        int d = std::max({std::abs(r - c.r), std::abs(g - c.g), std::abs(b - c.b)});
        if (d < bestDistance) {
            best = n;
            bestDistance = d;
        }
    }
    return best;
}

struct Logged {
    enum Kind { Format, FirstFrame, Frame, Closed } kind;
    int a = 0, b = 0, c = 0;   // format: bits, width, height; first frame: bytes per row
    double position = 0;        // frame
    int colourFrame = -1;       // first frame and frame: the frame the centre pixel's colour names
};

// A player whose call-backs log what they get. The frame call-back answers `answer`.
class LoggingPlayer : public VideoPlayer {
public:
    LoggingPlayer() { Register(); }
    // Closed here, while the call-backs still find a logging player.
    ~LoggingPlayer() override { Close(); }

    static void Register() { VideoPlayer::SetFrameCallbacks(OnFormat, OnClosed, OnFirstFrame, OnFrame, nullptr); }

    std::vector<Logged> Log() {
        std::lock_guard<std::mutex> hold(lock_);
        return log_;
    }
    size_t Count(Logged::Kind kind) {
        std::lock_guard<std::mutex> hold(lock_);
        return size_t(std::count_if(log_.begin(), log_.end(), [&](const Logged& l) { return l.kind == kind; }));
    }

    int frames = 50;       // colours to tell apart
    int32_t answer = 1;
    bool closeWhenClosed = false;

private:
    static LoggingPlayer* Of(void* user) { return static_cast<LoggingPlayer*>(static_cast<VideoPlayer*>(user)); }
    void Add(Logged l) {
        std::lock_guard<std::mutex> hold(lock_);
        log_.push_back(l);
    }
    int CentreFrame(const uint8_t* frame, int bytesPerRow) {
        int x = width_ / 2, y = height_ / 2;
        const uint8_t* p = frame + size_t(y) * size_t(bytesPerRow) + size_t(x) * size_t(bits_ / 8);
        if (bits_ == 32) return FrameOfColour(p[2], p[1], p[0], frames, kTolerance);
        uint16_t v = uint16_t(p[0] | (p[1] << 8));
        return FrameOfColour((v >> 11) << 3, ((v >> 5) & 63) << 2, (v & 31) << 3, frames, kTolerance + 8, true);
    }
    static void OnFormat(int32_t bits, int32_t width, int32_t height, void* user) {
        LoggingPlayer* p = Of(user);
        p->bits_ = bits;
        p->width_ = width;
        p->height_ = height;
        p->Add({Logged::Format, bits, width, height});
    }
    static void OnFirstFrame(uint8_t* frame, int32_t bytesPerRow, void* user) {
        LoggingPlayer* p = Of(user);
        p->bytesPerRow_ = bytesPerRow;
        p->Add({Logged::FirstFrame, bytesPerRow, 0, 0, 0, p->CentreFrame(frame, bytesPerRow)});
    }
    static int32_t OnFrame(double position, uint8_t* frame, void* user) {
        LoggingPlayer* p = Of(user);
        p->Add({Logged::Frame, 0, 0, 0, position, p->CentreFrame(frame, p->bytesPerRow_)});
        return p->answer;
    }
    static void OnClosed(void* user) {
        LoggingPlayer* p = Of(user);
        p->Add({Logged::Closed});
        // Closing again from here must return at once.
        if (p->closeWhenClosed) p->Close();
    }

    std::mutex lock_;
    std::vector<Logged> log_;
    int bits_ = 32, width_ = 0, height_ = 0, bytesPerRow_ = 0;
};

// Passes the window's messages to the player until it answers `wanted`;
// false after the time-out.
inline bool PumpUntil(VideoPlayer& player, HWND window, int32_t wanted, int milliseconds) {
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (std::chrono::steady_clock::now() < until) {
        MSG msg;
        while (PeekMessage(&msg, window, 0, 0, PM_REMOVE))
            if (player.GetEvent(msg.hwnd, msg.message, msg.wParam, msg.lParam) == wanted) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

// The test videos, written once for the whole suite.
struct Media {
    ScratchFolder folder;
    std::string video;        // 2 s, 320 x 240, 25 fps, frame n painted ColourOf(n)
    std::string sound;        // 2 s of tone, 22050 Hz stereo
    std::string shortVideo;   // 0.4 s, 160 x 120
    std::string wideVideo;    // 320 x 180, 3 frames
    std::string sizeChange;   // 64 x 48 then 32 x 24, 4 frames each (mjpeg)

    Media() {
        auto solid = media::SolidFrames(ColourOf);
        video = folder.File("VIDEO.wmv");
        sound = folder.File("VIDEO.wav");
        shortVideo = folder.File("short.wmv");
        wideVideo = folder.File("wide.wmv");
        sizeChange = folder.File("sizes.avi");
        ok = media::WriteVideo(video, {"wmv2", 25, {{320, 240, 50}}, 2}, solid) &&
             media::WriteWav(sound, 22050, 2, media::Tone(22050, 2, 2.0, 440, 8000)) &&
             media::WriteVideo(shortVideo, {"wmv2", 25, {{160, 120, 10}}, 2}, solid) &&
             media::WriteVideo(wideVideo, {"wmv2", 25, {{320, 180, 3}}, 2}, solid) &&
             media::WriteVideo(sizeChange, {"mjpeg", 25, {{64, 48, 4}, {32, 24, 4}}, 2}, solid);
    }
    bool ok = false;
};

class PlayerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { media_ = new Media; }
    static void TearDownTestSuite() {
        delete media_;
        media_ = nullptr;
    }
    void SetUp() override {
        ASSERT_TRUE(media_->ok);
        window_ = WinCreateWindow("video test", 640, 480, 0);
        ASSERT_NE(window_, nullptr);
        LoggingPlayer::Register();
    }
    void TearDown() override {
        if (window_) DestroyWindow(window_);
    }

    inline static Media* media_ = nullptr;
    HWND window_ = nullptr;
};

} // namespace videotest
