// Initialisation from "Game.ini", samples with their parameter files, 2D
// instances named and unnamed, the duration rescaling, the sound switch and
// the surviving settings.
#include "SoundManagerFixture.h"
#include "game/calls/Presentation.h"
#include "wavwriter/WavWriter.h"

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
        const char* label = c.gameIni ? c.gameIni : "no Game.ini";
        EXPECT_EQ(init, c.init) << label;
        if (init) {
            EXPECT_EQ(manager->noLoadingOnDemand, c.noLoadingOnDemand) << label;
        }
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

TEST_F(SoundManagerTest, SamplesLoadFromApcElseWavAndDamagedOnesStayUnloaded)
{
    NewManager();
    // Without an APC file the WAV file of the folder serves.
    std::vector<uint8_t> pcm(4410 * 2);
    const std::vector<int16_t> tone = ToneSamples(kHz, 4410);
    std::memcpy(pcm.data(), tone.data(), pcm.size());
    ASSERT_TRUE(wav::Save("VOICES\\spoken.wav", wav::Build(wav::Format{}, pcm)));
    ASSERT_NE(sm->LoadSound("spoken", 1), nullptr);
    ASSERT_NE(sm->Play2DSound("spoken", "a", 1, -1), nullptr);
    EXPECT_NEAR(Rms(Settled(), 0), SineRms(0.5), 0.01);
    EXPECT_EQ(sm->LoadSound("spoken", 0), sm->LoadSound("spoken", 1));  // one sample of a name

    const std::string apc = ApcFile(ToneSamples(kHz, 2205));
    Write("SONS/cut.apc", apc.substr(0, apc.size() / 2));  // fewer codes than its header says
    Write("SONS/junk.apc", "QURO_APC1.20 but nothing after");
    Write("SONS/junk.wav", "RIFF\x04\0\0\0WAVE");
    for (const char* name : {"none", "cut", "junk"}) EXPECT_EQ(sm->LoadSound(name, 0), nullptr) << name;
    EXPECT_EQ(sm->LoadSound(nullptr, 0), nullptr);
    EXPECT_EQ(sm->sounds.count, 1u);
}

TEST_F(SoundManagerTest, NamedInstancesAreFoundAgainAndUnnamedOnesPlayUntracked)
{
    Sample("beep", ToneSamples(kHz, 4410));  // 0.2 s
    NewManager();
    TEntity* pod = soundworld::AddEntity("pod", kSoundEntityPod, soundworld::Pose({0, 0, 0}));

    // Unnamed: nothing to address later, but it plays.
    EXPECT_EQ(sm->Play2DSound("beep", nullptr, 0, -1), nullptr);
    EXPECT_EQ(sm->noInstances.count, 1u);
    EXPECT_GT(Rms(RenderFrames(1000), 0), 0.1);

    TSound* beep = sm->Play2DSound("beep", "a", 0, -1);
    ASSERT_NE(beep, nullptr);
    EXPECT_EQ(sm->Play2DSound("beep", "a", 0, -1), beep);  // already playing: nothing new starts
    EXPECT_EQ(beep->instances.count, 1u);
    EXPECT_EQ(sm->GetSoundInst("beep", "a"), beep->instances.head);

    // A name belongs to a 2D or a 3D instance, not both.
    EXPECT_EQ(sm->Play3DSound("beep", "a", pod, nullptr, 0, -1), nullptr);
    EXPECT_EQ(sm->Play3DSound("beep", nullptr, pod, nullptr, 0, -1), beep);  // named after the entity
    EXPECT_EQ(sm->Play2DSound("beep", "pod", 0, -1), nullptr);
    soundworld::gCurrentEntity = pod;
    EXPECT_EQ(sm->GetSoundInst("beep", "CURRENT"), sm->GetSoundInst("beep", "pod"));
    EXPECT_EQ(beep->instances.count, 2u);

    // Ended instances are released by the update, named and unnamed alike.
    Run(8820);
    EXPECT_EQ(beep->instances.count, 0u);
    EXPECT_EQ(sm->noInstances.count, 0u);
    EXPECT_EQ(Rms(RenderFrames(1000), 0), 0.0);
    EXPECT_EQ(sm->Play2DSound("beep", "a", 0, -1), beep);
    EXPECT_EQ(beep->instances.count, 1u);
    EXPECT_GT(Rms(RenderFrames(1000), 0), 0.1);
}

TEST_F(SoundManagerTest, PauseAndContinueKeepAnInstanceUntilItEnds)
{
    Sample("beep", ToneSamples(kHz, 4410));
    NewManager();
    TSound* beep = sm->Play2DSound("beep", "a", 1, -1);
    ASSERT_NE(beep, nullptr);
    TSoundInstance* a = beep->instances.head;
    EXPECT_EQ(sm->PauseSound(a), 1);
    EXPECT_EQ(sm->IsSoundInstStopped(a), 0);
    Run(4410);
    EXPECT_EQ(beep->instances.count, 1u);  // paused, not ended
    EXPECT_EQ(Rms(RenderFrames(1000), 0), 0.0);
    EXPECT_EQ(sm->Play2DSound("beep", "a", 1, -1), nullptr);  // a paused instance is not restarted
    EXPECT_EQ(sm->ContinueSound(a), 1);
    EXPECT_GT(Rms(Settled(), 0), 0.1);
    EXPECT_EQ(sm->StopSound(a), 1);
    EXPECT_EQ(sm->IsSoundInstStopped(a), 1);
    EXPECT_EQ(sm->PauseSound(a), 0);  // not playing
    sm->Update();
    EXPECT_EQ(beep->instances.count, 0u);
}

TEST_F(SoundManagerTest, SamplesNotLoadedPlayOnlyWhenLoadingOnDemandIsAllowed)
{
    Sample("later", ToneSamples(kHz, 4410));
    NewManager();
    sm->noLoadingOnDemand = 1;
    EXPECT_EQ(sm->Play2DSound("later", "a", 0, -1), nullptr);
    EXPECT_EQ(sm->sounds.count, 0u);
    sm->noLoadingOnDemand = 0;
    EXPECT_NE(sm->Play2DSound("later", "a", 0, -1), nullptr);
    EXPECT_EQ(sm->sounds.count, 1u);
}

TEST_F(SoundManagerTest, ATimeRescalesTheRateWhileItCanAndKeepsItOtherwise)
{
    Sample("second", ToneSamples(kHz, kRate));  // one second long
    NewManager();
    struct Case {
        int time;
        double hz;
    };
    // 50: half the length, twice the rate; 1 would need 2205000 Hz, 0 no
    // length at all: both keep the sample's rate.
    for (const Case c : {Case{50, 2 * kHz}, Case{200, kHz / 2}, Case{-1, kHz}, Case{1, kHz}, Case{0, kHz}}) {
        ASSERT_NE(sm->Play2DSound("second", "a", 1, c.time), nullptr) << c.time;
        EXPECT_NEAR(CrossingRate(Settled(), 0) / 2, c.hz, c.hz * 0.02) << c.time;
        sm->StopSound(sm->GetSoundInst("second", "a"));
        sm->Update();
    }
}

TEST_F(SoundManagerTest, VolumesScaleThePlayingSamples)
{
    Sample("full", ToneSamples(kHz, 4410));
    Sample("half", ToneSamples(kHz, 4410), "Volume 50\r\n");
    NewManager();
    ASSERT_NE(sm->Play2DSound("full", "a", 1, -1), nullptr);
    const double full = Rms(Settled(), 0);
    EXPECT_NEAR(full, SineRms(0.5), 0.01);
    EXPECT_EQ(sm->SetSoundVolume(101), 0);
    EXPECT_EQ(sm->SetSoundVolume(-1), 0);
    EXPECT_EQ(sm->SetSoundVolume(50), 1);
    EXPECT_EQ(sm->GetSoundVolume(), 50);
    EXPECT_NEAR(Rms(Settled(), 0), full / 2, 0.01);
    sm->StopSound(sm->GetSoundInst("full", "a"));
    // A new instance takes the sample's own level and the player's.
    ASSERT_NE(sm->Play2DSound("half", "a", 1, -1), nullptr);
    EXPECT_NEAR(Rms(Settled(), 0), full / 4, 0.01);
}

TEST_F(SoundManagerTest, SwitchingSoundOffReleasesNamedInstancesWhileUnnamedOnesPlayOut)
{
    Sample("beep", ToneSamples(kHz, 4410));
    NewManager();
    TEntity* pod = soundworld::AddEntity("pod", kSoundEntityPod, soundworld::Pose({0, 0, 0}));
    TSound* beep = sm->Play2DSound("beep", "loop", 1, -1);
    ASSERT_NE(beep, nullptr);
    ASSERT_NE(sm->Play3DSound("beep", nullptr, pod, nullptr, 1, -1), nullptr);
    sm->PauseSound(sm->GetSoundInst("beep", "pod"));
    EXPECT_EQ(sm->Play2DSound("beep", nullptr, 0, -1), nullptr);

    EXPECT_EQ(sm->SetSoundOn(0), 0);
    EXPECT_EQ(sm->IsSoundOn(), 0);
    EXPECT_EQ(sm->Play2DSound("beep", "other", 0, -1), nullptr);
    EXPECT_EQ(sm->StopSound(beep->instances.head), 1);  // reported done without acting
    EXPECT_EQ(beep->instances.count, 2u);
    sm->Update();
    EXPECT_EQ(beep->instances.count, 0u);  // the paused one too
    EXPECT_EQ(sm->noInstances.count, 1u);
    EXPECT_GT(Rms(RenderFrames(2000), 0), 0.1);  // the unnamed instance plays to its end
    Run(4410);
    EXPECT_EQ(sm->noInstances.count, 0u);
    EXPECT_EQ(Rms(RenderFrames(1000), 0), 0.0);
    EXPECT_EQ(sm->SetSoundOn(256), 1);
    EXPECT_EQ(sm->IsSoundOn(), 1);
}

TEST_F(SoundManagerTest, ThePlayersSettingsSurviveTheManager)
{
    NewManager();
    sm->soundVolume = 30;
    sm->musicVolume = 40;
    sm->musicOff = sm->soundOff = sm->voiceOff = 1;
    delete sm;
    // A manager whose start fails holds defaults only: they do not replace
    // what the player set.
    Write("Game.ini", "NoSound 1\r\n");
    sm = new TSoundManager;
    ASSERT_EQ(sm->InitSoundManager(), 0);
    EXPECT_EQ(sm->soundVolume, 100);
    delete sm;
    std::remove("Game.ini");
    sm = new TSoundManager;
    EXPECT_EQ(sm->soundVolume, 100);
    ASSERT_EQ(sm->InitSoundManager(), 1);
    EXPECT_EQ(sm->soundVolume, 30);
    EXPECT_EQ(sm->musicVolume, 40);
    EXPECT_EQ(sm->musicOff, 1);
    EXPECT_EQ(sm->soundOff, 1);
    EXPECT_EQ(sm->voiceOff, 1);
}

}  // namespace
