#pragma once
// Another node of the cluster as the local node sees it: its network
// reference, the connection to it, its ID, the flags that make each kind of
// fault be handled once, and the references that keep it alive while threads
// use it.
#include <atomic>
#include <cstdint>
#include <memory>

#include "Network/InetAddress.h"
#include "Network/NetworkRef.h"
#include "Utility/CriticalSection.h"

namespace netkit {

class Cluster;
class Connection;

class PeerNode {
public:
    PeerNode();
    virtual ~PeerNode();
    PeerNode(const PeerNode&) = delete;
    PeerNode& operator=(const PeerNode&) = delete;

    // Resolve the host (channel 0 on the port) or take the reference, and
    // connect through the cluster's channel. False when the host does not
    // resolve; a node that could not be reached has no connection.
    bool Init(Cluster* pCluster, const char* szHost, uint16_t usPort);
    bool Init(Cluster* pCluster, const NetworkRef& oRef);

    void AddRef();
    // True when it deleted the node.
    bool Release();
    uint32_t GetRefCount();
    // Marks the node; deletes it, and answers true, when no reference is left.
    bool DeleteWhenUnused();
    void MarkForDeletion();
    bool IsMarkedForDeletion();

    void SetLeaving();
    bool IsLeaving();
    bool HasFault();
    // Each sets its flag and tells whether it was set before.
    bool TestAndSetFault();
    bool TestAndSetCommunicationProblem();
    bool HasCommunicationProblem();
    bool InInstanceOfDeath();

    bool IsValid() const { return m_bValid; }
    Cluster* GetCluster() const { return m_pCluster; }
    Connection* GetConnection() const { return m_pConnection; }
    uint32_t GetID() const { return m_ulNodeID; }
    void SetID(uint32_t ulID) { m_ulNodeID = ulID; }
    // 1 when it is the cluster's current primary, else 2.
    uint16_t GetRole();
    uint32_t GetMachineID();
    // A copy: the reference may change while others read it.
    NetworkRef GetNetworkRef();
    void SetNetworkRef(const NetworkRef& oRef);
    // The address the connection sends to: the peer's messages come from it.
    const InetAddress& GetConnectionAddress() const { return m_oConnectionAddress; }
    // The connection's fault no longer concerns the cluster.
    void DetachFromConnection();

private:
    bool Connect();
    static uint32_t OnDisconnect(void* pConnection, void* pContext);

    bool m_bValid = false;
    Cluster* m_pCluster = nullptr;
    Connection* m_pConnection = nullptr;
    std::unique_ptr<NetworkRef> m_pNetworkRef;
    InetAddress m_oConnectionAddress;
    std::atomic<uint32_t> m_ulNodeID{0};
    bool m_bFault = false;
    CriticalSection m_csFault;
    bool m_bCommunicationProblem = false;
    CriticalSection m_csCommunicationProblem;
    uint32_t m_ulRefCount = 0;
    bool m_bMarkedForDeletion = false;
    bool m_bLeaving = false;
    // Guards the count, the marks and the reference.
    CriticalSection m_cs;
};

}  // namespace netkit
