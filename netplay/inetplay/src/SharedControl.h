#pragma once
// What a game server or client handle shares with its thread: the lock, the
// stop event (manual reset, set once the thread is to stop) and, for a client,
// the request event (auto-reset, set whenever a packet is queued). The handle
// and the thread each hold a reference, so either may let go first.
#include <mutex>

#include "platsock/WinSockEvent.h"

namespace quro_ipd::_internal {

struct SharedControl {
    explicit SharedControl(bool withRequestEvent);
    ~SharedControl();
    SharedControl(const SharedControl&) = delete;
    SharedControl& operator=(const SharedControl&) = delete;

    // False when an event could not be created.
    bool IsValid() const;
    bool IsStopping() const;

    // Re-entrant: a listener called with it held may queue a packet.
    std::recursive_mutex lock;
    platsock::WSAEVENT stop;
    platsock::WSAEVENT request = nullptr;

private:
    const bool m_withRequestEvent;
};

}  // namespace quro_ipd::_internal
