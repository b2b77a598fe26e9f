#pragma once
// The outgoing packets of one TCP connection: the packet being sent with the
// bytes of it already sent, and those queued behind it, first in, first out.
#include <cstddef>
#include <deque>

#include "inetplay/Packets.h"
#include "platsock/WinSockSocket.h"

namespace quro_ipd::_internal {

class PacketQueue {
public:
    void Push(Packet packet);
    bool IsSending() const { return m_sending != nullptr; }
    // Sends what it can: stops when a send would block, sends nothing or only
    // part of the rest, or after 1024 bytes in this call. A packet sent whole is
    // released and the next one follows. False on any other send error, with
    // the socket error code still in WSAGetLastError.
    bool Send(platsock::SOCKET socket);
    void Clear();

private:
    Packet m_sending;
    size_t m_sent = 0;
    std::deque<Packet> m_queue;
};

// recv for a PacketReceiver: bytes read, 0 on an orderly close, READ_WOULD_BLOCK
// or READ_FAILED (the code stays in WSAGetLastError).
long ReadSocket(platsock::SOCKET socket, uint8_t* to, size_t size);

}  // namespace quro_ipd::_internal
