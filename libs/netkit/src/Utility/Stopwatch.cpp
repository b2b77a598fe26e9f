/*
 * Measures time in milliseconds over one or more running spans, with the states stopped, running
 * and paused. A call that does not fit the state records an invalid operation and changes nothing.
 */
#include "Utility/Stopwatch.h"

#include "Utility/LocalClock.h"
#include "Utility/SystemError.h"

namespace netkit {

namespace {
uint32_t Since(Time tStart) { return static_cast<uint32_t>(LocalClock::Now() - tStart); }

void InvalidOperation() { SystemError::SetLast(0, 0, SYSTEMERROR_GEN_INVALID_OPERATION, 0); }
}  // namespace

bool Stopwatch::Start()
{
    if (m_eState != STOPPED) {
        InvalidOperation();
        return false;
    }
    m_ulElapsed = 0;
    m_tStart = LocalClock::Now();
    m_eState = RUNNING;
    return true;
}

int32_t Stopwatch::Pause()
{
    if (m_eState != RUNNING) {
        InvalidOperation();
        return -1;
    }
    m_ulElapsed += Since(m_tStart);
    m_eState = PAUSED;
    return static_cast<int32_t>(m_ulElapsed);
}

bool Stopwatch::Resume()
{
    if (m_eState != PAUSED) {
        InvalidOperation();
        return false;
    }
    // The start moves to now, so the pause is left out: 30 ms, a pause and another 20 ms make Stop
    // return 50.
    m_tStart = LocalClock::Now();
    m_eState = RUNNING;
    return true;
}

int32_t Stopwatch::Stop()
{
    if (m_eState != RUNNING) {
        InvalidOperation();
        return -1;
    }
    m_ulElapsed += Since(m_tStart);
    m_eState = STOPPED;
    return static_cast<int32_t>(m_ulElapsed);
}

uint32_t Stopwatch::GetElapsed() const
{
    // Valid in each state; after Stop it still gives the last total until the next Start.
    return m_eState == RUNNING ? m_ulElapsed + Since(m_tStart) : m_ulElapsed;
}

}  // namespace netkit
