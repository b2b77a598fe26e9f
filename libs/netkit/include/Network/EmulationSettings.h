#pragma once
// The settings of the network-emulation devices: delay, jitter, per-packet
// overhead and bandwidth, and for the queued kind a byte budget and a loss
// probability.
#include <cstdint>
#include <memory>

#include "Utility/CriticalSection.h"

namespace netkit {

class BandwidthShaper;

class EmulationSettings {
public:
    EmulationSettings();
    virtual ~EmulationSettings();
    EmulationSettings(const EmulationSettings&) = delete;
    EmulationSettings& operator=(const EmulationSettings&) = delete;

    uint16_t GetLatency() const { return m_usLatency; }
    void SetLatency(uint16_t usLatency) { m_usLatency = usLatency; }
    uint16_t GetJitter() const { return m_usJitter; }
    void SetJitter(uint16_t usJitter) { m_usJitter = usJitter; }
    uint16_t GetOverhead() const { return m_usOverhead; }
    void SetOverhead(uint16_t usOverhead) { m_usOverhead = usOverhead; }
    // Bits per second; -1 is unlimited.
    int32_t GetBandwidth() const { return m_lBandwidth; }
    void SetBandwidth(int32_t lBandwidth) { m_lBandwidth = lBandwidth; }
    // Paces the datagrams of the link these settings describe.
    BandwidthShaper& GetShaper() { return *m_pShaper; }

private:
    uint16_t m_usLatency = 0;
    uint16_t m_usJitter = 0;
    uint16_t m_usOverhead = 0;
    int32_t m_lBandwidth = -1;
    std::unique_ptr<BandwidthShaper> m_pShaper;
};

class QueuedEmulationSettings : public EmulationSettings {
public:
    // False, leaving the count alone, when the bytes would pass the capacity.
    bool Reserve(uint32_t ulBytes);
    void Release(uint32_t ulBytes);
    void SetQueueCapacity(uint32_t ulCapacity);
    uint32_t GetQueuedBytes();
    double GetLossProbability() const { return m_dLossProbability; }
    // Set before the sockets open: the emulating link drops this share of the
    // datagrams it receives.
    void SetLossProbability(double dProbability) { m_dLossProbability = dProbability; }

private:
    uint32_t m_ulQueueCapacity = 4000;
    uint32_t m_ulQueuedBytes = 0;
    double m_dLossProbability = 0.0;
    CriticalSection m_cs;
};

}  // namespace netkit
