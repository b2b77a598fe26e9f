#pragma once
// demorun's timeline: what shows when, on a clock from the watch's start, so
// that a test places what it heard or saw (a page, a key, a sound device's
// output) in the session.
#include <cstdint>
#include <string>

namespace demorun {

// The steady clock, in milliseconds.
uint64_t NowMs();

class Timeline {
public:
    Timeline() : started_(NowMs()) {}
    // After each pass of the loop: "[demorun] at MS ms (since MS ms): WHAT"
    // on each change of what shows, and each time a sound manager comes or
    // goes (a sound device's output starts with its manager); and "[demorun]
    // module M state S at MS ms (since MS ms)" on each change of the state of
    // the player's module, which places on the timeline what the game traced
    // of it in that pass (its start).
    void AfterPass();
    // Milliseconds since the watch started.
    uint64_t Ms() const { return NowMs() - started_; }

private:
    // "page NAME", "popup NAME", "loading" or "race"; empty before the menus.
    static std::string Scene();

    uint64_t started_;
    uint64_t lastPass_ = 0;
    std::string scene_;
    const void* soundManager_ = nullptr;
    int moduleState_ = -1;
};

}  // namespace demorun
