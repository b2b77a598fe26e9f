#pragma once
// Shared by the tests of the sound layer and of the sound library: a loopback
// device selected for the test's lifetime, tones, and measures of rendered output.
#include "dsound/DSoundLoopback.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace soundtest {

constexpr DWORD kRate = 22050;

// Selects the loopback device while alive.
class LoopbackScope {
public:
    explicit LoopbackScope(DSoundLoopbackOptions options = {}) { EXPECT_EQ(DSoundUseLoopback(&options), DS_OK); }
    ~LoopbackScope() { DSoundUseLoopback(nullptr); }
};

// A window handle for cooperative levels; the layer never looks behind it.
inline HWND FakeWindow() { return reinterpret_cast<HWND>(static_cast<uintptr_t>(0x1000)); }

inline WAVEFORMATEX Pcm(DWORD rate, WORD bits, WORD channels)
{
    const WORD align = static_cast<WORD>(bits / 8 * channels);
    return WAVEFORMATEX{WAVE_FORMAT_PCM, channels, rate, rate * align, align, bits, 0};
}

// A sine of `hz` at `amplitude` (0..1), the same in every channel.
inline std::vector<uint8_t> Tone(const WAVEFORMATEX& f, double hz, DWORD frames, double amplitude = 0.5)
{
    std::vector<uint8_t> bytes(frames * f.nBlockAlign);
    for (DWORD i = 0; i < frames; ++i) {
        const double s = amplitude * std::sin(2.0 * M_PI * hz * i / f.nSamplesPerSec);
        for (WORD c = 0; c < f.nChannels; ++c) {
            if (f.wBitsPerSample == 16) {
                const int16_t v = static_cast<int16_t>(std::lround(s * 32767.0));
                std::memcpy(&bytes[i * f.nBlockAlign + c * 2], &v, 2);
            } else {
                bytes[i * f.nBlockAlign + c] = static_cast<uint8_t>(std::lround(128.0 + s * 127.0));
            }
        }
    }
    return bytes;
}

// Interleaved stereo float frames rendered from the loopback device.
inline std::vector<float> Render(IDirectSound* ds, DWORD frames)
{
    std::vector<float> out(frames * 2);
    EXPECT_EQ(DSoundRenderLoopback(ds, out.data(), frames), DS_OK);
    return out;
}

inline double Rms(const std::vector<float>& stereo, int channel, size_t from = 0, size_t to = SIZE_MAX)
{
    const size_t frames = stereo.size() / 2;
    to = std::min(to, frames);
    double sum = 0.0;
    for (size_t i = from; i < to; ++i) sum += double(stereo[2 * i + channel]) * stereo[2 * i + channel];
    return to > from ? std::sqrt(sum / double(to - from)) : 0.0;
}

// Rising and falling zero crossings per second of one channel.
inline double CrossingRate(const std::vector<float>& stereo, int channel, DWORD rate = kRate)
{
    const size_t frames = stereo.size() / 2;
    int crossings = 0;
    for (size_t i = 1; i < frames; ++i)
        if ((stereo[2 * (i - 1) + channel] < 0.0f) != (stereo[2 * i + channel] < 0.0f)) ++crossings;
    return crossings * double(rate) / double(frames);
}

// The RMS of a full-scale sine of `amplitude` in the mix.
inline double SineRms(double amplitude) { return amplitude / std::sqrt(2.0); }

}  // namespace soundtest
