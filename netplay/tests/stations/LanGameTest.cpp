// Stations finding, joining and leaving a game on the local network.
#include <algorithm>

#include "StationRig.h"

using namespace netplaytest;

namespace {

std::string Line(NodeProcess& station, const std::string& command, const std::string& answer)
{
    return station.Ask(command, answer);
}

// Starts a station, names its player and brings network play up.
NodeProcess& Player(StationRig& rig, const std::string& name, int machine = 0)
{
    NodeProcess& station = rig.Start(name, machine);
    EXPECT_EQ(Field(Line(station, "init", "INIT"), "ok"), "1") << name;
    Line(station, "name " + name, "NAMED");
    return station;
}

// Lists the LAN's games until one shows up (the first probe may race the host).
std::string ListUntilFound(NodeProcess& station)
{
    std::string games;
    for (int attempt = 0; attempt < 5; ++attempt) {
        games = Line(station, "list lan", "GAMES");
        if (Field(games, "n") != "0") break;
    }
    return games;
}

void HostFourStations(StationRig& rig, int machines)
{
    const auto machineOf = [&](int i) { return machines ? i % machines : 0; };
    NodeProcess& host = Player(rig, "Hosty", machineOf(0));
    ASSERT_EQ(Line(host, "create Race1 4 pw", "CREATED"), "CREATED ok=1 station=1");

    NodeProcess& ada = Player(rig, "Ada", machineOf(1));
    const std::string games = ListUntilFound(ada);
    ASSERT_EQ(Field(games, "n"), "1") << games;
    EXPECT_EQ(Field(games, "list").substr(0, 22), "Race1:1:1:1/4:Hosty:0.") << games;

    // A wrong password is refused; the station can try again.
    EXPECT_EQ(Line(ada, "join 0 nope", "JOINED"), "JOINED result=0 station=0 initialised=1");
    ListUntilFound(ada);
    EXPECT_EQ(Line(ada, "join 0 pw", "JOINED"), "JOINED result=1 station=2 initialised=1");

    NodeProcess& bob = Player(rig, "Bob", machineOf(2));
    ListUntilFound(bob);
    EXPECT_EQ(Line(bob, "join 0 pw", "JOINED"), "JOINED result=1 station=3 initialised=1");
    NodeProcess& cyd = Player(rig, "Cyd", machineOf(3));
    ListUntilFound(cyd);
    EXPECT_EQ(Line(cyd, "join 0 pw", "JOINED"), "JOINED result=1 station=4 initialised=1");

    // Every station knows every other's station object; the host knows each
    // player's pod design.
    for (NodeProcess* station : {&host, &ada, &bob, &cyd}) {
        EXPECT_EQ(Line(*station, "wait players 4 10000", "WAITED"), "WAITED players ok=1");
        const std::string players = Line(*station, "players", "PLAYERS");
        for (const char* name : {":Hosty:", ":Ada:", ":Bob:", ":Cyd:"})
            EXPECT_NE(players.find(name), std::string::npos) << players;
        // Each station masters one station object and holds the others' duplicas.
        EXPECT_EQ(Line(*station, "objects", "OBJECTS").substr(0, 26), "OBJECTS own=1 duplicas=3 g");
    }
    Line(ada, "design podA scriptA m1 m2 m3", "DESIGNED");
    Line(cyd, "design podC scriptC m4 m5 m6", "DESIGNED");
    std::string players;
    for (int i = 0; i < 100; ++i) {
        players = Line(host, "players", "PLAYERS");
        if (players.find("~podC~") != std::string::npos && players.find("~podA~") != std::string::npos) break;
        usleep(50000);
    }
    EXPECT_NE(players.find("2:Ada:0:2:~podA~scriptA~m1~m2~m3~"), std::string::npos) << players;
    EXPECT_NE(players.find("4:Cyd:0:2:~podC~scriptC~m4~m5~m6~"), std::string::npos) << players;

    // The host seats the stations in the order they joined, and its record
    // counts them.
    EXPECT_EQ(Field(Line(host, "table", "TABLE"), "ids"), "1,2,3,4,0,0,0,0");
    EXPECT_EQ(Field(Line(host, "record", "RECORD"), "players"), "4/4");
    EXPECT_EQ(Field(Line(cyd, "record", "RECORD"), "slots"), "3,1") << "the joined game's races";

    // A fifth player finds the game full.
    NodeProcess& dee = Player(rig, "Dee", machineOf(0));
    const std::string full = ListUntilFound(dee);
    EXPECT_NE(full.find(":4/4:"), std::string::npos) << full;
    EXPECT_EQ(Field(Line(dee, "join 0 pw", "JOINED"), "result"), "0");

    // A leaver's slot goes to the last player, and the record counts it out.
    bob.CloseInput();
    EXPECT_TRUE(bob.WaitExit(std::chrono::seconds(20)));
    std::string table;
    for (int i = 0; i < 200; ++i) {
        table = Line(host, "table", "TABLE");
        if (Field(table, "count") == "3") break;
        usleep(50000);
    }
    EXPECT_EQ(Field(table, "ids"), "1,2,4,0,0,0,0,0") << table;
    EXPECT_EQ(Field(Line(host, "record", "RECORD"), "players"), "3/4");

    // The host leaving sends everybody away.
    EXPECT_EQ(Line(host, "leave", "LEFT"), "LEFT initialised=0");
    EXPECT_EQ(Line(ada, "wait quit 10000", "WAITED"), "WAITED quit ok=1");
    EXPECT_EQ(Line(cyd, "wait quit 10000", "WAITED"), "WAITED quit ok=1");
}

}  // namespace

TEST(LanGame, FourStationsOnOneMachineListJoinShareDesignsAndLeave)
{
    NETPLAY_RIG(rig, 0);
    HostFourStations(rig, 0);
}

TEST(LanGame, FourMachinesOnABridge)
{
    NETPLAY_RIG(rig, 4);
    HostFourStations(rig, 4);
}

// Stations that end their program through the game's shutdown with network
// play still running, a joiner first, then the host before the last joiner:
// each ends network play and exits cleanly (no kit thread outlives the
// program's statics).
TEST(LanGame, StationsEndingTheProgramInAGameEndNetworkPlayAndExitCleanly)
{
    NETPLAY_RIG(rig, 0);
    NodeProcess& host = Player(rig, "Hosty");
    ASSERT_EQ(Line(host, "create Race1 4 -", "CREATED"), "CREATED ok=1 station=1");
    std::vector<NodeProcess*> joiners;
    for (const char* name : {"Ada", "Bob"}) {
        NodeProcess& station = Player(rig, name);
        ListUntilFound(station);
        ASSERT_EQ(Field(Line(station, "join 0 -", "JOINED"), "result"), "1") << name;
        joiners.push_back(&station);
    }
    Line(host, "wait players 3 15000", "WAITED");
    for (NodeProcess* station : {joiners[0], &host, joiners[1]}) {
        EXPECT_EQ(Line(*station, "exit", "BYE"), "BYE initialised=0");
        ASSERT_TRUE(station->WaitExit(std::chrono::seconds(20)));
        EXPECT_EQ(station->ExitCode(), 0);
    }
}
