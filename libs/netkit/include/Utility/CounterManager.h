#pragma once
// Closes the period of every registered performance counter once a second.
#include <cstdint>
#include <vector>

#include "Utility/CriticalSection.h"
#include "Utility/PerfCounter.h"
#include "Utility/Stopwatch.h"

namespace netkit {

class Task;
class TaskScheduler;

class CounterManager {
public:
    static constexpr uint32_t TICK_PERIOD_MS = 1000;

    // The manager's repeating task runs on the given scheduler.
    static void CreateInstance(TaskScheduler& oScheduler);
    static CounterManager* GetInstance();
    // Whether one exists, without the check GetInstance makes.
    static bool HasInstance();
    static void DeleteInstance();

    void Register(PeriodicCounter* pCounter);
    void Unregister(PeriodicCounter* pCounter);
    void EnablePrint(uint32_t ulMask);
    // One tick: what the repeating task does each second.
    void Tick();

private:
    explicit CounterManager(TaskScheduler& oScheduler);
    ~CounterManager();
    static uint32_t TickTask(void* pTask, void* pContext);

    Stopwatch m_oStopwatch;
    std::vector<PeriodicCounter*> m_vCounters;
    CriticalSection m_cs;
    uint32_t m_ulPrintMask = 0;
    TaskScheduler& m_oScheduler;
    Task* m_pTask = nullptr;
};

}  // namespace netkit
