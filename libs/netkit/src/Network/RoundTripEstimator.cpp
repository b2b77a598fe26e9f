#include "Network/RoundTripEstimator.h"

#include "Network/NetworkSubsystem.h"
#include "Utility/Trace.h"

namespace netkit {

// The time-out base is a guess, not a measurement: the first sample replaces
// it as the average, and what the base exceeds it by becomes deviation (in
// whole steps of four, as the time-out counts it, so that a new connection's
// first lost packet waits no less than the base), which the samples then wear
// down by a quarter each. Taken for a sample, the base made a fast link's
// first real ones look far off the average, and the deviation they added
// raised the time-out to 676 ms after five samples of 1 ms, for some thirty
// samples; a packet lost a few times in a row then held its stream for
// seconds. Dropped at once, it left a time-out of one tick to a new
// connection whose peer had yet to show its pauses, and a starved machine
// resent everything it had several times over.
RoundTripEstimator::RoundTripEstimator()
    : m_ulScaledAverage(8 * NetworkSubsystem::GetRetransmissionTimeout()),
      m_ulScaledDeviation(4 * NetworkSubsystem::GetRetransmissionDeviation()),
      m_ulLastSample(NO_SAMPLE)
{
}

void RoundTripEstimator::Update(uint32_t ulSample)
{
    if (m_ulLastSample == NO_SAMPLE) {
        const uint32_t ulBase = NetworkSubsystem::GetRetransmissionTimeout();
        m_ulLastSample = ulSample;
        m_ulScaledAverage = 8 * ulSample;
        if (ulSample < ulBase) m_ulScaledDeviation = m_ulScaledDeviation + (ulBase - ulSample + 3) / 4 * 4;
        return;
    }
    const uint32_t ulScaledAverage = m_ulScaledAverage;
    const int32_t lError = static_cast<int32_t>(ulSample - ulScaledAverage / 8);
    m_ulScaledAverage = ulScaledAverage + static_cast<uint32_t>(lError);
    m_ulLastSample = ulSample;
    const uint32_t ulMagnitude = lError < 0 ? 0u - static_cast<uint32_t>(lError) : static_cast<uint32_t>(lError);
    const uint32_t ulScaledDeviation = m_ulScaledDeviation;
    m_ulScaledDeviation = ulScaledDeviation - ulScaledDeviation / 4 + ulMagnitude;
}

uint32_t RoundTripEstimator::GetLastRoundTrip() const
{
    const uint32_t ulLastSample = m_ulLastSample;
    return ulLastSample == NO_SAMPLE ? 8 * NetworkSubsystem::GetRetransmissionTimeout() : ulLastSample;
}

void RoundTripEstimator::Trace(uint32_t ulCategory) const
{
    NK_TRACE(ulCategory, "LastRTT = %dms, RTTSmoothedAvg = %dms, RTTSmoothedDev = %dms",
             static_cast<int>(m_ulLastSample.load()), static_cast<int>(GetScaledAverage() / 8),
             static_cast<int>(GetScaledDeviation() / 8));
}

}  // namespace netkit
