#pragma once
// WinSock event objects and the waits on them. Each event can be tied to a
// socket with WSAEventSelect (see WinSockTcp.h); a wait then also watches that
// socket and sets the event when one of the chosen network events happens.
// Any thread may set, reset or wait on an event.
#include "platwin/WinTypes.h"

namespace platsock {

struct SocketEventObject;
using WSAEVENT = SocketEventObject*;
constexpr WSAEVENT WSA_INVALID_EVENT = nullptr;

constexpr DWORD WSA_MAXIMUM_WAIT_EVENTS = 64;
constexpr DWORD WSA_INFINITE = 0xFFFFFFFF;
constexpr DWORD WSA_WAIT_EVENT_0 = 0;
constexpr DWORD WSA_WAIT_TIMEOUT = 0x102;
constexpr DWORD WSA_WAIT_FAILED = 0xFFFFFFFF;

// Manual-reset and not set, as WinSock makes them. Null on failure.
WSAEVENT WSACreateEvent();
// With the reset mode and the initial state of a Win32 CreateEvent.
WSAEVENT CreateSocketEvent(BOOL manualReset, BOOL initialState);
BOOL WSACloseEvent(WSAEVENT event);
BOOL WSASetEvent(WSAEVENT event);
BOOL WSAResetEvent(WSAEVENT event);

// Waits until one event is set (waitAll must be FALSE) and returns
// WSA_WAIT_EVENT_0 plus the lowest set index; an auto-reset event is reset by
// the wait that it ends. Alertable waits are not supported (the flag is ignored).
DWORD WSAWaitForMultipleEvents(DWORD count, const WSAEVENT* events, BOOL waitAll, DWORD timeout, BOOL alertable);

}  // namespace platsock
