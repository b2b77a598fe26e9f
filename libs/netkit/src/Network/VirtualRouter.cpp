#include "Network/VirtualQueuingDevice.h"
#include "Utility/LocalClock.h"
#include "Utility/Platform.h"

namespace netkit {

VirtualRouter::~VirtualRouter()
{
    // Due or not, every entry gives its bytes back.
    while (!m_oDeviceDataQueue.IsEmpty()) {
        m_pSettings->Release(m_oDeviceDataQueue.Front().pData->GetSize());
        m_oDeviceDataQueue.PopFront();
    }
}

bool VirtualRouter::Push(DeviceData* pData, Time)
{
    // A datagram that does not fit is dropped; the reliable layer resends what matters.
    if (!m_pSettings->Reserve(pData->GetSize())) return true;
    m_oDeviceDataQueue.PushBack(pData, LocalClock::Now());
    Process();
    return true;
}

void VirtualRouter::Pop()
{
    if (m_oDeviceDataQueue.IsEmpty()) {
        VirtualQueuingDevice::Pop();
        return;
    }
    if (!IsDue(m_oDeviceDataQueue.Front().tDue)) NK_CHECK(false);
    m_pSettings->Release(m_oDeviceDataQueue.Front().pData->GetSize());
    m_oDeviceDataQueue.PopFront();
}

}  // namespace netkit
