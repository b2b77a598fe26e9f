#pragma once
// A controller without a session: the kit is not started, so what it sends
// goes nowhere, and the host's station is whatever the test says.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "netplay/TNetGameController.h"
#include "netplay/TNetworkManager.h"

namespace netplaytest {

class TestController : public netplay::TNetGameController {
public:
    uint32_t host = 1;
    // The session's stations as the test sets them; empty: the kit's.
    std::vector<uint32_t> stations;

protected:
    uint32_t hostStationID() const override { return host; }
    std::vector<uint32_t> sessionStations() override
    {
        return stations.empty() ? TNetGameController::sessionStations() : stations;
    }
};

class ControllerTest : public testing::Test {
protected:
    ControllerTest()
    {
        netplay::TNetworkManager::controller = &controller;
        netplay::gPlayerList.Clear();
        std::memset(&netplay::gStationTable, 0, sizeof netplay::gStationTable);
        netplay::TNetworkManager::localPlayerNumber = 0;
        netplay::TNetworkManager::race.fragCount = 0;
        netplay::TNetworkManager::race.flagHolder = 0;
        netplay::TNetworkManager::race.raceRunning = 0;
        controller.updateNeeded = 0;
    }
    ~ControllerTest() override
    {
        netplay::TNetworkManager::race.won = 0;
        netplay::TNetworkManager::race.raceRunning = 0;
        netplay::TNetworkManager::race.stationsAtStart = 0;
        netplay::TNetworkManager::controller = nullptr;
        netplay::gPlayerList.Clear();
    }

    // A station text message as a station sends it: its bytes and the zero.
    void Receive(uint32_t sender, const std::string& text)
    {
        controller.ReceiveMessages(sender, static_cast<uint32_t>(text.size() + 1), text.c_str());
    }

    // What the result page shows, rank by rank: the name and the pod time
    // (ms), as far as ranks are given.
    static std::vector<std::string> Ranks(int n)
    {
        std::vector<std::string> ranks;
        for (int rank = 0; rank < n && netplay::TNetworkManager::getResultAt(rank) == 1; ++rank) {
            const auto& result = netplay::TNetworkManager::race.currentResult;
            ranks.push_back(std::string(result.name) + " " + std::to_string(result.podTime));
        }
        return ranks;
    }

    // Player 1's station has won a running race of four in 48.04 s and waits
    // for the others' results; it saw players 2, 4 and 3 cross the line
    // after it, in that order.
    netplay::TNetRaceState& WonRaceOfFour()
    {
        SeatPlayers(4);
        netplay::TNetworkManager::localPlayerNumber = 1;
        netplay::TNetRaceState& race = netplay::TNetworkManager::race;
        race.raceRunning = 1;
        race.won = 1;
        race.stationsAtStart = 4;
        controller.resultsFrom = 0;
        netplay::gStationTable.players[0].results[netplay::kResultPodTime] = 48040;
        SeePodsCross({1, 2, 4, 3});
        return race;
    }
    // How this station saw the pods of these players cross the line, first
    // one first (the records of players 1..n in order).
    static void SeePodsCross(const std::vector<int>& players)
    {
        for (size_t place = 0; place < players.size(); ++place) {
            netplay::TNetPlayerInfo& record = netplay::gStationTable.players[players[place] - 1];
            record.finished = 1;
            record.place = int32_t(place + 1);
        }
    }

    // Players 1..n on stations 1..n, named P1...
    void SeatPlayers(uint32_t count)
    {
        for (uint32_t i = 0; i < count; ++i) {
            netplay::gStationTable.stationIDs[i] = i + 1;
            std::snprintf(netplay::gStationTable.players[i].name, netplay::kPlayerNameSize, "P%u", i + 1);
        }
        controller.playerCount = count;
    }

    TestController controller;
};

}  // namespace netplaytest
