// The race's samples, the countdown, the jingles and the musics, synthesised
// and APC-encoded. Every sound is scaled to a peak of its own, so that the
// mix of a race (engines, music, a voice and a jingle at once) stays below
// full scale.
#include "demodata/Sounds.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "Synth.h"
#include "adpcm/ApcCodec.h"
#include "demodata/SecondTrack.h"
#include "demodata/Track.h"

namespace demo {

namespace {

using namespace synth;

Pcm Scaled(Mix mix, double peak)
{
    Normalise(mix, peak);
    return ToPcm(mix);
}

// The engine's hum: whole-hertz harmonics of 60 Hz, so that one second loops seamlessly.
Pcm EngineHum()
{
    Mix mix = Silence(1.0);
    Add(mix, Tone{0, 1.0, 60, 60, 0.45, 0, 0, {1.0, 0.6, 0.35, 0.25, 0.15, 0.1}});
    Add(mix, Tone{0, 1.0, 181, 181, 0.08, 0, 0, {1.0, 0.5}});
    return Scaled(std::move(mix), kEnginePeak);
}

Pcm Slide()
{
    Mix mix = Silence(0.6);
    Add(mix, Noise{0, 0.6, 0.5, 0.3, 0, 0.002, 11});
    return Scaled(std::move(mix), kEffectPeak);
}

Pcm Impact(double frequency, double length, uint32_t seed)
{
    Mix mix = Silence(length);
    Add(mix, Tone{0, length, frequency, frequency * 0.6, 0.7, 0.002, length / 4, {1.0, 0.4}});
    Add(mix, Noise{0, length, 0.5, 0.5, length / 6, 0.002, seed});
    return Scaled(std::move(mix), kEffectPeak);
}

Pcm Chirp(double from, double to)
{
    Mix mix = Silence(0.35);
    Add(mix, Tone{0, 0.35, from, to, 0.5, 0.01, 0.2, {1.0, 0.3}});
    return Scaled(std::move(mix), kEffectPeak);
}

Pcm Buzz()
{
    Mix mix = Silence(0.2);
    Add(mix, Tone{0, 0.2, 150, 140, 0.35, 0.005, 0, {1.0, 0, 0.33, 0, 0.2, 0, 0.14}});
    return Scaled(std::move(mix), kEffectPeak);
}

Pcm Beep(double frequency, double length, double peak)
{
    Mix mix = Silence(length);
    Add(mix, Tone{0, length, frequency, frequency, 1.0, 0.005, length / 2, {1.0, 0.25}});
    return Scaled(std::move(mix), peak);
}

// A missile leaving its pod: a hiss that swells and dies away under a whine
// falling from high to low.
Pcm Launch()
{
    Mix mix = Silence(0.5);
    Add(mix, Noise{0, 0.5, 0.6, 0.5, 0.12, 0.03, 31});
    Add(mix, Tone{0, 0.45, 2400, 500, 0.6, 0.005, 0.18, {1.0, 0.35}});
    return Scaled(std::move(mix), kEffectPeak);
}

// A mine let go onto the road: a dull knock and the ring of its shell, two
// partials that are no harmonics of each other.
Pcm MineDrop()
{
    Mix mix = Silence(0.45);
    Add(mix, Tone{0, 0.12, 140, 70, 0.8, 0.002, 0.03, {1.0, 0.5}});
    Add(mix, Tone{0.015, 0.43, 1240, 1240, 0.35, 0.002, 0.12, {1.0}});
    Add(mix, Tone{0.015, 0.43, 2930, 2930, 0.2, 0.002, 0.08, {1.0}});
    return Scaled(std::move(mix), kEffectPeak);
}

// A module switched on: a sweep rising fast over two octaves into a
// trembling chord.
Pcm ModuleOn()
{
    Mix mix = Silence(0.55);
    Add(mix, Tone{0, 0.25, 300, 1800, 0.5, 0.01, 0, {1.0, 0.4}});
    for (const double f : {880.0, 1320.0}) Add(mix, Tone{0.22, 0.33, f, f * 1.02, 0.3, 0.01, 0.12, {1.0, 0.3}});
    return Scaled(std::move(mix), kEffectPeak);
}

// Notes one after the other (semitones from A4), the last held longer.
Pcm Jingle(const std::vector<int>& notes, double step)
{
    Mix mix = Silence(step * double(notes.size() + 3));
    for (size_t i = 0; i < notes.size(); ++i) {
        const bool last = i + 1 == notes.size();
        const double length = last ? step * 4 : step * 1.2, f = Note(notes[i]);
        Add(mix, Tone{step * double(i), length, f, f, 0.35, 0.01, last ? 0.5 : 0.15, {1.0, 0.5, 0.2}});
    }
    return Scaled(std::move(mix), kJinglePeak);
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
            Add(mix, Tone{start, 4 * kBeat, f, f, 0.07, 0.05, 0, {1.0, 0.3}});
        }
        for (int beat = 0; beat < 4; ++beat) {
            const double f = Note(root + chord[0] - 24 - (beat % 2 ? 0 : 12) * int(drive > 0.5));
            Add(mix, Tone{start + beat * kBeat, kBeat * 0.9, f, f, 0.22, 0.005, 0.25, {1.0, 0.5, 0.25}});
            if (drive > 0) Add(mix, Noise{start + beat * kBeat + kBeat / 2, 0.06, 0.2 * drive, 0.9, 0.02, 0.002, uint32_t(bar * 4 + beat)});
        }
    }
    for (size_t i = 0; i < melody.size(); ++i) {
        const double f = Note(root + melody[i]);
        Add(mix, Tone{double(i) * kBeat, kBeat * 0.95, f, f, 0.16, 0.01, 0.4, {1.0, 0.4, 0.1}});
    }
    return Scaled(std::move(mix), kMusicPeak);
}

}  // namespace

std::vector<SoundSpec> DemoSounds()
{
    // What a pod fires, lays or switches on is heard at its full level from
    // where the race camera follows the pod, and fades only beyond.
    const IniEntries kNearSound = {{"Volume", 100}, {"Min_distance", 6}, {"Max_distance", 150}};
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
        {"SONS\\Timer.apc", Beep(1500, 0.08, 0.3), {}},
        {std::string("SONS\\") + kLaunchSound + ".apc", Launch(), kNearSound},
        {std::string("SONS\\") + kMineDropSound + ".apc", MineDrop(), kNearSound},
        {std::string("SONS\\") + kModuleOnSound + ".apc", ModuleOn(), kNearSound},
        {"VOICES\\three.apc", Beep(660, 0.3, kVoicePeak), {}},
        {"VOICES\\two.apc", Beep(660, 0.3, kVoicePeak), {}},
        {"VOICES\\one.apc", Beep(660, 0.3, kVoicePeak), {}},
        {"VOICES\\go.apc", Beep(1320, 0.7, kVoicePeak), {}},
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
                      {{"Volume", 80},
                       {std::string("Volume_") + kTrackName, 65},
                       {std::string("Volume_") + kSecondTrackName, 65}}});
    for (SoundSpec& comment : HostComments()) sounds.push_back(std::move(comment));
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
