#pragma once
// The objects behind WSAEVENT. Their state is guarded by the socket table's
// mutex, as are the socket ties they take part in.
#include <memory>

#include "SocketTable.h"
#include "platsock/WinSockEvent.h"

namespace platsock {

struct SocketEventObject {
    int fd = -1;  // a counter descriptor, readable while the event is set
    bool manualReset = true;
    bool set = false;
    // The socket WSAEventSelect tied the event to. The tie holds while the
    // table still has that very object under that handle.
    SOCKET socket = INVALID_SOCKET;
    std::weak_ptr<detail::SocketObject> object;
};

namespace detail {

// All with the table's mutex held.
void SetEventLocked(SocketEventObject* event);
void ResetEventLocked(SocketEventObject* event);
std::shared_ptr<SocketObject> TiedSocket(const SocketTable& table, const SocketEventObject* event);

}  // namespace detail

}  // namespace platsock
