#pragma once
// What the network manager hears from the Internet-play library, called on the
// library's own threads: they only raise and clear flags (polled by the main
// thread) and append listed games.
#include <atomic>
#include <cstdint>

#include "inetplay/GameClient.h"
#include "inetplay/GameServer.h"
#include "inetplay/ListRetr.h"

namespace netplay {

struct TNetGameInfo;

// The game record of one of the meta server's list entries.
TNetGameInfo ListedGameRecord(const quro_ipd::GameEntry& entry);

class TNetGameListListener : public quro_ipd::ListRetrListener {
public:
    void OnListFailed(quro_ipd::_internal::ListRetr* retrieval, std::string message) override;
    bool OnListEntries(quro_ipd::_internal::ListRetr* retrieval,
                       std::vector<std::unique_ptr<quro_ipd::GameEntry>>& entries) override;
    void OnListEnd(quro_ipd::_internal::ListRetr* retrieval) override;

    std::atomic<uint32_t> busy{0};
};

class TNetGameServerListener : public quro_ipd::GameServerListener {
public:
    void OnServerLaunched(quro_ipd::GameServer* context, platsock::SOCKADDR_IN address) override;
    void OnServerFailed(quro_ipd::GameServer* context, std::string message) override;

    std::atomic<uint32_t> launched{0};
    std::atomic<uint32_t> failed{0};
    char address[16] = {};
    uint16_t port = 0;
};

class TNetGameClientListener : public quro_ipd::GameClientListener {
public:
    void OnConnected(void* context) override;
    void OnClientFailed(void* context, std::string message) override;
    void OnJoinAnswer(void* context, uint8_t result, quro_ipd::HostValues values) override;
    void OnText(void* context, std::string name, std::string text) override;
    void OnPlayerJoined(void* context, std::string name) override;
    void OnPlayerLeft(void* context, std::string name) override;
    void OnPlayerList(void* context, std::vector<std::string> names) override;
    void OnMasterGranted(void*) override {}
    void OnGameStarted(void*) override {}

    std::atomic<uint32_t> connected{0};
    std::atomic<uint32_t> failed{0};
    std::atomic<uint32_t> accepted{0};
};

}  // namespace netplay
