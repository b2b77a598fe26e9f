#pragma once
// The smoothed round trip (gain 1/8) and mean deviation (gain 1/4) in their
// scaled integer form, and the retransmission time-out derived from them.
#include <cstdint>

namespace netkit {

class RoundTripEstimator {
public:
    static constexpr uint32_t NO_SAMPLE = 0xFFFFFFFF;

    RoundTripEstimator();

    void Update(uint32_t ulSample);
    uint32_t GetRTO() const { return m_ulScaledAverage / 8 + 4 * (m_ulScaledDeviation / 4); }
    uint32_t GetAverage() const { return m_ulScaledAverage / 8; }
    uint32_t GetDeviation() const { return m_ulScaledDeviation / 4; }
    uint32_t GetScaledAverage() const { return m_ulScaledAverage; }
    uint32_t GetScaledDeviation() const { return m_ulScaledDeviation; }
    uint32_t GetLastRoundTrip() const;
    void Trace(uint32_t ulCategory) const;

private:
    uint32_t m_ulScaledAverage;
    uint32_t m_ulScaledDeviation;
    uint32_t m_ulLastSample;
};

}  // namespace netkit
