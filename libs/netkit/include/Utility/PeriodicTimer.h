#pragma once
// Paces a loop at a frequency: Wait, called after each period's work, sleeps for
// what is left of the period, and keeps statistics of the periods.
#include <cstdint>

#include "Utility/EventHandler.h"
#include "Utility/Stopwatch.h"

namespace netkit {

class PeriodicTimer {
public:
    explicit PeriodicTimer(double dFrequency = 0.0);
    virtual ~PeriodicTimer();

    void SetFrequency(double dFrequency);
    double GetFrequency() const { return m_dFrequency; }
    uint32_t GetPeriod() const { return m_ulPeriod; }
    virtual void Wait();
    // Ends the current or the next pause early; any thread may call it.
    void Interrupt() { m_pInterrupt->Set(); }
    void ResetStatistics();
    void GetStatistics(uint32_t* pulTotalTime, uint32_t* pulTotalWork, uint32_t* pulMinWork,
                       uint32_t* pulMaxWork, uint32_t* pulNbPeriods) const;

private:
    double m_dFrequency = 0.0;
    uint32_t m_ulPeriod = 0;
    Stopwatch m_oStopwatch;
    bool m_bFirst = true;
    EventHandler m_oEvents;
    Event* m_pInterrupt;
    uint32_t m_ulTotalTime = 0;
    uint32_t m_ulTotalWork = 0;
    uint32_t m_ulMinWork = 0;
    uint32_t m_ulMaxWork = 0;
    uint32_t m_ulNbPeriods = 0;
    bool m_bStatisticsStarted = false;
};

}  // namespace netkit
