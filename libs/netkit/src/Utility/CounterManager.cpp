/*
 * Keeps a single list of periodic counters and ends their periods at a fixed beat. The constructor
 * schedules TickTask, which forwards to Tick, and the destructor cancels it, so the scheduler must
 * outlive the manager. CreateInstance has to come before GetInstance.
 */
#include "Utility/CounterManager.h"

#include <algorithm>

#include "Utility/Platform.h"
#include "Utility/TaskScheduler.h"

namespace netkit {

namespace {
CounterManager* _Instance = nullptr;
}

void CounterManager::CreateInstance(TaskScheduler& oScheduler)
{
    // A repeated call keeps the existing instance and ignores the scheduler passed in.
    if (!_Instance) _Instance = new CounterManager(oScheduler);
    NK_CHECK(_Instance!=NULL);
}

CounterManager* CounterManager::GetInstance()
{
    NK_CHECK(_Instance != NULL);
    return _Instance;
}

bool CounterManager::HasInstance() { return _Instance != nullptr; }

void CounterManager::DeleteInstance()
{
    delete _Instance;
    _Instance = nullptr;
}

CounterManager::CounterManager(TaskScheduler& oScheduler) : m_oScheduler(oScheduler)
{
    if (!m_oStopwatch.Start()) NK_CHECK(false);
    m_pTask = m_oScheduler.ScheduleRepeating(&CounterManager::TickTask, this, TICK_PERIOD_MS, 0xFFFF, nullptr);
}

CounterManager::~CounterManager()
{
    if (m_pTask) m_oScheduler.Cancel(m_pTask);
}

uint32_t CounterManager::TickTask(void*, void* pContext)
{
    static_cast<CounterManager*>(pContext)->Tick();
    return 0;
}

void CounterManager::Register(PeriodicCounter* pCounter)
{
    ScopedCS lock(m_cs, "CounterManager::Register");
    // A second entry would end the counter's period twice per tick.
    if (std::find(m_vCounters.begin(), m_vCounters.end(), pCounter) == m_vCounters.end())
        m_vCounters.push_back(pCounter);
}

void CounterManager::Unregister(PeriodicCounter* pCounter)
{
    ScopedCS lock(m_cs, "CounterManager::Unregister");
    // The list holds bare pointers, so a counter must be taken out before it is destroyed.
    std::erase(m_vCounters, pCounter);
}

void CounterManager::EnablePrint(uint32_t ulMask)
{
    ScopedCS lock(m_cs, "CounterManager::EnablePrint");
    // Bits only accumulate; while the mask is zero, Tick prints nothing.
    m_ulPrintMask |= ulMask;
}

void CounterManager::Tick()
{
    ScopedCS lock(m_cs, "CounterManager::Tick");
    for (PeriodicCounter* pCounter : m_vCounters) {
        pCounter->EndPeriod();
        if (m_ulPrintMask != 0) pCounter->Print(m_ulPrintMask);
    }
}

}  // namespace netkit
