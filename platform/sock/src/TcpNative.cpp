/*
 * Wraps the POSIX stream calls so that errno comes back as a negative result, and adds a poll over
 * a list of entries and a mapping to WinSock codes. Sockets are non-blocking from the start: a
 * call that cannot go on returns at once, and PollFor does the waiting.
 */
#include "TcpNative.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace platsock::native {

namespace {

sockaddr_in MakeAddress(uint32_t address, uint16_t port)
{
    sockaddr_in native{};
    native.sin_family = AF_INET;
    native.sin_addr.s_addr = address;
    native.sin_port = port;
    return native;
}

}  // namespace

int OpenStream()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_TCP);
    return fd < 0 ? -errno : fd;
}

int Connect(int fd, uint32_t address, uint16_t port)
{
    const sockaddr_in native = MakeAddress(address, port);
    return ::connect(fd, reinterpret_cast<const sockaddr*>(&native), sizeof native) == 0 ? 0 : -errno;
}

int Listen(int fd, int backlog) { return ::listen(fd, backlog) == 0 ? 0 : -errno; }

int Accept(int fd, uint32_t* address, uint16_t* port)
{
    sockaddr_in native{};
    socklen_t length = sizeof native;
    // Both flags are asked for here because on Linux an accepted socket does not inherit them from
    // the listener.
    const int accepted = ::accept4(fd, reinterpret_cast<sockaddr*>(&native), &length, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (accepted < 0) return -errno;
    *address = native.sin_addr.s_addr;
    *port = native.sin_port;
    return accepted;
}

long Send(int fd, const void* data, size_t size)
{
    // Without MSG_NOSIGNAL, sending on a broken connection would raise SIGPIPE, which by default
    // ends the process; this way it returns -EPIPE.
    const ssize_t sent = ::send(fd, data, size, MSG_DONTWAIT | MSG_NOSIGNAL);
    return sent < 0 ? -errno : sent;
}

long Receive(int fd, void* data, size_t size)
{
    // For a nonzero size, 0 means the peer has finished sending; having no data yet is -EAGAIN.
    const ssize_t received = ::recv(fd, data, size, MSG_DONTWAIT);
    return received < 0 ? -errno : received;
}

int TakeSocketError(int fd)
{
    int error = 0;
    socklen_t length = sizeof error;
    // Reading SO_ERROR also clears it, so a second call would return 0 as if connected.
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) return -errno;
    return error;
}

int PollFor(std::vector<PollEntry>& entries, int timeoutMs)
{
    std::vector<pollfd> native(entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        native[i].fd = entries[i].fd;
        native[i].events = static_cast<short>((entries[i].wantRead ? POLLIN : 0) | (entries[i].wantWrite ? POLLOUT : 0));
    }
    int ready;
    do {
        ready = ::poll(native.data(), native.size(), timeoutMs);
    } while (ready < 0 && errno == EINTR);
    if (ready < 0) return -errno;
    for (size_t i = 0; i < entries.size(); ++i) {
        entries[i].readable = native[i].revents & POLLIN;
        entries[i].writable = native[i].revents & POLLOUT;
        // Poll reports these three whether asked for or not, so an entry that wants nothing can
        // still fail. A closed descriptor shows up here through POLLNVAL and does not fail the
        // whole call.
        entries[i].failed = native[i].revents & (POLLERR | POLLHUP | POLLNVAL);
    }
    return ready;
}

int ToStreamError(int errnoValue)
{
    switch (errnoValue) {
    case EINPROGRESS: return 10036;
    case EALREADY: return 10037;
    case ECONNABORTED: return 10053;
    case EPIPE:
    case ECONNRESET: return 10054;
    case EISCONN: return 10056;
    case ECONNREFUSED: return 10061;
    default: return ToWinSockError(errnoValue);
    }
}

}  // namespace platsock::native
