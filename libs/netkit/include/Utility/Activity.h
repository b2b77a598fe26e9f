/*
 * A derived class supplies the work in DoWork, and callers control its thread through Start, Stop
 * and WaitForCompletion.
 */
#pragma once
// An object's work run on its own thread, once or periodically.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "Utility/EventHandler.h"
#include "Utility/ObjectThreadRoot.h"
#include "Utility/PeriodicTimer.h"

namespace netkit {

class Activity {
public:
    explicit Activity(const char* szName);
    virtual ~Activity();
    Activity(const Activity&) = delete;
    Activity& operator=(const Activity&) = delete;

    // 0 Hz runs the work once.
    bool Start(double dFrequency);
    void Stop();
    void WaitForCompletion();
    // Also false before a frequency is set, since the field starts at 0.0.
    bool IsPeriodic() const { return m_dFrequency != 0.0; }
    // In hertz, not a period: 0.5 means one run every two seconds.
    double GetFrequency() const { return m_dFrequency; }
    void GetStatistics(uint32_t* pulTotalTime, uint32_t* pulTotalWork, uint32_t* pulMinWork,
                       uint32_t* pulMaxWork, uint32_t* pulNbPeriods) const;

protected:
    // The run must be over before a derived destructor finishes, because from then on the override
    // can no longer be reached.
    virtual void DoWork() = 0;

private:
    void RunActivity(uint32_t);
    void EndRun();
    void DeleteStopEvent();

    std::string m_strName;
    double m_dFrequency = 0.0;
    std::unique_ptr<PeriodicTimer> m_pTimer;
    std::atomic<bool> m_bStop{false};
    std::unique_ptr<EventHandler> m_pStopEventSet;
    Event* m_pStopEvent = nullptr;
    std::unique_ptr<CallbackThread<Activity>> m_pThread;
};

}  // namespace netkit
