/*
 * Lets a thread wait on a fixed set of Win32 handles at once. An EventHandler creates its events
 * up front; AddEvent claims a free slot and returns an Event, whose methods go back to the handler
 * with that slot number. Wait blocks on the whole handle array, unused slots included, and turns
 * the signalled index back into an Event.
 */
#include "Utility/EventHandler.h"

#include "Utility/Platform.h"
#include "platwin/WinError.h"
#include "platwin/WinSync.h"

namespace netkit {

void Event::Set() { m_pHandler->Set(this); }
void Event::Reset() { m_pHandler->Reset(this); }
bool Event::IsSet() { return m_pHandler->IsSet(this); }
HANDLE Event::GetHandle() const { return m_pHandler->GetHandle(this); }

EventHandler::EventHandler(uint16_t usMaxNbEvents)
    : m_ahEvents(usMaxNbEvents), m_apEvents(usMaxNbEvents, nullptr), m_usMaxNbEvents(usMaxNbEvents)
{
    // WaitForMultipleObjects accepts no more handles than this.
    NK_CHECK(usMaxNbEvents > 0 && usMaxNbEvents <= MAXIMUM_WAIT_OBJECTS);
    // Auto-reset and initially unsignalled, so a successful wait consumes the signal.
    for (HANDLE& handle : m_ahEvents) handle = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    // AddWaitable overwrites entries of m_ahEvents. This copy lets RemoveEvent restore them, and
    // only these handles are closed on destruction; a waitable remains the caller's to close.
    m_ahOwnEvents = m_ahEvents;
}

EventHandler::~EventHandler()
{
    for (Event* pEvent : m_apEvents) delete pEvent;
    for (HANDLE handle : m_ahOwnEvents) CloseHandle(handle);
}

Event* EventHandler::AddEvent(uint32_t ulId, void* pUserData)
{
    ScopedCS lock(m_cs, "EventHandler::AddEvent");
    for (uint16_t usSlot = 0; usSlot < m_usMaxNbEvents; ++usSlot) {
        if (m_apEvents[usSlot] == nullptr) {
            Event* pEvent = new Event(this, usSlot, ulId, pUserData);
            m_apEvents[usSlot] = pEvent;
            // Drops a signal left over from the slot's previous use.
            ResetEvent(m_ahEvents[usSlot]);
            return pEvent;
        }
    }
    NK_CHECK(!"EventHandler is full");
    return nullptr;
}

Event* EventHandler::AddWaitable(uint32_t ulId, HANDLE hWaitable, void* pUserData)
{
    Event* pEvent = AddEvent(ulId, pUserData);
    if (pEvent) m_ahEvents[pEvent->m_usSlot] = hWaitable;
    return pEvent;
}

void EventHandler::RemoveEvent(Event* pEvent)
{
    ScopedCS lock(m_cs, "EventHandler::RemoveEvent");
    NK_CHECK(pEvent!=NULL);
    if (!pEvent) return;
    NK_CHECK(this == pEvent->GetEventHandler());
    if (this != pEvent->GetEventHandler()) return;
    // Only a waitable's slot changes back: others may be read by a waiting thread.
    if (m_ahEvents[pEvent->m_usSlot] != m_ahOwnEvents[pEvent->m_usSlot])
        m_ahEvents[pEvent->m_usSlot] = m_ahOwnEvents[pEvent->m_usSlot];
    ResetEvent(m_ahEvents[pEvent->m_usSlot]);
    NK_CHECK(m_apEvents[pEvent->m_usSlot] == pEvent);
    m_apEvents[pEvent->m_usSlot] = nullptr;
    delete pEvent;
}

void EventHandler::Set(Event* pEvent) { SetEvent(m_ahEvents[pEvent->m_usSlot]); }

void EventHandler::Reset(Event* pEvent) { ResetEvent(m_ahEvents[pEvent->m_usSlot]); }

// Testing an auto-reset event also resets it: after one Set, the first call returns true and the
// second false.
bool EventHandler::IsSet(Event* pEvent) { return WaitForSingleObject(m_ahEvents[pEvent->m_usSlot], 0) == WAIT_OBJECT_0; }

HANDLE EventHandler::GetHandle(const Event* pEvent) const { return m_ahEvents[pEvent->m_usSlot]; }

bool EventHandler::Wait(uint32_t ulTimeoutMs, Event** ppEvent)
{
    // If several handles are signalled, the lowest slot wins; the others keep their signal for the
    // next Wait.
    const DWORD dwResult = WaitForMultipleObjects(m_usMaxNbEvents, m_ahEvents.data(), FALSE, ulTimeoutMs);
    if (dwResult == WAIT_TIMEOUT) {
        SystemError::SetLast(0, 0, SYSTEMERROR_GEN_TIMEOUT, 0);
        return false;
    }
    // WAIT_FAILED lies far above the slot range and ends up here.
    if (dwResult >= WAIT_OBJECT_0 + m_usMaxNbEvents) {
        NK_CHECK(dwResult < WAIT_OBJECT_0 + m_usMaxNbEvents);
        SystemError::SetLast(0, 0, SYSTEMERROR_GEN_WIN32_ERROR, GetLastError());
        return false;
    }
    const uint16_t usEventId = static_cast<uint16_t>(dwResult - WAIT_OBJECT_0);
    NK_CHECK(usEventId < m_usMaxNbEvents);
    Event* pEvent;
    {
        ScopedCS lock(m_cs, "EventHandler::Wait");
        pEvent = m_apEvents[usEventId];
    }
    Platform::SystemCheck(pEvent != nullptr, "m_apEvents[usEventId] != NULL", __FILE__, __LINE__);
    // The event may have been removed between its signal and the lookup.
    if (!pEvent) return false;
    // The wait has already reset the auto-reset event; resetting it again here
    // could lose a Set made since.
    if (ppEvent) *ppEvent = pEvent;
    return true;
}

}  // namespace netkit
