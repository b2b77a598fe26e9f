// The network manager on one station: start-up with and without network.ini,
// what it refuses before and outside a session, and the list's order.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "game/main/GameInit.h"
#include "game/pack/PackFileFunctions.h"
#include "Network/NetworkSubsystem.h"
#include "Network/TransportCounters.h"
#include "Utility/CounterManager.h"
#include "netplay/TNetGameController.h"
#include "netplay/TNetworkManager.h"

using namespace netplay;

namespace {

// Runs in a directory of its own, reading files as the game does.
class ManagerTest : public testing::Test {
protected:
    ManagerTest()
    {
        // Static because gFileInterface keeps this object's address and the destructor doesn't
        // take it back: the object has to outlive each fixture.
        static RwFileFunctions files;
        PackInstallFileFunctions(&files);
        gFileInterface = &files;
        previous_ = std::filesystem::current_path();
        // The process number keeps test runs going on at the same time out of each other's
        // network.ini. Tests in one process reuse the name, which works because the destructor
        // removes the directory.
        directory_ = std::filesystem::temp_directory_path() / ("netplay_manager_" + std::to_string(getpid()));
        std::filesystem::create_directories(directory_);
        std::filesystem::current_path(directory_);
    }
    // Tests may end with the manager still up, so it is ended here and the next test starts
    // without one. The working directory is put back before the removal, so the process is not
    // left standing in a deleted directory.
    ~ManagerTest() override
    {
        if (TNetworkManager::isInitialized()) TNetworkManager::terminate();
        std::filesystem::current_path(previous_);
        std::filesystem::remove_all(directory_);
    }
    // The stream is a temporary: the file is written out and closed when the statement ends, so an
    // init that follows reads the whole text. Opening it also empties it, so no key of an earlier
    // text survives.
    void WriteIni(const std::string& text) { std::ofstream(directory_ / "network.ini") << text; }

    std::filesystem::path previous_, directory_;
};

}  // namespace

// Three start-ups in one directory: without a file, with one that lacks the port, and with an
// overlong address. Once a file exists the defaults no longer fill its gaps: the port is 5555
// without a file but 0 when the file leaves it out.
TEST_F(ManagerTest, NetworkIniReplacesTheDefaultsAndAMissingKeyReadsAsZero)
{
    ASSERT_EQ(TNetworkManager::init(), 1);
    EXPECT_EQ(TNetworkManager::metaServerPort, 5555u);
    EXPECT_EQ(TNetworkManager::joinTimeout, 10000u);
    EXPECT_STREQ(TNetworkManager::metaServerAddress, "");
    EXPECT_STREQ(TNetworkManager::joinPassword, "ZERW");
    EXPECT_EQ(TNetworkManager::localStationState, static_cast<uint32_t>(kStationNotInGame));
    EXPECT_EQ(TNetworkManager::localTeam, 2u);
    EXPECT_EQ(TNetworkManager::raceSlots[4], -1);
    EXPECT_EQ(TNetworkManager::terminate(), 1);
    EXPECT_EQ(TNetworkManager::terminate(), 0) << "once ended, nothing is left to end";

    // The fraction of 2500.7 is dropped, not rounded, and the carriage return before each line
    // feed must not end up in the text values, which are compared whole.
    WriteIni("META_SERVER_IP 10.1.2.3\r\nGZ_TIMEOUT 2500.7\r\nJOIN_PASSWORD open\r\n");
    ASSERT_EQ(TNetworkManager::init(), 1);
    EXPECT_STREQ(TNetworkManager::metaServerAddress, "10.1.2.3");
    EXPECT_EQ(TNetworkManager::metaServerPort, 0u);
    EXPECT_EQ(TNetworkManager::joinTimeout, 2500u);
    EXPECT_STREQ(TNetworkManager::joinPassword, "open");
    TNetworkManager::terminate();

    // An address too long for dotted IPv4 is cut to its 15 characters.
    WriteIni("META_SERVER_IP 123.123.123.1234567\r\nMETA_SERVER_PORT 4000\r\n");
    // The address has 19 characters; the first 15 end inside its last group, giving
    // 123.123.123.123. The port on the next line still reads as 4000, so the part cut off does not
    // disturb the key after it.
    ASSERT_EQ(TNetworkManager::init(), 1);
    EXPECT_STREQ(TNetworkManager::metaServerAddress, "123.123.123.123");
    EXPECT_EQ(TNetworkManager::metaServerPort, 4000u);
}

// The first half needs a process with no manager running, which the fixture's destructor leaves
// behind. Lookups and game creation then answer null or 0, while terminateGame, isGameMaster and
// masterReadyToRegister answer 1.
TEST_F(ManagerTest, OperationsBeforeStartUpOrOutsideASessionRefuse)
{
    EXPECT_EQ(TNetworkManager::getGameInfos(0), nullptr);
    EXPECT_EQ(TNetworkManager::getNbGames(), 0);
    EXPECT_EQ(TNetworkManager::createGame(nullptr, ""), 0);
    EXPECT_EQ(TNetworkManager::joinGame(0, "Bo", ""), 0);
    EXPECT_EQ(terminateGame(), 1);
    EXPECT_EQ(isGameMaster(), 1);
    EXPECT_EQ(masterReadyToRegister(), 1u);

    ASSERT_EQ(TNetworkManager::init(), 1);
    TNetGameInfo internet{};
    CopyText(internet.gameName, sizeof internet.gameName, "Net");
    internet.protocol = kProtocolInternet;
    EXPECT_EQ(TNetworkManager::createGame(&internet, ""), 0) << "games are hosted on the local network only";
    // The refusal must leave no half-made game object behind.
    EXPECT_EQ(TNetworkManager::gameObject, nullptr);
    // The same question got 1 before start-up; with the manager running and no game hosted the
    // answer is 0.
    EXPECT_EQ(masterReadyToRegister(), 0u);
    leaveGame();
    EXPECT_EQ(TNetworkManager::isInitialized(), 1u) << "a station that does not host leaves nothing";
}

// Open games come first, then the one whose host left, then the closed ones, and games of equal
// state keep the order they were added in: G1 and G3 are open, G2 lost its host, G0 and G4 are
// closed.
TEST_F(ManagerTest, ListingPutsOpenGamesFirst)
{
    ASSERT_EQ(TNetworkManager::init(), 1);
    TNetGameController* controller = TNetworkManager::controller;
    controller->clearGameList();
    const uint8_t states[] = {kGameClosed, kGameOpen, kGameHostLeft, kGameOpen, kGameClosed};
    for (int i = 0; i < 5; ++i) {
        TNetGameInfo record{};
        std::snprintf(record.gameName, sizeof record.gameName, "G%d", i);
        record.openState = states[i];
        controller->addListedGame(record);
    }
    TNetworkManager::enumerateGames(nullptr, 0);
    std::string order;
    for (int i = 0; i < TNetworkManager::getNbGames(); ++i) order += TNetworkManager::getGameInfos(i)->gameName;
    EXPECT_EQ(order, "G1G3G2G0G4");
}

TEST_F(ManagerTest, TheGamesShutdownEndsNetworkPlay)
{
    ASSERT_EQ(TNetworkManager::init(), 1);
    ShutdownGame();
    EXPECT_EQ(TNetworkManager::isInitialized(), 0u);
    EXPECT_EQ(TNetworkManager::controller, nullptr);
    ShutdownGame();  // and again, with nothing to end
    EXPECT_EQ(TNetworkManager::isInitialized(), 0u);
}

// A peer relies on the CONGESTED flag, which the loss ratio of the transport
// counters' last closed period sets: the game's kit must close their periods.
TEST_F(ManagerTest, TheTransportCountersCloseTheirPeriodsInTheGame)
{
    ASSERT_EQ(TNetworkManager::init(), 1);
    ASSERT_TRUE(netkit::CounterManager::HasInstance());
    netkit::TransportCounters* counters = netkit::NetworkSubsystem::GetTransportCounters();
    ASSERT_NE(counters, nullptr);
    // The 7 goes into the period still open; the total read below shows it once that period is
    // closed.
    counters->Get(netkit::TransportCounters::PACKET_RECV)->Add(7);
    // The manager closes the periods once a second.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The wait ends as soon as the total is there. The ten-second limit leaves room for several
    // periods on a slow machine, and if none closes the check below fails instead of the test
    // hanging.
    while (counters->GetValue(netkit::TransportCounters::PACKET_RECV, netkit::PERFCOUNTER_TOTAL) < 7 &&
           std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // At least 7 rather than exactly 7, so packets really received meanwhile do not fail the test.
    EXPECT_GE(counters->GetValue(netkit::TransportCounters::PACKET_RECV, netkit::PERFCOUNTER_TOTAL), 7u);
}
