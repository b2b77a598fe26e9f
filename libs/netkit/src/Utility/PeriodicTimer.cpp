/*
 * Paces a caller's loop: Wait sleeps for what the caller's work has left of the period, then adds
 * the work time and the whole time to the statistics. The first Wait only starts the stopwatch, so
 * statistics begin with the second.
 */
#include "Utility/PeriodicTimer.h"

#include <algorithm>

namespace netkit {

PeriodicTimer::PeriodicTimer(double dFrequency) : m_oEvents(1), m_pInterrupt(m_oEvents.AddEvent(0))
{
    SetFrequency(dFrequency);
}

PeriodicTimer::~PeriodicTimer() { m_oEvents.RemoveEvent(m_pInterrupt); }

void PeriodicTimer::SetFrequency(double dFrequency)
{
    m_dFrequency = dFrequency;
    // The period is cut to whole milliseconds: 60.0 gives 16. A frequency of 0.0 or one above 1000
    // gives 0, and Wait then returns without sleeping.
    m_ulPeriod = dFrequency == 0.0 ? 0 : static_cast<uint32_t>(1000.0 / dFrequency);
}

void PeriodicTimer::Wait()
{
    if (m_bFirst) {
        m_bFirst = false;
        m_oStopwatch.Start();
        return;
    }
    int32_t lWork = static_cast<int32_t>(m_oStopwatch.GetElapsed());
    // An elapsed time beyond the int32_t range reads as negative and counts as one full period, so
    // no sleep follows.
    if (lWork < 0) lWork = static_cast<int32_t>(m_ulPeriod);
    const uint32_t ulWork = static_cast<uint32_t>(lWork);
    if (ulWork < m_ulPeriod) {
        Event* pEvent = nullptr;
        m_oEvents.Wait(m_ulPeriod - ulWork, &pEvent);
    }
    // Stopped after the sleep, so ulTime covers work and sleep: with a period of 20 and 5 of work,
    // the sleep is 15 and ulTime about 20.
    const uint32_t ulTime = static_cast<uint32_t>(m_oStopwatch.Stop());
    if (!m_bStatisticsStarted) {
        m_bStatisticsStarted = true;
        m_ulTotalTime = ulTime;
        m_ulNbPeriods = 1;
        m_ulTotalWork = m_ulMinWork = m_ulMaxWork = ulWork;
    } else {
        ++m_ulNbPeriods;
        m_ulTotalWork += ulWork;
        m_ulTotalTime += ulTime;
        m_ulMaxWork = std::max(m_ulMaxWork, ulWork);
        m_ulMinWork = std::min(m_ulMinWork, ulWork);
    }
    m_oStopwatch.Start();
}

void PeriodicTimer::ResetStatistics()
{
    // The stopwatch is left running, so the period in progress still counts, as the first of the
    // new statistics.
    m_bStatisticsStarted = false;
    m_ulTotalTime = m_ulTotalWork = m_ulMinWork = m_ulMaxWork = m_ulNbPeriods = 0;
}

void PeriodicTimer::GetStatistics(uint32_t* pulTotalTime, uint32_t* pulTotalWork, uint32_t* pulMinWork,
                                  uint32_t* pulMaxWork, uint32_t* pulNbPeriods) const
{
    if (pulTotalTime) *pulTotalTime = m_ulTotalTime;
    if (pulTotalWork) *pulTotalWork = m_ulTotalWork;
    if (pulMinWork) *pulMinWork = m_ulMinWork;
    if (pulMaxWork) *pulMaxWork = m_ulMaxWork;
    if (pulNbPeriods) *pulNbPeriods = m_ulNbPeriods;
}

}  // namespace netkit
