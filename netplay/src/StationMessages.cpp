// The stations' text messages: what each received one does, and the pod
// designs the stations send to the host.
#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "game/core/Trace.h"
#include "game/main/RaceLog.h"
#include "game/track/TTrack.h"
#include "netplay/NetRaceGame.h"
#include "netplay/TNetGameController.h"
#include "netplay/TNetworkManager.h"
#include "script/calls/NetGame.h"

namespace netplay {

namespace {

// A player number byte that names an entry of the table.
bool IsPlayer(uint32_t player) { return player >= 1 && player <= kMaxPlayers; }

// Reads a decimal number that fits an int32; false for anything else.
bool ReadNumber(const char*& text, int32_t& value)
{
    char* end = nullptr;
    errno = 0;
    const long long read = std::strtoll(text, &end, 10);
    if (end == text || errno != 0 || read < INT32_MIN || read > INT32_MAX) return false;
    value = static_cast<int32_t>(read);
    text = end;
    return true;
}

// The pod of a player who is out of the race for good (its station left the
// game or failed, or ended its race while this one races on) leaves the race
// and the road: nothing moves it any more, and standing there it would hold
// the pods behind it and be put back on the road again and again. The track
// hears of it as of a death, and finds that pod gone.
void RemovePlayersPod(uint32_t player, const char* why)
{
    TNetRaceGame& game = *NetRaceGame();
    char name[16];
    std::snprintf(name, sizeof name, "POD_NET%u", player);
    TNetRaceGame::Entity pod = game.HasRace() ? game.FindPod(name) : nullptr;
    if (!pod) return;
    TraceInfo("%s leaves the race: %s", name, why);
    game.RemovePod(pod);
    game.NotifyTrack(1, name);
}

// A station's race ends before this one's only when its player gave it up
// (or the station stopped waiting for this one, or lost its host): every
// other end waits until every station has stopped, this one too. Its pod,
// which no one drives any more, leaves this race while it still races here;
// one that finished here, or stopped with this station's race, stays to be
// ranked where it is. The results that say so are of this race: a new race
// forgets them.
void RemoveEndedPlayersPod(uint32_t player)
{
    constexpr uint8_t kMenus = 1;
    TNetRaceGame& game = *NetRaceGame();
    if (!game.HasRace() || game.GameState() == kMenus) return;
    {
        std::lock_guard lock(NetLock());
        const int record = PlayerRecord(player);
        const TNetGameController* c = TNetworkManager::controller;
        if (record < 0 || !c || !c->hasResults(uint32_t(record) + 1)) return;
    }
    char name[16];
    std::snprintf(name, sizeof name, "POD_NET%u", player);
    TNetRaceGame::Entity pod = game.FindPod(name);
    if (!pod || game.PodFinished(pod) || game.PodRaceStopped(pod)) return;
    RemovePlayersPod(player, "its station's race is over");
}

}  // namespace

void TNetGameController::ReceiveMessages(uint32_t sender, uint32_t size, const void* data)
{
    if (!data || size == 0) return;
    // The message ends at its zero, or at its size when it has none.
    const auto* bytes = static_cast<const uint8_t*>(data);
    const size_t length = strnlen(static_cast<const char*>(data), size);
    if (length == 0) return;
    char text[1024];
    const size_t kept = length < sizeof text ? length : sizeof text - 1;
    std::memcpy(text, bytes, kept);
    text[kept] = '\0';
    const char* payload = text + 1;
    const size_t payloadLength = kept - 1;
    const auto byteAt = [&](size_t i) -> uint32_t { return i < payloadLength ? static_cast<uint8_t>(payload[i]) : 0; };
    const int station = static_cast<int>(sender);
    const bool fromHost = sender == hostStationID();
    const uint8_t type = static_cast<uint8_t>(text[0]);

    // Orders only the host gives.
    if ((type == '!' || type == '*' || type == ':' || type == '=' || type == '$') && !fromHost) {
        TraceError("message '%c' from station %d ignored: only the host sends it", type, station);
        return;
    }

    switch (type) {
    case '!': {
        const char* cursor = payload;
        int32_t state = 0;
        if (!ReadNumber(cursor, state)) {
            TraceError("bad start message from station %d", station);
            return;
        }
        modeState = state;
        startReceived = 1;
        break;
    }
    case '"':
        deferCall(type, 0, payload);
        break;
    case '#': {
        int32_t values[6];
        const char* cursor = payload;
        for (int32_t& value : values)
            if (!ReadNumber(cursor, value)) {
                TraceError("bad results from station %d", station);
                return;
            }
        // The slot, its record and the note of its results in one step: a
        // leave moves records between slots. A station's results may come
        // after its leave: they were sent before it, and rank its player.
        std::unique_lock lock(NetLock());
        const int record = stationRecord(sender);
        if (record < 0) {
            TraceError("FATAL NETWORK ERROR: STATION %d NOT REGISTERED AS A PLAYER", station);
            return;
        }
        const uint32_t player = uint32_t(record) + 1;
        const int32_t racer = gStationTable.players[record].player;
        if (outByLeave.test(sender & 0xFF)) {
            gStationTable.players[record].out = 0;
            outByLeave.reset(sender & 0xFF);
        }
        TraceInfo("player %d results: %d %d %d %d %d %d", static_cast<int>(player), values[0], values[1], values[2],
                  values[3], values[4], values[5]);
        int32_t* results = gStationTable.players[player - 1].results;
        results[kResultPodTime] = values[0];
        results[kResultNetTime] = values[1];
        results[kResultFrags] = values[2];
        results[kResultTotalPodTime] = values[3];
        results[kResultTotalNetTime] = values[4];
        results[kResultTotalFrags] = values[5];
        resultsFrom |= 1u << (player - 1);
        ++resultsCount;
        lock.unlock();
        // Its race is over: its pod may have to leave this one, on the main
        // thread.
        if (TNetworkManager::race.raceRunning.load())
            deferCall(type, uint8_t(racer >= 1 && racer <= kMaxPlayers ? racer : int32_t(player)), "");
        break;
    }
    case '$':
        TraceInfo("Emergency quit requested");
        emergencyQuit = 1;
        break;
    case '&': {
        if (byteAt(0) == 0) return;
        const int32_t team = static_cast<int32_t>(byteAt(0)) - 1;
        TraceInfo("station %d (team %d): ready to load the network game", station, team);
        {
            std::lock_guard lock(NetLock());
            if (TNetPlayerNode* node = gPlayerList.Find(sender)) {
                node->info.state = kStationReadyToLoad;
                node->info.team = team;
            } else {
                TraceError("FATAL ERROR: station %d without configuration ready to load the game", station);
            }
        }
        updateNeeded = 1;
        break;
    }
    case '*': {
        const uint32_t player = byteAt(0);
        const uint32_t position = byteAt(1);
        if (!IsPlayer(player) || position == 0) {
            TraceError("bad player configuration from station %d", station);
            return;
        }
        TraceInfo("station %d: player config received", station);
        TNetworkManager::localPlayerNumber = player;
        std::lock_guard lock(NetLock());
        TNetPlayerInfo& record = gStationTable.players[player - 1];
        CopyText(record.podDesign, sizeof record.podDesign, payload + 2);
        record.startPosition = static_cast<int32_t>(position);
        record.rank = 0;
        record.player = static_cast<int32_t>(player);
        break;
    }
    case '+': {
        // A station brings back its own player only (whose record a leave
        // may have moved to another slot).
        const uint32_t player = byteAt(0);
        if (!IsPlayer(player)) return;
        bool own;
        {
            std::lock_guard lock(NetLock());
            const int record = PlayerRecord(player);
            own = record >= 0 && record + 1 == int(getStationPlayer(sender));
        }
        if (!own) {
            TraceError("resurrection of player %d from station %d ignored: not its player", static_cast<int>(player),
                       station);
            return;
        }
        deferCall(type, static_cast<uint8_t>(player), "");
        break;
    }
    case ':': {
        const uint32_t player = byteAt(0);
        const uint32_t source = byteAt(1);
        const uint32_t team = byteAt(2);
        const uint32_t position = byteAt(3);
        if (!IsPlayer(player) || source == 0 || team == 0 || position == 0) {
            TraceError("bad player information from station %d", station);
            return;
        }
        TraceInfo("station %d: infos about %d received", station, static_cast<int>(player));
        std::lock_guard lock(NetLock());
        TNetPlayerInfo& record = gStationTable.players[player - 1];
        record.team = static_cast<int32_t>(team) - 1;
        record.startPosition = static_cast<int32_t>(position);
        CopyText(record.name, sizeof record.name, payload + 4);
        record.state = kPlayerInfoReceived;
        record.rank = 0;
        record.player = static_cast<int32_t>(player);
        record.results[kResultFrags] = 0;
        record.results[kResultPodTime] = 0;
        record.results[kResultNetTime] = 0;
        TraceInfo("  name : %s\n  player = %d\n source = %d\n  team = %d\n  starting pos = %d", record.name,
                  static_cast<int>(player), static_cast<int>(source), record.team, record.startPosition);
        gStationTable.stationIDs[player - 1] = source;
        break;
    }
    case '<':
        TraceInfo("Killing entity POD_NET%c", static_cast<char>(byteAt(0) + '0'));
        break;
    case '=': {
        const uint32_t player = byteAt(0);
        if (!IsPlayer(player)) {
            TraceError("bad player design from station %d", station);
            return;
        }
        TraceInfo("station %d: player %d design received", station, static_cast<int>(player));
        std::lock_guard lock(NetLock());
        TNetPlayerInfo& record = gStationTable.players[player - 1];
        CopyText(record.podDesign, sizeof record.podDesign, payload + 1);
        break;
    }
    case '>':
    case '?': {
        const uint32_t player = getStationPlayer(sender);
        TraceInfo(type == '>' ? "station %d (player %d): ready to start game" : "station %d (player %d): ready to play",
                  station, static_cast<int>(player));
        if (!IsPlayer(player)) return;
        std::lock_guard lock(NetLock());
        gStationTable.players[player - 1].state = type == '>' ? kPlayerReadyToStart : kPlayerReadyToPlay;
        break;
    }
    case '@':
        updateNeeded = 1;
        break;
    case '[': {
        const std::vector<uint32_t> stations = sessionStations();
        recordRaceStop(sender);
        const uint32_t player = getStationPlayer(sender);
        RaceLogStation(sender, "stopped", player < kNoPlayer ? player : 0, 0, 0);
        endRaceStopsIfComplete(stations, kEveryStation);
        break;
    }
    case ']':
        TraceInfo("flag is on the ground");
        TNetworkManager::race.flagHolder = 0;
        break;
    case '_': {
        if (byteAt(0) == 0) return;
        const int32_t team = static_cast<int32_t>(byteAt(0)) - 1;
        TraceInfo("station %d has team %d", station, team);
        {
            std::lock_guard lock(NetLock());
            if (TNetPlayerNode* node = gPlayerList.Find(sender)) node->info.team = team;
        }
        updateNeeded = 1;
        break;
    }
    case '~': {
        TraceInfo("station %d: pod design received", station);
        {
            std::lock_guard lock(NetLock());
            if (TNetPlayerNode* node = gPlayerList.Find(sender)) {
                CopyText(node->info.podDesign, sizeof node->info.podDesign, text);
                TraceInfo("pod redefinition %s", node->info.podDesign);
            } else {
                TNetPlayerInfo info{};
                CopyText(info.podDesign, sizeof info.podDesign, text);
                listPlayer(sender, info);
                TraceInfo("pod definition %s", info.podDesign);
            }
        }
        updateNeeded = 1;
        break;
    }
    case 0xB2:
        TraceInfo("station %d: get one more frag", station);
        ++TNetworkManager::race.fragCount;
        break;
    default:
        break;
    }
}

void TNetworkManager::sendPodDesign(const char* name0, const char* name1, const char* name2, const char* name3,
                                    const char* name4)
{
    if (!controller) return;
    char design[kPodDesignSize];
    const auto text = [](const char* name) { return name ? name : ""; };
    std::snprintf(design, sizeof design, "~%s~%s~%s~%s~%s~", text(name0), text(name1), text(name2), text(name3),
                  text(name4));
    {
        std::lock_guard lock(NetLock());
        TNetPlayerNode* node = gPlayerList.Find(getLocalStationID());
        if (!node) return;
        CopyText(node->info.podDesign, sizeof node->info.podDesign, design);
    }
    controller->SendUserMessage(controller->GetPrimaryStationID(), static_cast<uint32_t>(std::strlen(design) + 1),
                                design);
}

int TNetworkManager::getPlayerDesign(uint32_t player)
{
    if (player > (getNbStations() & 0xFF) || player < 1 || player > kMaxPlayers) return 0;
    char design[kPodDesignSize];
    {
        std::lock_guard lock(NetLock());
        CopyText(design, sizeof design, gStationTable.players[player - 1].podDesign);
        designStartPosition = gStationTable.players[player - 1].startPosition;
    }
    TraceInfo("design %s", design);
    // "~a~b~c~d~e~": each name between tildes; missing parts stay empty and
    // long names are cut to their buffer.
    const char* cursor = std::strchr(design, '~');
    for (int i = 0; i < kDesignNames; ++i) {
        designNames[i][0] = '\0';
        if (!cursor) continue;
        const char* start = cursor + 1;
        const char* end = std::strchr(start, '~');
        if (!end) {
            cursor = nullptr;
            continue;
        }
        size_t length = static_cast<size_t>(end - start);
        if (length > kPlayerNameSize - 1) length = kPlayerNameSize - 1;
        std::memcpy(designNames[i], start, length);
        designNames[i][length] = '\0';
        cursor = end;
    }
    return 1;
}

void TNetGameController::deferCall(uint8_t type, uint8_t player, const char* text)
{
    std::lock_guard lock(deferredLock);
    if (deferredCalls.size() >= kMaxDeferredCalls) {
        TraceError("message '%c' dropped: %zu calls wait for the game", type, deferredCalls.size());
        return;
    }
    DeferredCall& call = deferredCalls.emplace_back();
    call.type = type;
    call.player = player;
    CopyText(call.text, sizeof call.text, text);
}

void TNetGameController::runDeferredCalls()
{
    std::vector<DeferredCall> calls;
    {
        std::lock_guard lock(deferredLock);
        calls.swap(deferredCalls);
    }
    for (const DeferredCall& call : calls) {
        if (call.type == '"') {
            if (gChatLineHook) gChatLineHook(call.text, 0);
            continue;
        }
        if (call.type == '[') {
            if (gTrack) gTrack->NotifyScript(4, nullptr);
            continue;
        }
        if (call.type == '-') {
            RemovePlayersPod(call.player, "its station has left the game");
            continue;
        }
        if (call.type == '#') {
            RemoveEndedPlayersPod(call.player);
            continue;
        }
        char name[16];
        const bool local = call.player == TNetworkManager::localPlayerNumber.load();
        std::snprintf(name, sizeof name, local ? "Player%d" : "POD_NET%d", static_cast<int>(call.player));
        TraceInfo("Player %s hidden before respawn", name);
        // The death this answers may still be on its way: it will find the
        // pod back already. A resurrection answers one death only.
        int32_t& lives = TNetworkManager::race.remotePods[call.player - 1].lives;
        if (!local && (lives = std::min(lives + 1, 1)) < 0) continue;
        if (TNetRaceGame::Entity pod = NetRaceGame()->FindPod(name)) NetRaceGame()->BringBackPod(pod);
        // Its death put the player out; brought back, it races on and ranks
        // among the finishers when it finishes, its race time counted from
        // the race's start.
        std::lock_guard lock(NetLock());
        if (const int record = PlayerRecord(call.player); record >= 0) gStationTable.players[record].out = 0;
    }
}

}  // namespace netplay
