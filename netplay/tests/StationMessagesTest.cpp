// What a received station text message does, and what it may not do.
#include <string>
#include <vector>

#include "ControllerFixture.h"
#include "game/calls/NetPlay.h"
#include "script/functions/PodDesign.h"
#include "script/calls/NetGame.h"

using namespace netplay;
using netplaytest::ControllerTest;

namespace {

std::string Bytes(std::initializer_list<int> values)
{
    std::string text;
    for (int v : values) text += static_cast<char>(v);
    return text;
}

}  // namespace

TEST_F(ControllerTest, TheHostsOrdersCountOnlyFromTheHost)
{
    SeatPlayers(3);
    // From station 2, which is not the host: every order is ignored.
    Receive(2, "!77");
    Receive(2, Bytes({'*', 2, 3}) + "~x~");
    Receive(2, Bytes({':', 2, 2, 1, 4}) + "Mallory");
    Receive(2, Bytes({'=', 1}) + "~evil~");
    Receive(2, "$");
    EXPECT_EQ(controller.startReceived.load(), 0u);
    EXPECT_EQ(TNetworkManager::localPlayerNumber.load(), 0u);
    EXPECT_STREQ(gStationTable.players[1].name, "P2");
    EXPECT_STREQ(gStationTable.players[0].podDesign, "");
    EXPECT_EQ(controller.emergencyQuit.load(), 0u);

    Receive(1, "!77");
    EXPECT_EQ(controller.modeState.load(), 77);
    EXPECT_EQ(controller.startReceived.load(), 1u);
    Receive(1, "$");
    EXPECT_EQ(controller.emergencyQuit.load(), 1u);

    // The host fails and station 3 is promoted: its orders count from then
    // on, the old host's and the others' do not (station 1 keeps its seat).
    controller.host = 3;
    controller.emergencyQuit = 0;
    Receive(1, "$");
    Receive(2, "$");
    EXPECT_EQ(controller.emergencyQuit.load(), 0u);
    Receive(3, "$");
    EXPECT_EQ(controller.emergencyQuit.load(), 1u);
}

TEST_F(ControllerTest, TheHostsConfigurationFillsTheStationTable)
{
    SeatPlayers(1);
    Receive(1, Bytes({':', 3, 9, 2, 4}) + "Carla");
    const TNetPlayerInfo& carla = gStationTable.players[2];
    EXPECT_STREQ(carla.name, "Carla");
    EXPECT_EQ(carla.team, 1);
    EXPECT_EQ(carla.startPosition, 4);
    EXPECT_EQ(carla.state, kPlayerInfoReceived);
    EXPECT_EQ(gStationTable.stationIDs[2], 9u);

    Receive(1, Bytes({'=', 3}) + "~p~s~m1~m2~m3~");
    EXPECT_STREQ(carla.podDesign, "~p~s~m1~m2~m3~");

    Receive(1, Bytes({'*', 3, 2}) + "~q~r~a~b~c~");
    EXPECT_EQ(TNetworkManager::localPlayerNumber.load(), 3u);
    EXPECT_EQ(carla.startPosition, 2);
    EXPECT_STREQ(carla.podDesign, "~q~r~a~b~c~");

    // Numbers that name no player, or a zero where a byte must be, change nothing.
    Receive(1, Bytes({':', 9, 9, 2, 4}) + "Nine");
    Receive(1, Bytes({'*', 12, 1}));
    Receive(1, Bytes({'=', 200}) + "~x~");
    Receive(1, Bytes({':', 4, 9}));
    EXPECT_STREQ(gStationTable.players[3].name, "");
    EXPECT_EQ(TNetworkManager::localPlayerNumber.load(), 3u);
}

TEST_F(ControllerTest, ResultsAndReadinessLandInTheSendersRecord)
{
    SeatPlayers(3);
    Receive(2, "#41000 1200 3 90000 5000 7");
    const int32_t* results = gStationTable.players[1].results;
    EXPECT_EQ(results[kResultPodTime], 41000);
    EXPECT_EQ(results[kResultNetTime], 1200);
    EXPECT_EQ(results[kResultFrags], 3);
    EXPECT_EQ(results[kResultTotalPodTime], 90000);
    EXPECT_EQ(results[kResultTotalNetTime], 5000);
    EXPECT_EQ(results[kResultTotalFrags], 7);
    EXPECT_EQ(controller.resultsCount.load(), 1);
    // Short or overflowing numbers, and an unknown sender, count nothing.
    Receive(2, "#1 2 3");
    Receive(3, "#1 2 3 4 5 99999999999");
    Receive(8, "#1 2 3 4 5 6");
    EXPECT_EQ(controller.resultsCount.load(), 1);

    Receive(3, ">");
    EXPECT_EQ(gStationTable.players[2].state, kPlayerReadyToStart);
    Receive(3, "?");
    EXPECT_EQ(gStationTable.players[2].state, kPlayerReadyToPlay);
    Receive(8, "?");
}

// The winner ranks the race once every other player's results are in, or
// its station has gone: one that sent its results and quit at once does not
// stand for the last player's, still on their way.
TEST_F(ControllerTest, TheWinnerWaitsForEveryResultStillToCome)
{
    SeatPlayers(4);
    controller.resultsFrom = 0;
    controller.stations = {1, 2, 3, 4};
    Receive(3, "#49950 60000 0 49950 60000 0");
    Receive(4, "#51010 60000 0 51010 60000 0");
    EXPECT_TRUE(controller.awaitsResults(4, 2));
    controller.stations = {1, 2, 4};  // player 3 quit after sending its results
    EXPECT_TRUE(controller.awaitsResults(4, 2)) << "player 1's results are still to come";
    Receive(1, "#58110 60000 0 58110 60000 0");
    EXPECT_FALSE(controller.awaitsResults(4, 2));

    // A player that left without results is not waited for.
    controller.resultsFrom = 0;
    Receive(3, "#49950 60000 0 49950 60000 0");
    controller.stations = {2, 3};
    EXPECT_FALSE(controller.awaitsResults(4, 2));
}

// Stations leave once they sent their results, while the winner still waits
// for others': those results rank them among the finishers, as they crossed
// the line, and the note of whose results are in and how the station saw
// each pod cross follow the records the leaves move.
TEST_F(ControllerTest, StationsThatLeaveAfterSendingTheirResultsAreRankedByThem)
{
    WonRaceOfFour();
    controller.stations = {1, 2, 3, 4};
    Receive(2, "#49070 60000 0 49070 60000 0");
    Receive(3, "#51180 60000 0 51180 60000 0");
    controller.StationEvent(3, netkit::STATION_LEAVING);
    controller.stations = {1, 2, 4};
    // Player 4's record took the leaver's place, its results not in yet.
    EXPECT_TRUE(controller.awaitsResults(4, 1)) << "player 4 is still to send";
    Receive(4, "#50590 60000 0 50590 60000 0");
    EXPECT_FALSE(controller.awaitsResults(4, 1));
    controller.StationEvent(4, netkit::STATION_LEAVING);
    controller.StationEvent(2, netkit::STATION_LEAVING);
    controller.stations = {1};

    TNetworkManager::computeRaceRanking();
    EXPECT_EQ(Ranks(4), (std::vector<std::string>{"P1 48040", "P2 49070", "P4 50590", "P3 51180"}));
}

// A station's results and its leave travel apart: results that come after
// the leave land in the leaver's record, wherever the leave moved it, and
// rank it among the finishers. The winner waits a while for them (a second
// at most).
TEST_F(ControllerTest, ResultsThatComeAfterTheirStationsLeaveRankIt)
{
    WonRaceOfFour();
    Receive(3, "#51180 60000 0 51180 60000 0");
    Receive(4, "#50590 60000 0 50590 60000 0");
    controller.StationEvent(2, netkit::STATION_LEAVING);
    controller.stations = {1, 3, 4};
    EXPECT_TRUE(controller.awaitsResults(4, 1)) << "the leaver's results may still come";
    Receive(2, "#49070 60000 0 49070 60000 0");
    EXPECT_FALSE(controller.awaitsResults(4, 1));

    TNetworkManager::computeRaceRanking();
    EXPECT_EQ(Ranks(4), (std::vector<std::string>{"P1 48040", "P2 49070", "P4 50590", "P3 51180"}));

    // A leaver whose results were in is not waited for.
    controller.StationEvent(3, netkit::STATION_LEAVING);
    EXPECT_FALSE(controller.awaitsResults(4, 1));
}

// A leave after the ranking moves records the rank table points at: the
// ranks still name the players they ranked.
TEST_F(ControllerTest, ALeaveAfterTheRankingLeavesTheRanksNamingTheirPlayers)
{
    SeatPlayers(4);
    TNetRaceState& race = TNetworkManager::race;
    race.won = 1;
    race.stationsAtStart = 4;
    const int32_t times[] = {52000, 48000, 50000, 49000};
    for (int i = 0; i < 4; ++i) gStationTable.players[i].results[kResultPodTime] = times[i];
    controller.resultsFrom = 0xF;
    SeePodsCross({2, 4, 3, 1});
    TNetworkManager::computeRaceRanking();
    controller.StationEvent(2, netkit::STATION_LEAVING);
    controller.StationEvent(3, netkit::STATION_LEAVING);
    EXPECT_EQ(Ranks(4), (std::vector<std::string>{"P2 48000", "P4 49000", "P3 50000", "P1 52000"}));
}

TEST_F(ControllerTest, DesignsAndReadinessReachThePlayerList)
{
    Receive(5, "&\x02");
    EXPECT_EQ(gPlayerList.count, 0u) << "a station without a node only asks for an update";
    EXPECT_EQ(controller.updateNeeded.load(), 1u);

    Receive(5, "~a~b~c~d~e~");
    ASSERT_NE(gPlayerList.Find(5), nullptr);
    EXPECT_STREQ(gPlayerList.Find(5)->info.podDesign, "~a~b~c~d~e~");
    Receive(5, "~f~g~h~i~j~");
    EXPECT_EQ(gPlayerList.count, 1u);
    EXPECT_STREQ(gPlayerList.Find(5)->info.podDesign, "~f~g~h~i~j~");

    Receive(5, "&\x02");
    EXPECT_EQ(gPlayerList.Find(5)->info.state, kStationReadyToLoad);
    EXPECT_EQ(gPlayerList.Find(5)->info.team, 1);
    Receive(5, "_\x01");
    EXPECT_EQ(gPlayerList.Find(5)->info.team, 0);

    // A design longer than its field is cut.
    Receive(5, "~" + std::string(300, 'z') + "~");
    EXPECT_EQ(std::strlen(gPlayerList.Find(5)->info.podDesign), kPodDesignSize - 1);
}

TEST_F(ControllerTest, FlagFragsAndUnknownTypes)
{
    TNetworkManager::race.flagHolder = 3;
    Receive(2, "]");
    EXPECT_EQ(TNetworkManager::race.flagHolder.load(), 0u);
    Receive(2, Bytes({0xB2}));
    Receive(2, Bytes({0xB2}));
    EXPECT_EQ(TNetworkManager::race.fragCount.load(), 2u);

    controller.updateNeeded = 0;
    Receive(2, "A");
    Receive(2, "<\x03");
    Receive(2, Bytes({'+', 9}));
    EXPECT_EQ(controller.updateNeeded.load(), 0u);
    Receive(2, "@");
    EXPECT_EQ(controller.updateNeeded.load(), 1u);

    // A message without its zero ends at its size; an empty one is nothing.
    const char unended[] = {'!', '5'};
    controller.ReceiveMessages(1, sizeof unended, unended);
    EXPECT_EQ(controller.modeState.load(), 5);
    controller.ReceiveMessages(1, 0, "!9");
    controller.ReceiveMessages(1, 4, nullptr);
    EXPECT_EQ(controller.modeState.load(), 5);
}

TEST_F(ControllerTest, APlayersDesignSplitsIntoFiveNames)
{
    TNetworkManager::controller = nullptr;  // one station: player 1 only
    struct Case {
        const char* design;
        const char* names[kDesignNames];
    } cases[] = {
        {"~pod~script~attack~defence~speed~", {"pod", "script", "attack", "defence", "speed"}},
        {"~a~~c~~e~", {"a", "", "c", "", "e"}},
        {"~a~b", {"a", "", "", "", ""}},
        {"", {"", "", "", "", ""}},
        {"no tildes", {"", "", "", "", ""}},
    };
    for (const Case& c : cases) {
        CopyText(gStationTable.players[0].podDesign, kPodDesignSize, c.design);
        gStationTable.players[0].startPosition = 3;
        ASSERT_EQ(TNetworkManager::getPlayerDesign(1), 1) << c.design;
        for (int i = 0; i < kDesignNames; ++i) EXPECT_STREQ(TNetworkManager::designNames[i], c.names[i]) << c.design;
        EXPECT_EQ(TNetworkManager::designStartPosition, 3);
    }
    std::string longName = "~" + std::string(40, 'L') + "~b~c~d~e~";
    CopyText(gStationTable.players[0].podDesign, kPodDesignSize, longName.c_str());
    ASSERT_EQ(TNetworkManager::getPlayerDesign(1), 1);
    EXPECT_EQ(std::strlen(TNetworkManager::designNames[0]), kPlayerNameSize - 1);
    EXPECT_STREQ(TNetworkManager::designNames[1], "b");

    EXPECT_EQ(TNetworkManager::getPlayerDesign(2), 0) << "above the number of stations";
    EXPECT_EQ(TNetworkManager::getPlayerDesign(0), 0);
}

// A peer's pod design reaches the pod-creation script as the host passed it
// on: only plain names may become a model file and script identifiers, never
// a path or Lua text.
TEST_F(ControllerTest, APeersPodDesignBecomesAPodOnlyWhenItsNamesArePlain)
{
    struct Case {
        const char* design;
        bool plain;
    } cases[] = {
        {"~pod.dff~script~attack~defence~speed~", true},
        {"~../../save/x~script~attack~defence~speed~", false},
        {"~C:\\boot.ini~script~attack~defence~speed~", false},
        {"~pod.dff~x\")os.exit()--~attack~defence~speed~", false},
        {"~pod.dff~script~attack;evil~defence~speed~", false},
        {"~pod.dff~1st~attack~defence~speed~", false},
        {"~~script~attack~defence~speed~", false},
    };
    SeatPlayers(1);
    for (const Case& c : cases) {
        Receive(1, Bytes({'=', 1}) + c.design);
        TNetworkManager::controller = nullptr;  // one station: player 1 only
        TNetworkManager::initialised = 1;
        TNetPodDesign design{};
        const int found = NetworkGetPlayerDesign(1, &design);
        TNetworkManager::initialised = 0;
        TNetworkManager::controller = &controller;
        ASSERT_EQ(found, 1) << c.design;
        EXPECT_EQ(IsPlainPodDesign(design), c.plain) << c.design;
    }
}

namespace {
std::vector<std::string> gChatSeen;
void RecordChat(const char* text, int32_t local) { gChatSeen.push_back(std::string(text) + (local ? "+" : "")); }
}  // namespace

// Chat lines reach the game on the main thread, in order, when it runs the
// calls received since the last frame; a flood is bounded.
TEST_F(ControllerTest, ChatLinesWaitForTheMainThreadAndAFloodIsBounded)
{
    auto* previous = gChatLineHook;
    gChatLineHook = RecordChat;
    gChatSeen.clear();
    Receive(2, "\"hello");
    Receive(3, "\"" + std::string(400, 'w'));
    EXPECT_TRUE(gChatSeen.empty());
    controller.runDeferredCalls();
    ASSERT_EQ(gChatSeen.size(), 2u);
    EXPECT_EQ(gChatSeen[0], "hello");
    EXPECT_EQ(gChatSeen[1].size(), TNetGameController::kChatTextSize - 1);

    gChatSeen.clear();
    for (int i = 0; i < 100; ++i) Receive(2, "\"line" + std::to_string(i));
    controller.runDeferredCalls();
    ASSERT_EQ(gChatSeen.size(), TNetGameController::kMaxDeferredCalls);
    EXPECT_EQ(gChatSeen.back(), "line" + std::to_string(TNetGameController::kMaxDeferredCalls - 1));
    controller.runDeferredCalls();
    EXPECT_EQ(gChatSeen.size(), TNetGameController::kMaxDeferredCalls);
    gChatLineHook = previous;
}

// A player's death puts it out of the ranking of finishers; its resurrection,
// run on the main thread, brings it back. Only the player's own station may
// bring it back.
TEST_F(ControllerTest, AResurrectedPlayerIsNoLongerOut)
{
    SeatPlayers(3);
    gStationTable.players[1].out = 1;
    TNetworkManager::race.remotePods[1].lives = 0;
    Receive(3, Bytes({'+', 2}));
    Receive(9, Bytes({'+', 2}));
    controller.runDeferredCalls();
    EXPECT_EQ(gStationTable.players[1].out, 1) << "brought back by a station that does not own it";
    EXPECT_EQ(TNetworkManager::race.remotePods[1].lives, 0) << "a later death would not count";

    Receive(2, Bytes({'+', 2}));
    EXPECT_EQ(gStationTable.players[1].out, 1) << "before the main thread runs it";
    controller.runDeferredCalls();
    EXPECT_EQ(gStationTable.players[1].out, 0);
}
