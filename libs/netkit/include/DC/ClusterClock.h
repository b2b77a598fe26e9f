#pragma once
// The session's shared time: on the primary it runs from 0 at the primary's
// start; on every secondary it follows the primary's through a running average
// of measured offsets.
#include <cstdint>

#include "Utility/CriticalSection.h"
#include "Utility/InstanceTable.h"
#include "Utility/Time.h"

namespace netkit {

class TimeSyncAlgo;

class ClusterClock {
public:
    // The kind under which the clock registers in its context.
    static constexpr uint32_t INSTANCE_KIND = 7;

    explicit ClusterClock(TimeSyncAlgo* pAlgorithm);
    ~ClusterClock();
    ClusterClock(const ClusterClock&) = delete;
    ClusterClock& operator=(const ClusterClock&) = delete;

    Time GetTime();
    static Time GetClusterTime();
    static ClusterClock* GetInstance();
    static bool SetClusterTime(Time tTime);
    static Time GetResolution() { return Time(uint64_t{1000}); }

    void SetTime(Time tTime);
    void SyncPulse(Time tDesired);
    void Reset() { SetTime(Time()); }
    bool SetSpeed(double dFactor);
    bool Pause();
    bool Resume();

    bool IsSet();
    uint32_t GetPulseCount();
    double GetWeight();
    double GetOffset();
    TimeSyncAlgo* GetAlgorithm() const { return m_pAlgorithm; }

private:
    // Under the lock; without the request schedule.
    Time ReadTime();
    void NoteMeasured(int32_t lMeasured);

    double m_dOffset = 0.0;
    double m_dSmallestOffset = 0.0;
    double m_dLargestOffset = 0.0;
    double m_dWeight = 0.1;
    uint32_t m_ulN = 10;
    uint32_t m_ulPulseCount = 0;
    bool m_bSet = false;
    double m_dSpeed = 1.0;
    double m_dPaused = 0.0;
    double m_dSavedSpeed = 1.0;
    TimeSyncAlgo* m_pAlgorithm;
    CriticalSection m_cs;
    InstanceContext m_icContext;
    bool m_bRegistered = false;
    bool m_bStandalone = false;
};

}  // namespace netkit
