/*
 * A small additive synthesiser. Silence makes a mix of zeros with a fixed length, and each Add
 * overload sums a tone, a noise or a syllable into it, so sounds may overlap and the order of
 * adding doesn't matter. The mix may exceed full scale while it is built; Normalise then scales it
 * to a peak and ToPcm converts it to 16-bit samples.
 */
#include "Synth.h"

#include <algorithm>
#include <cmath>

namespace demo::synth {

namespace {

constexpr double kPi = 3.14159265358979323846;

// The sample range a sound of `start` and `length` seconds covers in the mix.
struct Span {
    size_t first, count;
    Span(const Mix& mix, double start, double length)
        : first(size_t(std::lround(start * kRate))), count(size_t(std::lround(length * kRate)))
    {
        // Cuts the sound at the mix's end: one second started at 0.8 in a one-second mix keeps 0.2
        // s. The envelopes still use the full length, so a cut sound loses its closing fade.
        count = first < mix.size() ? std::min(count, mix.size() - first) : 0;
    }
};

// Rises over `attack` seconds and falls over the last 10 ms, so that nothing clicks.
double Edges(double time, double length, double attack)
{
    // With attack 0 the first sample computes 0 / 0; std::min then returns its first argument, so
    // 1.0 has to stay first.
    return std::min(1.0, time / attack) * std::clamp((length - time) / 0.01, 0.0, 1.0);
}

struct Formants {
    // Centres of the three resonance peaks, in hertz.
    double f1, f2, f3;
};

Formants Of(Vowel v)
{
    switch (v) {
    case Vowel::A: return {750, 1200, 2600};
    case Vowel::E: return {500, 1800, 2500};
    case Vowel::I: return {300, 2300, 3000};
    case Vowel::O: return {450, 850, 2500};
    case Vowel::U: return {320, 800, 2300};
    }
    return {500, 1500, 2500};
}

// The spectral envelope of a vowel at frequency f: three resonance peaks.
double Envelope(const Formants& v, double f)
{
    auto peak = [f](double centre, double width, double gain) {
        const double d = (f - centre) / width;
        // Full gain at the centre, half of it one width away: the first peak of A gives 1.0 at 750
        // Hz and 0.5 at 840 Hz.
        return gain / (1.0 + d * d);
    };
    return peak(v.f1, 90, 1.0) + peak(v.f2, 120, 0.6) + peak(v.f3, 180, 0.25);
}

}  // namespace

Mix Silence(double seconds) { return Mix(size_t(std::lround(seconds * kRate)), 0.0); }

void Add(Mix& mix, const Tone& t)
{
    const Span span(mix, t.start, t.length);
    double phase = 0;
    for (size_t i = 0; i < span.count; ++i) {
        const double time = double(i) / kRate, f = t.f0 + (t.f1 - t.f0) * time / t.length;
        // The phase is summed sample by sample because f moves. Taking sin(2 pi f time) instead
        // would make a sweep from 300 to 1800 Hz end at 3300 Hz.
        phase += 2 * kPi * f / kRate;
        double v = 0;
        for (size_t h = 0; h < t.harmonics.size(); ++h) v += t.harmonics[h] * std::sin(phase * double(h + 1));
        double envelope = Edges(time, t.length, t.attack);
        // A decay of 0 means the level holds until the closing fade.
        if (t.decay > 0) envelope *= std::exp(-time / t.decay);
        mix[span.first + i] += t.level * envelope * v;
    }
}

void Add(Mix& mix, const Noise& n)
{
    const Span span(mix, n.start, n.length);
    NoiseSource noise(n.seed);
    double filtered = 0;
    for (size_t i = 0; i < span.count; ++i) {
        // A one-pole low-pass: smoothing 1 passes the raw noise, smaller values dull it.
        filtered += (noise.Next() - filtered) * n.smoothing;
        const double time = double(i) / kRate;
        const double envelope = (n.decay > 0 ? std::exp(-time / n.decay) : 1.0) * Edges(time, n.length, n.attack);
        mix[span.first + i] += n.level * envelope * filtered;
    }
}

void Add(Mix& mix, const Syllable& s)
{
    const Span span(mix, s.start, s.length);
    const Formants a = Of(s.from), b = Of(s.to);
    // Enough harmonics to reach 3500 Hz at the lower pitch, so both pitches must be above zero.
    // From 100 to 140 Hz this gives 35, the highest ending at 4900 Hz.
    const int harmonics = int(3500.0 / std::min(s.f0, s.f1));
    double phase = 0;
    std::vector<double> weights(size_t(harmonics) + 1);
    for (size_t i = 0; i < span.count; ++i) {
        const double time = double(i) / kRate, along = time / s.length;
        const double f = s.f0 + (s.f1 - s.f0) * along;
        phase += 2 * kPi * f / kRate;
        // The formants move a little each millisecond: the weights follow them.
        if (i % 22 == 0) {
            const Formants v{a.f1 + (b.f1 - a.f1) * along, a.f2 + (b.f2 - a.f2) * along, a.f3 + (b.f3 - a.f3) * along};
            for (int h = 1; h <= harmonics; ++h) weights[size_t(h)] = Envelope(v, f * h) / std::sqrt(double(h));
        }
        // sin(h phase) for every h by the recurrence s(h+1) = 2 cos(phase) s(h) - s(h-1).
        const double twoCos = 2 * std::cos(phase);
        // Starts the recurrence from sin(0) and sin(phase), which saves a sine call per harmonic.
        double previous = 0, current = std::sin(phase), v = 0;
        for (int h = 1; h <= harmonics; ++h) {
            v += weights[size_t(h)] * current;
            const double next = twoCos * current - previous;
            previous = current;
            current = next;
        }
        // A syllable swells and fades; its consonant is the sharp start.
        const double shape = std::sin(kPi * std::min(1.0, along * 1.15)) * Edges(time, s.length, 0.015);
        // The shape peaks at about 43% of the length and is zero from about 87%, which leaves a
        // short gap after the syllable.
        mix[span.first + i] += s.level * shape * v;
    }
}

void Normalise(Mix& mix, double peak)
{
    double largest = 0;
    for (double v : mix) largest = std::max(largest, std::abs(v));
    // A silent mix stays as it is, avoiding a division by zero; a quiet one is raised to the peak.
    if (largest > 0)
        for (double& v : mix) v *= peak / largest;
}

Pcm ToPcm(const Mix& mix)
{
    Pcm pcm;
    pcm.reserve(mix.size());
    // Clamping first keeps a mix that was not normalised from wrapping round in int16_t.
    for (double v : mix) pcm.push_back(int16_t(std::lround(std::clamp(v, -1.0, 1.0) * 32767)));
    return pcm;
}

// Twelve semitones double the frequency: Note(0) is 440 Hz, Note(-12) 220 Hz.
double Note(int semitonesFromA4) { return 440.0 * std::pow(2.0, semitonesFromA4 / 12.0); }

}  // namespace demo::synth
