#pragma once
// The nodes of a session as the local node sees them: its role, the peer nodes
// with their connections, the primary, the cluster's channel and its
// dispatcher of distributed algorithms, the call-backs of node changes and the
// bookkeeping of faults. All lookups and list changes hold the cluster lock.
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "Network/InetAddress.h"
#include "Network/NetworkRef.h"
#include "Utility/Callback.h"
#include "Utility/CriticalSection.h"
#include "Utility/InstanceTable.h"

namespace netkit {

class Channel;
class ClusterDispatcher;
class DCAlgorithm;
class Message;
class Node;
class PeerNode;

constexpr uint32_t NODE_ID_UNDEFINED = 0;
constexpr uint16_t CLUSTER_ROLE_NONE = 0;
constexpr uint16_t CLUSTER_ROLE_PRIMARY = 1;
constexpr uint16_t CLUSTER_ROLE_SECONDARY = 2;
// The application state of a session that is ending.
constexpr uint32_t APPLICATION_STATE_TERMINATING = 3;

class Cluster {
public:
    // The waits of leaving and destruction.
    static constexpr uint32_t LEAVE_WAIT_MS = 20000;
    static constexpr uint32_t FAULT_WAIT_CHECK_MS = 60000;
    // Fault threads that still run after this are left, with a trace.
    static constexpr uint32_t THREAD_WAIT_LIMIT_MS = 60000;

    using ApplicationStateHook = uint32_t (*)(void* pContext);
    using PeerNodeFunction = void (*)(PeerNode* pPeer, void* pContext);

    explicit Cluster(Node* pLocalNode);
    virtual ~Cluster();
    Cluster(const Cluster&) = delete;
    Cluster& operator=(const Cluster&) = delete;

    bool InitAsPrimary(uint16_t usPort);
    bool InitAsSecondary(const char* szHost, uint16_t usPort);

    uint16_t GetRole() const { return m_usRole; }
    bool IsReady() const { return m_bReady; }
    bool IsLeaving() const { return m_bLeaving; }
    Node* GetLocalNode() const { return m_pLocalNode; }
    uint32_t GetLocalID() const;
    ClusterDispatcher* GetDispatcher() const { return m_pDispatcher.get(); }
    DCAlgorithm* GetAlgorithm(uint32_t ulKey) const;
    Channel* GetChannel() const { return m_pChannel; }
    InstanceContext GetInstanceContext() const { return m_icContext; }
    uint16_t GetPrimaryPort() const { return m_usPrimaryPort; }
    bool ListensOnPrimaryPort() const { return m_bListensOnPrimaryPort; }

    uint32_t GetNbNodes();
    uint32_t GetPrimaryID();
    // The IDs of the listed peer nodes, in list order.
    std::vector<uint32_t> GetPeerIDs();
    PeerNode* FindPeerNode(uint32_t ulID);
    // With one reference for the caller, to be given back to ReleasePeerNode.
    PeerNode* GetPeerNode(uint32_t ulID);
    void ReleasePeerNode(PeerNode* pPeer);
    // The ID of the listed node whose connection the message came through, 0
    // when it came from none of them.
    uint32_t GetSenderID(const Message& oMessage);

    bool CreatePrimaryPeerNode(const char* szHost, uint16_t usPort);
    // The ID, or 0 when no connection could be made.
    uint32_t AddNode(const NetworkRef& oRef, uint32_t ulID, bool bNotify);
    void RemovePeerNode(PeerNode* pPeer);
    void DeletePeerNode(PeerNode* pPeer);

    bool SendToPrimary(Message* pMessage);
    bool Broadcast(Message* pMessage, bool bStopOnFailure, bool bReliable);
    void ForEachPeerNode(PeerNodeFunction pfFunction, void* pContext);

    uint32_t AddNewNodeCallback(CallbackFunction pfCallback, void* pContext);
    uint32_t AddNodeFailureCallback(CallbackFunction pfCallback, void* pContext);
    uint32_t AddNodeLeavingCallback(CallbackFunction pfCallback, void* pContext);
    void RemoveNewNodeCallback(uint32_t ulId);
    void RemoveNodeFailureCallback(uint32_t ulId);
    void RemoveNodeLeavingCallback(uint32_t ulId);
    void NotifyNewNode(PeerNode* pPeer);

    void LockPromotions();
    void UnlockPromotions();

    void ConnectNewNode(PeerNode* pNewPeer);
    bool SwitchPrimary(const NetworkRef& oRef);
    void UpdatePrimary(const NetworkRef& oRef, uint32_t ulID);
    void NodeLeaving(uint32_t ulID);
    void Leave();

    uint32_t ElectNewPrimary();
    void ConductElection();
    void BecomePrimary();
    void NewPrimaryElected(PeerNode* pPeer);
    bool ShouldGrabPrimaryPort();
    void GrabPrimaryPort(uint32_t ulMaxWaitMs);
    void CleanupNodeFailure(PeerNode* pPeer, uint32_t ulFaultType);
    // Failures and departures signalled while the local node was still
    // joining were only noted: once it is ready they are cleaned up.
    void CleanupDeferredFaults();

    void IncrementFaultThreads() { ++m_ulRunningFaultThreads; }
    void DecrementFaultThreads() { --m_ulRunningFaultThreads; }
    uint32_t GetRunningFaultThreads() const { return m_ulRunningFaultThreads; }
    void IncrementFaults() { ++m_ulExistingFaults; }
    void DecrementFaults() { --m_ulExistingFaults; }
    uint32_t GetExistingFaults() const { return m_ulExistingFaults; }
    // False, with "Timeout occured", when threads still run after the limit.
    bool WaitForThreads();
    void WaitForFaultProcessing();
    uint32_t GetMarkedForDeletion() const { return m_ulMarkedForDeletion; }

    // The application state, through the hook the application registers; 0
    // without one.
    uint32_t GetApplicationState();
    void SetApplicationStateHook(ApplicationStateHook pfHook, void* pContext);

private:
    // Makes a peer node and connects it, outside the cluster lock: a connection
    // may take long to open.
    PeerNode* MakePeerNode(const NetworkRef* pRef, const char* szHost, uint16_t usPort);
    void ListPeerNode(PeerNode* pPeer, uint32_t ulID);
    bool CreateChannel();

    InstanceContext m_icContext;
    CriticalSection m_cs;
    CriticalSection m_csPromotion;
    Channel* m_pChannel = nullptr;
    std::unique_ptr<ClusterDispatcher> m_pDispatcher;
    Node* m_pLocalNode;
    PeerNode* m_pPrimary = nullptr;
    std::vector<PeerNode*> m_vPeers;
    std::atomic<uint32_t> m_ulMarkedForDeletion{0};
    std::atomic<uint32_t> m_ulRunningFaultThreads{0};
    std::atomic<uint32_t> m_ulExistingFaults{0};
    std::atomic<uint16_t> m_usRole{CLUSTER_ROLE_NONE};
    std::unique_ptr<CallbackChain> m_pNewNodeChain;
    std::unique_ptr<CallbackChain> m_pNodeFailureChain;
    std::unique_ptr<CallbackChain> m_pNodeLeavingChain;
    uint16_t m_usPrimaryPort = 0;
    std::atomic<bool> m_bListensOnPrimaryPort{false};
    std::atomic<bool> m_bListensOnDynamicPort{false};
    std::atomic<bool> m_bLeaving{false};
    std::atomic<bool> m_bReady{false};
    ApplicationStateHook m_pfApplicationState = nullptr;
    void* m_pApplicationStateContext = nullptr;
};

// Holds a reference to a peer node for a scope.
class ScopedPeerNode {
public:
    ScopedPeerNode(Cluster* pCluster, uint32_t ulID, PeerNode** ppPeer = nullptr);
    ~ScopedPeerNode();
    ScopedPeerNode(const ScopedPeerNode&) = delete;
    ScopedPeerNode& operator=(const ScopedPeerNode&) = delete;
    PeerNode* Get() const { return m_pPeer; }

private:
    Cluster* m_pCluster;
    PeerNode* m_pPeer;
};

}  // namespace netkit
