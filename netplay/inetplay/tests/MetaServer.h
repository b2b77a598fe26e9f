#pragma once
// A stand-in for the meta server on loopback: a UDP receiver of game
// announcements and a TCP listener that sends game lists, both on ports the
// system chooses.
#include <optional>
#include <string>
#include <vector>

#include "inetplay/Packets.h"
#include "platsock/WinSockSocket.h"

namespace quro_ipd::test {

struct Announcement {
    uint16_t type;
    uint16_t port;
    uint8_t players;
    uint8_t started;
    std::string name;
};

class MetaServer {
public:
    MetaServer();
    ~MetaServer();
    MetaServer(const MetaServer&) = delete;
    MetaServer& operator=(const MetaServer&) = delete;

    uint16_t AnnouncementPort() const { return m_udpPort; }
    uint16_t ListPort() const { return m_tcpPort; }

    // The next datagram, or nothing within the time limit.
    std::optional<Announcement> NextAnnouncement(int milliseconds = 5000);

    // Accepts the next list connection (false when none comes in time).
    bool Accept(int milliseconds = 5000);
    // Sends the packets back to back on the accepted connection.
    bool Send(const std::vector<Packet>& packets);
    bool SendBytes(const std::vector<uint8_t>& bytes);
    // True once the reader has closed the accepted connection.
    bool PeerClosed(int milliseconds = 5000);
    void CloseConnection();

private:
    platsock::SOCKET m_udp = platsock::INVALID_SOCKET;
    platsock::SOCKET m_listening = platsock::INVALID_SOCKET;
    platsock::SOCKET m_connection = platsock::INVALID_SOCKET;
    uint16_t m_udpPort = 0;
    uint16_t m_tcpPort = 0;
};

// Waits until the socket is readable; false after the time limit.
bool WaitReadable(platsock::SOCKET socket, int milliseconds);
// A loopback socket address with the port in host order.
platsock::SOCKADDR_IN Loopback(uint16_t port);

}  // namespace quro_ipd::test
