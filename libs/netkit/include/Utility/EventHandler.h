#pragma once
// A fixed set of auto-reset events that one thread waits on together; any
// thread may set them. The lowest signalled slot wins a wait.
#include <cstdint>
#include <vector>

#include "Utility/CriticalSection.h"
#include "platwin/WinHandle.h"

namespace netkit {

class EventHandler;

class Event {
public:
    EventHandler* GetEventHandler() const { return m_pHandler; }
    uint32_t GetId() const { return m_ulId; }
    void SetId(uint32_t ulId) { m_ulId = ulId; }
    void* GetUserData() const { return m_pUserData; }
    void SetUserData(void* pUserData) { m_pUserData = pUserData; }

    void Set();
    void Reset();
    bool IsSet();
    HANDLE GetHandle() const;

private:
    friend class EventHandler;
    Event(EventHandler* pHandler, uint16_t usSlot, uint32_t ulId, void* pUserData)
        : m_pHandler(pHandler), m_usSlot(usSlot), m_ulId(ulId), m_pUserData(pUserData) {}

    EventHandler* m_pHandler;
    uint16_t m_usSlot;
    uint32_t m_ulId;
    void* m_pUserData;
};

class EventHandler {
public:
    explicit EventHandler(uint16_t usMaxNbEvents);
    ~EventHandler();
    EventHandler(const EventHandler&) = delete;
    EventHandler& operator=(const EventHandler&) = delete;

    Event* AddEvent(uint32_t ulId, void* pUserData = nullptr);
    // Puts a waitable of the caller's (a socket's wait handle, say) in a free
    // slot in place of the slot's event, which comes back when the event is
    // removed. Only on the waiting thread, or while nobody waits.
    Event* AddWaitable(uint32_t ulId, HANDLE hWaitable, void* pUserData);
    void RemoveEvent(Event* pEvent);
    void Set(Event* pEvent);
    void Reset(Event* pEvent);
    bool IsSet(Event* pEvent);
    HANDLE GetHandle(const Event* pEvent) const;
    // True with the signalled event; false on time-out (0xE000000C) or failure.
    bool Wait(uint32_t ulTimeoutMs, Event** ppEvent);

private:
    CriticalSection m_cs;
    std::vector<HANDLE> m_ahEvents;
    // The events the handler made, one per slot.
    std::vector<HANDLE> m_ahOwnEvents;
    std::vector<Event*> m_apEvents;
    uint16_t m_usMaxNbEvents;
};

}  // namespace netkit
