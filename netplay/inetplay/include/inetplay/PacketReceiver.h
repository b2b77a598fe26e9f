#pragma once
// Reassembles packets from a TCP stream into one 256-byte buffer: the 4 header
// bytes first, then exactly the payload the header announces.
#include <cstddef>

#include "inetplay/Packets.h"

namespace quro_ipd {

enum class ReceiveStatus {
    Partial,     // more bytes are needed
    Complete,    // the buffer holds one whole packet
    Oversize,    // the header announces more than the connection accepts
    WouldBlock,  // nothing more to read now
    Closed,      // the peer closed the connection
    Failed,      // a read error
};

// What a read returns: bytes read, 0 on an orderly close, READ_WOULD_BLOCK or READ_FAILED.
constexpr long READ_WOULD_BLOCK = -1;
constexpr long READ_FAILED = -2;

class PacketReceiver {
public:
    // maxTotal: the largest total length (header and payload) accepted.
    explicit PacketReceiver(size_t maxTotal) : m_maxTotal(maxTotal) {}

    // One turn: reads the rest of the header, then, once the header is in and
    // its length accepted, the rest of the packet. After Complete the count is
    // back at 0 and the packet stays in the buffer until the next turn.
    template <class Read>
    ReceiveStatus Receive(Read&& read)
    {
        if (m_received < PACKET_HEADER_SIZE) {
            const ReceiveStatus status = ReadInto(read, PACKET_HEADER_SIZE);
            if (status != ReceiveStatus::Partial || m_received < PACKET_HEADER_SIZE) return status;
        }
        const size_t total = PacketTotalLength(m_buffer);
        if (total > m_maxTotal) return ReceiveStatus::Oversize;
        if (m_received < total) {
            const ReceiveStatus status = ReadInto(read, total);
            if (status != ReceiveStatus::Partial || m_received < total) return status;
        }
        m_received = 0;
        return ReceiveStatus::Complete;
    }

    const PacketBuffer& Buffer() const { return m_buffer; }

private:
    template <class Read>
    ReceiveStatus ReadInto(Read& read, size_t upTo)
    {
        const long got = read(&m_buffer[m_received], upTo - m_received);
        if (got == 0) return ReceiveStatus::Closed;
        if (got == READ_WOULD_BLOCK) return ReceiveStatus::WouldBlock;
        if (got < 0 || static_cast<size_t>(got) > upTo - m_received) return ReceiveStatus::Failed;
        m_received += static_cast<size_t>(got);
        return ReceiveStatus::Partial;
    }

    size_t m_maxTotal;
    PacketBuffer m_buffer{};
    size_t m_received = 0;
};

}  // namespace quro_ipd
