#pragma once
// Virtual devices chained into a small network that queue datagrams until they
// are due. A device with outputs forwards what is due; a device without outputs
// is a sink its owner reads. The subclasses emulate a link: serialisation delay
// from a limited bandwidth, latency with jitter, and a receive buffer of bounded
// size.
#include <cstdint>
#include <vector>

#include "Network/DeviceData.h"
#include "Network/EmulationSettings.h"
#include "Utility/Time.h"

namespace netkit {

class VirtualQueuingDevice {
public:
    VirtualQueuingDevice() = default;
    virtual ~VirtualQueuingDevice();
    VirtualQueuingDevice(const VirtualQueuingDevice&) = delete;
    VirtualQueuingDevice& operator=(const VirtualQueuingDevice&) = delete;

    // Accept data at a time, one read from the clock (no later than now); the
    // base device queues it and forwards what is due.
    virtual bool Push(DeviceData* pData, Time tTime);
    virtual bool PushFront(DeviceData* pData, Time tTime);
    // Sinks only: after a purge upstream, the first data when it is due; it
    // stays queued until Pop.
    virtual DeviceData* Receive(Time* pTime = nullptr);
    virtual void Pop();
    virtual void Flush();

    // This device delivers to the output from now on.
    void Connect(VirtualQueuingDevice* pOutput);
    void Disconnect(VirtualQueuingDevice* pOutput);
    void Process();
    // Moves everything upstream as far as it can go, then forwards.
    void Purge();
    // Zero when empty.
    Time GetFirstDueTime() const;
    uint32_t GetCount() const { return static_cast<uint32_t>(m_oDeviceDataQueue.GetSize()); }

    // Due within half a timer period, so that the transport's tick is never late.
    bool IsDue(Time tDue);

protected:
    // A time read from the clock (the device's own reading, or one handed over
    // with data): a due time it already passes needs no new reading.
    void Saw(Time tTime)
    {
        if (tTime > m_tSeen) m_tSeen = tTime;
    }

    TimedQueue m_oDeviceDataQueue;
    Time m_tSeen;
    std::vector<VirtualQueuingDevice*> m_oInputDevices;
    std::vector<VirtualQueuingDevice*> m_oConnectedOutputDevice;
};

// Carries one datagram at a time, for as long as the link needs to send it.
class VirtualSocket : public VirtualQueuingDevice {
public:
    explicit VirtualSocket(EmulationSettings* pSettings) : m_pEmulationDevice(pSettings) {}
    bool Push(DeviceData* pData, Time tTime) override;

private:
    EmulationSettings* m_pEmulationDevice;
};

// Delays every datagram by the latency and a random share of the jitter,
// keeping their order.
class VirtualLatency : public VirtualQueuingDevice {
public:
    explicit VirtualLatency(EmulationSettings* pSettings) : m_pSettings(pSettings) {}
    bool Push(DeviceData* pData, Time tTime) override;

private:
    EmulationSettings* m_pSettings;
};

// A receive buffer of bounded size: datagrams that do not fit are dropped.
class VirtualRouter : public VirtualQueuingDevice {
public:
    explicit VirtualRouter(QueuedEmulationSettings* pSettings) : m_pSettings(pSettings) {}
    ~VirtualRouter() override;
    bool Push(DeviceData* pData, Time tTime) override;
    void Pop() override;

private:
    QueuedEmulationSettings* m_pSettings;
};

}  // namespace netkit
