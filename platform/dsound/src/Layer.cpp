/*
 * Holds the layer's shared lock, converts DirectSound's hundredths of a decibel to linear gains,
 * and checks that a PCM format agrees with itself.
 */
#include "Layer.h"

#include <cmath>

namespace dsound {

constinit TestHooks* gTestHooks = nullptr;

std::recursive_mutex& LayerLock()
{
    // Built on first use, so it is ready even for callers that run during static initialisation.
    static std::recursive_mutex lock;
    return lock;
}

float GainOfHundredthsDb(LONG value)
{
    // The minimum gives exact silence, where the formula would leave a tiny gain.
    if (value <= DSBVOLUME_MIN) return 0.0f;
    if (value >= 0) return 1.0f;
    // Amplitude falls tenfold per 20 dB, which is 2000 units: -600 gives about 0.5.
    return std::pow(10.0f, static_cast<float>(value) / 2000.0f);
}

void PanGains(LONG pan, float* left, float* right)
{
    *left = pan > 0 ? GainOfHundredthsDb(-pan) : 1.0f;
    *right = pan < 0 ? GainOfHundredthsDb(pan) : 1.0f;
}

bool ValidPcmFormat(const WAVEFORMATEX* f)
{
    if (!f || f->wFormatTag != WAVE_FORMAT_PCM) return false;
    if (f->nChannels != 1 && f->nChannels != 2) return false;
    if (f->wBitsPerSample != 8 && f->wBitsPerSample != 16) return false;
    if (f->nSamplesPerSec < DSBFREQUENCY_MIN || f->nSamplesPerSec > DSBFREQUENCY_MAX) return false;
    // For 16-bit stereo this is 2 * 16 / 8 = 4 bytes a frame.
    if (f->nBlockAlign != f->nChannels * f->wBitsPerSample / 8) return false;
    return f->nAvgBytesPerSec == f->nSamplesPerSec * f->nBlockAlign;
}

}  // namespace dsound
