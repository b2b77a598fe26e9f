/*
 * Runs a complete primary node inside the process, so that messages can be handed to its cluster
 * without real remote nodes. The constructor brings up the subsystems, the node and one listening
 * channel per peer, and the destructor takes them down in a fixed order. A caller checks IsReady,
 * works on the cluster and then calls Restore, so that the next message meets the same two peers.
 * What the cluster delivers to the application ends in a sink that reads the bytes and keeps
 * nothing.
 */
#pragma once
// A primary node on the loop-back interface with two peer nodes, 2 and 3, whose
// ends are bare channels that accept connections and drop what they get.
#include <unistd.h>

#include <memory>
#include <vector>

#include "DC/Cluster.h"
#include "DC/ApplicationCtrlInterface.h"
#include "DC/ClusterDispatcher.h"
#include "DC/DCSubsystem.h"
#include "DC/Fault.h"
#include "DC/Node.h"
#include "DC/UserCommunications.h"
#include "Network/Channel.h"
#include "Network/NetworkSignature.h"
#include "Network/NetworkSubsystem.h"
#include "Utility/CounterManager.h"
#include "Utility/Platform.h"
#include "Utility/TaskScheduler.h"
#include "Utility/Trace.h"

class ClusterRig {
public:
    static constexpr const char* TITLE = "Cluster Rig";

    ClusterRig()
    {
        using namespace netkit;
        Trace::GetInstance()->DisableCategories(0xFFFFFFFF);
        // The scheduler is a member, so it is already constructed here and outlives the counter
        // manager, which the destructor body deletes.
        CounterManager::CreateInstance(m_oScheduler);
        m_pNetwork = std::make_unique<NetworkSubsystem>();
        m_pDC = std::make_unique<DCSubsystem>();
        AuthenticationInfo::SetGameTitle(TITLE);
        NetworkSignature::CreateInstance(TITLE, 0, 0);
        m_pNode = std::make_unique<Node>(true);
        m_pUser = std::make_unique<UserCommunications>();
        m_pUser->SetApplicationCtrlInterface(&m_oApplication);
        // The dispatcher gets a bare pointer while m_pUser keeps ownership, so the destructor must
        // unregister it before the reset.
        m_pNode->GetCluster()->GetDispatcher()->RegisterAlgorithm(ALGO_USER_COMMUNICATIONS, m_pUser.get());
        // Tries up to 50 ports between 30000 and 59999, in case some are taken. Process id 1000
        // starts at 37000, then tries 37101; other ids start elsewhere, which helps parallel runs.
        for (int i = 0; i < 50 && !m_bReady; ++i)
            m_bReady = m_pNode->InitAsPrimary(static_cast<uint16_t>(30000 + (getpid() * 7 + i * 101) % 30000));
        for (auto& pPeer : m_apPeers) {
            pPeer = std::make_unique<Channel>(nullptr, 0, nullptr, false);
            // The && keeps an earlier failure and skips Listen once anything has failed.
            m_bReady = m_bReady && pPeer->Listen(0, Channel::LISTEN_OWN_PORT);
        }
        Restore();
    }

    // The order matters: the cluster leaves while its node and peers still exist, users go before
    // what they use, and the subsystems and singletons follow once the node and channels are gone.
    ~ClusterRig()
    {
        m_pNode->GetCluster()->Leave();
        m_pNode->GetCluster()->GetDispatcher()->UnregisterAlgorithm(netkit::ALGO_USER_COMMUNICATIONS);
        m_pUser.reset();
        m_pNode.reset();
        for (auto& pPeer : m_apPeers) pPeer.reset();
        netkit::NetworkSignature::DeleteInstance();
        m_pDC.reset();
        m_pNetwork.reset();
        netkit::CounterManager::DeleteInstance();
    }

    bool IsReady() const { return m_bReady; }
    netkit::Cluster* GetCluster() const { return m_pNode->GetCluster(); }
    netkit::Node* GetNode() const { return m_pNode.get(); }
    uint16_t GetPort() const { return m_pNode->GetCluster()->GetChannel()->GetPort(); }

    // Back to peers 2 and 3 only, whatever the last message did to the list.
    void Restore()
    {
        using namespace netkit;
        if (!m_bReady) return;
        Cluster* pCluster = GetCluster();
        for (uint32_t ulID : pCluster->GetPeerIDs())
            if (ulID != 2 && ulID != 3) Fault::Signal(pCluster, ulID, FAULT_NODE_FAILURE);
        // The faults must be worked off before the list is examined below, or the lookups could
        // see a state that is still changing.
        pCluster->WaitForFaultProcessing();
        for (uint32_t ulID : {2u, 3u}) {
            // A peer that survived is left alone, so no node is added twice.
            if (pCluster->FindPeerNode(ulID)) continue;
            NetworkRef oRef;
            oRef.SetAddress(0x7F000001);
            // Peer 2 uses channel 0 and peer 3 channel 1, both at 127.0.0.1.
            oRef.SetPort(0, m_apPeers[ulID - 2]->GetPort());
            pCluster->AddNode(oRef, ulID, true);
        }
    }

private:
    // Takes what the cluster tells the application and drops it.
    class Application : public netkit::ApplicationCtrlInterface {
    public:
        void StationEvent(uint32_t, uint32_t) override {}
        void ReceiveMessages(uint32_t, uint32_t ulSize, const void* pData) override
        {
            // The block is readable over its whole size.
            volatile uint8_t ucSum = 0;
            // The volatile sum forces the compiler to keep each read, so a size larger than the
            // block shows up under a memory checker.
            for (uint32_t i = 0; i < ulSize; ++i) ucSum = static_cast<uint8_t>(ucSum + static_cast<const uint8_t*>(pData)[i]);
        }
    };

    netkit::Platform m_oPlatform;
    netkit::TaskScheduler m_oScheduler;
    std::unique_ptr<netkit::NetworkSubsystem> m_pNetwork;
    std::unique_ptr<netkit::DCSubsystem> m_pDC;
    std::unique_ptr<netkit::Node> m_pNode;
    Application m_oApplication;
    std::unique_ptr<netkit::UserCommunications> m_pUser;
    std::unique_ptr<netkit::Channel> m_apPeers[2];
    bool m_bReady = false;
};
