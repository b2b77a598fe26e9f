/*
 * Turns the callbacks of the game list, the game server and the game client into flags and values
 * that other code can read later. Listed games become game records and go to the controller; the
 * server and client callbacks set a few fields and start nothing themselves. Texts and the comings
 * and goings of players are only traced.
 */
#include "netplay/NetListeners.h"

#include <cstdio>

#include "game/core/Trace.h"
#include "netplay/TNetGameController.h"
#include "netplay/TNetworkManager.h"

namespace netplay {

// Only name, address, port and number of players come from the entry. The other fields set here
// get fixed values, whatever the host has really chosen.
TNetGameInfo ListedGameRecord(const quro_ipd::GameEntry& entry)
{
    TNetGameInfo record{};
    CopyText(record.gameName, sizeof record.gameName, entry.name.c_str());
    std::snprintf(record.hostAddress, sizeof record.hostAddress, "%d.%d.%d.%d", entry.address[0], entry.address[1],
                  entry.address[2], entry.address[3]);
    record.port = entry.port;
    record.raceKind = 0;
    record.gameType = 0;
    record.protocol = kProtocolInternet;
    // The field is one byte wide: 300 players are shown as 255, where a bare cast would give 44.
    record.nbPlayers = static_cast<uint8_t>(entry.players > 0xFF ? 0xFF : entry.players);
    record.maxPlayers = kMaxPlayers;
    record.option = 0;
    for (int8_t& slot : record.raceSlots) slot = -1;
    record.openState = kGameClosed;
    record.duration = 0;
    record.bonus = 1;
    return record;
}

void TNetGameListListener::OnListFailed(quro_ipd::_internal::ListRetr*, std::string message)
{
    TraceError("game list failed: %s", message.c_str());
    // Cleared on failure as well as in OnListEnd, so code that waits for the list is released
    // either way.
    busy = 0;
}

bool TNetGameListListener::OnListEntries(quro_ipd::_internal::ListRetr*,
                                         std::vector<std::unique_ptr<quro_ipd::GameEntry>>& entries)
{
    // The list holds 20 games; later ones are left out.
    for (const auto& entry : entries)
        if (entry && TNetworkManager::controller && !TNetworkManager::controller->addListedGame(ListedGameRecord(*entry)))
            break;
    // The result is the same whether or not the list filled up, and busy stays set: the end or
    // failure callback clears it.
    return false;
}

void TNetGameListListener::OnListEnd(quro_ipd::_internal::ListRetr*) { busy = 0; }

void TNetGameServerListener::OnServerLaunched(quro_ipd::GameServer*, platsock::SOCKADDR_IN listening)
{
    TraceInfo("game server launched");
    // In host order the top byte is the first part of the dotted text, hence the shifts by 24, 16
    // and 8.
    const uint32_t a = platsock::ntohl(listening.sin_addr.s_addr);
    std::snprintf(address, sizeof address, "%u.%u.%u.%u", a >> 24, (a >> 16) & 0xFF, (a >> 8) & 0xFF, a & 0xFF);
    port = platsock::ntohs(listening.sin_port);
    // Set last, when address and port are already filled in.
    launched = 1;
}

void TNetGameServerListener::OnServerFailed(quro_ipd::GameServer*, std::string message)
{
    TraceError("game server failed: %s", message.c_str());
    failed = 1;
}

void TNetGameClientListener::OnConnected(void*)
{
    TraceInfo("connected to the game host");
    // Being connected is not yet being let in: OnJoinAnswer decides that through its own flag.
    connected = 1;
}

void TNetGameClientListener::OnClientFailed(void*, std::string message)
{
    TraceError("game client failed: %s", message.c_str());
    failed = 1;
}

void TNetGameClientListener::OnJoinAnswer(void*, uint8_t result, quro_ipd::HostValues)
{
    TraceInfo("USER AUTHENTIFICATION: %d", static_cast<int>(result));
    // 0 accepts and 1 refuses. Any other result leaves the flag at its former value.
    if (result == 0) {
        TraceInfo(" OK");
        accepted = 1;
    } else if (result == 1) {
        TraceInfo(" DENIED");
        accepted = 0;
    }
}

void TNetGameClientListener::OnText(void*, std::string, std::string text) { TraceInfo("RECEIVED: %s", text.c_str()); }

void TNetGameClientListener::OnPlayerJoined(void*, std::string name) { TraceInfo("player %s joined", name.c_str()); }

void TNetGameClientListener::OnPlayerLeft(void*, std::string name) { TraceInfo("player %s left", name.c_str()); }

void TNetGameClientListener::OnPlayerList(void*, std::vector<std::string>) {}

}  // namespace netplay
