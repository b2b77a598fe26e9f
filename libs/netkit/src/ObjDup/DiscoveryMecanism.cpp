/*
 * Ties the object store to the cluster's join and failure events. A joining node is told of the
 * masters held here, and a newly registered object is announced to the known peers. When a node
 * fails, the primary takes over or deletes the objects that node mastered, while the other
 * stations only rename the master to the primary. Attach hooks a mechanism to the cluster, and
 * Detach has to run before destruction. The walks copy handles first and then take a reference to
 * each object, since objects may vanish in the meantime.
 */
#include "ObjDup/DiscoveryMecanism.h"

#include <vector>

#include "DC/Cluster.h"
#include "DC/Node.h"
#include "DC/PeerNode.h"
#include "ObjDup/DOControl.h"
#include "ObjDup/DuplicatedObjectStore.h"
#include "ObjDup/GenericSelectionIterator.h"
#include "ObjDup/Operation.h"
#include "ObjDup/PtrSelection.h"
#include "ObjDup/ScopedDORef.h"
#include "ObjDup/ScopedPeerDOS.h"
#include "Utility/Platform.h"
#include "Utility/Trace.h"

namespace netkit {

namespace {

Cluster* ClusterOf(DuplicatedObjectStore* pStore)
{
    Node* pNode = pStore ? pStore->GetNode() : nullptr;
    return pNode ? pNode->GetCluster() : nullptr;
}

// Returns a copy, so the caller can send messages without an iterator open on the selection. A
// handle may be stale by the time it is used.
std::vector<DOHandle> Masters(DuplicatedObjectStore& oStore)
{
    std::vector<DOHandle> vHandles;
    GenericSelectionIterator it(*oStore.GetDOSBP().GetSelectionByProperty(PROPERTY_ROLE)->GetSelection(ROLE_DUPLICATION_MASTER),
                                nullptr);
    for (it.GotoStart(); !it.EndReached(); it.Advance()) vHandles.push_back(it.GetCurrent());
    return vHandles;
}

}  // namespace

DiscoveryMecanism::~DiscoveryMecanism() { NK_CHECK(!m_poAssociatedDOS); }

void DiscoveryMecanism::Attach(DuplicatedObjectStore* pStore)
{
    m_poAssociatedDOS = pStore;
    // Without a cluster the mechanism is still attached, but no join event will reach it.
    if (Cluster* pCluster = ClusterOf(pStore))
        m_ulCallback = pCluster->AddNewNodeCallback(&DiscoveryMecanism::NewNodeCallback, this);
    pStore->SetDiscoveryMecanism(this);
}

void DiscoveryMecanism::Detach()
{
    NK_CHECK(m_poAssociatedDOS!=NULL);
    if (!m_poAssociatedDOS) return;
    // The callback was registered with this object as its context, so it has to be withdrawn
    // before the object goes away.
    if (Cluster* pCluster = ClusterOf(m_poAssociatedDOS); pCluster && m_ulCallback)
        pCluster->RemoveNewNodeCallback(m_ulCallback);
    m_poAssociatedDOS->SetDiscoveryMecanism(nullptr);
    m_poAssociatedDOS = nullptr;
    m_ulCallback = 0;
}

uint32_t DiscoveryMecanism::NewNodeCallback(void* pPeerNode, void* pContext)
{
    auto* pMecanism = static_cast<DiscoveryMecanism*>(pContext);
    // After Detach the store pointer is null and a late event is ignored.
    if (pMecanism->m_poAssociatedDOS) pMecanism->NodeJoined(static_cast<PeerNode*>(pPeerNode));
    return 0;
}

void FullGraphDiscoveryMecanism::NodeJoined(PeerNode* pPeerNode)
{
    DuplicatedObjectStore* pStore = GetDOS();
    // The peer store has to exist before the node can be sent anything.
    PeerDOS* pDOS = pStore->AddPeer(pPeerNode);
    NK_CHECK(pDOS!=NULL);
    if (!pDOS) return;
    NK_TRACE(0x10, "Node %d has joined the cluster.", pPeerNode->GetID());
    // The node may fail while it is told of the masters, and the recovery
    // then removes its peer store on another thread.
    ScopedPeerDOS oPeer(pStore, StationHandle(pPeerNode->GetID()));
    if (!oPeer.Get()) return;
    for (DOHandle hDO : Masters(*pStore)) {
        ScopedDORef oRef(pStore, hDO);
        // The object may have been removed or have lost its master role since the handles were
        // copied; only a current master announces itself.
        if (oRef.GetDOPtr() && oRef->IsADuplicationMaster()) oRef->SendDiscoveryMessage(oPeer.Get());
    }
    uint32_t ulObserver = 0;
    // The newcomer missed the earlier observer registration, so it is told now. Without an
    // observer nothing is sent.
    if (pStore->GetObserver().GetObserver(&ulObserver)) {
        Message* pMsg = ObjDupProtocol::CreateObserverMessage(pStore->GetLocalStationID(), ulObserver);
        pStore->GetProtocol()->SendToStation(pMsg, oPeer.Get());
        // Sending does not take the message over; it is freed here.
        delete pMsg;
    }
}

void FullGraphDiscoveryMecanism::DORegistered(DuplicatedObject* pDO)
{
    NK_TRACE(0x10, "DO <%d,%d> has just registered itself with the DOS.", pDO->GetClassID(), pDO->GetObjectID());
    GetDOS()->ForEachPeer([&](PeerDOS* pPeer) { pDO->SendDiscoveryMessage(pPeer); });
}

FailureRecoveryMecanism::~FailureRecoveryMecanism() { NK_CHECK(!m_poAssociatedDOS); }

void FailureRecoveryMecanism::Attach(DuplicatedObjectStore* pStore)
{
    m_poAssociatedDOS = pStore;
    if (Cluster* pCluster = ClusterOf(pStore))
        m_ulCallback = pCluster->AddNodeFailureCallback(&FailureRecoveryMecanism::FailureCallback, this);
}

void FailureRecoveryMecanism::Detach()
{
    NK_CHECK(m_poAssociatedDOS!=NULL);
    // A second Detach does nothing beyond the check.
    if (!m_poAssociatedDOS) return;
    if (Cluster* pCluster = ClusterOf(m_poAssociatedDOS); pCluster && m_ulCallback)
        pCluster->RemoveNodeFailureCallback(m_ulCallback);
    m_poAssociatedDOS = nullptr;
    m_ulCallback = 0;
}

uint32_t FailureRecoveryMecanism::FailureCallback(void* pPeerNode, void* pContext)
{
    auto* pMecanism = static_cast<FailureRecoveryMecanism*>(pContext);
    if (pMecanism->m_poAssociatedDOS) pMecanism->HandleFault(static_cast<PeerNode*>(pPeerNode));
    return 0;
}

// Recovers from the loss of one node. If stations 1, 2 and 3 share objects, 1 is primary and 3
// fails, station 1 becomes master of the objects of 3 or deletes them, while station 2 records 1
// as their master. The role is read when the event arrives.
void FailureRecoveryMecanism::HandleFault(PeerNode* pFailedNode)
{
    DuplicatedObjectStore* pStore = m_poAssociatedDOS;
    Cluster* pCluster = ClusterOf(pStore);
    if (!pCluster || !pFailedNode) return;
    const DOHandle hFailed = StationHandle(pFailedNode->GetID());
    if (pCluster->GetRole() == CLUSTER_ROLE_PRIMARY)
        RecoverAsPrimary(hFailed);
    else
        FollowPrimary(hFailed);
    ++m_ulRecoveries;
    pStore->DeleteAllDOs();
    // The peer store goes last, after the objects that named the station as master have been dealt
    // with.
    pStore->RemovePeer(hFailed, false);
}

void FailureRecoveryMecanism::RecoverAsPrimary(uint32_t hFailedStation)
{
    DuplicatedObjectStore* pStore = m_poAssociatedDOS;
    const DOHandle hLocal = pStore->GetLocalStationID();
    std::vector<DOHandle> vHandles;
    {
        // The iterator is closed by these braces before the loop below changes and removes
        // objects.
        GenericSelectionIterator it(*pStore, nullptr);
        for (it.GotoStart(); !it.EndReached(); it.Advance()) vHandles.push_back(it.GetCurrent());
    }
    for (DOHandle hDO : vHandles) {
        ScopedDORef oRef(pStore, hDO);
        DuplicatedObject* pDO = oRef.GetDOPtr();
        // Objects already gone, or mastered by a station still alive, are left alone.
        if (!pDO || pDO->GetMasterStation() != hFailedStation) continue;
        FaultRecovery oRecovery(hDO);
        oRecovery.NotifyBegin(pDO);
        NK_TRACE(0x80, "DO <%d,%d> was managed by %d", pDO->GetClassID(), pDO->GetObjectID(), hFailedStation);
        pStore->GetProtocol()->GetFaultsCounter().Increment();
        // The object decides its own fate: approval makes this station its master, refusal deletes
        // it everywhere.
        if (pDO->InvokeApproveFaultRecovery()) {
            {
                MasterIDChange oChange(hDO, hFailedStation, hLocal);
                oChange.Begin(pDO);
                // The master is set before the role changes, so whoever is told of the promotion
                // already finds this station as master.
                pDO->SetMasterStation(hLocal);
                pStore->ForgetRefusedClaims(hDO);
                {
                    RoleChange oPromotion(hDO, true);
                    // The promotion has its own scope and is over before the recovery is reported
                    // as ended. A group with a pending update sends it when told of the end of a
                    // promotion.
                    oPromotion.Begin(pDO);
                    pDO->ChangeProperty(PROPERTY_ROLE, ROLE_DUPLICA, ROLE_DUPLICATION_MASTER, true, true);
                }
                oRecovery.NotifyEnd(pDO);
            }
            continue;
        }
        // The other stations hold duplicas of the object and are told to delete theirs before it
        // is removed here.
        Message* pMsg = ObjDupProtocol::CreateDeleteMessage(hDO);
        pDO->SendToDuplicas(pMsg);
        delete pMsg;
        NK_TRACE(0x80, "%s=%d", "(unsigned long) pDO->GetHandle()", static_cast<uint32_t>(hDO));
        oRecovery.NotifyEnd(pDO);
        // The recovery is reported as ended before this line because it needs pDO. Once the
        // reference is given up, pDO must not be used; the handle is enough for the removal.
        oRef.Release();
        pStore->Remove(hDO);
    }
}

// Changes only the recorded master. The role stays duplica, and the primary alone decides whether
// an object survives; if it refuses, its delete message follows.
void FailureRecoveryMecanism::FollowPrimary(uint32_t hFailedStation)
{
    DuplicatedObjectStore* pStore = m_poAssociatedDOS;
    Cluster* pCluster = ClusterOf(pStore);
    std::vector<DOHandle> vHandles;
    {
        GenericSelectionIterator it(*pStore, nullptr);
        for (it.GotoStart(); !it.EndReached(); it.Advance()) vHandles.push_back(it.GetCurrent());
    }
    // The master field names stations by their handle, the cluster nodes by ID.
    const DOHandle hPrimary = StationHandle(pCluster->GetPrimaryID());
    for (DOHandle hDO : vHandles) {
        ScopedDORef oRef(pStore, hDO);
        DuplicatedObject* pDO = oRef.GetDOPtr();
        if (!pDO || pDO->GetMasterStation() != hFailedStation) continue;
        // The old and new master are named up front, and the operation is begun before the field
        // changes, so the object hears of it while the old master is still set.
        MasterIDChange oChange(hDO, hFailedStation, hPrimary);
        oChange.Begin(pDO);
        pDO->SetMasterStation(hPrimary);
        pStore->ForgetRefusedClaims(hDO);
    }
}

}  // namespace netkit
