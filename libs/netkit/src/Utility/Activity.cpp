/*
 * Runs DoWork on a thread of its own, either once or repeatedly at a given frequency. Start builds
 * a fresh stop event, timer and thread, and that thread enters RunActivity. A periodic run loops
 * until Stop raises m_bStop and interrupts the timer; EndRun then signals the stop event, which
 * Stop awaits before it joins the thread. A one-shot run is joined through WaitForCompletion
 * instead.
 */
#include "Utility/Activity.h"

#include "Utility/Platform.h"
#include "Utility/Trace.h"
#include "platwin/WinHandle.h"

namespace netkit {

Activity::Activity(const char* szName) : m_strName(szName ? szName : ""), m_pTimer(std::make_unique<PeriodicTimer>()) {}

Activity::~Activity()
{
    if (IsPeriodic() && m_pStopEvent) Stop();
    if (m_pThread) m_pThread->Wait(INFINITE);
    DeleteStopEvent();
}

bool Activity::Start(double dFrequency)
{
    // A one-shot run leaves its thread and stop event behind until the next start.
    if (!IsPeriodic()) WaitForCompletion();
    // A periodic run still in progress keeps its stop event, so a second Start is refused until
    // Stop has been called.
    NK_CHECK(m_pStopEvent==NULL);
    if (m_pStopEvent) return false;
    m_bStop = false;
    m_pStopEventSet = std::make_unique<EventHandler>(1);
    m_pStopEvent = m_pStopEventSet->AddEvent(0);
    m_dFrequency = dFrequency;
    m_pTimer = std::make_unique<PeriodicTimer>();
    m_pThread = std::make_unique<CallbackThread<Activity>>("ActivityThread", this, &Activity::RunActivity, 0);
    return m_pThread->Launch();
}

void Activity::RunActivity(uint32_t)
{
    NK_TRACE(2, "Activity <%s> is now running at %f Hz", m_strName.c_str(), m_dFrequency);
    try {
        if (IsPeriodic()) {
            m_pTimer->SetFrequency(m_dFrequency);
            while (!m_bStop) {
                DoWork();
                // The wait follows the work, so the first DoWork happens at once, and m_bStop is
                // tested again as soon as Interrupt ends the wait.
                m_pTimer->Wait();
            }
        } else {
            DoWork();
        }
    } catch (...) {
        NK_TRACE(1, "Active object <%s> threw an unexpected exception!", m_strName.c_str());
        // Ending the run first keeps Stop from waiting for ever.
        EndRun();
        throw;
    }
    EndRun();
}

void Activity::EndRun()
{
    // Nobody waits for the event of a one-shot run; its thread is joined directly.
    if (IsPeriodic())
        m_pStopEvent->Set();
}

void Activity::DeleteStopEvent()
{
    if (m_pStopEvent) m_pStopEventSet->RemoveEvent(m_pStopEvent);
    m_pStopEvent = nullptr;
    m_pStopEventSet.reset();
}

void Activity::Stop()
{
    NK_CHECK(IsPeriodic()==true);
    if (!IsPeriodic() || !m_pStopEvent) return;
    m_bStop = true;
    m_pTimer->Interrupt();
    Event* pEvent = nullptr;
    m_pStopEventSet->Wait(INFINITE, &pEvent);
    DeleteStopEvent();
    m_pThread->Wait(INFINITE);
    m_pThread.reset();
    m_dFrequency = 0.0;
}

void Activity::WaitForCompletion()
{
    NK_CHECK(!IsPeriodic());
    if (IsPeriodic() || !m_pThread) return;
    m_pThread->Wait(INFINITE);
    // Leaves m_pStopEvent null, which Start demands before it begins another run.
    DeleteStopEvent();
}

void Activity::GetStatistics(uint32_t* pulTotalTime, uint32_t* pulTotalWork, uint32_t* pulMinWork,
                             uint32_t* pulMaxWork, uint32_t* pulNbPeriods) const
{
    m_pTimer->GetStatistics(pulTotalTime, pulTotalWork, pulMinWork, pulMaxWork, pulNbPeriods);
}

}  // namespace netkit
