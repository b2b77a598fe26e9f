/*
 * Numbers outgoing packets and keeps them until they are acknowledged, holding back new ones while
 * too many are under way. Add files a packet under the next sequence id, NextToSend hands packets
 * out in that order, and Acknowledge drops them in whatever order the answers come. The left edge
 * is the oldest id still kept, the right edge the next to hand out, so left <= right <= next id.
 * Packets between the edges stay findable for sending again, and PrepareTransmission counts each
 * attempt and sets its timer's delay.
 */
#include "Network/UDPWindow.h"

#include <algorithm>

#include "Network/NetworkSubsystem.h"
#include "Network/RoundTripEstimator.h"
#include "Network/UDPTimeout.h"
#include "Utility/Platform.h"
#include "Utility/Trace.h"

namespace netkit {

namespace {
constexpr uint32_t kWindowTraces = 0x100000;
constexpr uint32_t kTimeoutTraces = 0x200000;
}

UDPWindow::UDPWindow(uint16_t usSize) : m_usSize(usSize) {}

UDPWindow::~UDPWindow()
{
    Purge();
    NK_TRACE(kWindowTraces, "Deleting UDPWindow %x", static_cast<unsigned>(reinterpret_cast<uintptr_t>(this)));
}

void UDPWindow::Add(PacketOut* pPacket)
{
    ScopedCS lock(m_cs, "UDPWindow::Add");
    NK_CHECK(m_ulLeftEdge <= m_ulRightEdge);
    // The window holds its own reference until Acknowledge or Purge gives it up.
    pPacket->AddRef();
    if (pPacket->GetType() == DATA) ++m_ulDataCount;
    pPacket->SetSeqId(m_ulNextSeqId);
    m_mapPackets[m_ulNextSeqId++] = pPacket;
}

// The pointer comes without a new reference: the packet stays in the map, whose reference keeps it
// alive until it is acknowledged or purged.
PacketOut* UDPWindow::NextToSend()
{
    ScopedCS lock(m_cs, "UDPWindow::NextToSend");
    NK_CHECK(m_ulLeftEdge <= m_ulRightEdge);
    if (!HasRoom()) return nullptr;
    auto it = m_mapPackets.find(m_ulRightEdge);
    if (it == m_mapPackets.end()) return nullptr;
    ++m_ulRightEdge;
    ++m_ulInFlight;
    NK_CHECK(it->second->Valid());
    return it->second;
}

PacketOut* UDPWindow::Find(uint32_t ulSeqId)
{
    ScopedCS lock(m_cs, "UDPWindow::Find");
    NK_CHECK(m_ulLeftEdge <= m_ulRightEdge);
    auto it = m_mapPackets.find(ulSeqId);
    if (it == m_mapPackets.end()) return nullptr;
    NK_CHECK(ulSeqId == (*it).second->GetSeqId());
    NK_CHECK(it->second->Valid());
    return it->second;
}

void UDPWindow::Acknowledge(uint32_t ulSeqId)
{
    ScopedCS lock(m_cs, "UDPWindow::Acknowledge");
    NK_CHECK(m_ulLeftEdge <= m_ulRightEdge);
    auto it = m_mapPackets.find(ulSeqId);
    // Only a packet handed out can be answered: a peer's acknowledgement of one
    // still waiting would drop it unsent and lift the left edge past the right,
    // which stops the window for good.
    if (it == m_mapPackets.end() || ulSeqId >= m_ulRightEdge) return;
    // With 5, 6 and 7 in flight, an answer to 6 leaves the left edge at 5; the answer to 5 then
    // moves it straight to 7.
    if (ulSeqId == m_ulLeftEdge) {
        auto itNext = std::next(it);
        if (itNext != m_mapPackets.end()) {
            m_ulLeftEdge = itNext->first;
        } else {
            m_ulLeftEdge = m_ulNextSeqId;
            NK_CHECK((m_ulLeftEdge == m_ulRightEdge) && (m_ulRightEdge == m_ulNextSeqId));
        }
    }
    PacketOut* pPacket = it->second;
    m_mapPackets.erase(it);
    --m_ulInFlight;
    if (pPacket->GetType() == DATA) --m_ulDataCount;
    pPacket->Release();
}

bool UDPWindow::IsEmpty()
{
    ScopedCS lock(m_cs, "UDPWindow::IsEmpty");
    // Packets not yet handed out count too, as their ids lie below the next one.
    return m_ulLeftEdge == m_ulNextSeqId;
}

bool UDPWindow::HasData() { return GetDataCount() > 0; }

uint32_t UDPWindow::GetDataCount()
{
    ScopedCS lock(m_cs, "UDPWindow::GetDataCount");
    return m_ulDataCount;
}

bool UDPWindow::CanSend()
{
    ScopedCS lock(m_cs, "UDPWindow::CanSend");
    return HasRoom() && m_ulRightEdge != m_ulNextSeqId;
}

// Callers hold m_cs. Two limits apply: if 10 stays unanswered while 11, 12 and later ones are
// acknowledged, few are in flight, yet the span from 10 keeps growing until it stops the window.
bool UDPWindow::HasRoom() const
{
    return m_ulInFlight < m_usSize && m_ulRightEdge - m_ulLeftEdge < std::max<uint32_t>(MAX_SPAN, m_usSize);
}

uint16_t UDPWindow::GetSize()
{
    ScopedCS lock(m_cs, "UDPWindow::GetSize");
    return m_usSize;
}

void UDPWindow::SetSize(uint16_t usSize)
{
    ScopedCS lock(m_cs, "UDPWindow::SetSize");
    // A size of 0 would let nothing out. After shrinking, sending pauses until enough packets in
    // flight are acknowledged.
    m_usSize = std::max<uint16_t>(usSize, 1);
}

void UDPWindow::Purge()
{
    ScopedCS lock(m_cs, "UDPWindow::Purge");
    for (auto& [ulSeqId, pPacket] : m_mapPackets) {
        NK_TRACE(kWindowTraces, "Purging PacketOut %d from UDPWindow", static_cast<int>(ulSeqId));
        pPacket->Release();
    }
    m_mapPackets.clear();
    // Numbering goes on from the next id, so purged ids are not used again.
    m_ulLeftEdge = m_ulRightEdge = m_ulNextSeqId;
    m_ulDataCount = 0;
    m_ulInFlight = 0;
}

void UDPWindow::TraceAll(uint32_t ulCategory)
{
    ScopedCS lock(m_cs, "UDPWindow::TraceAll");
    for (auto& entry : m_mapPackets) entry.second->Trace(ulCategory);
}

// Returns with m_cs still entered, so that the iterator stays good while the caller walks the map.
UDPWindow::Map::iterator UDPWindow::Lock()
{
    m_cs.Enter();
    return m_mapPackets.begin();
}

PacketOut* UDPWindow::GetPacket(Map::iterator it) { return it == m_mapPackets.end() ? nullptr : it->second; }

bool UDPWindow::PrepareTransmission(PacketOut& oPacket, const RoundTripEstimator& oEstimator)
{
    return PrepareTransmission(oPacket, oEstimator.GetRTO());
}

bool UDPWindow::PrepareTransmission(PacketOut& oPacket, uint32_t ulRTO)
{
    if (oPacket.GetSendCount() == NetworkSubsystem::GetMaxRetransmissions()) {
        NK_TRACE(kTimeoutTraces, "NET_FAULT: Max retransmission reached for packet %x",
                 static_cast<unsigned>(oPacket.GetSeqId()));
        return false;
    }
    oPacket.AddSendCount();
    if (!oPacket.GetTimer()) {
        auto* pTimer = new UDPTimeout(oPacket.GetEndPoint(), oPacket.GetSeqId());
        oPacket.SetTimer(pTimer);
        pTimer->Release();
    }
    // The wait grows with each attempt: an RTO of 200 gives 600 at a send count of 3. The timer
    // only starts when the transport schedules it.
    oPacket.GetTimer()->SetDelay(static_cast<int32_t>(ulRTO * oPacket.GetSendCount()));
    return true;
}

uint32_t UDPWindow::GetLeftEdge()
{
    ScopedCS lock(m_cs, "UDPWindow::GetLeftEdge");
    return m_ulLeftEdge;
}

uint32_t UDPWindow::GetRightEdge()
{
    ScopedCS lock(m_cs, "UDPWindow::GetRightEdge");
    return m_ulRightEdge;
}

uint32_t UDPWindow::GetNextSeqId()
{
    ScopedCS lock(m_cs, "UDPWindow::GetNextSeqId");
    return m_ulNextSeqId;
}

}  // namespace netkit
