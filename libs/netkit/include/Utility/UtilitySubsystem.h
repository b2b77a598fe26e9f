#pragma once
// The kit's first subsystem: the platform object, the task scheduler and the
// counter manager that runs on it. One lives while a facade does.
#include <memory>

#include "Utility/Platform.h"
#include "Utility/TaskScheduler.h"

namespace netkit {

class UtilitySubsystem {
public:
    UtilitySubsystem();
    ~UtilitySubsystem();
    UtilitySubsystem(const UtilitySubsystem&) = delete;
    UtilitySubsystem& operator=(const UtilitySubsystem&) = delete;

    // The live subsystem's scheduler; without one, throws the SystemError
    // "The facade is not initialized".
    static TaskScheduler* GetTaskScheduler();

private:
    std::unique_ptr<Platform> m_pPlatform;
    std::unique_ptr<TaskScheduler> m_pScheduler;
};

}  // namespace netkit
