#pragma once
// The synthesiser behind the demo sounds: a mix in floating point (-1 to 1 at
// full scale) that oscillators, a repeatable noise, formant voices and
// envelopes add into, scaled to a chosen peak before it becomes samples.
#include <cstdint>
#include <vector>

#include "demodata/Sounds.h"

namespace demo::synth {

constexpr double kRate = kSoundRate;

// The peaks of the sounds, as parts of full scale: the engines of the field
// hum together under the music, and a voice, a jingle or an impact sounds
// over them, and the mix stays below full scale.
constexpr double kEnginePeak = 0.22;
constexpr double kEffectPeak = 0.45;
constexpr double kVoicePeak = 0.45;
constexpr double kCrowdPeak = 0.35;
constexpr double kJinglePeak = 0.4;
constexpr double kMusicPeak = 0.3;

using Mix = std::vector<double>;

Mix Silence(double seconds);

// A white noise in [-1, 1] that every run repeats.
class NoiseSource {
public:
    explicit NoiseSource(uint32_t seed) : state_(seed) {}
    double Next()
    {
        state_ = state_ * 1664525u + 1013904223u;
        return double(state_ >> 8) / double(1u << 23) - 1.0;
    }

private:
    uint32_t state_;
};

// A tone whose frequency slides from f0 to f1 over its length, with a few
// harmonics, an attack and an exponential decay (0: none).
struct Tone {
    double start, length, f0, f1, level;
    double attack = 0.005, decay = 0;
    std::vector<double> harmonics = {1.0};
};
void Add(Mix& mix, const Tone& t);

// Noise through a one-pole low-pass filter (smoothing 1: none), with a decay
// (0: none) and an attack.
struct Noise {
    double start, length, level, smoothing;
    double decay = 0, attack = 0.002;
    uint32_t seed = 1;
};
void Add(Mix& mix, const Noise& n);

// One voiced syllable: a buzz of pitch f0 sliding to f1 whose harmonics are
// shaped by the formants of a vowel sliding from one to the next.
enum class Vowel { A, E, I, O, U };
struct Syllable {
    double start, length, f0, f1;
    Vowel from, to;
    double level = 1.0;
};
void Add(Mix& mix, const Syllable& s);

// Scales the mix so that its largest magnitude is `peak` (silence stays silent).
void Normalise(Mix& mix, double peak);

// 16-bit samples of the mix, which must lie within [-1, 1].
Pcm ToPcm(const Mix& mix);

double Note(int semitonesFromA4);

}  // namespace demo::synth
