#include "RaceWatch.h"

#include <chrono>
#include <cstdio>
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

double RaceWatch::RacingSeconds() const
{
    if (gGameState < 2 || gGameState > 127 || !gTrack || !gTGameMode || gTGameMode->countdownActive) return -1;
    // The mode's clock runs from the end of loading; the countdown takes 3.5 s.
    return double(gTGameMode->clock.Elapsed()) / 1000.0 - 3.5;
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

    const double racing = RacingSeconds();
    const bool shotTime = options_.shotWhen.empty() ? racing >= options_.screenshotAt
                                                    : Showing(options_.shotWhen) && ++shotSettle_ > kSettlePasses;
    if (!options_.screenshot.empty() && !shot_ && shotTime) {
        shot_ = true;
        Screenshot(options_.screenshot);
    }
    if (!options_.screenshot.empty() && options_.shotEvery > 0 && racing >= options_.shotEvery * (series_ + 1)) {
        const std::string& path = options_.screenshot;
        const size_t dot = path.rfind('.');
        const std::string stem = dot == std::string::npos ? path : path.substr(0, dot);
        Screenshot(stem + "-" + std::to_string(++series_) + ".png");
    }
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

// The back buffer as the last race frame left it, written through the
// engine's PNG writer.
void RaceWatch::Screenshot(const std::string& path)
{
    IDirect3DDevice8* device = RwD3D8GetCurrentD3DDevice();
    IDirect3DSurface8* back = nullptr;
    if (!device || device->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back) != D3D_OK) {
        std::fprintf(stderr, "demorun: no back buffer to read\n");
        return;
    }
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
    if (image && RtPNGImageWrite(image, path.c_str()))
        std::printf("demorun: screenshot: %s\n", path.c_str());
    else
        std::fprintf(stderr, "demorun: could not write the screenshot %s\n", path.c_str());
    std::fflush(stdout);
    if (image) RwImageDestroy(image);
}

}  // namespace demorun
