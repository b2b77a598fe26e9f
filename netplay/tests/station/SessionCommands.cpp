// The session's commands: start-up, games, joins, designs, and what the
// station knows of the others.
#include <algorithm>
#include <cstring>
#include <vector>

#include "Station.h"
#include "netplay/NetGameObjects.h"
#include "netplay/TNetGameController.h"
#include "netplay/TNetworkManager.h"
#include "script/calls/NetGame.h"

using namespace netplay;
using station::CommandRegistration;
using station::Say;

namespace {

TNetGameController* Controller() { return TNetworkManager::controller; }

// Keeps the low byte of the ID: 0x0203 is reported as 3.
uint32_t LocalStation() { return TNetworkManager::getLocalStationID() & 0xFF; }

CommandRegistration init("init", [](std::istringstream&) {
    const int ok = TNetworkManager::init();
    // Applied after init, and again after a join, because a newly started kit needs the settings
    // anew.
    station::ApplyEmulation();
    Say("INIT ok=%d meta=%s:%u timeout=%u", ok, TNetworkManager::metaServerAddress, TNetworkManager::metaServerPort,
        TNetworkManager::joinTimeout);
});

CommandRegistration name("name", [](std::istringstream& in) {
    std::string text;
    in >> text;
    // The reply prints the name the manager holds after this call, not the word that was typed.
    // The word ends at the first space.
    NetworkSetLocalPlayerName(text.c_str());
    Say("NAMED %s", TNetworkManager::localPlayerName);
});

// create NAME MAX PASSWORD|- [TYPE] [PROTOCOL]
CommandRegistration create("create", [](std::istringstream& in) {
    std::string game, password;
    // Trailing words may be left out: a read at the end of the line leaves its variable alone, so
    // "create G 4 -" keeps the solo type and the LAN protocol.
    int max = 8, type = kGameTypeSolo, protocol = kProtocolLan;
    in >> game >> max >> password >> type >> protocol;
    // A dash stands for no password, as >> cannot read an empty word. It must be cleared before
    // passwordFlag is derived below, or an open game would be marked as protected.
    if (password == "-") password.clear();
    TNetGameInfo record{};
    CopyText(record.gameName, sizeof record.gameName, game.c_str());
    record.maxPlayers = static_cast<uint8_t>(max);
    record.raceKind = kRaceKindArcade;
    record.gameType = static_cast<uint8_t>(type);
    record.protocol = static_cast<uint8_t>(protocol);
    // The five values are spelled out because an entry left out would become 0, not -1.
    const int8_t slots[kRaceSlots] = {3, 1, -1, -1, -1};
    std::memcpy(record.raceSlots, slots, sizeof slots);
    record.bonus = 1;
    record.passwordFlag = !password.empty();
    const int ok = TNetworkManager::createGame(&record, password.c_str());
    Say("CREATED ok=%d station=%u", ok, LocalStation());
});

// list lan|meta
CommandRegistration list("list", [](std::istringstream& in) {
    std::string kind;
    in >> kind;
    // Any word other than "meta", or none, lists with mode 1.
    TNetworkManager::enumerateGames(nullptr, kind == "meta" ? 2 : 1);
    std::string games;
    const int count = TNetworkManager::getNbGames();
    for (int i = 0; i < count; ++i) {
        TNetGameInfo record;
        // Records that cannot be read are skipped but still counted in n, so n=3 may come with two
        // items.
        if (!Controller()->getGameRecord(i, record)) continue;
        // snprintf cuts an item at 159 characters instead of running over the buffer.
        char item[160];
        std::snprintf(item, sizeof item, "%s:%d:%d:%d/%d:%s:%s:%d", record.gameName, record.protocol, record.openState,
                      record.nbPlayers, record.maxPlayers, record.hostName, record.hostAddress, record.port);
        // Tests the text, not the index, so that a skipped first record leaves no leading comma.
        games += (games.empty() ? "" : ",") + std::string(item);
    }
    Say("GAMES n=%d list=%s", count, games.c_str());
});

// join INDEX PASSWORD|-
CommandRegistration join("join", [](std::istringstream& in) {
    int index = 0;
    std::string password;
    in >> index >> password;
    if (password == "-") password.clear();
    // Joins under the name the manager already holds, so a script sends the name command first if
    // it wants its own.
    const int result = TNetworkManager::joinGame(index, TNetworkManager::localPlayerName, password.c_str());
    // A failed join started a fresh kit.
    station::ApplyEmulation();
    // The station ID is only asked for when the result is 1; any other result prints station 0.
    Say("JOINED result=%d station=%u initialised=%u", result, result == 1 ? LocalStation() : 0,
        TNetworkManager::isInitialized());
});

// design A B C D E
CommandRegistration design("design", [](std::istringstream& in) {
    std::string names[5];
    // Missing words stay empty and are sent as empty strings.
    for (std::string& n : names) in >> n;
    TNetworkManager::sendPodDesign(names[0].c_str(), names[1].c_str(), names[2].c_str(), names[3].c_str(),
                                   names[4].c_str());
    Say("DESIGNED");
});

// The station table: the players' station IDs, names and designs.
CommandRegistration table("table", [](std::istringstream&) {
    // Held until the reply is written, so the IDs, names and designs come from one state of the
    // table.
    std::lock_guard lock(NetLock());
    std::string ids, names, designs;
    // Every slot is printed, used or not, so an item's position in each list is its slot index.
    for (int i = 0; i < kMaxPlayers; ++i) {
        ids += (i ? "," : "") + std::to_string(gStationTable.stationIDs[i]);
        names += (i ? "|" : "") + std::string(gStationTable.players[i].name);
        designs += (i ? "|" : "") + std::string(gStationTable.players[i].podDesign);
    }
    Say("TABLE count=%u ids=%s names=%s designs=%s", Controller() ? Controller()->playerCount : 0, ids.c_str(),
        names.c_str(), designs.c_str());
});

// The player list, by station ID: ID:name:state:team.
std::string PlayerList()
{
    std::lock_guard lock(NetLock());
    std::vector<std::string> items;
    for (TNetPlayerNode* node = gPlayerList.head; node; node = node->next)
        items.push_back(std::to_string(node->key) + ":" + node->info.name + ":" + std::to_string(node->info.state) +
                        ":" + std::to_string(node->info.team) + ":" + node->info.podDesign);
    // Sorted so that the reply does not depend on the order of the linked list. The order is by
    // text, not by number: "10:" comes before "1:", because '0' sorts before ':'. Each item also
    // ends with the pod design as a fifth field.
    std::sort(items.begin(), items.end());
    std::string text;
    for (const std::string& item : items) text += (text.empty() ? "" : "|") + item;
    return text;
}

CommandRegistration players("players", [](std::istringstream&) {
    Say("PLAYERS n=%u list=%s", gPlayerList.count, PlayerList().c_str());
});

// wait players N MS | wait stations N MS | wait quit MS
CommandRegistration wait("wait", [](std::istringstream& in) {
    std::string what;
    int count = 0, ms = 0;
    in >> what;
    // "wait quit 500" has no count; reading one would swallow the 500 and leave the time at 0.
    if (what != "quit") in >> count;
    in >> ms;
    // An unknown word falls through all the branches and answers ok=0 without waiting.
    bool ok = false;
    if (what == "players") {
        ok = station::WaitFor([&] {
            // Locked inside the check, not around the wait, so that other threads can take the
            // lock and add players between checks.
            std::lock_guard lock(NetLock());
            return gPlayerList.count >= static_cast<uint32_t>(count);
        }, ms);
    } else if (what == "stations") {
        ok = station::WaitFor([&] { return static_cast<int>(TNetworkManager::getNbStations()) >= count; }, ms);
    } else if (what == "quit") {
        // The controller is looked up at each check, since it can be missing or go away during the
        // wait.
        ok = station::WaitFor([] { return Controller() && Controller()->mustLeave(); }, ms);
    }
    Say("WAITED %s ok=%d", what.c_str(), ok ? 1 : 0);
});

// The station objects this station masters and those it holds as duplicas.
CommandRegistration objects("objects", [](std::istringstream&) {
    int own = 0, duplicas = 0;
    // Two passes over the same class that differ only in the role asked for.
    ForEachObject(NetStationDO::CLASS_ID, netkit::ROLE_DUPLICATION_MASTER, [&](netkit::DuplicatedObject*) {
        ++own;
        return true;
    });
    ForEachObject(NetStationDO::CLASS_ID, netkit::ROLE_DUPLICA, [&](netkit::DuplicatedObject*) {
        ++duplicas;
        return true;
    });
    Say("OBJECTS own=%d duplicas=%d game=%d", own, duplicas, TNetworkManager::gameObject ? 1 : 0);
});

CommandRegistration record("record", [](std::istringstream&) {
    // Zeroed, so that with no current record the reply shows empty names and zeros.
    TNetGameInfo copy{};
    bool present = false;
    {
        std::lock_guard lock(NetLock());
        // The comma keeps both assignments under the if, so present is set only when a record was
        // copied.
        if (gCurrentGameRecord) copy = *gCurrentGameRecord, present = true;
    }
    // Slots, kind and type come from the manager and not from the copy, so they are printed even
    // with present=0.
    Say("RECORD present=%d name=%s host=%s players=%d/%d open=%d slots=%d,%d kind=%u type=%u", present ? 1 : 0,
        copy.gameName, copy.hostName, copy.nbPlayers, copy.maxPlayers, copy.openState, TNetworkManager::raceSlots[0],
        TNetworkManager::raceSlots[1], TNetworkManager::raceKind, TNetworkManager::gameType);
});

CommandRegistration flags("flags", [](std::istringstream&) {
    // Fetched once, so all the fields come from the same controller. Without one they print 0,
    // which looks the same as a flag that is not set.
    TNetGameController* c = Controller();
    Say("FLAGS update=%u quit=%u start=%u state=%d master=%d stations=%u player=%u", c ? c->updateNeeded.load() : 0,
        c ? c->emergencyQuit.load() : 0, c ? c->startReceived.load() : 0, c ? c->modeState.load() : 0,
        isGameMaster(), TNetworkManager::getNbStations(), TNetworkManager::localPlayerNumber.load());
});

// raw HEX: broadcasts the bytes as a station text message.
CommandRegistration raw("raw", [](std::istringstream& in) {
    std::string hex;
    in >> hex;
    std::vector<uint8_t> bytes;
    // Takes two digits per byte: "240a" gives 36 and 10. An odd last digit is dropped, and a pair
    // that does not start as a number makes stoi throw.
    for (size_t i = 0; i + 1 < hex.size(); i += 2) bytes.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    // ok=0 means either that there is no controller or that the broadcast failed.
    const bool ok = Controller() && Controller()->BroadcastUserMessage(static_cast<uint32_t>(bytes.size()), bytes.data());
    Say("SENT ok=%d", ok ? 1 : 0);
});

CommandRegistration leave("leave", [](std::istringstream&) {
    leaveGame();
    // Read after leaveGame, so the reply shows whether network play is still up.
    Say("LEFT initialised=%u", TNetworkManager::isInitialized());
});

// The call is an argument of Say, so it has returned before ENDED is written.
CommandRegistration end("end", [](std::istringstream&) { Say("ENDED result=%d", terminateGame()); });

// The reply follows the shutdown, so a script can wait for TERMINATED before closing the station's
// input, as the soak test does.
CommandRegistration terminate("terminate", [](std::istringstream&) {
    Say("TERMINATED result=%d", TNetworkManager::terminate());
});

}  // namespace
