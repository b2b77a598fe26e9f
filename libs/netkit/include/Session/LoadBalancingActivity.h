#pragma once
// Moves application objects from a station that masters more than its share
// to stations that master fewer, once or periodically.
#include <atomic>
#include <cstdint>

#include "ObjDup/DuplicatedObjectStore.h"
#include "ObjDup/Load.h"
#include "Utility/Activity.h"
#include "Utility/ControlInterface.h"
#include "Utility/CriticalSection.h"

namespace netkit {

class LoadBalancingActivity : public Activity, public MigrationListener {
public:
    static constexpr uint32_t MIGRATION_WAIT_MS = 60000;
    static constexpr uint32_t MIGRATION_STEP_MS = 100;

    LoadBalancingActivity();
    ~LoadBalancingActivity() override;
    static LoadBalancingActivity* GetInstance();

    void SetStore(DuplicatedObjectStore* pStore);
    // One pass: balances when this station is overloaded.
    void Run();
    // Overloaded when 0.9 times the integer average of objects per station
    // is below the number this station masters.
    static bool IsOverloaded(uint32_t ulMasters, uint32_t ulDuplicas, uint32_t ulNbStations);
    bool IsOverloaded();
    void Balance();
    // The objects this station asked to emigrate in its passes.
    uint32_t GetMoved() const { return m_ulMoved; }
    const Load& GetDesiredLoad() const { return m_oDesired; }

    void OnMigrationStarted() override;
    void OnMigrationCompleted() override;
    uint32_t GetMigrationsInProgress() const { return m_ulMigrations; }

protected:
    void DoWork() override { Run(); }

private:
    void TraceLoads();
    void MigrateLoad(uint32_t ulCat, double dAmount);

    DuplicatedObjectStore* m_pDOS = nullptr;
    Load m_oDesired;
    std::atomic<uint32_t> m_ulMigrations{0};
    std::atomic<uint32_t> m_ulMoved{0};
    CriticalSection m_cs;
    InstanceRegistration m_psInstance{this, INSTANCE_LOAD_BALANCING_ACTIVITY};
};

}  // namespace netkit
