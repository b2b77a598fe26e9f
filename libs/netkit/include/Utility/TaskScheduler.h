#pragma once
// A thread that runs timed and repeating tasks, earliest first.
#include <atomic>
#include <cstdint>
#include <list>
#include <memory>

#include "Utility/Callback.h"
#include "Utility/CriticalSection.h"
#include "Utility/EventHandler.h"
#include "Utility/ObjectThreadRoot.h"
#include "Utility/Time.h"

namespace netkit {

class Task {
public:
    static constexpr uint32_t NO_PERIOD = 0xFFFFFFFF;
    static constexpr uint16_t UNLIMITED_RUNS = 0xFFFF;

    uint32_t GetPeriod() const { return m_ulPeriod; }
    uint16_t GetRemainingRuns() const { return m_usRemainingRuns; }
    Time GetNextRun() const { return m_tNextRun; }
    void* GetArgument() const { return m_pArgument; }

private:
    friend class TaskScheduler;
    Task(CallbackFunction pfCallback, void* pContext, uint32_t ulPeriod, uint16_t usRuns, void* pArgument)
        : m_ulPeriod(ulPeriod), m_usRemainingRuns(usRuns), m_oCallback(pfCallback, pContext), m_pArgument(pArgument) {}

    uint32_t m_ulPeriod;
    uint16_t m_usRemainingRuns;
    Callback m_oCallback;
    Time m_tNextRun;
    void* m_pArgument;
};

class TaskScheduler {
public:
    TaskScheduler();
    ~TaskScheduler();
    TaskScheduler(const TaskScheduler&) = delete;
    TaskScheduler& operator=(const TaskScheduler&) = delete;

    // The call-back receives the task. The first run is one period after the
    // call; a count of 0 runs is refused (null, "Invalid parameter").
    Task* ScheduleRepeating(CallbackFunction pfCallback, void* pContext, uint32_t ulPeriodMs, uint16_t usNbRuns,
                            void* pArgument);
    Task* ScheduleAt(CallbackFunction pfCallback, void* pContext, Time tWhen, void* pArgument);
    // Removes and deletes a filed task. A task that is not filed (its last run
    // is over, or it is not ours) is left alone: false, "The item was not found".
    // Must not be called from a task's call-back.
    bool Cancel(Task* pTask);

private:
    void Loop(uint32_t);
    void File(Task* pTask);
    uint32_t WaitTime();
    void RunDueTask();
    void CancelRequested();

    std::list<Task*> m_listTasks;
    uint32_t m_ulNbTasks = 0;
    CallbackThread<TaskScheduler> m_oThread;
    EventHandler m_oEvents;
    Event* m_pRescheduleEvent;
    Event* m_pCancelEvent;
    std::atomic<Task*> m_pTaskToCancel{nullptr};
    bool m_bCancelled = false;
    std::atomic<bool> m_bStop{false};
    CriticalSection m_csList;
    CriticalSection m_csCancel;
};

}  // namespace netkit
