// A host that goes, whether it says so ("$") or just goes: every other
// station ends its race and network play and shows the NETWORK page.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "../ControllerFixture.h"
#include "RaceGameStandIn.h"
#include "netplay/TNetworkManager.h"
#include "script/calls/NetGame.h"

using namespace netplay;
using Log = std::vector<std::string>;

namespace {

class HostGone : public netplaytest::ControllerTest {
protected:
    ~HostGone() override { TNetworkManager::initialised = 0; }
    test::RaceGameStandIn game;
};

// However the host goes, the race ends there and then (its results are the
// track's to send), network play ends, and the player is told on the
// NETWORK page; in the menus the pages see that they must leave. A joiner
// that goes ends nobody's game.
TEST_F(HostGone, HoweverTheHostGoesTheRaceEndsAndThePlayerIsSentToTheNetworkPage)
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
            // Network play ends with its controller.
            auto* own = new netplaytest::TestController;
            own->gameHost = 1;
            own->StationEvent(3, netkit::STATION_LEAVING);
            EXPECT_FALSE(own->mustLeave()) << "a joiner's going";
            TNetworkManager::controller = own;
            TNetworkManager::initialised = 1;
            TNetworkManager::race.raceRunning = racing ? 1 : 0;
            c.go(*own);
            EXPECT_EQ(NetworkGetMustLeave(), 1u) << c.how;
            TNetworkManager::processEvents();
            const Log frame = game.TakeLog();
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
