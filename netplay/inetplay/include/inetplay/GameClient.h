#pragma once
// A player's TCP connection to a game host, on a thread of its own: it
// connects, sends the player's requests and hands every packet from the host to
// a listener. A client never reconnects: the caller stops it and starts another.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "inetplay/Packets.h"
#include "platwin/WinHandle.h"

namespace quro_ipd {

namespace _internal {
struct SharedControl;
struct ClientState;
}  // namespace _internal

// Called on the client thread with the client's lock held (a listener may send
// from inside a call). The context is always null.
class GameClientListener {
public:
    virtual ~GameClientListener() = default;
    virtual void OnConnected(void* context) = 0;
    // The client failed; its thread ends after this call.
    virtual void OnClientFailed(void* context, std::string message) = 0;
    // The host values mean something for result 0 only.
    virtual void OnJoinAnswer(void* context, uint8_t result, HostValues values) = 0;
    virtual void OnText(void* context, std::string name, std::string text) = 0;
    virtual void OnPlayerJoined(void* context, std::string name) = 0;
    virtual void OnPlayerLeft(void* context, std::string name) = 0;
    virtual void OnPlayerList(void* context, std::vector<std::string> names) = 0;
    virtual void OnMasterGranted(void* context) = 0;
    virtual void OnGameStarted(void* context) = 0;
};

class GameClient {
public:
    GameClient();
    // Stops a started client; does not wait for its thread.
    ~GameClient();
    GameClient(const GameClient&) = delete;
    GameClient& operator=(const GameClient&) = delete;

    // True once the client thread runs; the connection's progress comes
    // through the listener. False, with nothing left behind, when the lock, an
    // event or the thread cannot be made, or the handle is in use.
    bool Start(const std::string& hostAddress, uint16_t hostPort, GameClientListener* listener);

    // Each queues one packet for the host; nothing once the client is stopped.
    // Names and the password are cut to 8 characters, texts to 127.
    void Send(const std::string& password, const std::string& playerName);
    void SendText(const std::string& text);
    void RequestPlayerList();
    void RequestStart();

    // Stops the client (its socket is closed, its wait woken) and lets go of
    // it; the thread ends by itself.
    void Stop();
    // Waits up to the time given for the client thread to end; true when it
    // has (or never ran).
    bool WaitForEnd(DWORD milliseconds) const;

private:
    void Queue(Packet packet);

    std::shared_ptr<_internal::SharedControl> m_control;
    _internal::ClientState* m_state = nullptr;
    HANDLE m_thread = nullptr;
};

}  // namespace quro_ipd
