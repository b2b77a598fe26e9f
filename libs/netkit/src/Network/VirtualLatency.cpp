#include "Network/VirtualQueuingDevice.h"
#include "Utility/LocalClock.h"
#include "Utility/Random.h"

namespace netkit {

bool VirtualLatency::Push(DeviceData* pData, Time)
{
    const int32_t lJitter = static_cast<int32_t>(Random() * (1.0 / RANDOM_MAX) * m_pSettings->GetJitter());
    // Queued at the end: a datagram never overtakes an earlier one, even when
    // its own due time is earlier.
    m_oDeviceDataQueue.PushBack(pData, LocalClock::Now() + static_cast<int32_t>(m_pSettings->GetLatency() + lJitter));
    Process();
    return true;
}

}  // namespace netkit
