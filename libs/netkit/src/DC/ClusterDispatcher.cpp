/*
 * Routes each incoming cluster message to the algorithm whose key stands at its front, and passes
 * role changes on to the registered algorithms. A read-write lock guards the key map: handling a
 * message holds it for reading, so unregistering waits until running handlers are done. A counter
 * tracks messages in dispatch, including those an algorithm has kept for a waiting thread, until
 * ReleaseMessage gives them back.
 */
#include "DC/ClusterDispatcher.h"

#include <vector>

#include "DC/Cluster.h"
#include "DCTrace.h"
#include "Utility/Platform.h"

namespace netkit {

ClusterDispatcher::ClusterDispatcher() = default;

ClusterDispatcher::~ClusterDispatcher() = default;

void ClusterDispatcher::AssociateCluster(Cluster* pCluster)
{
    // Must be set before the registrations below, since each hands this pointer to its algorithm.
    m_pCluster = pCluster;
    NK_TRACE(DC_TRACE_CLUSTER, "Associating a cluster to the dispatcher.  Cluster has ID %d",
             static_cast<int>(pCluster->GetLocalID()));
    RegisterAlgorithm(ALGO_CLUSTER_SETUP, &m_oSetup);
    RegisterAlgorithm(ALGO_ID_GENERATION, &m_oIDGeneration);
    RegisterAlgorithm(ALGO_FAULT_RECOVERY, &m_oFaultRecovery);
    RegisterAlgorithm(ALGO_BARRIER, &m_oBarrier);
    RegisterAlgorithm(ALGO_TIMESYNC, &m_oTimeSync);
}

void ClusterDispatcher::RegisterAlgorithm(uint32_t ulKey, DCAlgorithm* pAlgorithm)
{
    // Done before the algorithm enters the map, so that no message can reach it while it still
    // lacks its cluster and key.
    pAlgorithm->Register(m_pCluster, ulKey);
    m_oAlgorithmsLock.BeginWrite();
    m_mapAlgorithms[ulKey] = pAlgorithm;
    m_setRetiredKeys.erase(ulKey);
    m_oAlgorithmsLock.EndWrite();
}

void ClusterDispatcher::UnregisterAlgorithm(uint32_t ulKey)
{
    // Its owner may destroy it right after: a node event a fault thread is
    // handling must not run on it while its derived part is torn down.
    if (DCAlgorithm* pAlgorithm = FindAlgorithm(ulKey)) pAlgorithm->DetachFromNodeEvents();
    m_oAlgorithmsLock.BeginWrite();
    // Only a key that was really mapped becomes retired; registering it again lifts the mark.
    // HandleMessage uses the mark to tell late mail from a key that was not known.
    if (m_mapAlgorithms.erase(ulKey) > 0) m_setRetiredKeys.insert(ulKey);
    m_oAlgorithmsLock.EndWrite();
}

// The lock covers the lookup alone, so the caller has to make sure that the algorithm outlives its
// use of the pointer.
DCAlgorithm* ClusterDispatcher::FindAlgorithm(uint32_t ulKey)
{
    ScopedReadLock lock(m_oAlgorithmsLock);
    auto it = m_mapAlgorithms.find(ulKey);
    return it == m_mapAlgorithms.end() ? nullptr : it->second;
}

// The function runs under the read lock, so it must not register or unregister an algorithm, which
// needs the write lock.
template <class F>
void ClusterDispatcher::ForEachAlgorithm(F&& function)
{
    ScopedReadLock lock(m_oAlgorithmsLock);
    for (auto& [ulKey, pAlgorithm] : m_mapAlgorithms) function(pAlgorithm);
}

// True means the message is finished with. False means the algorithm has kept it: it stays counted
// in m_ulMessagesInDispatch until ReleaseMessage is called for it.
bool ClusterDispatcher::HandleMessage(Message* pMessage)
{
    if (!m_pCluster || m_pCluster->IsLeaving()) return true;
    ++m_ulMessagesInDispatch;
    NK_CHECK(m_pCluster != NULL);
    uint32_t ulKey = 0;
    // Extracting the key moves the read position on, so the algorithm starts reading at its own
    // message type.
    if (!pMessage->ExtractData(&ulKey, sizeof ulKey)) {
        --m_ulMessagesInDispatch;
        return true;
    }
    // The algorithm cannot be unregistered while its message is handled.
    ScopedReadLock lock(m_oAlgorithmsLock);
    auto it = m_mapAlgorithms.find(ulKey);
    if (it == m_mapAlgorithms.end() && m_setRetiredKeys.count(ulKey) > 0) {
        // Late mail for an algorithm that has gone: nothing is wrong.
        NK_TRACE(DC_TRACE_CLUSTER, "Cluster Dispatcher dropped a message for the unregistered algo key (%x)",
                 static_cast<unsigned>(ulKey));
        --m_ulMessagesInDispatch;
        return true;
    }
    if (it == m_mapAlgorithms.end()) {
        NK_TRACE(DC_TRACE_ERRORS, "Cluster Dispatcher received an invalid algo key (%x)", static_cast<unsigned>(ulKey));
        Platform::SystemCheck(false, "pAlgorithm!=NULL", __FILE__, __LINE__);
        --m_ulMessagesInDispatch;
        return true;
    }
    try {
        if (it->second->Dispatch(pMessage)) {
            --m_ulMessagesInDispatch;
            return true;
        }
        // The count is left raised on purpose, because a waiting thread now holds the message.
        return false;
    } catch (const SystemError&) {
        NK_CHECK(false);
        NK_TRACE(DC_TRACE_ERRORS, "DCAlgorithm %x threw a NetKit exception", static_cast<unsigned>(ulKey));
        --m_ulMessagesInDispatch;
        throw;
    } catch (...) {
        NK_TRACE(DC_TRACE_ERRORS, "DCAlgorithm %x threw a system exception", static_cast<unsigned>(ulKey));
        --m_ulMessagesInDispatch;
        throw;
    }
}

// Ends the life of a message that HandleMessage answered with false; deleting such a message
// directly would leave the count too high.
void ClusterDispatcher::ReleaseMessage(Message* pMessage)
{
    --m_ulMessagesInDispatch;
    delete pMessage;
}

void ClusterDispatcher::ReleaseWaiters()
{
    ForEachAlgorithm([](DCAlgorithm* pAlgorithm) { pAlgorithm->ReleaseWaiters(); });
}

void ClusterDispatcher::InitAsPrimary()
{
    ForEachAlgorithm([](DCAlgorithm* pAlgorithm) { pAlgorithm->InitAsPrimary(); });
}

void ClusterDispatcher::InitAsSecondary()
{
    ForEachAlgorithm([](DCAlgorithm* pAlgorithm) { pAlgorithm->InitAsSecondary(); });
}

void ClusterDispatcher::BecomePrimary()
{
    ForEachAlgorithm([](DCAlgorithm* pAlgorithm) { pAlgorithm->BecomePrimary(); });
}

void ClusterDispatcher::NewPrimary(PeerNode* pPeer)
{
    ForEachAlgorithm([pPeer](DCAlgorithm* pAlgorithm) { pAlgorithm->NewPrimary(pPeer); });
}

}  // namespace netkit
