/*
 * Exercises the datagram, report and interface calls over real loopback sockets. BoundDatagram
 * gives a test a socket with a port chosen by the system, and Pending keeps together what one
 * overlapped operation needs until it ends. The overlapped tests wait on that operation's event,
 * while the plain ones wait on a handle made from the socket. Delivery isn't assumed to be
 * instant, so the tests wait with a time-out or accept both an immediate and a pending result.
 */
#include "platsock/WinSockInterfaces.h"
#include "platsock/WinSockSocket.h"
#include "platsock/WinSockStartup.h"
#include "platwin/WinSync.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "Loopback.h"

using namespace platsock;

namespace {

// Opens a datagram socket on a free loopback port and stores that port in host byte order. The
// caller closes the socket.
SOCKET BoundDatagram(uint16_t* port)
{
    const SOCKET s = WSASocketA(AF_INET, SOCK_DGRAM, IPPROTO_UDP, nullptr, 0, WSA_FLAG_OVERLAPPED);
    EXPECT_NE(s, INVALID_SOCKET);
    SOCKADDR_IN address = Loopback(0);
    EXPECT_EQ(bind(s, reinterpret_cast<SOCKADDR*>(&address), sizeof address), 0);
    // The length goes in as the room available, and getsockname refuses a smaller one.
    int length = sizeof address;
    EXPECT_EQ(getsockname(s, reinterpret_cast<SOCKADDR*>(&address), &length), 0);
    *port = ntohs(address.sin_port);
    EXPECT_NE(*port, 0);
    return s;
}

// One overlapped operation with its buffer, event and source address.
struct Pending {
    // An auto-reset event, initially not set: one successful wait uses up the signal. The
    // structure goes to the socket layer by address, so a Pending must stay in place while its
    // operation runs.
    Pending() : event(CreateEventA(nullptr, FALSE, FALSE, nullptr)) { overlapped.hEvent = event; }
    ~Pending() { CloseHandle(event); }
    int Receive(SOCKET s, uint32_t capacity)
    {
        // Sized before the call, because the layer keeps a pointer into the vector; resizing it
        // during the operation would leave that pointer dangling.
        bytes.assign(capacity, 0);
        // This local descriptor may end with the function, since WSARecvFrom copies it; the bytes,
        // source address and its length are members because they may not.
        WSABUF buffer{capacity, reinterpret_cast<char*>(bytes.data())};
        DWORD flags = 0;
        fromLength = sizeof from;
        return WSARecvFrom(s, &buffer, 1, nullptr, &flags, reinterpret_cast<SOCKADDR*>(&from), &fromLength,
                           &overlapped, nullptr);
    }
    // The result once the event is set, or false after the time-out.
    bool Result(SOCKET s, DWORD* transferred, DWORD timeoutMs = 5000)
    {
        if (WaitForSingleObject(event, timeoutMs) != WAIT_OBJECT_0) return false;
        DWORD flags;
        // No wait is asked for, as the event has already reported the end. False here may also
        // mean a failed operation, whose byte count is still stored.
        return WSAGetOverlappedResult(s, &overlapped, transferred, FALSE, &flags) == TRUE;
    }
    HANDLE event;
    WSAOVERLAPPED overlapped{};
    std::vector<uint8_t> bytes;
    SOCKADDR_IN from{};
    int fromLength = 0;
};

// Sends one datagram to a loopback port through the overlapped call and returns 0 or the error
// code. A pending send is waited for, so the local Pending outlives its use.
int SendTo(SOCKET s, uint16_t port, const void* data, uint32_t size)
{
    Pending send;
    WSABUF buffer{size, static_cast<char*>(const_cast<void*>(data))};
    SOCKADDR_IN to = Loopback(port);
    DWORD sent = 0;
    const int result =
        WSASendTo(s, &buffer, 1, &sent, 0, reinterpret_cast<SOCKADDR*>(&to), sizeof to, &send.overlapped, nullptr);
    if (result != 0 && WSAGetLastError() == WSA_IO_PENDING) return send.Result(s, &sent) ? 0 : WSAGetLastError();
    return result == 0 ? 0 : WSAGetLastError();
}

}  // namespace

TEST(OverlappedSocketTest, PendingAndImmediateReceptionsCompleteThroughTheEvent)
{
    uint16_t portA, portB;
    const SOCKET a = BoundDatagram(&portA);
    const SOCKET b = BoundDatagram(&portB);

    // Nothing has arrived: the receive stays pending until the I/O thread completes it.
    Pending receive;
    ASSERT_EQ(receive.Receive(b, 64), SOCKET_ERROR);
    ASSERT_EQ(WSAGetLastError(), WSA_IO_PENDING);
    DWORD transferred = 0, flags = 0;
    // Asking without waiting must not disturb the operation, which completes normally further
    // down.
    EXPECT_FALSE(WSAGetOverlappedResult(b, &receive.overlapped, &transferred, FALSE, &flags));
    EXPECT_EQ(WSAGetLastError(), WSA_IO_INCOMPLETE);
    ASSERT_EQ(SendTo(a, portB, "hello", 5), 0);
    ASSERT_TRUE(receive.Result(b, &transferred));
    EXPECT_EQ(transferred, 5u);
    EXPECT_EQ(std::memcmp(receive.bytes.data(), "hello", 5), 0);
    // The source address was written through the pointers given when the receive began, well after
    // that call had returned.
    EXPECT_EQ(ntohs(receive.from.sin_port), portA);
    EXPECT_EQ(ntohl(receive.from.sin_addr.s_addr), INADDR_LOOPBACK);

    // A datagram already waiting completes the call at once, and still sets the event.
    ASSERT_EQ(SendTo(a, portB, "again!", 6), 0);
    Pending immediate;
    // Either answer is allowed, because the datagram may not have reached the socket yet. The
    // check below then holds for both.
    if (immediate.Receive(b, 64) != 0) {
        ASSERT_EQ(WSAGetLastError(), WSA_IO_PENDING);  // still in flight
    }
    ASSERT_TRUE(immediate.Result(b, &transferred));
    EXPECT_EQ(transferred, 6u);

    // A datagram larger than the buffer fills it and reports WSAEMSGSIZE.
    ASSERT_EQ(SendTo(a, portB, "0123456789", 10), 0);
    Pending small;
    // The return value is ignored: the call may fail at once with the cut datagram or stay
    // pending, and the event must be set either way.
    small.Receive(b, 4);
    EXPECT_FALSE(small.Result(b, &transferred));
    EXPECT_EQ(WSAGetLastError(), WSAEMSGSIZE);
    // The count survives the failure: 4 of the 10 bytes fitted.
    EXPECT_EQ(transferred, 4u);

    // Closing aborts what is pending and sets its event.
    Pending aborted;
    // The three datagrams sent so far have been read, so this receive has nothing to complete it.
    ASSERT_EQ(aborted.Receive(b, 64), SOCKET_ERROR);
    EXPECT_EQ(closesocket(b), 0);
    // The result is read after the close, which works because it lives in the overlapped structure
    // and not in the socket.
    EXPECT_FALSE(aborted.Result(b, &transferred));
    EXPECT_EQ(WSAGetLastError(), WSA_OPERATION_ABORTED);
    EXPECT_EQ(closesocket(b), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAENOTSOCK);
    EXPECT_EQ(closesocket(a), 0);
}

// Covers the settings a datagram socket accepts and the calls that must be refused with a definite
// error.
TEST(OverlappedSocketTest, OptionsShutdownAndRefusedCalls)
{
    const SOCKET s = socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_NE(s, INVALID_SOCKET);
    const int zero = 0, one = 1;
    // A send buffer of zero is a legal request and must not be refused.
    EXPECT_EQ(setsockopt(s, SOL_SOCKET, SO_SNDBUF, reinterpret_cast<const char*>(&zero), sizeof zero), 0);
    EXPECT_EQ(setsockopt(s, SOL_SOCKET, SO_BROADCAST, reinterpret_cast<const char*>(&one), sizeof one), 0);
    // The option is known to the layer but belongs to TCP, so it is the native call on a datagram
    // socket that turns it down.
    EXPECT_EQ(setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&one), sizeof one),
              SOCKET_ERROR);
    // An option number the layer has no mapping for never reaches the native socket.
    EXPECT_EQ(setsockopt(s, SOL_SOCKET, 0x7777, reinterpret_cast<const char*>(&one), sizeof one), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAENOPROTOOPT);
    ULONG nonBlocking = 1;
    EXPECT_EQ(ioctlsocket(s, FIONBIO, &nonBlocking), 0);
    // A datagram socket that never connected is "not connected" to shut down.
    EXPECT_EQ(shutdown(s, SD_SEND), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAENOTCONN);
    EXPECT_EQ(closesocket(s), 0);

    // Adding 7 gives a type outside those supported.
    EXPECT_EQ(socket(AF_INET, SOCK_STREAM + 7, 0), INVALID_SOCKET);
    EXPECT_EQ(socket(AF_INET + 1, SOCK_DGRAM, 0), INVALID_SOCKET);
    EXPECT_EQ(WSAGetLastError(), WSAEAFNOSUPPORT);
}

// One datagram to a closed port must show up twice: as a reset on the socket that sent it, and as
// an ICMP message on the report socket.
TEST(OverlappedSocketTest, UnreachablePortsBecomeIcmpReports)
{
    uint16_t portA, portGone;
    const SOCKET a = BoundDatagram(&portA);
    const SOCKET gone = BoundDatagram(&portGone);
    // Closing the socket leaves a port number that was just valid and now has no receiver.
    closesocket(gone);

    const SOCKET icmp = WSASocketA(AF_INET, SOCK_RAW, IPPROTO_ICMP, nullptr, 0, WSA_FLAG_OVERLAPPED);
    ASSERT_NE(icmp, INVALID_SOCKET);
    SOCKADDR_IN any{};
    // The zeroed rest means any address and port 0.
    any.sin_family = AF_INET;
    ASSERT_EQ(bind(icmp, reinterpret_cast<SOCKADDR*>(&any), sizeof any), 0);
    Pending report;
    ASSERT_EQ(report.Receive(icmp, 4096), SOCKET_ERROR);
    ASSERT_EQ(WSAGetLastError(), WSA_IO_PENDING);
    Pending reception;  // the datagram socket learns of the refusal as a reset
    reception.Receive(a, 64);

    ASSERT_EQ(SendTo(a, portGone, "anyone?", 7), 0);
    DWORD transferred = 0;
    ASSERT_TRUE(report.Result(icmp, &transferred));
    // The smallest complete report: 20 bytes of outer IP header, 8 of ICMP header, 20 of the
    // original IP header and 8 of the original UDP header make 56.
    ASSERT_GE(transferred, 56u);
    // Byte 9 of an IP header is the protocol. The ICMP header then starts at 20 with its type,
    // followed by its code at 21.
    EXPECT_EQ(report.bytes[9], IPPROTO_ICMP);
    EXPECT_EQ(report.bytes[20], 3);  // destination unreachable
    EXPECT_EQ(report.bytes[21], 3);  // port unreachable
    // The datagram that failed is quoted from byte 28 on, so its own protocol field is at 37.
    EXPECT_EQ(report.bytes[28 + 9], IPPROTO_UDP);
    uint32_t destination;
    uint16_t source, port;
    // The quoted IP header holds its destination at offset 16, thus 28 + 16 = 44. The UDP header
    // follows at 48, source port first and destination port at 50. These fields are in network
    // byte order and unaligned access is avoided by copying.
    std::memcpy(&destination, &report.bytes[44], 4);
    std::memcpy(&source, &report.bytes[48], 2);
    std::memcpy(&port, &report.bytes[50], 2);
    EXPECT_EQ(ntohl(destination), INADDR_LOOPBACK);
    EXPECT_EQ(ntohs(source), portA);
    EXPECT_EQ(ntohs(port), portGone);

    // The receive started before the send ends with the refusal, though no datagram ever came.
    EXPECT_FALSE(reception.Result(a, &transferred));
    EXPECT_EQ(WSAGetLastError(), WSAECONNRESET);
    closesocket(icmp);
    closesocket(a);
}

TEST(OverlappedSocketTest, InterfaceListHasLoopbackAndReportsTheRoomItNeeds)
{
    const SOCKET s = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    INTERFACE_INFO entries[32];
    DWORD bytes = 0;
    ASSERT_EQ(WSAIoctl(s, SIO_GET_INTERFACE_LIST, nullptr, 0, entries, sizeof entries, &bytes, nullptr, nullptr), 0);
    // The reported size must be a whole number of entries, since the count is derived from it.
    ASSERT_EQ(bytes % sizeof(INTERFACE_INFO), 0u);
    const size_t count = bytes / sizeof(INTERFACE_INFO);
    bool loopback = false;
    for (size_t i = 0; i < count; ++i) {
        if (!(entries[i].iiFlags & IFF_LOOPBACK)) continue;
        loopback = true;
        EXPECT_EQ(ntohl(entries[i].iiAddress.AddressIn.sin_addr.s_addr) >> 24, 127u);
        const uint32_t mask = entries[i].iiNetmask.AddressIn.sin_addr.s_addr;
        EXPECT_EQ(entries[i].iiBroadcastAddress.AddressIn.sin_addr.s_addr,
                  entries[i].iiAddress.AddressIn.sin_addr.s_addr | ~mask);
    }
    EXPECT_TRUE(loopback);
    DWORD needed = 0;
    // One byte of room can't hold an entry, so the call fails but must still report the same size
    // as the successful one.
    EXPECT_EQ(WSAIoctl(s, SIO_GET_INTERFACE_LIST, nullptr, 0, entries, 1, &needed, nullptr, nullptr), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEFAULT);
    EXPECT_EQ(needed, bytes);
    closesocket(s);
}

// Several datagrams leave and arrive with one call each, in order, with their
// addresses; one too large for its buffer is cut and says so, and an empty
// socket answers at once.
TEST(PlainSocketTest, DatagramsInBatches)
{
    uint16_t portA, portB, portC;
    const SOCKET a = BoundDatagram(&portA);
    const SOCKET b = BoundDatagram(&portB);
    const SOCKET c = BoundDatagram(&portC);
    char one[] = "one", two[] = "two!", three[] = "a third, longer one";
    // When sending, the address field names the destination. The middle datagram goes to another
    // socket, which shows that one batch can serve several receivers.
    DatagramBuffer out[] = {{one, 3, 0, 0, Loopback(portB)},
                            {two, 4, 0, 0, Loopback(portC)},
                            {three, static_cast<int>(std::strlen(three)), 0, 0, Loopback(portB)}};
    EXPECT_EQ(sendbatch(a, out, 3), 3);

    HANDLE ready = CreateSocketWaitHandle(b);
    // The signal says that something has arrived, not that both datagrams have.
    ASSERT_EQ(WaitForSingleObject(ready, 5000), WAIT_OBJECT_0);
    char buffers[4][8] = {};
    DatagramBuffer in[4];
    // The counts and states start at -1, so the checks below can't pass on values that were never
    // written.
    for (int i = 0; i < 4; ++i) in[i] = {buffers[i], static_cast<int>(sizeof buffers[i]), -1, -1, {}};
    int received = 0;
    // Both may not have arrived at the first look.
    for (int tries = 0; tries < 100 && received < 2; ++tries) {
        // Each try fills the entries after those already received, which keeps the arrival order
        // across calls.
        const int got = recvbatch(b, in + received, 4 - received);
        if (got > 0)
            received += got;
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_EQ(received, 2);
    EXPECT_EQ(in[0].received, 3);
    EXPECT_EQ(in[0].status, 0);
    EXPECT_EQ(std::memcmp(buffers[0], "one", 3), 0);
    EXPECT_EQ(ntohs(in[0].from.sin_port), portA);
    // The third text is 19 bytes long and the buffer holds 8, so it is cut after "a third,".
    EXPECT_EQ(in[1].received, 8);
    EXPECT_EQ(in[1].status, WSAEMSGSIZE);
    EXPECT_EQ(std::memcmp(buffers[1], "a third,", 8), 0);
    // The rest of the cut datagram is gone, not kept for the next call, so the socket is now
    // empty.
    EXPECT_EQ(recvbatch(b, in, 4), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEWOULDBLOCK);

    char other[8] = {};
    SOCKADDR_IN from{};
    int fromLength = sizeof from;
    HANDLE readyC = CreateSocketWaitHandle(c);
    ASSERT_EQ(WaitForSingleObject(readyC, 5000), WAIT_OBJECT_0);
    EXPECT_EQ(recvfrom(c, other, sizeof other, 0, reinterpret_cast<SOCKADDR*>(&from), &fromLength), 4);
    EXPECT_EQ(std::memcmp(other, "two!", 4), 0);
    // A count of zero is an argument error rather than an empty success.
    EXPECT_EQ(recvbatch(b, in, 0), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEINVAL);

    CloseHandle(readyC);
    CloseHandle(ready);
    closesocket(c);
    closesocket(b);
    closesocket(a);
}

// The plain calls never wait; the socket's wait handle shows when a datagram
// came, and a refused port still reaches the report socket.
TEST(PlainSocketTest, SendAndReceiveAtOnceWithTheWaitHandle)
{
    uint16_t portA, portB, portGone;
    const SOCKET a = BoundDatagram(&portA);
    const SOCKET b = BoundDatagram(&portB);
    const SOCKET gone = BoundDatagram(&portGone);
    // As above, this leaves a port with no receiver, used at the end of the test.
    closesocket(gone);
    const SOCKET icmp = WSASocketA(AF_INET, SOCK_RAW, IPPROTO_ICMP, nullptr, 0, WSA_FLAG_OVERLAPPED);
    SOCKADDR_IN any{};
    any.sin_family = AF_INET;
    ASSERT_EQ(bind(icmp, reinterpret_cast<SOCKADDR*>(&any), sizeof any), 0);
    HANDLE ready = CreateSocketWaitHandle(b);
    ASSERT_NE(ready, nullptr);

    char buffer[64];
    SOCKADDR_IN from{};
    int fromLength = sizeof from;
    EXPECT_EQ(recvfrom(b, buffer, sizeof buffer, 0, reinterpret_cast<SOCKADDR*>(&from), &fromLength), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEWOULDBLOCK);
    // Failing to read must leave the handle unsignalled as well.
    EXPECT_EQ(WaitForSingleObject(ready, 0), WAIT_TIMEOUT);

    const SOCKADDR_IN toB = Loopback(portB);
    EXPECT_EQ(sendto(a, "hello", 5, 0, reinterpret_cast<const SOCKADDR*>(&toB), sizeof toB), 5);
    EXPECT_EQ(WaitForSingleObject(ready, 5000), WAIT_OBJECT_0);
    EXPECT_EQ(recvfrom(b, buffer, sizeof buffer, 0, reinterpret_cast<SOCKADDR*>(&from), &fromLength), 5);
    EXPECT_EQ(std::memcmp(buffer, "hello", 5), 0);
    EXPECT_EQ(ntohs(from.sin_port), portA);
    // The handle follows the socket's state: with the single datagram read, it is no longer
    // signalled and needs no reset.
    EXPECT_EQ(WaitForSingleObject(ready, 0), WAIT_TIMEOUT);
    // Non-zero flags are refused before anything is sent, so this leaves no stray datagram at b.
    EXPECT_EQ(sendto(a, "x", 1, 1, reinterpret_cast<const SOCKADDR*>(&toB), sizeof toB), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEINVAL);

    Pending report;
    ASSERT_EQ(report.Receive(icmp, 4096), SOCKET_ERROR);
    const SOCKADDR_IN toGone = Loopback(portGone);
    // The send itself succeeds with its full length, because the refusal comes back only later.
    EXPECT_EQ(sendto(a, "anyone?", 7, 0, reinterpret_cast<const SOCKADDR*>(&toGone), sizeof toGone), 7);
    // The refusal comes back to a: reading it hands the report on.
    HANDLE readyA = CreateSocketWaitHandle(a);
    EXPECT_EQ(WaitForSingleObject(readyA, 5000), WAIT_OBJECT_0);
    int result;
    // The refusal may surface as an error first, so reading goes on until the socket says it is
    // empty. The last, empty read also drains the reports still queued.
    do {
        result = recvfrom(a, buffer, sizeof buffer, 0, reinterpret_cast<SOCKADDR*>(&from), &fromLength);
    } while (result == SOCKET_ERROR && WSAGetLastError() != WSAEWOULDBLOCK);
    DWORD transferred = 0;
    ASSERT_TRUE(report.Result(icmp, &transferred));
    EXPECT_EQ(report.bytes[21], 3);  // port unreachable
    // With the error queue drained, a waiter on the socket can sleep again; a report left behind
    // would keep this handle signalled.
    EXPECT_EQ(WaitForSingleObject(readyA, 0), WAIT_TIMEOUT);

    CloseHandle(readyA);
    CloseHandle(ready);
    closesocket(icmp);
    closesocket(a);
    closesocket(b);
}
