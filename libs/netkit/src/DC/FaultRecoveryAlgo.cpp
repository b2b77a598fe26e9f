/*
 * Spreads the news of a broken node through the cluster. A node that loses contact with a peer
 * reports it to others; a node receiving such a report declares the peer failed, signals the fault
 * locally and broadcasts the verdict, and those receiving the verdict signal the same fault
 * without broadcasting again. The fault flag of the peer keeps one failure from being announced
 * repeatedly by the same node.
 */
#include "DC/FaultRecoveryAlgo.h"

#include <algorithm>
#include <vector>

#include "DC/Cluster.h"
#include "DC/Fault.h"
#include "DC/PeerNode.h"
#include "DCTrace.h"
#include "Network/Connection.h"
#include "Utility/Platform.h"

namespace netkit {

bool FaultRecoveryAlgo::ProcessMessage(Message* pMessage)
{
    NK_TRACE(DC_TRACE_FAULT, "Received a FaultRecoveryAlgo message");
    uint32_t ulType = 0;
    if (!ReadFields(*pMessage, ulType)) {
        Refuse("fault recovery");
        return true;
    }
    Cluster* pCluster = GetCluster();
    // Verdicts are taken only from a member, and only about a member.
    const uint32_t ulSender = pCluster->GetSenderID(*pMessage);
    switch (ulType) {
    case COMMUNICATION_PROBLEM: {
        uint32_t ulReporter = 0, ulFaulty = 0;
        // The fields are read first, so the later tests see filled values. A node may report only
        // in its own name and not about itself.
        if (!ReadFields(*pMessage, ulReporter, ulFaulty) || ulSender == NODE_ID_UNDEFINED || ulReporter != ulSender ||
            ulFaulty == ulSender || !pCluster->FindPeerNode(ulFaulty)) {
            Refuse("communication problem report");
            return true;
        }
        NodeFailure(ulFaulty);
        return true;
    }
    case NODE_FAILURE: {
        uint32_t ulFailed = 0;
        if (!ReadFields(*pMessage, ulFailed) || ulSender == NODE_ID_UNDEFINED || ulFailed == ulSender) {
            Refuse("node failure");
            return true;
        }
        // The ID needs no lookup here, because Signal itself drops a node it cannot find.
        Fault::Signal(pCluster, ulFailed, FAULT_NODE_FAILURE);
        return true;
    }
    default:
        NK_TRACE(DC_TRACE_ERRORS, "Received a message with an invalid message type (%x)", static_cast<unsigned>(ulType));
        NK_CHECK(false);
        return true;
    }
}

void FaultRecoveryAlgo::NodeFailure(uint32_t ulNodeID)
{
    Cluster* pCluster = GetCluster();
    {
        PeerNode* pPeer = nullptr;
        ScopedPeerNode oRef(pCluster, ulNodeID, &pPeer);
        // Several nodes may report the same peer; once the fault flag is set, further reports end
        // here without another broadcast.
        if (!pPeer || pPeer->HasFault()) return;
    }
    Fault::Signal(pCluster, ulNodeID, FAULT_NODE_FAILURE);
    Message* pMessage = CreateMessage();
    *pMessage << static_cast<uint32_t>(NODE_FAILURE) << ulNodeID;
    Broadcast(pMessage, false, false, true, true);
}

// Sends the report until ulWanted nodes have taken it, and returns false if the targets run out
// first. With nodes 1 to 4, local 2 and faulty 4, the order is 1, 3, 4: a demand of 1 is met by
// node 1, while a demand of 3 gets two sends and one failure, and the caller then signals a node
// failure.
bool FaultRecoveryAlgo::ReportCommunicationProblem(uint32_t ulFaultyID, uint32_t ulWanted)
{
    Cluster* pCluster = GetCluster();
    const uint32_t ulLocal = LocalID();
    Message* pMessage = CreateMessage();
    *pMessage << static_cast<uint32_t>(COMMUNICATION_PROBLEM) << ulLocal << ulFaultyID;

    // The targets: local - 1 down to 0, then local + 1 upwards, skipping the
    // IDs the cluster does not know and stopping past MAX_TARGET_ID.
    std::vector<uint32_t> vIDs = pCluster->GetPeerIDs();
    std::vector<uint32_t> vBelow, vAbove;
    for (uint32_t ulID : vIDs) {
        if (ulID < ulLocal) vBelow.push_back(ulID);
        else if (ulID > ulLocal && ulID <= MAX_TARGET_ID) vAbove.push_back(ulID);
    }
    // Sorting through reverse iterators gives descending order, so the nearest lower ID comes
    // first.
    std::sort(vBelow.rbegin(), vBelow.rend());
    std::sort(vAbove.begin(), vAbove.end());
    vBelow.insert(vBelow.end(), vAbove.begin(), vAbove.end());

    const uint32_t ulOthers = pCluster->GetNbNodes() - 1;
    uint32_t ulSent = 0, ulFailed = 0;
    bool bResult = false;
    for (uint32_t ulTarget : vBelow) {
        PeerNode* pPeer = nullptr;
        ScopedPeerNode oRef(pCluster, ulTarget, &pPeer);
        if (!pPeer) continue;
        NK_TRACE(DC_TRACE_FAULT, "Sending a message to %d about communication problems with %d",
                 static_cast<int>(ulTarget), static_cast<int>(ulFaultyID));
        // This also passes over the faulty node itself, whose flag was set when its problem was
        // signaled; it still counts as a failed target.
        if (pPeer->HasCommunicationProblem()) {
            NK_TRACE(DC_TRACE_FAULT, "Message not sent - there might be a communication problem with %d",
                     static_cast<int>(ulTarget));
            ++ulFailed;
        } else if (pPeer->GetConnection() && pPeer->GetConnection()->Send(pMessage, true)) {
            NK_TRACE(DC_TRACE_FAULT, "Message sent");
            if (++ulSent >= ulWanted) {
                bResult = true;
                break;
            }
        } else {
            NK_TRACE(DC_TRACE_FAULT, "Communication with %d failed", static_cast<int>(ulTarget));
            ++ulFailed;
        }
        if (ulSent + ulFailed >= ulOthers) break;
    }
    // One message serves all the sends, so it is deleted only after the last of them.
    delete pMessage;
    return bResult;
}

}  // namespace netkit
