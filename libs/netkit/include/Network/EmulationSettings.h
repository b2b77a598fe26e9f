#pragma once
// The settings of the network-emulation devices: delay, jitter, per-packet
// overhead and bandwidth, and for the queued kind a byte budget and a loss
// probability.
#include <atomic>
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

    // The settings may change while the kit's threads read them (a station
    // sets its emulation again after a join): each is one atomic value.
    uint16_t GetLatency() const { return m_usLatency.load(std::memory_order_relaxed); }
    void SetLatency(uint16_t usLatency) { m_usLatency.store(usLatency, std::memory_order_relaxed); }
    uint16_t GetJitter() const { return m_usJitter.load(std::memory_order_relaxed); }
    void SetJitter(uint16_t usJitter) { m_usJitter.store(usJitter, std::memory_order_relaxed); }
    uint16_t GetOverhead() const { return m_usOverhead.load(std::memory_order_relaxed); }
    void SetOverhead(uint16_t usOverhead) { m_usOverhead.store(usOverhead, std::memory_order_relaxed); }
    // Bits per second; -1 is unlimited.
    int32_t GetBandwidth() const { return m_lBandwidth.load(std::memory_order_relaxed); }
    void SetBandwidth(int32_t lBandwidth) { m_lBandwidth.store(lBandwidth, std::memory_order_relaxed); }
    // Paces the datagrams of the link these settings describe.
    BandwidthShaper& GetShaper() { return *m_pShaper; }

private:
    std::atomic<uint16_t> m_usLatency = 0;
    std::atomic<uint16_t> m_usJitter = 0;
    std::atomic<uint16_t> m_usOverhead = 0;
    std::atomic<int32_t> m_lBandwidth = -1;
    std::unique_ptr<BandwidthShaper> m_pShaper;
};

class QueuedEmulationSettings : public EmulationSettings {
public:
    // False, leaving the count alone, when the bytes would pass the capacity.
    bool Reserve(uint32_t ulBytes);
    void Release(uint32_t ulBytes);
    void SetQueueCapacity(uint32_t ulCapacity);
    uint32_t GetQueuedBytes();
    double GetLossProbability() const { return m_dLossProbability.load(std::memory_order_relaxed); }
    // The emulating link drops this share of the datagrams it receives.
    void SetLossProbability(double dProbability) { m_dLossProbability.store(dProbability, std::memory_order_relaxed); }

private:
    uint32_t m_ulQueueCapacity = 4000;
    uint32_t m_ulQueuedBytes = 0;
    std::atomic<double> m_dLossProbability = 0.0;
    CriticalSection m_cs;
};

}  // namespace netkit
