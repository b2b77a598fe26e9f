/*
 * Backs WinSock events with counter descriptors and ties them to sockets, so that waiting on an
 * event also notices network activity. Socket readiness becomes a set event during the wait
 * itself: WSAWaitForMultipleEvents polls the tied sockets beside the events' own descriptors, sets
 * the events concerned and then looks at their flags again. An event's flag and its tie change
 * under the socket table's mutex, which the wait gives up only while it polls.
 */
#include "SocketEvent.h"

#include <algorithm>
#include <chrono>

#include "NativeSocket.h"
#include "platsock/WinSockStartup.h"
#include "platsock/WinSockTcp.h"

namespace platsock {

using detail::SocketObject;
using detail::SocketTable;

namespace detail {

// Raises the counter only on the change from unset to set, so the flag, which is checked under the
// mutex, and the descriptor, which wakes a thread in poll, change together.
void SetEventLocked(SocketEventObject* event)
{
    if (event->set) return;
    event->set = true;
    native::RaiseCounter(event->fd);
}

void ResetEventLocked(SocketEventObject* event)
{
    if (!event->set) return;
    event->set = false;
    native::ClearCounter(event->fd);
}

// A tie counts only when both ends agree: the object is alive, the table has it under the stored
// handle, and it points back to this event. The handle alone would not do, since handles are
// descriptor numbers and the system gives those out again.
std::shared_ptr<SocketObject> TiedSocket(const SocketTable& table, const SocketEventObject* event)
{
    if (event->socket == INVALID_SOCKET) return nullptr;
    std::shared_ptr<SocketObject> object = event->object.lock();
    return object && table.Find(event->socket) == object && object->selectEvent == event ? object : nullptr;
}

}  // namespace detail

WSAEVENT CreateSocketEvent(BOOL manualReset, BOOL initialState)
{
    const int fd = native::OpenCounter();
    if (fd < 0) {
        WSASetLastError(native::ToWinSockError(-fd));
        return WSA_INVALID_EVENT;
    }
    auto* event = new SocketEventObject;
    event->fd = fd;
    event->manualReset = manualReset != FALSE;
    // An initial set state goes through SetEventLocked because the flag alone would not make the
    // descriptor readable.
    if (initialState) {
        std::lock_guard lock(SocketTable::Get().GetMutex());
        detail::SetEventLocked(event);
    }
    return event;
}

WSAEVENT WSACreateEvent() { return CreateSocketEvent(TRUE, FALSE); }

BOOL WSACloseEvent(WSAEVENT event)
{
    if (!event) {
        WSASetLastError(WSA_INVALID_HANDLE);
        return FALSE;
    }
    {
        SocketTable& table = SocketTable::Get();
        std::lock_guard lock(table.GetMutex());
        // The socket's pointer must go before the event is freed; otherwise it would keep an
        // address that a later event could be given.
        if (std::shared_ptr<SocketObject> object = detail::TiedSocket(table, event)) {
            object->selectEvent = nullptr;
            object->selectEvents = 0;
        }
    }
    native::Close(event->fd);
    delete event;
    return TRUE;
}

BOOL WSASetEvent(WSAEVENT event)
{
    if (!event) {
        WSASetLastError(WSA_INVALID_HANDLE);
        return FALSE;
    }
    std::lock_guard lock(SocketTable::Get().GetMutex());
    detail::SetEventLocked(event);
    return TRUE;
}

BOOL WSAResetEvent(WSAEVENT event)
{
    if (!event) {
        WSASetLastError(WSA_INVALID_HANDLE);
        return FALSE;
    }
    std::lock_guard lock(SocketTable::Get().GetMutex());
    detail::ResetEventLocked(event);
    return TRUE;
}

int WSAEventSelect(SOCKET s, WSAEVENT event, long networkEvents)
{
    if (!event && networkEvents != 0) {
        WSASetLastError(WSAEINVAL);
        return SOCKET_ERROR;
    }
    SocketTable& table = SocketTable::Get();
    std::lock_guard lock(table.GetMutex());
    std::shared_ptr<SocketObject> object = table.Find(s);
    if (!object) {
        WSASetLastError(WSAENOTSOCK);
        return SOCKET_ERROR;
    }
    // Happens on each successful call, even one that unties the event with networkEvents of 0.
    object->blocking = false;
    object->selectEvent = networkEvents != 0 ? event : nullptr;
    object->selectEvents = networkEvents;
    // FD_WRITE is reported once per arming. A socket with room to send is writable nearly all the
    // time and would otherwise set the event again on every wait.
    object->writeArmed = networkEvents & FD_WRITE;
    if (event) {
        event->socket = networkEvents != 0 ? s : INVALID_SOCKET;
        event->object = object;
    }
    return 0;
}

DWORD WSAWaitForMultipleEvents(DWORD count, const WSAEVENT* events, BOOL waitAll, DWORD timeout, BOOL)
{
    if (count == 0 || count > WSA_MAXIMUM_WAIT_EVENTS || !events || waitAll) {
        WSASetLastError(WSA_INVALID_PARAMETER);
        return WSA_WAIT_FAILED;
    }
    for (DWORD i = 0; i < count; ++i) {
        if (!events[i]) {
            WSASetLastError(WSA_INVALID_HANDLE);
            return WSA_WAIT_FAILED;
        }
    }
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeout);
    SocketTable& table = SocketTable::Get();
    std::unique_lock lock(table.GetMutex());
    std::vector<native::PollEntry> entries;
    // For each polled socket, the event it sets and the socket object.
    std::vector<std::pair<SocketEventObject*, std::shared_ptr<SocketObject>>> ties;
    // Tied sockets are looked at at least once, even with no time to wait.
    bool polled = false;
    // Each round checks the flags first, lowest index winning, and resets an auto-reset event as
    // it is returned. Otherwise it polls, turns readiness into flags and goes round again, so a
    // socket's activity is returned by the next round's check.
    for (;;) {
        for (DWORD i = 0; i < count; ++i) {
            if (events[i]->set) {
                if (!events[i]->manualReset) detail::ResetEventLocked(events[i]);
                return WSA_WAIT_EVENT_0 + i;
            }
        }
        int waitMs = -1;
        if (timeout != WSA_INFINITE) {
            // Cut to whole milliseconds: 0.6 ms left counts as 0. With a timeout of 0 the first
            // round still polls tied sockets without waiting, and the second returns
            // WSA_WAIT_TIMEOUT.
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0 && polled) return WSA_WAIT_TIMEOUT;
            waitMs = static_cast<int>(std::max<decltype(left)>(left, 0));
        }
        entries.clear();
        ties.clear();
        // The events take entries 0 to count - 1 and the tied sockets follow, so ties[t] belongs
        // to entries[count + t]. With three events of which the first and third are tied, entries
        // 3 and 4 match ties 0 and 1.
        for (DWORD i = 0; i < count; ++i) entries.push_back({events[i]->fd, true, false});
        for (DWORD i = 0; i < count; ++i) {
            std::shared_ptr<SocketObject> object = detail::TiedSocket(table, events[i]);
            if (!object) continue;
            const bool read = object->selectEvents & (FD_READ | FD_ACCEPT | FD_CLOSE);
            const bool write = (object->selectEvents & FD_WRITE) && object->writeArmed;
            if (!read && !write) continue;
            entries.push_back({object->fd, read, write});
            ties.emplace_back(events[i], std::move(object));
        }
        if (waitMs == 0 && ties.empty()) return WSA_WAIT_TIMEOUT;
        polled = true;
        // Holding the mutex here would block WSASetEvent, the very call that may have to end the
        // wait.
        lock.unlock();
        const int ready = native::Poll(entries, waitMs);
        lock.lock();
        if (ready < 0) {
            WSASetLastError(native::ToWinSockError(-ready));
            return WSA_WAIT_FAILED;
        }
        for (size_t t = 0; t < ties.size(); ++t) {
            const native::PollEntry& entry = entries[count + t];
            auto& [event, object] = ties[t];
            // The tie may have changed while the mutex was free; readiness of a socket no longer
            // tied to this event is dropped.
            if (detail::TiedSocket(table, event) != object) continue;
            bool happened = entry.wantRead && (entry.readable || entry.failed);
            if (entry.wantWrite && (entry.writable || entry.failed)) {
                object->writeArmed = false;
                happened = true;
            }
            if (happened) detail::SetEventLocked(event);
        }
    }
}

}  // namespace platsock
