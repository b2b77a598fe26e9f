// The outgoing queue of a connection through sends that would block: packets
// leave whole, in order, and one call sends about 1024 bytes at most.
#include <gtest/gtest.h>

#include "MetaServer.h"
#include "PacketQueue.h"
#include "inetplay/PacketReceiver.h"
#include "platsock/WinSockTcp.h"

using namespace quro_ipd;
using namespace quro_ipd::_internal;
using namespace platsock;

namespace {

// A connected loopback pair with small buffers, both ends non-blocking.
struct Pair {
    Pair()
    {
        const SOCKET listening = socket(AF_INET, SOCK_STREAM, 0);
        const int small = 4096;
        setsockopt(listening, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&small), sizeof small);
        SOCKADDR_IN address = test::Loopback(0);
        int length = sizeof address;
        bind(listening, reinterpret_cast<SOCKADDR*>(&address), sizeof address);
        getsockname(listening, reinterpret_cast<SOCKADDR*>(&address), &length);
        listen(listening, 1);
        sender = socket(AF_INET, SOCK_STREAM, 0);
        setsockopt(sender, SOL_SOCKET, SO_SNDBUF, reinterpret_cast<const char*>(&small), sizeof small);
        connect(sender, reinterpret_cast<SOCKADDR*>(&address), sizeof address);
        receiver = accept(listening, nullptr, nullptr);
        closesocket(listening);
        ULONG on = 1;
        ioctlsocket(sender, FIONBIO, &on);
        ioctlsocket(receiver, FIONBIO, &on);
    }
    ~Pair()
    {
        closesocket(sender);
        closesocket(receiver);
    }
    SOCKET sender;
    SOCKET receiver;
};

}  // namespace

TEST(PacketQueue, PacketsLeaveWholeAndInOrderThroughBlockedSends)
{
    Pair pair;
    PacketQueue queue;
    constexpr int COUNT = 2000;  // 256 KB: far beyond both buffers, so sends block and split
    for (int i = 0; i < COUNT; ++i) queue.Push(WriteText(std::to_string(i) + std::string(120, '.')));

    PacketReceiver receiver(GAME_PACKET_MAX_TOTAL);
    int next = 0;
    while (next < COUNT) {
        // Sixty-four turns without reading fill both buffers: the last sends
        // would block or go out in part.
        for (int turn = 0; turn < 64; ++turn) ASSERT_TRUE(queue.Send(pair.sender));
        for (;;) {
            const ReceiveStatus status = receiver.Receive([&](uint8_t* to, size_t size) { return ReadSocket(pair.receiver, to, size); });
            if (status == ReceiveStatus::Partial) continue;
            if (status != ReceiveStatus::Complete) break;
            const char* text;
            ASSERT_TRUE(ReadText(receiver.Buffer(), &text));
            ASSERT_EQ(std::stoi(text), next);
            ++next;
        }
    }
    EXPECT_FALSE(queue.IsSending());
}

TEST(PacketQueue, OneCallSendsAboutAKilobyte)
{
    Pair pair;
    PacketQueue queue;
    for (int i = 0; i < 20; ++i) queue.Push(WriteText(std::string(100, 'x')));  // 105 bytes each
    ASSERT_TRUE(queue.Send(pair.sender));
    EXPECT_TRUE(queue.IsSending());
    ASSERT_TRUE(test::WaitReadable(pair.receiver, 5000));
    char bytes[4096];
    // Ten packets make 1050 bytes: the first send that reaches 1024 ends the turn.
    int got = 0;
    for (int n; test::WaitReadable(pair.receiver, 100) && (n = recv(pair.receiver, bytes, sizeof bytes, 0)) > 0;) got += n;
    EXPECT_EQ(got, 1050);
}
