// Reads ICMP messages as the transport does before it faults a peer. A
// message is read only when it is a whole port-unreachable report on a UDP
// datagram (the quoted datagram's ports inside it), and what it gives is that
// datagram's destination and source port; anything else leaves the out
// values as they were.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "Network/ICMPSocket.h"

using namespace netkit;

namespace {

void Check(bool ok)
{
    if (!ok) std::abort();
}

uint32_t BigEndian(const uint8_t* at, int bytes)
{
    uint32_t value = 0;
    for (int i = 0; i < bytes; ++i) value = value << 8 | at[i];
    return value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const InetAddress oBefore(0x01020304, 0x0506);
    InetAddress oUnreachable = oBefore;
    uint16_t usSourcePort = 0xBEEF;
    if (!ICMPSocket::ParseReport(data, static_cast<uint32_t>(size), oUnreachable, usSourcePort)) {
        Check(oUnreachable == oBefore && usSourcePort == 0xBEEF);
        return 0;
    }
    // The ICMP header follows an IP header of 20 bytes, the quoted datagram's
    // own IP header (20 bytes) the ICMP header's 8, its UDP ports at 48.
    Check(size >= 52 && data[20] == 3 && data[21] == 3 && data[28 + 9] == 17);
    Check(oUnreachable.GetAddress() == BigEndian(data + 44, 4));
    Check(oUnreachable.GetPort() == BigEndian(data + 50, 2));
    Check(usSourcePort == BigEndian(data + 48, 2));
    return 0;
}
