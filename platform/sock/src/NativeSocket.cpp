/*
 * Thin wrappers over Linux sockets, eventfd counters, poll and the interface list, in plain
 * integers so that no system type reaches the caller. Descriptors are opened non-blocking, so a
 * call that cannot go on fails at once and Poll does the waiting. Failures come back as negative
 * errno values; ToWinSockError matches positive ones, so the sign must be dropped first. Addresses
 * and ports pass through in network byte order. No state is kept between calls: what a socket
 * still has to tell stays in the kernel until TakeSocketError or DrainErrors collects it.
 */
#include "NativeSocket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <linux/errqueue.h>
#include <net/if.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platsock::native {

namespace {

sockaddr_in MakeAddress(uint32_t address, uint16_t port)
{
    // Zeroing also clears the padding bytes behind the address.
    sockaddr_in native{};
    native.sin_family = AF_INET;
    native.sin_addr.s_addr = address;
    native.sin_port = port;
    return native;
}

// Must run directly after the failed call, since another system call in between could overwrite
// errno.
int Fail() { return -errno; }

// memcpy because a header field may lie at an unaligned address; the bytes are stored as they are,
// already in network order.
void Put16(uint8_t* at, uint16_t networkOrder) { std::memcpy(at, &networkOrder, 2); }
void Put32(uint8_t* at, uint32_t networkOrder) { std::memcpy(at, &networkOrder, 4); }

// A 20-byte IPv4 header without options; addresses in network order.
void PutIpHeader(uint8_t* at, uint16_t totalLength, uint8_t protocol, uint32_t source, uint32_t destination)
{
    std::memset(at, 0, 20);
    // Version 4 in the high half, and in the low half a header length of five 32-bit words, which
    // makes the 20 bytes.
    at[0] = 0x45;
    // The length is the one argument in host order, so it alone is swapped here. The header
    // checksum stays zero.
    Put16(at + 2, htons(totalLength));
    at[8] = 64;
    at[9] = protocol;
    Put32(at + 12, source);
    Put32(at + 16, destination);
}

}  // namespace

int OpenDatagram()
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_UDP);
    if (fd < 0) return Fail();
    // Unreachable ports are reported through the error queue, which the layer
    // turns into ICMP reports.
    const int on = 1;
    ::setsockopt(fd, IPPROTO_IP, IP_RECVERR, &on, sizeof on);
    return fd;
}

int OpenStream()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_TCP);
    return fd < 0 ? Fail() : fd;
}

// An eventfd polls as readable while its count is above zero, so a thread inside Poll can be woken
// through it like through a socket.
int OpenCounter()
{
    const int fd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    return fd < 0 ? Fail() : fd;
}

void RaiseCounter(int fd)
{
    // eventfd takes exactly 8 bytes and adds them to the count. Raises before a clear merge into
    // one wake-up; if the count were full the write would fail, but the descriptor is readable
    // then anyway.
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(fd, &one, sizeof one);
}

void ClearCounter(int fd)
{
    uint64_t value;
    // One read takes the whole count and sets it to zero, however many raises came before. On a
    // zero count it fails at once instead of blocking.
    [[maybe_unused]] const ssize_t read = ::read(fd, &value, sizeof value);
}

// Linux releases the descriptor even when close is interrupted, so a failure must not be retried:
// the number may already belong to another file.
int Close(int fd) { return ::close(fd) == 0 ? 0 : Fail(); }

int Bind(int fd, uint32_t address, uint16_t port)
{
    const sockaddr_in native = MakeAddress(address, port);
    return ::bind(fd, reinterpret_cast<const sockaddr*>(&native), sizeof native) == 0 ? 0 : Fail();
}

// The outputs are written only on success. DrainErrors relies on this: its zeros then stand for an
// unknown address and port.
int LocalName(int fd, uint32_t* address, uint16_t* port)
{
    sockaddr_in native{};
    socklen_t length = sizeof native;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&native), &length) != 0) return Fail();
    *address = native.sin_addr.s_addr;
    *port = native.sin_port;
    return 0;
}

int SetOption(int fd, Option option, int value)
{
    int level = SOL_SOCKET;
    int name = 0;
    switch (option) {
    case Option::SendBuffer: name = SO_SNDBUF; break;
    case Option::ReceiveBuffer: name = SO_RCVBUF; break;
    case Option::Broadcast: name = SO_BROADCAST; break;
    case Option::ReuseAddress: name = SO_REUSEADDR; break;
    case Option::Debug: name = SO_DEBUG; break;
    // The only option at the TCP level; the others keep SOL_SOCKET from above.
    case Option::NoDelay:
        level = IPPROTO_TCP;
        name = TCP_NODELAY;
        break;
    }
    return ::setsockopt(fd, level, name, &value, sizeof value) == 0 ? 0 : Fail();
}

int Shutdown(int fd, int how)
{
    // 0 ends receiving and 1 ends sending; any other value ends both.
    const int native = how == 0 ? SHUT_RD : how == 1 ? SHUT_WR : SHUT_RDWR;
    return ::shutdown(fd, native) == 0 ? 0 : Fail();
}

// On a non-blocking stream the usual answer is -EINPROGRESS, not 0. The outcome is known once Poll
// reports the socket writable, and TakeSocketError then tells success from failure.
int Connect(int fd, uint32_t address, uint16_t port)
{
    const sockaddr_in native = MakeAddress(address, port);
    return ::connect(fd, reinterpret_cast<const sockaddr*>(&native), sizeof native) == 0 ? 0 : Fail();
}

int Listen(int fd, int backlog) { return ::listen(fd, backlog) == 0 ? 0 : Fail(); }

int Accept(int fd, uint32_t* address, uint16_t* port)
{
    sockaddr_in native{};
    socklen_t length = sizeof native;
    // On Linux an accepted socket does not inherit the listener's non-blocking mode, so both flags
    // are given again.
    const int accepted = ::accept4(fd, reinterpret_cast<sockaddr*>(&native), &length, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (accepted < 0) return Fail();
    *address = native.sin_addr.s_addr;
    *port = native.sin_port;
    return accepted;
}

// Reading SO_ERROR also clears it, so a second call no longer sees the same error. A pending error
// is returned positive, 0 means none, and a negative value means that the query itself failed.
int TakeSocketError(int fd)
{
    int error = 0;
    socklen_t length = sizeof error;
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) return Fail();
    return error;
}

long Send(int fd, const void* data, size_t size)
{
    // Without MSG_NOSIGNAL, writing to a stream whose peer is gone would raise SIGPIPE and by
    // default end the process; with it the call fails with EPIPE. A stream may take only part of
    // the data, so the count can be below size.
    const ssize_t sent = ::send(fd, data, size, MSG_DONTWAIT | MSG_NOSIGNAL);
    return sent < 0 ? Fail() : sent;
}

// 0 is not an error: on a stream the peer has finished sending, on a datagram socket an empty
// datagram came.
long Receive(int fd, void* data, size_t size)
{
    const ssize_t received = ::recv(fd, data, size, MSG_DONTWAIT);
    return received < 0 ? Fail() : received;
}

long SendTo(int fd, const void* data, size_t size, uint32_t address, uint16_t port)
{
    const sockaddr_in native = MakeAddress(address, port);
    const ssize_t sent =
        ::sendto(fd, data, size, MSG_DONTWAIT | MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&native), sizeof native);
    return sent < 0 ? Fail() : sent;
}

long ReceiveFrom(int fd, void* data, size_t size, uint32_t* address, uint16_t* port, size_t* whole)
{
    sockaddr_in native{};
    socklen_t length = sizeof native;
    // MSG_TRUNC makes the call return the datagram's real length even when it was cut. With size
    // 100 and a datagram of 150 bytes, whole becomes 150 and the result is 100; the other 50 bytes
    // are lost.
    const ssize_t received =
        ::recvfrom(fd, data, size, MSG_DONTWAIT | MSG_TRUNC, reinterpret_cast<sockaddr*>(&native), &length);
    if (received < 0) return Fail();
    *address = native.sin_addr.s_addr;
    *port = native.sin_port;
    *whole = static_cast<size_t>(received);
    return static_cast<long>(std::min(static_cast<size_t>(received), size));
}

long ReceiveBatch(int fd, DatagramSlot* slots, size_t count)
{
    constexpr size_t kMost = 64;
    // The arrays below are on the stack with fixed room, so a larger request is cut to 64 and the
    // caller has to call again for the rest.
    count = std::min(count, kMost);
    sockaddr_in sources[kMost];
    iovec parts[kMost];
    mmsghdr messages[kMost];
    for (size_t i = 0; i < count; ++i) {
        sources[i] = {};
        parts[i] = {slots[i].data, slots[i].size};
        messages[i] = {};
        messages[i].msg_hdr.msg_name = &sources[i];
        messages[i].msg_hdr.msg_namelen = sizeof sources[i];
        messages[i].msg_hdr.msg_iov = &parts[i];
        messages[i].msg_hdr.msg_iovlen = 1;
    }
    // Takes what is already queued and returns; with nothing queued it fails with EAGAIN rather
    // than returning 0.
    const int received = ::recvmmsg(fd, messages, static_cast<unsigned>(count), MSG_DONTWAIT, nullptr);
    if (received < 0) return Fail();
    // Slots past the received count are left untouched. A 700-byte datagram in a 512-byte slot
    // gets whole = 513: enough to show the cut, but not the true length.
    for (int i = 0; i < received; ++i) {
        // A cut datagram reports at least one byte more than its slot holds.
        slots[i].whole = (messages[i].msg_hdr.msg_flags & MSG_TRUNC) ? slots[i].size + 1 : messages[i].msg_len;
        slots[i].address = sources[i].sin_addr.s_addr;
        slots[i].port = sources[i].sin_port;
    }
    return received;
}

long SendBatch(int fd, const DatagramSlot* slots, size_t count)
{
    constexpr size_t kMost = 64;
    count = std::min(count, kMost);
    sockaddr_in destinations[kMost];
    iovec parts[kMost];
    mmsghdr messages[kMost];
    for (size_t i = 0; i < count; ++i) {
        destinations[i] = MakeAddress(slots[i].address, slots[i].port);
        parts[i] = {slots[i].data, slots[i].size};
        messages[i] = {};
        messages[i].msg_hdr.msg_name = &destinations[i];
        messages[i].msg_hdr.msg_namelen = sizeof destinations[i];
        messages[i].msg_hdr.msg_iov = &parts[i];
        messages[i].msg_hdr.msg_iovlen = 1;
    }
    // Sending stops at the first datagram that cannot go. An error is returned only when that is
    // the first one; otherwise the count is the index to continue from.
    const int sent = ::sendmmsg(fd, messages, static_cast<unsigned>(count), MSG_DONTWAIT | MSG_NOSIGNAL);
    return sent < 0 ? Fail() : sent;
}

// Empties the socket's error queue and hands each ICMP error to the sink as a rebuilt raw packet.
// The sink gets a pointer into a local buffer, so it must copy what it wants to keep.
void DrainErrors(int fd, const ReportSink& sink)
{
    uint32_t localAddress = 0;
    uint16_t localPort = 0;
    bool named = false;
    for (;;) {
        uint8_t payload[64];
        sockaddr_in destination{};
        alignas(cmsghdr) uint8_t control[512];
        iovec vector{payload, sizeof payload};
        msghdr message{};
        message.msg_name = &destination;
        message.msg_namelen = sizeof destination;
        message.msg_iov = &vector;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        // On the error queue the name is the destination of the original datagram and the data is
        // its payload, while the error itself comes as control data. An empty queue makes the call
        // fail, which ends the loop.
        const ssize_t received = ::recvmsg(fd, &message, MSG_ERRQUEUE | MSG_DONTWAIT);
        if (received < 0) return;
        // Looked up once there is a report: most drains find none.
        if (!named) {
            LocalName(fd, &localAddress, &localPort);
            named = true;
        }
        for (cmsghdr* header = CMSG_FIRSTHDR(&message); header; header = CMSG_NXTHDR(&message, header)) {
            if (header->cmsg_level != IPPROTO_IP || header->cmsg_type != IP_RECVERR) continue;
            sock_extended_err error;
            std::memcpy(&error, CMSG_DATA(header), sizeof error);
            // Errors raised by the local system use the same queue but have no ICMP message behind
            // them to rebuild.
            if (error.ee_origin != SO_EE_ORIGIN_ICMP) continue;
            sockaddr_in offender{};
            // The kernel places the address of the host that sent the ICMP message directly behind
            // the error record.
            std::memcpy(&offender, CMSG_DATA(header) + sizeof error, sizeof offender);
            // The datagram left from the bound address, or from the address
            // the report came back to when the socket is bound to any.
            const uint32_t source = localAddress != 0 ? localAddress : offender.sin_addr.s_addr;
            // IP header, ICMP header, quoted IP header, quoted UDP header.
            uint8_t report[56];
            // The UDP length counts its own 8-byte header: 32 bytes of payload give 40 here and 60
            // in the quoted IP header. The payload itself is not copied into the report.
            const uint16_t quotedLength = static_cast<uint16_t>(8 + received);
            PutIpHeader(report, sizeof report, IPPROTO_ICMP, offender.sin_addr.s_addr, source);
            // Checksum and unused ICMP fields stay zero; only type and code are filled in.
            std::memset(report + 20, 0, 8);
            report[20] = error.ee_type;
            report[21] = error.ee_code;
            PutIpHeader(report + 28, static_cast<uint16_t>(20 + quotedLength), IPPROTO_UDP, source,
                        destination.sin_addr.s_addr);
            // The quoted header describes the outgoing datagram, so the local port is the source
            // and the peer's port the destination. A reader can match the report to its socket and
            // peer by them.
            Put16(report + 48, localPort);
            Put16(report + 50, destination.sin_port);
            Put16(report + 52, htons(quotedLength));
            Put16(report + 54, 0);
            sink(report, sizeof report, offender.sin_addr.s_addr);
        }
    }
}

// A negative time-out waits without limit and 0 only looks. Returns the number of entries with
// something to report, 0 on time-out; on failure the entries keep their old results.
int Poll(std::vector<PollEntry>& entries, int timeoutMs)
{
    std::vector<pollfd> native(entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        native[i].fd = entries[i].fd;
        native[i].events = static_cast<short>((entries[i].wantRead ? POLLIN : 0) | (entries[i].wantWrite ? POLLOUT : 0));
    }
    int ready;
    // A signal may interrupt the wait; it is started again, so callers do not see EINTR.
    do {
        ready = ::poll(native.data(), native.size(), timeoutMs);
    } while (ready < 0 && errno == EINTR);
    if (ready < 0) return Fail();
    for (size_t i = 0; i < entries.size(); ++i) {
        entries[i].readable = native[i].revents & POLLIN;
        entries[i].writable = native[i].revents & POLLOUT;
        // poll reports these conditions even when not asked for, so an entry that wants neither
        // reading nor writing still learns of a failure.
        entries[i].failed = native[i].revents & (POLLERR | POLLHUP | POLLNVAL);
    }
    return ready;
}

// Appends to the list without clearing it. The system gives one entry per address, so an interface
// with two IPv4 addresses appears twice.
int ListInterfaces(std::vector<Interface>& list)
{
    ifaddrs* first = nullptr;
    if (::getifaddrs(&first) != 0) return Fail();
    for (ifaddrs* entry = first; entry; entry = entry->ifa_next) {
        // An interface without an address has a null pointer here, so that test must come first.
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET) continue;
        Interface item{};
        item.address = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)->sin_addr.s_addr;
        if (entry->ifa_netmask) item.mask = reinterpret_cast<const sockaddr_in*>(entry->ifa_netmask)->sin_addr.s_addr;
        // Sets all host bits. Both values are in network order, so no swap is needed: with a
        // 24-bit mask the first three bytes stay and the last becomes 255.
        item.broadcast = item.address | ~item.mask;
        item.up = entry->ifa_flags & IFF_UP;
        item.canBroadcast = entry->ifa_flags & IFF_BROADCAST;
        item.loopback = entry->ifa_flags & IFF_LOOPBACK;
        item.pointToPoint = entry->ifa_flags & IFF_POINTOPOINT;
        item.multicast = entry->ifa_flags & IFF_MULTICAST;
        list.push_back(item);
    }
    ::freeifaddrs(first);
    return 0;
}

// The results equal the WSA constants in WinSockSocket.h.
int ToWinSockError(int errnoValue, bool datagram)
{
    switch (errnoValue) {
    case 0: return 0;
    case EINTR: return 10004;
    case EACCES:
    case EPERM: return 10013;
    case EFAULT: return 10014;
    case EINVAL: return 10022;
    case EMFILE:
    case ENFILE: return 10024;
    case EAGAIN: return 10035;
    case EINPROGRESS: return 10036;
    case EALREADY: return 10037;
    case ENOTSOCK:
    case EBADF: return 10038;
    case EDESTADDRREQ: return 10039;
    case EMSGSIZE: return 10040;
    case EPROTOTYPE: return 10041;
    case ENOPROTOOPT: return 10042;
    case EPROTONOSUPPORT: return 10043;
    case ESOCKTNOSUPPORT: return 10044;
    case EOPNOTSUPP: return 10045;
    case EAFNOSUPPORT: return 10047;
    case EADDRINUSE: return 10048;
    case EADDRNOTAVAIL: return 10049;
    case ENETDOWN: return 10050;
    case ENETUNREACH: return 10051;
    case ECONNABORTED: return 10053;
    // A write to a closed stream is reported as a reset connection.
    case EPIPE:
    case ECONNRESET: return 10054;
    case ENOBUFS:
    case ENOMEM: return 10055;
    case EISCONN: return 10056;
    case ENOTCONN: return 10057;
    case ESHUTDOWN: return 10058;
    case ETIMEDOUT: return 10060;
    // On a datagram socket a refusal means that an earlier datagram met an unreachable port, which
    // WinSock reports as a reset (10054).
    case ECONNREFUSED: return datagram ? 10054 : 10061;
    case EHOSTUNREACH: return 10065;
    // Keeps the errno readable in the result: 71 becomes 10071.
    default: return 10000 + errnoValue;
    }
}

}  // namespace platsock::native
