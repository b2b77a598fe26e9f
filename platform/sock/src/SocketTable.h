#pragma once
// The open sockets of the process and their pending overlapped operations. One
// mutex guards both; the I/O thread completes pending operations as their
// sockets become ready.
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

#include "platsock/WinSockEvent.h"
#include "platsock/WinSockSocket.h"
#include "platsock/WinSockStartup.h"

namespace platsock::detail {

// A failed call's answer: the thread's last error set, SOCKET_ERROR returned.
inline int Failed(int error)
{
    WSASetLastError(error);
    return SOCKET_ERROR;
}

struct SocketObject {
    int fd = -1;
    // A report socket stands for a raw ICMP socket: its descriptor is a counter
    // that polls readable while reports are queued.
    bool reports = false;
    bool bound = false;
    uint32_t boundAddress = 0;
    struct Report {
        std::vector<uint8_t> bytes;
        uint32_t offender;
    };
    std::deque<Report> queued;
    // Stream sockets (WinSockTcp.h). Blocking is the mode the caller chose:
    // the layer does the waiting itself.
    bool stream = false;
    bool blocking = true;
    bool listening = false;
    bool connecting = false;
    // The event WSAEventSelect tied to the socket, the network events chosen,
    // and whether FD_WRITE is due when the socket can send.
    WSAEVENT selectEvent = nullptr;
    long selectEvents = 0;
    bool writeArmed = false;
};

struct Operation {
    std::shared_ptr<SocketObject> socket;
    bool send;
    WSAOVERLAPPED* overlapped;
    std::vector<WSABUF> buffers;
    uint32_t address = 0;
    uint16_t port = 0;
    SOCKADDR* from = nullptr;
    int* fromLength = nullptr;
};

struct Outcome {
    int status;
    uint32_t bytes;
};

class SocketTable {
public:
    static SocketTable& Get();

    std::mutex& GetMutex() { return m_mutex; }
    // The caller holds the mutex for all of these.
    std::shared_ptr<SocketObject> Find(SOCKET s) const;
    void Insert(const std::shared_ptr<SocketObject>& object);
    // Removes the socket and aborts its pending operations.
    std::shared_ptr<SocketObject> Remove(SOCKET s);
    // Tries the operation at once; when it would block it stays pending and the
    // I/O thread finishes it. The outcome is stored in the record either way.
    std::optional<Outcome> Start(Operation operation);
    // Tries the operation once, without a record; none when it would block.
    std::optional<Outcome> Attempt(Operation& operation);
    // Hands the ICMP reports queued on the socket to the report sockets.
    void DrainErrors(int fd);

private:
    SocketTable() = default;
    std::optional<Outcome> AttemptReceive(Operation& operation);
    std::optional<Outcome> AttemptSend(Operation& operation);
    static void Complete(Operation& operation, Outcome outcome);
    void Deliver(const uint8_t* report, size_t size, uint32_t offender);
    void EnsureThread();
    void Wake();
    void Run();

    mutable std::mutex m_mutex;
    std::unordered_map<SOCKET, std::shared_ptr<SocketObject>> m_sockets;
    std::vector<Operation> m_pending;
    int m_wakeFd = -1;
    bool m_threadStarted = false;
};

}  // namespace platsock::detail
