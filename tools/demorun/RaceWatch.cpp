#include "RaceWatch.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "game/calls/PodPhysics.h"
#include "game/core/Timer.h"
#include "game/entity/TEntityManager.h"
#include "game/main/GameTick.h"
#include "game/main/Startup.h"
#include "game/pod/TEntityPod.h"
#include "game/track/TTrack.h"
#include "netplay/TNetworkManager.h"
#include "presentation/interface/TInterfaceMenu.h"

namespace demorun {

namespace {

// A further key on the same page follows once the game has seen the one
// before let go.
constexpr int kNextKeyPasses = 6;
// A race step follows the one before at once: the pod's state is what it
// looks at, and it changes while the program waits.
constexpr int kRaceSettlePasses = 2;
// The race steps a crash or a hit spoiled are taken again at most this many
// times a run.
constexpr int kRetakes = 4;
constexpr uint64_t kWaitMs = 3000;
// A bonus step is pressed with the pod under kBonusKeyKmh, the driver
// bringing it down once it holds one: what the bonus sets off is heard over
// the engine of a slow pod, as on every run. It waits kBonusGap seconds of the
// race after the last bonus key: a bonus's mines drop over a second, and a
// second bonus's drops among them are not heard apart.
constexpr float kBonusKeyKmh = 35;
// The page of a network game's lobby.
constexpr const char* kLobbyPage = "menu_lobby";
constexpr double kBonusGap = 2;

}  // namespace

RaceWatch::RaceWatch(const WatchOptions& options)
    : keys_(options.keys), press_(options.keys), shots_(options), rate_(options)
{
    if (!options.driveLog.empty()) driving_ = std::make_unique<Driving>(options.driveLog);
}

bool RaceWatch::Showing(const std::string& when) const
{
    if (when == "race") return RacingSeconds() >= 0;
    if (when == "ready" || when == "bonus" || when == "steady") {
        const TEntityPod* pod = PlayerPod();
        return RacingSeconds() >= 0 && pod && !(gTInterfaceMenu && gTInterfaceMenu->popup) &&
               (when == "ready"   ? pod->ModuleWouldStart()
                : when == "bonus" ? pod->bonusTop >= 0 && pod->phys &&
                                        PhyObjectGetBodySpeedKmh(pod->phys) < kBonusKeyKmh &&
                                        (bonusPressedAt_ < 0 || frames_.Time() >= bonusPressedAt_ + kBonusGap)
                                  : driving_ && driving_->Steady());
    }
    if (!gTInterfaceMenu) return false;
    if (gTInterfaceMenu->popup) return when == gTInterfaceMenu->popupName;
    // A network game's lobby: after a race the results page shows first,
    // while every station may be ready.
    if (when == "lobby" || when == "alone") {
        if (gGameState != 1 || std::strcmp(gTInterfaceMenu->currentName, kLobbyPage) != 0) return false;
        const uint32_t stations = netplay::TNetworkManager::getNbStations();
        return when == "alone" ? stations == 1 : stations >= 2 && netplay::playersReady() == 1;
    }
    return gGameState == 1 && when == gTInterfaceMenu->currentName;
}

void RaceWatch::TimeMoment()
{
    if (step_ >= keys_.size() || !Showing(keys_[step_].when)) {
        shownSince_ = -1;
    } else if (shownSince_ < 0 || shownStep_ != step_) {
        shownSince_ = GetTimeMs();
        shownStep_ = step_;
    }
}

bool RaceWatch::Due(const KeyStep& step) const
{
    return Showing(step.when) && (step.afterMs == 0 || (shownSince_ >= 0 && GetTimeMs() - shownSince_ >= step.afterMs));
}

bool RaceWatch::PodTakesKeys() const
{
    const TEntityPod* pod = PlayerPod();
    return pod && pod->respawnState == kRacing;
}

void RaceWatch::CountRaces()
{
    const bool loaded = gGameState >= 2 && gGameState < 128 && gTrack;
    if (loaded && !raceLoaded_) {
        ++races_;
        frames_.NewRace();
        bonusPressedAt_ = -1;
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
    const KeyStep& step = keys_[step_];
    if (held_ > 0) press_.Press(step, false);
    std::fprintf(stderr, "demorun: the player's race ended before the key step %zu of %zu, %s:%s\n", step_ + 1,
                 keys_.size(), step.when.c_str(), step.name.c_str());
    held_ = 0;
    step_ = keys_.size();
    stepsLeft_ = true;
    gQuitRequested = 1;
}

void RaceWatch::SayStepLeft() const
{
    if (step_ >= keys_.size()) return;
    std::fprintf(stderr, "demorun: the game ended before the key step %zu of %zu, %s:%s\n", step_ + 1, keys_.size(),
                 keys_[step_].when.c_str(), keys_[step_].name.c_str());
}

void RaceWatch::RetakeDisturbedSteps()
{
    // The steps taken together end at the first step off the race (a bonus
    // or module step), which the race's events do not spoil (but for a crash
    // that cancels a module on its way: RetakeCancelledModule).
    if (takeFrom_ == SIZE_MAX) return;
    if (step_ >= keys_.size() || (step_ > takeFrom_ && keys_[step_].when != "race")) {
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
    const size_t from = takeFrom_;
    takeFrom_ = SIZE_MAX;
    TakeAgain(from, crashed ? "the pod crashed" : "the pod was hit");
}

void RaceWatch::RetakeCancelledModule()
{
    if (actingStep_ == SIZE_MAX) return;
    const TEntityPod* pod = PlayerPod();
    const int32_t state = pod ? pod->moduleState : kModuleReady;
    if (state == kModuleRequested || state == kModuleActivating || state == kModuleActivated) return;
    const size_t from = actingStep_;
    actingStep_ = SIZE_MAX;
    // Acting, picked or refused, the module had its key. A crash cancels a
    // module on its way, before it acts: its start is what the step is for.
    const bool cancelled = pod && (state == kModuleCancelled || state == kModuleReady) && pod->respawnState != kRacing;
    if (cancelled && step_ < keys_.size() && retakes_ < kRetakes)
        TakeAgain(from, "the pod crashed before its module acted");
}

void RaceWatch::TakeAgain(size_t from, const char* why)
{
    const KeyStep& step = keys_[step_];
    if (held_ > 0) press_.Press(step, false);
    const auto raceStep = [this](size_t index) {
        return std::count_if(keys_.begin(), keys_.begin() + long(index),
                             [](const KeyStep& k) { return InRace(k.when); });
    };
    std::fprintf(stderr, "[demorun] race step %ld (%s) disturbed: %s; again from race step %ld (%s)\n",
                 long(raceStep(step_)), step.name.c_str(), why, long(raceStep(from)), keys_[from].name.c_str());
    ++retakes_;
    step_ = from;
    held_ = 0;
    settle_ = 0;
    if (driving_) driving_->LineUpAgain();
}

void RaceWatch::AfterPass()
{
    timeline_.AfterPass();
    // A pass that ran a tick restarted the frame clock; other passes only took a message.
    const bool ticked = gFrameClock.start != lastTickStart_;
    lastTickStart_ = gFrameClock.start;
    CountRaces();
    frames_.Count(ticked);
    TimeMoment();
    if (driving_) {
        const KeyStep* next = step_ < keys_.size() ? &keys_[step_] : nullptr;
        const bool keysHavePod =
            next && InRace(next->when) && ((next->when == "race" && !next->afterMs) || held_ > 0 || Due(*next));
        driving_->AfterPass(keysHavePod, next && held_ == 0 ? next->when : std::string(), frames_.TurnRate());
    }
    if (step_ < keys_.size() && InRace(keys_[step_].when) && StepsRaceEnded()) LeaveSteps();
    RetakeDisturbedSteps();
    RetakeCancelledModule();
    if (step_ < keys_.size()) TakeStep(ticked);
    shots_.AfterPass([this](const std::string& when) { return Showing(when); });
    rate_.AfterPass(ticked);
}

void RaceWatch::TakeStep(bool ticked)
{
    const KeyStep& step = keys_[step_];
    if (step.key == kWait) {
        if (!Due(step)) {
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
        const bool done = step.holdMs > 0       ? (frames_.Time() - pressedAt_) * 1000 >= step.holdMs || held_ > 100000
                          : step.holdFrames > 0 ? framesHeld_ >= step.holdFrames || held_ > 100000
                          : InRace(step.when)   ? raceRead
                                                : held_ > step.hold;
        if (done) {
            press_.Press(step, false);
            if (InRace(step.when))
                std::fprintf(stderr, "[demorun] key %s:%s pressed over %d race frames\n", step.when.c_str(),
                             step.name.c_str(), framesHeld_);
            else
                std::fprintf(stderr, "[demorun] key %s:%s pressed\n", step.when.c_str(), step.name.c_str());
            if (InRace(step.when))
                std::fprintf(stderr, "[demorun] after %s: %s\n", step.name.c_str(), frames_.State().c_str());
            if (step.when == "ready") actingStep_ = step_;
            held_ = 0;
            settle_ = 0;
            stepRace_ = pressRace_;
            ++step_;
        }
    } else if (!Due(step) || (InRace(step.when) && !PodTakesKeys())) {
        settle_ = 0;
    } else if (++settle_ >= (InRace(step.when)                                    ? kRaceSettlePasses
                             : step_ > 0 && keys_[step_ - 1].when == step.when ? kNextKeyPasses
                                                                               : kSettlePasses)) {
        if (InRace(step.when))
            std::fprintf(stderr, "[demorun] before %s: %s\n", step.name.c_str(), frames_.State().c_str());
        press_.Press(step, true);
        // On the timeline's clock: what the key set off is sought in the
        // sound of the session around then.
        std::fprintf(stderr, "[demorun] key %s:%s down at %llu ms\n", step.when.c_str(), step.name.c_str(),
                     static_cast<unsigned long long>(timeline_.Ms()));
        pressRace_ = raceLoaded_ ? races_ : races_ + 1;
        if (step.when == "bonus") bonusPressedAt_ = frames_.Time();
        if (step.when == "steady") {
            const TEntityPod* pod = PlayerPod();
            takeFrom_ = step_;
            takeLife_ = pod ? pod->podLife : 0;
        }
        held_ = 1;
        if (driving_) driving_->ForgetSteady();
        pressedAt_ = frames_.Time();
        framesHeld_ = 0;
    }
}

}  // namespace demorun
