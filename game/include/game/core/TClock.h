#pragma once
// The stopwatch that times races, pods, menus, inputs and the tick's phases.
// Differences are unsigned 32-bit, so the clock survives the wrap of the timer.
#include <cstdint>

#include "game/core/Timer.h"

struct TClock {
    uint32_t start;    // ms of GetTimeMs when (re)started
    uint32_t elapsed;  // ms measured at the last stop
    uint32_t paused;

    TClock()
    {
        InitTimer();
        start = Now();
        elapsed = 0;
        paused = 0;
    }

    void Start()
    {
        paused = 0;
        start = Now();
    }
    void Stop()
    {
        if (paused) return;
        elapsed = Now() - start;
        paused = 1;
    }
    void Resume()
    {
        if (!paused) return;
        paused = 0;
        start = Now() - elapsed;
    }
    // Runs again from where it was started, as if it had never stopped: the
    // time it stood counts.
    void RunOn() { paused = 0; }
    uint32_t Elapsed() const { return paused ? elapsed : Now() - start; }

private:
    static uint32_t Now() { return static_cast<uint32_t>(GetTimeMs()); }
};

// The twenty stopwatches of the tick and of the race frame render; running from
// before the program entry.
constexpr int kGameStopwatchCount = 20;
extern TClock GameStopwatch[kGameStopwatchCount];
