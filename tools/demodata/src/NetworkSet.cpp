#include "demodata/NetworkSet.h"

#include "Mesh.h"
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

std::vector<TMgrRecord> NetworkTrackObjects()
{
    const TrackShape& t = kTrackShape;
    const Station line = TrackStations()[size_t(t.startStation)];
    std::vector<TMgrRecord> records;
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

std::string NetworkModeScript()
{
    return Lines({
        "-- The network game mode: races the track of the game's current race.",
        "Network = {}",
        "function Network.Init(o)",
        "  local track = getSomyRaceName()",
        "  if track == nil or track == \"\" then track = \"" + std::string(kNetworkTrack) + "\" end",
        "  StartRace(track)",
        "end",
        "function Network.Update(o)",
        "end",
        "function Network.End(o)",
        "end",
    });
}

std::string NetworkTrackScript(bool quitAfterResults)
{
    const std::string laps = std::to_string(kNetworkLaps);
    std::vector<std::string> lines = {
        "-- " + std::string(kNetworkTrack) + " in a network solo game: " + laps +
            " laps; a station stops when its own pod has",
        "-- done them, and once every station has stopped the first pod wins.",
        std::string(kNetworkTrack) + "luaS = {}",
        "local class = " + std::string(kNetworkTrack) + "luaS",
        "function class.Init(o)",
        "  SetNbLap(" + laps + ")",
        "  o.stopped = 0",
        "  o.ended = 0",
        "end",
        "function class.Update(o)",
        "  if o.stopped == 0 and GetPodCurrentLap(\"Player1\") >= " + laps + " then",
        "    o.stopped = 1",
        "    StopRace()",
        "  end",
        "end",
        "function class.Notify(o, event, param)",
        "  if event ~= 4 or o.ended == 1 then return end",
        "  o.ended = 1",
        "  if GetPodRank(\"Player1\") == 1 then WinRace() else LooseRace() end",
    };
    if (quitAfterResults) {
        lines.insert(lines.end(), {
            "  local more = getFirstResult()",
            "  local rank = 1",
            "  while more == 1 do",
            "    print(\"NETRACE result rank=\" .. rank .. \" name=\" .. getResultPlayerName() .. \" time=\" .. "
            "getResultTime())",
            "    rank = rank + 1",
            "    more = getNextResult()",
            "  end",
            "  QuitGame()",
        });
    }
    lines.insert(lines.end(), {"end", "function class.End(o)", "end"});
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    return text;
}

std::string NetworkLobbyScript(NetRole role, int stations, const std::string& player)
{
    const std::string name = LuaName(player.empty() ? (role == NetRole::Host ? "Host" : "Guest") : player);
    const std::string pod = "  CreatePodPlayer(\"Player1\", \"vul.dff\", \"vul\", 1, \"Module01\", \"Module02\", \"Module03\")";
    std::vector<std::string> lines = {
        "-- The unattended network lobby, run as the start-up mode's script.",
        "Arcade = {}",
        "function Arcade.Init(o)",
        "  initNetwork()",
    };
    if (role == NetRole::Host) {
        lines.insert(lines.end(), {
            "  setNetRaces(0, -1, -1, -1, -1)",
            "  if createGame(\"Demo race\", \"" + std::to_string(stations) +
                "\", \"\", \"ARCADE\", \"SOLO\", \"LAN\", \"5\", \"0\", \"0\", \"1\") ~= 1 then",
            "    print(\"NETRACE failed create\")",
            "    QuitGame()",
            "    return",
            "  end",
            pod,
            "  clientReadyToPlay()",
            "  while getNetNbConnectedPlayers() < " + std::to_string(stations) + " or playersReady() ~= 1 do",
            "    if mustLeaveNetGame() == 1 then break end",
            "  end",
        });
    } else {
        lines.insert(lines.end(), {
            "  while getFirstGame(\"ALL\", \"ALL\", \"LAN\", 0) ~= 1 do",
            "  end",
            "  if joinGame(0, \"" + name + "\", \"\", \"\") ~= 1 then",
            "    print(\"NETRACE failed join\")",
            "    QuitGame()",
            "    return",
            "  end",
            pod,
            "  clientReadyToPlay()",
            "  while masterReadyToRegister() ~= 1 do",
            "  end",
        });
    }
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
    const std::string folder = std::string("CIRCUITS\\") + kNetworkTrack + "\\";
    data.AddText("network.ini", NetworkIniText());
    data.AddText("SCRIPTS\\Network.lua", NetworkModeScript());
    data.Add(folder + kNetworkTrack + "mgrAS.MGR", mgr::ListBytes(NetworkTrackObjects()));
    data.AddText(folder + kNetworkTrack + "luaS.lua", NetworkTrackScript(options.netRole != NetRole::None));
    if (options.netRole != NetRole::None)
        data.AddText("SCRIPTS\\Arcade.lua", NetworkLobbyScript(options.netRole, options.netStations, options.netPlayer));
}

}  // namespace demo
