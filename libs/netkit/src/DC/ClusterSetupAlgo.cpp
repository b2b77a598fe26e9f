/*
 * Runs the handshake by which a node joins a cluster, and the messages that announce new and
 * departing nodes. Join runs on the joining thread: it sends a request to the node it takes for
 * the primary, then waits for an accept and after that for a completion. The Process methods run
 * as messages are dispatched; they check each message and either act on it or queue it for the
 * waiting thread. A primary answers a request with an ID and an accept, while a secondary denies
 * it and, when ready, names the primary, to which the joiner then turns once.
 */
#include "DC/ClusterSetupAlgo.h"

#include "DC/Cluster.h"
#include "DC/ClusterDispatcher.h"
#include "DC/DCErrors.h"
#include "DC/Fault.h"
#include "DC/Node.h"
#include "DC/PeerNode.h"
#include "DCTrace.h"
#include "Network/Channel.h"
#include "Network/Connection.h"
#include "Network/NodeNetwork.h"
#include "Utility/Platform.h"

namespace netkit {

// Applies to each wait separately and not to the join as a whole: every answer taken from the
// queue starts a new period.
std::atomic<uint32_t> ClusterSetupAlgo::s_ulJoinTimeout{DEFAULT_JOIN_TIMEOUT_MS};

namespace {

int Id(uint32_t ulID) { return static_cast<int>(ulID); }

// Where the reference's address is taken from the datagram's source, as the
// receiving side saw it.
void UseSourceAddress(NetworkRef& oRef, const Message& oMessage, const char* szTrace)
{
    const InetAddress* pSource = oMessage.GetSourceAddress();
    if (!pSource) return;
    oRef.SetAddress(pSource->GetAddress());
    NK_TRACE(DC_TRACE_CLUSTER, "%s", szTrace);
    TraceNetworkRef(DC_TRACE_CLUSTER, oRef);
}

}  // namespace

bool ClusterSetupAlgo::NamesLocalNode(const NetworkRef& oRef) const
{
    Cluster* pCluster = GetCluster();
    const Channel* pChannel = pCluster->GetChannel();
    if (!pChannel || oRef.GetPort(0) != pChannel->GetPort()) return false;
    const uint32_t ulAddress = oRef.GetAddress();
    return (ulAddress >> 24) == 127 ||
           ulAddress == pCluster->GetLocalNode()->GetNetwork()->GetNetworkRef()->GetAddress();
}

// The result says whether the message is finished with. The three join answers invert their
// handler's result, because a handler returns true when it has queued the message for Join, which
// must then release it.
bool ClusterSetupAlgo::ProcessMessage(Message* pMessage)
{
    uint32_t ulType = 0;
    if (!ReadFields(*pMessage, ulType)) {
        Refuse("cluster set-up");
        return true;
    }
    switch (ulType) {
    case JOIN_REQUEST:
        ProcessJoinRequest(pMessage);
        return true;
    case JOIN_DENIED: return !ProcessJoinDenied(pMessage);
    case JOIN_ACCEPT: return !ProcessJoinAccept(pMessage);
    case JOIN_COMPLETE: return !ProcessJoinComplete(pMessage);
    case ADD_NODE:
        ProcessAddNode(pMessage);
        return true;
    case NODE_LEAVING:
        ProcessNodeLeaving(pMessage);
        return true;
    default:
        NK_TRACE(DC_TRACE_ERRORS, "Received a message with an invalid message type (%x)", static_cast<unsigned>(ulType));
        NK_CHECK(false);
        return true;
    }
}

// Returns null both on a timeout and when the waiters were released, with the last error set to a
// failed join either way. A message that is returned belongs to the caller, who gives it back
// through ReleaseResponse.
Message* ClusterSetupAlgo::WaitForJoinAnswer()
{
    Message* pResponse = nullptr;
    if (!WaitForResponse(pResponse, s_ulJoinTimeout)) {
        NK_TRACE(DC_TRACE_ERRORS, "[Node %d] The primary did not answer the join within %d ms", Id(LocalID()),
                 static_cast<int>(s_ulJoinTimeout.load()));
        SystemError::SetLast(0, 0, SYSTEMERROR_DC_JOIN_FAILED, 0);
        return nullptr;
    }
    if (!pResponse) {
        // The cluster is leaving and woke every waiter.
        NK_CHECK(GetCluster()->IsLeaving());
        SystemError::SetLast(0, 0, SYSTEMERROR_DC_JOIN_FAILED, 0);
    }
    return pResponse;
}

// Blocks until the join has succeeded or failed. Each way out must pass through EndRequest once,
// or the next request of this algorithm would wait for ever.
bool ClusterSetupAlgo::Join()
{
    Cluster* pCluster = GetCluster();
    Node* pNode = pCluster->GetLocalNode();
    const NetworkRef& oLocalRef = *pNode->GetNetwork()->GetNetworkRef();
    Message* pRequest = CreateMessage();
    *pRequest << static_cast<uint32_t>(JOIN_REQUEST);
    // The reference goes before the authentication data because ProcessJoinRequest reads them in
    // that order.
    oLocalRef.Write(*pRequest);
    pNode->GetAuthenticationInfo().Write(*pRequest);
    NK_TRACE(DC_TRACE_CLUSTER, "[Node %d] Secondary node sends a join request via:", Id(LocalID()));
    TraceNetworkRef(DC_TRACE_CLUSTER, oLocalRef);

    // Opened before sending: an answer that arrives while no request is open is dropped, and a
    // fast primary could answer before the wait begins.
    BeginRequest();
    const bool bSent = pCluster->SendToPrimary(pRequest);
    delete pRequest;
    if (!bSent) {
        EndRequest();
        // Set after EndRequest, so that the clean-up cannot replace the error the caller sees.
        SystemError::SetLast(0, 0, SYSTEMERROR_DC_JOIN_FAILED, 0);
        return false;
    }
    NK_TRACE(DC_TRACE_CLUSTER, "[Node %d] Waiting for a join response!", Id(LocalID()));
    bool bAccepted = false;
    while (!bAccepted) {
        Message* pResponse = WaitForJoinAnswer();
        if (!pResponse) {
            EndRequest();
            return false;
        }
        // The answer is read again from its type on.
        pResponse->ResetRead();
        // Rewinding goes back to the very start of the message, so the algorithm key has to be
        // read again before the type.
        uint32_t ulKey = 0, ulType = 0;
        ReadFields(*pResponse, ulKey, ulType);
        // ProcessJoinAccept stores the assigned ID before it queues the accept, so a genuine
        // accept finds the local ID defined.
        if (ulType == JOIN_ACCEPT && LocalID() != NODE_ID_UNDEFINED) {
            NK_TRACE(DC_TRACE_CLUSTER, "[Node %d] Join request accepted.", Id(LocalID()));
            ReleaseResponse(pResponse);
            bAccepted = true;
            break;
        }
        if (ulType != JOIN_DENIED) {
            // Nothing else comes before the accept: it is not this join's.
            ReleaseResponse(pResponse);
            continue;
        }
        uint32_t ulReason = DENIED_NO_REASON;
        ReadFields(*pResponse, ulReason);
        switch (ulReason) {
        case DENIED_NOT_PRIMARY: {
            NetworkRef oPrimary;
            // The reference is copied out first, since releasing the response deletes the message
            // it is read from.
            const bool bRead = oPrimary.Read(*pResponse);
            ReleaseResponse(pResponse);
            // The request is closed before the redirect, because TransitiveJoin calls Join again
            // and that opens a request of its own.
            EndRequest();
            // A reference that cannot be read or that has port 0 gives nothing to connect to, so
            // the join fails here.
            if (!bRead || oPrimary.GetPort(0) == 0) {
                Refuse("join denial");
                SystemError::SetLast(0, 0, SYSTEMERROR_DC_JOIN_FAILED, 0);
                return false;
            }
            NK_TRACE(DC_TRACE_CLUSTER, "[Node %d] Join has been denied: node is not primary.  Use following Netref: ",
                     Id(LocalID()));
            TraceNetworkRef(DC_TRACE_CLUSTER, oPrimary);
            return TransitiveJoin(oPrimary);
        }
        case DENIED_NOT_READY:
            NK_TRACE(DC_TRACE_CLUSTER, "[Node %d] Join failed - secondary and not ready", Id(LocalID()));
            SystemError::SetLast(0, 0, SYSTEMERROR_DC_JOIN_FAILED, 0);
            break;
        case DENIED_AUTHENTICATION:
            NK_TRACE(DC_TRACE_CLUSTER, "[Node %d] Join has been denied: authentication failed", Id(LocalID()));
            SystemError::SetLast(0, 0, SYSTEMERROR_DC_JOIN_DENIED, 0);
            break;
        case DENIED_NO_REASON:
            NK_TRACE(DC_TRACE_CLUSTER, "[Node %d] Join has been denied without a reason", Id(LocalID()));
            SystemError::SetLast(0, 0, SYSTEMERROR_DC_JOIN_DENIED, 0);
            break;
        default:
            NK_CHECK(ulReason <= DENIED_AUTHENTICATION);
            SystemError::SetLast(0, 0, SYSTEMERROR_DC_JOIN_DENIED, 0);
            break;
        }
        // Saved across the release and EndRequest and then set again, so that the caller learns
        // the reason for the denial.
        const uint32_t ulError = SystemError::GetLast();
        ReleaseResponse(pResponse);
        EndRequest();
        SystemError::SetLast(0, 0, ulError, 0);
        return false;
    }

    NK_TRACE(DC_TRACE_CLUSTER, "[Node %d] Waiting for a join complete message", Id(LocalID()));
    // The request stays open between the two waits, so a completion that follows closely on the
    // accept is still queued. Other answers are released and the wait starts again.
    for (;;) {
        Message* pResponse = WaitForJoinAnswer();
        if (!pResponse) {
            EndRequest();
            return false;
        }
        pResponse->ResetRead();
        uint32_t ulKey = 0, ulType = 0;
        ReadFields(*pResponse, ulKey, ulType);
        ReleaseResponse(pResponse);
        if (ulType == JOIN_COMPLETE) break;
    }
    EndRequest();
    NK_TRACE(DC_TRACE_CLUSTER, "[Node %d] Joined the cluster", Id(LocalID()));
    return true;
}

// Follows a denial to the primary it names. The flag lets Join and this method call each other
// only one level deep: if node A sends us to B and B sends us on to C, the second call finds the
// flag set and fails, so nodes that point at each other cannot cause a loop.
bool ClusterSetupAlgo::TransitiveJoin(const NetworkRef& oPrimary)
{
    if (m_bTransitiveJoin) {
        NK_TRACE(DC_TRACE_CLUSTER,
                 "[Node %d] Already in a transitive join attempt, and it didn't work.  That's enough, I quit.",
                 Id(LocalID()));
        SystemError::SetLast(0, 0, SYSTEMERROR_DC_JOIN_FAILED, 0);
        return false;
    }
    m_bTransitiveJoin = true;
    Cluster* pCluster = GetCluster();
    // Holds a reference to the old primary's node across the switch. The loop below then waits
    // until the count falls to 1, which is this reference, so that no other user still has the old
    // node when the new join starts.
    PeerNode* pOld = pCluster->GetPeerNode(pCluster->GetPrimaryID());
    if (!pCluster->SwitchPrimary(oPrimary)) {
        pCluster->ReleasePeerNode(pOld);
        return false;
    }
    while (pOld && pOld->GetRefCount() > 1) Platform::Sleep(100);
    pCluster->ReleasePeerNode(pOld);
    if (!Join()) return false;
    m_bTransitiveJoin = false;
    return true;
}

// Answers a join request according to this node's role. A request that is malformed or names this
// node is refused without a reply, since there is no usable address to send one to.
void ClusterSetupAlgo::ProcessJoinRequest(Message* pMessage)
{
    // Handles joins one at a time, so a joiner has been announced, connected and sent its
    // completion before the next one is looked at.
    ScopedCS lock(m_csJoinRequests, "ClusterSetupAlgo::ProcessJoinRequest");
    // Keeps the role from changing between the test below and the answer. The early returns need
    // no unlock, because Dispatch unlocks however the handler ends.
    LockPromotions();
    Cluster* pCluster = GetCluster();
    NetworkRef oJoiner;
    if (!oJoiner.Read(*pMessage) || oJoiner.GetPort(0) == 0) {
        Refuse("join request");
        return;
    }
    NK_TRACE(DC_TRACE_CLUSTER, "[Node %d] Received a join request from: ", Id(LocalID()));
    TraceNetworkRef(DC_TRACE_CLUSTER, oJoiner);
    // Done before the check for the local node, so that the check sees the address a reply would
    // really go to.
    UseSourceAddress(oJoiner, *pMessage, "Updated it to...");
    if (NamesLocalNode(oJoiner)) {
        // Connecting to itself would hold this thread until the connection
        // times out.
        Refuse("join request");
        return;
    }
    AuthenticationInfo oRemote;
    if (!oRemote.Read(*pMessage)) {
        Refuse("join request");
        return;
    }

    if (pCluster->GetRole() == CLUSTER_ROLE_PRIMARY) {
        // Checked before an ID is requested, so a joiner with wrong credentials does not use one
        // up.
        if (!pCluster->GetLocalNode()->GetAuthenticationInfo().Check(oRemote)) {
            Deny(oJoiner, DENIED_AUTHENTICATION, nullptr);
            return;
        }
        NK_TRACE(DC_TRACE_CLUSTER, "Requesting a ID!");
        const uint32_t ulID = pCluster->GetDispatcher()->GetIDAlgo().GetID(ID_CATEGORY_NODE);
        if (ulID == NODE_ID_UNDEFINED) {
            NK_TRACE(DC_TRACE_ERRORS, "No ID is available!!!");
            Deny(oJoiner, DENIED_NO_REASON, nullptr);
            return;
        }
        NK_TRACE(DC_TRACE_CLUSTER, "Got ID %d", Id(ulID));
        if (pCluster->AddNode(oJoiner, ulID, false) == 0) return;
        PeerNode* pPeer = nullptr;
        // Holds the new node for as long as this block uses it; it may already be gone by now, in
        // which case the join is dropped.
        ScopedPeerNode oRef(pCluster, ulID, &pPeer);
        if (!pPeer) return;
        // The accept must go first: until Join has seen it, it throws away other answers, a
        // completion included. The completion goes last, once the other nodes have been notified
        // and connected.
        SendJoinAccept(pPeer, ulID);
        pCluster->NotifyNewNode(pPeer);
        pCluster->ConnectNewNode(pPeer);
        SendJoinComplete(pPeer);
        return;
    }
    // A ready secondary knows the primary and passes its reference on, which lets the joiner try
    // again there. One that is not ready has none to offer and says so.
    if (pCluster->IsReady()) {
        PeerNode* pPrimary = nullptr;
        ScopedPeerNode oRef(pCluster, pCluster->GetPrimaryID(), &pPrimary);
        if (!pPrimary) return;
        const NetworkRef oPrimary = pPrimary->GetNetworkRef();
        NK_TRACE(DC_TRACE_CLUSTER, "[Node %d] Deny the join - I'm a secondary node. Propose NetRef: ", Id(LocalID()));
        TraceNetworkRef(DC_TRACE_CLUSTER, oPrimary);
        Deny(oJoiner, DENIED_NOT_PRIMARY, &oPrimary);
        return;
    }
    NK_TRACE(DC_TRACE_CLUSTER, "[Node %d] Deny the join - I'm a secondary node and not ready!", Id(LocalID()));
    Deny(oJoiner, DENIED_NOT_READY, nullptr);
}

// Uses a temporary peer just to carry the reply, so a denied joiner is not added to the cluster.
// It sends on the connection directly rather than through SendToPeer, so a failed reply raises no
// fault.
void ClusterSetupAlgo::Deny(const NetworkRef& oJoiner, uint32_t ulReason, const NetworkRef* pPrimary)
{
    Message* pDenial = CreateMessage();
    *pDenial << static_cast<uint32_t>(JOIN_DENIED) << ulReason;
    if (pPrimary) pPrimary->Write(*pDenial);
    auto* pPeer = new PeerNode;
    pPeer->Init(GetCluster(), oJoiner);
    if (Connection* pConnection = pPeer->GetConnection()) pConnection->Send(pDenial, true);
    delete pDenial;
    delete pPeer;
}

// Writes the new ID, the primary's reference and the primary's ID, in the order in which
// ProcessJoinAccept reads them.
void ClusterSetupAlgo::SendJoinAccept(PeerNode* pPeer, uint32_t ulID)
{
    Node* pNode = GetCluster()->GetLocalNode();
    NK_TRACE(DC_TRACE_CLUSTER, "[Node %d] Sending join accept, assigning ID %d", Id(LocalID()), Id(ulID));
    Message* pAccept = CreateMessage();
    *pAccept << static_cast<uint32_t>(JOIN_ACCEPT) << ulID;
    pNode->GetNetwork()->GetNetworkRef()->Write(*pAccept);
    *pAccept << LocalID();
    SendToPeer(pAccept, pPeer, false, true, true);
}

void ClusterSetupAlgo::SendJoinComplete(PeerNode* pPeer)
{
    NK_TRACE(DC_TRACE_CLUSTER, "[Node %d] Sending join complete to %d", Id(LocalID()), Id(pPeer->GetID()));
    Message* pComplete = CreateMessage();
    *pComplete << static_cast<uint32_t>(JOIN_COMPLETE);
    SendToPeer(pComplete, pPeer, false, true, true);
}

// Checks everything before changing anything, so a refused accept leaves the node as it was. It
// must match the address of the node that was asked, and both IDs must be defined and different
// from each other.
bool ClusterSetupAlgo::ProcessJoinAccept(Message* pMessage)
{
    Cluster* pCluster = GetCluster();
    uint32_t ulID = 0, ulPrimaryID = 0;
    NetworkRef oPrimary;
    // Only the node a joining node asked may accept it, and only once.
    const InetAddress* pSource = pMessage->GetSourceAddress();
    PeerNode* pAsked = nullptr;
    ScopedPeerNode oRef(pCluster, pCluster->GetPrimaryID(), &pAsked);
    const bool bFromAsked =
        pSource && pAsked && pAsked->GetConnectionAddress().GetKey() == pSource->GetKey() && LocalID() == NODE_ID_UNDEFINED;
    if (!ReadFields(*pMessage, ulID) || ulID == NODE_ID_UNDEFINED || !oPrimary.Read(*pMessage) ||
        oPrimary.GetPort(0) == 0 || !ReadFields(*pMessage, ulPrimaryID) || ulPrimaryID == NODE_ID_UNDEFINED ||
        ulPrimaryID == ulID || !bFromAsked) {
        Refuse("join accept");
        return false;
    }
    // The primary may have written an address that is not the one it can be reached at from here.
    UseSourceAddress(oPrimary, *pMessage, "Updated address to...");
    // The ID and the primary are in place before the answer is queued, since Join wakes on it and
    // tests the local ID straight away.
    pCluster->GetLocalNode()->SetID(ulID);
    pCluster->GetDispatcher()->GetIDAlgo().MarkUsed(ID_CATEGORY_NODE, ulID);
    pCluster->UpdatePrimary(oPrimary, ulPrimaryID);
    return SignalResponse(pMessage);
}

bool ClusterSetupAlgo::ProcessJoinComplete(Message* pMessage)
{
    NK_TRACE(DC_TRACE_CLUSTER, "[Node %d] Received a join complete message...", Id(LocalID()));
    // ProcessJoinAccept has already recorded the primary, so a completion can be matched against
    // the sender's ID.
    if (GetCluster()->GetSenderID(*pMessage) != GetCluster()->GetPrimaryID()) {
        Refuse("join complete");
        return false;
    }
    return SignalResponse(pMessage);
}

bool ClusterSetupAlgo::ProcessJoinDenied(Message* pMessage)
{
    NK_CHECK(LocalID() == NODE_ID_UNDEFINED);
    // Once an ID has been assigned the join was accepted, so a denial that comes later is out of
    // date and is dropped.
    if (LocalID() != NODE_ID_UNDEFINED) return false;
    return SignalResponse(pMessage);
}

// Writes the reference before the ID, as ProcessAddNode expects. A failed send is not returned to
// the caller but signalled as a fault on the target.
void ClusterSetupAlgo::TellToAddNode(PeerNode* pTarget, PeerNode* pNodeToAdd)
{
    Message* pAdd = CreateMessage();
    *pAdd << static_cast<uint32_t>(ADD_NODE);
    pNodeToAdd->GetNetworkRef().Write(*pAdd);
    *pAdd << pNodeToAdd->GetID();
    NK_TRACE(DC_TRACE_CLUSTER, "[Node %d] Telling %d to add node %d", Id(LocalID()), Id(pTarget->GetID()),
             Id(pNodeToAdd->GetID()));
    SendToPeer(pAdd, pTarget, false, true, true);
}

// The checks run from left to right and the two reads are among them, so their order must follow
// the order of the fields in the message. A message that names this node itself is refused too.
void ClusterSetupAlgo::ProcessAddNode(Message* pMessage)
{
    Cluster* pCluster = GetCluster();
    NetworkRef oRef;
    uint32_t ulID = 0;
    const uint32_t ulSender = pCluster->GetSenderID(*pMessage);
    // Only the primary tells a node whom to add, and never a node it knows.
    if (!oRef.Read(*pMessage) || oRef.GetPort(0) == 0 || !ReadFields(*pMessage, ulID) || ulID == NODE_ID_UNDEFINED ||
        ulSender == NODE_ID_UNDEFINED || ulSender != pCluster->GetPrimaryID() || ulID == LocalID() ||
        pCluster->FindPeerNode(ulID)) {
        Refuse("add node");
        return;
    }
    NK_TRACE(DC_TRACE_CLUSTER, "[Node %d] Received a add node message: Adding node %d", Id(LocalID()), Id(ulID));
    pCluster->AddNode(oRef, ulID, true);
    // Records the ID as used in this node's own generator as well, not just in the primary's.
    pCluster->GetDispatcher()->GetIDAlgo().MarkUsed(ID_CATEGORY_NODE, ulID);
}

// Carries the local ID even though the connection identifies the sender, because the receiver
// compares the two.
void ClusterSetupAlgo::BroadcastNodeLeaving()
{
    Message* pLeaving = CreateMessage();
    *pLeaving << static_cast<uint32_t>(NODE_LEAVING) << LocalID();
    NK_TRACE(DC_TRACE_CLUSTER, "[Node %d] Broadcasting a node leaving message", Id(LocalID()));
    Broadcast(pLeaving, false, false, true, true);
}

void ClusterSetupAlgo::ProcessNodeLeaving(Message* pMessage)
{
    uint32_t ulID = 0;
    // A node announces its own departure, through its own connection.
    if (!ReadFields(*pMessage, ulID) || ulID == NODE_ID_UNDEFINED || GetCluster()->GetSenderID(*pMessage) != ulID) {
        Refuse("node leaving");
        return;
    }
    NK_TRACE(DC_TRACE_CLUSTER, "[Node %d] Received a node leaving message from %d", Id(LocalID()), Id(ulID));
    GetCluster()->NodeLeaving(ulID);
}

}  // namespace netkit
