// The network-game functions on the real game core while network play answers
// as when no network game was ever initialised.
#include "PodScriptFixture.h"
#include "game/core/Timer.h"
#include "physics/calls/GameCore.h"
#include "script/calls/NetGame.h"

namespace {

class NetworkStandInTest : public PodScriptTest {};

TEST_F(NetworkStandInTest, WithoutANetworkGameNothingIsListedOrCreated)
{
    const struct {
        const char* code;
        const char* result;
    } cases[] = {
        {"return getFirstGame('ALL', 'ALL', 'LAN', 0)", "0"},
        {"return getNetGameTitle()", ""},
        {"return getNetGameDuration()", "-1"},
        {"return isPasswordGame()", "0"},
        {"return getNextGame('ALL', 'ALL')", "0"},
        {"return createGame('G', '4', '', 'ARCADE', 'SOLO', 'LAN', '300', '0', '1', '1')", "0"},
        {"return mustLeaveNetGame()", "1"},
        {"return isGameMaster()", "1"},
        {"return masterReadyToRegister()", "1"},
        {"return getNetState()", "255"},
        {"return getFirstPlayer()", "0"},
        {"return getFirstResult()", "0"},
        {"return getResultTeamFrags(1)", "0"},
        {"return getSomyRaceName()", ""},
        {"return hasFlag()", "0"},
    };
    for (const auto& c : cases) EXPECT_EQ(Lua(c.code), c.result) << c.code;
}

TEST_F(NetworkStandInTest, RespawnDelayFlagAndResurrectionOnTheRace)
{
    Lua("setRespawnDelay(5)");  // no track: nothing to set
    Track();
    EXPECT_EQ(gTrack->respawnDelay, -1);
    Lua("setRespawnDelay(7)");
    EXPECT_EQ(gTrack->respawnDelay, 7);

    TEntityPod* pod = Pod("Player1", 1);
    pod->dead = 1;
    Lua("setNetFlag()");
    EXPECT_TRUE(doubles::networkEvents.empty());
    pod->dead = 0;
    Lua("setNetFlag()");
    ASSERT_EQ(doubles::networkEvents.size(), 1u);
    EXPECT_EQ(doubles::networkEvents[0].type, kNetEventFlagTaken);

    doubles::userMessages.clear();
    Lua("sendResurrect()");
    ASSERT_EQ(doubles::userMessages.size(), 1u);
    EXPECT_EQ(doubles::userMessages[0].second, std::string("+") + char(doubles::localPlayer) + '\0');
}

// A network race's dead pod comes back the way the tracks bring it back
// (ResurectEntity keeping its clocks, then sendResurrect) and races on: its
// race time runs from the race's start, the seconds it lay dead included, so
// that a pod that died and finished last does not report the time of its death
// as its finish time. A pod that had finished keeps its finish time.
TEST_F(NetworkStandInTest, APodBroughtBackRacesOnWithTheTimeItLayDeadInItsRaceTime)
{
    Track();
    for (const bool finished : {false, true}) {
        TEntityPod* pod = Pod("Player1", 1);
        const auto began = uint32_t(GetTimeMs());
        pod->RestartTimers();
        pod->raceClock.start -= 5000;
        pod->lapClock.start -= 2000;
        if (finished) PodSetRaceStopped(pod, 1);
        pod->notify(kEventDeath, 0, 0);
        ASSERT_EQ(pod->dead, 1);
        // It died 3 s ago.
        pod->raceClock.start -= 3000;
        pod->lapClock.start -= 3000;
        Lua("ResurectEntity('Player1', 1, 1) sendResurrect()");
        EXPECT_EQ(pod->dead, 0);
        // Each clock reads its seconds on top of what ran since it started
        // (the time spent read after the clocks).
        const uint32_t raceTime = pod->raceClock.Elapsed(), lapTime = pod->lapClock.Elapsed();
        const uint32_t lifeTime = pod->lifeClock.Elapsed();
        const uint32_t spent = uint32_t(GetTimeMs()) - began, race = finished ? 5000 : 8000;
        EXPECT_GE(raceTime, race) << finished;
        EXPECT_LE(raceTime, race + spent) << finished;
        EXPECT_GE(lapTime, 5000u) << finished;
        EXPECT_LE(lapTime, 5000u + spent) << finished;
        EXPECT_EQ(pod->raceClock.paused, finished ? 1u : 0u);
        EXPECT_LE(lifeTime, spent) << "a new life";
    }
}

}  // namespace
