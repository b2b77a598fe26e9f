// The demo set's network game: the network solo object list of DEMO1, the
// scripts of the network mode, the track and the unattended lobby, and the
// unattended network variant's settings.
#include <gtest/gtest.h>

#include <lua5.1/lua.hpp>

#include <algorithm>
#include <set>

#include "DemoFixture.h"
#include "LuaChunks.h"
#include "demodata/NetworkSet.h"
#include "demodata/Track.h"
#include "demodata/TrackLayout.h"
#include "game/entity/TObjectList.h"

namespace {

using demotest::Bytes;
using demotest::DemoSet;
using demotest::FileOf;

std::vector<TMgrRecord> ReadList(const Bytes& bytes)
{
    std::vector<TMgrRecord> records;
    if (bytes.size() < 4) return records;
    const int32_t count = int32_t(bytes[0] | bytes[1] << 8 | bytes[2] << 16 | uint32_t(bytes[3]) << 24);
    for (int32_t i = 0; i < count && 4 + size_t(i + 1) * kMgrRecordBytes <= bytes.size(); ++i)
        records.push_back(ParseMgrRecord(bytes.data() + 4 + size_t(i) * kMgrRecordBytes));
    return records;
}

std::string Text(const char* path)
{
    const Bytes& bytes = FileOf(path);
    return std::string(bytes.begin(), bytes.end());
}

// "" when Lua 5.1 compiles the text, else its message.
std::string CompileError(const std::string& text)
{
    lua_State* state = luaL_newstate();
    std::string error;
    if (luaL_loadbuffer(state, text.data(), text.size(), "script") != 0) error = lua_tostring(state, -1);
    lua_close(state);
    return error;
}

demo::DataSet BuildNet(demo::NetRole role, const std::string& player = "")
{
    demo::Options options;
    options.netRole = role;
    options.netStations = 4;
    options.netPlayer = player;
    demo::DataSet set;
    std::string error;
    EXPECT_TRUE(demo::BuildDataSet(options, &set, &error)) << error;
    return set;
}

std::string TextIn(const demo::DataSet& set, const char* path)
{
    const demo::DataFile* file = set.Find(path);
    EXPECT_NE(file, nullptr) << path;
    return file ? std::string(file->bytes.begin(), file->bytes.end()) : "";
}

TEST(DemoNetwork, TheSoloListHasAStartPlaceForEachPlayerOnTheStraightAndTheArcadeCheckpoints)
{
    const std::vector<TMgrRecord> records = ReadList(FileOf("CIRCUITS\\DEMO1\\DEMO1mgrAS.MGR"));
    const demo::TrackShape& t = demo::kTrackShape;
    const float straightStart = -t.straight / 2, lineX = straightStart + t.straight * float(t.startStation) /
                                                                          float(t.intervalsPerStraight);
    std::set<int> numbers;
    std::vector<TMgrRecord> checkpoints;
    for (const TMgrRecord& r : records) {
        if (r.kind != kMgrStartPlace) {
            checkpoints.push_back(r);
            continue;
        }
        numbers.insert(r.startNumber);
        // Behind the line on the first straight, a pod's length clear of the curve, on the road.
        EXPECT_GT(r.position.x, straightStart + 3) << r.startNumber;
        EXPECT_LT(r.position.x, lineX) << r.startNumber;
        EXPECT_LT(std::abs(r.position.z + t.radius), t.roadHalfWidth) << r.startNumber;
    }
    EXPECT_EQ(numbers, (std::set<int>{1, 2, 3, 4, 5, 6, 7, 8}));
    std::vector<TMgrRecord> arcade;
    for (const TMgrRecord& r : ReadList(FileOf("CIRCUITS\\DEMO1\\DEMO1mgrA.MGR")))
        if (r.kind != kMgrStartPlace) arcade.push_back(r);
    ASSERT_EQ(checkpoints.size(), arcade.size());
    for (size_t i = 0; i < arcade.size(); ++i) EXPECT_STREQ(checkpoints[i].name, arcade[i].name);
}

TEST(DemoNetwork, EveryScriptCompilesAndNamesItsClass)
{
    const demo::DataSet host = BuildNet(demo::NetRole::Host), join = BuildNet(demo::NetRole::Join);
    struct Script {
        const demo::DataSet* set;
        const char* path;
        const char* defines;
        const char* calls;
    } const scripts[] = {
        {&DemoSet(), "SCRIPTS\\Network.lua", "Network = {}", "StartRace("},
        {&DemoSet(), "CIRCUITS\\DEMO1\\DEMO1luaS.lua", "DEMO1luaS = {}", "SetNbLap("},
        {&host, "CIRCUITS\\DEMO1\\DEMO1luaS.lua", "DEMO1luaS = {}", "QuitGame()"},
        {&host, "SCRIPTS\\Arcade.lua", "Arcade = {}", "createGame("},
        {&join, "SCRIPTS\\Arcade.lua", "Arcade = {}", "joinGame("},
    };
    for (const Script& s : scripts) {
        const std::string text = TextIn(*s.set, s.path);
        EXPECT_EQ(CompileError(text), "") << s.path;
        EXPECT_NE(text.find(s.defines), std::string::npos) << s.path;
        EXPECT_NE(text.find(s.calls), std::string::npos) << s.path;
    }
    // Only the unattended variant quits after the results, and its report
    // follows GlobalTracks' end of the race.
    EXPECT_EQ(Text("CIRCUITS\\DEMO1\\DEMO1luaS.lua").find("QuitGame"), std::string::npos);
    EXPECT_NE(TextIn(join, "CIRCUITS\\DEMO1\\DEMO1luaS.lua").find("GlobalTracks.EndRace = function"), std::string::npos);
    if (const demo::DataFile* arcade = DemoSet().Find("SCRIPTS\\Arcade.lua")) {
        EXPECT_EQ(std::string(arcade->bytes.begin(), arcade->bytes.end()).find("initNetwork"), std::string::npos);
    }
}

// The network track script run in a state of its own, with the game's
// functions it calls recording the calls: what the `steps` chunk made it call.
std::string TrackScriptCalls(const std::string& script, const std::string& steps)
{
    const std::string stubs =
        "calls = {}\n"
        "local function record(text) table.insert(calls, text) end\n"
        "function GetNamePlayer1() return 'Player2' end\n"
        "function StartClockTrack(seconds, number) record('clock ' .. number) end\n"
        "function ResurectEntity(name) record('back ' .. name) end\n"
        "function sendResurrect() record('sent') end\n"
        "function SetNbLap() end function setRespawnDelay() end\n"
        "function JoueFluxMusique() end function StoppeFluxMusique() end\n"
        "function getFirstResult() return 0 end\n"
        "function terminateNetworkGame() end function terminateNetwork() end\n"
        "function isGameMaster() return 0 end function getNetNbConnectedPlayers() return 1 end\n"
        "function QuitGame() record('quit') end\n"
        "GlobalTracks = { EndRace = function() end }\n";
    return demotest::RunLuaChunks({stubs, script, steps + "\nreturn table.concat(calls, ',')"});
}

TEST(DemoNetwork, TheStationsPodComesBackFromADeathInTheRaceButNotOnceTheRaceIsOver)
{
    const demo::DataSet join = BuildNet(demo::NetRole::Join);
    // The unattended variant also quits when the track ends.
    const struct {
        std::string script;
        const char* atEnd;
    } variants[] = {{Text("CIRCUITS\\DEMO1\\DEMO1luaS.lua"), "clock 1"},
                    {TextIn(join, "CIRCUITS\\DEMO1\\DEMO1luaS.lua"), "clock 1,quit"}};
    for (const auto& [script, atEnd] : variants) {
        // Another pod's death is its own station's business.
        EXPECT_EQ(TrackScriptCalls(script, "local o = {} DEMO1luaS.Init(o)\n"
                                           "DEMO1luaS.Notify(o, 1, { name = 'POD_NET3' })"),
                  "");
        EXPECT_EQ(TrackScriptCalls(script, "local o = {} DEMO1luaS.Init(o)\n"
                                           "DEMO1luaS.Notify(o, 1, { name = 'Player2' }) DEMO1luaS.Clock(o, 1)"),
                  "clock 1,back Player2,sent");
        // The race's end puts a losing station's pod out: no respawn, nor one
        // whose clock ran when the race ended.
        EXPECT_EQ(TrackScriptCalls(script, "local o = {} DEMO1luaS.Init(o)\n"
                                           "DEMO1luaS.Notify(o, 1, { name = 'Player2' }) DEMO1luaS.End(o)\n"
                                           "DEMO1luaS.Clock(o, 1) DEMO1luaS.Notify(o, 1, { name = 'Player2' })"),
                  atEnd);
    }
}

// The unattended station quits once its race is over, whether GlobalTracks
// ended it or the track ended without it (the host left, ending the game),
// and once only: GlobalTracks' own end may still come after the track's.
TEST(DemoNetwork, TheUnattendedStationQuitsOnceHoweverItsRaceEnded)
{
    const std::string script = TextIn(BuildNet(demo::NetRole::Join), "CIRCUITS\\DEMO1\\DEMO1luaS.lua");
    EXPECT_EQ(TrackScriptCalls(script, "local o = {} DEMO1luaS.Init(o)\n"
                                       "GlobalTracks.EndRace({}) DEMO1luaS.End(o) GlobalTracks.EndRace({ ended = 1 })"),
              "quit");
    EXPECT_EQ(TrackScriptCalls(script, "local o = {} DEMO1luaS.Init(o) DEMO1luaS.End(o) DEMO1luaS.End(o)"), "quit");
    EXPECT_EQ(TrackScriptCalls(script, "local o = {} DEMO1luaS.Init(o) DEMO1luaS.End(o) GlobalTracks.EndRace({})"),
              "quit");
    EXPECT_EQ(TrackScriptCalls(script, "local o = {} DEMO1luaS.Init(o)"), "");
}

// The host leaves the game only once the others have left it (its leaving
// ends the race of any still in it), or after a bounded wait; a joiner leaves
// at once.
TEST(DemoNetwork, TheUnattendedHostLeavesLast)
{
    const std::string script = TextIn(BuildNet(demo::NetRole::Host), "CIRCUITS\\DEMO1\\DEMO1luaS.lua");
    const std::string stations = "local left = {4, 3, 3, 2, 1}\n"
                                 "function getNetNbConnectedPlayers() return left[1] end\n"
                                 "function terminateNetworkGame() table.insert(calls, 'leave with ' .. left[1]) end\n"
                                 "local look = getNetNbConnectedPlayers\n"
                                 "getNetNbConnectedPlayers = function()\n"
                                 "  local n = look() if #left > 1 then table.remove(left, 1) end return n end\n";
    const std::string end = "local o = {} DEMO1luaS.Init(o) GlobalTracks.EndRace({})";
    EXPECT_EQ(TrackScriptCalls(script, stations + "function isGameMaster() return 1 end\n" + end),
              "leave with 1,quit");
    EXPECT_EQ(TrackScriptCalls(script, stations + end), "leave with 4,quit");
    // A station that never leaves holds the host for a while, not for ever.
    EXPECT_EQ(TrackScriptCalls(script, "function isGameMaster() return 1 end\n"
                                       "function getNetNbConnectedPlayers() return 2 end\n" + end),
              "quit");
}

TEST(DemoNetwork, EachPodHasItsNetworkSoloScriptUnderTheSuffixTheRaceAsksFor)
{
    for (const char* pod : {"vul", "kra", "zil"}) {
        const std::string p = pod, arcade = Text(("PODS\\" + p + "\\" + p + "A.lua").c_str());
        const std::string network = Text(("PODS\\" + p + "\\" + p + "AD.lua").c_str());
        EXPECT_EQ(CompileError(network), "") << pod;
        EXPECT_NE(network.find(p + "AD = {}"), std::string::npos) << pod;
        EXPECT_NE(network.find("function " + p + "AD.Init(o)"), std::string::npos) << pod;
        // Only the class's name differs.
        std::string back = network;
        for (size_t at = 0; (at = back.find(p + "AD", at)) != std::string::npos; at += p.size() + 1)
            back.erase(at + p.size() + 1, 1);
        EXPECT_EQ(back, arcade) << pod;
        EXPECT_EQ(network.find(p + "A."), std::string::npos) << pod;
    }
}

TEST(DemoNetwork, APlayerNameCannotLeaveItsStringInTheLobby)
{
    const std::string lobby = demo::NetworkLobbyScript(demo::NetRole::Join, 2, "Eve\") QuitGame() --\"");
    EXPECT_EQ(CompileError(lobby), "");
    EXPECT_NE(lobby.find("joinGame(0, \"Eve QuitGame --\""), std::string::npos) << lobby;
}

TEST(DemoNetwork, TheUnattendedVariantStartsWithoutMenusWithComputerPilots)
{
    const demo::DataSet host = BuildNet(demo::NetRole::Host);
    const std::string ini = TextIn(host, "Game.ini");
    for (const char* line : {"StartInterface 0\r\n", "PlayerIA 1\r\n", "NoVideo 1\r\n"})
        EXPECT_NE(ini.find(line), std::string::npos) << line;
    // The host waits for the number of stations it was built for.
    EXPECT_NE(TextIn(host, "SCRIPTS\\Arcade.lua").find("getNetNbConnectedPlayers() < 4"), std::string::npos);
}

TEST(DemoNetwork, TheMenuVariantShowsTheMenusWithAComputerPilotAndQuitsAfterTheResults)
{
    const demo::DataSet menu = BuildNet(demo::NetRole::Menu);
    const std::string ini = TextIn(menu, "Game.ini");
    for (const char* line : {"StartInterface 1\r\n", "PlayerIA 1\r\n", "NoVideo 1\r\n"})
        EXPECT_NE(ini.find(line), std::string::npos) << line;
    // The player's own start-up script, no lobby: the network page joins.
    EXPECT_EQ(TextIn(menu, "SCRIPTS\\Arcade.lua"), Text("SCRIPTS\\Arcade.lua"));
    EXPECT_NE(TextIn(menu, "CIRCUITS\\DEMO1\\DEMO1luaS.lua").find("QuitGame()"), std::string::npos);
}

// demodata --laps N sets the network race's laps in every set: a plain set's
// race from the menus, the menu variant's and the unattended stations'.
TEST(DemoNetwork, TheNetworkRaceRunsTheLapsTheSetWasGiven)
{
    for (demo::NetRole role : {demo::NetRole::None, demo::NetRole::Menu, demo::NetRole::Host}) {
        demo::Options options;
        options.netRole = role;
        options.netStations = 2;
        options.laps = 1;
        demo::DataSet set;
        std::string error;
        ASSERT_TRUE(demo::BuildDataSet(options, &set, &error)) << error;
        EXPECT_EQ(demotest::RunLuaChunks({TextIn(set, "CIRCUITS\\DEMO1\\DEMO1luaS.lua"), "return DEMO1luaS.kLaps"}), "1")
            << int(role);
    }
    EXPECT_EQ(demotest::RunLuaChunks({Text("CIRCUITS\\DEMO1\\DEMO1luaS.lua"), "return DEMO1luaS.kLaps"}), "3");
}

// GlobalTracks' end of the race with the race functions as stubs that log
// their calls: two pods, the local one ranked `rank` when the race stopped.
std::string EndOfRace(bool network, int rank, const char* steps)
{
    const std::string stubs = R"(
        log = ""
        local function Log(text) log = log .. text .. ";" end
        function StopRace() Log("StopRace") end
        function WinRace() Log("WinRace") end
        function LooseRace() Log("LooseRace") end
        function SetRaceCamera() end
        function SetColorIG() end
        function StartClockTrackGlobal(seconds, number) Log("clock" .. number) end
        function GetNamePlayer1() return "Player1" end
        function IsPod(name) return 1 end
        function GetPodRank(name) return rank end
        pods, laps = {"Player1", "POD_NET2"}, {}
        local selected = 0
        function SelectEntityInTrigger() selected = 0 return 1 end
        function GetFirstSelectedEntity() selected = 1 return pods[1] end
        function GetNextSelectedEntity() selected = selected + 1 return pods[selected] end
        function GetPodCurrentLap(name) return laps[name] or 3 end
        function SetGlobalVariable(name, value) end
        now, pausedMs = 0, 0
        function CurrentSystemTime() return now end
        function RaceTimeMs() return now - pausedMs end
    )";
    lua_State* state = luaL_newstate();
    luaL_openlibs(state);
    const std::string text = stubs + Text("CIRCUITS\\GlobalTracks.lua") + "\nrank = " + std::to_string(rank) +
                             "\nRaceLaps = 3\nRaceNetwork = " + (network ? "1" : "nil") +
                             "\no = {}\nGlobalTracks.Init(o)\n" + steps;
    std::string result;
    if (luaL_dostring(state, text.c_str()) != 0) {
        result = std::string("error: ") + lua_tostring(state, -1);
    } else {
        lua_getglobal(state, "log");
        result = lua_tostring(state, -1);
    }
    lua_close(state);
    return result;
}

// A station whose race is over in its view (every pod finished) stops it and
// waits; the race ends, won or lost from the rank the pod finished with, once
// every station has stopped (event 4), and for good after the longest wait.
// Alone, the station ends at once as before.
TEST(DemoNetwork, TheStationsEndTheRaceTogetherOnceEveryStationHasStopped)
{
    const struct {
        bool network;
        int rank;
        const char* steps;
        const char* log;
    } cases[] = {
        {true, 1, "GlobalTracks.Notify(o, 0)", "clock3;StopRace;"},
        {true, 1, "GlobalTracks.Notify(o, 0) GlobalTracks.Notify(o, 0) GlobalTracks.Notify(o, 4)",
         "clock3;StopRace;clock4;"},
        {true, 1, "GlobalTracks.Notify(o, 0) GlobalTracks.Notify(o, 4) GlobalTracks.Clock(o, 4)",
         "clock3;StopRace;clock4;WinRace;"},
        {true, 2, "GlobalTracks.Notify(o, 0) GlobalTracks.Notify(o, 4) GlobalTracks.Clock(o, 4)",
         "clock3;StopRace;clock4;LooseRace;"},
        {true, 1, "GlobalTracks.Notify(o, 0) GlobalTracks.Clock(o, 3) GlobalTracks.Clock(o, 4)",
         "clock3;StopRace;WinRace;"},
        {true, 1, "GlobalTracks.Clock(o, 1) GlobalTracks.Notify(o, 4) GlobalTracks.Clock(o, 4)",
         "clock3;StopRace;clock4;WinRace;"},
        {false, 1, "GlobalTracks.Notify(o, 0) GlobalTracks.Notify(o, 4)", "StopRace;WinRace;"},
        // A pod still racing but out of the whole-track trigger (`pods` is
        // what the trigger holds) does not let the others' finish end the
        // race; a pod that no longer exists (no lap) does not hold it.
        {true, 1, "laps.POD_NET2 = 2 GlobalTracks.Notify(o, 0) pods = {'Player1'} GlobalTracks.Notify(o, 0)", "clock1;"},
        {true, 1, "laps.POD_NET2 = 2 GlobalTracks.Notify(o, 0) pods = {'Player1'} laps.POD_NET2 = -1 GlobalTracks.Notify(o, 0)",
         "clock1;clock3;StopRace;"},
        // A pod that leaves the race (event 1) after the player's finish: a
        // death leaves it to finish or not; its station leaving the game took
        // it off the track, and the player's station, left alone, is over.
        {true, 1, "laps.POD_NET2 = 2 GlobalTracks.Notify(o, 0) GlobalTracks.Notify(o, 1)", "clock1;"},
        {true, 1, "laps.POD_NET2 = 2 GlobalTracks.Notify(o, 0) pods = {'Player1'} laps.POD_NET2 = -1 GlobalTracks.Notify(o, 1)",
         "clock1;clock3;StopRace;"},
        {false, 2, "GlobalTracks.Clock(o, 1)", "StopRace;LooseRace;"},
        // The grace is of the race's time: a pause of 10 s in it, which the
        // clock counted, is waited again. One station's pause does not hold
        // the others' race.
        {false, 1,
         "laps.POD_NET2 = 2 GlobalTracks.Notify(o, 0) now = 60001 pausedMs = 10000 GlobalTracks.Clock(o, 1) "
         "now = 70000 GlobalTracks.Clock(o, 1)",
         "clock1;clock1;StopRace;WinRace;"},
        {true, 1, "laps.POD_NET2 = 2 GlobalTracks.Notify(o, 0) now = 60001 pausedMs = 10000 GlobalTracks.Clock(o, 1)",
         "clock1;clock3;StopRace;"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(EndOfRace(c.network, c.rank, c.steps), c.log) << c.network << " " << c.rank << " " << c.steps;
}

}  // namespace
