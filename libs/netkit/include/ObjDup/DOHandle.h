#pragma once
// The name of a duplicated object in every station of a session: a class ID in
// bits 22-31 and an object ID in bits 0-21, written as one uint32.
#include <cstdint>

namespace netkit {

class Message;

constexpr uint32_t MAX_NB_CLASSID = 1024;
constexpr uint32_t OBJECTID_MASK = 0x3FFFFF;
constexpr uint32_t CLASSID_SHIFT = 22;
// Class IDs below this one are the kit's own classes.
constexpr uint32_t FIRST_USER_CLASSID = 7;
constexpr uint32_t ROOT_CLASSID = 1;
constexpr uint32_t STATION_CLASSID = 2;

class DOHandle {
public:
    constexpr DOHandle(uint32_t ulValue = 0) : m_ulValue(ulValue) {}
    constexpr DOHandle(uint32_t ulClassID, uint32_t ulObjectID)
        : m_ulValue((ulClassID & (MAX_NB_CLASSID - 1)) << CLASSID_SHIFT | (ulObjectID & OBJECTID_MASK))
    {
    }
    constexpr operator uint32_t() const { return m_ulValue; }

    constexpr uint32_t GetObjectID() const { return m_ulValue & OBJECTID_MASK; }
    constexpr uint32_t GetClassID() const { return m_ulValue >> CLASSID_SHIFT; }
    // A value wider than its field is refused after the assertion.
    bool SetObjectID(uint32_t ulObjectID);
    bool SetClassID(uint32_t ulClassID);

    constexpr bool HasClassID(uint32_t ulClassID) const { return GetClassID() == ulClassID; }
    bool IsAKindOf(uint32_t ulClassID) const;
    constexpr bool IsSystem() const { return GetClassID() < FIRST_USER_CLASSID; }
    constexpr bool IsUser() const { return !IsSystem(); }
    bool IsWellKnown() const;

    void Write(Message& oMessage) const;
    bool Read(Message& oMessage);

private:
    uint32_t m_ulValue;
};

constexpr DOHandle INVALID_DOHANDLE{0u};

// Stations are named by the handle of their Station object, whose object ID is
// the station's node ID.
constexpr DOHandle StationHandle(uint32_t ulNodeID) { return DOHandle(STATION_CLASSID, ulNodeID); }

}  // namespace netkit
