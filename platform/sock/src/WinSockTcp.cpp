/*
 * Adds the connection calls to the sockets kept in the shared table: connect, listen, accept, send
 * and recv. The descriptors never block, so a blocking stream call is built as a loop that tries,
 * waits in WaitFor and tries again. WaitFor gives up the table's mutex, so after it each call
 * looks its handle up again before touching the descriptor. The connecting, listening and
 * writeArmed flags, guarded by that mutex, carry state from one call to the next.
 */
#include <cstring>

#include "NativeSocket.h"
#include "SocketEvent.h"
#include "platsock/WinSockStartup.h"
#include "platsock/WinSockTcp.h"

namespace platsock {

using detail::Failed;
using detail::SocketObject;
using detail::SocketTable;

namespace {

// A refusal reads as a reset on a datagram socket, as a refusal on a stream.
int FailedNative(long result, const SocketObject& object)
{
    return Failed(native::ToWinSockError(static_cast<int>(-result), !object.stream));
}

// Waits, without the table's mutex, until the socket can read or write.
void WaitFor(std::unique_lock<std::mutex>& lock, int fd, bool write)
{
    std::vector<native::PollEntry> entry{{fd, !write, write}};
    // Held through an endless poll, the mutex would stall the other threads' socket calls,
    // including the one that might end this wait. The caller must therefore treat what it read
    // earlier as out of date.
    lock.unlock();
    native::Poll(entry, -1);
    lock.lock();
}

// Checks a send's or receive's arguments and finds its connected socket, with
// `lock` then holding the table's mutex; null, the error set, otherwise.
std::shared_ptr<SocketObject> FindConnected(SOCKET s, const char* data, int length, int flags,
                                            std::unique_lock<std::mutex>* lock)
{
    // The comma sets the error and then yields the null pointer.
    if (flags != 0) return Failed(WSAEOPNOTSUPP), nullptr;
    if (length < 0 || (length > 0 && !data)) return Failed(WSAEFAULT), nullptr;
    SocketTable& table = SocketTable::Get();
    *lock = std::unique_lock(table.GetMutex());
    std::shared_ptr<SocketObject> object = table.Find(s);
    if (!object) return Failed(WSAENOTSOCK), nullptr;
    // A listening socket carries no data itself; data moves on the sockets accept returns.
    if (object->reports || object->listening) return Failed(WSAENOTCONN), nullptr;
    return object;
}

}  // namespace

int connect(SOCKET s, const SOCKADDR* name, int nameLength)
{
    if (!name || nameLength < static_cast<int>(sizeof(SOCKADDR_IN))) return Failed(WSAEFAULT);
    SOCKADDR_IN peer;
    std::memcpy(&peer, name, sizeof peer);
    if (peer.sin_family != AF_INET) return Failed(WSAEAFNOSUPPORT);
    SocketTable& table = SocketTable::Get();
    std::unique_lock lock(table.GetMutex());
    std::shared_ptr<SocketObject> object = table.Find(s);
    if (!object) return Failed(WSAENOTSOCK);
    if (object->reports || object->listening) return Failed(WSAEINVAL);
    // A non-blocking connect returned earlier and its end hasn't been collected yet.
    if (object->connecting) return Failed(WSAEALREADY);
    const int result = native::Connect(object->fd, peer.sin_addr.s_addr, peer.sin_port);
    if (result == 0) return 0;
    // Any failure other than a stream's connection under way is final. A datagram connect has no
    // handshake to wait for.
    if (result != -EINPROGRESS || !object->stream) return FailedNative(result, *object);
    object->connecting = true;
    if (!object->blocking) return Failed(WSAEWOULDBLOCK);
    WaitFor(lock, object->fd, true);
    // Compares objects rather than testing for null: the socket may have been closed during the
    // wait and its number given to a new one.
    if (table.Find(s) != object) return Failed(WSAENOTSOCK);
    // A select on another thread may have seen the end first.
    if (!object->connecting) return 0;
    object->connecting = false;
    // Becoming writable says that the attempt ended, not that it succeeded; the socket's pending
    // error tells which.
    const int error = native::TakeSocketError(object->fd);
    // Takes either sign, so a failed query and a failed connection both reach the mapping as a
    // positive errno.
    return error == 0 ? 0 : Failed(native::ToWinSockError(error < 0 ? -error : error));
}

int listen(SOCKET s, int backlog)
{
    SocketTable& table = SocketTable::Get();
    std::lock_guard lock(table.GetMutex());
    std::shared_ptr<SocketObject> object = table.Find(s);
    if (!object) return Failed(WSAENOTSOCK);
    if (!object->stream) return Failed(WSAEOPNOTSUPP);
    if (!object->bound) return Failed(WSAEINVAL);
    // A negative backlog is passed on as 0.
    if (const int result = native::Listen(object->fd, backlog < 0 ? 0 : backlog); result < 0) return FailedNative(result, *object);
    object->listening = true;
    return 0;
}

SOCKET accept(SOCKET s, SOCKADDR* address, int* addressLength)
{
    // Checked before accepting, so a bad buffer can't cost the caller a connection already taken
    // off the queue.
    if (address && (!addressLength || *addressLength < static_cast<int>(sizeof(SOCKADDR_IN)))) {
        WSASetLastError(WSAEFAULT);
        return INVALID_SOCKET;
    }
    SocketTable& table = SocketTable::Get();
    std::unique_lock lock(table.GetMutex());
    std::shared_ptr<SocketObject> listening = table.Find(s);
    if (!listening || !listening->listening) {
        WSASetLastError(listening ? WSAEINVAL : WSAENOTSOCK);
        return INVALID_SOCKET;
    }
    for (;;) {
        uint32_t peerAddress = 0;
        uint16_t peerPort = 0;
        const int fd = native::Accept(listening->fd, &peerAddress, &peerPort);
        // In non-blocking mode -EAGAIN falls through to the error return below instead of waiting.
        if (fd == -EAGAIN && listening->blocking) {
            WaitFor(lock, listening->fd, false);
            if (table.Find(s) != listening) {
                WSASetLastError(WSAEINTR);
                return INVALID_SOCKET;
            }
            // Another thread may have taken the connection first, so being readable only means it
            // is worth trying again.
            continue;
        }
        if (fd < 0) {
            WSASetLastError(native::ToWinSockError(-fd));
            return INVALID_SOCKET;
        }
        auto object = std::make_shared<SocketObject>();
        object->fd = fd;
        object->stream = true;
        // The system has already given the new socket its local address, so getsockname must work
        // and bind must be refused. The new socket starts with SocketObject's own default mode;
        // the listening socket's isn't carried over.
        object->bound = true;
        object->boundAddress = listening->boundAddress;
        table.Insert(object);
        if (address) {
            SOCKADDR_IN peer{};
            peer.sin_family = AF_INET;
            peer.sin_addr.s_addr = peerAddress;
            peer.sin_port = peerPort;
            std::memcpy(address, &peer, sizeof peer);
            *addressLength = sizeof peer;
        }
        return static_cast<SOCKET>(fd);
    }
}

// Sends on a connected socket. A blocking stream keeps going until the whole length is handed
// over; the other sockets return after one successful native send, possibly with less.
int send(SOCKET s, const char* data, int length, int flags)
{
    std::unique_lock<std::mutex> lock;
    const std::shared_ptr<SocketObject> object = FindConnected(s, data, length, flags, &lock);
    if (!object) return SOCKET_ERROR;
    SocketTable& table = SocketTable::Get();
    const size_t size = static_cast<size_t>(length);
    size_t sent = 0;
    for (;;) {
        // Continues after what has gone: with 10 bytes to send and 4 accepted, the next try passes
        // data + 4 and 6 bytes.
        const long result = native::Send(object->fd, data + sent, size - sent);
        if (result >= 0) {
            sent += static_cast<size_t>(result);
            if (!object->stream || !object->blocking || sent == size) return static_cast<int>(sent);
            continue;
        }
        if (result != -EAGAIN) return FailedNative(result, *object);
        if (!object->stream || !object->blocking) {
            // FD_WRITE is due again once the socket can send.
            object->writeArmed = true;
            // A partial count can arise here only if another thread made the socket non-blocking
            // during an earlier wait.
            return sent > 0 ? static_cast<int>(sent) : Failed(WSAEWOULDBLOCK);
        }
        WaitFor(lock, object->fd, true);
        if (table.Find(s) != object) return Failed(WSAENOTSOCK);
    }
}

// Returns as soon as some data is there, even less than the length asked for, so callers that need
// a full record must loop. Only an empty blocking stream waits.
int recv(SOCKET s, char* data, int length, int flags)
{
    std::unique_lock<std::mutex> lock;
    const std::shared_ptr<SocketObject> object = FindConnected(s, data, length, flags, &lock);
    if (!object) return SOCKET_ERROR;
    SocketTable& table = SocketTable::Get();
    for (;;) {
        const long result = native::Receive(object->fd, data, static_cast<size_t>(length));
        // On a stream, 0 for a non-zero length means the peer has finished sending.
        if (result >= 0) return static_cast<int>(result);
        if (result != -EAGAIN) return FailedNative(result, *object);
        if (!object->stream || !object->blocking) return Failed(WSAEWOULDBLOCK);
        WaitFor(lock, object->fd, false);
        if (table.Find(s) != object) return Failed(WSAENOTSOCK);
    }
}

}  // namespace platsock
