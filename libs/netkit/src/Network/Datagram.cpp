/*
 * Turns a packet into the bytes of one datagram and back. On the way out the congestion flag and
 * time are set, the packet is serialised, then encoded, then encrypted; on the way in those
 * transforms are undone in the opposite order before parsing. NetworkSubsystem switches and
 * supplies both transforms, so the two ends need matching settings.
 */
#include "Network/Datagram.h"

#include "Network/NetworkSubsystem.h"
#include "Utility/LocalClock.h"

namespace netkit {

// Compares the last lost count with the last received count: 3 lost and 100 received give 0.03.
// Without counters or received packets the answer is no, which also avoids a zero divisor.
bool IsCongested()
{
    const TransportCounters* pCounters = NetworkSubsystem::GetTransportCounters();
    if (!pCounters) return false;
    const uint32_t ulRecv = pCounters->GetValue(TransportCounters::PACKET_RECV, PERFCOUNTER_LAST);
    const uint32_t ulLost = pCounters->GetValue(TransportCounters::PACKET_LOST, PERFCOUNTER_LAST);
    if (ulRecv == 0) return false;
    return static_cast<double>(ulLost) / ulRecv > NetworkSubsystem::GetLossRatioThreshold();
}

void BuildDatagram(PacketOut& oPacket, Buffer& oDatagram) { BuildDatagram(oPacket, oDatagram, LocalClock::Now()); }

void BuildDatagram(PacketOut& oPacket, Buffer& oDatagram, Time tNow)
{
    if (IsCongested())
        oPacket.SetFlags(CONGESTED);
    else
        oPacket.ClearFlags(CONGESTED);
    oPacket.SetIOTime(tNow);
    oPacket.Serialise(oDatagram);
    if (NetworkSubsystem::IsEncodingEnabled())
        if (PacketEncoder* pEncoder = NetworkSubsystem::GetPacketEncoder()) pEncoder->EncodeInPlace(oDatagram);
    if (NetworkSubsystem::IsEncryptionEnabled())
        if (ScramblingEncoder* pEncoder = NetworkSubsystem::GetEncryptingEncoder()) pEncoder->EncryptInPlace(oDatagram);
}

// The caller must Release the packet it gets. The buffer is transformed in place, so its received
// bytes are changed even when parsing fails and null is returned.
PacketIn* ParseDatagram(Buffer& oDatagram, const InetAddress& oSource, uint32_t ulSocketError)
{
    if (NetworkSubsystem::IsEncryptionEnabled())
        if (ScramblingEncoder* pEncoder = NetworkSubsystem::GetEncryptingEncoder()) pEncoder->DecryptInPlace(oDatagram);
    if (NetworkSubsystem::IsEncodingEnabled())
        if (PacketEncoder* pEncoder = NetworkSubsystem::GetPacketEncoder()) pEncoder->DecodeInPlace(oDatagram);
    auto* pPacket = new PacketIn;
    if (!pPacket->Parse(oDatagram)) {
        pPacket->Release();
        SystemError::SignalLast(0);
        return nullptr;
    }
    pPacket->SetAddress(oSource);
    pPacket->SetError(ulSocketError);
    pPacket->SetIOTime(LocalClock::Now());
    return pPacket;
}

}  // namespace netkit
