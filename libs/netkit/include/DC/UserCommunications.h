#pragma once
// The application's messages to one station or to all, and the stations'
// events turned into calls of the application control interface.
#include <cstdint>
#include <deque>
#include <vector>

#include "DC/DCAlgorithm.h"
#include "Utility/CountedTrace.h"
#include "Utility/CriticalSection.h"
#include "Utility/Time.h"

namespace netkit {

class ApplicationCtrlInterface;

class UserCommunications : public DCAlgorithm {
public:
    static constexpr uint32_t HEADER_SIZE = 12;
    // A station learns of a newcomer from the primary, while the newcomer may
    // hear of the station first and write to it at once: what comes from a
    // station not known yet waits for it, within these bounds.
    static constexpr size_t MAX_HELD_MESSAGES = 64;
    static constexpr uint32_t MAX_HELD_BYTES = 64 * 1024;
    static constexpr int64_t HOLD_LIMIT_MS = 10000;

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

    // Messages waiting for their station to be known.
    size_t GetHeldCount();

private:
    struct HeldMessage {
        uint64_t ullSource;
        Time tArrival;
        uint32_t ulClaimedSender;
        std::vector<uint8_t> data;
    };

    Message* CreateUserMessage(uint32_t ulSize, const void* pData);
    void CallStationEvent(uint32_t ulStationID, uint32_t ulEvent);
    void Deliver(uint32_t ulSender, uint32_t ulClaimedSender, uint32_t ulSize, const void* pData);
    void Hold(uint64_t ullSource, uint32_t ulClaimedSender, std::vector<uint8_t> data);
    // Drops what has waited too long; under the held lock.
    void DropExpired(Time tNow);

    ApplicationCtrlInterface* m_pInterface = nullptr;
    CriticalSection m_csHeld;
    std::deque<HeldMessage> m_oHeld;
    uint32_t m_ulHeldBytes = 0;
    // Floods come from outside the session: counted, traced once a second.
    CountedTrace m_oHoldFull{1, "Dropped user messages from stations not known yet, with the hold full"};
    CountedTrace m_oNeverKnown{1, "Dropped user messages whose station never became known"};
};

}  // namespace netkit
