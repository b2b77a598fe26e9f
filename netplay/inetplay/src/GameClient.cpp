/*
 * Runs the client end of a game connection on a thread of its own. The thread connects without
 * blocking, then waits for socket events, queued packets or the stop event, reassembles incoming
 * packets and reports the valid ones to the listener. The sending calls only build a packet, queue
 * it and wake the thread. Thread and callers share a control record with a recursive lock and a
 * stop event; the thread releases the lock only around its waits. Once the stop event is set,
 * Queue leaves the thread's state alone.
 */
#include "inetplay/GameClient.h"

#include <mutex>

#include "PacketQueue.h"
#include "SharedControl.h"
#include "inetplay/Errors.h"
#include "inetplay/PacketReceiver.h"
#include "inetplay/StartWinSock.h"
#include "platsock/WinSockStartup.h"
#include "platsock/WinSockTcp.h"
#include "platwin/WinThread.h"

namespace quro_ipd {

namespace _internal {

using namespace platsock;

struct ClientSettings {
    std::string hostAddress;
    uint16_t hostPort;
    GameClientListener* listener;
    std::shared_ptr<SharedControl> control;
};

struct ClientState {
    explicit ClientState(ClientSettings s) : settings(std::move(s)) {}
    ~ClientState()
    {
        if (socketEvent) WSACloseEvent(socketEvent);
    }

    // The thread's whole body.
    void Run();

    bool Connect(std::unique_lock<std::recursive_mutex>& lock);
    void Loop(std::unique_lock<std::recursive_mutex>& lock);
    void Receive();
    void Handle();
    // Listener calls are made only while the client is not being stopped.
    template <class Call>
    void Tell(Call&& call)
    {
        if (!settings.control->IsStopping()) call(*settings.listener);
    }

    // The largest packet accepted is 255 bytes: a payload of 251 passes (4 + 251), one of 252 ends
    // the connection as invalid.
    PacketReceiver receiver{GAME_PACKET_MAX_TOTAL};
    PacketQueue out;
    SOCKET socket = INVALID_SOCKET;
    WSAEVENT socketEvent = nullptr;
    ClientSettings settings;
};

namespace {

[[noreturn]] void Fail(const char* text) { throw GameClientE(text, WSAGetLastError()); }
[[noreturn]] void FailWithoutCode(const char* text) { throw GameClientE(text); }

void Watch(SOCKET socket, platsock::fd_set* first, platsock::fd_set* second)
{
    FdZero(first);
    FdZero(second);
    FdSet(socket, first);
    FdSet(socket, second);
}

}  // namespace

// Holds the lock except during waits, so the listener is called with it held; as the lock is
// recursive, a listener can call the sending methods from within its callback.
void ClientState::Run()
{
    SharedControl& control = *settings.control;
    std::unique_lock lock(control.lock);
    try {
        if (!control.IsStopping() && Connect(lock)) Loop(lock);
    } catch (const GameClientE& error) {
        if (!lock.owns_lock()) lock.lock();
        // Once a stop has been asked for, an error may be only the effect of the closed socket, so
        // it is not reported.
        if (!control.IsStopping()) {
            try {
                settings.listener->OnClientFailed(nullptr, error.Message());
            } catch (...) {
            }
        }
    }
    if (!lock.owns_lock()) lock.lock();
    // After a Stop the socket has already been closed, and a second close could hit a reused
    // handle. Otherwise the thread ended by itself: setting the stop event makes later Queue calls
    // return before they touch the state.
    if (!control.IsStopping()) {
        if (socket != INVALID_SOCKET) closesocket(socket);
        WSASetEvent(control.stop);
    }
    socket = INVALID_SOCKET;
}

bool ClientState::Connect(std::unique_lock<std::recursive_mutex>& lock)
{
    SharedControl& control = *settings.control;
    if (!StartWinSock(2, 0)) Fail("Cannot initialize WinSocks 2.0");
    socket = platsock::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (socket == INVALID_SOCKET) Fail("Cannot create a TCP socket");
    ULONG nonBlocking = 1;
    if (ioctlsocket(socket, FIONBIO, &nonBlocking) == SOCKET_ERROR) Fail("Cannot set TCP socket in non-blocking mode");
    SOCKADDR_IN host{};
    host.sin_family = AF_INET;
    host.sin_addr.s_addr = inet_addr(settings.hostAddress.c_str());
    host.sin_port = htons(settings.hostPort);
    // INADDR_NONE is what inet_addr returns for text that is no numeric address, so host names are
    // refused too; no lookup is made.
    if (host.sin_addr.s_addr == INADDR_NONE) FailWithoutCode("Invalid IP");
    if (connect(socket, reinterpret_cast<const SOCKADDR*>(&host), sizeof host) != SOCKET_ERROR) {
        Tell([](GameClientListener& listener) { listener.OnConnected(nullptr); });
        return true;
    }
    if (WSAGetLastError() != WSAEWOULDBLOCK) Fail("Connection failed");
    platsock::fd_set writable;
    platsock::fd_set failed;
    Watch(socket, &writable, &failed);
    // The member may change while the lock is released, so the copy keeps the value that was put
    // into the sets.
    const SOCKET waitedOn = socket;
    lock.unlock();
    SelectWithEvent(nullptr, &writable, &failed, nullptr, control.stop);
    lock.lock();
    if (control.IsStopping()) return false;
    // Winsock reports a failed attempt in the exception set and a successful one as writable;
    // neither being set also counts as failure.
    if (FdIsSet(waitedOn, &failed) || !FdIsSet(waitedOn, &writable)) FailWithoutCode("Connection failed");
    Tell([](GameClientListener& listener) { listener.OnConnected(nullptr); });
    return true;
}

void ClientState::Loop(std::unique_lock<std::recursive_mutex>& lock)
{
    SharedControl& control = *settings.control;
    socketEvent = CreateSocketEvent(FALSE, FALSE);
    if (!socketEvent) FailWithoutCode("Not enough resources");
    if (WSAEventSelect(socket, socketEvent, FD_READ | FD_WRITE | FD_CLOSE) == SOCKET_ERROR)
        Fail("WSAEventSelect () failed");
    for (;;) {
        // The stop event is waited on too: Stop closes the socket, which sets
        // no network event.
        const WSAEVENT events[3] = {socketEvent, control.request, control.stop};
        lock.unlock();
        const DWORD woken = WSAWaitForMultipleEvents(3, events, FALSE, WSA_INFINITE, FALSE);
        lock.lock();
        if (control.IsStopping()) return;
        if (woken == WSA_WAIT_FAILED) FailWithoutCode("WSAWaitForMultipleEvents () failed");
        if (woken != WSA_WAIT_EVENT_0 && woken != WSA_WAIT_EVENT_0 + 1) FailWithoutCode("Internal error");
        do {
            platsock::fd_set readable;
            platsock::fd_set writable;
            // Writability is asked for even with nothing to send: a connected socket with room to
            // send is writable at once, so this wait ends promptly when there is nothing to read.
            Watch(socket, &readable, &writable);
            const SOCKET waitedOn = socket;
            lock.unlock();
            const int ready = SelectWithEvent(&readable, &writable, nullptr, nullptr, control.stop);
            lock.lock();
            if (control.IsStopping()) return;
            if (ready == SOCKET_ERROR) Fail("I/O error");
            // At most one packet is taken per turn. Reading re-enables FD_READ, and Winsock
            // signals the event again while bytes remain, so the rest brings the thread back here.
            if (FdIsSet(waitedOn, &readable)) Receive();
            if (FdIsSet(waitedOn, &writable) && !out.Send(socket)) Fail("I/O error");
        } while (out.IsSending());
        // The lock is held from the IsSending test to this reset, so Queue cannot push a packet in
        // between and have its wake-up wiped out.
        WSAResetEvent(control.request);
    }
}

void ClientState::Receive()
{
    switch (receiver.Receive([this](uint8_t* to, size_t size) { return ReadSocket(socket, to, size); })) {
    case ReceiveStatus::Partial:
    case ReceiveStatus::WouldBlock:
        return;
    case ReceiveStatus::Oversize:
        FailWithoutCode("Invalid packet received");
    case ReceiveStatus::Closed:
        FailWithoutCode("Connection closed");
    case ReceiveStatus::Failed:
        Fail("I/O error");
    case ReceiveStatus::Complete:
        Handle();
        return;
    }
}

// Each reader checks its packet before the listener hears of it; an unknown type or a failed check
// throws, which ends the connection. The strings read point into the receiver's buffer and hold
// only until the next packet is read.
void ClientState::Handle()
{
    const PacketBuffer& packet = receiver.Buffer();
    bool valid = true;
    switch (static_cast<HostPacket>(PacketType(packet))) {
    case HostPacket::JoinAnswer: {
        uint8_t result;
        HostValues values{};
        if ((valid = ReadJoinAnswer(packet, &result, &values)))
            Tell([&](GameClientListener& listener) { listener.OnJoinAnswer(nullptr, result, values); });
        break;
    }
    case HostPacket::Text: {
        const char* name;
        const char* text;
        if ((valid = ReadTextRelay(packet, &name, &text)))
            Tell([&](GameClientListener& listener) { listener.OnText(nullptr, name, text); });
        break;
    }
    case HostPacket::PlayerJoined:
    case HostPacket::PlayerLeft: {
        const char* name;
        const bool joined = PacketType(packet) == static_cast<uint16_t>(HostPacket::PlayerJoined);
        if ((valid = ReadPlayerName(packet, &name)))
            Tell([&](GameClientListener& listener) {
                joined ? listener.OnPlayerJoined(nullptr, name) : listener.OnPlayerLeft(nullptr, name);
            });
        break;
    }
    case HostPacket::PlayerList: {
        std::vector<const char*> names;
        if ((valid = ReadPlayerList(packet, &names)))
            Tell([&](GameClientListener& listener) {
                listener.OnPlayerList(nullptr, std::vector<std::string>(names.begin(), names.end()));
            });
        break;
    }
    case HostPacket::MasterGranted:
        Tell([](GameClientListener& listener) { listener.OnMasterGranted(nullptr); });
        break;
    case HostPacket::GameStarted:
        Tell([](GameClientListener& listener) { listener.OnGameStarted(nullptr); });
        break;
    default:
        valid = false;
    }
    if (!valid) FailWithoutCode("Invalid packet received");
}

}  // namespace _internal

using namespace _internal;

GameClient::GameClient() = default;

GameClient::~GameClient()
{
    Stop();
    if (m_thread) CloseHandle(m_thread);
}

// Refuses a null listener, and a second start while a control record is held. The lock is kept
// until the members are set, and Run begins by taking it, so the listener cannot be called before
// that.
bool GameClient::Start(const std::string& hostAddress, uint16_t hostPort, GameClientListener* listener)
{
    if (m_control || !listener) return false;
    auto control = std::make_shared<SharedControl>(true);
    if (!control->IsValid()) return false;
    std::lock_guard lock(control->lock);
    auto* state = new ClientState({hostAddress, hostPort, listener, control});
    if (!StartStateThread(state, m_thread)) return false;
    m_state = state;
    m_control = std::move(control);
    return true;
}

void GameClient::Queue(Packet packet)
{
    if (!m_control) return;
    std::lock_guard lock(m_control->lock);
    // While the stop event is clear the thread still owns its state.
    if (m_control->IsStopping()) return;
    m_state->out.Push(std::move(packet));
    // The event stays set until Loop takes notice, so a packet queued while the connection is
    // still being made goes out once Loop starts.
    platsock::WSASetEvent(m_control->request);
}

void GameClient::Send(const std::string& password, const std::string& playerName)
{
    Queue(WriteJoin(password, playerName));
}

void GameClient::SendText(const std::string& text) { Queue(WriteText(text)); }
void GameClient::RequestPlayerList() { Queue(WritePlayerListRequest()); }
void GameClient::RequestStart() { Queue(WriteStartRequest()); }

void GameClient::Stop() { StopStateThread(m_control, m_state, &ClientState::socket); }

bool GameClient::WaitForEnd(DWORD milliseconds) const { return WaitForThread(m_thread, milliseconds); }

}  // namespace quro_ipd
