#pragma once
// Turning packets into datagrams and back, with the encoders and the settings
// of the network subsystem.
#include <cstdint>

#include "Network/Buffer.h"
#include "Network/InetAddress.h"
#include "Network/Packet.h"

namespace netkit {

// Marks congestion, stamps the packet's I/O time (now, or the time the caller
// has just read), serialises, compresses and encrypts as the settings say.
void BuildDatagram(PacketOut& oPacket, Buffer& oDatagram);
void BuildDatagram(PacketOut& oPacket, Buffer& oDatagram, Time tNow);
// Decrypts and decompresses the datagram in place and parses it. Null on a
// malformed datagram, whose error goes to the kit's error hook.
PacketIn* ParseDatagram(Buffer& oDatagram, const InetAddress& oSource, uint32_t ulSocketError);
// "Packet Lost" over "Packet Recv" of the last period is above the threshold.
bool IsCongested();

}  // namespace netkit
