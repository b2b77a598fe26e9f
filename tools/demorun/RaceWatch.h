#pragma once
// What demorun does between two passes of the game's message loop: press the
// keys of its script when their page shows, take the screenshots, count the
// race's frames, drive the player's pod by its keys, and trace what shows,
// when the sound device opens and when each key goes down.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Driving.h"
#include "FrameRate.h"
#include "KeySteps.h"
#include "RaceFrames.h"
#include "Shots.h"
#include "Timeline.h"

namespace demorun {

struct WatchOptions : ShotOptions, MeasureOptions {
    std::vector<KeyStep> keys;  // a step of the pad's attaches a virtual pad before the game starts
    // The race log the driver reads the player's pod from; empty: no driver.
    std::string driveLog;
};

class RaceWatch {
public:
    // Made before the game starts up: the timeline counts from then.
    explicit RaceWatch(const WatchOptions& options);
    // After each pass of the loop.
    void AfterPass();
    // A race step still waited when the player's race ended: the rest of the
    // key script was left and the game asked to end.
    bool StepsLeft() const { return stepsLeft_; }
    // Once the game has ended: names the key step the script still waited
    // on, if any and not said already.
    void SayStepLeft() const;

private:
    bool Showing(const std::string& when) const;
    // Notes when the current step's moment began to show.
    void TimeMoment();
    // The current step's moment has come: it shows, and has for as long as
    // the step waits after it.
    bool Due(const KeyStep& step) const;
    // Counts the races loaded so far.
    void CountRaces();
    // The key script's step, pressed once its moment has come.
    void TakeStep(bool ticked);
    // The race step the script waits in is over for the player: its pod
    // finished or was stopped, or the race went.
    bool StepsRaceEnded() const;
    // Gives up the key script at its current step, saying which.
    void LeaveSteps();
    // Takes the race steps from their "steady" step again once the race has
    // knocked the pod about during them (their effects are not the keys').
    void RetakeDisturbedSteps();
    // Takes a module step again once a crash has cancelled the module its
    // key set going, before the module acted.
    void RetakeCancelledModule();
    // Takes the steps again from `from`, saying why.
    void TakeAgain(size_t from, const char* why);
    // The player's pod reads its keys: it is not crashed and being put back
    // on the road, when the game leaves its keys unread.
    bool PodTakesKeys() const;

    const std::vector<KeyStep> keys_;
    Timeline timeline_;
    StepKeys press_;
    RaceFrames frames_;
    Shots shots_;
    FrameRate rate_;
    std::unique_ptr<Driving> driving_;  // with --drive
    size_t step_ = 0;
    int settle_ = 0;        // passes the step's page has shown
    int held_ = 0;          // passes the key has been down
    double pressedAt_ = 0;  // the race frames' time it went down at
    double bonusPressedAt_ = -1;  // the race frames' time the last bonus key went down at; -1 for none this race
    int framesHeld_ = 0;    // frames of the game that have run with it down
    uint64_t waitStart_ = 0;  // when a WAIT step's page showed; 0: not yet
    // The game's clock (ms) when the current step's moment began to show; -1: it does not.
    int64_t shownSince_ = -1;
    size_t shownStep_ = SIZE_MAX;
    uint32_t lastTickStart_ = 0;
    // The races loaded so far, and whether one is. A step belongs to the race
    // in which the step before it was pressed, or to the next race when that
    // was pressed off a race; a race step still waiting once its race is over
    // leaves the script.
    int races_ = 0;
    bool raceLoaded_ = false;
    int stepRace_ = 1, pressRace_ = 1;
    bool stepsLeft_ = false;
    // The "steady" step that began the race steps now under way, and the
    // pod's life then; none outside such steps. A pod that crashes or is
    // hit before the last of them has ended takes them again from there; a
    // module step whose module a crash cancelled before it acted is taken
    // again; up to kRetakes times a run in all.
    size_t takeFrom_ = SIZE_MAX;
    float takeLife_ = 0;
    int retakes_ = 0;
    // The module step last pressed, while the module its key may have set
    // going is on its way (requested, activating, activated); none otherwise.
    size_t actingStep_ = SIZE_MAX;
};

}  // namespace demorun
