/*
 * Drives a polling loop: a call of Test sleeps one step, measures the time since construction and
 * tells whether to go on waiting. What happens after the timeout depends on the mode.
 */
#include "Utility/SpinTest.h"

#include "Utility/LocalClock.h"
#include "Utility/Platform.h"
#include "Utility/Trace.h"

namespace netkit {

SpinTest::SpinTest(uint32_t ulStepMs, uint32_t ulTimeoutMs)
    : m_ulTimeout(ulTimeoutMs), m_tStart(LocalClock::Now()), m_ulStep(ulStepMs)
{
}

void SpinTest::SetProgressTrace(uint32_t ulPeriodMs, uint32_t ulCategory)
{
    m_ulTracePeriod = ulPeriodMs;
    m_ulTraceCategory = ulCategory;
}

bool SpinTest::Test(const char* szFile, int iLine, const char* szCondition)
{
    if (m_ulTracePeriod != 0 && m_ulElapsed != 0 && m_ulElapsed % m_ulTracePeriod == 0)
        NK_TRACE(m_ulTraceCategory, "SpinLocking %d/%d at <%s,%d>", static_cast<int>(m_ulElapsed),
                 static_cast<int>(m_ulTimeout), szFile, iLine);
    Platform::Sleep(m_ulStep);
    m_ulElapsed = static_cast<uint32_t>(LocalClock::Now() - m_tStart);
    // The limit itself still passes: with a timeout of 5000, 5000 goes on and 5001 counts as late.
    if (m_ulTimeout == NO_TIMEOUT || m_ulElapsed <= m_ulTimeout) return true;
    // Giving up is the one mode that returns false; the others report on each late call and keep
    // the loop waiting.
    switch (m_eMode) {
    case MODE_WARN:
        NK_TRACE(1, "Timeout occured waiting to satisfy %s, at <%s,%d>", szCondition, szFile, iLine);
        return true;
    case MODE_GIVE_UP:
        return false;
    default:
        Platform::SystemCheck(false, szCondition, szFile, iLine);
        return true;
    }
}

}  // namespace netkit
