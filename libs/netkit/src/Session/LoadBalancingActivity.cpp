/*
 * Evens out how many duplication masters the stations hold by moving some of the local ones to
 * peers. Run first asks IsOverloaded whether a pass is worth its cost; Balance then counts the
 * masters per station, works out the average and gives a clear surplus to MigrateLoad. The store
 * reports back through OnMigrationStarted and OnMigrationCompleted, and their shared counter lets
 * MigrateLoad wait for one batch before it turns to the next peer. SetStore has to supply the
 * store beforehand.
 */
#include "Session/LoadBalancingActivity.h"

#include <algorithm>

#include "ObjDup/GenericSelectionIterator.h"
#include "ObjDup/PtrSelection.h"
#include "ObjDup/ScopedDORef.h"
#include "ObjDup/ScopedPeerDOS.h"
#include "Utility/Platform.h"
#include "Utility/Trace.h"

namespace netkit {

LoadBalancingActivity::LoadBalancingActivity() : Activity("LoadBalancing") { NK_CHECK(m_psInstance.IsValidInstance()); }

LoadBalancingActivity::~LoadBalancingActivity()
{
    if (m_pDOS) m_pDOS->SetMigrationListener(nullptr);
}

LoadBalancingActivity* LoadBalancingActivity::GetInstance()
{
    return static_cast<LoadBalancingActivity*>(ControlInterface::GetInstance(INSTANCE_LOAD_BALANCING_ACTIVITY));
}

void LoadBalancingActivity::SetStore(DuplicatedObjectStore* pStore)
{
    // The store keeps a plain pointer to this listener, so the old store has to drop it before the
    // new one takes over. Passing null detaches the activity.
    if (m_pDOS) m_pDOS->SetMigrationListener(nullptr);
    m_pDOS = pStore;
    if (m_pDOS) m_pDOS->SetMigrationListener(this);
}

// A quick estimate from object counts. With 10 masters and 20 duplicas on 3 stations the average
// is 10, and 9 < 10 means overloaded; with 4 masters and 26 duplicas 9 < 4 fails. A store without
// objects compares 0 with 0 and is not overloaded.
bool LoadBalancingActivity::IsOverloaded(uint32_t ulMasters, uint32_t ulDuplicas, uint32_t ulNbStations)
{
    if (ulNbStations == 0) return false;
    const uint32_t ulAverage = (ulMasters + ulDuplicas) / ulNbStations;
    return 0.9 * ulAverage < static_cast<double>(ulMasters);
}

bool LoadBalancingActivity::IsOverloaded()
{
    SelectionByProperty* pRoles = m_pDOS->GetDOSBP().GetSelectionByProperty(PROPERTY_ROLE);
    return IsOverloaded(pRoles->GetSelection(ROLE_DUPLICATION_MASTER)->GetSize(),
                        pRoles->GetSelection(ROLE_DUPLICA)->GetSize(), m_pDOS->GetNbPeers() + 1);
}

void LoadBalancingActivity::Run()
{
    NK_CHECK(m_pDOS!=NULL);
    if (m_pDOS && IsOverloaded()) Balance();
}

void LoadBalancingActivity::TraceLoads()
{
    m_pDOS->GetLoad().Trace("MyLoad", 0x2000);
    m_pDOS->ForEachPeer([](PeerDOS* pPeer) { pPeer->GetLoad().Trace("PeerDOS", 0x2000); });
}

void LoadBalancingActivity::Balance()
{
    // The walk below adds to the loads, so the counts of an earlier pass must be cleared first,
    // for the peers as well.
    m_pDOS->GetLoad().Reset();
    m_pDOS->ForEachPeer([](PeerDOS* pPeer) { pPeer->GetLoad().Reset(); });
    TraceLoads();

    NK_TRACE(0x2000, "Refreshing Load data");
    GenericSelectionIterator it(*m_pDOS, nullptr);
    for (it.GotoStart(); !it.EndReached(); it.Advance()) {
        const DOHandle hDO = it.GetCurrent();
        if (!hDO.IsUser()) continue;
        DuplicatedObject* pDO = it.GetCurrentObject();
        if (!pDO) continue;
        if (pDO->IsADuplicationMaster()) {
            m_pDOS->GetLoad().Add(LOADCAT_DUPLICATIONMASTERS, 1.0);
        } else if (ScopedPeerDOS oPeer(m_pDOS, pDO->GetMasterStation()); oPeer.Get()) {
            // A duplica is credited to the station that holds its master. The peers' loads thus
            // come from the copies in this store, without asking the peers.
            oPeer->GetLoad().Add(LOADCAT_DUPLICATIONMASTERS, 1.0);
        }
    }
    TraceLoads();

    m_oDesired.Reset();
    m_oDesired.AddLoad(m_pDOS->GetLoad());
    m_pDOS->ForEachPeer([&](PeerDOS* pPeer) { m_oDesired.AddLoad(pPeer->GetLoad()); });
    // The average includes this station: 12 masters here and 3 on each of two peers make 18 / 3 =
    // 6.
    m_oDesired.Divide(static_cast<double>(m_pDOS->GetNbPeers() + 1));
    m_oDesired.Trace("Desired", 0x2000);

    const double dLoad = m_pDOS->GetLoad().Get(LOADCAT_DUPLICATIONMASTERS);
    const double dDesired = m_oDesired.Get(LOADCAT_DUPLICATIONMASTERS);
    // Loads from 90 to 110 percent of the average count as fair, which keeps small differences
    // from causing migrations. With an average of 6, a load of 12 is above 6.6, so 6 masters are
    // to move.
    if (dLoad < 0.9 * dDesired) {
        m_pDOS->GetLoad().SetLevel(LOADCAT_DUPLICATIONMASTERS, LOAD_LOW, dDesired);
    } else if (dLoad <= 1.1 * dDesired) {
        m_pDOS->GetLoad().SetLevel(LOADCAT_DUPLICATIONMASTERS, LOAD_FAIR, dDesired);
    } else {
        m_pDOS->GetLoad().SetLevel(LOADCAT_DUPLICATIONMASTERS, LOAD_HIGH, dDesired);
        MigrateLoad(LOADCAT_DUPLICATIONMASTERS, dLoad - dDesired);
    }
}

void LoadBalancingActivity::MigrateLoad(uint32_t ulCat, double dAmount)
{
    NK_CHECK(ulCat==LOADCAT_DUPLICATIONMASTERS);
    double dRemaining = dAmount;
    const double dDesired = m_oDesired.Get(LOADCAT_DUPLICATIONMASTERS);
    // The peers are copied out so that the migrations and the waits for them run outside
    // ForEachPeer.
    std::vector<std::pair<DOHandle, double>> vPeers;
    m_pDOS->ForEachPeer([&](PeerDOS* pPeer) { vPeers.emplace_back(pPeer->GetStation(), pPeer->GetLoad().Get(ulCat)); });
    for (const auto& [hStation, dPeerLoad] : vPeers) {
        if (!(dPeerLoad < dDesired)) continue;
        // A peer gets no more than it lacks and no more than is left to give. With an average of 6
        // and 6 to move, two peers at 3 get 3 each. The cast drops fractions, so a gap below 1 is
        // passed over.
        const auto ulCount = static_cast<uint32_t>(std::min(dDesired - dPeerLoad, dRemaining));
        if (ulCount == 0) continue;
        // Fewer migrations may start than were asked for, so the remainder shrinks by the number
        // started.
        const uint32_t ulStarted = m_pDOS->AttemptingEmigrationOnDuplicationMasters(ulCount, hStation);
        m_ulMoved += ulStarted;
        dRemaining -= ulStarted;
        for (uint32_t ulWaited = 0; m_ulMigrations.load() != 0 && ulWaited < MIGRATION_WAIT_MS; ulWaited += MIGRATION_STEP_MS)
            Platform::Sleep(MIGRATION_STEP_MS);
        // The lock is taken after the wait, since the listener methods need it to count down.
        // Migrations that outlasted the wait are written off, so the next peer's batch starts from
        // 0.
        ScopedCS lock(m_cs, "LoadBalancingActivity::MigrateLoad");
        m_ulMigrations = 0;
    }
}

void LoadBalancingActivity::OnMigrationStarted()
{
    ScopedCS lock(m_cs, "LoadBalancingActivity::OnMigrationStarted");
    ++m_ulMigrations;
    NK_TRACE(0x1000, "%d migrations are currently in progress...", m_ulMigrations.load());
}

void LoadBalancingActivity::OnMigrationCompleted()
{
    ScopedCS lock(m_cs, "LoadBalancingActivity::OnMigrationCompleted");
    // A completion can come in after MigrateLoad has given up on it and zeroed the counter. It is
    // traced and ignored, as counting down would go below zero.
    if (m_ulMigrations.load() == 0) {
        NK_TRACE(0x20000000, "Just completed a migration that wasn't expected anymore!");
        return;
    }
    --m_ulMigrations;
    NK_TRACE(0x20000000, "Just completed a migration.  %d migrations are still in progress...", m_ulMigrations.load());
}

}  // namespace netkit
