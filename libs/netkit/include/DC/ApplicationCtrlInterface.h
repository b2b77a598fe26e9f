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
    virtual ~ApplicationCtrlInterface() = default;
    virtual void StationEvent(uint32_t ulStationID, uint32_t ulEvent) = 0;
    // The data are valid during the call only.
    virtual void ReceiveMessages(uint32_t ulSenderID, uint32_t ulSize, const void* pData) = 0;
};

}  // namespace netkit
