#pragma once
// The send window of a reliable endpoint: numbers its reliable packets, keeps
// them until acknowledged, and limits how many are in flight.
#include <cstdint>
#include <map>

#include "Network/Packet.h"
#include "Utility/CriticalSection.h"

namespace netkit {

class RoundTripEstimator;

class UDPWindow {
public:
    using Map = std::map<uint32_t, PacketOut*>;
    // A window hands out packets up to this far beyond its left edge, or its
    // size if larger, while that one is unanswered.
    static constexpr uint32_t MAX_SPAN = 1024;

    explicit UDPWindow(uint16_t usSize);
    ~UDPWindow();
    UDPWindow(const UDPWindow&) = delete;
    UDPWindow& operator=(const UDPWindow&) = delete;

    void Add(PacketOut* pPacket);
    PacketOut* NextToSend();
    PacketOut* Find(uint32_t ulSeqId);
    void Acknowledge(uint32_t ulSeqId);
    bool IsEmpty();
    bool HasData();
    uint32_t GetDataCount();
    bool CanSend();
    // Packets handed out and not yet answered, at most; answers that come out
    // of order free their places at once. The endpoint widens and narrows it.
    uint16_t GetSize();
    void SetSize(uint16_t usSize);
    void Purge();
    void TraceAll(uint32_t ulCategory);

    // Iteration under the window's lock: Lock gives the first entry, Unlock ends.
    Map::iterator Lock();
    PacketOut* GetPacket(Map::iterator it);
    Map::iterator Next(Map::iterator it) { return ++it; }
    void Unlock() { m_cs.Leave(); }

    // Prepares one sending of a packet from the window: false, after the
    // "NET_FAULT" trace, when it has been sent the maximum number of times
    // (the endpoint then faults). Otherwise counts the sending and arms the
    // packet's timer with RTO x send count; the caller files and starts it.
    static bool PrepareTransmission(PacketOut& oPacket, const RoundTripEstimator& oEstimator);
    // The same from a given retransmission time-out.
    static bool PrepareTransmission(PacketOut& oPacket, uint32_t ulRTO);

    uint32_t GetLeftEdge();
    uint32_t GetRightEdge();
    uint32_t GetNextSeqId();

private:
    bool HasRoom() const;

    Map m_mapPackets;
    uint16_t m_usSize;
    uint32_t m_ulNextSeqId = 1;
    uint32_t m_ulRightEdge = 1;
    uint32_t m_ulLeftEdge = 1;
    uint32_t m_ulDataCount = 0;
    uint32_t m_ulInFlight = 0;
    CriticalSection m_cs;
};

}  // namespace netkit
