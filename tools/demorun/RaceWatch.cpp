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
#include "game/calls/PodPhysics.h"
#include "game/calls/Physics.h"
#include "game/calls/Presentation.h"
#include "game/engine/TEngine.h"
#include "game/entity/TEntityManager.h"
#include "game/pod/TEntityPod.h"
#include "presentation/camera/TCamera.h"
#include "game/main/GameTick.h"
#include "game/main/Startup.h"
#include "game/mode/TGameMode.h"
#include "game/pack/PackFileFunctions.h"
#include "game/track/TTrack.h"
#include "presentation/interface/TInterfaceMenu.h"

namespace demorun {

namespace {

// Passes a page shows before its key is pressed (its scripts have started),
// and passes a key stays down (a menu tick or two read it as one press).
constexpr int kSettlePasses = 30;
// A race step follows the one before at once: the pod's state is what it
// looks at, and it changes while the program waits.
constexpr int kRaceSettlePasses = 2;

bool InRace(const std::string& when) { return when == "race" || when == "ready"; }

struct KeyName {
    const char* name;
    uint8_t code;
};
// WAIT presses nothing: the page stays a while, as a player looking at it.
constexpr uint8_t kWait = 0;
constexpr uint64_t kWaitMs = 3000;
constexpr KeyName kKeys[] = {{"RETURN", DIK_RETURN}, {"ESCAPE", DIK_ESCAPE},     {"UP", DIK_UP},
                             {"DOWN", DIK_DOWN},     {"LEFT", DIK_LEFT},         {"RIGHT", DIK_RIGHT},
                             {"LCONTROL", DIK_LCONTROL}, {"LSHIFT", DIK_LSHIFT}, {"SPACE", DIK_SPACE},
                             {"F1", DIK_F1},         {"Q", DIK_Q},               {"D", DIK_D},
                             {"S", DIK_S},           {"WAIT", kWait}};

uint64_t NowMs()
{
    using namespace std::chrono;
    return uint64_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// The bytes of a file of the game's data (archive members first), empty when
// it cannot be opened.
std::vector<uint8_t> ReadGameFile(const std::string& path)
{
    std::vector<uint8_t> bytes;
    void* f = gFileInterface ? gFileInterface->open(path.c_str(), "rb") : nullptr;
    if (!f) return bytes;
    uint8_t chunk[4096];
    for (size_t n; (n = gFileInterface->read(chunk, 1, sizeof chunk, f)) > 0;) bytes.insert(bytes.end(), chunk, chunk + n);
    gFileInterface->close(f);
    return bytes;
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
        std::string key = word.substr(colon + 1);
        int hold = 3, holdMs = 0;
        if (const size_t mark = key.find_first_of("*+"); mark != std::string::npos) {
            char* end = nullptr;
            const long n = std::strtol(key.c_str() + mark + 1, &end, 10);
            if (mark + 1 == key.size() || *end || n < 1 || n > 100000) {
                *error = "'" + word + "' holds a key for 1 to 100000 passes or milliseconds";
                return false;
            }
            (key[mark] == '*' ? hold : holdMs) = int(n);
            key.resize(mark);
        }
        const KeyName* found = nullptr;
        for (const KeyName& k : kKeys)
            if (key == k.name) found = &k;
        if (!found) {
            *error = "unknown key '" + key + "'";
            return false;
        }
        steps->push_back({word.substr(0, colon), found->code, hold, holdMs, key});
    }
    return true;
}

RaceWatch::RaceWatch(WatchOptions options) : options_(std::move(options)), started_(NowMs()) {}

std::string RaceWatch::Scene() const
{
    if (gTInterfaceMenu && gTInterfaceMenu->popup) return std::string("popup ") + gTInterfaceMenu->popupName;
    if (gGameState == 1 && gTInterfaceMenu) return std::string("page ") + gTInterfaceMenu->currentName;
    if (gGameState >= 2 && gGameState < 128) return gTrack ? "race" : "loading";
    return "";
}

// "[demorun] at MS ms (since MS ms): WHAT" on each change of what shows, and
// each time a sound manager comes or goes (a sound device's output starts
// with its manager): the change came after the pass before, "since" then.
void RaceWatch::TraceTimeline()
{
    const uint64_t at = NowMs() - started_, since = lastPass_;
    lastPass_ = at;
    auto trace = [&](const std::string& what) {
        std::fprintf(stderr, "[demorun] at %llu ms (since %llu ms): %s\n", static_cast<unsigned long long>(at),
                     static_cast<unsigned long long>(since), what.c_str());
    };
    if (gTSoundManager != soundManager_) {
        soundManager_ = gTSoundManager;
        trace(soundManager_ ? "sound on" : "sound off");
    }
    const std::string scene = Scene();
    if (scene != scene_) {
        scene_ = scene;
        trace(scene);
    }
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
    if (when == "ready") {
        const TEntityPod* pod = AsPod(gTEntityManager ? gTEntityManager->player1 : nullptr);
        return RacingSeconds() >= 0 && pod && pod->moduleState == kModuleReady &&
               !(gTInterfaceMenu && gTInterfaceMenu->popup);
    }
    if (!gTInterfaceMenu) return false;
    if (gTInterfaceMenu->popup) return when == gTInterfaceMenu->popupName;
    return gGameState == 1 && when == gTInterfaceMenu->currentName;
}

void RaceWatch::HoldKeys(const racedriver::DriverKeys& keys)
{
    const std::pair<bool racedriver::DriverKeys::*, uint8_t> kKeyOf[] = {{&racedriver::DriverKeys::up, DIK_UP},
                                                                         {&racedriver::DriverKeys::left, DIK_LEFT},
                                                                         {&racedriver::DriverKeys::right, DIK_RIGHT},
                                                                         {&racedriver::DriverKeys::brake, DIK_LCONTROL}};
    for (const auto& [member, code] : kKeyOf)
        if (keys.*member != held_keys_.*member) dinputtest::PushKey(code, keys.*member);
    held_keys_ = keys;
}

void RaceWatch::Drive()
{
    // The driver follows the player's own pod through the lines the race
    // adds to the log; between races, under a popup and while a race step of
    // the key script waits, it holds nothing.
    const bool racing = Showing("race") && gTInterfaceMenu && !gTInterfaceMenu->popup;
    const bool keysWaiting = step_ < options_.keys.size() && InRace(options_.keys[step_].when);
    if (!racing || keysWaiting) {
        HoldKeys({});
        return;
    }
    if (drivenTrack_ != gTrack) {
        drivenTrack_ = gTrack;
        const std::string name = gTrack->name ? gTrack->name : "";
        const std::string pathFile = "CIRCUITS\\" + name + "\\" + name + "che.che";
        auto path = racedriver::ReadTrackPath(ReadGameFile(pathFile));
        if (path.empty()) std::fprintf(stderr, "demorun: no path to drive by in %s\n", pathFile.c_str());
        driver_ = std::make_unique<racedriver::PathDriver>(std::move(path));
        drivenLap_ = 0;
        std::fprintf(stderr, "[demorun] driving on %s\n", name.c_str());
    }
    if (!log_) log_ = std::make_unique<racedriver::LogTail>(options_.driveLog);
    racedriver::PodPose latest, pose;
    bool seen = false;
    for (std::string line; log_->Next(&line);)
        if (racedriver::ParsePodPose(line, &pose) && pose.owner == 1 && pose.pod == 1) {
            latest = pose;
            seen = true;
        }
    if (!seen) return;
    HoldKeys(driver_->Decide(latest));
    if (latest.lap != drivenLap_) {
        drivenLap_ = latest.lap;
        std::fprintf(stderr, "[demorun] driven to lap %d at %.1f km/h, rank %d\n", latest.lap, latest.kmh,
                     latest.rank);
    }
}

void RaceWatch::AfterPass()
{
    TraceTimeline();
    if (!options_.driveLog.empty()) Drive();
    if (step_ < options_.keys.size()) {
        const KeyStep& step = options_.keys[step_];
        if (step.key == kWait) {
            if (!Showing(step.when)) {
                waitStart_ = 0;
            } else if (waitStart_ == 0) {
                waitStart_ = NowMs();
            } else if (NowMs() - waitStart_ >= kWaitMs) {
                std::fprintf(stderr, "[demorun] waited on %s\n", step.when.c_str());
                waitStart_ = 0;
                ++step_;
            }
        } else if (held_ > 0) {
            ++held_;
            const bool done = step.holdMs > 0 ? (RacingSeconds() - pressedAt_) * 1000 >= step.holdMs || held_ > 100000
                                              : held_ > step.hold;
            if (done) {
                dinputtest::PushKey(step.key, false);
                std::fprintf(stderr, "[demorun] key %s:%u pressed\n", step.when.c_str(), unsigned(step.key));
                if (InRace(step.when))
                    std::fprintf(stderr, "[demorun] after %s: %s\n", step.name.c_str(), RaceState().c_str());
                held_ = 0;
                settle_ = 0;
                ++step_;
            }
        } else if (!Showing(step.when)) {
            settle_ = 0;
        } else if (++settle_ >= (InRace(step.when) ? kRaceSettlePasses : kSettlePasses)) {
            if (InRace(step.when))
                std::fprintf(stderr, "[demorun] before %s: %s\n", step.name.c_str(), RaceState().c_str());
            dinputtest::PushKey(step.key, true);
            held_ = 1;
            pressedAt_ = RacingSeconds();
        }
    }

    const double racing = RacingSeconds();
    const bool shotTime = options_.shotWhen.empty() ? racing >= options_.screenshotAt
                                                    : Showing(options_.shotWhen) && ++shotSettle_ > kSettlePasses;
    if (!options_.screenshot.empty() && !shot_ && shotTime) {
        shot_ = true;
        Screenshot();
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

std::string RaceWatch::RaceState() const
{
    char text[256];
    const TEntity* entity = gTEntityManager ? gTEntityManager->player1 : nullptr;
    const TEntityPod* pod = AsPod(entity);
    if (!pod) return "no pod";
    RwMatrix m{};
    float kmh = 0;
    if (entity->phys) {
        PhyObjectGetMatrix(entity->phys, &m);
        kmh = PhyObjectGetSpeedKmh(entity->phys);
    }
    TCamera* camera = gTEngine ? gTEngine->raceCamera : nullptr;
    std::snprintf(text, sizeof text,
                  "t=%.3f kmh=%.2f x=%.3f z=%.3f hx=%.4f hz=%.4f module=%d mstate=%d bonuses=%d camera=%d popup=%s",
                  RacingSeconds(), double(kmh), double(entity->position[0].x), double(entity->position[0].z), double(-m.up.x),
                  double(-m.up.z), int(pod->module), int(pod->moduleState), int(pod->bonusTop + 1),
                  camera ? int(camera->type) : -1,
                  gTInterfaceMenu && gTInterfaceMenu->popup ? gTInterfaceMenu->popupName : "-");
    return text;
}

// The back buffer as the last race frame left it, written through the
// engine's PNG writer.
void RaceWatch::Screenshot()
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
    if (image && RtPNGImageWrite(image, options_.screenshot.c_str()))
        std::printf("demorun: screenshot: %s\n", options_.screenshot.c_str());
    else
        std::fprintf(stderr, "demorun: could not write the screenshot %s\n", options_.screenshot.c_str());
    std::fflush(stdout);
    if (image) RwImageDestroy(image);
}

}  // namespace demorun
