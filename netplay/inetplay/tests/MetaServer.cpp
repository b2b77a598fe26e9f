/*
 * Decodes one announcement datagram per call and writes list packets to a single accepted TCP
 * connection. Receiving and accepting wait in WaitReadable first, so a silent peer gives a false
 * or empty result after the time limit instead of a hang. Accept must succeed before Send,
 * SendBytes or PeerClosed, which share its connection, and a new Accept closes the previous one.
 */
#include "MetaServer.h"

#include <cstring>

#include "platsock/WinSockAddress.h"
#include "platsock/WinSockTcp.h"

namespace quro_ipd::test {

using namespace platsock;

SOCKADDR_IN Loopback(uint16_t port)
{
    SOCKADDR_IN address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    return address;
}

bool WaitReadable(SOCKET socket, int milliseconds)
{
    platsock::fd_set readable;
    FdZero(&readable);
    FdSet(socket, &readable);
    // The limit is split into seconds and microseconds: 1500 ms gives 1 and 500000.
    const platsock::timeval limit{milliseconds / 1000, milliseconds % 1000 * 1000};
    return select(0, &readable, nullptr, nullptr, &limit) == 1;
}

namespace {

SOCKET BoundLoopback(int type, uint16_t* port)
{
    const SOCKET s = socket(AF_INET, type, 0);
    SOCKADDR_IN address = Loopback(0);
    int length = sizeof address;
    // Binding to port 0 lets the system choose, so getsockname has to read the real port back. On
    // failure *port stays as it was.
    if (s == INVALID_SOCKET || bind(s, reinterpret_cast<SOCKADDR*>(&address), sizeof address) != 0 ||
        getsockname(s, reinterpret_cast<SOCKADDR*>(&address), &length) != 0)
        return s;
    *port = ntohs(address.sin_port);
    return s;
}

}  // namespace

MetaServer::MetaServer()
{
    m_udp = BoundLoopback(SOCK_DGRAM, &m_udpPort);
    m_listening = BoundLoopback(SOCK_STREAM, &m_tcpPort);
    listen(m_listening, 4);
}

MetaServer::~MetaServer()
{
    CloseConnection();
    closesocket(m_listening);
    closesocket(m_udp);
}

std::optional<Announcement> MetaServer::NextAnnouncement(int milliseconds)
{
    if (!WaitReadable(m_udp, milliseconds)) return std::nullopt;
    PacketBuffer datagram{};
    const int got = recv(m_udp, reinterpret_cast<char*>(datagram.data()), static_cast<int>(datagram.size()), 0);
    // The name starts at byte 8; with fewer bytes, got - 8 would turn negative and strnlen would
    // take it as a huge length.
    if (got < 8) return std::nullopt;
    // The port travels low byte first: 0x34 0x12 reads as 0x1234. A name without a zero ends where
    // the datagram ends.
    Announcement announcement{PacketType(datagram), static_cast<uint16_t>(datagram[4] | datagram[5] << 8),
                              datagram[6], datagram[7],
                              std::string(reinterpret_cast<const char*>(&datagram[8]),
                                          strnlen(reinterpret_cast<const char*>(&datagram[8]), got - 8))};
    return announcement;
}

bool MetaServer::Accept(int milliseconds)
{
    CloseConnection();
    if (!WaitReadable(m_listening, milliseconds)) return false;
    m_connection = accept(m_listening, nullptr, nullptr);
    return m_connection != INVALID_SOCKET;
}

bool MetaServer::SendBytes(const std::vector<uint8_t>& bytes)
{
    return send(m_connection, reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()), 0) ==
           static_cast<int>(bytes.size());
}

bool MetaServer::Send(const std::vector<Packet>& packets)
{
    std::vector<uint8_t> bytes;
    for (const Packet& packet : packets) bytes.insert(bytes.end(), packet->begin(), packet->begin() + PacketTotalLength(*packet));
    return SendBytes(bytes);
}

bool MetaServer::PeerClosed(int milliseconds)
{
    // A reader that closes with bytes unread resets the connection instead.
    char byte;
    return WaitReadable(m_connection, milliseconds) && recv(m_connection, &byte, 1, 0) <= 0;
}

void MetaServer::CloseConnection()
{
    if (m_connection != INVALID_SOCKET) closesocket(m_connection);
    // Marks the connection as gone, so that a second call, such as the destructor's, does not
    // close the handle twice.
    m_connection = INVALID_SOCKET;
}

}  // namespace quro_ipd::test
