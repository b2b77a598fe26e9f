/*
 * Keeps received packets until they are handed on: an unreliable one under id 0 first, the
 * reliable ones strictly by sequence id. Pop leaves the packet in the map, and the caller ends its
 * use with Release, which removes the entry and drops the queue's reference.
 */
#include "Network/UDPDispatchQueue.h"

#include <algorithm>

#include "Network/NetworkSubsystem.h"
#include "Utility/CounterManager.h"
#include "Utility/Trace.h"

namespace netkit {

namespace {
constexpr uint32_t kQueueTraces = 0x1000000;
constexpr uint32_t kCounterCategories = 2;
unsigned ToTraceWord(const void* pObject) { return static_cast<unsigned>(reinterpret_cast<uintptr_t>(pObject)); }
}  // namespace

UDPDispatchQueue::UDPDispatchQueue()
    : m_ulHoldAhead(std::max<uint32_t>(MIN_HOLD_AHEAD, 2u * NetworkSubsystem::GetWindowSize())),
      m_oDiscarded("Packets Discarded", kCounterCategories)
{
    if (CounterManager* pManager = CounterManager::GetInstance()) pManager->Register(&m_oDiscarded);
}

UDPDispatchQueue::~UDPDispatchQueue()
{
    Purge();
    NK_TRACE(kQueueTraces, "Deleting UDPDispatchQueue %x", ToTraceWord(this));
    if (CounterManager* pManager = CounterManager::GetInstance()) pManager->Unregister(&m_oDiscarded);
}

void UDPDispatchQueue::Queue(PacketIn* pPacket)
{
    const uint32_t ulId = pPacket->GetSeqId();
    const bool bOld = ulId < m_ulExpectedId && ulId != 0;
    // With 10 expected and 64 held ahead, ids 10 to 73 are taken, 9 is old and 74 is too far. Id 0
    // passes both tests, but is refused while another packet sits under 0.
    const bool bTooFar = ulId != 0 && ulId - m_ulExpectedId >= m_ulHoldAhead;
    if (bOld || bTooFar || m_mapPackets.count(ulId)) {
        m_oDiscarded.Add(1);
        NK_TRACE(kQueueTraces, "Discarding Id %d", static_cast<int>(ulId));
        return;
    }
    // This reference belongs to the map entry, and Release or Purge gives it back.
    pPacket->AddRef();
    m_mapPackets[ulId] = pPacket;
    NK_TRACE(kQueueTraces, "Queuing Id %d %x", static_cast<int>(ulId), ToTraceWord(pPacket));
}

PacketIn* UDPDispatchQueue::Pop()
{
    if (auto it = m_mapPackets.find(0); it != m_mapPackets.end()) {
        NK_TRACE(kQueueTraces, "Poping an unreliable packet");
        return it->second;
    }
    NK_TRACE(kQueueTraces, "Trying to pop Id %d", static_cast<int>(m_ulExpectedId));
    auto it = m_mapPackets.find(m_ulExpectedId);
    if (it == m_mapPackets.end()) return nullptr;
    // Advancing here makes a later copy of this packet old, even once its entry is erased.
    ++m_ulExpectedId;
    return it->second;
}

void UDPDispatchQueue::Release(PacketIn* pPacket)
{
    // The id is read from the packet, so the entry goes before the reference that may be the last.
    m_mapPackets.erase(pPacket->GetSeqId());
    pPacket->Release();
}

void UDPDispatchQueue::Purge()
{
    for (auto& [ulId, pPacket] : m_mapPackets) {
        NK_TRACE(kQueueTraces, "Purging Packet %d from DispatchQueue", static_cast<int>(ulId));
        pPacket->Release();
    }
    m_mapPackets.clear();
}

}  // namespace netkit
