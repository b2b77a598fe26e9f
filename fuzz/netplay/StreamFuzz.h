#pragma once
// Runs fuzz bytes through a packet receiver as a TCP stream that arrives in
// pieces of varying size, handing each complete packet on until the handler or
// the framing refuses one, as the connection would then be closed.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "inetplay/PacketReceiver.h"

namespace fuzz {

// Traps when a string a reader returned does not end within the payload or
// passes its limit.
inline void CheckString(const quro_ipd::PacketBuffer& packet, const char* text, size_t maxChars)
{
    const auto* start = reinterpret_cast<const uint8_t*>(text);
    const uint8_t* end = packet.data() + quro_ipd::PacketTotalLength(packet);
    if (start < packet.data() + quro_ipd::PACKET_HEADER_SIZE || start >= end) __builtin_trap();
    const void* zero = std::memchr(start, 0, static_cast<size_t>(end - start));
    if (!zero || static_cast<size_t>(static_cast<const uint8_t*>(zero) - start) > maxChars) __builtin_trap();
}

// handle(packet) returns false to end the stream.
template <class Handle>
void RunStream(const uint8_t* data, size_t size, size_t maxTotal, Handle&& handle)
{
    quro_ipd::PacketReceiver receiver(maxTotal);
    size_t at = 0;
    auto read = [&](uint8_t* to, size_t wanted) -> long {
        if (at == size) return quro_ipd::READ_WOULD_BLOCK;
        // Piece sizes follow the data itself: 1 to 8 bytes, or all that is wanted.
        const size_t piece = data[at] % 9 == 0 ? wanted : size_t{data[at] % 9u};
        const size_t n = std::min({wanted, piece, size - at});
        std::memcpy(to, data + at, n);
        at += n;
        return static_cast<long>(n);
    };
    for (;;) {
        const quro_ipd::ReceiveStatus status = receiver.Receive(read);
        if (status == quro_ipd::ReceiveStatus::Partial) continue;
        if (status != quro_ipd::ReceiveStatus::Complete) return;
        if (quro_ipd::PacketTotalLength(receiver.Buffer()) > maxTotal) __builtin_trap();
        if (!handle(receiver.Buffer())) return;
    }
}

}  // namespace fuzz
