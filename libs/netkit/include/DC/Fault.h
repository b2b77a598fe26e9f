#pragma once
// Trouble with one node: it failed, it is leaving, or it cannot be reached.
// Each fault is processed once, on a thread of its own.
#include <cstdint>

namespace netkit {

class Cluster;
class PeerNode;

constexpr uint32_t FAULT_NODE_FAILURE = 2;
constexpr uint32_t FAULT_COMMUNICATION_PROBLEM = 3;
constexpr uint32_t FAULT_NODE_LEAVING = 4;

class Fault {
public:
    // How long a communication problem waits for another fault to take care
    // of the node, and how often it looks.
    static constexpr uint32_t DEATH_WAIT_MS = 2000;
    static constexpr uint32_t DEATH_STEP_MS = 50;
    static constexpr uint32_t REPORT_PERIOD_MS = 1000;

    Fault(Cluster* pCluster, uint32_t ulNodeID, uint32_t ulType);
    virtual ~Fault();
    Fault(const Fault&) = delete;
    Fault& operator=(const Fault&) = delete;

    static void Signal(Cluster* pCluster, uint32_t ulNodeID, uint32_t ulType);
    static void SignalOnPeer(Cluster* pCluster, PeerNode* pPeer, uint32_t ulType);

    // Runs the fault's processing on a thread of its own, or on the calling
    // thread when none can be started.
    static void Launch(Fault* pFault);
    // Ends by deleting the fault.
    void Process();
    const char* GetTypeName() const { return GetTypeName(m_ulType); }
    static const char* GetTypeName(uint32_t ulType);
    uint32_t GetNodeID() const { return m_ulNodeID; }
    uint32_t GetType() const { return m_ulType; }
    Cluster* GetCluster() const { return m_pCluster; }

private:
    void ProcessCommunicationProblem();

    Cluster* m_pCluster;
    uint32_t m_ulNodeID;
    uint32_t m_ulType;
};

}  // namespace netkit
