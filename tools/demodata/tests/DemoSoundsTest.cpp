// The sounds decoded by the game's own APC reading call-backs, and their
// parameter files.
#include <cmath>

#include "DemoFixture.h"
#include "demodata/SecondTrack.h"
#include "demodata/Sounds.h"
#include "presentation/sound/ApcReader.h"

namespace {

using namespace demotest;

// Checks the demo set's sounds in two passes over the same list of specs. The first decodes each
// sound through the reading call-backs and measures the result against the samples it was made
// from. The second reads files by path, compares settings with the specs, and checks that the
// engine sample can loop. The fixture adds nothing to its base.
class DemoSounds : public DemoFiles {};

TEST_F(DemoSounds, EverySoundDecodesThroughTheGamesApcReaderCloseToWhatWasSynthesised)
{
    for (const demo::SoundSpec& sound : demo::DemoSounds()) {
        TApcReader reader;
        uint32_t bytes = 0, rate = 0, bits = 0, channels = 0;
        // Fills in the sizes and prepares the reader that the decoding below goes on using, so a
        // failure here ends the whole test.
        ASSERT_EQ(ReadWavInfo(sound.path.c_str(), &bytes, &rate, &bits, &channels, &reader), 1) << sound.path;
        // Two bytes per 16-bit sample: 1000 samples give 2000 bytes. The error loop relies on this
        // match, as it indexes the source by the decoded length.
        EXPECT_EQ(bytes, sound.pcm.size() * 2) << sound.path;
        EXPECT_EQ(rate, demo::kSoundRate);
        EXPECT_EQ(bits, 16u);
        EXPECT_EQ(channels, 1u);
        std::vector<int16_t> decoded(bytes / 2);
        // Must come before ReadWavDatas, which is given only the reader and not the output buffer.
        EXPECT_EQ(ReadWavDatas::Adpcm_InitDecodeStream(decoded.data(), bytes, &reader), 1) << sound.path;
        ReadWavDatas(&reader);
        // 4-bit ADPCM keeps the signal well above its error.
        double signal = 0, error = 0;
        for (size_t i = 0; i < decoded.size(); ++i) {
            signal += double(sound.pcm[i]) * sound.pcm[i];
            // Converted to double before multiplying: a difference of 65535 squared would overflow
            // an int.
            error += double(decoded[i] - sound.pcm[i]) * (decoded[i] - sound.pcm[i]);
        }
        EXPECT_GT(signal, 0) << sound.path;
        // The floor of 1 avoids dividing by zero on an exact decode. 15 dB needs about 32 times
        // more signal than error energy.
        EXPECT_GT(10 * std::log10(signal / std::max(error, 1.0)), 15.0) << sound.path;
    }
}

TEST_F(DemoSounds, TheRaceHasTheSamplesTheSoundManagerLoadsAndTheMusicsTheirSettings)
{
    for (const char* path : {"SONS\\PodEngine.apc", "SONS\\Glisse.apc", "SONS\\ImpLOW.apc", "SONS\\ImpHIGH.apc",
                             "SONS\\ModulDEF.apc", "SONS\\ModulVIT.apc", "SONS\\ModulATT.apc", "SONS\\Cancel.apc",
                             "VOICES\\one.apc", "VOICES\\two.apc", "VOICES\\three.apc", "VOICES\\go.apc",
                             "SONS\\J_Vic01.apc", "SONS\\J_Win04.apc", "SONS\\J_GO01.apc", "SONS\\J_Badly.apc",
                             "SONS\\Timer.apc", "SONS\\MisLaunch.apc", "SONS\\MineDrop.apc", "SONS\\ModuleOn.apc",
                             "MUSIQUES\\menu01.apc", "MUSIQUES\\race01.apc",
                             "VOICES\\V_Fume1.apc", "VOICES\\V_Mode3.apc", "VOICES\\J_Tir2.apc",
                             "VOICES\\E_Explo.apc", "VOICES\\A_Gagn1.apc", "VOICES\\C_Gene5.apc"})
        EXPECT_FALSE(ReadGameFile(path).empty()) << path;
    // Swaps the four-character extension, so SONS\Timer.apc would give SONS\Timer.ini.
    for (const demo::SoundSpec& sound : demo::DemoSounds())
        if (!sound.settings.empty()) ExpectIni(sound.path.substr(0, sound.path.size() - 4) + ".ini", sound.settings);
    // The race music has a level of its own on every track.
    TIniFile race;
    ASSERT_EQ(race.Load("MUSIQUES\\race01.ini"), 1);
    for (const char* track : {demo::kTrackName, demo::kSecondTrackName}) {
        float level = 0;
        EXPECT_EQ(race.GetValue((std::string("Volume_") + track).c_str(), &level, nullptr), 1) << track;
    }
    ExpectIni("SONS\\default.ini", demo::SampleDefaults());
    ExpectIni("MUSIQUES\\default.ini", demo::MusicDefaults());
    // The engine sample loops: its last sample leads back into its first.
    const demo::Pcm engine = demo::DemoSounds()[0].pcm;
    ASSERT_EQ(engine.size(), demo::kSoundRate);
    EXPECT_LT(std::abs(engine.back() - engine.front()), 2500);
}

}  // namespace
