/*
 * Derives a shared cluster time from this machine's local clock as local time times a speed plus
 * an offset. Pulses carrying the wanted time reach SyncPulse, which averages the measured offsets
 * so that one late pulse moves the clock little. A read first ticks the time algorithm and then
 * applies the formula under m_cs. Speed changes, pausing and resuming recompute the offset so that
 * the reading carries on from where it was.
 */
#include "DC/ClusterClock.h"

#include "DC/DCErrors.h"
#include "DC/TimeSyncAlgo.h"
#include "DCTrace.h"
#include "Utility/LocalClock.h"
#include "Utility/Platform.h"
#include "Utility/PseudoGlobalVariable.h"

namespace netkit {

ClusterClock::ClusterClock(TimeSyncAlgo* pAlgorithm)
    : m_pAlgorithm(pAlgorithm), m_icContext(PseudoSingleton::GetCurrentContext())
{
    // The result is kept so that the destructor clears the table entry only when this clock was
    // the one registered.
    m_bRegistered = InstanceTable::GetInstance().SetInstance(this, INSTANCE_KIND, m_icContext);
    // Only the first session of a process is the context's; others still run
    // their own clocks.
    NK_CHECK(InstanceTable::GetInstance().GetInstance(INSTANCE_KIND, m_icContext) == this);
}

ClusterClock::~ClusterClock()
{
    if (m_bRegistered) InstanceTable::GetInstance().ClearInstance(this, INSTANCE_KIND, m_icContext);
}

ClusterClock* ClusterClock::GetInstance()
{
    void* pInstance = InstanceTable::GetInstance().GetInstance(INSTANCE_KIND, PseudoSingleton::GetCurrentContext());
    return pInstance == INVALID_INSTANCE ? nullptr : static_cast<ClusterClock*>(pInstance);
}

Time ClusterClock::GetClusterTime()
{
    ClusterClock* pClock = GetInstance();
    NK_CHECK(pClock != NULL);
    return pClock ? pClock->GetTime() : Time();
}

bool ClusterClock::SetClusterTime(Time tTime)
{
    ClusterClock* pClock = GetInstance();
    if (!pClock) {
        SystemError::SetLast(0, 0, SYSTEMERROR_DC_NOT_INITIALIZED, 0);
        return false;
    }
    // A standalone clock takes the time at once. Otherwise the time goes out as a pulse, and the
    // result tells only how the sending went.
    if (pClock->m_bStandalone) {
        pClock->SetTime(tTime);
        return true;
    }
    return pClock->m_pAlgorithm->SendPulse(tTime);
}

// Needs m_cs held and a clock that has been set. With local time 1000, speed 2.0 and offset
// -500.7, the cast drops the fraction and the result is 2000 - 500 = 1500.
Time ClusterClock::ReadTime()
{
    NK_CHECK(m_bSet);
    const Time tLocal = LocalClock::Now();
    Time tResult = tLocal.Scale(m_dSpeed) + static_cast<int32_t>(m_dOffset);
    if (tResult.GetValue() == 0) tResult = Time(uint64_t{1});
    return tResult;
}

Time ClusterClock::GetTime()
{
    NK_CHECK(m_pAlgorithm != NULL);
    // Ticked before m_cs is taken, so the algorithm does not run under the lock taken below.
    if (m_pAlgorithm) m_pAlgorithm->Tick();
    ScopedCS lock(m_cs, "ClusterClock::GetTime");
    return ReadTime();
}

// The first counted pulse overwrites both extremes, which discards their starting values and
// whatever an earlier SetTime noted.
void ClusterClock::NoteMeasured(int32_t lMeasured)
{
    if (lMeasured < m_dSmallestOffset || m_ulPulseCount == 1) m_dSmallestOffset = lMeasured;
    if (lMeasured > m_dLargestOffset || m_ulPulseCount == 1) m_dLargestOffset = lMeasured;
}

void ClusterClock::SetTime(Time tTime)
{
    ScopedCS lock(m_cs, "ClusterClock::SetTime");
    // This offset makes the formula yield tTime now: for tTime 1500, local time 1000 and speed 1.0
    // it is 500. SyncPulse and SetSpeed arrive here already holding m_cs, so the lock must be
    // re-entrant.
    const int32_t lMeasured = static_cast<int32_t>(tTime - LocalClock::Now().Scale(m_dSpeed));
    m_dOffset = lMeasured;
    NoteMeasured(lMeasured);
    m_bSet = true;
}

void ClusterClock::SyncPulse(Time tDesired)
{
    ScopedCS lock(m_cs, "ClusterClock::SyncPulse");
    if (!m_bSet) {
        SetTime(tDesired);
        return;
    }
    const Time tBefore = ReadTime();
    const double dLocal = static_cast<double>(LocalClock::Now().GetValue());
    const int32_t lMeasured = static_cast<int32_t>(static_cast<double>(tDesired.GetValue()) - dLocal * m_dSpeed);
    m_ulN = TimeSyncAlgo::GetAveragingWindow();
    m_dWeight = 1.0 / m_ulN;
    ++m_ulPulseCount;
    // Until the window fills, this is a plain mean: with a window of 10, pulse 1 weighs 1.0, pulse
    // 2 weighs 0.5 and pulse 4 weighs 0.25; from pulse 10 on the weight is 0.1. Pulse 1 therefore
    // replaces the offset SetTime left.
    const double dWeight = m_ulPulseCount < m_ulN ? 1.0 / m_ulPulseCount : m_dWeight;
    m_dOffset = (1.0 - dWeight) * m_dOffset + dWeight * lMeasured;
    NoteMeasured(lMeasured);
    const Time tAfter = ReadTime();
    NK_TRACE(DC_TRACE_TIMESYNC, "Sync pulse effect: Before: %lld.  Desired: %lld.  After: %lld",
             static_cast<long long>(tBefore.GetValue()), static_cast<long long>(tDesired.GetValue()),
             static_cast<long long>(tAfter.GetValue()));
}

bool ClusterClock::SetSpeed(double dFactor)
{
    if (dFactor < 0.0) {
        SystemError::SetLast(0, 0, SYSTEMERROR_GEN_PARAMETER_OUT_OF_RANGE, 0);
        return false;
    }
    ScopedCS lock(m_cs, "ClusterClock::SetSpeed");
    if (!m_bSet) {
        m_dSpeed = dFactor;
        return true;
    }
    // Reading before the change and setting the same time after it keeps the clock from jumping.
    // At local time 1000 with offset 500, going from speed 1.0 to 2.0 turns the offset into -500,
    // and the clock still reads 1500.
    const Time tNow = ReadTime();
    m_dSpeed = dFactor;
    SetTime(tNow);
    return true;
}

bool ClusterClock::Pause()
{
    ScopedCS lock(m_cs, "ClusterClock::Pause");
    if (m_dPaused != 0.0) {
        SystemError::SetLast(0, 0, SYSTEMERROR_GEN_INVALID_OPERATION, 0);
        return false;
    }
    // Must be saved before SetSpeed overwrites it. At speed 0.0 local time drops out of the
    // formula and the offset alone holds the frozen reading.
    m_dSavedSpeed = m_dSpeed;
    SetSpeed(0.0);
    m_dPaused = 1.0;
    return true;
}

bool ClusterClock::Resume()
{
    ScopedCS lock(m_cs, "ClusterClock::Resume");
    if (m_dPaused == 0.0) {
        SystemError::SetLast(0, 0, SYSTEMERROR_GEN_INVALID_OPERATION, 0);
        return false;
    }
    // The clock goes on from the frozen reading; the time spent paused is not caught up.
    SetSpeed(m_dSavedSpeed);
    m_dPaused = 0.0;
    return true;
}

bool ClusterClock::IsSet()
{
    ScopedCS lock(m_cs, "ClusterClock::IsSet");
    return m_bSet;
}

uint32_t ClusterClock::GetPulseCount()
{
    ScopedCS lock(m_cs, "ClusterClock::GetPulseCount");
    return m_ulPulseCount;
}

double ClusterClock::GetWeight()
{
    ScopedCS lock(m_cs, "ClusterClock::GetWeight");
    return m_dWeight;
}

double ClusterClock::GetOffset()
{
    ScopedCS lock(m_cs, "ClusterClock::GetOffset");
    return m_dOffset;
}

}  // namespace netkit
