#pragma once
// The network subsystem's five transport counters, closed once a second by the
// counter manager.
#include <cstdint>

#include "Utility/PerfCounter.h"

namespace netkit {

class TransportCounters {
public:
    enum Index : uint32_t { BPS_SENT = 0, BPS_RECV = 1, PACKET_SENT = 2, PACKET_RECV = 3, PACKET_LOST = 4 };
    static constexpr uint32_t NB_COUNTERS = 5;

    TransportCounters();
    ~TransportCounters();
    TransportCounters(const TransportCounters&) = delete;
    TransportCounters& operator=(const TransportCounters&) = delete;

    // Null with "Parameter out of range" past the last counter.
    PerfCounterFreq<uint32_t>* Get(uint32_t ulIndex);
    uint32_t GetValue(uint32_t ulIndex, uint32_t ulField) const;
    void PrintAll() const;
    void ResetAll();

private:
    PerfCounterFreq<uint32_t> m_aCounters[NB_COUNTERS];
};

}  // namespace netkit
