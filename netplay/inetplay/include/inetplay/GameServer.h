#pragma once
// The host of one Internet game before the race, on a thread of its own: it
// listens on a TCP port, lets up to the game's maximum of players join with a
// password, relays their texts, tells everyone who joins and leaves, and
// announces the game to a meta server by UDP when it is given one.
//
// Passwords travel in clear, as the protocol has them.
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <string>

#include "inetplay/Packets.h"
#include "platsock/WinSockAddress.h"
#include "platwin/WinHandle.h"

namespace quro_ipd {

class GameServer;

namespace _internal {
struct SharedControl;
struct ServerState;
}  // namespace _internal

// Called on the server thread with the server's lock held.
class GameServerListener {
public:
    virtual ~GameServerListener() = default;
    // The server listens; the address is the listening socket's (0.0.0.0 and
    // the port, in network order).
    virtual void OnServerLaunched(GameServer* context, platsock::SOCKADDR_IN address) = 0;
    // Set-up or the loop failed; the server thread ends.
    virtual void OnServerFailed(GameServer* context, std::string message) = 0;
};

class GameServer {
public:
    // Calendar time in seconds, which times the announcements.
    using Clock = std::function<int64_t()>;
    static constexpr unsigned DEFAULT_PASSWORD_ATTEMPTS = 3;

    GameServer();
    // Stops a started server; does not wait for its thread.
    ~GameServer();
    GameServer(const GameServer&) = delete;
    GameServer& operator=(const GameServer&) = delete;

    // Settings read by the next Start. A connection whose Join carries a wrong
    // password more than `attempts` times is closed.
    void SetPasswordAttempts(unsigned attempts) { m_passwordAttempts = attempts; }
    void SetClock(Clock clock) { m_clock = std::move(clock); }

    // Port 0 lets the system choose. True once the server thread runs; what
    // follows comes through the listener. False, with nothing left behind, when
    // the lock, the event or the thread cannot be made, or the handle is in use.
    bool Start(uint16_t maxPlayers, const std::string& gameName, const std::string& password, uint16_t port,
               GameServerListener* listener, const HostValues& hostValues, const std::string& metaServerAddress,
               uint16_t metaServerPort);
    // A server that makes no announcements.
    bool Start(uint16_t maxPlayers, const std::string& gameName, const std::string& password, uint16_t port,
               GameServerListener* listener, const HostValues& hostValues);
    // Stops the server (at once: its listening socket is closed, its wait
    // woken) and lets go of it; the thread ends by itself.
    void Stop();
    // Waits up to the time given for the server thread to end; true when it has
    // (or never ran).
    bool WaitForEnd(DWORD milliseconds) const;

private:
    std::shared_ptr<_internal::SharedControl> m_control;
    _internal::ServerState* m_state = nullptr;
    HANDLE m_thread = nullptr;
    unsigned m_passwordAttempts = DEFAULT_PASSWORD_ATTEMPTS;
    Clock m_clock = [] { return static_cast<int64_t>(std::time(nullptr)); };
};

}  // namespace quro_ipd
