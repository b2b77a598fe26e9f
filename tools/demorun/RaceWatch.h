#pragma once
// What demorun does between two passes of the game's message loop: press the
// keys of its script when their page shows, take the race screenshot, count
// the race's frames, drive the player's pod by its keys, and trace what
// shows and when the sound device opens.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "racedriver/LogTail.h"
#include "racedriver/PathDriver.h"

namespace demorun {

// A key press waiting for its moment: `when` is a menu page's name, a
// popup's name, "race" (a race runs and its countdown is over) or "ready"
// (the race runs, no popup shows and the player's module is ready to change
// or activate).
struct KeyStep {
    std::string when;
    uint8_t key;        // DirectInput key code
    int hold = 3;       // passes the key stays down
    int holdMs = 0;     // or milliseconds of racing, when not 0
    std::string name;   // as written
};
// "menu_main:RETURN menu_arcade:DOWN race:UP*90 race:ESCAPE ..." (keys
// RETURN, ESCAPE, UP, DOWN, LEFT, RIGHT, LCONTROL, LSHIFT, SPACE, F1, Q, D,
// S, and WAIT: 3 s on the page without a key; *N holds the key for N passes, 1 to 100000, instead of 3, and in a race
// +MS for MS milliseconds of racing, 1 to 100000); false with a message on a
// word it does not know.
bool ParseKeySteps(const std::string& text, std::vector<KeyStep>* steps, std::string* error);

struct WatchOptions {
    std::vector<KeyStep> keys;
    std::string screenshot;    // PNG path; empty: none
    double screenshotAt = 8;   // seconds of racing (after the countdown)
    std::string shotWhen;      // a page or popup to take the screenshot on instead of the race
    double measureFrom = 2;    // seconds of racing before the frame count starts
    double measureFor = 0;     // seconds of frames counted; 0: none
    bool quitAfterMeasure = false;
    // The race log the driver reads the player's pod from; empty: no driver.
    std::string driveLog;
};

class RaceWatch {
public:
    // Made before the game starts up: the timeline counts from then.
    explicit RaceWatch(WatchOptions options);
    // After each pass of the loop.
    void AfterPass();

private:
    bool Showing(const std::string& when) const;
    // "page NAME", "popup NAME", "loading" or "race"; empty before the menus.
    std::string Scene() const;
    void TraceTimeline();
    double RacingSeconds() const;
    void Screenshot();
    // Holds the driver's keys for the player's latest pose while the race
    // runs, and lets them go otherwise.
    void Drive();
    // The player's pod and the race view, for a key step's trace.
    std::string RaceState() const;
    void HoldKeys(const racedriver::DriverKeys& keys);

    WatchOptions options_;
    size_t step_ = 0;
    int settle_ = 0;        // passes the step's page has shown
    int held_ = 0;          // passes the key has been down
    double pressedAt_ = 0;  // the racing seconds it went down at
    uint64_t waitStart_ = 0;  // when a WAIT step's page showed; 0: not yet
    bool shot_ = false;
    int shotSettle_ = 0;
    int64_t frames_ = -1;   // race frames counted; -1 before the count starts
    uint64_t measureStart_ = 0;
    uint32_t lastTickStart_ = 0;
    bool measured_ = false;
    std::unique_ptr<racedriver::LogTail> log_;
    std::unique_ptr<racedriver::PathDriver> driver_;
    const void* drivenTrack_ = nullptr;  // the race the driver's path is of
    racedriver::DriverKeys held_keys_;
    int drivenLap_ = 0;
    uint64_t started_;      // the watch's start, for the timeline's times
    uint64_t lastPass_ = 0;
    std::string scene_;
    const void* soundManager_ = nullptr;
};

}  // namespace demorun
