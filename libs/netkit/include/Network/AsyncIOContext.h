#pragma once
// One outstanding overlapped operation: the overlapped record, the dispatcher
// event whose handle completes it, and what it transferred.
#include <cstdint>

#include "Utility/EventHandler.h"
#include "platsock/WinSockSocket.h"

namespace netkit {

class AsyncIOContext {
public:
    AsyncIOContext() = default;
    AsyncIOContext(const AsyncIOContext&) = delete;
    AsyncIOContext& operator=(const AsyncIOContext&) = delete;

    // The event's handle becomes the overlapped record's completion event.
    void SetEvent(Event* pEvent);
    Event* GetEvent() const { return m_pEvent; }
    void Set();
    void Reset();
    uint32_t GetBytes() const { return m_ulBytes; }
    void SetBytes(uint32_t ulBytes) { m_ulBytes = ulBytes; }
    uint32_t GetError() const { return m_ulError; }
    void SetError(uint32_t ulError) { m_ulError = ulError; }
    platsock::WSAOVERLAPPED* GetOverlapped() { return &m_oOverlapped; }

private:
    platsock::WSAOVERLAPPED m_oOverlapped{};
    Event* m_pEvent = nullptr;
    uint32_t m_ulBytes = 0;
    uint32_t m_ulError = 0;
};

}  // namespace netkit
