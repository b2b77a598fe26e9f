#include "netstation/UdpRelay.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

namespace netstation {

namespace {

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
    m_oThread = std::thread([this] { Run(); });
}

UdpRelay::~UdpRelay()
{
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

void UdpRelay::SendOut(int iDirection, const std::vector<uint8_t>& bytes)
{
    const sockaddr_in to = Loopback(iDirection == 0 ? m_usTargetPort : m_usClientPort);
    ::sendto(iDirection == 0 ? m_iBack : m_iFront, bytes.data(), bytes.size(), 0,
             reinterpret_cast<const sockaddr*>(&to), sizeof to);
}

void UdpRelay::Forward(int iDirection, const std::vector<uint8_t>& bytes)
{
    std::lock_guard lock(m_mutex);
    if (Draw() < m_oOptions.dLoss) {
        ++m_oStats.ui64Dropped;
        return;
    }
    if (!m_aHeld[iDirection] && Draw() < m_oOptions.dReorder) {
        m_aHeld[iDirection] = Held{bytes, NowMs()};
        ++m_oStats.ui64Reordered;
        return;
    }
    SendOut(iDirection, bytes);
    ++m_oStats.ui64Forwarded;
    if (Draw() < m_oOptions.dDuplicate) {
        SendOut(iDirection, bytes);
        ++m_oStats.ui64Duplicated;
    }
    if (m_aHeld[iDirection]) {
        SendOut(iDirection, m_aHeld[iDirection]->bytes);
        m_aHeld[iDirection].reset();
    }
}

void UdpRelay::Run()
{
    std::vector<uint8_t> buffer(65536);
    while (!m_bStop) {
        pollfd fds[3] = {{m_iFront, POLLIN, 0}, {m_iBack, POLLIN, 0}, {m_iWake, POLLIN, 0}};
        ::poll(fds, 3, 5);
        for (int i = 0; i < 2; ++i) {
            if (!(fds[i].revents & POLLIN)) continue;
            for (;;) {
                sockaddr_in from{};
                socklen_t length = sizeof from;
                const ssize_t received = ::recvfrom(fds[i].fd, buffer.data(), buffer.size(), MSG_DONTWAIT,
                                                    reinterpret_cast<sockaddr*>(&from), &length);
                if (received < 0) break;
                const std::vector<uint8_t> bytes(buffer.begin(), buffer.begin() + received);
                if (i == 0) {
                    m_usClientPort = ntohs(from.sin_port);
                    Forward(0, bytes);
                } else if (m_usClientPort != 0) {
                    Forward(1, bytes);
                }
            }
        }
        // A held datagram with nothing after it goes out late rather than never.
        std::lock_guard lock(m_mutex);
        for (int iDirection = 0; iDirection < 2; ++iDirection) {
            if (m_aHeld[iDirection] && NowMs() - m_aHeld[iDirection]->i64Since >= kHoldLimitMs) {
                SendOut(iDirection, m_aHeld[iDirection]->bytes);
                m_aHeld[iDirection].reset();
            }
        }
    }
}

}  // namespace netstation
