/*
 * Exercises the platsock TCP calls over real loopback connections: blocking transfer, non-blocking
 * connect, select with an extra wake event, and events tied to a socket. Each test builds its own
 * Listener, connects a client from Stream to it and, where it needs the other end, accepts that
 * end from the listener. Connect and accept can run one after the other on one thread because the
 * system completes the connection in the listen backlog. Tests close the sockets and events they
 * create, while the Listener closes its own socket.
 */
#include "platsock/WinSockTcp.h"

#include <gtest/gtest.h>

#include <thread>

#include "Loopback.h"
#include "platsock/WinSockStartup.h"

using namespace platsock;

namespace {

// A listening socket on a loopback port the system chose.
struct Listener {
    // The function needs its namespace here because the member named socket hides it. Binding to
    // port 0 lets the system pick a free port, and getsockname then writes that port back into
    // address, so Name() is only useful to connect to after this has run.
    Listener(int backlog = 4) : socket(platsock::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP))
    {
        address = Loopback(0);
        int length = sizeof address;
        EXPECT_EQ(bind(socket, reinterpret_cast<SOCKADDR*>(&address), sizeof address), 0);
        EXPECT_EQ(getsockname(socket, reinterpret_cast<SOCKADDR*>(&address), &length), 0);
        EXPECT_EQ(listen(socket, backlog), 0);
    }
    // Closes whatever the member holds at that time, so a test that closes the socket early has to
    // put another one in its place.
    ~Listener() { closesocket(socket); }
    const SOCKADDR* Name() const { return reinterpret_cast<const SOCKADDR*>(&address); }
    SOCKET socket;
    SOCKADDR_IN address;
};

SOCKET Stream(bool nonBlocking)
{
    const SOCKET s = socket(AF_INET, SOCK_STREAM, 0);
    ULONG mode = nonBlocking ? 1 : 0;
    EXPECT_EQ(ioctlsocket(s, FIONBIO, &mode), 0);
    return s;
}

// Splits milliseconds into seconds and microseconds: 5000 gives {5, 0} and 50 gives {0, 50000}.
// The sets are rewritten with the result, so callers build them anew before each call.
int Select(platsock::fd_set* read, platsock::fd_set* write, platsock::fd_set* except, long ms, WSAEVENT event = nullptr)
{
    const platsock::timeval limit{ms / 1000, ms % 1000 * 1000};
    return SelectWithEvent(read, write, except, &limit, event);
}

platsock::fd_set Set(SOCKET s)
{
    platsock::fd_set set;
    FdZero(&set);
    FdSet(s, &set);
    return set;
}

}  // namespace

TEST(WinSockTcp, BlockingStreamCarriesBytesBothWaysAndReportsTheClose)
{
    Listener listener;
    const SOCKET client = Stream(false);
    ASSERT_EQ(connect(client, listener.Name(), sizeof listener.address), 0);
    SOCKADDR_IN peer{};
    int peerLength = sizeof peer;
    const SOCKET served = accept(listener.socket, reinterpret_cast<SOCKADDR*>(&peer), &peerLength);
    ASSERT_NE(served, INVALID_SOCKET);
    EXPECT_EQ(peer.sin_addr.s_addr, htonl(INADDR_LOOPBACK));

    // A blocking send of more than the buffers hold returns once all is sent.
    std::vector<char> bulk(4 << 20, 'b');
    // Reading needs its own thread: the blocking send of 4 MiB would otherwise wait for room that
    // nobody makes. A close or an error leaves the loop early, and the byte count check then fails
    // instead of the loop spinning.
    std::thread reader([&] {
        std::vector<char> in(bulk.size());
        size_t got = 0;
        while (got < in.size()) {
            const int n = recv(served, in.data() + got, static_cast<int>(in.size() - got), 0);
            if (n <= 0) break;
            got += static_cast<size_t>(n);
        }
        EXPECT_EQ(got, bulk.size());
    });
    EXPECT_EQ(send(client, bulk.data(), static_cast<int>(bulk.size()), 0), static_cast<int>(bulk.size()));
    reader.join();

    // Ends only the sending direction. With all the bulk data already read, the peer's next recv
    // answers 0, the sign of an orderly end.
    EXPECT_EQ(shutdown(client, SD_SEND), 0);
    char byte;
    EXPECT_EQ(recv(served, &byte, 1, 0), 0);
    closesocket(served);
    closesocket(client);
}

TEST(WinSockTcp, NonBlockingConnectEndsWritableOrInTheExceptionSet)
{
    Listener listener;
    const SOCKET client = Stream(true);
    const int started = connect(client, listener.Name(), sizeof listener.address);
    // A loopback connect may also succeed at once, so only a failure has its code checked.
    if (started == SOCKET_ERROR) {
        EXPECT_EQ(WSAGetLastError(), WSAEWOULDBLOCK);
    }
    platsock::fd_set write = Set(client), except = Set(client);
    // The count is 1 because the socket stays in just one of the two sets: write for a connection
    // made, except for one refused.
    EXPECT_EQ(Select(nullptr, &write, &except, 5000), 1);
    EXPECT_TRUE(FdIsSet(client, &write));
    EXPECT_FALSE(FdIsSet(client, &except));
    char byte;
    // Connected but with nothing to read, a non-blocking recv fails at once instead of waiting.
    EXPECT_EQ(recv(client, &byte, 1, 0), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEWOULDBLOCK);
    closesocket(client);

    // Nothing listens on the port once the listener is gone.
    const SOCKADDR_IN gone = listener.address;
    closesocket(listener.socket);
    // A fresh socket takes the closed one's place so that the Listener's destructor has a valid
    // one to close. It is never bound, so the old port stays without a listener.
    listener.socket = socket(AF_INET, SOCK_STREAM, 0);
    const SOCKET refused = Stream(true);
    // The refusal may arrive later, through the exception set, or straight from connect; both are
    // accepted.
    if (connect(refused, reinterpret_cast<const SOCKADDR*>(&gone), sizeof gone) == SOCKET_ERROR &&
        WSAGetLastError() == WSAEWOULDBLOCK) {
        write = Set(refused), except = Set(refused);
        EXPECT_EQ(Select(nullptr, &write, &except, 5000), 1);
        EXPECT_TRUE(FdIsSet(refused, &except));
        EXPECT_FALSE(FdIsSet(refused, &write));
    } else {
        EXPECT_EQ(WSAGetLastError(), WSAECONNREFUSED);
    }
    closesocket(refused);

    const SOCKET blocking = Stream(false);
    EXPECT_EQ(connect(blocking, reinterpret_cast<const SOCKADDR*>(&gone), sizeof gone), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAECONNREFUSED);
    closesocket(blocking);
}

TEST(WinSockTcp, SelectEndsOnTimeOutOnDataAndOnItsEvent)
{
    Listener listener;
    const SOCKET client = Stream(false);
    ASSERT_EQ(connect(client, listener.Name(), sizeof listener.address), 0);
    const SOCKET served = accept(listener.socket, nullptr, nullptr);

    platsock::fd_set read = Set(served);
    EXPECT_EQ(Select(&read, nullptr, nullptr, 50), 0);
    // A timed-out select also empties the set, even though the socket was put in it.
    EXPECT_EQ(read.fd_count, 0u);

    // Another thread's event ends a wait without limit, with empty sets.
    const WSAEVENT wake = WSACreateEvent();
    // It does not matter whether the event is set before or during the wait, since it stays set
    // until it is reset.
    std::thread waker([&] { WSASetEvent(wake); });
    read = Set(served);
    EXPECT_EQ(SelectWithEvent(&read, nullptr, nullptr, nullptr, wake), 0);
    EXPECT_EQ(read.fd_count, 0u);
    waker.join();
    // The same event goes into the next Select, which would otherwise find it still set and could
    // not show that data alone ends the wait.
    WSAResetEvent(wake);

    ASSERT_EQ(send(client, "x", 1, 0), 1);
    read = Set(served);
    EXPECT_EQ(Select(&read, nullptr, nullptr, 5000, wake), 1);
    EXPECT_TRUE(FdIsSet(served, &read));

    // A listening socket is readable while a connection waits to be accepted.
    const SOCKET second = Stream(false);
    ASSERT_EQ(connect(second, listener.Name(), sizeof listener.address), 0);
    read = Set(listener.socket);
    EXPECT_EQ(Select(&read, nullptr, nullptr, 5000), 1);

    // A closed socket in a set fails the call.
    const SOCKET closed = Stream(false);
    closesocket(closed);
    read = Set(closed);
    // A zero limit only polls. No socket is opened between the close and this call, so the test
    // itself does not reuse the handle.
    EXPECT_EQ(Select(&read, nullptr, nullptr, 0), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAENOTSOCK);

    WSACloseEvent(wake);
    for (SOCKET s : {client, served, second}) closesocket(s);
}

TEST(WinSockTcp, EventSelectReportsReadLevelsAndWriteEdges)
{
    Listener listener;
    const SOCKET client = Stream(false);
    ASSERT_EQ(connect(client, listener.Name(), sizeof listener.address), 0);
    const SOCKET served = accept(listener.socket, nullptr, nullptr);
    const WSAEVENT event = CreateSocketEvent(FALSE, FALSE);
    const WSAEVENT other = WSACreateEvent();
    ASSERT_EQ(WSAEventSelect(client, event, FD_READ | FD_WRITE | FD_CLOSE), 0);
    // The untied event sits at index 0, so a result of WSA_WAIT_EVENT_0 + 1 can only come from the
    // socket's event.
    const WSAEVENT both[2] = {other, event};

    // FD_WRITE once for the tie; an auto-reset event is reset by the wait.
    EXPECT_EQ(WSAWaitForMultipleEvents(2, both, FALSE, 5000, FALSE), WSA_WAIT_EVENT_0 + 1);
    EXPECT_EQ(WSAWaitForMultipleEvents(2, both, FALSE, 50, FALSE), WSA_WAIT_TIMEOUT);

    // FD_READ while data waits, however often the event is waited on.
    ASSERT_EQ(send(served, "ab", 2, 0), 2);
    EXPECT_EQ(WSAWaitForMultipleEvents(2, both, FALSE, 5000, FALSE), WSA_WAIT_EVENT_0 + 1);
    EXPECT_EQ(WSAWaitForMultipleEvents(2, both, FALSE, 5000, FALSE), WSA_WAIT_EVENT_0 + 1);
    char bytes[2];
    EXPECT_EQ(recv(client, bytes, 2, 0), 2);
    EXPECT_EQ(WSAWaitForMultipleEvents(2, both, FALSE, 50, FALSE), WSA_WAIT_TIMEOUT);

    // The tie made the socket non-blocking; a send that would block brings
    // FD_WRITE back once the peer reads.
    std::vector<char> bulk(1 << 16, 'w');
    // Nothing reads from the other end, so the buffers fill up until a send fails.
    while (send(client, bulk.data(), static_cast<int>(bulk.size()), 0) != SOCKET_ERROR) {
    }
    EXPECT_EQ(WSAGetLastError(), WSAEWOULDBLOCK);
    std::vector<char> drain(1 << 20);
    bool canSend = false;
    // Alternates between a short wait for the event and draining the peer, because room to send
    // appears only as data is read. With two waits of 10 ms a round, 200 rounds limit this to
    // about 4 seconds.
    for (int i = 0; i < 200 && !canSend; ++i) {
        canSend = WSAWaitForMultipleEvents(1, &event, FALSE, 10, FALSE) == WSA_WAIT_EVENT_0;
        platsock::fd_set read = Set(served);
        if (!canSend && Select(&read, nullptr, nullptr, 10) == 1)
            recv(served, drain.data(), static_cast<int>(drain.size()), 0);
    }
    EXPECT_TRUE(canSend);
    // The successful wait in the loop consumed the event, and FD_WRITE does not repeat while
    // sending remains possible.
    EXPECT_EQ(WSAWaitForMultipleEvents(2, both, FALSE, 50, FALSE), WSA_WAIT_TIMEOUT);

    // A manual-reset event stays set until reset, and the lowest set index wins.
    WSASetEvent(other);
    EXPECT_EQ(WSAWaitForMultipleEvents(2, both, FALSE, 0, FALSE), WSA_WAIT_EVENT_0);
    EXPECT_EQ(WSAWaitForMultipleEvents(2, both, FALSE, 0, FALSE), WSA_WAIT_EVENT_0);
    // Left set, this event at index 0 would win the next wait and hide the FD_CLOSE signal at
    // index 1.
    WSAResetEvent(other);

    // FD_CLOSE when the peer closes.
    closesocket(served);
    EXPECT_EQ(WSAWaitForMultipleEvents(2, both, FALSE, 5000, FALSE), WSA_WAIT_EVENT_0 + 1);

    closesocket(client);
    WSACloseEvent(event);
    WSACloseEvent(other);
}
