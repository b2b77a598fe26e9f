#include "RaceWatch.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "RtPNG.h"
#include "RwD3D8.h"
#include "dinput/DInputKeys.h"
#include "dinput/DInputTesting.h"
#include "game/calls/Presentation.h"
#include "game/main/GameTick.h"
#include "game/main/Startup.h"
#include "game/mode/TGameMode.h"
#include "game/track/TTrack.h"
#include "presentation/interface/TInterfaceMenu.h"

namespace demorun {

namespace {

// Passes a page shows before its key is pressed (its scripts have started),
// and passes a key stays down (a menu tick or two read it as one press).
constexpr int kSettlePasses = 30;
constexpr int kHoldPasses = 3;

struct KeyName {
    const char* name;
    uint8_t code;
};
constexpr KeyName kKeys[] = {{"RETURN", DIK_RETURN}, {"ESCAPE", DIK_ESCAPE}, {"UP", DIK_UP},
                             {"DOWN", DIK_DOWN},     {"LEFT", DIK_LEFT},     {"RIGHT", DIK_RIGHT}};

uint64_t NowMs()
{
    using namespace std::chrono;
    return uint64_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

}  // namespace

bool ParseKeySteps(const std::string& text, std::vector<KeyStep>* steps, std::string* error)
{
    std::istringstream words(text);
    for (std::string word; words >> word;) {
        const size_t colon = word.find(':');
        if (colon == std::string::npos || colon == 0) {
            *error = "'" + word + "' is not page:KEY";
            return false;
        }
        const std::string key = word.substr(colon + 1);
        const KeyName* found = nullptr;
        for (const KeyName& k : kKeys)
            if (key == k.name) found = &k;
        if (!found) {
            *error = "unknown key '" + key + "'";
            return false;
        }
        steps->push_back({word.substr(0, colon), found->code});
    }
    return true;
}

bool ParseShot(const std::string& text, Shot* shot, std::string* error)
{
    const size_t equals = text.find('=');
    if (equals == std::string::npos || equals == 0 || equals + 1 == text.size()) {
        *error = "'" + text + "' is not PAGE=FILE or load+SECONDS=FILE";
        return false;
    }
    const std::string when = text.substr(0, equals);
    *shot = {};
    shot->file = text.substr(equals + 1);
    if (when.rfind("load+", 0) == 0) {
        char* end = nullptr;
        shot->loadSeconds = std::strtod(when.c_str() + 5, &end);
        if (end == when.c_str() + 5 || *end != '\0' || !(shot->loadSeconds >= 0)) {
            *error = "bad seconds in '" + when + "'";
            return false;
        }
    } else {
        shot->when = when;
    }
    return true;
}

namespace {

// The watch whose frames are checked, and the engine's own way to show one.
RaceWatch* gFrameWatch = nullptr;
RwStandardFunc gShowRaster = nullptr;

// The back buffer as the last frame left it, or null.
RwImage* ReadBackBuffer()
{
    IDirect3DDevice8* device = RwD3D8GetCurrentD3DDevice();
    IDirect3DSurface8* back = nullptr;
    if (!device || device->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back) != D3D_OK) return nullptr;
    D3DSURFACE_DESC desc{};
    back->GetDesc(&desc);
    D3DLOCKED_RECT locked{};
    RwImage* image = nullptr;
    if (back->LockRect(&locked, nullptr, D3DLOCK_READONLY) == D3D_OK) {
        image = RwImageCreate(int(desc.Width), int(desc.Height), 32);
        if (image && RwImageAllocatePixels(image)) {
            for (UINT y = 0; y < desc.Height; ++y) {
                const uint8_t* row = static_cast<const uint8_t*>(locked.pBits) + size_t(y) * size_t(locked.Pitch);
                auto* out = reinterpret_cast<RwRGBA*>(image->cpPixels + size_t(y) * size_t(image->stride));
                for (UINT x = 0; x < desc.Width; ++x) {
                    uint32_t p;
                    std::memcpy(&p, row + size_t(x) * 4, 4);
                    out[x] = {uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p), 255};
                }
            }
        }
        back->UnlockRect();
    }
    back->Release();
    return image;
}

}  // namespace

RaceWatch::~RaceWatch()
{
    if (gFrameWatch == this) gFrameWatch = nullptr;
    for (RwImage* image : countdownFrames_)
        if (image) RwImageDestroy(image);
}

double RaceWatch::LoadSeconds() const
{
    if (gGameState < 2 || gGameState > 127 || !gTrack || !gTGameMode) return -1;
    // The mode's clock runs from the end of loading.
    return double(gTGameMode->clock.Elapsed()) / 1000.0;
}

double RaceWatch::RacingSeconds() const
{
    // The countdown takes 3.5 s.
    if (LoadSeconds() < 0 || gTGameMode->countdownActive) return -1;
    return LoadSeconds() - 3.5;
}

RwBool RaceWatch::ShowRaster(void* out, void* inOut, RwInt32 in)
{
    if (gFrameWatch) gFrameWatch->CheckLoadingFrame();
    return gShowRaster(out, inOut, in);
}

void RaceWatch::CheckLoadingFrame()
{
    // From the race's start (the game state is the mode's) to the end of
    // its countdown.
    const bool starting = gGameState >= 2 && gGameState <= 127 && (!gTrack || !gTGameMode || gTGameMode->countdownActive);
    if (!starting) return;
    RwImage* image = ReadBackBuffer();
    if (!image) return;
    ++loadingFrames_;
    int low[3] = {255, 255, 255}, high[3] = {0, 0, 0};
    for (int y = 0; y < image->height; ++y) {
        const auto* row = reinterpret_cast<const RwRGBA*>(image->cpPixels + size_t(y) * size_t(image->stride));
        for (int x = 0; x < image->width; ++x) {
            const int c[3] = {row[x].red, row[x].green, row[x].blue};
            for (int k = 0; k < 3; ++k) low[k] = c[k] < low[k] ? c[k] : low[k], high[k] = c[k] > high[k] ? c[k] : high[k];
        }
    }
    RwImageDestroy(image);
    const bool plain = high[0] - low[0] <= 8 && high[1] - low[1] <= 8 && high[2] - low[2] <= 8;
    if (plain && low[0] + low[1] + low[2] > 3 * 128) {
        ++lightFrames_;
        std::fprintf(stderr, "demorun: frame %d of the race's start is all (%d, %d, %d)\n", loadingFrames_, low[0], low[1],
                     low[2]);
    }
}

bool RaceWatch::Showing(const std::string& when) const
{
    if (when == "race") return RacingSeconds() >= 0;
    if (!gTInterfaceMenu) return false;
    if (gTInterfaceMenu->popup) return when == gTInterfaceMenu->popupName;
    return gGameState == 1 && when == gTInterfaceMenu->currentName;
}

void RaceWatch::AfterPass()
{
    if (step_ < options_.keys.size()) {
        const KeyStep& step = options_.keys[step_];
        if (held_ > 0) {
            if (++held_ > kHoldPasses) {
                dinputtest::PushKey(step.key, false);
                std::fprintf(stderr, "[demorun] key %s:%u pressed\n", step.when.c_str(), unsigned(step.key));
                held_ = 0;
                settle_ = 0;
                ++step_;
            }
        } else if (!Showing(step.when)) {
            settle_ = 0;
        } else if (++settle_ >= kSettlePasses) {
            dinputtest::PushKey(step.key, true);
            held_ = 1;
        }
    }

    // The engine's way to show a frame is looked at again after each pass:
    // a change of screen mode starts the engine anew.
    if (options_.watchLoading && RwEngineInstanceCurrent) {
        RwStandardFunc& show = RwEngineInstanceCurrent->stdFunc.slot[rwSTANDARDRASTERSHOWRASTER];
        if (show != ShowRaster) {
            gShowRaster = show;
            show = ShowRaster;
        }
        gFrameWatch = this;
    }
    const double racing = RacingSeconds();
    if (options_.watchLoading && racing >= 0 && !loadingReported_) {
        loadingReported_ = true;
        std::printf("demorun: the race's start showed %d frames, %d of one light colour\n", loadingFrames_,
                    lightFrames_);
    }
    const bool shotTime = options_.shotWhen.empty() ? racing >= options_.screenshotAt
                                                    : Showing(options_.shotWhen) && ++shotSettle_ > kSettlePasses;
    if (!options_.screenshot.empty() && !shot_ && shotTime) {
        shot_ = true;
        Screenshot(options_.screenshot);
    }
    TakeShots();
    // A pass that ran a tick restarted the frame clock; other passes only took a message.
    const bool ticked = gFrameClock.start != lastTickStart_;
    lastTickStart_ = gFrameClock.start;
    if (options_.measureFor > 0 && !measured_ && racing >= options_.measureFrom && ticked) {
        if (frames_ < 0) {
            frames_ = 0;
            measureStart_ = NowMs();
        } else {
            ++frames_;
            const uint64_t spent = NowMs() - measureStart_;
            if (spent >= uint64_t(options_.measureFor * 1000)) {
                measured_ = true;
                std::printf("demorun: race view %ux%u: %.1f fps over %lld frames\n", gWindowWidth, gWindowHeight,
                            double(frames_) * 1000.0 / double(spent), static_cast<long long>(frames_));
                std::fflush(stdout);
                if (options_.quitAfterMeasure) gQuitRequested = 1;
            }
        }
    }
}

void RaceWatch::TakeShots()
{
    shotsSettle_.resize(options_.shots.size(), 0);
    for (size_t i = 0; i < options_.shots.size(); ++i) {
        const Shot& shot = options_.shots[i];
        int& settle = shotsSettle_[i];
        if (settle < 0) continue;
        bool now;
        if (shot.when.empty()) {
            now = LoadSeconds() >= shot.loadSeconds;
        } else if (shot.when.rfind("countdown", 0) == 0) {
            // The last frame of the countdown's step, its text the most faded
            // in: each frame of the step is kept until the next step shows.
            const int step = std::atoi(shot.when.c_str() + 9);
            const int shown = LoadSeconds() >= 0 ? gTGameMode->countdownStep : 0;
            if (shown == step) {
                if (countdownFrames_.size() < options_.shots.size()) countdownFrames_.resize(options_.shots.size());
                if (countdownFrames_[i]) RwImageDestroy(countdownFrames_[i]);
                countdownFrames_[i] = ReadBackBuffer();
            }
            if (shown <= step || i >= countdownFrames_.size() || !countdownFrames_[i]) continue;
            settle = -1;
            if (RtPNGImageWrite(countdownFrames_[i], shot.file.c_str()))
                std::printf("demorun: screenshot: %s\n", shot.file.c_str());
            RwImageDestroy(countdownFrames_[i]);
            countdownFrames_[i] = nullptr;
            continue;
        } else {
            now = Showing(shot.when) ? ++settle > kSettlePasses : (settle = 0, false);
        }
        if (!now) continue;
        settle = -1;
        Screenshot(shot.file);
    }
}

// The back buffer as the last frame left it, written through the engine's
// PNG writer.
void RaceWatch::Screenshot(const std::string& path)
{
    RwImage* image = ReadBackBuffer();
    if (image && RtPNGImageWrite(image, path.c_str()))
        std::printf("demorun: screenshot: %s\n", path.c_str());
    else
        std::fprintf(stderr, "demorun: could not write the screenshot %s\n", path.c_str());
    std::fflush(stdout);
    if (image) RwImageDestroy(image);
}

}  // namespace demorun
