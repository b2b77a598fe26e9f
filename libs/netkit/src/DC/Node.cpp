/*
 * Ties the network and the cluster of the local node together and starts it in one of two roles.
 * Init must succeed first, and a role can be taken only while the cluster has none; both rules are
 * checked and set the last error.
 */
#include "DC/Node.h"

#include "DC/Cluster.h"
#include "DC/DCErrors.h"
#include "Network/NodeNetwork.h"
#include "Utility/Platform.h"

namespace netkit {

Node::Node(bool bInitNow)
{
    if (bInitNow) {
        const bool bInitialised = Init();
        NK_CHECK(bInitialised);
    }
}

Node::~Node()
{
    NK_CHECK(m_pCluster != NULL);
    NK_CHECK(m_pNetwork != NULL);
    // Torn down in the reverse of the order in Init, so the network outlives the cluster.
    m_pCluster.reset();
    m_pNetwork.reset();
}

bool Node::Init()
{
    auto pNetwork = std::make_unique<NodeNetwork>();
    if (!pNetwork->Init()) return false;
    // Members are filled only after the network has started, so a null m_pCluster tells the other
    // methods that Init has not succeeded.
    m_pNetwork = std::move(pNetwork);
    m_pCluster = std::make_unique<Cluster>(this);
    return true;
}

uint16_t Node::GetRole() const { return m_pCluster ? m_pCluster->GetRole() : CLUSTER_ROLE_NONE; }

bool Node::InitAsPrimary(uint16_t usPort)
{
    if (!m_pCluster) {
        SystemError::SetLast(0, 0, SYSTEMERROR_DC_NOT_INITIALIZED, 0);
        return false;
    }
    if (m_pCluster->GetRole() != CLUSTER_ROLE_NONE) {
        SystemError::SetLast(0, 0, SYSTEMERROR_DC_CLUSTER_REDEFINITION, 0);
        return false;
    }
    // Known before the port opens: the first join request may come at once.
    m_ulNodeID = 1;
    if (!m_pCluster->InitAsPrimary(usPort)) {
        // Takes back the ID set early above, so that a failed start does not leave the node
        // looking like node 1.
        m_ulNodeID = NODE_ID_UNDEFINED;
        return false;
    }
    m_bReady = true;
    return true;
}

bool Node::InitAsSecondary(const char* szHost, uint16_t usPort)
{
    if (!m_pCluster) {
        SystemError::SetLast(0, 0, SYSTEMERROR_DC_NOT_INITIALIZED, 0);
        return false;
    }
    if (m_pCluster->GetRole() != CLUSTER_ROLE_NONE) {
        SystemError::SetLast(0, 0, SYSTEMERROR_DC_CLUSTER_REDEFINITION, 0);
        return false;
    }
    if (!m_pCluster->InitAsSecondary(szHost, usPort)) return false;
    m_bReady = true;
    // Runs after m_bReady is set, once joining has succeeded.
    m_pCluster->CleanupDeferredFaults();
    return true;
}

uint32_t Node::GetMachineID() const
{
    return m_pNetwork && m_pNetwork->GetNetworkRef() ? m_pNetwork->GetNetworkRef()->GetSecondAddress() : 0;
}

}  // namespace netkit
