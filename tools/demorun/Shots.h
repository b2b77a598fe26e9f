#pragma once
// demorun's screenshots: the race view at a race time or a page (with a
// series after it), further shots of pages, of times after the race's
// loading and of the countdown's steps, and a look at every frame the
// race's start shows.
#include <functional>
#include <string>
#include <vector>

#include "rwcore.h"

namespace demorun {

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

struct ShotOptions {
    std::string screenshot;    // PNG path; empty: none
    double screenshotAt = 8;   // seconds of racing (after the countdown)
    std::string shotWhen;      // a page or popup to take the screenshot on instead of the race
    double shotEvery = 0;      // > 0: a further screenshot this often, FILE-1.png, FILE-2.png...
    std::vector<Shot> shots;   // further screenshots, each taken once
    // Every frame shown from the start of the race's loading to the end of
    // its countdown is read back; those all of one light colour are counted.
    bool watchLoading = false;
};

class Shots {
public:
    explicit Shots(const ShotOptions& options) : options_(options) {}
    ~Shots();
    Shots(const Shots&) = delete;
    Shots& operator=(const Shots&) = delete;
    // After each pass of the loop; `showing` tells whether a page or popup shows.
    void AfterPass(const std::function<bool(const std::string&)>& showing);

private:
    void Screenshot(const std::string& path);
    void TakeShots(const std::function<bool(const std::string&)>& showing);
    // The frame about to be shown, while the race loads and counts down.
    void CheckLoadingFrame();
    static RwBool ShowRaster(void* out, void* inOut, RwInt32 in);

    const ShotOptions options_;
    bool shot_ = false;
    int series_ = 0;        // screenshots of the series taken
    int shotSettle_ = 0;
    std::vector<int> shotsSettle_;  // passes each further shot's page has shown; -1 once taken
    std::vector<RwImage*> countdownFrames_;  // the last frame of a countdown shot's step, by shot
    int loadingFrames_ = 0, lightFrames_ = 0;
    bool loadingReported_ = false;
};

}  // namespace demorun
