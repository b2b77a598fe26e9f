#pragma once
// What demorun does between two passes of the game's message loop: press the
// keys of its script when their page shows, take the race screenshot, count
// the race's frames, drive the player's pod by its keys, and trace what
// shows, when the sound device opens and when each key goes down.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "dinput/DInputTesting.h"
#include "racedriver/LogTail.h"
#include "racedriver/PathDriver.h"
#include "rwcore.h"

namespace demorun {

// A key press waiting for its moment: `when` is a menu page's name, a
// popup's name, "race" (a race runs and its countdown is over), "ready"
// (the race runs, no popup shows and the player's module is ready to change
// or activate, the pod having the energy and life to start it), "bonus"
// (the race runs, no popup shows, and the player's pod holds a bonus and
// runs under 35 km/h, 2 s of the race after the last bonus key), "steady"
// (the same, and the driver has brought the pod slow, straight and near the
// path's middle, with a straight ahead) or "lobby" (the menus show no popup
// and the network game has two or more stations, every one ready to load the
// race: a host's Enter there starts it).
struct KeyStep {
    std::string when;
    uint8_t key;        // DirectInput key code
    int hold = 3;       // passes the key stays down on a page; a race's frame reads it once
    int holdFrames = 0;  // or frames of the game that run with it down, when not 0
    int holdMs = 0;     // or milliseconds of race frames' time, when not 0
    std::string name;   // as written
    int pad = -1;       // or a part of the pad (see RaceWatch.cpp), when not -1
};
// "menu_main:RETURN menu_arcade:DOWN race:UP+900 race:ESCAPE ..." (keys
// RETURN, ESCAPE, UP, DOWN, LEFT, RIGHT, LCONTROL, LSHIFT, SPACE, F1, Q, D,
// S; the pad's buttons PAD_A, PAD_B, PAD_X, PAD_Y, PAD_BACK, PAD_START,
// PAD_LSTICK, PAD_RSTICK, PAD_LB, PAD_RB, its D-pad DPAD_UP, DPAD_DOWN,
// DPAD_LEFT, DPAD_RIGHT and its left stick pushed all the way STICK_LEFT,
// STICK_RIGHT, STICK_UP, STICK_DOWN; and WAIT: 3 s on the page without a
// key; a key stays down 3 passes on a page, and in a race until a race frame
// has read it; *N holds it until N frames of the game, 1 to 100000, have run
// with it (a page that waits for a key or button once Enter is read wants
// Enter up by its next frame), and in a race +MS for MS milliseconds of the
// race frames' time, 1 to 100000); false with a message on a word it does
// not know.
bool ParseKeySteps(const std::string& text, std::vector<KeyStep>* steps, std::string* error);

// A screenshot of a moment: `when` names a menu page or popup, or
// "countdownN" for the last frame of the countdown's text N (1 to 3), or is empty
// for `loadSeconds` after the end of the race's loading (the countdown runs
// through its first 3.5 s).
struct Shot {
    std::string when;
    double loadSeconds = 0;
    std::string file;
};
// "PAGE=FILE" or "load+SECONDS=FILE"; false with a message otherwise.
bool ParseShot(const std::string& text, Shot* shot, std::string* error);

struct WatchOptions {
    std::vector<KeyStep> keys;  // a step of the pad's attaches a virtual pad before the game starts
    std::string screenshot;    // PNG path; empty: none
    double screenshotAt = 8;   // seconds of racing (after the countdown)
    std::string shotWhen;      // a page or popup to take the screenshot on instead of the race
    double shotEvery = 0;      // > 0: a further screenshot this often, FILE-1.png, FILE-2.png...
    double measureFrom = 2;    // seconds of racing before the frame count starts
    double measureFor = 0;     // seconds of frames counted; 0: none
    bool quitAfterMeasure = false;
    // The race log the driver reads the player's pod from; empty: no driver.
    std::string driveLog;
    std::vector<Shot> shots;   // further screenshots, each taken once
    // Every frame shown from the start of the race's loading to the end of
    // its countdown is read back; those all of one light colour are counted.
    bool watchLoading = false;
};

class RaceWatch {
public:
    // Made before the game starts up: the timeline counts from then.
    explicit RaceWatch(WatchOptions options);
    ~RaceWatch();
    // After each pass of the loop.
    void AfterPass();
    // A race step still waited when the player's race ended: the rest of the
    // key script was left and the game asked to end.
    bool StepsLeft() const { return stepsLeft_; }

private:
    bool Showing(const std::string& when) const;
    // "page NAME", "popup NAME", "loading" or "race"; empty before the menus.
    std::string Scene() const;
    void TraceTimeline();
    double RacingSeconds() const;
    // Counts the races loaded so far.
    void CountRaces();
    // The race the current step waits in is over for the player: its pod
    // finished or was stopped, or the race went.
    bool StepsRaceEnded() const;
    // Gives up the key script at its current step, saying which.
    void LeaveSteps();
    // Takes the race steps from their "steady" step again once the race has
    // knocked the pod about during them (their effects are not the keys').
    void RetakeDisturbedSteps();
    // Holds the driver's keys for the player's latest pose while the race
    // runs, and lets them go otherwise.
    void Drive();
    // Adds a race frame's time and the player's nose after it, on a pass
    // that ran one.
    void CountRaceFrame(bool ticked);
    // The nose's rate of turn over the last race frames (radians a second,
    // positive to the right).
    double TurnRate() const;
    // Whether the player's pose lets a "steady" step be pressed; while one
    // waits, the driver keeps the pod slow.
    void WatchSteady(const racedriver::PodPose& pose, const std::vector<racedriver::PodPose>& others,
                     racedriver::DriverKeys* keys);
    // While a "bonus" step waits for a pod that holds none, holds it back
    // short of the bonuses that were taken ahead until they come back; for
    // one that holds a bonus, slows it down for the key.
    void HoldForBonuses(const racedriver::PodPose& pose, racedriver::DriverKeys* keys) const;
    // The player's pod and the race view, for a key step's trace.
    std::string RaceState() const;
    void HoldKeys(const racedriver::DriverKeys& keys);
    // The player's pod reads its keys: it is not crashed and being put back
    // on the road, when the game leaves its keys unread.
    bool PodTakesKeys() const;
    // A step's key or part of the pad goes down or up.
    void Press(const KeyStep& step, bool down);
    // Seconds since the end of the race's loading; below 0 without a race.
    double LoadSeconds() const;
    void Screenshot(const std::string& path);
    void TakeShots();
    // The frame about to be shown, while the race loads and counts down.
    void CheckLoadingFrame();
    static RwBool ShowRaster(void* out, void* inOut, RwInt32 in);

    std::vector<int> shotsSettle_;  // passes each further shot's page has shown; -1 once taken
    std::vector<RwImage*> countdownFrames_;  // the last frame of a countdown shot's step, by shot
    int loadingFrames_ = 0, lightFrames_ = 0;
    bool loadingReported_ = false;

    WatchOptions options_;
    size_t step_ = 0;
    int settle_ = 0;        // passes the step's page has shown
    int held_ = 0;          // passes the key has been down
    double pressedAt_ = 0;  // the race frames' time it went down at
    double bonusPressedAt_ = -1;  // the race frames' time the last bonus key went down at; -1 for none this race
    int framesHeld_ = 0;    // frames of the game that have run with it down
    uint64_t waitStart_ = 0;  // when a WAIT step's page showed; 0: not yet
    bool shot_ = false;
    int series_ = 0;        // screenshots of the series taken
    int shotSettle_ = 0;
    int64_t frames_ = -1;   // race frames counted; -1 before the count starts
    uint64_t measureStart_ = 0;
    uint64_t measureCpuStart_ = 0;  // the process's processor time then, in microseconds
    uint32_t lastTickStart_ = 0;
    bool measured_ = false;
    // SDL's virtual gamepad, seen by the game as the pads a player plugs in.
    std::unique_ptr<dinputtest::VirtualJoystick> pad_;
    std::unique_ptr<racedriver::LogTail> log_;
    std::unique_ptr<racedriver::PathDriver> driver_;
    const void* drivenTrack_ = nullptr;  // the race the driver's path is of
    racedriver::DriverKeys held_keys_;
    std::vector<racedriver::PodPose> poses_;  // the other pods' latest poses
    // The races loaded so far, and whether one is. A step belongs to the race
    // in which the step before it was pressed, or to the next race when that
    // was pressed off a race; a race step still waiting once its race is over
    // leaves the script.
    int races_ = 0;
    bool raceLoaded_ = false;
    int stepRace_ = 1, pressRace_ = 1;
    bool stepsLeft_ = false;
    int drivenLap_ = 0;
    // The time of the race's frames since its countdown (seconds: what the
    // pods' physics has run), and the player's nose (radians, unwound) after
    // the latest of them, back to the one a turn rate is taken over.
    double raceTime_ = 0;
    std::deque<std::pair<double, double>> noses_;
    // Since when (the race log's ms) the player's pod has lain as a "steady"
    // step asks; 0: it does not.
    uint64_t linedSince_ = 0;
    // Since when a moving pod has stood in the way of the lined-up pod; 0: none.
    uint64_t inTheWaySince_ = 0;
    racedriver::PodPose lastPose_;  // the player's pose before
    bool steady_ = false;
    // The "steady" step that began the race steps now under way, and the
    // pod's life then; none outside such steps. A pod that crashes or is
    // hit before the last of them has ended takes them again from there,
    // up to kRetakes times a run.
    size_t takeFrom_ = SIZE_MAX;
    float takeLife_ = 0;
    int retakes_ = 0;
    uint64_t started_;      // the watch's start, for the timeline's times
    uint64_t lastPass_ = 0;
    std::string scene_;
    const void* soundManager_ = nullptr;
};

}  // namespace demorun
