/*
 * Carries application data between stations and reports station events to the application. An
 * outgoing message holds the sender's ID and the data size ahead of the data; an incoming one is
 * checked, matched to the node it came through and passed to m_pInterface. Data from a source that
 * is not yet a known node waits in m_oHeld until NewNode announces that node or the hold limit
 * passes. m_csHeld guards the held messages and their byte total, and is not held while the
 * application is called.
 */
#include "DC/UserCommunications.h"

#include <utility>
#include <vector>

#include "DC/ApplicationCtrlInterface.h"
#include "DC/Cluster.h"
#include "DC/PeerNode.h"
#include "DCTrace.h"
#include "Utility/LocalClock.h"
#include "Utility/Platform.h"

namespace netkit {

// Meant to be called once: the check trips if an interface is already set.
void UserCommunications::SetApplicationCtrlInterface(ApplicationCtrlInterface* pInterface)
{
    NK_CHECK(m_pInterface == NULL);
    m_pInterface = pInterface;
}

Message* UserCommunications::CreateUserMessage(uint32_t ulSize, const void* pData)
{
    Message* pMessage = CreateMessage();
    *pMessage << LocalID() << ulSize;
    if (ulSize > 0) pMessage->AppendData(pData, ulSize);
    return pMessage;
}

bool UserCommunications::SendTo(uint32_t ulStationID, uint32_t ulSize, const void* pData)
{
    return SendToNode(CreateUserMessage(ulSize, pData), ulStationID, true, true, true);
}

bool UserCommunications::Broadcast(uint32_t ulSize, const void* pData)
{
    DCAlgorithm::Broadcast(CreateUserMessage(ulSize, pData), false, false, true, true);
    return true;
}

bool UserCommunications::ProcessMessage(Message* pMessage)
{
    uint32_t ulClaimedSender = 0, ulSize = 0;
    // The declared size is compared with the bytes really left before the vector is allocated, so
    // a short message cannot ask for a huge block.
    if (!ReadFields(*pMessage, ulClaimedSender, ulSize) || ulSize > pMessage->GetRemaining()) {
        Refuse("user");
        return true;
    }
    std::vector<uint8_t> data(ulSize);
    if (ulSize > 0 && !pMessage->ExtractData(data.data(), ulSize)) {
        Refuse("user");
        return true;
    }
    const InetAddress* pSource = pMessage->GetSourceAddress();
    if (!pSource) {
        Refuse("user");
        return true;
    }
    // The sender is the node the message came through, whatever the body says.
    const uint32_t ulSender = GetCluster()->GetSenderID(*pMessage);
    // The source has no node yet, so its message is filed under the address key, which NewNode
    // later compares with the key of the new peer's connection address.
    if (ulSender == NODE_ID_UNDEFINED) {
        Hold(pSource->GetKey(), ulClaimedSender, std::move(data));
        return true;
    }
    Deliver(ulSender, ulClaimedSender, ulSize, data.data());
    return true;
}

void UserCommunications::Deliver(uint32_t ulSender, uint32_t ulClaimedSender, uint32_t ulSize, const void* pData)
{
    // A wrong claim is only traced; the application gets the ID of the real sender.
    if (ulClaimedSender != ulSender)
        NK_TRACE(DC_TRACE_ERRORS, "A user message from %d named %d as its sender", static_cast<int>(ulSender),
                 static_cast<int>(ulClaimedSender));
    if (m_pInterface)
        GuardedCall("ApplicationCtrlInterface", "ReceiveMessages",
                    [&] { m_pInterface->ReceiveMessages(ulSender, ulSize, pData); });
}

void UserCommunications::Hold(uint64_t ullSource, uint32_t ulClaimedSender, std::vector<uint8_t> data)
{
    const Time tNow = LocalClock::Now();
    ScopedCS lock(m_csHeld, "UserCommunications::Hold");
    // Expired messages go first, so the room they took counts for the new one.
    DropExpired(tNow);
    const uint32_t ulSize = static_cast<uint32_t>(data.size());
    // The total never passes MAX_HELD_BYTES, so the subtraction cannot wrap, whereas adding a
    // large ulSize to the total could. If the limit were 100 with 70 held, 30 bytes would fit and
    // 31 would not.
    if (m_oHeld.size() >= MAX_HELD_MESSAGES || ulSize > MAX_HELD_BYTES - m_ulHeldBytes) {
        m_oHoldFull.Count();
        return;
    }
    NK_TRACE(DC_TRACE_CLUSTER, "Holding a user message of %u bytes until its station is known", ulSize);
    m_ulHeldBytes += ulSize;
    m_oHeld.push_back({ullSource, tNow, ulClaimedSender, std::move(data)});
}

// The caller must hold m_csHeld. New entries go to the back, so the oldest are in front and the
// loop stops at the first one still within the limit.
void UserCommunications::DropExpired(Time tNow)
{
    while (!m_oHeld.empty() && tNow - m_oHeld.front().tArrival > HOLD_LIMIT_MS) {
        m_oNeverKnown.Count();
        m_ulHeldBytes -= static_cast<uint32_t>(m_oHeld.front().data.size());
        m_oHeld.pop_front();
    }
}

// Includes messages past their limit, as they are dropped only by the next Hold or NewNode.
size_t UserCommunications::GetHeldCount()
{
    ScopedCS lock(m_csHeld, "UserCommunications::GetHeldCount");
    return m_oHeld.size();
}

void UserCommunications::CallStationEvent(uint32_t ulStationID, uint32_t ulEvent)
{
    if (!m_pInterface) return;
    GuardedCall("ApplicationCtrlInterface", "StationEvent", [&] { m_pInterface->StationEvent(ulStationID, ulEvent); });
}

void UserCommunications::BecomePrimary()
{
    NK_CHECK(LocalID() != INVALID_STATION_ID);
    CallStationEvent(LocalID(), STATION_PRIMARY);
}

void UserCommunications::NewNode(uint32_t ulNodeID)
{
    CallStationEvent(ulNodeID, STATION_JOINED);
    // What the station sent before it was known follows its arrival, in order.
    std::vector<HeldMessage> vReady;
    {
        PeerNode* pPeer = nullptr;
        ScopedPeerNode oRef(GetCluster(), ulNodeID, &pPeer);
        // The peer is already gone: whatever was held for it stays until it expires.
        if (!pPeer) return;
        const uint64_t ullSource = pPeer->GetConnectionAddress().GetKey();
        ScopedCS lock(m_csHeld, "UserCommunications::NewNode");
        DropExpired(LocalClock::Now());
        for (auto it = m_oHeld.begin(); it != m_oHeld.end();) {
            if (it->ullSource != ullSource) {
                ++it;
                continue;
            }
            // The byte count must be reduced before the move, which empties the vector it is taken
            // from.
            m_ulHeldBytes -= static_cast<uint32_t>(it->data.size());
            vReady.push_back(std::move(*it));
            it = m_oHeld.erase(it);
        }
    }
    // Delivery waits until the lock and the peer reference are released, so a slow application
    // callback does not block other threads that need to hold messages.
    for (HeldMessage& oHeld : vReady)
        Deliver(ulNodeID, oHeld.ulClaimedSender, static_cast<uint32_t>(oHeld.data.size()), oHeld.data.data());
}

void UserCommunications::NodeFailure(uint32_t ulNodeID) { CallStationEvent(ulNodeID, STATION_FAILED); }

void UserCommunications::NodeLeaving(uint32_t ulNodeID) { CallStationEvent(ulNodeID, STATION_LEAVING); }

void UserCommunications::NewPrimary(PeerNode* pPeer) { CallStationEvent(pPeer->GetID(), STATION_PRIMARY); }

}  // namespace netkit
