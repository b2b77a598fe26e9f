/*
 * Keeps the list of peer nodes and the current primary, and carries the cluster through joining,
 * failures, elections and leaving. Messages go through a channel to the dispatcher, whose
 * algorithms do the protocol work and call back here. A departure ends in CleanupNodeFailure,
 * which elects a new primary if needed, removes the peer, fires the callbacks and deletes the
 * node. m_cs guards the list and the primary pointer; m_csPromotion is taken before it and keeps
 * elections apart. Leave must be called before destruction.
 */
#include "DC/Cluster.h"

#include <algorithm>
#include <exception>

#include "DC/ClusterDispatcher.h"
#include "DC/DCErrors.h"
#include "DC/Fault.h"
#include "DC/Node.h"
#include "DC/PeerNode.h"
#include "DCTrace.h"
#include "Network/Channel.h"
#include "Network/Connection.h"
#include "Network/NetworkSignature.h"
#include "Network/NodeNetwork.h"
#include "Utility/LocalClock.h"
#include "Utility/Platform.h"
#include "Utility/PseudoGlobalVariable.h"
#include "Utility/SpinTest.h"

namespace netkit {

// The callback chains are made in the initialiser list, so they exist before the dispatcher is
// given this cluster.
Cluster::Cluster(Node* pLocalNode)
    : m_icContext(PseudoSingleton::GetCurrentContext()),
      m_pLocalNode(pLocalNode),
      m_pNewNodeChain(std::make_unique<CallbackChain>()),
      m_pNodeFailureChain(std::make_unique<CallbackChain>()),
      m_pNodeLeavingChain(std::make_unique<CallbackChain>())
{
    m_pDispatcher = std::make_unique<ClusterDispatcher>();
    m_pDispatcher->AssociateCluster(this);
}

// Takes the list and the primary out under the lock and works on the copies outside it, so lookups
// find nothing from then on.
Cluster::~Cluster()
{
    if (!m_bLeaving) {
        // Messages still arriving must not reach a cluster that comes apart.
        NK_CHECK(m_bLeaving);
        m_bLeaving = true;
    }
    PeerNode* pPrimary;
    std::vector<PeerNode*> vPeers;
    {
        ScopedCS lock(m_cs, "~Cluster");
        pPrimary = m_pPrimary;
        m_pPrimary = nullptr;
        vPeers.swap(m_vPeers);
    }
    // Gives back the reference m_pPrimary held; until then the primary could not be freed.
    if (pPrimary) ReleasePeerNode(pPrimary);
    for (PeerNode* pPeer : vPeers) {
        pPeer->DetachFromConnection();
        if (!pPeer->IsMarkedForDeletion()) DeletePeerNode(pPeer);
    }
    SpinTest oSpin(100, LEAVE_WAIT_MS);
    oSpin.SetModeGiveUp();
    // Nodes still counted are held by a reference elsewhere. The count falls when ReleasePeerNode
    // drops the last one.
    NK_SPIN_WHILE(oSpin, m_ulMarkedForDeletion != 0);
    WaitForThreads();
    // The channel was created with a pointer to the dispatcher, so it has to go first.
    if (m_pChannel) m_pLocalNode->GetNetwork()->DeleteChannel(m_pChannel);
    m_pChannel = nullptr;
    m_pDispatcher.reset();
}

uint32_t Cluster::GetLocalID() const { return m_pLocalNode ? m_pLocalNode->GetID() : NODE_ID_UNDEFINED; }

DCAlgorithm* Cluster::GetAlgorithm(uint32_t ulKey) const { return m_pDispatcher->FindAlgorithm(ulKey); }

// Does nothing if a channel exists, so either initialisation can call it.
bool Cluster::CreateChannel()
{
    if (m_pChannel) return true;
    m_pChannel = m_pLocalNode->GetNetwork()->CreateChannel(0, m_pDispatcher.get(), true);
    return m_pChannel != nullptr;
}

// With port 0 no channel is created here and nothing listens, yet the cluster still becomes ready.
bool Cluster::InitAsPrimary(uint16_t usPort)
{
    m_usRole = CLUSTER_ROLE_PRIMARY;
    NK_TRACE(DC_TRACE_CLUSTER, "Cluster is initialized as a primary node.");
    NK_TRACE(DC_TRACE_CLUSTER, "Cluster connection port is set to %d.  Ready to listen", static_cast<int>(usPort));
    if (usPort != 0 && !CreateChannel()) return false;
    // Set up before the port opens, so the algorithms are in their primary role when the first
    // peer connects.
    m_pDispatcher->InitAsPrimary();
    m_usPrimaryPort = usPort;
    if (usPort != 0) {
        NK_CHECK(!m_bListensOnPrimaryPort);
        if (!m_pChannel->Listen(usPort, Channel::LISTEN_OWN_PORT)) return false;
        m_bListensOnPrimaryPort = true;
    }
    m_bReady = true;
    return true;
}

// Opens an own port, connects to the primary under a provisional ID, joins, synchronises the clock
// and only then becomes ready. An early return leaves the steps already taken in place for the
// destructor to undo.
bool Cluster::InitAsSecondary(const char* szHost, uint16_t usPort)
{
    m_usPrimaryPort = usPort;
    m_usRole = CLUSTER_ROLE_SECONDARY;
    NK_TRACE(DC_TRACE_CLUSTER, "Cluster is initialized as a secondary node.");
    NK_TRACE(DC_TRACE_CLUSTER, "Ready to listen on cluster connection port");
    if (usPort != 0 && !CreateChannel()) return false;
    // Reached with port 0 when no earlier call has made a channel; without one the node cannot
    // join.
    if (!m_pChannel) {
        SystemError::SetLast(0, 0, SYSTEMERROR_GEN_INVALID_PARAMETER, 0);
        return false;
    }
    NK_CHECK(!m_bListensOnDynamicPort);
    if (!m_pChannel->Listen(0, Channel::LISTEN_OWN_PORT)) return false;
    m_bListensOnDynamicPort = true;
    NK_TRACE(DC_TRACE_CLUSTER, "Secondary node connecting to primary <%s,%d>", szHost ? szHost : "",
             static_cast<int>(usPort));
    if (!CreatePrimaryPeerNode(szHost, usPort)) return false;
    {
        // CreatePrimaryPeerNode lists the primary as node 1. The reference taken here becomes the
        // one m_pPrimary owns.
        PeerNode* pPrimary = GetPeerNode(1);
        NK_CHECK(pPrimary != NULL);
        ScopedCS lock(m_cs, "Cluster::InitAsSecondary");
        m_pPrimary = pPrimary;
    }
    if (!m_pDispatcher->GetSetupAlgo().Join()) return false;
    {
        // Looked up afresh, since the primary's ID or the node itself may have changed during the
        // join through UpdatePrimary or SwitchPrimary.
        PeerNode* pPrimary = nullptr;
        ScopedPeerNode oRef(this, GetPrimaryID(), &pPrimary);
        if (pPrimary) NotifyNewNode(pPrimary);
    }
    m_pDispatcher->InitAsSecondary();
    if (!m_pDispatcher->GetTimeSyncAlgo().IsSynchronised()) {
        SystemError::SetLast(0, 0, SYSTEMERROR_DC_JOIN_FAILED, 0);
        return false;
    }
    if (ShouldGrabPrimaryPort()) GrabPrimaryPort(0);
    m_bReady = true;
    return true;
}

uint32_t Cluster::GetNbNodes()
{
    ScopedCS lock(m_cs, "Cluster::GetNbNodes");
    // The local node is not in m_vPeers, hence the one added.
    return static_cast<uint32_t>(m_vPeers.size()) + 1;
}

// A null m_pPrimary means that no other node is primary, so the local ID is the answer.
uint32_t Cluster::GetPrimaryID()
{
    ScopedCS lock(m_cs, "Cluster::GetPrimaryID");
    return m_pPrimary ? m_pPrimary->GetID() : GetLocalID();
}

std::vector<uint32_t> Cluster::GetPeerIDs()
{
    ScopedCS lock(m_cs, "Cluster::GetPeerIDs");
    std::vector<uint32_t> vIDs;
    for (PeerNode* pPeer : m_vPeers) vIDs.push_back(pPeer->GetID());
    return vIDs;
}

// Adds no reference, so the result is good only while the caller holds m_cs. Use GetPeerNode or
// ScopedPeerNode to keep the node longer.
PeerNode* Cluster::FindPeerNode(uint32_t ulID)
{
    ScopedCS lock(m_cs, "Cluster::FindPeerNode");
    for (PeerNode* pPeer : m_vPeers)
        if (pPeer->GetID() == ulID) return pPeer;
    return nullptr;
}

// Finding the node and adding the reference happen under one lock, so it cannot be removed in
// between. The caller must pass the result to ReleasePeerNode. FindPeerNode takes the same lock
// again on this thread.
PeerNode* Cluster::GetPeerNode(uint32_t ulID)
{
    ScopedCS lock(m_cs, "Cluster::GetPeerNode");
    PeerNode* pPeer = FindPeerNode(ulID);
    if (pPeer) pPeer->AddRef();
    return pPeer;
}

// A true result from Release balances the increment in DeletePeerNode. Null is accepted, which
// spares callers a test when there was no primary.
void Cluster::ReleasePeerNode(PeerNode* pPeer)
{
    if (pPeer && pPeer->Release()) --m_ulMarkedForDeletion;
}

// Identifies the sender by the address of its connection, not by anything the message says.
// Returns NODE_ID_UNDEFINED if the message has no source or no peer matches.
uint32_t Cluster::GetSenderID(const Message& oMessage)
{
    const InetAddress* pSource = oMessage.GetSourceAddress();
    if (!pSource) return NODE_ID_UNDEFINED;
    ScopedCS lock(m_cs, "Cluster::GetSenderID");
    for (PeerNode* pPeer : m_vPeers)
        if (pPeer->GetConnectionAddress().GetKey() == pSource->GetKey()) return pPeer->GetID();
    return NODE_ID_UNDEFINED;
}

// Uses the network reference if there is one, else host and port. The caller owns the result until
// ListPeerNode puts it in the list; a node that fails to initialise or has no connection is
// deleted here.
PeerNode* Cluster::MakePeerNode(const NetworkRef* pRef, const char* szHost, uint16_t usPort)
{
    auto* pPeer = new PeerNode;
    const bool bInit = pRef ? pPeer->Init(this, *pRef) : pPeer->Init(this, szHost, usPort);
    if (!bInit) {
        delete pPeer;
        return nullptr;
    }
    if (!pPeer->GetConnection()) {
        delete pPeer;
        SystemError::SetLast(0, 0, SYSTEMERROR_DC_JOIN_FAILED, 0);
        return nullptr;
    }
    return pPeer;
}

void Cluster::ListPeerNode(PeerNode* pPeer, uint32_t ulID)
{
    ScopedCS lock(m_cs, "Cluster::ListPeerNode");
    // Set under the lock and before the node is listed, so no lookup sees it with a stale ID.
    pPeer->SetID(ulID);
    m_vPeers.push_back(pPeer);
}

bool Cluster::CreatePrimaryPeerNode(const char* szHost, uint16_t usPort)
{
    NK_TRACE(DC_TRACE_CLUSTER, "Primary peer node <%s,%x> created, to bootstrap the cluster", szHost ? szHost : "",
             static_cast<unsigned>(usPort));
    PeerNode* pPeer = MakePeerNode(nullptr, szHost, usPort);
    if (!pPeer) return false;
    ListPeerNode(pPeer, 1);
    return true;
}

// Returns the ID, or 0 on failure, so 0 cannot serve as the ID of an added node.
uint32_t Cluster::AddNode(const NetworkRef& oRef, uint32_t ulID, bool bNotify)
{
    NK_TRACE(DC_TRACE_CLUSTER, "Node %d is added to the cluster.  It has netref:", static_cast<int>(ulID));
    TraceNetworkRef(DC_TRACE_CLUSTER, oRef);
    PeerNode* pPeer = MakePeerNode(&oRef, nullptr, 0);
    if (!pPeer) return 0;
    ListPeerNode(pPeer, ulID);
    NK_TRACE(DC_TRACE_CLUSTER, "The cluster now contains %d nodes", static_cast<int>(GetNbNodes()));
    if (bNotify) {
        PeerNode* pListed = nullptr;
        // Holds a reference while the callbacks run. If the node has been removed in the meantime,
        // nobody is notified.
        ScopedPeerNode oRef(this, ulID, &pListed);
        if (pListed) NotifyNewNode(pListed);
    }
    return ulID;
}

// Only unlists and disconnects the node. The object lives on, so callbacks can still receive it,
// until DeletePeerNode.
void Cluster::RemovePeerNode(PeerNode* pPeer)
{
    {
        ScopedCS lock(m_cs, "Cluster::RemovePeerNode");
        m_vPeers.erase(std::remove(m_vPeers.begin(), m_vPeers.end(), pPeer), m_vPeers.end());
    }
    pPeer->DetachFromConnection();
}

void Cluster::DeletePeerNode(PeerNode* pPeer)
{
    // Counted first: the node may be deleted by a reference released while
    // this runs.
    ++m_ulMarkedForDeletion;
    // True means the node was unused and is already gone, so the count is taken back. Otherwise
    // the last ReleasePeerNode lowers it.
    if (pPeer->DeleteWhenUnused()) {
        --m_ulMarkedForDeletion;
        return;
    }
    NK_CHECK(pPeer->InInstanceOfDeath());
    NK_TRACE(DC_TRACE_CLUSTER, "%x is now in instance of death", TraceWord(pPeer));
}

// The reference lets the send run outside m_cs without the primary being freed. On the primary
// itself m_pPrimary is null, so the call fails with SYSTEMERROR_DC_NOT_INITIALIZED.
bool Cluster::SendToPrimary(Message* pMessage)
{
    PeerNode* pPrimary;
    {
        ScopedCS lock(m_cs, "Cluster::SendToPrimary");
        pPrimary = m_pPrimary;
        if (pPrimary) pPrimary->AddRef();
    }
    bool bSent = false;
    if (pPrimary && pPrimary->GetConnection())
        bSent = pPrimary->GetConnection()->Send(pMessage, true);
    else
        SystemError::SetLast(0, 0, SYSTEMERROR_DC_NOT_INITIALIZED, 0);
    // Saved because releasing the node may overwrite the last error before the caller reads it.
    const uint32_t ulError = SystemError::GetLast();
    ReleasePeerNode(pPrimary);
    if (!bSent) SystemError::SetLast(0, 0, ulError, 0);
    return bSent;
}

// Without bStopOnFailure the result is true even if some sends failed. Peers with a known
// communication problem are skipped and do not count as failures. With bStopOnFailure, peers later
// in the list get nothing after the first failure.
bool Cluster::Broadcast(Message* pMessage, bool bStopOnFailure, bool bReliable)
{
    ScopedCS lock(m_cs, "Cluster::Broadcast");
    for (PeerNode* pPeer : m_vPeers) {
        if (pPeer->HasCommunicationProblem()) continue;
        Connection* pConnection = pPeer->GetConnection();
        const bool bSent = pConnection && pConnection->Send(pMessage, bReliable);
        if (!bSent && bStopOnFailure) return false;
    }
    return true;
}

// The function runs under m_cs and must not add or remove peers, which would invalidate the loop.
void Cluster::ForEachPeerNode(PeerNodeFunction pfFunction, void* pContext)
{
    ScopedCS lock(m_cs, "Cluster::ForEachPeerNode");
    for (PeerNode* pPeer : m_vPeers) pfFunction(pPeer, pContext);
}

// The returned ID belongs to this chain alone and must go to the matching Remove method; the
// failure and leaving chains are separate.
uint32_t Cluster::AddNewNodeCallback(CallbackFunction pfCallback, void* pContext)
{
    return m_pNewNodeChain->Register(pfCallback, pContext);
}

uint32_t Cluster::AddNodeFailureCallback(CallbackFunction pfCallback, void* pContext)
{
    return m_pNodeFailureChain->Register(pfCallback, pContext);
}

uint32_t Cluster::AddNodeLeavingCallback(CallbackFunction pfCallback, void* pContext)
{
    return m_pNodeLeavingChain->Register(pfCallback, pContext);
}

void Cluster::RemoveNewNodeCallback(uint32_t ulId) { m_pNewNodeChain->Unregister(ulId); }
void Cluster::RemoveNodeFailureCallback(uint32_t ulId) { m_pNodeFailureChain->Unregister(ulId); }
void Cluster::RemoveNodeLeavingCallback(uint32_t ulId) { m_pNodeLeavingChain->Unregister(ulId); }

void Cluster::NotifyNewNode(PeerNode* pPeer) { m_pNewNodeChain->Fire(pPeer); }

// While this is held, BecomePrimary and NewPrimaryElected have to wait on other threads. Take it
// before m_cs, as the clean-up does; the reverse order could deadlock.
void Cluster::LockPromotions() { m_csPromotion.Enter(); }
void Cluster::UnlockPromotions() { m_csPromotion.Leave(); }

// Tells the new node and each live peer listed before it to add one another. If C joins A and B,
// that makes four requests: A to C, C to A, B to C and C to B.
void Cluster::ConnectNewNode(PeerNode* pNewPeer)
{
    ClusterSetupAlgo& oSetup = m_pDispatcher->GetSetupAlgo();
    ScopedCS lock(m_cs, "Cluster::ConnectNewNode");
    for (PeerNode* pPeer : m_vPeers) {
        // New nodes are appended, so the peers behind this one are later arrivals, which meet it
        // in their own call.
        if (pPeer == pNewPeer || m_bLeaving) break;
        if (pPeer->InInstanceOfDeath()) continue;
        NK_TRACE(DC_TRACE_CLUSTER, "Adding an arc to the graph: from %d to %d", static_cast<int>(pPeer->GetID()),
                 static_cast<int>(pNewPeer->GetID()));
        oSetup.TellToAddNode(pPeer, pNewPeer);
        NK_TRACE(DC_TRACE_CLUSTER, "Adding an arc to the graph: from %d to %d", static_cast<int>(pNewPeer->GetID()),
                 static_cast<int>(pPeer->GetID()));
        oSetup.TellToAddNode(pNewPeer, pPeer);
    }
}

// Replaces the primary during a join, before the cluster is ready. The reference held by
// m_pPrimary keeps the old node's memory valid until the waits are over, although it is already
// unlisted and marked for deletion.
bool Cluster::SwitchPrimary(const NetworkRef& oRef)
{
    PeerNode* pOld;
    {
        ScopedCS lock(m_cs, "Cluster::SwitchPrimary");
        pOld = m_pPrimary;
        NK_TRACE(DC_TRACE_CLUSTER, "Changing the primary node - releasing ref (ref count was %d)...",
                 pOld ? static_cast<int>(pOld->GetRefCount()) : 0);
    }
    if (pOld) {
        RemovePeerNode(pOld);
        DeletePeerNode(pOld);
    }
    NK_CHECK(!m_bReady);
    Platform::Sleep(500);
    // Lets faults already under way finish before the primary pointer is cleared and the old node
    // released.
    WaitForFaultProcessing();
    {
        ScopedCS lock(m_cs, "Cluster::SwitchPrimary");
        m_pPrimary = nullptr;
    }
    ReleasePeerNode(pOld);
    // Added as node 1, as for the first primary, and without notification; InitAsSecondary
    // notifies after a successful join.
    if (AddNode(oRef, 1, false) == 0) return false;
    PeerNode* pNew = GetPeerNode(1);
    NK_CHECK(pNew != NULL);
    if (!pNew) return false;
    ScopedCS lock(m_cs, "Cluster::SwitchPrimary");
    m_pPrimary = pNew;
    TraceNetworkRef(DC_TRACE_CLUSTER, oRef);
    return true;
}

// Keeps the same node object, and so its connection and references, and replaces the provisional
// ID. Both changes are made under the lock, so a lookup by ID does not fall between them.
void Cluster::UpdatePrimary(const NetworkRef& oRef, uint32_t ulID)
{
    ScopedCS lock(m_cs, "Cluster::UpdatePrimary");
    NK_CHECK(m_pPrimary != NULL);
    if (!m_pPrimary) return;
    m_pPrimary->SetNetworkRef(oRef);
    m_pPrimary->SetID(ulID);
}

// A departure is signalled as a kind of fault; the type later selects the leaving chain instead of
// the failure chain.
void Cluster::NodeLeaving(uint32_t ulID) { Fault::Signal(this, ulID, FAULT_NODE_LEAVING); }

void Cluster::Leave()
{
    // Set first, because ConnectNewNode and GrabPrimaryPort test it to stop early.
    m_bLeaving = true;
    m_pDispatcher->GetSetupAlgo().BroadcastNodeLeaving();
    m_pDispatcher->ReleaseWaiters();
    SpinTest oSpin(100, LEAVE_WAIT_MS);
    oSpin.SetModeGiveUp();
    NK_SPIN_WHILE(oSpin, !m_pDispatcher->ReadyToLeave());
    WaitForFaultProcessing();
}

// The lowest ID wins, leaving out the old primary, which is still listed at this point. If the
// local node is 4 and the peers are 1 (the primary), 3 and 6, the result is 3. Nodes whose lists
// agree reach the same result without exchanging messages.
uint32_t Cluster::ElectNewPrimary()
{
    ScopedCS lock(m_cs, "Cluster::ElectNewPrimary");
    NK_CHECK(m_usRole == CLUSTER_ROLE_SECONDARY);
    uint32_t ulCandidate = GetLocalID();
    for (PeerNode* pPeer : m_vPeers)
        if (pPeer != m_pPrimary) ulCandidate = std::min(ulCandidate, pPeer->GetID());
    return ulCandidate;
}

void Cluster::ConductElection()
{
    NK_TRACE(DC_TRACE_CLUSTER, "Conducting an election");
    // The candidate may vanish between the election and the lookup; the loop then elects again
    // from the shorter list.
    for (;;) {
        const uint32_t ulCandidate = ElectNewPrimary();
        if (ulCandidate == GetLocalID()) {
            BecomePrimary();
            return;
        }
        if (PeerNode* pPeer = GetPeerNode(ulCandidate)) {
            // Hands over the reference from GetPeerNode, so it is not released here.
            NewPrimaryElected(pPeer);
            return;
        }
    }
}

void Cluster::BecomePrimary()
{
    PeerNode* pOld;
    {
        ScopedCS promotion(m_csPromotion, "Cluster::BecomePrimary");
        m_usRole = CLUSTER_ROLE_PRIMARY;
        {
            ScopedCS lock(m_cs, "Cluster::BecomePrimary");
            pOld = m_pPrimary;
            // Clearing the pointer is what makes GetPrimaryID answer with the local ID.
            m_pPrimary = nullptr;
        }
        NK_TRACE(DC_TRACE_CLUSTER, "[Node %d] I've been elected as the new primary", static_cast<int>(GetLocalID()));
        if (NetworkSignature* pSignature = NetworkSignature::GetInstance()) pSignature->SetAnswersProbes(true);
        m_pDispatcher->BecomePrimary();
    }
    ReleasePeerNode(pOld);
}

// Takes over the caller's reference to pPeer for m_pPrimary and releases the one held on the old
// primary. Must not be called without a primary.
void Cluster::NewPrimaryElected(PeerNode* pPeer)
{
    PeerNode* pOld;
    {
        ScopedCS promotion(m_csPromotion, "Cluster::NewPrimaryElected");
        NK_TRACE(DC_TRACE_CLUSTER, "[Node %d] Elected %d as the new primary", static_cast<int>(GetLocalID()),
                 static_cast<int>(pPeer->GetID()));
        {
            ScopedCS lock(m_cs, "Cluster::NewPrimaryElected");
            NK_CHECK(m_pPrimary != NULL);
            pOld = m_pPrimary;
            m_pPrimary = pPeer;
        }
        // Still under the promotion lock, so the algorithms finish switching before another
        // election can start.
        m_pDispatcher->NewPrimary(pPeer);
    }
    ReleasePeerNode(pOld);
}

// Picks one node per machine, the one with the lowest ID there. Node 5 gives way to node 3 on the
// same machine, but not to node 3 on another one, nor to node 7. Also false if the port is already
// held, is 0, or there is no channel.
bool Cluster::ShouldGrabPrimaryPort()
{
    if (m_bListensOnPrimaryPort || m_usPrimaryPort == 0 || !m_pChannel) return false;
    const uint32_t ulMachine = m_pLocalNode->GetMachineID();
    ScopedCS lock(m_cs, "Cluster::ShouldGrabPrimaryPort");
    for (PeerNode* pPeer : m_vPeers) {
        if (pPeer->GetID() >= GetLocalID()) continue;
        NK_TRACE(DC_TRACE_CLUSTER, "Checking if I should grab the primary port.  Comparing against node %d",
                 static_cast<int>(pPeer->GetID()));
        NK_TRACE(DC_TRACE_CLUSTER, "My machine ID: %x.  His: %x:", static_cast<unsigned>(ulMachine),
                 static_cast<unsigned>(pPeer->GetMachineID()));
        if (pPeer->GetMachineID() == ulMachine) {
            NK_TRACE(DC_TRACE_CLUSTER, "The other machine wins");
            return false;
        }
    }
    NK_TRACE(DC_TRACE_CLUSTER, "I win!");
    return true;
}

// Tries again every 100 ms, as a port can stay taken for a while after its holder has gone. With a
// limit of 1000 it makes up to 12 tries and sleeps 9 times, about 900 ms in all; with 0 it tries
// twice without sleeping.
void Cluster::GrabPrimaryPort(uint32_t ulMaxWaitMs)
{
    NK_TRACE(DC_TRACE_CLUSTER, "Attempting to grab the primary port");
    uint32_t ulElapsed = 0;
    for (;;) {
        if (m_bLeaving) return;
        if (m_pChannel->Listen(m_usPrimaryPort, Channel::LISTEN_EXTRA_PORT)) {
            m_bListensOnPrimaryPort = true;
            NK_TRACE(DC_TRACE_CLUSTER, "[Node %d] I'm now bound to the default port <%d>", static_cast<int>(GetLocalID()),
                     static_cast<int>(m_usPrimaryPort));
            return;
        }
        if (ulElapsed > ulMaxWaitMs) {
            NK_TRACE(DC_TRACE_CLUSTER, "Node couldn't bind to the default port.");
            return;
        }
        NK_TRACE(DC_TRACE_CLUSTER, "[Node %d] I can't bind to the default port <%d> - I'll try again.",
                 static_cast<int>(GetLocalID()), static_cast<int>(m_usPrimaryPort));
        ulElapsed += 100;
        if (ulElapsed < ulMaxWaitMs) Platform::Sleep(100);
    }
}

// Does the whole clean-up for one departed node. pPeer must stay valid throughout the call.
void Cluster::CleanupNodeFailure(PeerNode* pPeer, uint32_t ulFaultType)
{
    // Too early to elect or notify. CleanupDeferredFaults later picks up peers on which a fault is
    // noted.
    if (!m_pLocalNode->IsReady()) {
        NK_TRACE(DC_TRACE_CLUSTER,
                 "I'd like to clean up failure of node %d... But my initialization hasn't even been completed",
                 static_cast<int>(pPeer->GetID()));
        return;
    }
    try {
        {
            // Deciding whether the node was the primary, the election and the
            // removal go together, so that two clean-ups never both miss the
            // primary's departure.
            ScopedCS promotion(m_csPromotion, "Cluster::CleanupNodeFailure");
            bool bWasPrimary;
            {
                ScopedCS lock(m_cs, "Cluster::CleanupNodeFailure");
                // A node noted while joining may be cleaned up twice over.
                if (std::find(m_vPeers.begin(), m_vPeers.end(), pPeer) == m_vPeers.end()) return;
                bWasPrimary = m_pPrimary == pPeer;
            }
            NK_TRACE(DC_TRACE_CLUSTER, "[Node %d] Cleaning up failure of node %d (%s)", static_cast<int>(GetLocalID()),
                     static_cast<int>(pPeer->GetID()), bWasPrimary ? "the primary" : "a secondary");
            // The election comes before the removal, so m_pPrimary never points to an unlisted
            // node here.
            if (bWasPrimary) ConductElection();
            NK_TRACE(DC_TRACE_CLUSTER, "Will call RemovePeerNode(%x) - id %d", TraceWord(pPeer),
                     static_cast<int>(pPeer->GetID()));
            RemovePeerNode(pPeer);
        }
        // The callbacks run after the promotion lock taken above is released and before the node
        // is deleted, so they receive a live object that is no longer listed.
        if (ulFaultType == FAULT_NODE_FAILURE)
            m_pNodeFailureChain->Fire(pPeer);
        else if (ulFaultType == FAULT_NODE_LEAVING)
            m_pNodeLeavingChain->Fire(pPeer);
        else
            NK_CHECK(false);
        // SwitchPrimary may have marked it already, and marking it twice would count it twice.
        if (!pPeer->IsMarkedForDeletion()) {
            NK_TRACE(DC_TRACE_CLUSTER, "Will call DeletePeerNode(%x) - id %d", TraceWord(pPeer),
                     static_cast<int>(pPeer->GetID()));
            DeletePeerNode(pPeer);
        }
        NK_TRACE(DC_TRACE_CLUSTER, "CleanupNodeFailure done");
        // The departed node may have been the lowest one on this machine, so the port can now fall
        // to this node.
        if (ShouldGrabPrimaryPort()) GrabPrimaryPort(1000);
    } catch (const SystemError&) {
        NK_TRACE(DC_TRACE_ERRORS, "Unexpected NetKit exception while cleaning up node failure");
        throw;
    } catch (...) {
        NK_TRACE(DC_TRACE_ERRORS, "Unexpected exception while cleaning up node failure");
        throw;
    }
}

// Collects the faults as IDs under the lock and launches them outside it. IDs are used because a
// peer may be gone by the time its fault runs.
void Cluster::CleanupDeferredFaults()
{
    std::vector<std::pair<uint32_t, uint32_t>> vFaults;
    {
        ScopedCS lock(m_cs, "Cluster::CleanupDeferredFaults");
        for (PeerNode* pPeer : m_vPeers)
            if (pPeer->HasFault())
                vFaults.emplace_back(pPeer->GetID(), pPeer->IsLeaving() ? FAULT_NODE_LEAVING : FAULT_NODE_FAILURE);
    }
    for (const auto& [ulID, ulType] : vFaults) {
        NK_TRACE(DC_TRACE_CLUSTER, "[Node %d] Cleaning up the failure of node %d noted while joining",
                 static_cast<int>(GetLocalID()), static_cast<int>(ulID));
        Fault::Launch(new Fault(this, ulID, ulType));
    }
}

// Polls every 100 ms and returns false with SYSTEMERROR_GEN_TIMEOUT once the limit is reached. A
// trace appears on every tenth pass after the first.
bool Cluster::WaitForThreads()
{
    uint32_t ulWaited = 0;
    while (m_ulRunningFaultThreads != 0) {
        if (ulWaited >= THREAD_WAIT_LIMIT_MS) {
            NK_TRACE(DC_TRACE_ERRORS, "Gave up waiting for threads on cluster %x after %d ms (%d threads)",
                     TraceWord(this), static_cast<int>(ulWaited), static_cast<int>(m_ulRunningFaultThreads.load()));
            SystemError::SetLast(0, 0, SYSTEMERROR_GEN_TIMEOUT, 0);
            return false;
        }
        if (ulWaited % 1000 == 0 && ulWaited != 0)
            NK_TRACE(DC_TRACE_THREADS, "Waiting for threads on cluster %x to terminate (%d ms, %d threads)",
                     TraceWord(this), static_cast<int>(ulWaited), static_cast<int>(m_ulRunningFaultThreads.load()));
        Platform::Sleep(100);
        ulWaited += 100;
    }
    return true;
}

// Unlike WaitForThreads this has no limit and returns only when the count is zero.
void Cluster::WaitForFaultProcessing()
{
    uint32_t ulWaited = 0;
    while (m_ulExistingFaults != 0) {
        if (ulWaited % 1000 == 0 && ulWaited != 0)
            NK_TRACE(DC_TRACE_THREADS, "Waiting for fault processing  on cluster %x to terminate (%d ms, %d faults)",
                     TraceWord(this), static_cast<int>(ulWaited), static_cast<int>(m_ulExistingFaults.load()));
        // The condition is false whenever this line is reached, so the check reports a long wait
        // once, and then the waiting goes on. FAULT_WAIT_CHECK_MS must be a multiple of 100 to be
        // met exactly.
        if (ulWaited == FAULT_WAIT_CHECK_MS) NK_CHECK(ulWaited < FAULT_WAIT_CHECK_MS);
        Platform::Sleep(100);
        ulWaited += 100;
    }
}

// Answers 0 when no hook is set.
uint32_t Cluster::GetApplicationState()
{
    return m_pfApplicationState ? m_pfApplicationState(m_pApplicationStateContext) : 0;
}

void Cluster::SetApplicationStateHook(ApplicationStateHook pfHook, void* pContext)
{
    m_pApplicationStateContext = pContext;
    m_pfApplicationState = pfHook;
}

// Holds a reference for the length of a scope. *ppPeer becomes null if the cluster is null or has
// no such node, so callers must test it, and the pointer must not be used after the scope ends.
ScopedPeerNode::ScopedPeerNode(Cluster* pCluster, uint32_t ulID, PeerNode** ppPeer)
    : m_pCluster(pCluster), m_pPeer(pCluster ? pCluster->GetPeerNode(ulID) : nullptr)
{
    if (ppPeer) *ppPeer = m_pPeer;
}

ScopedPeerNode::~ScopedPeerNode()
{
    if (m_pPeer) m_pCluster->ReleasePeerNode(m_pPeer);
}

}  // namespace netkit
