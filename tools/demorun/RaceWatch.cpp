#include "RaceWatch.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <sstream>

#include "RtPNG.h"
#include "RwD3D8.h"
#include "dinput/DInputKeys.h"
#include "dinput/DInputTesting.h"
#include "game/calls/PodPhysics.h"
#include "game/calls/Physics.h"
#include "game/calls/Presentation.h"
#include "game/engine/TEngine.h"
#include "game/entity/TEntityBonus.h"
#include "game/entity/TEntityManager.h"
#include "game/pod/TEntityPod.h"
#include "game/pod/TPodModule.h"
#include "presentation/camera/TCamera.h"
#include "game/main/GameTick.h"
#include "game/main/Startup.h"
#include "game/mode/TGameMode.h"
#include "game/pack/PackFileFunctions.h"
#include "game/track/TTrack.h"
#include "netplay/TNetworkManager.h"
#include "racedriver/ClearRoad.h"
#include "presentation/interface/TInterfaceMenu.h"

namespace demorun {

namespace {

// Passes a page shows before its key is pressed (its scripts have started),
// and passes a key stays down (a menu tick or two read it as one press).
constexpr int kSettlePasses = 30;
// A further key on the same page follows once the game has seen the one
// before let go.
constexpr int kNextKeyPasses = 6;
// A race step follows the one before at once: the pod's state is what it
// looks at, and it changes while the program waits.
constexpr int kRaceSettlePasses = 2;

// The other pods' poses the driver looks at are of the player's moment, give
// or take this (the log samples every pod at once).
constexpr uint64_t kPoseFreshMs = 200;

// The player's own pod in the race; none between races.
const TEntityPod* PlayerPod() { return AsPod(gTEntityManager ? gTEntityManager->player1 : nullptr); }

// The player's module would start on its key: the pod refuses a start it
// has not the energy or life for, or that comes within the wait after the
// same module's last start (its ModuleOn is then never heard).
bool ModuleCanStart(const TEntityPod& pod)
{
    const TPodModule* m = pod.CurrentModule();
    if (!m || pod.moduleState != kModuleReady || pod.moduleBlocked) return false;
    const bool waits = pod.lastModule == pod.module && m->time[0] > 0 &&
                       pod.cooldownClock.Elapsed() < static_cast<uint32_t>(m->time[0] * 1000.0f);
    return !waits && pod.energy >= m->conso[0] && pod.podLife > m->conso[1];
}

bool InRace(const std::string& when)
{
    return when == "race" || when == "ready" || when == "bonus" || when == "steady";
}

// A "steady" step waits for the pod under kSteadyKmh, its nose within
// kSteadyNose (radians) of the path's direction and its middle within
// kSteadyAcross metres of the path (as on a place of the grid), with
// kSteadyStraight metres of path ahead that turn less than kSteadyBend; all
// that for kSteadyMs of the race log's time, so that it has settled after
// being put back on the road (a move of more than kPutBack metres beyond its
// speed's between two poses), and its nose turning by less than kSteadyTurn
// (radians a second: one let go still turning 0.04 rad/s went 5 m aside over
// the driving keys). The key steps that
// follow start as from the grid, with the road ahead. The driving keys take
// the pod about kKeysRun metres on along its nose before the steers, which
// need the road's width: the nose must point within kSteadyLanding metres of
// the path there (a nose 0.05 rad off took a pod 2.3 m beside the path on to
// 4.3 m, and the steers into the wall).
constexpr float kSteadyKmh = 40, kSteadyNose = 0.07f, kSteadyAcross = 3, kSteadyStraight = 80, kSteadyBend = 0.1f;
constexpr float kKeysRun = 50, kSteadyLanding = 2;
// The race steps a crash or a hit spoiled are taken again at most this many
// times a run.
constexpr int kRetakes = 4;
constexpr uint64_t kSteadyMs = 600;
constexpr double kSteadyTurn = 0.02;
constexpr float kPutBack = 3;
// While such a step waits the driver keeps the pod about kApproachKmh, give
// or take kSpeedMargin, within kApproachReach metres of the next straight
// with room, so that it comes out of the bend before it near the path; where
// it could be steady, between kRoomUnder under kSteadyKmh and that. Farther
// from it the pod races: the pilots lap a pod that dawdles the lap round,
// and would reach the straight with it.
constexpr float kApproachKmh = 55, kSpeedMargin = 5, kRoomUnder = 15, kApproachReach = 60;
// No other pod stands within kRoadReach metres beside the line of a steady
// pod's nose (the whole road), from kClearBehind metres behind it (a pilot
// coming up fast would ram it during the keys) to kClearAhead ahead, and no
// mine or missile from kMineBehind behind (a mine goes off within 3 m).
constexpr float kRoadReach = 10, kClearBehind = 50, kMineBehind = 5, kClearAhead = 70;
// A pod under kParkedKmh stands where it is; so does one that has stood in
// the way of a lined-up pod for kWaitInTheWayMs (pressed against a wall).
constexpr float kParkedKmh = 5;
constexpr uint64_t kWaitInTheWayMs = 8000;
// A bonus step that waits for a pod holding none has the driver hold it back
// to kCrawlKmh while a bonus that was taken, and comes back a few
// seconds later, lies on the road within kBonusHoldAhead metres ahead: a
// pilot passing just before takes every bonus of a row, and the pod would
// often drive through an empty row lap after lap.
constexpr float kBonusHoldAhead = 30, kCrawlKmh = 5;
// A bonus step is pressed with the pod under kBonusKeyKmh, the driver
// bringing it down once it holds one: what the bonus sets off is heard over
// the engine of a slow pod, as on every run. It waits kBonusGap seconds of the
// race after the last bonus key: a bonus's mines drop over a second, and a
// second bonus's drops among them are not heard apart.
constexpr float kBonusKeyKmh = 35;
constexpr double kBonusGap = 2;
constexpr double kPi = 3.14159265358979;
// A turn rate is taken over at least the last race frames' time of this (seconds).
constexpr double kTurnSpan = 0.1;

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

// The parts of SDL's virtual gamepad (its standard mapping: buttons A, B,
// X, Y, back, guide, start, the stick clicks, the shoulders, the D-pad's
// up, down, left and right; axes left X and Y first), each with the raw
// value it takes when pressed.
struct PadPart {
    const char* name;
    bool axis;
    int index;
    int value;
};
constexpr PadPart kPadParts[] = {
    {"PAD_A", false, 0, 1},       {"PAD_B", false, 1, 1},         {"PAD_X", false, 2, 1},
    {"PAD_Y", false, 3, 1},       {"PAD_BACK", false, 4, 1},      {"PAD_START", false, 6, 1},
    {"PAD_LSTICK", false, 7, 1},  {"PAD_RSTICK", false, 8, 1},    {"PAD_LB", false, 9, 1},
    {"PAD_RB", false, 10, 1},     {"DPAD_UP", false, 11, 1},      {"DPAD_DOWN", false, 12, 1},
    {"DPAD_LEFT", false, 13, 1},  {"DPAD_RIGHT", false, 14, 1},   {"STICK_LEFT", true, 0, -32768},
    {"STICK_RIGHT", true, 0, 32767}, {"STICK_UP", true, 1, -32768}, {"STICK_DOWN", true, 1, 32767},
};
constexpr int kPadAxes = 6, kPadButtons = 15;

uint64_t NowMs()
{
    using namespace std::chrono;
    return uint64_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// The processor time the whole process (every thread) has used, in microseconds.
uint64_t CpuUs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return uint64_t(t.tv_sec) * 1000000 + uint64_t(t.tv_nsec) / 1000;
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
        int holdFrames = 0, holdMs = 0;
        if (const size_t mark = key.find_first_of("*+"); mark != std::string::npos) {
            char* end = nullptr;
            const long n = std::strtol(key.c_str() + mark + 1, &end, 10);
            if (mark + 1 == key.size() || *end || n < 1 || n > 100000) {
                *error = "'" + word + "' holds a key for 1 to 100000 frames or milliseconds";
                return false;
            }
            (key[mark] == '*' ? holdFrames : holdMs) = int(n);
            key.resize(mark);
        }
        const KeyName* found = nullptr;
        for (const KeyName& k : kKeys)
            if (key == k.name) found = &k;
        int pad = -1;
        for (size_t p = 0; p < std::size(kPadParts); ++p)
            if (key == kPadParts[p].name) pad = int(p);
        if (!found && pad < 0) {
            *error = "unknown key '" + key + "'";
            return false;
        }
        KeyStep step;
        step.when = word.substr(0, colon);
        step.key = found ? found->code : uint8_t(0xFF);
        step.holdFrames = holdFrames;
        step.holdMs = holdMs;
        step.name = key;
        step.pad = pad;
        steps->push_back(step);
    }
    return true;
}

RaceWatch::RaceWatch(WatchOptions options) : options_(std::move(options)), started_(NowMs())
{
    for (const KeyStep& step : options_.keys)
        if (step.pad >= 0 && !pad_) {
            pad_ = std::make_unique<dinputtest::VirtualJoystick>(kPadAxes, kPadButtons, 0, true, "demorun pad");
            if (!pad_->attached()) std::fprintf(stderr, "demorun: SDL's virtual pad could not be attached\n");
        }
}

void RaceWatch::Press(const KeyStep& step, bool down)
{
    if (step.pad < 0) {
        dinputtest::PushKey(step.key, down);
        return;
    }
    const PadPart& part = kPadParts[step.pad];
    if (part.axis)
        pad_->SetAxis(part.index, down ? part.value : 0);
    else
        pad_->SetButton(part.index, down);
}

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
    if (when == "ready" || when == "bonus" || when == "steady") {
        const TEntityPod* pod = PlayerPod();
        return RacingSeconds() >= 0 && pod && !(gTInterfaceMenu && gTInterfaceMenu->popup) &&
               (when == "ready"   ? ModuleCanStart(*pod)
                : when == "bonus" ? pod->bonusTop >= 0 && pod->phys &&
                                        PhyObjectGetBodySpeedKmh(pod->phys) < kBonusKeyKmh &&
                                        (bonusPressedAt_ < 0 || raceTime_ >= bonusPressedAt_ + kBonusGap)
                                  : steady_);
    }
    if (!gTInterfaceMenu) return false;
    if (gTInterfaceMenu->popup) return when == gTInterfaceMenu->popupName;
    if (when == "lobby")
        return gGameState == 1 && netplay::TNetworkManager::getNbStations() >= 2 && netplay::playersReady() == 1;
    return gGameState == 1 && when == gTInterfaceMenu->currentName;
}

bool RaceWatch::PodTakesKeys() const
{
    const TEntityPod* pod = PlayerPod();
    return pod && pod->respawnState == kRacing;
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
    // adds to the log; between races and under a popup it holds nothing. A
    // race step of the key script has the pod to itself while it is pressed
    // and once its moment has come; the driver drives on while a step waits
    // for the module to be ready or for a bonus (the path runs through the
    // bonuses), or the pilots would end the race before the player's last lap;
    // and while a step waits for the pod to be steady.
    const bool racing = Showing("race") && gTInterfaceMenu && !gTInterfaceMenu->popup;
    const KeyStep* next = step_ < options_.keys.size() ? &options_.keys[step_] : nullptr;
    const bool keysWaiting = next && InRace(next->when) && (next->when == "race" || held_ > 0 || Showing(next->when));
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
        poses_.clear();
        std::fprintf(stderr, "[demorun] driving on %s\n", name.c_str());
    }
    if (!log_) log_ = std::make_unique<racedriver::LogTail>(options_.driveLog);
    racedriver::PodPose latest, pose;
    bool seen = false;
    for (std::string line; log_->Next(&line);) {
        if (!racedriver::ParsePodPose(line, &pose)) continue;
        if (pose.owner == 1 && pose.pod == 1) {
            latest = pose;
            seen = true;
        } else {
            // Every pod's latest pose: the driver passes the slow ones.
            const auto same = [&pose](const racedriver::PodPose& p) {
                return p.owner == pose.owner && p.pod == pose.pod;
            };
            if (auto at = std::find_if(poses_.begin(), poses_.end(), same); at != poses_.end())
                *at = pose;
            else
                poses_.push_back(pose);
        }
    }
    if (!seen) return;
    // The log samples every pod at once: older poses are of pods gone.
    std::vector<racedriver::PodPose> others;
    for (const racedriver::PodPose& p : poses_)
        if (p.t + kPoseFreshMs >= latest.t && p.t <= latest.t + kPoseFreshMs) others.push_back(p);
    // While a steady step waits on a straight, the driver aims where the
    // driving keys will take the pod, so that it lines up pointing there.
    const bool steadyWaits = next && next->when == "steady" && held_ == 0;
    driver_->AimFar(steadyWaits && driver_->Place(latest, kSteadyBend).straight >= kSteadyStraight ? kKeysRun : 0);
    racedriver::DriverKeys keys = driver_->Decide(latest, others);
    WatchSteady(latest, others, &keys);
    HoldForBonuses(latest, &keys);
    HoldKeys(keys);
    if (latest.lap != drivenLap_) {
        drivenLap_ = latest.lap;
        std::fprintf(stderr, "[demorun] driven to lap %d at %.1f km/h, rank %d\n", latest.lap, latest.kmh,
                     latest.rank);
    }
}

void RaceWatch::WatchSteady(const racedriver::PodPose& pose, const std::vector<racedriver::PodPose>& others,
                            racedriver::DriverKeys* keys)
{
    const bool waiting = step_ < options_.keys.size() && options_.keys[step_].when == "steady" && held_ == 0;
    const racedriver::PathPlace place = driver_->Place(pose, kSteadyBend);
    const bool room = place.straight >= kSteadyStraight;
    const float toStraight = waiting && !room ? driver_->ToStraight(pose, kSteadyBend, kSteadyStraight) : 0;
    if (waiting && toStraight <= kApproachReach) {
        // Up gains speed fast: on the straight it is held well under the
        // speed asked, lest a long frame overshoot it.
        const float kmh = room ? kSteadyKmh : kApproachKmh;
        keys->up = keys->up && pose.kmh < kmh - (room ? kRoomUnder : kSpeedMargin);
        keys->brake = keys->brake || pose.kmh > kmh + (room ? 0 : kSpeedMargin);
    }
    const float nose = std::hypot(pose.hx, pose.hz);
    const bool lined = waiting && room && nose > 0 && pose.kmh < kSteadyKmh && std::fabs(place.nose) < kSteadyNose &&
                       std::fabs(place.across) < kSteadyAcross &&
                       std::fabs(place.across + kKeysRun * std::sin(place.nose)) < kSteadyLanding;
    // The straight is the road ahead: a pod on it within kClearAhead (pilots
    // held up at the start on a starved machine), or a mine the pilots laid
    // there (it stops a pod it meets), is waited for.
    bool clear = true, goesAway = false;
    if (lined) {
        std::vector<racedriver::Spot> mines;
        if (gTEntityManager)
            gTEntityManager->Walk(gTEntityManager->missiles, [&mines](TEntity* missile) {
                if (missile->visible && !missile->dead)
                    mines.push_back({missile->position[0].x, missile->position[0].z});
            });
        const racedriver::ClearReach reach{kRoadReach, kClearBehind, kMineBehind, kClearAhead};
        clear = racedriver::ClearRoad(pose, others, mines, reach);
        std::vector<racedriver::PodPose> moving;
        for (const racedriver::PodPose& other : others)
            if (other.kmh > kParkedKmh) moving.push_back(other);
        goesAway = !racedriver::ClearRoad(pose, moving, mines, reach);
    }
    // Lined up on a clear road, the pod is let go: it coasts on, or waits
    // where it stands. A pod in the way that moves (a pilot that finished
    // drives on slowly, at the speed of a pod waiting to line up, lap after
    // lap) or a mine (it goes off within seconds) is waited for, the pod
    // brought to a stand; for pods that stand in the way (pilots parked past
    // the line), or stay in it for kWaitInTheWayMs, it drives on.
    if (!lined || clear || !goesAway)
        inTheWaySince_ = 0;
    else if (inTheWaySince_ == 0)
        inTheWaySince_ = std::max<uint64_t>(pose.t, 1);
    if (inTheWaySince_ != 0 && pose.t >= inTheWaySince_ + kWaitInTheWayMs) goesAway = false;
    if (lined && (clear || goesAway)) *keys = {};
    if (lined && !clear && goesAway) keys->brake = pose.kmh > kCrawlKmh;
    const float moved = std::hypot(pose.x - lastPose_.x, pose.z - lastPose_.z);
    const bool putBack = pose.t > lastPose_.t &&
                         moved > kPutBack + 2 * std::max(pose.kmh, lastPose_.kmh) / 3.6f * float(pose.t - lastPose_.t) / 1000;
    lastPose_ = pose;
    if (!lined || !clear || putBack)
        linedSince_ = 0;
    else if (linedSince_ == 0)
        linedSince_ = std::max<uint64_t>(pose.t, 1);
    steady_ = linedSince_ != 0 && pose.t >= linedSince_ + kSteadyMs && std::fabs(TurnRate()) < kSteadyTurn;
}

void RaceWatch::HoldForBonuses(const racedriver::PodPose& pose, racedriver::DriverKeys* keys) const
{
    const bool wanted = step_ < options_.keys.size() && options_.keys[step_].when == "bonus" && held_ == 0;
    const TEntityPod* pod = PlayerPod();
    if (!wanted || !pod) return;
    if (pod->bonusTop >= 0) {
        keys->up = false;
        keys->brake = pose.kmh > kCrawlKmh;
        return;
    }
    std::vector<racedriver::Spot> out;
    gTEntityManager->Walk(gTEntityManager->bonuses, [&out](TEntity* entity) {
        const auto* bonus = dynamic_cast<const TEntityBonus*>(entity);
        if (bonus && !bonus->visible && bonus->respawnMode != kRespawnNever)
            out.push_back({entity->position[0].x, entity->position[0].z});
    });
    if (racedriver::ClearRoad(pose, {}, out, {kRoadReach, 0, 0, kBonusHoldAhead})) return;
    keys->up = false;
    keys->brake = pose.kmh > kCrawlKmh;
}

void RaceWatch::CountRaceFrame(bool ticked)
{
    // The physics runs each race frame on by the frame's time; a popup's
    // frames stop the race's clocks.
    if (!ticked || RacingSeconds() < 0 || (gTInterfaceMenu && gTInterfaceMenu->popup)) return;
    const TEntity* entity = gTEntityManager ? gTEntityManager->player1 : nullptr;
    if (!AsPod(entity) || !entity->phys) return;
    raceTime_ += double(gFrameTime);
    RwMatrix m{};
    PhyObjectGetMatrix(entity->phys, &m);
    double nose = std::atan2(double(-m.up.z), double(-m.up.x));
    if (!noses_.empty()) {
        const double last = noses_.back().second;
        nose += 2 * kPi * std::round((last - nose) / (2 * kPi));
    }
    noses_.emplace_back(raceTime_, nose);
    while (noses_.size() > 2 && noses_[1].first <= raceTime_ - kTurnSpan) noses_.pop_front();
}

double RaceWatch::TurnRate() const
{
    if (noses_.size() < 2 || noses_.back().first <= noses_.front().first) return 0;
    return (noses_.back().second - noses_.front().second) / (noses_.back().first - noses_.front().first);
}

void RaceWatch::CountRaces()
{
    const bool loaded = gGameState >= 2 && gGameState < 128 && gTrack;
    if (loaded && !raceLoaded_) {
        ++races_;
        raceTime_ = 0;
        bonusPressedAt_ = -1;
        noses_.clear();
    }
    raceLoaded_ = loaded;
}

bool RaceWatch::StepsRaceEnded() const
{
    if (stepRace_ < races_) return true;
    if (stepRace_ > races_) return false;
    const TEntityPod* pod = raceLoaded_ ? PlayerPod() : nullptr;
    return !raceLoaded_ || (pod && pod->raceStopped);
}

void RaceWatch::LeaveSteps()
{
    const KeyStep& step = options_.keys[step_];
    if (held_ > 0) Press(step, false);
    std::fprintf(stderr, "demorun: the player's race ended before the key step %zu of %zu, %s:%s\n", step_ + 1,
                 options_.keys.size(), step.when.c_str(), step.name.c_str());
    held_ = 0;
    step_ = options_.keys.size();
    stepsLeft_ = true;
    gQuitRequested = 1;
}

void RaceWatch::RetakeDisturbedSteps()
{
    // The steps taken together end at the first step off the race (a bonus
    // or module step), which the race's events do not spoil.
    if (takeFrom_ == SIZE_MAX) return;
    if (step_ >= options_.keys.size() || (step_ > takeFrom_ && options_.keys[step_].when != "race")) {
        takeFrom_ = SIZE_MAX;
        return;
    }
    const TEntityPod* pod = PlayerPod();
    if (!pod || retakes_ >= kRetakes) return;
    const bool crashed = pod->respawnState != kRacing;
    if (!crashed && pod->podLife >= takeLife_) {
        takeLife_ = pod->podLife;
        return;
    }
    const KeyStep& step = options_.keys[step_];
    if (held_ > 0) Press(step, false);
    const auto raceStep = [this](size_t index) {
        return std::count_if(options_.keys.begin(), options_.keys.begin() + long(index),
                             [](const KeyStep& k) { return InRace(k.when); });
    };
    std::fprintf(stderr, "[demorun] race step %ld (%s) disturbed: %s; again from race step %ld (%s)\n",
                 long(raceStep(step_)), step.name.c_str(), crashed ? "the pod crashed" : "the pod was hit",
                 long(raceStep(takeFrom_)), options_.keys[takeFrom_].name.c_str());
    ++retakes_;
    step_ = takeFrom_;
    takeFrom_ = SIZE_MAX;
    held_ = 0;
    settle_ = 0;
    steady_ = false;
    linedSince_ = 0;
}

void RaceWatch::AfterPass()
{
    TraceTimeline();
    // A pass that ran a tick restarted the frame clock; other passes only took a message.
    const bool ticked = gFrameClock.start != lastTickStart_;
    lastTickStart_ = gFrameClock.start;
    CountRaces();
    CountRaceFrame(ticked);
    if (!options_.driveLog.empty()) Drive();
    if (step_ < options_.keys.size() && InRace(options_.keys[step_].when) && StepsRaceEnded()) LeaveSteps();
    RetakeDisturbedSteps();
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
                stepRace_ = raceLoaded_ ? races_ : races_ + 1;
                ++step_;
            }
        } else if (held_ > 0) {
            ++held_;
            // Each pass takes the window's events first, so that a frame it
            // runs sees the key down.
            if (ticked) ++framesHeld_;
            // A race key is let go once a frame of the race has run with it,
            // or a popup took it: a key held on over frames 200 ms apart, as a
            // loaded machine runs them, repeats (the camera key moves the
            // camera on twice).
            const bool raceRead = framesHeld_ > 0 || (gTInterfaceMenu && gTInterfaceMenu->popup) || held_ > 100000;
            // A hold's time is that of the race frames, which the pod's own
            // clock (its steers' growth) keeps to: with a longest frame
            // (--longest-frame) the same on any machine, give or take a frame.
            const bool done = step.holdMs > 0       ? (raceTime_ - pressedAt_) * 1000 >= step.holdMs || held_ > 100000
                              : step.holdFrames > 0 ? framesHeld_ >= step.holdFrames || held_ > 100000
                              : InRace(step.when)   ? raceRead
                                                    : held_ > step.hold;
            if (done) {
                Press(step, false);
                if (InRace(step.when))
                    std::fprintf(stderr, "[demorun] key %s:%s pressed over %d race frames\n", step.when.c_str(),
                                 step.name.c_str(), framesHeld_);
                else
                    std::fprintf(stderr, "[demorun] key %s:%s pressed\n", step.when.c_str(), step.name.c_str());
                if (InRace(step.when))
                    std::fprintf(stderr, "[demorun] after %s: %s\n", step.name.c_str(), RaceState().c_str());
                held_ = 0;
                settle_ = 0;
                stepRace_ = pressRace_;
                ++step_;
            }
        } else if (!Showing(step.when) || (InRace(step.when) && !PodTakesKeys())) {
            settle_ = 0;
        } else if (++settle_ >= (InRace(step.when)                                          ? kRaceSettlePasses
                                 : step_ > 0 && options_.keys[step_ - 1].when == step.when ? kNextKeyPasses
                                                                                           : kSettlePasses)) {
            if (InRace(step.when))
                std::fprintf(stderr, "[demorun] before %s: %s\n", step.name.c_str(), RaceState().c_str());
            Press(step, true);
            // On the timeline's clock: what the key set off is sought in the
            // sound of the session around then.
            std::fprintf(stderr, "[demorun] key %s:%s down at %llu ms\n", step.when.c_str(), step.name.c_str(),
                         static_cast<unsigned long long>(NowMs() - started_));
            pressRace_ = raceLoaded_ ? races_ : races_ + 1;
            if (step.when == "bonus") bonusPressedAt_ = raceTime_;
            if (step.when == "steady") {
                const TEntityPod* pod = PlayerPod();
                takeFrom_ = step_;
                takeLife_ = pod ? pod->podLife : 0;
            }
            held_ = 1;
            steady_ = false;
            pressedAt_ = raceTime_;
            framesHeld_ = 0;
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
    if (!options_.screenshot.empty() && options_.shotEvery > 0 && racing >= options_.shotEvery * (series_ + 1)) {
        const std::string& path = options_.screenshot;
        const size_t dot = path.rfind('.');
        const std::string stem = dot == std::string::npos ? path : path.substr(0, dot);
        Screenshot(stem + "-" + std::to_string(++series_) + ".png");
    }
    TakeShots();
    if (options_.measureFor > 0 && !measured_ && racing >= options_.measureFrom && ticked) {
        if (frames_ < 0) {
            frames_ = 0;
            measureStart_ = NowMs();
            measureCpuStart_ = CpuUs();
        } else {
            ++frames_;
            const uint64_t spent = NowMs() - measureStart_;
            if (spent >= uint64_t(options_.measureFor * 1000)) {
                measured_ = true;
                // The processor time a frame takes is steadier than the rate on a busy machine.
                std::printf("demorun: race view %ux%u: %.1f fps over %lld frames, %.2f ms processor time a frame\n",
                            gWindowWidth, gWindowHeight, double(frames_) * 1000.0 / double(spent),
                            static_cast<long long>(frames_),
                            double(CpuUs() - measureCpuStart_) / 1000.0 / double(std::max<int64_t>(frames_, 1)));
                std::fflush(stdout);
                if (options_.quitAfterMeasure) gQuitRequested = 1;
            }
        }
    }
}

std::string RaceWatch::RaceState() const
{
    char text[320];
    const TEntity* entity = gTEntityManager ? gTEntityManager->player1 : nullptr;
    const TEntityPod* pod = AsPod(entity);
    if (!pod) return "no pod";
    RwMatrix m{};
    float kmh = 0;
    if (entity->phys) {
        PhyObjectGetMatrix(entity->phys, &m);
        // The speed of the pose traced: a pod's own speed is a frame older.
        kmh = PhyObjectGetBodySpeedKmh(entity->phys);
    }
    TCamera* camera = gTEngine ? gTEngine->raceCamera : nullptr;
    std::snprintf(text, sizeof text,
                  "t=%.3f frames=%.3f kmh=%.2f x=%.3f z=%.3f hx=%.4f hz=%.4f turn=%.3f module=%d mstate=%d bonuses=%d "
                  "camera=%d popup=%s",
                  RacingSeconds(), raceTime_, double(kmh), double(entity->position[0].x),
                  double(entity->position[0].z), double(-m.up.x), double(-m.up.z), TurnRate(), int(pod->module),
                  int(pod->moduleState), int(pod->bonusTop + 1),
                  camera ? int(camera->type) : -1,
                  gTInterfaceMenu && gTInterfaceMenu->popup ? gTInterfaceMenu->popupName : "-");
    return text;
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
