// Initialisation from "Game.ini", samples with their parameter files, 2D
// instances named and unnamed, the duration rescaling, the sound switch and
// the surviving settings.
#include "SoundManagerFixture.h"
#include "presentation/sound/SoundManagerCalls.h"

namespace {

using namespace soundtest;

constexpr double kHz = 441.0;

TEST_F(SoundManagerTest, GameIniDecidesWhetherTheGameHasSound)
{
    struct Case {
        const char* gameIni;  // null: no file
        int init;
        int32_t noLoadingOnDemand;
    };
    const Case cases[] = {
        {nullptr, 1, 0},
        {"NoSound 0\r\n", 1, 0},
        {"NoSound 1\r\n", 0, 0},
        {"NoSound 2\r\n", 0, 0},
        {"NoSndLoading 1\r\nCheckSndLib 1\r\nSndDebugMode 1\r\n", 1, 1},
        {"NoSndLoading 2\r\n", 1, 0},
    };
    for (const Case& c : cases) {
        std::remove("Game.ini");
        if (c.gameIni) Write("Game.ini", c.gameIni);
        // As the game core does: a manager that fails is dropped, and the game runs silent.
        TSoundManager* manager = SoundManagerCreate();
        ASSERT_NE(manager, nullptr);
        const int init = SoundManagerInit(manager);
        EXPECT_EQ(init, c.init) << (c.gameIni ? c.gameIni : "no Game.ini");
        if (init) EXPECT_EQ(manager->noLoadingOnDemand, c.noLoadingOnDemand) << c.gameIni;
        SoundManagerDestroy(manager);
    }
}

TEST_F(SoundManagerTest, ParameterFilesFallBackAndOutOfRangeValuesTakeTheirDefaults)
{
    NewManager();
    const std::vector<int16_t> pcm = ToneSamples(kHz, 2205);
    Sample("own", pcm, "Volume 150\r\nMax_distance -5\r\nOutside_volume -1\r\nMin_distance 3\r\nIn_cone 90\r\n");
    Sample("odd", pcm, "Volume abc\r\nMin_freq 11025\r\nMax_freq 44100\r\nOut_cone 45\r\nMin_distance -0.5\r\n");
    Sample("plain", pcm);
    Sample("shout", pcm, "", "VOICES");
    struct Case {
        const char* name;
        int voice;
        float volume, minDistance, maxDistance, inCone, outCone, outside, minFreq, maxFreq;
    };
    const Case builtIn{"", 0, 100, 1, 100, 360, 360, 0, -1, -1};
    const Case fromDefault{"", 0, 40, 2, 50, 180, 360, 10, -1, -1};
    const Case cases[] = {
        {"own", 0, 100, 3, 100, 90, 360, 0, -1, -1},
        {"odd", 0, 100, 1, 100, 360, 45, 0, 11025, 44100},
        {"plain", 0, builtIn.volume, 1, 100, 360, 360, 0, -1, -1},
    };
    for (const Case& c : cases) {
        TSound* s = sm->LoadSound(c.name, c.voice);
        ASSERT_NE(s, nullptr) << c.name;
        EXPECT_EQ(s->Volume, c.volume) << c.name;
        EXPECT_EQ(s->Min_distance, c.minDistance) << c.name;
        EXPECT_EQ(s->Max_distance, c.maxDistance) << c.name;
        EXPECT_EQ(s->In_cone, c.inCone) << c.name;
        EXPECT_EQ(s->Out_cone, c.outCone) << c.name;
        EXPECT_EQ(s->Outside_volume, c.outside) << c.name;
        EXPECT_EQ(s->Min_freq, c.minFreq) << c.name;
        EXPECT_EQ(s->Max_freq, c.maxFreq) << c.name;
    }

    // SONS\default.ini serves samples without a file of their own, voices too.
    Write("SONS/default.ini", "Volume 40\r\nMin_distance 2\r\nMax_distance 50\r\nIn_cone 180\r\nOutside_volume 10\r\n");
    Sample("plain2", pcm);
    for (auto [name, voice] : {std::pair{"plain2", 0}, std::pair{"shout", 1}}) {
        TSound* s = sm->LoadSound(name, voice);
        ASSERT_NE(s, nullptr) << name;
        EXPECT_EQ(s->Volume, fromDefault.volume) << name;
        EXPECT_EQ(s->Min_distance, fromDefault.minDistance) << name;
        EXPECT_EQ(s->Max_distance, fromDefault.maxDistance) << name;
        EXPECT_EQ(s->In_cone, fromDefault.inCone) << name;
        EXPECT_EQ(s->Outside_volume, fromDefault.outside) << name;
    }
    // Loaded once: the same entry, parameters as first read.
    EXPECT_EQ(sm->LoadSound("own", 0), sm->LoadSound("own", 0));
    EXPECT_EQ(sm->sounds.count, 5u);
}

TEST_F(SoundManagerTest, MissingOrDamagedSamplesStayUnloaded)
{
    NewManager();
    const std::string apc = ApcFile(ToneSamples(kHz, 2205));
    Write("SONS/cut.apc", apc.substr(0, apc.size() / 2));  // fewer codes than its header says
    Write("SONS/junk.apc", "QURO_APC1.20 but nothing after");
    Write("SONS/junk.wav", "RIFF\x04\0\0\0WAVE");
    for (const char* name : {"none", "cut", "junk"}) EXPECT_EQ(sm->LoadSound(name, 0), nullptr) << name;
    EXPECT_EQ(sm->LoadSound(nullptr, 0), nullptr);
    EXPECT_EQ(sm->sounds.count, 0u);
}

}  // namespace
