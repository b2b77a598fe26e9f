#pragma once
// Joining and leaving: a joining node asks the node it believes primary; the
// primary checks its record, gives it an ID, has every node and the newcomer
// connect to each other and confirms. A secondary redirects the newcomer to
// the primary. A node that leaves tells all others.
#include <atomic>
#include <cstdint>

#include "DC/DCAlgorithm.h"

namespace netkit {

class NetworkRef;

class ClusterSetupAlgo : public DCAlgorithm {
public:
    enum MessageType : uint32_t {
        JOIN_REQUEST = 1,
        JOIN_DENIED = 2,
        JOIN_ACCEPT = 3,
        JOIN_COMPLETE = 4,
        ADD_NODE = 5,
        NODE_LEAVING = 6,
    };
    enum DenialReason : uint32_t {
        DENIED_NO_REASON = 0,
        DENIED_NOT_PRIMARY = 1,
        DENIED_NOT_READY = 2,
        DENIED_AUTHENTICATION = 3,
    };
    // How long a join waits for each answer of the primary.
    static constexpr uint32_t DEFAULT_JOIN_TIMEOUT_MS = 45000;

    static void SetJoinTimeout(uint32_t ulMilliseconds) { s_ulJoinTimeout = ulMilliseconds; }
    static uint32_t GetJoinTimeout() { return s_ulJoinTimeout; }

    bool ProcessMessage(Message* pMessage) override;

    bool Join();
    bool TransitiveJoin(const NetworkRef& oPrimary);
    void SendJoinAccept(PeerNode* pPeer, uint32_t ulID);
    void SendJoinComplete(PeerNode* pPeer);
    void TellToAddNode(PeerNode* pTarget, PeerNode* pNodeToAdd);
    void BroadcastNodeLeaving();

private:
    void ProcessJoinRequest(Message* pMessage);
    bool ProcessJoinAccept(Message* pMessage);
    bool ProcessJoinComplete(Message* pMessage);
    bool ProcessJoinDenied(Message* pMessage);
    void ProcessAddNode(Message* pMessage);
    void ProcessNodeLeaving(Message* pMessage);
    // Sends a denial through a peer node of its own, deleted at once.
    void Deny(const NetworkRef& oJoiner, uint32_t ulReason, const NetworkRef* pPrimary);
    // Whether a reference names this node's own cluster connection.
    bool NamesLocalNode(const NetworkRef& oRef) const;
    // One answer of the join, or null with the error set.
    Message* WaitForJoinAnswer();

    CriticalSection m_csJoinRequests;
    std::atomic<bool> m_bTransitiveJoin{false};
    static std::atomic<uint32_t> s_ulJoinTimeout;
};

}  // namespace netkit
