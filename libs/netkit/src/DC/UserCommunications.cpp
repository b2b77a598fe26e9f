#include "DC/UserCommunications.h"

#include <memory>

#include "DC/ApplicationCtrlInterface.h"
#include "DC/Cluster.h"
#include "DC/PeerNode.h"
#include "DCTrace.h"
#include "Utility/Platform.h"

namespace netkit {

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
    if (!ReadFields(*pMessage, ulClaimedSender, ulSize) || ulSize > pMessage->GetRemaining()) {
        Refuse("user");
        return true;
    }
    // The sender is the node the message came through, whatever the body says.
    const uint32_t ulSender = GetCluster()->GetSenderID(*pMessage);
    if (ulSender == NODE_ID_UNDEFINED) {
        Refuse("user");
        return true;
    }
    if (ulClaimedSender != ulSender)
        NK_TRACE(DC_TRACE_ERRORS, "A user message from %d named %d as its sender", static_cast<int>(ulSender),
                 static_cast<int>(ulClaimedSender));
    std::unique_ptr<uint8_t[]> pBlock(new uint8_t[ulSize == 0 ? 1 : ulSize]);
    if (ulSize > 0 && !pMessage->ExtractData(pBlock.get(), ulSize)) {
        Refuse("user");
        return true;
    }
    if (m_pInterface)
        GuardedCall("ApplicationCtrlInterface", "ReceiveMessages",
                    [&] { m_pInterface->ReceiveMessages(ulSender, ulSize, pBlock.get()); });
    return true;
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

void UserCommunications::NewNode(uint32_t ulNodeID) { CallStationEvent(ulNodeID, STATION_JOINED); }

void UserCommunications::NodeFailure(uint32_t ulNodeID) { CallStationEvent(ulNodeID, STATION_FAILED); }

void UserCommunications::NodeLeaving(uint32_t ulNodeID) { CallStationEvent(ulNodeID, STATION_LEAVING); }

void UserCommunications::NewPrimary(PeerNode* pPeer) { CallStationEvent(pPeer->GetID(), STATION_PRIMARY); }

}  // namespace netkit
