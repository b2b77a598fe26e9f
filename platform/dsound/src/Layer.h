#pragma once
// What every part of the sound layer shares: the one lock that serialises
// the layer's state and every OpenAL call, the seam for tests, and the
// decibel scales of the DirectSound interface.
#include "TestHooks.h"

#include <mutex>

namespace dsound {

std::recursive_mutex& LayerLock();
using LayerGuard = std::lock_guard<std::recursive_mutex>;

// Hundredths of a decibel to a linear gain; the minimum is silence.
float GainOfHundredthsDb(LONG value);
// The gains of the left and right channels for a pan in hundredths of a decibel.
void PanGains(LONG pan, float* left, float* right);

bool ValidPcmFormat(const WAVEFORMATEX* format);

}  // namespace dsound
