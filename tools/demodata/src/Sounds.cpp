// Sound synthesis: oscillators, a repeatable noise and envelopes summed into
// 16-bit samples, then the APC encoder.
#include "demodata/Sounds.h"

#include <algorithm>
#include <cmath>

#include "adpcm/ApcCodec.h"
#include "demodata/Track.h"

namespace demo {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kRate = kSoundRate;

// A mix in floating point, -1 to 1 at full scale.
using Mix = std::vector<double>;

Mix Silence(double seconds) { return Mix(size_t(std::lround(seconds * kRate)), 0.0); }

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

void Add(Mix& mix, const Tone& t)
{
    const size_t first = size_t(std::lround(t.start * kRate)), count = size_t(std::lround(t.length * kRate));
    double phase = 0;
    for (size_t i = 0; i < count && first + i < mix.size(); ++i) {
        const double time = double(i) / kRate, f = t.f0 + (t.f1 - t.f0) * time / t.length;
        phase += 2 * kPi * f / kRate;
        double v = 0;
        for (size_t h = 0; h < t.harmonics.size(); ++h) v += t.harmonics[h] * std::sin(phase * double(h + 1));
        double envelope = std::min(1.0, time / t.attack);
        if (t.decay > 0) envelope *= std::exp(-time / t.decay);
        envelope *= std::min(1.0, (t.length - time) / 0.01);  // no click at the end
        mix[first + i] += t.level * envelope * v;
    }
}

// Noise through a one-pole low-pass filter, with a decay.
void AddNoise(Mix& mix, double start, double length, double level, double smoothing, double decay, uint32_t seed)
{
    NoiseSource noise(seed);
    const size_t first = size_t(std::lround(start * kRate)), count = size_t(std::lround(length * kRate));
    double filtered = 0;
    for (size_t i = 0; i < count && first + i < mix.size(); ++i) {
        filtered += (noise.Next() - filtered) * smoothing;
        const double time = double(i) / kRate;
        const double envelope = (decay > 0 ? std::exp(-time / decay) : 1.0) * std::min(1.0, (length - time) / 0.01);
        mix[first + i] += level * envelope * filtered;
    }
}

Pcm ToPcm(const Mix& mix)
{
    Pcm pcm;
    pcm.reserve(mix.size());
    for (double v : mix) pcm.push_back(int16_t(std::lround(std::clamp(v, -1.0, 1.0) * 32000)));
    return pcm;
}

double Note(int semitonesFromA4) { return 440.0 * std::pow(2.0, semitonesFromA4 / 12.0); }

// The engine's hum: whole-hertz harmonics of 60 Hz, so that one second loops seamlessly.
Pcm EngineHum()
{
    Mix mix = Silence(1.0);
    Add(mix, {0, 1.0, 60, 60, 0.45, 0, 0, {1.0, 0.6, 0.35, 0.25, 0.15, 0.1}});
    Add(mix, {0, 1.0, 181, 181, 0.08, 0, 0, {1.0, 0.5}});
    return ToPcm(mix);
}

Pcm Slide()
{
    Mix mix = Silence(0.6);
    AddNoise(mix, 0, 0.6, 0.5, 0.3, 0, 11);
    return ToPcm(mix);
}

Pcm Impact(double frequency, double length, uint32_t seed)
{
    Mix mix = Silence(length);
    Add(mix, {0, length, frequency, frequency * 0.6, 0.7, 0.002, length / 4, {1.0, 0.4}});
    AddNoise(mix, 0, length, 0.5, 0.5, length / 6, seed);
    return ToPcm(mix);
}

Pcm Chirp(double from, double to)
{
    Mix mix = Silence(0.35);
    Add(mix, {0, 0.35, from, to, 0.5, 0.01, 0.2, {1.0, 0.3}});
    return ToPcm(mix);
}

Pcm Buzz()
{
    Mix mix = Silence(0.2);
    Add(mix, {0, 0.2, 150, 140, 0.35, 0.005, 0, {1.0, 0, 0.33, 0, 0.2, 0, 0.14}});
    return ToPcm(mix);
}

Pcm Beep(double frequency, double length, double level = 0.6)
{
    Mix mix = Silence(length);
    Add(mix, {0, length, frequency, frequency, level, 0.005, length / 2, {1.0, 0.25}});
    return ToPcm(mix);
}

// Notes one after the other (semitones from A4), the last held longer.
Pcm Jingle(const std::vector<int>& notes, double step)
{
    Mix mix = Silence(step * double(notes.size() + 3));
    for (size_t i = 0; i < notes.size(); ++i) {
        const bool last = i + 1 == notes.size();
        const double length = last ? step * 4 : step * 1.2, f = Note(notes[i]);
        Add(mix, {step * double(i), length, f, f, 0.35, 0.01, last ? 0.5 : 0.15, {1.0, 0.5, 0.2}});
    }
    return ToPcm(mix);
}

// Eight bars of a chord progression at 120 beats a minute: a bass note each
// beat, the chord held, and a melody over it; `root` shifts the key.
Pcm Music(int root, const std::vector<int>& melody, double drive)
{
    constexpr double kBeat = 0.5;
    const int chords[4][3] = {{0, 4, 7}, {-3, 0, 4}, {-7, -3, 0}, {-5, -1, 2}};  // I vi IV V
    Mix mix = Silence(8 * 4 * kBeat);
    for (int bar = 0; bar < 8; ++bar) {
        const int* chord = chords[bar % 4];
        const double start = bar * 4 * kBeat;
        for (int k = 0; k < 3; ++k) {
            const double f = Note(root + chord[k] - 12);
            Add(mix, {start, 4 * kBeat, f, f, 0.07, 0.05, 0, {1.0, 0.3}});
        }
        for (int beat = 0; beat < 4; ++beat) {
            const double f = Note(root + chord[0] - 24 - (beat % 2 ? 0 : 12) * int(drive > 0.5));
            Add(mix, {start + beat * kBeat, kBeat * 0.9, f, f, 0.22, 0.005, 0.25, {1.0, 0.5, 0.25}});
            if (drive > 0) AddNoise(mix, start + beat * kBeat + kBeat / 2, 0.06, 0.2 * drive, 0.9, 0.02, uint32_t(bar * 4 + beat));
        }
    }
    for (size_t i = 0; i < melody.size(); ++i) {
        const double f = Note(root + melody[i]);
        Add(mix, {double(i) * kBeat, kBeat * 0.95, f, f, 0.16, 0.01, 0.4, {1.0, 0.4, 0.1}});
    }
    return ToPcm(mix);
}

}  // namespace

std::vector<SoundSpec> DemoSounds()
{
    const int up[] = {0, 4, 7, 12}, down[] = {12, 7, 3, 0};
    auto rise = [&](int shift) { return Jingle({up[0] + shift, up[1] + shift, up[2] + shift, up[3] + shift}, 0.12); };
    auto fall = [&](int shift) {
        return Jingle({down[0] + shift, down[1] + shift, down[2] + shift, down[3] + shift}, 0.16);
    };
    std::vector<SoundSpec> sounds = {
        {"SONS\\PodEngine.apc", EngineHum(),
         {{"Volume", 80}, {"Min_distance", 4}, {"Max_distance", 120}, {"Min_freq", 16000}, {"Max_freq", 44100}}},
        {"SONS\\Glisse.apc", Slide(), {}},
        {"SONS\\ImpLOW.apc", Impact(70, 0.35, 21), {}},
        {"SONS\\ImpHIGH.apc", Impact(320, 0.25, 22), {}},
        {"SONS\\ModulATT.apc", Chirp(400, 900), {}},
        {"SONS\\ModulDEF.apc", Chirp(700, 350), {}},
        {"SONS\\ModulVIT.apc", Chirp(500, 1300), {}},
        {"SONS\\Cancel.apc", Buzz(), {}},
        {"SONS\\Timer.apc", Beep(1500, 0.08, 0.4), {}},
        {"VOICES\\three.apc", Beep(660, 0.3), {}},
        {"VOICES\\two.apc", Beep(660, 0.3), {}},
        {"VOICES\\one.apc", Beep(660, 0.3), {}},
        {"VOICES\\go.apc", Beep(1320, 0.7), {}},
        {"SONS\\J_Vic01.apc", Jingle({0, 4, 7, 12, 16, 19, 24}, 0.1), {}},
    };
    for (int i = 1; i <= 4; ++i) sounds.push_back({"SONS\\J_Win0" + std::to_string(i) + ".apc", rise(2 * i - 2), {}});
    const char* losing[] = {"J_GO01", "J_Tras01", "J_Tras02", "J_End01", "J_End02", "J_Craz01", "J_Craz02", "J_Badly"};
    for (int i = 0; i < 8; ++i) sounds.push_back({std::string("SONS\\") + losing[i] + ".apc", fall(-i), {}});
    sounds.push_back({std::string("MUSIQUES\\") + kMenuMusic + ".apc",
                      Music(-9, {7, 4, 0, 4, 7, 9, 7, 4, 4, 0, -3, 0, 4, 5, 4, 0}, 0),
                      {{"Volume", 70}}});
    sounds.push_back({std::string("MUSIQUES\\") + kRaceMusic + ".apc",
                      Music(-5, {12, 12, 7, 7, 9, 9, 7, 4, 5, 5, 4, 4, 2, 2, 0, 7}, 1),
                      {{"Volume", 80}, {std::string("Volume_") + kTrackName, 65}}});
    return sounds;
}

IniEntries SampleDefaults()
{
    return {{"Volume", 100}, {"Min_distance", 2}, {"Max_distance", 150}, {"In_cone", 360},
            {"Out_cone", 360}, {"Outside_volume", 0}, {"Min_freq", -1},    {"Max_freq", -1}};
}

IniEntries MusicDefaults() { return {{"Volume", 80}}; }

std::vector<uint8_t> ApcFile(const Pcm& pcm)
{
    const auto bytes = uint32_t(pcm.size() * sizeof(int16_t));
    uint32_t size = 0;
    if (Adpcm_Init(ADPCM_VERSION) != ADPCM_OK || Adpcm_GetAdpcmSize(bytes, &size, 0) != ADPCM_OK) return {};
    std::vector<uint8_t> apc(size);
    if (Adpcm_Encode(pcm.data(), bytes, apc.data(), size, kSoundRate, 0) != ADPCM_OK) return {};
    return apc;
}

void AddSounds(DataSet& data)
{
    for (const SoundSpec& sound : DemoSounds()) {
        data.Add(sound.path, ApcFile(sound.pcm));
        if (!sound.settings.empty()) {
            const std::string ini = sound.path.substr(0, sound.path.size() - 4) + ".ini";
            data.AddText(ini, IniText(sound.settings));
        }
    }
    data.AddText("SONS\\default.ini", IniText(SampleDefaults(), "every sample without its own file"));
    data.AddText("MUSIQUES\\default.ini", IniText(MusicDefaults(), "every music without its own file"));
}

}  // namespace demo
