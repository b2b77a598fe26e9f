// A remote pod's death (an event of its player object) and its resurrection
// (the station message "+") travel on different channels: under loss either
// may arrive first, or both in one frame. Whatever the order, the copy is out
// of the simulation exactly while its owner is dead, and its player is out of
// the ranking's finishers exactly then.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "../ControllerFixture.h"
#include "game/calls/NetPlay.h"
#include "RaceGameStandIn.h"
#include "netplay/NetRaceEvents.h"
#include "netplay/TNetworkManager.h"

using namespace netplay;
using Log = std::vector<std::string>;

namespace {

class PodLives : public netplaytest::ControllerTest {
protected:
    PodLives()
    {
        TNetworkManager::initialised = 1;
        TNetworkManager::localPlayerNumber = 1;
        TNetworkManager::race.buffers.Reset();
        std::fill(std::begin(TNetworkManager::race.remotePods), std::end(TNetworkManager::race.remotePods),
                  TNetRaceState::RemotePod{});
        std::snprintf(TNetworkManager::race.localEntityName, 16, "Player1");
        game.AddPod("Player1");
        copy = &game.AddPod("POD_NET2");
        SeatPlayers(2);
    }
    ~PodLives() override
    {
        TNetworkManager::initialised = 0;
        TNetworkManager::localPlayerNumber = 0;
    }

    void Death() { ReceiveGameEvent(2, kEventDeath, 2, 0); }
    void Resurrection() { Receive(2, std::string{'+', 2}); }
    // One race frame: the deferred messages, then the events.
    Log Frame()
    {
        TNetworkManager::processEvents();
        Log log;
        for (const std::string& line : game.TakeLog())
            if (line.rfind("ApplyNetState", 0) != 0) log.push_back(line);
        return log;
    }
    bool Out() const { return gStationTable.players[1].out != 0; }

    test::RaceGameStandIn game;
    test::FakeEntity* copy = nullptr;
};

TEST_F(PodLives, DeathThenResurrectionTakesTheCopyOutThenBringsItBack)
{
    Death();
    EXPECT_EQ(Frame(), (Log{"TakeOutPod POD_NET2", "KillPod POD_NET2"}));
    EXPECT_TRUE(copy->dead);
    EXPECT_TRUE(Out());
    Resurrection();
    EXPECT_EQ(Frame(), Log{"BringBackPod POD_NET2"});
    EXPECT_FALSE(copy->dead);
    EXPECT_FALSE(Out());
}

// The death arrives after the resurrection that answers it: the copy, back
// already, stays in the race, and so does its player.
TEST_F(PodLives, AResurrectionThatOvertookItsDeathKeepsTheCopyIn)
{
    Resurrection();
    Frame();
    Death();
    EXPECT_EQ(Frame(), Log{});
    EXPECT_FALSE(copy->dead);
    EXPECT_FALSE(Out());

    // Both in one frame, either way round.
    for (bool deathFirst : {true, false}) {
        if (deathFirst) Death();
        Resurrection();
        if (!deathFirst) Death();
        Frame();
        EXPECT_FALSE(copy->dead) << deathFirst;
        EXPECT_FALSE(Out()) << deathFirst;
    }

    // The next death is a death again: a resurrection answers one only.
    Resurrection();
    Frame();
    Resurrection();
    Frame();
    Death();
    Frame();
    Death();
    EXPECT_EQ(Frame(), (Log{"TakeOutPod POD_NET2", "KillPod POD_NET2"}));
    EXPECT_TRUE(copy->dead);
    EXPECT_TRUE(Out());
}

// A station whose race ended sends its results and then its player's death
// (the copy leaves the simulation): its results rank it among the finishers,
// so the death does not take it out of them.
TEST_F(PodLives, ADeathAfterThePlayersResultsLeavesItAFinisher)
{
    controller.resultsFrom = 0;
    Receive(2, "#49070 60000 0 49070 60000 0");
    Death();
    EXPECT_EQ(Frame(), (Log{"TakeOutPod POD_NET2", "KillPod POD_NET2"}));
    EXPECT_FALSE(Out());
}

// The death a station sends at its race's end may overtake its results (a
// lost message resent): a pod that finished in this station's view stays
// among the finishers, ranked by the results that follow. A pod that did not
// finish is still taken out by its death.
TEST_F(PodLives, ADeathThatOvertakesTheResultsOfAFinishedPodLeavesItAFinisher)
{
    game.AddPod("POD_NET3");
    SeatPlayers(3);
    TNetRaceState& race = TNetworkManager::race;
    race.won = 1;
    race.stationsAtStart = 3;
    controller.resultsFrom = 0;
    gStationTable.players[0].results[kResultPodTime] = 48830;
    copy->finished = true;
    Death();
    EXPECT_EQ(Frame(), (Log{"TakeOutPod POD_NET2", "KillPod POD_NET2"}));
    EXPECT_FALSE(Out());
    Receive(3, "#54470 60000 0 54470 60000 0");
    Receive(2, "#51840 60000 0 51840 60000 0");

    TNetworkManager::computeRaceRanking();
    EXPECT_EQ(Ranks(3), (std::vector<std::string>{"P1 48830", "P2 51840", "P3 54470"}));

    controller.resultsFrom = 0;
    ReceiveGameEvent(3, kEventDeath, 3, 0);
    Frame();
    EXPECT_EQ(gStationTable.players[2].out, 1) << "player 3's pod had not finished";
}

// A leave moves the last player's record into the leaver's slot: the death
// and the resurrection of that player still find its record, not the slot its
// number named at the start.
TEST_F(PodLives, ALeaveMovesTheRecordThatADeathAndAResurrectionFind)
{
    test::FakeEntity& third = game.AddPod("POD_NET3");
    SeatPlayers(3);
    for (int i = 0; i < 3; ++i) gStationTable.players[i].player = i + 1;
    TNetworkManager::race.raceRunning = 1;
    controller.StationEvent(2, netkit::STATION_LEAVING);
    TNetworkManager::race.raceRunning = 0;
    ASSERT_STREQ(gStationTable.players[1].name, "P3");
    ASSERT_EQ(gStationTable.players[2].out, 1) << "the leaver's record, last";
    gStationTable.players[2].out = 0;

    ReceiveGameEvent(3, kEventDeath, 3, 0);
    // The leaver's pod leaves the race as the frame begins.
    EXPECT_EQ(Frame(), (Log{"RemovePod POD_NET2", "NotifyTrack 1 POD_NET2", "TakeOutPod POD_NET3", "KillPod POD_NET3"}));
    EXPECT_EQ(gStationTable.players[1].out, 1) << "player 3 is out";
    EXPECT_EQ(gStationTable.players[2].out, 0) << "the leaver's record is not player 3's";
    Receive(3, std::string{'+', 3});
    EXPECT_EQ(Frame(), Log{"BringBackPod POD_NET3"});
    EXPECT_FALSE(third.dead);
    EXPECT_EQ(gStationTable.players[1].out, 0);

    // On player 3's own station, its pod's death marks the same record.
    TNetworkManager::localPlayerNumber = 3;
    NetworkMarkLocalPlayerDead();
    EXPECT_EQ(gStationTable.players[1].out, 1);
    EXPECT_EQ(gStationTable.players[2].out, 0);
    NetworkMarkLocalPlayerBack();
    EXPECT_EQ(gStationTable.players[1].out, 0);
}

// The pod of a station that left the game or failed leaves the race once,
// and the track hears of it; what the station sent before going finds no
// pod. A station that leaves between races takes nothing out of the next.
TEST_F(PodLives, APodWhoseStationWentLeavesTheRace)
{
    for (const uint32_t event : {netkit::STATION_LEAVING, netkit::STATION_FAILED}) {
        for (const bool racing : {true, false}) {
            game.AddPod("POD_NET2");
            SeatPlayers(2);
            for (int i = 0; i < 2; ++i) gStationTable.players[i].player = i + 1;
            TNetworkManager::race.raceRunning = racing ? 1 : 0;
            controller.StationEvent(2, event);
            if (!racing) {
                EXPECT_EQ(Frame(), Log{}) << event << ": between races";
                continue;
            }
            EXPECT_EQ(Frame(), (Log{"RemovePod POD_NET2", "NotifyTrack 1 POD_NET2"})) << event;
            EXPECT_TRUE(Out()) << event;
            Death();
            EXPECT_EQ(Frame(), Log{}) << event;
        }
    }
    TNetworkManager::race.raceRunning = 0;
}

// A station whose race ends while this one races on (its player gave it up)
// sends its results, then its player's death: the pod that no one drives any
// more leaves this race once, as a departed station's does, whichever of the
// two comes first. A pod that finished here, or whose race stopped with this
// station's, stays to be ranked; and results that a frame of the race they
// belong to does not see take nothing out of another.
TEST_F(PodLives, APodWhoseStationsRaceIsOverLeavesTheRaceStillRacedHere)
{
    const Log leaves = {"RemovePod POD_NET2", "NotifyTrack 1 POD_NET2"};
    struct Case {
        const char* what;
        std::function<void()> before, after;  // the results come between the two
        Log frame;                             // what the next frame does
    };
    const auto none = [] {};
    const Case cases[] = {
        {"given up", none, none, leaves},
        {"its death first",
         [this] {
             Death();
             EXPECT_EQ(Frame(), (Log{"TakeOutPod POD_NET2", "KillPod POD_NET2"}));
         },
         none, leaves},
        {"finished here", [this] { copy->finished = copy->stopped = true; }, none, {}},
        {"this station stopped its race", [this] { copy->stopped = true; }, none, {}},
        {"this station's race ended", [this] { game.gameState = 1; }, none, {}},
        {"no race begun", [] { TNetworkManager::race.raceRunning = 0; }, none, {}},
        {"the next race begun", none, [this] { controller.resultsFrom = 0; }, {}},
    };
    for (const Case& c : cases) {
        copy = &game.AddPod("POD_NET2");
        game.gameState = 2;
        controller.resultsFrom = 0;
        TNetworkManager::race.remotePods[1] = {};
        TNetworkManager::race.raceRunning = 1;
        c.before();
        Receive(2, "#6170 6170 0 6170 6170 0");
        c.after();
        EXPECT_EQ(Frame(), c.frame) << c.what;
        if (c.frame.empty()) continue;
        Death();
        EXPECT_EQ(Frame(), Log{}) << c.what << ": the death finds no pod";
    }
    TNetworkManager::race.raceRunning = 0;
}

// A new race starts with every copy alive and no resurrection owed.
TEST_F(PodLives, EndGameForgetsTheBalance)
{
    Resurrection();
    Frame();
    endGame();
    Death();
    EXPECT_EQ(Frame(), (Log{"TakeOutPod POD_NET2", "KillPod POD_NET2"}));
}

}  // namespace
