#include "Network/BandwidthShaper.h"
#include "Network/VirtualQueuingDevice.h"
#include "Utility/LocalClock.h"

namespace netkit {

bool VirtualSocket::Push(DeviceData* pData, Time tTime)
{
    Saw(tTime);
    Process();
    // The device upstream keeps the rest while the link is busy.
    if (!m_oDeviceDataQueue.IsEmpty()) return false;
    // Without emulation it is due at once: the time given, just read, says so.
    const Time tDue = m_pEmulationDevice ? m_pEmulationDevice->GetShaper().Shape(pData->GetSize()) : tTime;
    m_oDeviceDataQueue.PushBack(pData, tDue);
    return true;
}

}  // namespace netkit
