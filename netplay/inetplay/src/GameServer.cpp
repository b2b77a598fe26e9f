/*
 * Hosts a game on one thread: it listens for TCP clients, keeps them in a table of eight slots,
 * checks their joins and relays texts, arrivals and departures to the joined ones. SetUp opens the
 * sockets, Loop waits on them and serves what is ready, and End closes what is left. A slot's
 * handler returns false to have Loop close that connection, so a misbehaving client does not end
 * the server. If a meta server is given, the game is announced to it by UDP. The table belongs to
 * the thread alone; the control record's lock and stop event coordinate it with Stop.
 */
#include "inetplay/GameServer.h"

#include <array>
#include <cstring>
#include <mutex>
#include <string_view>
#include <vector>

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

constexpr size_t HOST_SLOTS = 8;
constexpr int LISTEN_BACKLOG = 3;
constexpr int64_t ANNOUNCE_PERIOD = 120;
constexpr int64_t ANNOUNCE_EARLY = 60;

// The server thread's settings, built by Start.
struct ServerSettings {
    GameServer* context;
    uint16_t maxPlayers;
    std::string gameName;
    std::string password;
    uint16_t port;  // the port obtained once a port 0 is bound
    GameServerListener* listener;
    std::string metaServerAddress;  // empty for none
    uint16_t metaServerPort;
    std::shared_ptr<SharedControl> control;
    HostValues hostValues;
    unsigned passwordAttempts;
    GameServer::Clock clock;
};

// One slot of the connection table; free while its socket is invalid.
struct HostConnection {
    SOCKET socket = INVALID_SOCKET;
    bool joined = false;
    std::string name;
    PacketReceiver receiver{GAME_PACKET_MAX_TOTAL};
    PacketQueue out;
    unsigned wrongPasswords = 0;
};

struct ServerState {
    explicit ServerState(ServerSettings s) : settings(std::move(s)) {}

    // The thread's whole body.
    void Run();

    void SetUp();
    void OpenAnnouncements();
    void Loop(std::unique_lock<std::recursive_mutex>& lock);
    void Announce();
    void Accept();
    bool Receive(size_t index);
    bool Dispatch(size_t index);
    bool OnJoin(size_t index);
    void Close(size_t index);
    void Queue(size_t index, Packet packet);
    void Broadcast(const Packet& packet, size_t except);
    void End();

    int openConnections = 0;
    int joinedPlayers = 0;
    std::array<HostConnection, HOST_SLOTS> table;
    uint8_t started = 0;
    int master = -1;
    SOCKET listening = INVALID_SOCKET;
    SOCKET announcer = INVALID_SOCKET;
    ServerSettings settings;
    bool changed = true;
    int64_t nextAnnouncement = 0;
};

namespace {

[[noreturn]] void Fail(const char* text) { throw GameServerE(text, WSAGetLastError()); }

}  // namespace

void ServerState::Run()
{
    SharedControl& control = *settings.control;
    std::unique_lock lock(control.lock);
    try {
        if (!control.IsStopping()) {
            SetUp();
            Loop(lock);
        }
    } catch (const GameServerE& error) {
        if (!lock.owns_lock()) lock.lock();
        if (!control.IsStopping()) {
            try {
                settings.listener->OnServerFailed(settings.context, error.Message());
            } catch (...) {
            }
        }
    }
    if (!lock.owns_lock()) lock.lock();
    End();
}

void ServerState::SetUp()
{
    if (!StartWinSock(2, 0)) Fail("Cannot initialize WinSocks 2.0");
    listening = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (listening == INVALID_SOCKET) Fail("Cannot create a TCP socket");
    const int reuse = 1;
    setsockopt(listening, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&reuse), sizeof reuse);
    SOCKADDR_IN address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    address.sin_port = htons(settings.port);
    if (bind(listening, reinterpret_cast<const SOCKADDR*>(&address), sizeof address) == SOCKET_ERROR)
        Fail("Cannot bind TCP socket");
    // Port 0 lets the system choose a free port; the one obtained is kept because the
    // announcements must carry it.
    if (settings.port == 0) {
        int length = sizeof address;
        if (getsockname(listening, reinterpret_cast<SOCKADDR*>(&address), &length) == SOCKET_ERROR)
            Fail("getsockname () failed");
        settings.port = ntohs(address.sin_port);
    }
    if (listen(listening, LISTEN_BACKLOG) == SOCKET_ERROR) Fail("Cannot set TCP socket in listen state");
    // A connection that select reported may be gone by the time accept is called; a blocking
    // accept would then hold up the thread, and the lock with it.
    ULONG nonBlocking = 1;
    if (ioctlsocket(listening, FIONBIO, &nonBlocking) == SOCKET_ERROR)
        Fail("Cannot set TCP socket in non-blocking mode");
    if (!settings.metaServerAddress.empty()) OpenAnnouncements();
    int length = sizeof address;
    if (getsockname(listening, reinterpret_cast<SOCKADDR*>(&address), &length) == SOCKET_ERROR)
        Fail("Cannot get TCP socket's name");
    if (!settings.control->IsStopping()) settings.listener->OnServerLaunched(settings.context, address);
}

// Without a working announcement socket the server runs unannounced.
void ServerState::OpenAnnouncements()
{
    try {
        announcer = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
        if (announcer == INVALID_SOCKET) throw UdpCreationE();
        SOCKADDR_IN meta{};
        meta.sin_family = AF_INET;
        meta.sin_addr.s_addr = inet_addr(settings.metaServerAddress.c_str());
        meta.sin_port = htons(settings.metaServerPort);
        if (meta.sin_addr.s_addr == INADDR_NONE) throw UdpCreationE();
        // Connecting a UDP socket sends nothing; it fixes the destination, so Announce can use
        // send without an address.
        if (connect(announcer, reinterpret_cast<const SOCKADDR*>(&meta), sizeof meta) == SOCKET_ERROR)
            throw UdpCreationE();
        ULONG nonBlocking = 1;
        if (ioctlsocket(announcer, FIONBIO, &nonBlocking) == SOCKET_ERROR) throw UdpCreationE();
    } catch (const UdpCreationE&) {
        // The invalid value left behind makes Announce return at once and keeps End from closing
        // the socket a second time.
        if (announcer != INVALID_SOCKET) closesocket(announcer);
        announcer = INVALID_SOCKET;
    }
}

void ServerState::Loop(std::unique_lock<std::recursive_mutex>& lock)
{
    SharedControl& control = *settings.control;
    for (;;) {
        const int64_t now = settings.clock();
        const bool reached = now >= nextAnnouncement;
        // Announces when due, after a change, or when woken with less than ANNOUNCE_EARLY left.
        // After an announcement at 1000 the next is due at 1120: a wake-up at 1060 has 60 left and
        // sends nothing, one at 1061 has 59, announces and moves the due time to 1181.
        if (reached || nextAnnouncement - now < ANNOUNCE_EARLY || changed) {
            Announce();
            nextAnnouncement = now + ANNOUNCE_PERIOD;
            changed = false;
        }
        platsock::fd_set readable;
        platsock::fd_set writable;
        FdZero(&readable);
        FdZero(&writable);
        FdSet(listening, &readable);
        for (const HostConnection& connection : table) {
            if (connection.socket == INVALID_SOCKET) continue;
            FdSet(connection.socket, &readable);
            // A connected socket is writable nearly all the time, so asking with no data to send
            // would make the wait return at once and the loop spin.
            if (connection.out.IsSending()) FdSet(connection.socket, &writable);
        }
        // Bounds the wait so that the loop is back when the next announcement is due: with 1120
        // due and the clock at 1030, 90 seconds. A turn that found the time reached waits at most
        // one second.
        platsock::timeval limit{static_cast<long>(reached ? 1 : nextAnnouncement - now), 0};
        lock.unlock();
        const int ready = SelectWithEvent(&readable, &writable, nullptr, &limit, control.stop);
        lock.lock();
        if (control.IsStopping()) return;
        if (ready == SOCKET_ERROR) Fail("select () failed");
        if (ready == 0) continue;
        if (FdIsSet(listening, &readable)) {
            const int before = openConnections;
            Accept();
            if (openConnections != before) changed = true;
        }
        // No other thread uses the table, so it is served without the lock, and a caller of Stop
        // is not held up by it meanwhile.
        lock.unlock();
        for (size_t i = 0; i < table.size(); ++i) {
            // A connection accepted in this turn is in neither set yet and is first served on a
            // later one.
            const SOCKET s = table[i].socket;
            if (s == INVALID_SOCKET) continue;
            bool ok = true;
            if (FdIsSet(s, &readable))
                ok = Receive(i);
            else if (FdIsSet(s, &writable))
                ok = table[i].out.Send(s);
            if (!ok) {
                Close(i);
                changed = true;
            }
        }
        lock.lock();
    }
}

void ServerState::Announce()
{
    if (announcer == INVALID_SOCKET) return;
    const Packet packet = WriteGameAnnouncement(settings.port, static_cast<uint8_t>(joinedPlayers), started,
                                                settings.gameName);
    // Only header and payload are sent, not the whole 256-byte buffer. The result is ignored: a
    // lost announcement is made good by the next one.
    send(announcer, reinterpret_cast<const char*>(packet->data()), static_cast<int>(PacketTotalLength(*packet)), 0);
}

void ServerState::Accept()
{
    const SOCKET accepted = accept(listening, nullptr, nullptr);
    if (accepted == INVALID_SOCKET) return;
    ULONG nonBlocking = 1;
    HostConnection* slot = nullptr;
    // Both limits apply: with maxPlayers at 4 the fifth connection is closed, and with 12 the
    // ninth is, since it finds no free slot among the eight.
    if (ioctlsocket(accepted, FIONBIO, &nonBlocking) != SOCKET_ERROR && openConnections < settings.maxPlayers) {
        for (HostConnection& connection : table) {
            if (connection.socket == INVALID_SOCKET) {
                slot = &connection;
                break;
            }
        }
    }
    if (!slot) {
        closesocket(accepted);
        return;
    }
    *slot = HostConnection{};
    slot->socket = accepted;
    ++openConnections;
}

// Takes at most one packet; bytes left over make the next select report the socket again. False
// tells Loop to close the connection.
bool ServerState::Receive(size_t index)
{
    HostConnection& connection = table[index];
    const SOCKET s = connection.socket;
    switch (connection.receiver.Receive([s](uint8_t* to, size_t size) { return ReadSocket(s, to, size); })) {
    case ReceiveStatus::Partial:
    case ReceiveStatus::WouldBlock:
        return true;
    case ReceiveStatus::Complete:
        return Dispatch(index);
    case ReceiveStatus::Oversize:
    case ReceiveStatus::Closed:
    case ReceiveStatus::Failed:
        break;
    }
    return false;
}

// Before a connection has joined, only Join is accepted from it. Any other request then, an
// unknown type, or a join or text that fails its check returns false and costs the client its
// connection.
bool ServerState::Dispatch(size_t index)
{
    HostConnection& connection = table[index];
    const PacketBuffer& packet = connection.receiver.Buffer();
    switch (static_cast<ClientPacket>(PacketType(packet))) {
    case ClientPacket::Join:
        return OnJoin(index);
    case ClientPacket::Text: {
        const char* text;
        if (!connection.joined || !ReadText(packet, &text)) return false;
        Broadcast(WriteTextRelay(connection.name, text), index);
        return true;
    }
    case ClientPacket::PlayerListRequest: {
        if (!connection.joined) return false;
        std::vector<std::string_view> names;
        for (const HostConnection& other : table)
            if (other.socket != INVALID_SOCKET) names.push_back(other.name);
        Queue(index, WritePlayerList(names));
        return true;
    }
    case ClientPacket::StartRequest:
        // Any joined player may start the game, once; every joined player,
        // the one who asked included, is told.
        if (!connection.joined) return false;
        if (started == 0) {
            started = 1;
            // HOST_SLOTS is no valid index, so nobody is left out.
            Broadcast(WriteGameStarted(), HOST_SLOTS);
        }
        return true;
    }
    return false;
}

bool ServerState::OnJoin(size_t index)
{
    HostConnection& connection = table[index];
    const char* password;
    const char* name;
    if (connection.joined || !ReadJoin(connection.receiver.Buffer(), &password, &name)) return false;
    if (joinedPlayers >= settings.maxPlayers) {
        Queue(index, WriteJoinRefused(JOIN_GAME_FULL));
        return true;
    }
    if (settings.password != password) {
        // With 3 attempts allowed, the first three wrong passwords are each answered with a
        // refusal and the fourth closes the connection; with 0 the first one does.
        if (++connection.wrongPasswords > settings.passwordAttempts) return false;
        Queue(index, WriteJoinRefused(JOIN_WRONG_PASSWORD));
        return true;
    }
    Queue(index, WriteJoinAccepted(settings.hostValues));
    connection.joined = true;
    connection.name = name;
    Broadcast(WritePlayerJoined(connection.name), index);
    // Tested before the count goes up, so it holds for the first player, and again for one who
    // joins after all the others have left.
    if (joinedPlayers == 0) {
        master = static_cast<int>(index);
        Queue(index, WriteMasterGranted());
    }
    ++joinedPlayers;
    return true;
}

// The slot stays filled until the last line, because the departure notice needs its name; until
// then the leaving connection has to be passed over by its index.
void ServerState::Close(size_t index)
{
    HostConnection& connection = table[index];
    Broadcast(WritePlayerLeft(connection.name), index);
    --openConnections;
    if (connection.joined) --joinedPlayers;
    if (master == static_cast<int>(index)) {
        master = -1;
        // joinedPlayers no longer counts the one leaving, so 0 skips the search. Otherwise the
        // lowest joined slot takes over: if slot 0 leaves while 2 and 5 are joined, slot 2 is
        // granted master.
        for (size_t i = 0; i < table.size() && joinedPlayers > 0; ++i) {
            if (i != index && table[i].joined && table[i].socket != INVALID_SOCKET) {
                master = static_cast<int>(i);
                Queue(i, WriteMasterGranted());
                break;
            }
        }
    }
    closesocket(connection.socket);
    // Resetting the whole slot frees it and drops any partial packet, queued packets and the
    // password count, so the next client starts afresh.
    connection = HostConnection{};
}

void ServerState::Queue(size_t index, Packet packet) { table[index].out.Push(std::move(packet)); }

void ServerState::Broadcast(const Packet& packet, size_t except)
{
    for (size_t i = 0; i < table.size(); ++i) {
        if (i == except || !table[i].joined || table[i].socket == INVALID_SOCKET) continue;
        // Each queue takes ownership of its packet, so every receiver gets a copy of its own.
        Queue(i, std::make_unique<PacketBuffer>(*packet));
    }
}

void ServerState::End()
{
    SharedControl& control = *settings.control;
    // After a Stop the listening socket has already been dealt with. Otherwise the thread ended by
    // itself, and setting the stop event marks the server as ended.
    if (!control.IsStopping()) {
        WSASetEvent(control.stop);
        if (listening != INVALID_SOCKET) closesocket(listening);
    }
    listening = INVALID_SOCKET;
    if (announcer != INVALID_SOCKET) closesocket(announcer);
    announcer = INVALID_SOCKET;
    for (HostConnection& connection : table) {
        if (connection.socket == INVALID_SOCKET) continue;
        // Ends the sending side first, so that the peer sees an orderly close after the data
        // already handed to the socket; packets still in the slot's queue are dropped.
        shutdown(connection.socket, SD_SEND);
        closesocket(connection.socket);
        connection = HostConnection{};
    }
}

}  // namespace _internal

using namespace _internal;

GameServer::GameServer() = default;

GameServer::~GameServer()
{
    Stop();
    if (m_thread) CloseHandle(m_thread);
}

// Run begins by taking the lock held here, so m_state and m_control are set before the thread does
// anything with the sockets or the listener. The password limit is copied now, so a later change
// does not reach a running server.
bool GameServer::Start(uint16_t maxPlayers, const std::string& gameName, const std::string& password, uint16_t port,
                       GameServerListener* listener, const HostValues& hostValues, const std::string& metaServerAddress,
                       uint16_t metaServerPort)
{
    if (m_control || !listener) return false;
    auto control = std::make_shared<SharedControl>(false);
    if (!control->IsValid()) return false;
    std::lock_guard lock(control->lock);
    auto* state = new ServerState({this, maxPlayers, gameName, password, port, listener, metaServerAddress,
                                   metaServerPort, control, hostValues, m_passwordAttempts, m_clock});
    if (!StartStateThread(state, m_thread)) return false;
    m_state = state;
    m_control = std::move(control);
    return true;
}

bool GameServer::Start(uint16_t maxPlayers, const std::string& gameName, const std::string& password, uint16_t port,
                       GameServerListener* listener, const HostValues& hostValues)
{
    return Start(maxPlayers, gameName, password, port, listener, hostValues, std::string(), 0);
}

void GameServer::Stop() { StopStateThread(m_control, m_state, &ServerState::listening); }

bool GameServer::WaitForEnd(DWORD milliseconds) const { return WaitForThread(m_thread, milliseconds); }

}  // namespace quro_ipd
