/*
 * Represents another node as seen from this one: its address, its connection and the flags that
 * say how it is failing. Its lifetime is counted, and it deletes itself when it is marked for
 * deletion and the last reference goes. A lost connection calls back into the object, which
 * signals a communication problem, so the callback has to be removed before the object dies. The
 * fault and communication flags have locks of their own, apart from the one guarding the count and
 * the other state.
 */
#include "DC/PeerNode.h"

#include "DC/Cluster.h"
#include "DC/Fault.h"
#include "DC/Node.h"
#include "Network/Channel.h"
#include "Network/Connection.h"
#include "Utility/Platform.h"
#include "Utility/Trace.h"

namespace netkit {

namespace {
// The same bit as DC_TRACE_CLUSTER.
constexpr uint32_t kPeerTraces = 0x1000000;
}

PeerNode::PeerNode() : m_pNetworkRef(std::make_unique<NetworkRef>()) {}

PeerNode::~PeerNode()
{
    NK_CHECK(m_ulRefCount == 0);
    NK_TRACE(kPeerTraces, "[Node %d] Deleted PeerNode %d", m_pCluster ? static_cast<int>(m_pCluster->GetLocalID()) : 0,
             static_cast<int>(m_ulNodeID));
    if (m_pConnection) {
        // An orderly close is no fault of the node's.
        m_pConnection->RemoveDisconnectCallback();
        if (Channel* pChannel = m_pCluster ? m_pCluster->GetChannel() : nullptr)
            pChannel->Disconnect(m_pConnection);
        else
            Connection::Abandon(m_pConnection);
        m_pConnection = nullptr;
    }
}

bool PeerNode::Init(Cluster* pCluster, const char* szHost, uint16_t usPort)
{
    m_pCluster = pCluster;
    auto pRef = std::make_unique<NetworkRef>();
    // A host that cannot be set leaves the previous reference in place and no connection is tried.
    if (!pRef->SetHost(szHost)) return false;
    pRef->SetPort(0, usPort);
    m_pNetworkRef = std::move(pRef);
    return Connect();
}

bool PeerNode::Init(Cluster* pCluster, const NetworkRef& oRef)
{
    m_pCluster = pCluster;
    m_pNetworkRef = std::make_unique<NetworkRef>(oRef);
    return Connect();
}

// Resets the state and count, then tries to connect. It returns true even without a connection;
// m_pConnection is then null, which ReportCommunicationProblem counts as a failed send.
bool PeerNode::Connect()
{
    m_bValid = true;
    m_bFault = m_bCommunicationProblem = m_bMarkedForDeletion = m_bLeaving = false;
    m_ulRefCount = 0;
    m_oConnectionAddress = InetAddress(m_pNetworkRef->GetAddress(), m_pNetworkRef->GetPort(0));
    Channel* pChannel = m_pCluster ? m_pCluster->GetChannel() : nullptr;
    m_pConnection = pChannel ? pChannel->Connect(*m_pNetworkRef) : nullptr;
    if (m_pConnection) m_pConnection->SetDisconnectCallback(&PeerNode::OnDisconnect, this);
    return true;
}

uint32_t PeerNode::OnDisconnect(void*, void* pContext)
{
    // The context is the bare pointer given in Connect and holds no reference.
    auto* pThis = static_cast<PeerNode*>(pContext);
    Fault::SignalOnPeer(pThis->m_pCluster, pThis, FAULT_COMMUNICATION_PROBLEM);
    return 0;
}

void PeerNode::DetachFromConnection()
{
    if (m_pConnection) m_pConnection->RemoveDisconnectCallback();
}

void PeerNode::AddRef()
{
    ScopedCS lock(m_cs, "PeerNode::AddRef");
    ++m_ulRefCount;
}

// Returns true if this call deleted the object, after which the caller must not use the pointer.
bool PeerNode::Release()
{
    bool bDelete;
    {
        ScopedCS lock(m_cs, "PeerNode::Release");
        NK_CHECK(m_ulRefCount > 0);
        if (m_ulRefCount > 0) --m_ulRefCount;
        bDelete = m_bMarkedForDeletion && m_ulRefCount == 0;
    }
    // Done outside the block because the lock is a member and must be released before the object
    // goes.
    if (bDelete) delete this;
    return bDelete;
}

uint32_t PeerNode::GetRefCount()
{
    ScopedCS lock(m_cs, "PeerNode::GetRefCount");
    return m_ulRefCount;
}

// Deletes at once if nobody holds a reference; otherwise the Release that brings the count to 0
// does it. The decision is made under the lock, so just one of the two deletes.
bool PeerNode::DeleteWhenUnused()
{
    bool bDelete;
    {
        ScopedCS lock(m_cs, "PeerNode::DeleteWhenUnused");
        NK_CHECK(!m_bMarkedForDeletion);
        m_bMarkedForDeletion = true;
        bDelete = m_ulRefCount == 0;
    }
    if (bDelete) delete this;
    return bDelete;
}

void PeerNode::MarkForDeletion()
{
    ScopedCS lock(m_cs, "PeerNode::MarkForDeletion");
    // Only sets the flag: even with a count of 0 the object lives until a later Release.
    m_bMarkedForDeletion = true;
}

bool PeerNode::IsMarkedForDeletion()
{
    ScopedCS lock(m_cs, "PeerNode::IsMarkedForDeletion");
    return m_bMarkedForDeletion;
}

void PeerNode::SetLeaving()
{
    ScopedCS lock(m_cs, "PeerNode::SetLeaving");
    NK_CHECK(!m_bLeaving);
    m_bLeaving = true;
}

bool PeerNode::IsLeaving()
{
    ScopedCS lock(m_cs, "PeerNode::IsLeaving");
    return m_bLeaving;
}

bool PeerNode::HasFault()
{
    ScopedCS lock(m_csFault, "PeerNode::HasFault");
    return m_bFault;
}

// Test and set happen under one lock, so of several threads finding the same failure exactly one
// gets false and launches the fault.
bool PeerNode::TestAndSetFault()
{
    ScopedCS lock(m_csFault, "PeerNode::TestAndSetFault");
    const bool bWasSet = m_bFault;
    m_bFault = true;
    return bWasSet;
}

bool PeerNode::TestAndSetCommunicationProblem()
{
    ScopedCS lock(m_csCommunicationProblem, "PeerNode::TestAndSetCommunicationProblem");
    const bool bWasSet = m_bCommunicationProblem;
    m_bCommunicationProblem = true;
    return bWasSet;
}

bool PeerNode::HasCommunicationProblem()
{
    ScopedCS lock(m_csCommunicationProblem, "PeerNode::HasCommunicationProblem");
    return m_bCommunicationProblem;
}

// The three states are read one after another under separate locks, so this is no single snapshot.
bool PeerNode::InInstanceOfDeath() { return IsLeaving() || IsMarkedForDeletion() || HasFault(); }

// A peer is primary only when the local node is secondary and names it as its primary; seen from a
// primary, or without a cluster, it is secondary.
uint16_t PeerNode::GetRole()
{
    return m_pCluster && m_pCluster->GetRole() == CLUSTER_ROLE_SECONDARY && m_pCluster->GetPrimaryID() == m_ulNodeID
               ? CLUSTER_ROLE_PRIMARY
               : CLUSTER_ROLE_SECONDARY;
}

uint32_t PeerNode::GetMachineID()
{
    ScopedCS lock(m_cs, "PeerNode::GetMachineID");
    return m_pNetworkRef->GetSecondAddress();
}

NetworkRef PeerNode::GetNetworkRef()
{
    ScopedCS lock(m_cs, "PeerNode::GetNetworkRef");
    // Returns a copy, since SetNetworkRef may replace the object as soon as the lock is released.
    return NetworkRef(*m_pNetworkRef);
}

void PeerNode::SetNetworkRef(const NetworkRef& oRef)
{
    auto pRef = std::make_unique<NetworkRef>(oRef);
    ScopedCS lock(m_cs, "PeerNode::SetNetworkRef");
    // The copy is made before locking, and the old reference, now in pRef, is freed after the lock
    // is released, because locals are destroyed in reverse order.
    m_pNetworkRef.swap(pRef);
}

}  // namespace netkit
