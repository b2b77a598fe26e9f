// The host's comments and the crowd: made-up words sung by a formant voice,
// over the effect each comment speaks of (smoke, a shot, an explosion, a
// missile going by), and crowds of voices cheering or groaning.
#include "Synth.h"

#include <string>

namespace demo {

namespace {

using namespace synth;

constexpr Vowel kVowels[] = {Vowel::A, Vowel::E, Vowel::I, Vowel::O, Vowel::U};

// The numeric values also feed the crowd seeds in HostComments, so reordering the moods changes
// how the crowds sound.
enum class Mood { Flat, Excited, Sorry };

// A few words of the host from `at`: syllables of vowels that the seed picks,
// their pitch rising when excited and falling when sorry.
void Say(Mix& mix, double at, int syllables, Mood mood, uint32_t seed)
{
    // One source feeds every choice, in the order pitch, first vowel, last vowel for each
    // syllable. An added or moved draw changes all the words that follow it.
    NoiseSource pick(seed);
    const double base = mood == Mood::Excited ? 170 : mood == Mood::Sorry ? 125 : 140;
    const double step = mood == Mood::Excited ? 0.15 : mood == Mood::Sorry ? 0.24 : 0.18;
    for (int i = 0; i < syllables; ++i) {
        // Goes from 0 at the first syllable to 1 at the last; a lone syllable gets 0, which avoids
        // dividing by zero. Before the random spread, an excited voice climbs from 170 to 255 and
        // a sorry one sinks from 125 to 87.5.
        const double along = syllables > 1 ? double(i) / (syllables - 1) : 0;
        const double tilt = mood == Mood::Excited ? 1 + 0.5 * along : mood == Mood::Sorry ? 1 - 0.3 * along : 1;
        const double f = base * tilt * (1 + 0.08 * pick.Next());
        // A draw of -1 gives index 0, a draw of 0 gives 2, and a draw of 1 gives 5, which the
        // remainder folds back to 0 to stay inside the table.
        const Vowel from = kVowels[size_t((pick.Next() + 1) * 2.5) % 5], to = kVowels[size_t((pick.Next() + 1) * 2.5) % 5];
        const double length = step * (i + 1 == syllables ? 1.6 : 1.0);
        Add(mix, Syllable{at + step * i, length, f, f * (mood == Mood::Sorry ? 0.9 : 1.04), from, to});
    }
}

// The seconds that Say fills for the same arguments; the steps are the same as there and must
// change together. The last syllable starts at step * (syllables - 1) and lasts 1.6 steps, hence
// the 0.6, and 0.05 is left as a tail. Three excited syllables end at 0.15 * 3.6 = 0.54, so the
// result is 0.59.
double Words(int syllables, Mood mood)
{
    return (mood == Mood::Excited ? 0.15 : mood == Mood::Sorry ? 0.24 : 0.18) * (syllables + 0.6) + 0.05;
}

// A rumble and a burst of noise that dies away.
void Explosion(Mix& mix, double at, double length, uint32_t seed)
{
    Add(mix, Noise{at, length, 1.0, 0.15, length / 4, 0.003, seed});
    // A seed of its own, so that the burst does not repeat the noise above.
    Add(mix, Noise{at, length / 3, 0.5, 0.8, length / 10, 0.001, seed + 1});
    Add(mix, Tone{at, length, 55, 35, 0.6, 0.003, length / 3, {1.0, 0.5}});
}

// A laser shot: a fast falling sweep.
void Shot(Mix& mix, double at, double from)
{
    Add(mix, Tone{at, 0.18, from, from / 6, 0.6, 0.001, 0.08, {1.0, 0.3, 0.15}});
}

// Something rushing past: noise that swells and fades, with a falling whine.
void Whoosh(Mix& mix, double at, double length, uint32_t seed)
{
    Add(mix, Noise{at, length, 0.8, 0.35, 0, length / 2, seed});
    Add(mix, Tone{at, length, 900, 500, 0.2, length / 2, 0, {1.0}});
}

// A crowd: a murmur and voices at scattered pitches and times.
void Crowd(Mix& mix, double length, Mood mood, uint32_t seed)
{
    NoiseSource pick(seed);
    Add(mix, Noise{0, length, 0.5, 0.2, 0, length / 3, seed});
    for (int i = 0; i < 5; ++i) {
        // Draws from -1 to 1 scatter the starts between 0.05 and 0.30, while the length given
        // below makes every voice end 0.05 before the crowd does.
        const double start = 0.05 + 0.25 * (pick.Next() + 1) / 2;
        const double f = (mood == Mood::Sorry ? 150 : 220) * (1 + 0.25 * pick.Next());
        const double slide = mood == Mood::Excited ? 1.3 : mood == Mood::Sorry ? 0.7 : 1.05;
        const Vowel from = mood == Mood::Sorry ? Vowel::O : Vowel::A;
        const Vowel to = mood == Mood::Excited ? Vowel::E : mood == Mood::Sorry ? Vowel::U : Vowel::O;
        Add(mix, Syllable{start, length - start - 0.05, f, f * slide, from, to, 0.5});
    }
}

// Takes the mix by value because normalising changes it; the callers move theirs in.
SoundSpec Voice(const std::string& name, Mix mix, double peak)
{
    Normalise(mix, peak);
    return {"VOICES\\" + name + ".apc", ToPcm(mix), {}};
}

}  // namespace

std::vector<SoundSpec> HostComments()
{
    std::vector<SoundSpec> sounds;
    // Builds one comment: silence long enough for the lead and the words, then the effect, then
    // the words from `lead` on. An effect longer than the lead carries on under the words, as the
    // 0.9 explosion does with a lead of 0.5. The callback runs before the call returns, so it may
    // capture loop variables by reference.
    auto words = [&](const std::string& name, int syllables, Mood mood, uint32_t seed, double lead,
                     auto&& underneath) {
        Mix mix = Silence(lead + Words(syllables, mood));
        underneath(mix);
        Say(mix, lead, syllables, mood, seed);
        sounds.push_back(Voice(name, std::move(mix), kVoicePeak));
    };
    auto nothing = [](Mix&) {};
    for (int i = 1; i <= 3; ++i) {
        const uint32_t seed = uint32_t(100 + i);
        words("V_Fume" + std::to_string(i), 3 + i % 2, Mood::Sorry, seed, 0.0,
              [&](Mix& m) { Add(m, Noise{0, m.size() / kRate, 0.15, 0.6, 0, 0.2, seed}); });
    }
    const double modeChirps[3][2] = {{700, 350}, {400, 900}, {500, 1300}};  // shield, attack, speed
    for (int i = 1; i <= 3; ++i) {
        const double* chirp = modeChirps[i - 1];
        words("V_Mode" + std::to_string(i), 2, Mood::Flat, uint32_t(110 + i), 0.3,
              [&](Mix& m) { Add(m, Tone{0, 0.28, chirp[0], chirp[1], 0.5, 0.01, 0.15, {1.0, 0.3}}); });
    }
    words("J_Vie", 3, Mood::Excited, 120, 0.45, [](Mix& m) {
        for (int n = 0; n < 3; ++n) Add(m, Tone{0.12 * n, 0.3, Note(3 + 4 * n), Note(3 + 4 * n), 0.4, 0.005, 0.12, {1.0, 0.4}});
    });
    words("V_Energ", 3, Mood::Flat, 121, 0.35, [](Mix& m) { Add(m, Tone{0, 0.4, 200, 600, 0.4, 0.05, 0, {1.0, 0.5, 0.25}}); });
    words("J_Doubl", 2, Mood::Excited, 122, 0.35, [](Mix& m) {
        for (int n = 0; n < 2; ++n) Add(m, Tone{0.15 * n, 0.25, Note(7), Note(7), 0.45, 0.003, 0.1, {1.0, 0.5}});
    });
    words("J_Depas", 3, Mood::Excited, 123, 0.35, [](Mix& m) { Whoosh(m, 0, 0.45, 123); });
    for (int i = 1; i <= 3; ++i) {
        const uint32_t seed = uint32_t(130 + i);
        words("V_Explo" + std::to_string(i), 3, Mood::Sorry, seed, 0.5, [&](Mix& m) { Explosion(m, 0, 0.9, seed); });
    }
    words("E_Explo", 4, Mood::Excited, 134, 0.5, [](Mix& m) { Explosion(m, 0, 0.9, 134); });
    for (int i = 1; i <= 3; ++i) {
        // The shots start at 1800, 2100 and 2400, and Shot lets them fall to a sixth: 300, 350 and
        // 400.
        words("J_Tir" + std::to_string(i), 2 + i % 2, Mood::Excited, uint32_t(140 + i), 0.25,
              [&](Mix& m) { Shot(m, 0, 1500 + 300 * i); });
    }
    for (int i = 1; i <= 2; ++i) {
        const uint32_t seed = uint32_t(150 + i);
        words("E_Tir" + std::to_string(i), 3, Mood::Sorry, seed, 0.3, [&](Mix& m) {
            Add(m, Noise{0, 0.3, 0.8, 0.5, 0.06, 0.001, seed});
            Add(m, Tone{0, 0.3, 220, 130, 0.6, 0.002, 0.08, {1.0, 0.4}});
        });
    }
    for (int i = 1; i <= 3; ++i) {
        const uint32_t seed = uint32_t(160 + i);
        words("D_Miss" + std::to_string(i), 3, Mood::Flat, seed, 0.5, [&](Mix& m) { Whoosh(m, 0, 0.6, seed); });
    }
    for (int i = 1; i <= 3; ++i) {
        words("A_Gagn" + std::to_string(i), 4 + i % 2, Mood::Excited, uint32_t(170 + i), 0.0, nothing);
        words("A_Perd" + std::to_string(i), 3 + i % 2, Mood::Sorry, uint32_t(180 + i), 0.0, nothing);
    }
    const struct {
        const char* name;
        Mood mood;
    } crowds[] = {{"C_Admi", Mood::Excited}, {"C_Depit", Mood::Sorry}, {"C_Gene", Mood::Flat}};
    for (const auto& crowd : crowds) {
        for (int i = 1; i <= 5; ++i) {
            Mix mix = Silence(1.1 + 0.1 * i);
            // The tens come from the mood and the units from the take, so no two crowds share a
            // seed: C_Gene has 201 to 205, C_Admi 211 to 215 and C_Depit 221 to 225.
            Crowd(mix, mix.size() / kRate, crowd.mood, uint32_t(200 + 10 * int(crowd.mood) + i));
            sounds.push_back(Voice(crowd.name + std::to_string(i), std::move(mix), kCrowdPeak));
        }
    }
    return sounds;
}

}  // namespace demo
