#pragma once
// The application's messages to one station or to all, and the stations'
// events turned into calls of the application control interface.
#include <cstdint>

#include "DC/DCAlgorithm.h"

namespace netkit {

class ApplicationCtrlInterface;

class UserCommunications : public DCAlgorithm {
public:
    static constexpr uint32_t HEADER_SIZE = 12;

    UserCommunications() = default;

    void SetApplicationCtrlInterface(ApplicationCtrlInterface* pInterface);
    bool SendTo(uint32_t ulStationID, uint32_t ulSize, const void* pData);
    bool Broadcast(uint32_t ulSize, const void* pData);

    bool ProcessMessage(Message* pMessage) override;
    void BecomePrimary() override;
    void NewNode(uint32_t ulNodeID) override;
    void NodeFailure(uint32_t ulNodeID) override;
    void NodeLeaving(uint32_t ulNodeID) override;
    void NewPrimary(PeerNode* pPeer) override;

private:
    Message* CreateUserMessage(uint32_t ulSize, const void* pData);
    void CallStationEvent(uint32_t ulStationID, uint32_t ulEvent);

    ApplicationCtrlInterface* m_pInterface = nullptr;
};

}  // namespace netkit
