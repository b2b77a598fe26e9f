#pragma once
// Arcade races on the demo set run by the game's own race start, ticks and
// scripts, with the program tests' doubles of the menu interface, the player
// controls and network play, on a clock of the race's own (RaceClock.h).
#include <array>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "LuaChunk.h"
#include "ProgramFixture.h"
#include "RaceClock.h"
#include "RpRandom.h"
#include "demodata/Behaviours.h"
#include "demodata/DemoData.h"
#include "demodata/Pods.h"
#include "demodata/Track.h"
#include "game/core/NameKey.h"
#include "game/entity/TEntityManager.h"
#include "game/main/GameTick.h"
#include "game/mode/TGameMode.h"
#include "game/pod/TEntityPod.h"
#include "game/track/TTrack.h"
#include "game/track/TrackLists.h"
#include "script/host/TScriptHost.h"

namespace arcaderace {

constexpr uint32_t kTickMs = 20;

// One race tick whose frame lasted `frameMs` (kTickMs, or a stalled frame):
// the game's clock, which every timer of the race reads, moves on by the
// frame, so that the race runs the same however fast the machine is.
inline void RaceTick(uint32_t frameMs = kTickMs)
{
    raceclock::NextFrame(int64_t{frameMs} * 1'000'000);
    GameTick();
}

// The race's pause as its popup makes it: the race's clocks stop (the
// frame's, the pods'), the pods and the entities stand, and the popup's
// script tells the race's scripts.
inline void Pause(bool paused)
{
    doubles::menu.popup = paused ? 1 : 0;
    if (paused)
        PauseAllTimers();
    else
        ResumeAllTimers();
    ASSERT_EQ(RunLuaChunk(gTScriptHost->State(), std::string("SetRacePaused(") + (paused ? "1" : "0") + ")"), "nil");
}

// The station of the track's centre line nearest a point, seen from above.
inline const demo::Station& NearestStation(const std::vector<demo::Station>& stations, const RwVector3& at)
{
    const demo::Station* nearest = &stations.front();
    float best = 1e30f;
    for (const demo::Station& s : stations)
        if (const float d = std::hypot(s.centre.x - at.x, s.centre.z - at.z); d < best) {
            best = d;
            nearest = &s;
        }
    return *nearest;
}

// The pods as the menus define them for an unattended race: the first
// player's pod driven by the computer, and two computer pods, on grid places
// 1 to 3, each with the set's behaviours.
inline std::vector<std::string> DefinePlayers()
{
    std::vector<std::string> names;
    for (size_t i = 0; i < demo::kPods.size(); ++i) {
        TPlayerDef def{};
        def.startPosition = uint8_t(i + 1);
        names.push_back(i == 0 ? "Player1" : "IA" + std::to_string(i + 1));
        std::snprintf(def.playerName, sizeof def.playerName, "%s", names.back().c_str());
        std::snprintf(def.modelFile, sizeof def.modelFile, "%s.dff", demo::kPods[i].name);
        std::snprintf(def.scriptName, sizeof def.scriptName, "%s", demo::kPods[i].name);
        std::snprintf(def.behaviourA, sizeof def.behaviourA, "%s", demo::kBehaviourTactical);
        std::snprintf(def.behaviourB, sizeof def.behaviourB, "%s", demo::kBehaviourModule);
        for (int m = 0; m < 3; ++m) std::snprintf(def.modules[m], sizeof def.modules[m], "Module0%d", m + 1);
        def.controlFlags = i == 0 ? (1u << 0 | 1u << 1) : 1u << 1;  // player 1 / computer-driven
        def.movement = demo::kComputerMovement;
        const uint64_t key = NameKey(0, def.playerName);
        AddPlayerDef(doubles::menu.playerDefs, uint32_t(key), uint32_t(key >> 32), def);
    }
    return names;
}

class InProcessRace : public pt::Program {
protected:
    // The race's clock runs from the first test on: the game's clocks of a
    // later test's start then read on from where the earlier left them.
    void SetUp() override
    {
        if (raceclock::NowNs() < 0) raceclock::Start(raceclock::NextWallSecond());
        pt::Program::SetUp();
    }
    // The demo set laid down, the game started on it and the Arcade race on
    // `track` started by the tick, up to the end of the countdown; the first
    // race frame is the next tick's.
    void StartRace(const char* track = demo::kTrackName)
    {
        // The set is built once for the suite's races, each laying it down in
        // its own folder.
        static demo::DataSet set;
        static std::string error;
        static const bool built = demo::BuildDataSet({}, &set, &error);
        ASSERT_TRUE(built) << error;
        std::string written;
        ASSERT_TRUE(set.Write(".", &written)) << written;
        // The builder ran an engine of its own on the null device.
        RwEngineSetDeviceGetFunction(RwD3D8GetDevice);
        // Nothing drawn is looked at: a small window draws the race in a
        // fraction of the time.
        gWindowWidth = 160;
        gWindowHeight = 120;
        ASSERT_EQ(::StartUp(GetModuleHandleA(nullptr)), 1);
        Ticks(1);
        // The pilots' wander is drawn from the engine's random numbers.
        RpRandomSetSeed(46);
        ASSERT_NE(doubles::menu.playerDefs, nullptr);
        names = DefinePlayers();

        gTGameMode = new TGameMode(kModeArcade);
        gTGameMode->SetTrackName(track);
        gGameState = 2;
        RaceTick();
        ASSERT_NE(gTrack, nullptr) << "the tick started the race";
        for (size_t i = 0; i < pods.size(); ++i) {
            pods[i] = AsPod(gTEntityManager->GetEntity(names[i].c_str()));
            ASSERT_NE(pods[i], nullptr);
            ASSERT_NE(pods[i]->phys, nullptr);
        }
        gTGameMode->clock.start -= 4000;  // the countdown's end
        RaceTick();
        ASSERT_EQ(gTGameMode->countdownActive, 0);
    }
    std::vector<std::string> names;
    std::array<TEntityPod*, demo::kPods.size()> pods{};
};

}  // namespace arcaderace
