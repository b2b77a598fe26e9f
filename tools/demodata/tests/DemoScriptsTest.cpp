// The committed scripts and the pods' scripts made from their template: each
// compiles as Lua 5.1, defines the class its file is named after (the effect
// descriptions, which run while an effect is built, define none), and calls
// only functions that exist once the game's bound functions and the set's
// scripts are in place; a copy cut short is refused.
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>
#include <vector>

#include "LuaChunks.h"
#include "demodata/PodScripts.h"
#include "demodata/Scripts.h"
#include "lua.hpp"
#include "script/host/ScriptPackage.h"

namespace {

// The class a script file defines: its file name without ".lua".
std::string ClassOf(const std::string& path)
{
    const size_t slash = path.rfind('\\');
    const std::string file = slash == std::string::npos ? path : path.substr(slash + 1);
    return file.substr(0, file.size() - 4);
}

// The start-up scripts define functions and values, not a class.
bool IsStartUpScript(const std::string& path)
{
    return path == "SCRIPTS\\Global.lua" || path == "SCRIPTS\\Full_scripts.lua";
}

// The effect descriptions under SFX\ are sequences of calls, run only while
// the effect they describe is built.
bool IsDescription(const std::string& path) { return path.rfind("SFX\\", 0) == 0; }

struct Script {
    std::string path;
    std::string text;
};

// The committed scripts in path order, then each pod's Arcade and network
// scripts, which call only the game's bound functions.
std::vector<Script> Scripts()
{
    std::vector<Script> scripts;
    for (const demo::CommittedScript& s : demo::CommittedScripts()) scripts.push_back({s.path, s.text});
    for (const demo::PodSpec& pod : demo::kPods)
        for (const char* suffix : {"A", "AD"}) scripts.push_back({demo::PodScriptPath(pod, suffix), demo::PodScript(pod, suffix)});
    return scripts;
}

int Open(lua_State* L)
{
    luaL_openlibs(L);
    OpenScriptPackage(L);
    return 0;
}

TEST(DemoScripts, EachDefinesItsClassAndCallsOnlyFunctionsThatExist)
{
    lua_State* L = luaL_newstate();
    ASSERT_NE(L, nullptr);
    ASSERT_EQ(lua_cpcall(L, Open, nullptr), 0);
    ASSERT_FALSE(demo::CommittedScripts().empty());
    const std::vector<Script> scripts = Scripts();
    for (const Script& s : scripts) {
        const std::string& text = s.text;
        ASSERT_EQ(luaL_loadbuffer(L, text.data(), text.size(), s.path.c_str()), 0) << lua_tostring(L, -1);
        if (IsDescription(s.path)) {
            lua_pop(L, 1);
            continue;
        }
        ASSERT_EQ(lua_pcall(L, 0, 0, 0), 0) << lua_tostring(L, -1);
        if (IsStartUpScript(s.path)) continue;
        lua_getglobal(L, ClassOf(s.path).c_str());
        EXPECT_TRUE(lua_istable(L, -1)) << s.path;
        lua_pop(L, 1);
    }
    // Calls of global names (not methods, fields or definitions) outside the
    // comments all resolve.
    const std::regex call(R"((^|[^.:\w])([A-Za-z_]\w*)\s*\()");
    const std::set<std::string> keywords = {"function", "if", "while", "and", "or", "not", "return", "elseif", "until"};
    const std::regex comment("--[^\n]*");
    for (const Script& s : scripts) {
        const std::string text = std::regex_replace(s.text, comment, "");
        for (auto m = std::sregex_iterator(text.begin(), text.end(), call); m != std::sregex_iterator(); ++m) {
            const std::string name = (*m)[2];
            // clone is the script host's own, defined once the start-up scripts have run.
            if (keywords.count(name) || name == "clone") continue;
            if (m->position(2) >= 9 && text.compare(size_t(m->position(2)) - 9, 9, "function ") == 0) continue;
            lua_getglobal(L, name.c_str());
            EXPECT_TRUE(lua_isfunction(L, -1)) << s.path << " calls " << name;
            lua_pop(L, 1);
        }
    }
    CloseScriptPackage(L);
    lua_close(L);
}

TEST(DemoScripts, ACopyCutBeforeItsLastEndIsRefused)
{
    lua_State* L = luaL_newstate();
    for (const Script& s : Scripts()) {
        if (IsDescription(s.path)) continue;
        const std::string& text = s.text;
        const size_t last = text.rfind("end");
        ASSERT_NE(last, std::string::npos) << s.path;
        EXPECT_NE(luaL_loadbuffer(L, text.data(), last, s.path.c_str()), 0) << s.path;
        lua_settop(L, 0);
    }
    lua_close(L);
}

// The Arcade mode's race start in the race, with the game's functions it
// calls as stubs: a race of computer pods alone (the race benchmark's) has no
// player 1, and GetNamePlayer1 answers nil there.
TEST(DemoScripts, TheArcadeRaceStartsWithOrWithoutAPlayer)
{
    std::string arcade;
    for (const demo::CommittedScript& s : demo::CommittedScripts())
        if (std::string(s.path) == "SCRIPTS\\Arcade.lua") arcade = s.text;
    ASSERT_FALSE(arcade.empty());
    const struct {
        const char* player;
        const char* printed;
    } cases[] = {{"'Player1'", "race start: Player1 on the grid, 3 laps"},
                 {"nil", "race start: no player on the grid, 3 laps"}};
    for (const auto& c : cases) {
        const std::string stubs = std::string("printed = ''\n"
                                              "ARCADE_MODE = 1 RaceLaps = 3\n"
                                              "function GetPartGame() return ARCADE_MODE end\n"
                                              "function GetGameState() return 3 end\n"
                                              "function PrintDebug(text) printed = text end\n"
                                              "function GetNamePlayer1() return ") +
                                  c.player + " end\n";
        EXPECT_EQ(demotest::RunLuaChunks({stubs, arcade, "Arcade.Update({}) return printed"}), c.printed) << c.player;
    }
}

// The Arcade page lays its track and pod lists again on every visit: the
// track and pod the player chose before are still chosen, with the garage
// lists kept as the game keeps them (a cleared list keeps its cursor) and
// the page's drawing and sounds as stubs.
TEST(DemoScripts, TheArcadePageKeepsTheTrackAndPodLastChosen)
{
    std::string scripts;
    for (const demo::CommittedScript& s : demo::CommittedScripts()) {
        const std::string path = s.path;
        if (path == "SCRIPTS\\Full_scripts.lua" || path == "INTERFACES\\menu_arcade.lua")
            scripts += s.text + std::string("\n");
    }
    const std::string garage =
        "function clone(t) local c = {} for k, v in pairs(t) do c[k] = v end return c end\n"
        "function ChargeSon() end function JoueFluxMusique() end\n"
        "function GetGlobalVariable() return 1 end function SetGlobalVariable() end\n"
        "local lists = { track = { n = 0, at = 0, names = {} }, pod = { n = 0, at = 0, names = {} } }\n"
        "local function add(l, name) for i = 1, l.n do if l.names[i] == name then return 1 end end\n"
        "  l.n = l.n + 1 l.names[l.n] = name return 1 end\n"
        "function ClearTrack() lists.track.n = 0 end function ClearPod() lists.pod.n = 0 end\n"
        "function AddTrack(m, name) return add(lists.track, name) end\n"
        "function AddCompletePod(m, name) return add(lists.pod, name) end\n"
        "function SetTrackAvailable() end function SetPodAvailable() end\n"
        "function InitTrackIt() lists.track.at = 0 end function InitPodIt() lists.pod.at = 0 end\n"
        "function NextTrack() lists.track.at = (lists.track.at + 1) % lists.track.n end\n"
        "function NextPod() lists.pod.at = (lists.pod.at + 1) % lists.pod.n end\n"
        "function GetUsedTrackName() return lists.track.names[lists.track.at + 1] end\n"
        "function GetUsedPodName() return lists.pod.names[lists.pod.at + 1] end\n";
    EXPECT_EQ(demotest::RunLuaChunks({garage, scripts,
                                      "menu_arcade.Init({}) NextTrack() NextPod() menu_arcade.Init({})\n"
                                      "return GetUsedTrackName() .. ' ' .. GetUsedPodName()"}),
              "DEMO2 kra");
}

// The race's watch (GlobalTracks.Watch, four times a second) over pods driven
// along a straight road at steady speeds, with the game's functions it calls
// as stubs: which pods it puts back at which second of the race. A pod put
// back is taken off the road and races on from further along by the next
// check. A pod turned across the road and pushed by another creeps on at a
// few km/h; its distances to the track's fixed points move all the while.
// The race's pause counts for nothing.
TEST(DemoScripts, TheRaceWatchPutsBackPodsThatStandOrCreep)
{
    std::string global;
    for (const demo::CommittedScript& s : demo::CommittedScripts())
        if (std::string(s.path) == "CIRCUITS\\GlobalTracks.lua") global = s.text;
    ASSERT_FALSE(global.empty());
    const std::string stubs = R"lua(
        pods, order, log, globals = {}, {}, '', {}
        marks = {circuit_entier = {x = 0, y = -100}, check_1 = {x = 400, y = 0}}
        -- A pod at kmh, or from second `from` on after racing at 120 km/h.
        function Pod(name, x, y, kmh, rank, player, from)
            pods[name] = {x = x, y = y, kmh = kmh, rank = rank, player = player, from = from or 0}
            table.insert(order, name)
        end
        function SetGlobalVariable(name, value) globals[name] = value end
        function GetGlobalVariable(name) return globals[name] or -1 end
        function SetRaceCamera() end
        function SetColorIG() end
        function SelectEntityInTrigger() return 1 end
        function GetFirstSelectedEntity() cursor = 1 return order[1] end
        function GetNextSelectedEntity() cursor = cursor + 1 return order[cursor] end
        function GetPodCurrentLap(name) return pods[name] and 0 or -1 end
        function GetPodRank(name) return pods[name].rank end
        function GetSpeed(name) return pods[name].speed end
        function IsAPlayer(name) return pods[name].player end
        function DistanceEntityToEntity(a, b)
            local p, q = pods[a], pods[b] or marks[b]
            return math.sqrt((p.x - q.x) ^ 2 + (p.y - q.y) ^ 2)
        end
        function SignalCrash(name)
            log = log .. ' ' .. tick .. ':' .. name
            pods[name].crashed = true
        end
    )lua";
    const std::string race = R"lua(
        local o = {}
        GlobalTracks.Init(o)
        local step = GlobalTracks.kWatchSeconds
        for t = 1, 12 / step do
            tick = t * step
            globals.RacePaused = (paused and tick > paused[1] and tick <= paused[2]) and 1 or 0
            for _, name in ipairs(order) do
                local pod = pods[name]
                if pod.crashed then pod.x, pod.kmh, pod.from, pod.crashed = pod.x + 100, 120, 0, nil end
                pod.speed = tick < pod.from and 120 or pod.kmh
                pod.x = pod.x + pod.speed / 3.6 * step
            end
            GlobalTracks.Watch(o)
        end
        return log
    )lua";
    const struct {
        const char* what;
        const char* setup;
        const char* putBack;
    } cases[] = {
        {"racing", "Pod('IA1', 0, 0, 120, 1, 0)", ""},
        {"standing", "Pod('IA1', 0, 0, 0, 1, 0)", " 4.25:IA1"},
        {"the player standing", "Pod('Player1', 0, 0, 0, 1, 1)", " 4.25:Player1"},
        {"creeping, pushed across the road", "Pod('IA1', 0, 0, 8, 1, 0, 3)", " 6:IA1"},
        // Setting off as slowly as a loaded machine may show it.
        {"creeping from the start", "Pod('IA1', 0, 0, 30, 1, 0)", ""},
        {"the player creeping", "Pod('Player1', 0, 0, 20, 1, 1, 3)", ""},
        {"creeping in a network race", "RaceNetwork = 1 Pod('IA1', 0, 0, 8, 1, 0, 3)", ""},
        // The one in front first; the one behind gets its four seconds again.
        {"two locked together", "Pod('IA1', 0, 0, 8, 2, 0, 3) Pod('IA2', 4, 1, 8, 1, 0, 3)", " 6:IA2 10.25:IA1"},
        {"two stuck apart", "Pod('IA1', 0, 0, 8, 2, 0, 3) Pod('IA2', 200, 0, 0, 1, 0, 3)", " 6:IA2 6:IA1"},
        // Paused from the first second to the third.
        {"standing through a pause", "paused = {1, 3} Pod('IA1', 0, 0, 0, 1, 0)", " 6.25:IA1"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(demotest::RunLuaChunks({stubs, global, c.setup, race}), c.putBack) << c.what;
}

}  // namespace
