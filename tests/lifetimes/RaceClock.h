#pragma once
// A clock of the race's own for a game run in the test's or benchmark's
// process: once started, the game's clock (the performance counter under its
// timers) reads the race's time, which moves one frame at a time as the
// caller runs the game's frames, so that every timer of the game keeps to the
// race and a loaded machine's long frames race the same race. A sleep of the
// thread that started it moves it on by the time slept, so that a wait the
// game counts on its clock (a network time-out) still ends. The link sends
// the game's calls here (kv_race_clock in cmake/KvTargets.cmake).
#include <cstdint>

namespace raceclock {

constexpr int64_t kFrameNs = 1'000'000'000 / 60;

// From now on the game's clock reads the race's, from `startNs` on; the
// calling thread is the race's.
void Start(int64_t startNs);
// The next whole second of the wall clock: a start that no timer the game
// started on the wall clock has passed, with the same phase run to run.
int64_t NextWallSecond();
// The next frame begins: a frame (`frameNs`) after the last one began, or
// when the game's sleeps have brought the clock, if later.
void NextFrame(int64_t frameNs = kFrameNs);
// The race's time in nanoseconds.
int64_t NowNs();

}  // namespace raceclock
