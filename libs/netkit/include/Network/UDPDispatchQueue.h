#pragma once
// In-order delivery of the reliable packets from one peer: packets are held
// until every earlier one has arrived, and each is delivered exactly once.
#include <cstdint>
#include <map>

#include "Network/Packet.h"
#include "Utility/PerfCounter.h"

namespace netkit {

class UDPDispatchQueue {
public:
    // Id 1 of each direction is that side's CONNECT, which never enters the queue.
    static constexpr uint32_t FIRST_DATA_ID = 2;
    // How far ahead of the expected id a packet may be held: a peer never has
    // more than its send window in flight.
    static constexpr uint32_t MIN_HOLD_AHEAD = 1024;

    UDPDispatchQueue();
    ~UDPDispatchQueue();
    UDPDispatchQueue(const UDPDispatchQueue&) = delete;
    UDPDispatchQueue& operator=(const UDPDispatchQueue&) = delete;

    // Holds a reference; duplicates, old packets and packets too far ahead are
    // discarded and counted.
    void Queue(PacketIn* pPacket);
    // The next packet whose turn has come; it stays queued until Release.
    PacketIn* Pop();
    void Release(PacketIn* pPacket);
    void Purge();
    uint32_t GetExpectedId() const { return m_ulExpectedId; }

private:
    std::map<uint32_t, PacketIn*> m_mapPackets;
    uint32_t m_ulExpectedId = FIRST_DATA_ID;
    uint32_t m_ulHoldAhead;
    PerfCounterFreq<uint32_t> m_oDiscarded;
};

}  // namespace netkit
