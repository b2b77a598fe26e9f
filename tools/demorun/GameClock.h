#pragma once
// The game's clock under demorun --longest-frame: while a race is up, the
// performance counter the game reads (GetTimeMs and every timer over it)
// stands still within a pass of the message loop and moves on between two
// passes by the pass's own time, but never by more than the longest frame. A
// machine too busy for that runs the race slower instead of in longer frames:
// each countdown step, key hold and drive runs as many frames of the game as
// on a machine that keeps up. In the menus, and without a longest frame, the
// game reads the real counter: a page's script that waits within its pass
// (the NETWORK page's search for games) would wait for ever on a clock that
// stands still. The link sends the game's calls of QueryPerformanceCounter
// here (--wrap).
#include <cstdint>

namespace demorun {

class GameClock {
public:
    // 0: the real counter.
    explicit GameClock(uint32_t longestFrameMs);
    ~GameClock();
    // After each pass of the loop.
    void AfterPass();
    // "the game's clock held back N of M passes..." when it held any back.
    void Report() const;

private:
    int64_t lastReal_ = 0;  // ns of the real counter at the last pass
    bool holding_ = false;  // a race is up: the game reads the held counter
    int64_t longestNs_ = 0;
    int64_t passes_ = 0, heldBack_ = 0, longestPassNs_ = 0;
};

}  // namespace demorun
