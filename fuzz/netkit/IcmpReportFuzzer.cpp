// Reads ICMP messages as the transport does before it faults a peer.
#include <cstddef>
#include <cstdint>

#include "Network/ICMPSocket.h"

using namespace netkit;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    InetAddress oUnreachable;
    uint16_t usSourcePort = 0;
    if (ICMPSocket::ParseReport(data, static_cast<uint32_t>(size), oUnreachable, usSourcePort) && usSourcePort == 0)
        return 0;
    return 0;
}
