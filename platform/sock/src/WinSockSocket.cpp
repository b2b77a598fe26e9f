/*
 * Presents Winsock's socket calls over non-blocking native descriptors held in one shared
 * SocketTable. The calls check their arguments, then take the table's mutex, look the handle up
 * and act on the descriptor under that lock. Sends and receives are packed into an Operation:
 * overlapped ones go through Start and may finish later, plain ones go through Now and never wait,
 * and batches go through DatagramBatch. Failures come back as SOCKET_ERROR, INVALID_SOCKET, FALSE
 * or null, with the reason left in the last error.
 */
#include "platsock/WinSockSocket.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>

#include "NativeSocket.h"
#include "SocketTable.h"
#include "platsock/WinSockStartup.h"
#include "platwin/WinSync.h"

namespace platsock {

using detail::Failed;
using detail::Operation;
using detail::SocketObject;
using detail::SocketTable;

namespace {

// Native calls return a negated errno, so the sign is turned back before the code is mapped.
int FailedNative(int result) { return Failed(native::ToWinSockError(-result)); }

// Copies an IPv4 address and port out of the caller's structure, both still in network byte order.
// On failure the last error is set and the outputs are left unwritten, so callers return
// SOCKET_ERROR without setting an error of their own.
bool ReadAddress(const SOCKADDR* name, int length, uint32_t* address, uint16_t* port)
{
    if (!name || length < static_cast<int>(sizeof(SOCKADDR_IN))) {
        WSASetLastError(WSAEFAULT);
        return false;
    }
    SOCKADDR_IN in;
    // The copy avoids reading the caller's bytes through a pointer of another type.
    std::memcpy(&in, name, sizeof in);
    if (in.sin_family != AF_INET) {
        WSASetLastError(WSAEAFNOSUPPORT);
        return false;
    }
    *address = in.sin_addr.s_addr;
    *port = in.sin_port;
    return true;
}

// Starts an overlapped send or receive on the socket; what finishes at once
// gives its byte count, the rest reads as pending.
int Start(SOCKET s, Operation operation, DWORD* bytes)
{
    SocketTable& table = SocketTable::Get();
    std::lock_guard lock(table.GetMutex());
    // The lookup and the start share one lock, so a close on another thread can't slip between
    // them. The operation then holds its own reference to the socket.
    operation.socket = table.Find(s);
    if (!operation.socket) return Failed(WSAENOTSOCK);
    const std::optional<detail::Outcome> outcome = table.Start(std::move(operation));
    // Pending is returned as an error, as Winsock callers expect, though the operation is under
    // way. The byte count is left alone here and is later read through WSAGetOverlappedResult.
    if (!outcome) return Failed(WSA_IO_PENDING);
    if (outcome->status != 0) return Failed(outcome->status);
    if (bytes) *bytes = outcome->bytes;
    return 0;
}

// A plain send or receive: what the socket can do at once.
int Now(SOCKET s, Operation operation)
{
    SocketTable& table = SocketTable::Get();
    std::lock_guard lock(table.GetMutex());
    operation.socket = table.Find(s);
    if (!operation.socket) return Failed(WSAENOTSOCK);
    // No outcome means the socket had nothing to give or no room to take. Unlike Start, the
    // operation isn't queued but dropped when this function returns.
    const std::optional<detail::Outcome> outcome = table.Attempt(operation);
    if (!outcome) {
        // Reports left on the error queue would keep a waiter on the socket
        // awake: nothing else reads them while no operation is pending.
        if (!operation.send && !operation.socket->reports) table.DrainErrors(operation.socket->fd);
        return Failed(WSAEWOULDBLOCK);
    }
    if (outcome->status != 0) return Failed(outcome->status);
    return static_cast<int>(outcome->bytes);
}

// Checks a batch call's arguments and finds its datagram socket; the call runs
// under the table's lock with the socket's descriptor and the datagram slots
// for as many of the caller's datagrams as one batch moves.
template <typename Call>
int DatagramBatch(SOCKET s, const DatagramBuffer* datagrams, int count, Call call)
{
    // Runs before the lookup, so a count of zero fails with WSAEINVAL even on a bad handle.
    if (count <= 0 || !datagrams) return Failed(WSAEINVAL);
    SocketTable& table = SocketTable::Get();
    std::lock_guard lock(table.GetMutex());
    const std::shared_ptr<SocketObject> socket = table.Find(s);
    if (!socket) return Failed(WSAENOTSOCK);
    // Streams have no datagram boundaries and report sockets no native datagrams, so both are
    // refused.
    if (socket->stream || socket->reports) return Failed(WSAEOPNOTSUPP);
    native::DatagramSlot slots[64];
    // A batch moves at most 64 datagrams: a count of 100 is cut to 64, and the caller learns from
    // the return value how many went through and calls again for the rest.
    const size_t wanted = std::min<size_t>(static_cast<size_t>(count), std::size(slots));
    return call(table, socket->fd, slots, wanted);
}

}  // namespace

// Opens the native descriptor that fits the type and protocol and enters it in the table. The
// descriptor's number is the handle the caller gets. The last argument, the flags, is ignored:
// sockets made here take both overlapped and plain calls.
SOCKET WSASocketA(int family, int type, int protocol, void* protocolInfo, unsigned group, DWORD)
{
    if (protocolInfo || group != 0) {
        WSASetLastError(WSAEINVAL);
        return INVALID_SOCKET;
    }
    if (family != AF_INET) {
        WSASetLastError(WSAEAFNOSUPPORT);
        return INVALID_SOCKET;
    }
    auto object = std::make_shared<SocketObject>();
    if (type == SOCK_DGRAM && (protocol == 0 || protocol == IPPROTO_UDP)) {
        object->fd = native::OpenDatagram();
    } else if (type == SOCK_STREAM && (protocol == 0 || protocol == IPPROTO_TCP)) {
        object->stream = true;
        object->fd = native::OpenStream();
    } else if (type == SOCK_RAW && protocol == IPPROTO_ICMP) {
        // This flag makes the later calls skip the native bind, name and option calls, and refuse
        // shutdown and batches.
        object->reports = true;
        object->fd = native::OpenCounter();
    } else {
        // A known type with the wrong protocol, such as SOCK_STREAM with IPPROTO_UDP, blames the
        // protocol; an unknown type blames the type.
        WSASetLastError(type == SOCK_DGRAM || type == SOCK_RAW || type == SOCK_STREAM ? WSAEPROTONOSUPPORT
                                                                                      : WSAESOCKTNOSUPPORT);
        return INVALID_SOCKET;
    }
    // A failed open leaves its negated errno in fd. The object hasn't been entered in the table
    // yet, so it simply goes away.
    if (object->fd < 0) {
        WSASetLastError(native::ToWinSockError(-object->fd));
        return INVALID_SOCKET;
    }
    SocketTable& table = SocketTable::Get();
    std::lock_guard lock(table.GetMutex());
    table.Insert(object);
    return static_cast<SOCKET>(object->fd);
}

SOCKET socket(int family, int type, int protocol)
{
    return WSASocketA(family, type, protocol, nullptr, 0, WSA_FLAG_OVERLAPPED);
}

// Gives the socket its local address, once: a second bind fails with WSAEINVAL. A failed native
// bind leaves the socket unbound, so the caller may try another address.
int bind(SOCKET s, const SOCKADDR* name, int nameLength)
{
    uint32_t address;
    uint16_t port;
    if (!ReadAddress(name, nameLength, &address, &port)) return SOCKET_ERROR;
    SocketTable& table = SocketTable::Get();
    std::lock_guard lock(table.GetMutex());
    std::shared_ptr<SocketObject> object = table.Find(s);
    if (!object) return Failed(WSAENOTSOCK);
    if (object->bound) return Failed(WSAEINVAL);
    if (!object->reports)
        if (const int result = native::Bind(object->fd, address, port); result < 0) return FailedNative(result);
    object->bound = true;
    // Kept for getsockname, which has no native name to ask for on a report socket, and for the
    // sockets that accept makes from this one.
    object->boundAddress = address;
    return 0;
}

int getsockname(SOCKET s, SOCKADDR* name, int* nameLength)
{
    if (!name || !nameLength || *nameLength < static_cast<int>(sizeof(SOCKADDR_IN))) return Failed(WSAEFAULT);
    SocketTable& table = SocketTable::Get();
    std::lock_guard lock(table.GetMutex());
    std::shared_ptr<SocketObject> object = table.Find(s);
    if (!object) return Failed(WSAENOTSOCK);
    // A socket that was never bound has no name to give, so this fails rather than returning
    // zeros.
    if (!object->bound) return Failed(WSAEINVAL);
    SOCKADDR_IN in{};
    in.sin_family = AF_INET;
    in.sin_addr.s_addr = object->boundAddress;
    // Replaces the recorded address with the system's and fills in the port. After a bind to port
    // 0 this is how the caller learns the chosen port; a report socket keeps the recorded address
    // and port 0.
    if (!object->reports)
        if (const int result = native::LocalName(object->fd, &in.sin_addr.s_addr, &in.sin_port); result < 0)
            return FailedNative(result);
    std::memcpy(name, &in, sizeof in);
    *nameLength = sizeof in;
    return 0;
}

int setsockopt(SOCKET s, int level, int name, const char* value, int valueLength)
{
    if (!value || valueLength < static_cast<int>(sizeof(int))) return Failed(WSAEFAULT);
    int number;
    // Takes the first sizeof(int) bytes and ignores the rest of a longer value. The copy also
    // allows an unaligned pointer.
    std::memcpy(&number, value, sizeof number);
    native::Option option;
    // Options are translated before the handle is looked up, so an unknown one gives
    // WSAENOPROTOOPT whatever the socket is.
    if (level == SOL_SOCKET && name == SO_SNDBUF) option = native::Option::SendBuffer;
    else if (level == SOL_SOCKET && name == SO_RCVBUF) option = native::Option::ReceiveBuffer;
    else if (level == SOL_SOCKET && name == SO_BROADCAST) option = native::Option::Broadcast;
    else if (level == SOL_SOCKET && name == SO_REUSEADDR) option = native::Option::ReuseAddress;
    else if (level == SOL_SOCKET && name == SO_DEBUG) option = native::Option::Debug;
    else if (level == IPPROTO_TCP && name == TCP_NODELAY) option = native::Option::NoDelay;
    else return Failed(WSAENOPROTOOPT);
    SocketTable& table = SocketTable::Get();
    std::lock_guard lock(table.GetMutex());
    std::shared_ptr<SocketObject> object = table.Find(s);
    if (!object) return Failed(WSAENOTSOCK);
    // A report socket has no system socket under it: its buffers are the layer's.
    if (object->reports) return option == native::Option::NoDelay ? Failed(WSAENOPROTOOPT) : 0;
    if (const int result = native::SetOption(object->fd, option, number); result < 0) return FailedNative(result);
    return 0;
}

int ioctlsocket(SOCKET s, long command, ULONG* argument)
{
    if (command != FIONBIO) return Failed(WSAEINVAL);
    if (!argument) return Failed(WSAEFAULT);
    SocketTable& table = SocketTable::Get();
    std::lock_guard lock(table.GetMutex());
    // Every socket is non-blocking underneath. Datagram calls never wait, so
    // either mode is accepted as it is; stream calls wait in blocking mode.
    std::shared_ptr<SocketObject> object = table.Find(s);
    if (!object) return Failed(WSAENOTSOCK);
    // Zero asks for blocking mode, any other value for non-blocking. The flag is read under the
    // same mutex by the stream calls, which look at it again after each wait.
    object->blocking = *argument == 0;
    return 0;
}

int shutdown(SOCKET s, int how)
{
    if (how < SD_RECEIVE || how > SD_BOTH) return Failed(WSAEINVAL);
    SocketTable& table = SocketTable::Get();
    std::lock_guard lock(table.GetMutex());
    std::shared_ptr<SocketObject> object = table.Find(s);
    if (!object) return Failed(WSAENOTSOCK);
    // With no connection behind it, a report socket answers as an unconnected one does.
    if (object->reports) return Failed(WSAENOTCONN);
    if (const int result = native::Shutdown(object->fd, how); result < 0) return FailedNative(result);
    return 0;
}

int closesocket(SOCKET s)
{
    SocketTable& table = SocketTable::Get();
    std::lock_guard lock(table.GetMutex());
    // The entry leaves the table before the descriptor is closed, because the system may give the
    // same number to a new socket at once, and that socket's entry must not meet the old one. A
    // second close finds nothing and gives WSAENOTSOCK.
    std::shared_ptr<SocketObject> object = table.Remove(s);
    if (!object) return Failed(WSAENOTSOCK);
    native::Close(object->fd);
    return 0;
}

int WSASendTo(SOCKET s, WSABUF* buffers, DWORD bufferCount, DWORD* bytesSent, DWORD, const SOCKADDR* to,
              int toLength, WSAOVERLAPPED* overlapped, LPWSAOVERLAPPED_COMPLETION_ROUTINE completion)
{
    // Completion routines aren't supported, and the overlapped structure is required; plain sends
    // go through sendto. A null buffer array is fine when the count is zero.
    if (completion || !overlapped || (bufferCount > 0 && !buffers)) return Failed(WSAEINVAL);
    Operation operation;
    operation.send = true;
    operation.overlapped = overlapped;
    if (!ReadAddress(to, toLength, &operation.address, &operation.port)) return SOCKET_ERROR;
    // Copies the descriptors, not the bytes they point to. The caller's array may go out of scope
    // after the call, but the data and the overlapped structure must stay valid until the
    // operation ends.
    operation.buffers.assign(buffers, buffers + bufferCount);
    return Start(s, std::move(operation), bytesSent);
}

int WSARecvFrom(SOCKET s, WSABUF* buffers, DWORD bufferCount, DWORD* bytesReceived, DWORD* flags, SOCKADDR* from,
                int* fromLength, WSAOVERLAPPED* overlapped, LPWSAOVERLAPPED_COMPLETION_ROUTINE completion)
{
    if (completion || !overlapped || (bufferCount > 0 && !buffers)) return Failed(WSAEINVAL);
    // Receive flags such as peeking aren't supported; a null pointer counts as no flags.
    if (flags && *flags != 0) return Failed(WSAEOPNOTSUPP);
    Operation operation;
    operation.send = false;
    operation.overlapped = overlapped;
    operation.buffers.assign(buffers, buffers + bufferCount);
    // Both are kept as pointers, so a pending receive needs them alive until it completes, like
    // the buffers.
    operation.from = from;
    operation.fromLength = fromLength;
    return Start(s, std::move(operation), bytesReceived);
}

// Reads an operation's result from its overlapped structure; the socket argument isn't used, so
// this still works after the socket was closed. Internal holds the status and InternalHigh the
// byte count, both read under the table's mutex.
BOOL WSAGetOverlappedResult(SOCKET, WSAOVERLAPPED* overlapped, DWORD* transferred, BOOL wait, DWORD* flags)
{
    if (!overlapped || !transferred) {
        WSASetLastError(WSAEFAULT);
        return FALSE;
    }
    std::mutex& mutex = SocketTable::Get().GetMutex();
    std::unique_lock lock(mutex);
    while (overlapped->Internal == static_cast<uintptr_t>(WSA_IO_PENDING)) {
        // Without an event there is nothing to wait on, so even a waiting caller is told the
        // operation is incomplete.
        if (!wait || !overlapped->hEvent) {
            WSASetLastError(WSA_IO_INCOMPLETE);
            return FALSE;
        }
        // The mutex is released for the wait, since other socket calls need it. The status is
        // tested again afterwards, because a set event alone doesn't prove that this operation
        // ended.
        lock.unlock();
        WaitForSingleObject(overlapped->hEvent, INFINITE);
        lock.lock();
    }
    if (flags) *flags = 0;
    *transferred = static_cast<DWORD>(overlapped->InternalHigh);
    // Tested after the count is stored, so a failed operation still gives its bytes: a 10-byte
    // datagram received into 4 bytes returns FALSE with a count of 4.
    if (overlapped->Internal != 0) {
        WSASetLastError(static_cast<int>(overlapped->Internal));
        return FALSE;
    }
    return TRUE;
}

int sendto(SOCKET s, const char* data, int length, int flags, const SOCKADDR* to, int toLength)
{
    if (flags != 0 || length < 0 || (length > 0 && !data)) return Failed(WSAEINVAL);
    Operation operation;
    operation.send = true;
    operation.overlapped = nullptr;
    if (!ReadAddress(to, toLength, &operation.address, &operation.port)) return SOCKET_ERROR;
    // The cast fits WSABUF's non-const pointer; the same structure serves sends and receives.
    operation.buffers.push_back({static_cast<ULONG>(length), const_cast<char*>(data)});
    return Now(s, std::move(operation));
}

int recvfrom(SOCKET s, char* data, int length, int flags, SOCKADDR* from, int* fromLength)
{
    if (flags != 0 || length < 0 || (length > 0 && !data)) return Failed(WSAEINVAL);
    Operation operation;
    operation.send = false;
    operation.overlapped = nullptr;
    operation.buffers.push_back({static_cast<ULONG>(length), data});
    operation.from = from;
    operation.fromLength = fromLength;
    return Now(s, std::move(operation));
}

// Receives up to 64 waiting datagrams with one native call and returns how many came. Entries past
// that number are left as they were, and a cut datagram is marked in its own status without
// failing the batch.
int recvbatch(SOCKET s, DatagramBuffer* datagrams, int count)
{
    return DatagramBatch(s, datagrams, count, [datagrams](SocketTable& table, int fd, native::DatagramSlot* slots,
                                                          size_t wanted) {
        for (size_t i = 0; i < wanted; ++i)
            slots[i] = {datagrams[i].data, static_cast<size_t>(std::max(datagrams[i].size, 0)), 0, 0, 0};
        const long received = native::ReceiveBatch(fd, slots, wanted);
        // An empty socket is an ordinary answer here, so it is told apart from the real errors
        // below.
        if (received == -EAGAIN) {
            // As for a plain receive: reports left on the error queue would
            // keep a waiter on the socket awake.
            table.DrainErrors(fd);
            return Failed(WSAEWOULDBLOCK);
        }
        if (received < 0) {
            table.DrainErrors(fd);
            return Failed(native::ToWinSockError(static_cast<int>(-received), true));
        }
        for (long i = 0; i < received; ++i) {
            DatagramBuffer& datagram = datagrams[i];
            // The slot's whole length is compared with its room: 19 bytes arriving for an 8-byte
            // buffer give received 8 and WSAEMSGSIZE, while exactly 8 bytes give status 0.
            const bool cut = slots[i].whole > slots[i].size;
            datagram.received = static_cast<int>(std::min(slots[i].whole, slots[i].size));
            datagram.status = cut ? WSAEMSGSIZE : 0;
            datagram.from = {};
            datagram.from.sin_family = AF_INET;
            datagram.from.sin_port = slots[i].port;
            datagram.from.sin_addr.s_addr = slots[i].address;
        }
        return static_cast<int>(received);
    });
}

// Sends up to 64 datagrams, each to the address in its own `from` field. The result may be lower
// than the count, and the caller sends the rest again.
int sendbatch(SOCKET s, const DatagramBuffer* datagrams, int count)
{
    return DatagramBatch(s, datagrams, count, [datagrams](SocketTable& table, int fd, native::DatagramSlot* slots,
                                                          size_t wanted) {
        for (size_t i = 0; i < wanted; ++i) {
            // The slots are filled before anything is sent, so one bad address among them fails
            // the call with no datagram gone.
            if (datagrams[i].from.sin_family != AF_INET) return Failed(WSAEAFNOSUPPORT);
            slots[i] = {datagrams[i].data, static_cast<size_t>(std::max(datagrams[i].size, 0)), 0,
                        datagrams[i].from.sin_addr.s_addr, datagrams[i].from.sin_port};
        }
        long sent = native::SendBatch(fd, slots, wanted);
        if (sent == -ECONNREFUSED) {
            // As for a plain send: the refusal belongs to an earlier datagram.
            table.DrainErrors(fd);
            // Tried once more, now that the old error is cleared. A second refusal isn't retried
            // and falls through to the error return below.
            sent = native::SendBatch(fd, slots, wanted);
        }
        if (sent == -EAGAIN) return Failed(WSAEWOULDBLOCK);
        if (sent < 0) return Failed(native::ToWinSockError(static_cast<int>(-sent), true));
        return static_cast<int>(sent);
    });
}

// Makes a handle that can be waited on for the socket's descriptor, or returns null for an unknown
// socket. It is separate from the socket and is released with CloseHandle.
HANDLE CreateSocketWaitHandle(SOCKET s)
{
    SocketTable& table = SocketTable::Get();
    std::lock_guard lock(table.GetMutex());
    const std::shared_ptr<SocketObject> object = table.Find(s);
    if (!object) {
        WSASetLastError(WSAENOTSOCK);
        return nullptr;
    }
    return CreateDescriptorHandle(object->fd);
}

}  // namespace platsock
