/*
 * One thread moves datagrams between two loopback sockets. Run polls them, Drain takes what waits
 * in batches, and Forward decides the fate of each datagram by seeded draws. Survivors are queued
 * by SendOut and leave in Flush, after the mutex is released. The mutex is there for the counters,
 * which GetStats reads from other threads; the queues, the held datagrams and the client's port
 * are used by the relay's thread alone.
 */
#include "netstation/UdpRelay.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>

namespace netstation {

namespace {

// How long a datagram may wait for a successor. Run wakes at least every 5 ms or so, so a lone one
// leaves roughly 10 to 15 ms after it came.
constexpr int64_t kHoldLimitMs = 10;

int64_t NowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

sockaddr_in Loopback(uint16_t usPort)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(usPort);
    return address;
}

int BoundSocket(uint16_t* pusPort)
{
    const int iSocket = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    // Port 0 lets the system pick a free port, which getsockname then reads back.
    sockaddr_in address = Loopback(0);
    ::bind(iSocket, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(iSocket, reinterpret_cast<sockaddr*>(&address), &length);
    if (pusPort) *pusPort = ntohs(address.sin_port);
    // Bursts of a whole send window of large datagrams must not overflow.
    const int iSize = 4 << 20;
    ::setsockopt(iSocket, SOL_SOCKET, SO_RCVBUF, &iSize, sizeof iSize);
    return iSocket;
}

}  // namespace

UdpRelay::UdpRelay(uint16_t usTargetPort, const Options& oOptions)
    : m_oOptions(oOptions), m_usTargetPort(usTargetPort), m_oRandom(oOptions.ulSeed)
{
    m_iFront = BoundSocket(&m_usPort);
    m_iBack = BoundSocket(nullptr);
    m_iWake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    // Started last, since Run uses the sockets and the wake descriptor at once.
    m_oThread = std::thread([this] { Run(); });
}

UdpRelay::~UdpRelay()
{
    // The flag is set before the wake-up, so that the thread sees it when poll returns. The
    // descriptors are closed after the join, when nothing polls them any more.
    m_bStop = true;
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(m_iWake, &one, sizeof one);
    m_oThread.join();
    ::close(m_iFront);
    ::close(m_iBack);
    ::close(m_iWake);
}

UdpRelay::Stats UdpRelay::GetStats()
{
    std::lock_guard lock(m_mutex);
    return m_oStats;
}

double UdpRelay::Draw() { return std::uniform_real_distribution<double>(0.0, 1.0)(m_oRandom); }

void UdpRelay::SendOut(int iDirection, const uint8_t* pBytes, size_t size)
{
    // Only offsets are kept, because the byte buffer may move as it grows; Flush makes the
    // pointers once the queue is complete.
    Outgoing& out = m_aOutgoing[iDirection];
    out.bytes.insert(out.bytes.end(), pBytes, pBytes + size);
    out.ends.push_back(out.bytes.size());
}

void UdpRelay::Flush(int iDirection)
{
    Outgoing& out = m_aOutgoing[iDirection];
    // Direction 1 has nothing queued until a client has been heard, so its port is known by the
    // time it is used.
    const sockaddr_in to = Loopback(iDirection == 0 ? m_usTargetPort : m_usClientPort);
    const int iSocket = iDirection == 0 ? m_iBack : m_iFront;
    std::array<iovec, kBatch> vectors;
    std::array<mmsghdr, kBatch> messages;
    size_t first = 0;
    while (first < out.ends.size()) {
        const size_t count = std::min(kBatch, out.ends.size() - first);
        for (size_t i = 0; i < count; ++i) {
            // Each datagram begins where the one before ends: with ends 100 and 150 the second
            // starts at 100 and is 50 bytes long.
            const size_t begin = first + i == 0 ? 0 : out.ends[first + i - 1];
            vectors[i] = {out.bytes.data() + begin, out.ends[first + i] - begin};
            messages[i] = {};
            messages[i].msg_hdr.msg_name = const_cast<sockaddr_in*>(&to);
            messages[i].msg_hdr.msg_namelen = sizeof to;
            messages[i].msg_hdr.msg_iov = &vectors[i];
            messages[i].msg_hdr.msg_iovlen = 1;
        }
        const int sent = ::sendmmsg(iSocket, messages.data(), static_cast<unsigned>(count), 0);
        // A datagram the system refuses is lost, as on a network.
        first += sent > 0 ? static_cast<size_t>(sent) : 1;
    }
    out.bytes.clear();
    out.ends.clear();
}

void UdpRelay::Forward(int iDirection, const uint8_t* pBytes, size_t size)
{
    if (Draw() < m_oOptions.dLoss) {
        ++m_oStats.ui64Dropped;
        return;
    }
    // One datagram at most is held per direction, and while one is, no reorder draw is made. If A
    // is held and B comes, B goes out first, with its duplicate if drawn, and then A.
    if (!m_aHeld[iDirection] && Draw() < m_oOptions.dReorder) {
        m_aHeld[iDirection] = Held{std::vector<uint8_t>(pBytes, pBytes + size), NowMs()};
        ++m_oStats.ui64Reordered;
        return;
    }
    SendOut(iDirection, pBytes, size);
    ++m_oStats.ui64Forwarded;
    if (Draw() < m_oOptions.dDuplicate) {
        SendOut(iDirection, pBytes, size);
        ++m_oStats.ui64Duplicated;
    }
    if (m_aHeld[iDirection]) {
        SendOut(iDirection, m_aHeld[iDirection]->bytes.data(), m_aHeld[iDirection]->bytes.size());
        m_aHeld[iDirection].reset();
    }
}

void UdpRelay::Drain(int iSocket)
{
    std::array<iovec, kBatch> vectors;
    std::array<mmsghdr, kBatch> messages;
    std::array<sockaddr_in, kBatch> sources;
    for (;;) {
        for (size_t i = 0; i < kBatch; ++i) {
            vectors[i] = {m_vReceived.data() + i * kDatagramRoom, kDatagramRoom};
            // Set up anew for each batch, as the call overwrites the lengths in the headers.
            messages[i] = {};
            messages[i].msg_hdr.msg_name = &sources[i];
            messages[i].msg_hdr.msg_namelen = sizeof sources[i];
            messages[i].msg_hdr.msg_iov = &vectors[i];
            messages[i].msg_hdr.msg_iovlen = 1;
        }
        const int received = ::recvmmsg(iSocket == 0 ? m_iFront : m_iBack, messages.data(), kBatch, MSG_DONTWAIT,
                                        nullptr);
        if (received <= 0) return;
        {
            // Held while the batch is sorted, not during the sends below, so GetStats does not
            // wait for system calls.
            std::lock_guard lock(m_mutex);
            for (int i = 0; i < received; ++i) {
                const uint8_t* pBytes = m_vReceived.data() + static_cast<size_t>(i) * kDatagramRoom;
                const size_t size = messages[i].msg_len;
                if (iSocket == 0) {
                    // The client is whoever sent to the front socket last. What the target sends
                    // before any client has spoken is discarded.
                    m_usClientPort = ntohs(sources[i].sin_port);
                    Forward(0, pBytes, size);
                } else if (m_usClientPort != 0) {
                    Forward(1, pBytes, size);
                }
            }
        }
        Flush(0);
        Flush(1);
        // A batch that is not full means the socket was empty, which saves a call that would find
        // nothing.
        if (static_cast<size_t>(received) < kBatch) return;
    }
}

void UdpRelay::Run()
{
    while (!m_bStop) {
        pollfd fds[3] = {{m_iFront, POLLIN, 0}, {m_iBack, POLLIN, 0}, {m_iWake, POLLIN, 0}};
        ::poll(fds, 3, 5);
        for (int i = 0; i < 2; ++i)
            if (fds[i].revents & POLLIN) Drain(i);
        // A held datagram with nothing after it goes out late rather than never.
        {
            std::lock_guard lock(m_mutex);
            for (int iDirection = 0; iDirection < 2; ++iDirection) {
                if (m_aHeld[iDirection] && NowMs() - m_aHeld[iDirection]->i64Since >= kHoldLimitMs) {
                    SendOut(iDirection, m_aHeld[iDirection]->bytes.data(), m_aHeld[iDirection]->bytes.size());
                    m_aHeld[iDirection].reset();
                }
            }
        }
        Flush(0);
        Flush(1);
    }
}

}  // namespace netstation
