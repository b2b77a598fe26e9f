/*
 * Brings up the platform, the scheduler and the counter manager in that order, takes them down in
 * reverse, and gives static access to the scheduler through a global pointer to the latest
 * instance.
 */
#include "Utility/UtilitySubsystem.h"

#include <atomic>

#include "Utility/CounterManager.h"
#include "Utility/Trace.h"

namespace netkit {

namespace {
std::atomic<UtilitySubsystem*> s_pUtilitySubsystem{nullptr};
}

UtilitySubsystem::UtilitySubsystem() : m_pPlatform(std::make_unique<Platform>())
{
    NK_TRACE(1, "UtilitySubsystem Created");
    s_pUtilitySubsystem = this;
    m_pScheduler = std::make_unique<TaskScheduler>();
    if (!CounterManager::HasInstance()) CounterManager::CreateInstance(*m_pScheduler);
}

UtilitySubsystem::~UtilitySubsystem()
{
    CounterManager::DeleteInstance();
    m_pScheduler.reset();
    UtilitySubsystem* pSelf = this;
    // Clears the pointer only if it still names this object, so a newer subsystem stays reachable.
    s_pUtilitySubsystem.compare_exchange_strong(pSelf, nullptr);
    m_pPlatform.reset();
}

TaskScheduler* UtilitySubsystem::GetTaskScheduler()
{
    UtilitySubsystem* pSubsystem = s_pUtilitySubsystem.load();
    if (!pSubsystem) {
        SystemError oError;
        oError.Set(SYSTEMERROR_FACADE_NOT_INITIALIZED, 0);
        throw oError;
    }
    return pSubsystem->m_pScheduler.get();
}

}  // namespace netkit
