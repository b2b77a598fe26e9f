#pragma once
// What a game server or client handle shares with its thread: the lock, the
// stop event (manual reset, set once the thread is to stop) and, for a client,
// the request event (auto-reset, set whenever a packet is queued). The handle
// and the thread each hold a reference, so either may let go first.
#include <memory>
#include <mutex>

#include "platsock/WinSockEvent.h"
#include "platsock/WinSockTcp.h"
#include "platwin/WinThread.h"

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

// Starts a thread that runs `state->Run()` and then deletes the state. On
// success `thread` takes the new handle (closing the one of an ended thread);
// on failure the state is deleted.
template <class State>
bool StartStateThread(State* state, HANDLE& thread)
{
    const auto run = [](void* argument) -> unsigned {
        auto* owned = static_cast<State*>(argument);
        owned->Run();
        delete owned;
        return 0;
    };
    const uintptr_t started = _beginthreadex(nullptr, 0, run, state, 0, nullptr);
    if (started == 0) {
        delete state;
        return false;
    }
    if (thread) CloseHandle(thread);
    thread = reinterpret_cast<HANDLE>(started);
    return true;
}

// Asks the thread to stop and closes the socket it may be blocked on, then
// lets go of the control and the state.
template <class State>
void StopStateThread(std::shared_ptr<SharedControl>& control, State*& state, platsock::SOCKET State::*blocking)
{
    if (!control) return;
    {
        std::lock_guard lock(control->lock);
        // While the stop event is clear the thread still owns its state.
        if (!control->IsStopping()) {
            platsock::WSASetEvent(control->stop);
            platsock::SOCKET& socket = state->*blocking;
            if (socket != platsock::INVALID_SOCKET) platsock::closesocket(socket);
            socket = platsock::INVALID_SOCKET;
        }
    }
    state = nullptr;
    control.reset();
}

inline bool WaitForThread(HANDLE thread, DWORD milliseconds)
{
    return !thread || WaitForSingleObject(thread, milliseconds) == WAIT_OBJECT_0;
}

}  // namespace quro_ipd::_internal
