#pragma once
// What demorun reads of the race under way: the player's pod, the race's
// clocks, and the time and the player's turn over the race frames run.
#include <deque>
#include <string>
#include <utility>

class TEntityPod;

namespace demorun {

// The player's own pod in the race; none between races.
const TEntityPod* PlayerPod();
// Seconds since the end of the race's loading; below 0 without a race.
double LoadSeconds();
// Seconds since the end of the countdown; below 0 before it or without a race.
double RacingSeconds();

// The time of the race's frames since its countdown (seconds: what the pods'
// physics has run), and the player's nose (radians, unwound) after the
// latest of them, back to the one a turn rate is taken over.
class RaceFrames {
public:
    // A race was loaded: its frames count from 0.
    void NewRace();
    // Adds a race frame's time and the player's nose after it, on a pass that
    // ran one.
    void Count(bool ticked);
    double Time() const { return time_; }
    // The nose's rate of turn over the last race frames (radians a second,
    // positive to the right).
    double TurnRate() const;
    // The player's pod and the race view, for a key step's trace.
    std::string State() const;

private:
    double time_ = 0;
    std::deque<std::pair<double, double>> noses_;
};

}  // namespace demorun
