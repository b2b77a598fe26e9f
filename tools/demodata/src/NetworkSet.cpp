/*
 * Adds what a network race needs to the data set: a wider start grid, the network settings, pod
 * scripts under the network suffix and, depending on the role, generated Lua. A host or guest gets
 * a lobby script whose Init waits until the stations are together and then starts the race. The
 * track script is extended to print the results, close the network and quit when that race ends.
 * Player name and password pass through one filter before they enter the Lua text.
 */
#include "demodata/NetworkSet.h"

#include "Mesh.h"
#include "demodata/PodScripts.h"
#include "demodata/Scripts.h"
#include "demodata/Track.h"
#include "demodata/TrackLayout.h"
#include "mgrwriter/MgrWriter.h"

namespace demo {

namespace {

// Where every network game of the demo races.
constexpr const char* kNetworkTrack = "DEMO1";

// Names become Lua string literals: only letters, digits, spaces and a few
// signs pass, so a player name can never end the literal.
std::string LuaName(const std::string& text)
{
    // Characters outside the set are dropped, not replaced, and the cut to 15 comes after the
    // filtering: a name such as A"B becomes AB.
    std::string name;
    for (char c : text)
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == ' ' || c == '_' ||
            c == '-')
            name += c;
    return name.substr(0, 15);
}

// The lines of a script with the game's CR LF endings.
std::string Lines(std::initializer_list<std::string_view> lines)
{
    std::string text;
    for (std::string_view line : lines) {
        text += line;
        text += "\r\n";
    }
    return text;
}

}  // namespace

// Takes the ordinary track objects, replaces their start places with the network grid and keeps
// the other records in their order behind it.
std::vector<TMgrRecord> NetworkTrackObjects()
{
    const TrackShape& t = kTrackShape;
    const Station line = TrackStations()[size_t(t.startStation)];
    std::vector<TMgrRecord> records;
    // The last start place found serves as the template, so fields not overwritten below, the
    // heading among them, carry over to each new place.
    TMgrRecord model{};
    for (const TMgrRecord& record : TrackObjects()) {
        if (record.kind == kMgrStartPlace)
            model = record;
        else
            records.push_back(record);
    }
    // Eight places staggered from side to side, 3 m apart along the straight
    // (6 m on each side), so that the last still stands clear of the curve;
    // each keeps the Arcade grid's heading.
    std::vector<TMgrRecord> places;
    for (int n = 1; n <= kNetworkStartPlaces; ++n) {
        // Place 1 stands 4 m behind the line and place 8 stands 4 + 3 * 7 = 25 m behind it. Odd
        // places take the negative side and even ones the positive, each at 45 per cent of the
        // road's half width from the centre.
        const float back = 4.0f + 3.0f * float(n - 1), side = (n % 2 ? -1.0f : 1.0f) * t.roadHalfWidth * 0.45f;
        TMgrRecord place = model;
        const RwVector3 at = line.centre - line.forward * back + line.out * side + RwVector3{0, 1, 0};
        place.position = at;
        place.startNumber = n;
        places.push_back(place);
    }
    places.insert(places.end(), records.begin(), records.end());
    return places;
}

std::string NetworkIniText()
{
    return Lines({"# kolvanta3 demo: the meta server of Internet games and the join time-out (ms)",
                  "META_SERVER_IP 127.0.0.1", "META_SERVER_PORT 5555", "GZ_TIMEOUT 10000"});
}

std::string UnattendedTrackScript(const std::string& trackScript)
{
    // This prefix names the Lua table of the track's class. The appended code reads its Init and
    // End while loading, so it must come after the script that defines them.
    const std::string track = std::string(kNetworkTrack) + "luaS";
    // EndRace is wrapped inside Init, after the track's own Init has run. The ended flag is read
    // before the wrapped call, which may change it, and "ending" is set before it too, so an End
    // that runs during the call does not report as well. A later EndRace on an ended race just
    // passes through.
    return trackScript + Lines({
        "",
        "-- The unattended race: once GlobalTracks has ended the race (and the",
        "-- results have gone round), print them and quit. A race that ends from",
        "-- outside (the host left the game, and with it network play) ends the",
        "-- track without GlobalTracks: print what this station has and quit too,",
        "-- once only, though GlobalTracks may still end the race after it.",
        "local reported = false",
        "-- The host's leaving ends the race of every station still in the game,",
        "-- before a station whose own end is still to come has recorded and sent",
        "-- its results: the host stays until it is alone, or for a bounded number",
        "-- of looks (the others' leaving reaches it on the network's threads).",
        "local kHostWaitLooks = 20000000",
        "local function WaitForTheOthersToLeave()",
        "    if isGameMaster() ~= 1 then return end",
        "    local looks = 0",
        "    while getNetNbConnectedPlayers() > 1 and looks < kHostWaitLooks do",
        "        looks = looks + 1",
        "    end",
        "end",
        "local function PrintResultsAndQuit()",
        "    if reported then return end",
        "    reported = true",
        "    local rank = 1",
        "    local more = getFirstResult()",
        "    while more == 1 do",
        "        print(\"NETRACE result rank=\" .. rank .. \" time=\" .. getResultTime() .. \" name=\" .. getResultPlayerName())",
        "        rank = rank + 1",
        "        more = getNextResult()",
        "    end",
        "    -- Leave the session before the program ends, so that no thread of",
        "    -- the networking kit outlives it.",
        "    WaitForTheOthersToLeave()",
        "    terminateNetworkGame()",
        "    terminateNetwork()",
        "    QuitGame()",
        "end",
        "local initTrack = " + track + ".Init",
        "local endTrack = " + track + ".End",
        "local ending = false",
        "function " + track + ".Init(o)",
        "    initTrack(o)",
        "    local endRace = GlobalTracks.EndRace",
        "    GlobalTracks.EndRace = function(g)",
        "        local first = g.ended ~= 1",
        "        if first then",
        "            ending = true",
        "        end",
        "        endRace(g)",
        "        if first then",
        "            PrintResultsAndQuit()",
        "        end",
        "    end",
        "end",
        "function " + track + ".End(o)",
        "    endTrack(o)",
        "    if not ending then",
        "        ending = true",
        "        PrintResultsAndQuit()",
        "    end",
        "end",
    });
}

std::string NetworkLobbyScript(NetRole role, int stations, const std::string& player, const std::string& password)
{
    // The role's default stands in only for an empty player name, and it is chosen before the
    // filter runs.
    const std::string name = LuaName(player.empty() ? (role == NetRole::Host ? "Host" : "Guest") : player);
    // The game keeps at most 9 characters of a password.
    const std::string secret = LuaName(password).substr(0, 9);
    const std::string pod = "  CreatePodPlayer(\"Player1\", \"vul.dff\", \"vul\", 1, \"Module01\", \"Module02\", \"Module03\")";
    std::vector<std::string> lines = {
        "-- The unattended network lobby, run as the start-up mode's script.",
        "Arcade = {}",
        "function Arcade.Init(o)",
        "  SetPlayerName(\"" + name + "\")",
        "  initNetwork()",
    };
    // A lobby that could not create or join the game says so and ends the
    // program; else the player's pod is made and the station is ready.
    const auto giveUpOrCreatePod = [&](const std::string& what) {
        // The caller's last line must be an open "if ... then": these lines fill its body and
        // close it. The return has to be the last statement before "end", as Lua requires. The pod
        // and the ready signal follow outside the block, so only a station that is in the game
        // reaches them.
        lines.insert(lines.end(), {"    print(\"NETRACE failed " + what + "\")", "    terminateNetwork()",
                                   "    QuitGame()", "    return", "  end", pod, "  clientReadyToPlay()"});
    };
    if (role == NetRole::Host) {
        lines.insert(lines.end(), {
            "  setNetRaces(0, -1, -1, -1, -1)",
            "  if createGame(\"Demo race\", \"" + std::to_string(stations) +
                "\", \"" + secret + "\", \"ARCADE\", \"SOLO\", \"LAN\", \"5\", \"0\", \"0\", \"1\") ~= 1 then",
        });
        giveUpOrCreatePod("create");
        // The host holds here until enough players are connected and all report ready; with
        // stations at 2 it waits while fewer than 2 are connected. A demand to leave the game
        // breaks the wait.
        lines.insert(lines.end(), {
            "  while getNetNbConnectedPlayers() < " + std::to_string(stations) + " or playersReady() ~= 1 do",
            "    if mustLeaveNetGame() == 1 then break end",
            "  end",
        });
    } else {
        // The inner loop looks for a game without a limit, so a guest may start before its host.
        // Only the join itself is limited, to three attempts.
        lines.insert(lines.end(), {
            "  -- A join whose messages are lost gives up: list and try again, as a",
            "  -- player would.",
            "  local joined = 0",
            "  for attempt = 1, 3 do",
            "    while getFirstGame(\"ALL\", \"ALL\", \"LAN\", 0) ~= 1 do",
            "    end",
            "    joined = joinGame(0, \"" + name + "\", \"" + secret + "\", \"\")",
            "    if joined == 1 then break end",
            "  end",
            "  if joined ~= 1 then",
        });
        giveUpOrCreatePod("join");
        // The guest is already in the game and ready; it now waits for the master before going on
        // to the shared ending.
        lines.insert(lines.end(), {
            "  while masterReadyToRegister() ~= 1 do",
            "  end",
        });
    }
    // Both roles share this ending, which also closes the Init function opened at the top. The
    // empty End completes the class.
    lines.insert(lines.end(), {
        "  print(\"NETRACE start stations=\" .. getNetNbConnectedPlayers())",
        "  StartModeNetASOLO()",
        "end",
        "function Arcade.End(o)",
        "end",
    });
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    return text;
}

void AddNetworkSet(DataSet& data, const Options& options)
{
    // The track name serves as both folder and file prefix, giving for example
    // CIRCUITS\DEMO1\DEMO1mgrAS.MGR.
    const std::string folder = std::string("CIRCUITS\\") + kNetworkTrack + "\\";
    data.AddText("network.ini", NetworkIniText());
    data.Add(folder + kNetworkTrack + "mgrAS.MGR", mgr::ListBytes(NetworkTrackObjects()));
    // A network Arcade solo race (game state 7) asks each pod for its script
    // with the suffix "AD": the Arcade script's body under that class name.
    for (const PodSpec& pod : kPods) data.AddText(PodScriptPath(pod, "AD"), PodScript(pod, "AD"));
    // The committed scripts come later and leave these alone.
    if (options.netRole != NetRole::None && options.netRole != NetRole::Menu)
        data.AddText("SCRIPTS\\Arcade.lua",
                     NetworkLobbyScript(options.netRole, options.netStations, options.netPlayer, options.netPassword));
    // The network race's laps, in a plain set's race from the menus as in
    // the unattended ones.
    const std::string trackScript = folder + kNetworkTrack + "luaS.lua";
    // With laps at 3 this is the line DEMO1luaS.kLaps = 3; at zero or below it is empty and the
    // script keeps its own count. It goes behind the script's text, since the table must exist
    // before the assignment and the later value wins.
    const std::string laps =
        options.laps > 0 ? std::string(kNetworkTrack) + "luaS.kLaps = " + std::to_string(options.laps) + "\r\n" : "";
    // Only the network track's script is touched. Each role other than None, Menu included, gets
    // the reporting code; without a role the script is added only when a lap count is set. The
    // extra line break there keeps the laps off the script's last line, while the reporting code
    // already ends with one.
    for (const CommittedScript& script : CommittedScripts()) {
        if (trackScript != script.path) continue;
        if (options.netRole != NetRole::None)
            data.AddText(trackScript, UnattendedTrackScript(script.text) + laps);
        else if (!laps.empty())
            data.AddText(trackScript, std::string(script.text) + "\r\n" + laps);
    }
}

}  // namespace demo
