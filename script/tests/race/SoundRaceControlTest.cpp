// The sound, host-comment and race-control script functions: on the real sound
// manager (OpenAL's null device) checked through its own state queries, and on
// the real race's pods, track and career.
#include <vector>

#include "PodScriptFixture.h"
#include "adpcm/ApcCodec.h"
#include "dsound/DSoundLoopback.h"
#include "game/backup/TBackup.h"
#include "game/main/GameTick.h"
#include "game/main/Startup.h"
#include "game/mode/TGameMode.h"
#include "presentation/sound/TSoundManager.h"

namespace {

// A short APC sample.
std::string Beep()
{
    std::vector<int16_t> pcm(2205, 1000);
    Adpcm_Init(ADPCM_VERSION);
    uint32_t size = 0;
    Adpcm_GetAdpcmSize(static_cast<uint32_t>(pcm.size() * 2), &size, 0);
    std::string apc(size, '\0');
    Adpcm_Encode(pcm.data(), static_cast<uint32_t>(pcm.size() * 2), apc.data(), size, 22050, 0);
    return apc;
}

class SoundRaceControlTest : public PodScriptTest {
protected:
    void TearDown() override
    {
        delete gTSoundManager;
        gTSoundManager = nullptr;
        DSoundUseLoopback(nullptr);
        gMainWindow = nullptr;
        PodScriptTest::TearDown();
    }
    TSoundManager& Sound()
    {
        // The sound layer mixes into memory: no device is needed.
        DSoundLoopbackOptions loopback{};
        EXPECT_EQ(DSoundUseLoopback(&loopback), DS_OK);
        // A window handle for the cooperative level; the layer never looks behind it.
        gMainWindow = reinterpret_cast<HWND>(static_cast<uintptr_t>(0x1000));
        gTSoundManager = new TSoundManager;
        EXPECT_EQ(gTSoundManager->InitSoundManager(), 1) << (doubles::traces.empty() ? "" : doubles::traces.back());
        gTSoundManager->musicOff = gTSoundManager->soundOff = gTSoundManager->voiceOff = 0;
        return *gTSoundManager;
    }
};

TEST_F(SoundRaceControlTest, WithoutASoundManagerEverySoundFunctionGivesZero)
{
    const char* calls[] = {"Pause()", "Continue()", "muteSound()", "SetMusicOn(1)", "IsMusicOn()", "VolumeSon(50)",
                           "SetVoice(1)", "IsVoiceOn()", "JoueFluxMusique('m', 1, 1)", "ChargeSon('beep')",
                           "JoueSon2D('beep', 'i', 0, -1)", "CameraEcoute()", "AjouteBlancAGroupe('g', 10)",
                           "JoueGroupe('g', 1, 0)", "IsZandorSpeaking()", "PlayZandorComment('hi')"};
    for (const char* call : calls) EXPECT_EQ(Lua(std::string("return ") + call), "0") << call;
}

TEST_F(SoundRaceControlTest, SwitchesSamplesGroupsAndHostComments)
{
    File("SONS\\beep.apc", Beep());
    File("VOICES\\hello.apc", Beep());
    TSoundManager& sound = Sound();
    TEntityPod* pod = Pod("Player1", 1);
    Manager().current = pod;

    const struct {
        const char* code;
        const char* result;
    } cases[] = {
        {"return SetMusicOn(0)", "0"},
        {"return SetMusicOn(257)", "1"},
        {"return SetMusicOn(256)", "0"},  // only the low byte counts
        {"return IsMusicOn()", "0"},
        {"return VolumeSon(101)", "0"},
        {"return VolumeSon(40)", "1"},
        {"return GetVolumeSon()", "40"},
        {"return SetVoice(2)", "1"},
        {"return IsVoiceOn()", "0"},
        {"return SetVoice(1)", "1"},
        {"return IsVoiceOn()", "1"},
        {"return JoueFluxMusique('nothing', 2, 1)", "1"},  // also when the music fails to start
        {"return JoueFluxMusique(nil, 2, 1)", "0"},
        {"return ChargeSon('beep')", "1"},
        {"return JoueSon2DNoInst('beep', 0, -1)", "0"},
        {"return JoueSon2D('beep', 'CURRENT', 1, -1)", "1"},
        {"return EntiteEcoute('CURRENT')", "0"},  // exact names only
        {"return EntiteEcoute('Player1')", "1"},
        {"return AjouteBlancAGroupe('g', 0)", "0"},
        {"return AjouteBlancAGroupe('g', 20)", "1"},
        {"return AjouteSon2DAGroupe('g', 'beep', 'gi', 1)", "1"},
        {"return JoueGroupe('g', 1, 0)", "0"},  // a group that begins with a silence
        {"return JoueGroupe('none', 1, 0)", "0"},
        {"return ChargeVoice('hello')", "1"},
        {"return PlayZandorComment('hello')", "1"},
        {"return IsZandorSpeaking()", "1"},
        {"return PlayZandorComment('hello')", "0"},  // the host speaks already
    };
    for (const auto& c : cases) EXPECT_EQ(Lua(c.code), c.result) << c.code;

    // The instance named CURRENT is the current entity's.
    EXPECT_NE(sound.GetSoundInst("beep", "Player1"), nullptr);
    EXPECT_EQ(Lua("return StoppeSon('beep', 'CURRENT')"), "1");
    EXPECT_TRUE(sound.IsSoundInstStopped(sound.GetSoundInst("beep", "Player1")));
    EXPECT_EQ(Lua("return StoppeSon('beep', 'nobody')"), "0");
}

TEST_F(SoundRaceControlTest, StopWinAndLoseTheRace)
{
    // Without a race nothing happens.
    Lua("WinRace() LooseRace() StopRace() SetNbLap(4)");
    EXPECT_EQ(doubles::raceResult, -1);

    Track();
    TEntityPod* pod = Pod("Player1", 1);
    TEntityPod* bot = ComputerPod("Bot", 2);
    gGameState = 3;
    const struct {
        const char* code;
        const char* result;
    } cases[] = {
        {"return SetBPOvertaking(3, -1)", "0"}, {"return SetBPOvertaking(3, 5)", "1"},
        {"return SetBPKill(-1, 5)", "0"},       {"return SetBPKill(2, 70000)", "1"},
        {"return SetBPLoopingSpin(101)", "0"},  {"return SetBPLoopingSpin(50)", "1"},
    };
    for (const auto& c : cases) EXPECT_EQ(Lua(c.code), c.result) << c.code;
    EXPECT_EQ(gTrack->overtakingBonusCount, 3);
    EXPECT_EQ(gTrack->overtakingBonusWindow, 5);
    EXPECT_EQ(gTrack->killBonusWindow, static_cast<uint16_t>(70000));
    EXPECT_FLOAT_EQ(gTrack->loopingSpinRatio, 0.5f);
    Lua("SetNbLap(4)");
    EXPECT_EQ(gTrack->lapCount, 4);

    Lua("StopRace()");
    for (TEntityPod* p : {pod, bot}) {
        EXPECT_EQ(p->raceStopped, 1);
        EXPECT_TRUE(p->raceClock.paused);
    }
    EXPECT_EQ(doubles::raceStopsSent, 0);

    Lua("LooseRace()");
    EXPECT_EQ(doubles::raceResult, 0);
    EXPECT_EQ(doubles::raceStatsSaved, 1);
    EXPECT_EQ(gGameState, 1);  // back to the menus
    gGameState = 3;
    Lua("WinRace()");
    EXPECT_EQ(doubles::raceResult, 1);

    // In a network game the player is not aborted, and the stop is told to the others.
    doubles::networkGame = 1;
    doubles::networkStations = 2;
    doubles::stoppedStations = 2;
    pod->dead = 0;
    Lua("AbordTrack() StopRace()");
    EXPECT_EQ(pod->dead, 0);
    EXPECT_EQ(doubles::raceStopsSent, 1);
    EXPECT_EQ(doubles::stoppedStations, 0);
    EXPECT_NE(Log().find("t4="), std::string::npos);
}

// Fade times far beyond their range are held at its ends rather than
// overflowing when they turn into hundredths.
TEST_F(SoundRaceControlTest, FadeTimesBeyondTheirRangeHoldAtItsEnds)
{
    Sound();
    EXPECT_EQ(Lua("return JoueFluxMusique('m', 3e7, 1)"), "1");
    EXPECT_EQ(Lua("return StoppeFluxMusique('m', -3e7)"), "0");
}

}  // namespace
