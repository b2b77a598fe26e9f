#pragma once
// The game's millisecond clock over the performance counter.
#include <cstdint>

// Reads the counter frequency the first time; later calls do nothing.
void InitTimer();
// Milliseconds of the performance counter (0 when the counter reads 0); callers
// keep the low 32 bits. InitTimer must have run.
int64_t GetTimeMs();
