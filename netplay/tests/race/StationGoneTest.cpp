// A station that goes mid-race: its pod leaves the others' races, and when
// it is the host, whether it said so ("$") or just went, every other station
// ends its race and network play and shows the NETWORK page.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "../ControllerFixture.h"
#include "RaceGameStandIn.h"
#include "netplay/NetRaceEvents.h"
#include "netplay/TNetworkManager.h"
#include "script/calls/NetGame.h"

using namespace netplay;
using Log = std::vector<std::string>;

namespace {

// Player 1 on station 1 hosts; this station races player 2 on station 2;
// player 3 on station 3 races too.
class StationGone : public netplaytest::ControllerTest {
protected:
    StationGone()
    {
        TNetworkManager::initialised = 1;
        TNetworkManager::localPlayerNumber = 2;
        TNetworkManager::race.buffers.Reset();
        TNetworkManager::race.raceRunning = 1;
        std::snprintf(TNetworkManager::race.localEntityName, 16, "Player2");
        game.AddPod("POD_NET1");
        game.AddPod("Player2");
        game.AddPod("POD_NET3");
        SeatPlayers(3);
        for (int i = 0; i < 3; ++i) gStationTable.players[i].player = i + 1;
        controller.gameHost = 1;
    }
    ~StationGone() override
    {
        TNetworkManager::initialised = 0;
        TNetworkManager::localPlayerNumber = 0;
    }

    Log Frame()
    {
        TNetworkManager::processEvents();
        Log log;
        for (const std::string& line : game.TakeLog())
            if (line.rfind("ApplyNetState", 0) != 0) log.push_back(line);
        return log;
    }

    test::RaceGameStandIn game;
};

// Whether it left or failed, the copy goes once, and the track hears of it;
// what its station sent before going finds no pod. A station that leaves
// between races takes nothing out of the next.
TEST_F(StationGone, APodWhoseStationLeftOrFailedLeavesTheRace)
{
    for (const uint32_t event : {netkit::STATION_LEAVING, netkit::STATION_FAILED}) {
        game.AddPod("POD_NET3");
        SeatPlayers(3);
        for (int i = 0; i < 3; ++i) gStationTable.players[i].player = i + 1;
        TNetworkManager::race.raceRunning = 1;
        controller.StationEvent(3, event);
        EXPECT_EQ(Frame(), (Log{"RemovePod POD_NET3", "NotifyTrack 1 POD_NET3"})) << event;
        EXPECT_EQ(gStationTable.players[2].out, 1) << event;
        ReceiveGameEvent(3, kEventDeath, 3, 0);
        EXPECT_EQ(Frame(), Log{}) << event;
        EXPECT_FALSE(controller.mustLeave()) << "a joiner's going ends nobody's game";

        game.AddPod("POD_NET3");
        SeatPlayers(3);
        TNetworkManager::race.raceRunning = 0;
        controller.StationEvent(3, event);
        EXPECT_EQ(Frame(), Log{}) << event << ": between races";
    }
}

// However the host goes, the race ends there and then (its results are the
// track's to send), network play ends, and the player is told on the
// NETWORK page; in the menus the pages see that they must leave.
TEST_F(StationGone, HoweverTheHostGoesTheRaceEndsAndThePlayerIsSentToTheNetworkPage)
{
    struct Case {
        const char* how;
        std::function<void(netplaytest::TestController&)> go;
    };
    const Case cases[] = {
        {"asked everybody to quit", [](auto& c) { c.ReceiveMessages(1, 2, "$"); }},
        {"left", [](auto& c) { c.StationEvent(1, netkit::STATION_LEAVING); }},
        {"failed", [](auto& c) { c.StationEvent(1, netkit::STATION_FAILED); }},
    };
    for (const Case& c : cases) {
        for (const bool racing : {false, true}) {
            // Network play ends with the controller.
            auto* own = new netplaytest::TestController;
            own->gameHost = 1;
            TNetworkManager::controller = own;
            TNetworkManager::initialised = 1;
            TNetworkManager::race.raceRunning = racing ? 1 : 0;
            c.go(*own);
            EXPECT_EQ(NetworkGetMustLeave(), 1u) << c.how;
            const Log frame = Frame();
            if (!racing) {
                EXPECT_EQ(frame, Log{}) << c.how << ": the pages see to it";
                TNetworkManager::controller = &controller;
                delete own;
                continue;
            }
            EXPECT_NE(std::find(frame.begin(), frame.end(), "EndRace"), frame.end()) << c.how;
            EXPECT_EQ(frame.back(), "ShowServerDropped") << c.how;
            EXPECT_EQ(TNetworkManager::isInitialized(), 0u) << c.how;
            EXPECT_EQ(TNetworkManager::controller, nullptr) << c.how;
            EXPECT_EQ(TNetworkManager::race.raceRunning.load(), 0u) << c.how;
            TNetworkManager::controller = &controller;
        }
    }
}

}  // namespace
