/*
 * Writes queued packets to a socket piece by piece, keeping the position in the current packet
 * between calls, and turns recv results into the codes a PacketReceiver expects.
 */
#include "PacketQueue.h"

#include "inetplay/PacketReceiver.h"
#include "platsock/WinSockStartup.h"
#include "platsock/WinSockTcp.h"

namespace quro_ipd::_internal {

namespace {
constexpr size_t SEND_TURN_BYTES = 1024;
}

// Packets wait in m_queue only while m_sending is set, so an empty m_sending means that nothing is
// left to send.
void PacketQueue::Push(Packet packet)
{
    if (!m_sending) {
        m_sending = std::move(packet);
        m_sent = 0;
    } else {
        m_queue.push_back(std::move(packet));
    }
}

bool PacketQueue::Send(platsock::SOCKET socket)
{
    size_t turn = 0;
    while (m_sending) {
        const size_t total = PacketTotalLength(*m_sending);
        const int sent = platsock::send(socket, reinterpret_cast<const char*>(m_sending->data()) + m_sent,
                                        static_cast<int>(total - m_sent), 0);
        // m_sent is unchanged when the send would block, so the next call resumes at the same
        // byte.
        if (sent == platsock::SOCKET_ERROR) return platsock::WSAGetLastError() == platsock::WSAEWOULDBLOCK;
        if (sent == 0) return true;
        m_sent += static_cast<size_t>(sent);
        turn += static_cast<size_t>(sent);
        if (m_sent < total) return true;
        m_sending.reset();
        if (!m_queue.empty()) {
            m_sending = std::move(m_queue.front());
            m_queue.pop_front();
        }
        m_sent = 0;
        // Tested only between whole packets: with 100-byte packets the call ends after 11 of them,
        // at 1100 bytes.
        if (turn >= SEND_TURN_BYTES) return true;
    }
    return true;
}

void PacketQueue::Clear()
{
    m_sending.reset();
    m_sent = 0;
    m_queue.clear();
}

long ReadSocket(platsock::SOCKET socket, uint8_t* to, size_t size)
{
    const int got = platsock::recv(socket, reinterpret_cast<char*>(to), static_cast<int>(size), 0);
    if (got != platsock::SOCKET_ERROR) return got;
    return platsock::WSAGetLastError() == platsock::WSAEWOULDBLOCK ? READ_WOULD_BLOCK : READ_FAILED;
}

}  // namespace quro_ipd::_internal
