#pragma once
// Drives one game server or game client by text commands and reports every
// listener call as one line, so that the same scenario runs on threads of the
// test process and in a separate peer process (inetplay_peer reads commands
// from its standard input and prints the lines).
//
// Commands:
//   server <maxPlayers> <password> <port> [<metaAddress> <metaPort>]
//   client <address> <port>
//   join <password> <name>    text <words...>    list    start
//   stop                      (Stop, then wait for the thread: "ended")
// Lines:
//   launched <address> <port>        server-failed <message>
//   connected   failed <message>     answer <result> [<v0> <v1> <v2> <v3>]
//   text <name> <text>   joined <name>   left <name>   list <count> <n1,n2,...>
//   master   started   ended
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "inetplay/GameClient.h"
#include "inetplay/GameServer.h"

namespace quro_ipd::test {

constexpr HostValues PEER_HOST_VALUES = {11, 22, 33, 0xFFFFFFFF};

class PeerDriver : public GameServerListener, public GameClientListener {
public:
    using Output = std::function<void(const std::string& line)>;
    explicit PeerDriver(Output output) : m_output(std::move(output)) {}
    ~PeerDriver() override;

    // False for a command it does not know.
    bool Command(const std::string& line);

    void OnServerLaunched(GameServer* context, platsock::SOCKADDR_IN address) override;
    void OnServerFailed(GameServer* context, std::string message) override;
    void OnConnected(void* context) override;
    void OnClientFailed(void* context, std::string message) override;
    void OnJoinAnswer(void* context, uint8_t result, HostValues values) override;
    void OnText(void* context, std::string name, std::string text) override;
    void OnPlayerJoined(void* context, std::string name) override;
    void OnPlayerLeft(void* context, std::string name) override;
    void OnPlayerList(void* context, std::vector<std::string> names) override;
    void OnMasterGranted(void* context) override;
    void OnGameStarted(void* context) override;

private:
    Output m_output;
    std::unique_ptr<GameServer> m_server;
    std::unique_ptr<GameClient> m_client;
};

// Lines from another thread, waited for with a time limit.
class LineQueue {
public:
    void Push(const std::string& line);
    // The next line, or nothing after the time limit.
    std::optional<std::string> Next(int milliseconds = 5000);

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<std::string> m_lines;
};

// One peer in this process or in a child process, as a test sees it.
class Peer {
public:
    virtual ~Peer() = default;
    virtual void Command(const std::string& line) = 0;
    virtual std::optional<std::string> Next(int milliseconds = 5000) = 0;
};

std::unique_ptr<Peer> MakeThreadPeer();
// Runs the peer program; null when it cannot be started.
std::unique_ptr<Peer> MakeProcessPeer(const std::string& program);

}  // namespace quro_ipd::test
