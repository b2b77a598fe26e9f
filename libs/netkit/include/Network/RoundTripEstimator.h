#pragma once
// The smoothed round trip (gain 1/8) and mean deviation (gain 1/4) in their
// scaled integer form, and the retransmission time-out derived from them.
// Updated on the transport's thread; other threads may read it at any time.
#include <atomic>
#include <cstdint>

namespace netkit {

class RoundTripEstimator {
public:
    static constexpr uint32_t NO_SAMPLE = 0xFFFFFFFF;

    RoundTripEstimator();

    void Update(uint32_t ulSample);
    uint32_t GetRTO() const { return GetScaledAverage() / 8 + 4 * (GetScaledDeviation() / 4); }
    uint32_t GetAverage() const { return GetScaledAverage() / 8; }
    uint32_t GetDeviation() const { return GetScaledDeviation() / 4; }
    uint32_t GetScaledAverage() const { return m_ulScaledAverage.load(std::memory_order_relaxed); }
    uint32_t GetScaledDeviation() const { return m_ulScaledDeviation.load(std::memory_order_relaxed); }
    uint32_t GetLastRoundTrip() const;
    void Trace(uint32_t ulCategory) const;

private:
    std::atomic<uint32_t> m_ulScaledAverage;
    std::atomic<uint32_t> m_ulScaledDeviation;
    std::atomic<uint32_t> m_ulLastSample;
};

}  // namespace netkit
