/*
 * Runs callbacks at set times on one thread of its own, from a list sorted by next run time. File
 * inserts a task and sets an event that makes Loop work out its wait again; when the wait times
 * out, RunDueTask takes the front task. Cancel hands the task to that same thread and waits for
 * the answer, so callbacks and cancellations do not overlap. The list is guarded by m_csList, and
 * m_csCancel admits one cancellation at a time.
 */
#include "Utility/TaskScheduler.h"

#include <algorithm>

#include "Utility/LocalClock.h"
#include "Utility/Platform.h"
#include "Utility/SpinTest.h"
#include "platwin/WinHandle.h"

namespace netkit {

namespace {
constexpr uint32_t RESCHEDULE_EVENT_ID = 0;
constexpr uint32_t CANCEL_EVENT_ID = 1;
}  // namespace

TaskScheduler::TaskScheduler()
    : m_oThread("TaskScheduler", this, &TaskScheduler::Loop, 0),
      m_oEvents(2),
      m_pRescheduleEvent(m_oEvents.AddEvent(RESCHEDULE_EVENT_ID)),
      m_pCancelEvent(m_oEvents.AddEvent(CANCEL_EVENT_ID))
{
    // Launched in the body, after both events exist, because Loop waits on them at once.
    const bool bLaunched = m_oThread.Launch();
    NK_CHECK(bLaunched);
}

TaskScheduler::~TaskScheduler()
{
    // Set before the event, so that the woken Loop finds it and ends.
    m_bStop = true;
    m_pRescheduleEvent->Set();
    m_oThread.Wait(INFINITE);
    m_oEvents.RemoveEvent(m_pRescheduleEvent);
    m_oEvents.RemoveEvent(m_pCancelEvent);
    ScopedCS lock(m_csList, "TaskScheduler::~TaskScheduler");
    // Tasks still filed are dropped without a run; the thread has ended, so none is in its
    // callback.
    for (Task* pTask : m_listTasks) delete pTask;
    m_listTasks.clear();
}

Task* TaskScheduler::ScheduleRepeating(CallbackFunction pfCallback, void* pContext, uint32_t ulPeriodMs,
                                       uint16_t usNbRuns, void* pArgument)
{
    // With no run to make, the count would wrap to unlimited at the first run.
    if (usNbRuns == 0) {
        SystemError::SetLast(0, 0, SYSTEMERROR_GEN_INVALID_PARAMETER, 0);
        return nullptr;
    }
    Task* pTask = new Task(pfCallback, pContext, ulPeriodMs, usNbRuns, pArgument);
    File(pTask);
    // The scheduler owns the task and deletes it after its last run, on cancellation or in the
    // destructor; the caller's pointer is good only until then.
    return pTask;
}

Task* TaskScheduler::ScheduleAt(CallbackFunction pfCallback, void* pContext, Time tWhen, void* pArgument)
{
    // NO_PERIOD makes File keep tWhen. A time already past gives a wait of 0, so the task runs as
    // soon as its turn comes.
    Task* pTask = new Task(pfCallback, pContext, Task::NO_PERIOD, 1, pArgument);
    pTask->m_tNextRun = tWhen;
    File(pTask);
    return pTask;
}

void TaskScheduler::File(Task* pTask)
{
    {
        ScopedCS lock(m_csList, "TaskScheduler::File");
        // Counted from now, not from the previous due time: a task with period 100 due at 1000 but
        // run at 1007 is next due at 1107.
        if (pTask->m_ulPeriod != Task::NO_PERIOD)
            pTask->m_tNextRun = LocalClock::Now() + static_cast<int64_t>(pTask->m_ulPeriod);
        // Stops at the first task that is not earlier, so of two tasks due at the same time the
        // one filed later runs first.
        auto it = std::find_if(m_listTasks.begin(), m_listTasks.end(),
                               [&](const Task* pOther) { return !(pOther->m_tNextRun < pTask->m_tNextRun); });
        m_listTasks.insert(it, pTask);
        ++m_ulNbTasks;
    }
    m_pRescheduleEvent->Set();
}

bool TaskScheduler::Cancel(Task* pTask)
{
    // Must not be called from a callback: that runs on the scheduler's thread, which alone clears
    // m_pTaskToCancel.
    ScopedCS lock(m_csCancel, "TaskScheduler::Cancel");
    m_pTaskToCancel = pTask;
    m_pCancelEvent->Set();
    SpinTest oSpin(10, 5000);
    NK_SPIN_WHILE(oSpin, m_pTaskToCancel != NULL);
    if (!m_bCancelled) SystemError::SetLast(0, 0, SYSTEMERROR_GEN_ITEM_NOT_FOUND, 0);
    return m_bCancelled;
}

uint32_t TaskScheduler::WaitTime()
{
    ScopedCS lock(m_csList, "TaskScheduler::WaitTime");
    if (m_listTasks.empty()) return INFINITE;
    const int64_t i64Due = m_listTasks.front()->m_tNextRun - LocalClock::Now();
    if (i64Due <= 0) return 0;
    // Capped one below INFINITE, which would mean a wait without end.
    return static_cast<uint32_t>(std::min<int64_t>(i64Due, INFINITE - 1));
}

void TaskScheduler::Loop(uint32_t)
{
    // The wait time is worked out afresh before every wait, so a task that
    // has run, been filed or been cancelled never leaves a stale one behind.
    while (true) {
        Event* pEvent = nullptr;
        const bool bSignalled = m_oEvents.Wait(WaitTime(), &pEvent);
        if (m_bStop) break;
        // A timeout means the front task is due. A reschedule event needs no action beyond going
        // round for a new wait time.
        if (!bSignalled) {
            RunDueTask();
            continue;
        }
        Platform::SystemCheck(pEvent != nullptr, "pSignaledEvent!=NULL", __FILE__, __LINE__);
        if (pEvent && pEvent->GetId() == CANCEL_EVENT_ID) CancelRequested();
    }
}

void TaskScheduler::CancelRequested()
{
    Task* pTask = m_pTaskToCancel;
    bool bFound = false;
    {
        ScopedCS lock(m_csList, "TaskScheduler::CancelRequested");
        // Only a filed task is known to be alive; anything else is not touched.
        const size_t before = m_listTasks.size();
        m_listTasks.remove(pTask);
        bFound = m_listTasks.size() != before;
        m_ulNbTasks = static_cast<uint32_t>(m_listTasks.size());
    }
    if (bFound) delete pTask;
    // The result is written before the pointer is cleared, because Cancel reads it as soon as it
    // sees null.
    m_bCancelled = bFound;
    m_pTaskToCancel = nullptr;
}

void TaskScheduler::RunDueTask()
{
    Task* pTask;
    bool bRunsRemain;
    {
        ScopedCS lock(m_csList, "TaskScheduler::RunDueTask");
        // Tested again under the lock: if the wait ended early, the task stays filed and Loop
        // waits out the rest.
        if (m_listTasks.empty() || LocalClock::Now() < m_listTasks.front()->m_tNextRun) return;
        pTask = m_listTasks.front();
        m_listTasks.pop_front();
        --m_ulNbTasks;
        // An unlimited task is not counted down, so runs remain for it after each call.
        if (pTask->m_usRemainingRuns < Task::UNLIMITED_RUNS) --pTask->m_usRemainingRuns;
        bRunsRemain = pTask->m_usRemainingRuns > 0;
        // Filed before the callback, so the period runs from the start of the call and not from
        // its end.
        if (bRunsRemain) File(pTask);
    }
    // Called with the list lock released, so other threads can file tasks during a long callback.
    pTask->m_oCallback.Call(pTask);
    // After its last run the task is no longer in the list, so nothing else deletes it.
    if (!bRunsRemain) delete pTask;
}

}  // namespace netkit
