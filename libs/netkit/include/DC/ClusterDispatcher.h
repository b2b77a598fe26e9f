#pragma once
// The message handler of the cluster's channel: reads the algorithm key of
// every cluster message and hands the message to that algorithm.
#include <atomic>
#include <cstdint>
#include <map>
#include <set>

#include "DC/BarrierAlgo.h"
#include "DC/ClusterSetupAlgo.h"
#include "DC/FaultRecoveryAlgo.h"
#include "DC/IDGenerationAlgo.h"
#include "DC/TimeSyncAlgo.h"
#include "Network/MessageHandler.h"
#include "Utility/ReadWriteLock.h"

namespace netkit {

class Cluster;

class ClusterDispatcher : public MessageHandler {
public:
    ClusterDispatcher();
    ~ClusterDispatcher() override;

    void AssociateCluster(Cluster* pCluster);
    void RegisterAlgorithm(uint32_t ulKey, DCAlgorithm* pAlgorithm);
    void UnregisterAlgorithm(uint32_t ulKey);
    DCAlgorithm* FindAlgorithm(uint32_t ulKey);

    bool HandleMessage(Message* pMessage) override;
    void ReleaseMessage(Message* pMessage);
    void ReleaseWaiters();
    bool ReadyToLeave() const { return m_ulMessagesInDispatch == 0; }
    uint32_t GetMessagesInDispatch() const { return m_ulMessagesInDispatch; }

    void InitAsPrimary();
    void InitAsSecondary();
    void BecomePrimary();
    void NewPrimary(PeerNode* pPeer);

    ClusterSetupAlgo& GetSetupAlgo() { return m_oSetup; }
    IDGenerationAlgo& GetIDAlgo() { return m_oIDGeneration; }
    FaultRecoveryAlgo& GetFaultRecoveryAlgo() { return m_oFaultRecovery; }
    BarrierAlgo& GetBarrierAlgo() { return m_oBarrier; }
    TimeSyncAlgo& GetTimeSyncAlgo() { return m_oTimeSync; }

private:
    // Calls the function on every registered algorithm in key order.
    template <class F>
    void ForEachAlgorithm(F&& function);

    std::map<uint32_t, DCAlgorithm*> m_mapAlgorithms;
    // Keys unregistered while the cluster runs: the application's algorithm
    // goes before the station has left, and peers may still write to it.
    std::set<uint32_t> m_setRetiredKeys;
    // Readers dispatch and run hooks; registration writes.
    ReadWriteLock m_oAlgorithmsLock;
    Cluster* m_pCluster = nullptr;
    ClusterSetupAlgo m_oSetup;
    IDGenerationAlgo m_oIDGeneration;
    FaultRecoveryAlgo m_oFaultRecovery;
    BarrierAlgo m_oBarrier;
    TimeSyncAlgo m_oTimeSync;
    std::atomic<uint32_t> m_ulMessagesInDispatch{0};
};

}  // namespace netkit
