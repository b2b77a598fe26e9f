#include "Network/VirtualQueuingDevice.h"

#include <algorithm>

#include "Network/NetworkSubsystem.h"
#include "Utility/LocalClock.h"
#include "Utility/Platform.h"

namespace netkit {

namespace {

// Joins the device to the list once; a second join is a program error.
void Join(std::vector<VirtualQueuingDevice*>& list, VirtualQueuingDevice* pVirtualDevice)
{
    for (auto it = list.begin(); it != list.end(); ++it) {
        NK_CHECK((*it)!=pVirtualDevice);
        if (*it == pVirtualDevice) return;
    }
    list.push_back(pVirtualDevice);
}

void Leave(std::vector<VirtualQueuingDevice*>& list, VirtualQueuingDevice* pVirtualDevice)
{
    list.erase(std::remove(list.begin(), list.end(), pVirtualDevice), list.end());
}

}  // namespace

VirtualQueuingDevice::~VirtualQueuingDevice()
{
    // Neighbours outliving this device must not reach it.
    for (VirtualQueuingDevice* pInput : m_oInputDevices) Leave(pInput->m_oConnectedOutputDevice, this);
    for (VirtualQueuingDevice* pOutput : m_oConnectedOutputDevice) Leave(pOutput->m_oInputDevices, this);
}

bool VirtualQueuingDevice::IsDue(Time tDue)
{
    // The clock only goes forward: what was due at a time seen is due now. Every
    // datagram of a link without emulation is, and costs no reading.
    const int32_t lEarly = static_cast<int32_t>(NetworkSubsystem::GetTimerPeriod() / 2);
    if (tDue <= m_tSeen + lEarly) return true;
    Saw(LocalClock::Now());
    return tDue <= m_tSeen + lEarly;
}

bool VirtualQueuingDevice::Push(DeviceData* pData, Time tTime)
{
    Saw(tTime);
    m_oDeviceDataQueue.PushBack(pData, tTime);
    Process();
    return true;
}

bool VirtualQueuingDevice::PushFront(DeviceData* pData, Time tTime)
{
    Saw(tTime);
    m_oDeviceDataQueue.PushFront(pData, tTime);
    Process();
    return true;
}

DeviceData* VirtualQueuingDevice::Receive(Time* pTime)
{
    NK_CHECK(m_oConnectedOutputDevice.size()==0);
    Purge();
    if (m_oDeviceDataQueue.IsEmpty() || !IsDue(m_oDeviceDataQueue.Front().tDue)) return nullptr;
    if (pTime) *pTime = m_oDeviceDataQueue.Front().tDue;
    return m_oDeviceDataQueue.Front().pData;
}

void VirtualQueuingDevice::Pop()
{
    Platform::SystemCheck(!m_oDeviceDataQueue.IsEmpty(), "m_oQueue.size()>0", __FILE__, __LINE__);
    if (!m_oDeviceDataQueue.IsEmpty()) m_oDeviceDataQueue.PopFront();
}

void VirtualQueuingDevice::Flush()
{
    while (!m_oDeviceDataQueue.IsEmpty()) Pop();
}

void VirtualQueuingDevice::Connect(VirtualQueuingDevice* pOutput)
{
    Join(m_oConnectedOutputDevice, pOutput);
    Join(pOutput->m_oInputDevices, this);
}

void VirtualQueuingDevice::Disconnect(VirtualQueuingDevice* pOutput)
{
    Leave(m_oConnectedOutputDevice, pOutput);
    Leave(pOutput->m_oInputDevices, this);
}

void VirtualQueuingDevice::Process()
{
    if (m_oConnectedOutputDevice.empty()) return;
    while (!m_oDeviceDataQueue.IsEmpty() && IsDue(m_oDeviceDataQueue.Front().tDue)) {
        DeviceData* pData = m_oDeviceDataQueue.Front().pData;
        bool bRefused = false;
        // Handed on with the latest time this device read or was given: due
        // at once wherever it goes, as with a new reading.
        for (VirtualQueuingDevice* pOutput : m_oConnectedOutputDevice)
            if (!pOutput->Push(pData, m_tSeen)) bRefused = true;
        // Offered again next time.
        if (bRefused) return;
        Pop();
    }
}

void VirtualQueuingDevice::Purge()
{
    for (VirtualQueuingDevice* pInput : m_oInputDevices) pInput->Purge();
    Process();
}

Time VirtualQueuingDevice::GetFirstDueTime() const
{
    return m_oDeviceDataQueue.IsEmpty() ? Time() : m_oDeviceDataQueue.Front().tDue;
}

}  // namespace netkit
