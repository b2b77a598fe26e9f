#pragma once
// What demorun does between two passes of the game's message loop: press the
// keys of its script when their page shows, take the race screenshot, count
// the race's frames.
#include <cstdint>
#include <string>
#include <vector>

namespace demorun {

// A key press waiting for its moment: `when` is a menu page's name, a
// popup's name, or "race" (a race runs and its countdown is over).
struct KeyStep {
    std::string when;
    uint8_t key;  // DirectInput key code
};
// "menu_main:RETURN menu_arcade:DOWN race:ESCAPE ..." (keys RETURN, ESCAPE,
// UP, DOWN, LEFT, RIGHT); false with a message on a word it does not know.
bool ParseKeySteps(const std::string& text, std::vector<KeyStep>* steps, std::string* error);

struct WatchOptions {
    std::vector<KeyStep> keys;
    std::string screenshot;    // PNG path; empty: none
    double screenshotAt = 8;   // seconds of racing (after the countdown)
    std::string shotWhen;      // a page or popup to take the screenshot on instead of the race
    double shotEvery = 0;      // > 0: a further screenshot this often, FILE-1.png, FILE-2.png...
    double measureFrom = 2;    // seconds of racing before the frame count starts
    double measureFor = 0;     // seconds of frames counted; 0: none
    bool quitAfterMeasure = false;
};

class RaceWatch {
public:
    explicit RaceWatch(WatchOptions options) : options_(std::move(options)) {}
    // After each pass of the loop.
    void AfterPass();

private:
    bool Showing(const std::string& when) const;
    double RacingSeconds() const;
    void Screenshot(const std::string& path);

    WatchOptions options_;
    size_t step_ = 0;
    int settle_ = 0;        // passes the step's page has shown
    int held_ = 0;          // passes the key has been down
    bool shot_ = false;
    int series_ = 0;        // screenshots of the series taken
    int shotSettle_ = 0;
    int64_t frames_ = -1;   // race frames counted; -1 before the count starts
    uint64_t measureStart_ = 0;
    uint32_t lastTickStart_ = 0;
    bool measured_ = false;
};

}  // namespace demorun
