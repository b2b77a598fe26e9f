#pragma once
// What the kit calls in the application: the events of the session's stations
// and the application's own messages. Both arrive on kit threads.
#include <cstdint>

namespace netkit {

constexpr uint32_t INVALID_STATION_ID = 0xFFFFFFFF;

enum StationEventCode : uint32_t {
    STATION_JOINED = 0,
    STATION_LEAVING = 1,
    STATION_FAILED = 2,
    STATION_PRIMARY = 3,
};

class ApplicationCtrlInterface {
public:
    // The first interface of the process is the one the kit calls; a later
    // one is not valid.
    ApplicationCtrlInterface();
    virtual ~ApplicationCtrlInterface();
    ApplicationCtrlInterface(const ApplicationCtrlInterface&) = delete;
    ApplicationCtrlInterface& operator=(const ApplicationCtrlInterface&) = delete;
    static ApplicationCtrlInterface* GetInstance();
    bool IsValid() const { return GetInstance() == this; }

    virtual void StationEvent(uint32_t ulStationID, uint32_t ulEvent) = 0;
    // The data are valid during the call only.
    virtual void ReceiveMessages(uint32_t ulSenderID, uint32_t ulSize, const void* pData) = 0;
    // A change of the application state, or of the user-defined state word,
    // that the master of the session's application object sent.
    virtual void SystemStateUpdate() {}
    virtual void UserStateUpdate() {}
};

}  // namespace netkit
