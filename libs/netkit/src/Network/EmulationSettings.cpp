/*
 * Keeps a byte budget for a queue: Reserve claims bytes and Release gives them back, with one
 * critical section guarding both count and capacity.
 */
#include "Network/EmulationSettings.h"

#include "Network/BandwidthShaper.h"

namespace netkit {

EmulationSettings::EmulationSettings() : m_pShaper(std::make_unique<BandwidthShaper>(*this)) {}

EmulationSettings::~EmulationSettings() = default;

bool QueuedEmulationSettings::Reserve(uint32_t ulBytes)
{
    ScopedCS lock(m_cs, "QueuedEmulationSettings::Reserve");
    // Summed in 64 bits, so that a huge request can't wrap to a small one. With 900 of 1000 bytes
    // taken, 100 more fit and 101 are refused.
    if (static_cast<uint64_t>(m_ulQueuedBytes) + ulBytes > m_ulQueueCapacity) return false;
    m_ulQueuedBytes += ulBytes;
    return true;
}

void QueuedEmulationSettings::Release(uint32_t ulBytes)
{
    ScopedCS lock(m_cs, "QueuedEmulationSettings::Release");
    // Releasing too much stops at zero instead of wrapping to a huge count.
    m_ulQueuedBytes = ulBytes > m_ulQueuedBytes ? 0 : m_ulQueuedBytes - ulBytes;
}

// A capacity below the present count drops nothing; Reserve refuses until enough is released.
void QueuedEmulationSettings::SetQueueCapacity(uint32_t ulCapacity)
{
    ScopedCS lock(m_cs, "QueuedEmulationSettings::SetQueueCapacity");
    m_ulQueueCapacity = ulCapacity;
}

uint32_t QueuedEmulationSettings::GetQueuedBytes()
{
    ScopedCS lock(m_cs, "QueuedEmulationSettings::GetQueuedBytes");
    return m_ulQueuedBytes;
}

}  // namespace netkit
