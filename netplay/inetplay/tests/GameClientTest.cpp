// The game client against a fake host on loopback: its failure texts, the order
// of its sends through a slow connection, and stopping it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MetaServer.h"
#include "PeerDriver.h"
#include "inetplay/GameClient.h"
#include "inetplay/PacketReceiver.h"
#include "platsock/WinSockTcp.h"
#include "platwin/WinThread.h"
#include "platwin/WinTime.h"

using namespace quro_ipd;
using namespace quro_ipd::test;

namespace {

using Bytes = std::vector<uint8_t>;

// Only the used part of the buffer; sent whole, its unused tail would reach the client as further
// packet bytes.
Bytes BytesOf(const Packet& p) { return Bytes(p->begin(), p->begin() + PacketTotalLength(*p)); }

// A host that accepts one connection and sends and reads raw bytes.
class FakeHost {
public:
    // Binds to port 0 so that the system picks a free one, which getsockname then reports. The
    // host already listens when the constructor returns, so a client can connect before Accept is
    // called.
    FakeHost() : m_listening(platsock::socket(platsock::AF_INET, platsock::SOCK_STREAM, 0))
    {
        platsock::SOCKADDR_IN address = Loopback(0);
        int length = sizeof address;
        platsock::bind(m_listening, reinterpret_cast<platsock::SOCKADDR*>(&address), sizeof address);
        platsock::getsockname(m_listening, reinterpret_cast<platsock::SOCKADDR*>(&address), &length);
        platsock::listen(m_listening, 1);
        port = platsock::ntohs(address.sin_port);
    }
    ~FakeHost()
    {
        if (m_connection != platsock::INVALID_SOCKET) platsock::closesocket(m_connection);
        platsock::closesocket(m_listening);
    }
    bool Accept()
    {
        // The time limit makes a missing client fail the test instead of hanging it.
        if (!WaitReadable(m_listening, 5000)) return false;
        m_connection = platsock::accept(m_listening, nullptr, nullptr);
        return m_connection != platsock::INVALID_SOCKET;
    }
    void Send(const Bytes& bytes)
    {
        platsock::send(m_connection, reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()), 0);
    }
    void Close()
    {
        platsock::closesocket(m_connection);
        m_connection = platsock::INVALID_SOCKET;
    }
    // The next packet the client sent, or nothing once the connection ends.
    std::optional<PacketBuffer> NextPacket()
    {
        const platsock::SOCKET s = m_connection;
        for (;;) {
            if (!WaitReadable(s, 5000)) return std::nullopt;
            const ReceiveStatus status = m_receiver.Receive([s](uint8_t* to, size_t size) -> long {
                const int got = platsock::recv(s, reinterpret_cast<char*>(to), static_cast<int>(size), 0);
                return got < 0 ? READ_FAILED : got;
            });
            if (status == ReceiveStatus::Complete) return m_receiver.Buffer();
            // Only an unfinished packet is worth another wait; a close, an error or an oversize
            // length ends the reading.
            if (status != ReceiveStatus::Partial) return std::nullopt;
        }
    }

    uint16_t port = 0;

private:
    platsock::SOCKET m_listening;
    platsock::SOCKET m_connection = platsock::INVALID_SOCKET;
    PacketReceiver m_receiver{GAME_PACKET_MAX_TOTAL};
};

class ClientTest : public testing::Test {
protected:
    // ASSERT_TRUE returns from this helper only; the test itself goes on after a failed start.
    void Start(const std::string& address, uint16_t port) { ASSERT_TRUE(client.Start(address, port, &driver)); }
    std::string Line(int milliseconds = 5000) { return lines.Next(milliseconds).value_or("(none)"); }

    // Members are destroyed from the last to the first: the client goes before the driver it
    // reports to, and the driver before the lines it pushes into.
    FakeHost host;
    LineQueue lines;
    PeerDriver driver{[this](const std::string& line) { lines.Push(line); }};
    GameClient client;
};

}  // namespace

TEST_F(ClientTest, EveryHostPacketReachesTheListener)
{
    Start("127.0.0.1", host.port);
    ASSERT_TRUE(host.Accept());
    EXPECT_EQ(Line(), "connected");
    // Sent back to back, so the client may find several packets waiting and must still tell them
    // apart.
    for (const Packet& packet : {WriteJoinRefused(JOIN_GAME_FULL), WriteJoinAccepted({1, 2, 3, 4}),
                                 WriteTextRelay("Al", "hi all"), WritePlayerJoined("Bo"), WritePlayerLeft(""),
                                 WritePlayerList({"Al", "Bo"}), WriteEmptyPlayerList(), WriteMasterGranted(),
                                 WriteGameStarted()})
        host.Send(BytesOf(packet));
    // One line per packet, in the order sent; the empty name and the empty list must be reported
    // too.
    for (const char* expected : {"answer 2", "answer 0 1 2 3 4", "text Al hi all", "joined Bo", "left ", "list 2 Al,Bo",
                                 "list 0 ", "master", "started"})
        EXPECT_EQ(Line(), expected);
}

TEST_F(ClientTest, FailureTexts)
{
    struct Case {
        const char* what;
        Bytes fromHost;
        bool closeAfter;
        std::string expected;
    };
    // The raw cases start with a header: {252, 0, 1, 0} is length 252 and type 1, and {8, 0, 1, 0,
    // ...} promises 8 payload bytes but delivers 3. The type 4 packet lacks the count byte that
    // ReadPlayerList needs.
    const Case cases[] = {
        {"a packet of type 7", {0, 0, 7, 0}, false, "failed Invalid packet received"},
        {"a length of 252", {252, 0, 1, 0}, false, "failed Invalid packet received"},
        {"a refused PlayerList", BytesOf(PacketWriter(4).Finish()), false, "failed Invalid packet received"},
        {"the host's close", {}, true, "failed Connection closed"},
        {"a close inside a packet", {8, 0, 1, 0, 'A', 'l', 0}, true, "failed Connection closed"},
    };
    for (const Case& c : cases) {
        // Each failure ends the connection, so each case gets its own host and client.
        FakeHost fake;
        GameClient fresh;
        ASSERT_TRUE(fresh.Start("127.0.0.1", fake.port, &driver));
        ASSERT_TRUE(fake.Accept());
        EXPECT_EQ(Line(), "connected") << c.what;
        fake.Send(c.fromHost);
        if (c.closeAfter) fake.Close();
        EXPECT_EQ(Line(), c.expected) << c.what;
        // The driver is shared by the cases, so each client must have ended before the next one
        // starts.
        EXPECT_TRUE(fresh.WaitForEnd(5000)) << c.what;
    }
}

TEST_F(ClientTest, AnAddressThatIsNotDottedIPv4IsRefused)
{
    // Start still succeeds; the bad address is reported through the listener.
    Start("not.an.ip", host.port);
    EXPECT_EQ(Line(), "failed Invalid IP");
    EXPECT_TRUE(client.WaitForEnd(5000));
}

TEST_F(ClientTest, ARefusedConnectionFails)
{
    // The port of a host that is gone again, so that nothing should be listening on it.
    const uint16_t closedPort = [] {
        FakeHost gone;
        return gone.port;
    }();
    Start("127.0.0.1", closedPort);
    // Compares the 24 characters of the fixed text and leaves open what follows it.
    EXPECT_EQ(Line().substr(0, 24), "failed Connection failed");
}

TEST_F(ClientTest, SendsReachTheHostInOrderThroughASlowConnection)
{
    Start("127.0.0.1", host.port);
    ASSERT_TRUE(host.Accept());
    EXPECT_EQ(Line(), "connected");
    // Queued faster than they go out, while the host reads nothing yet.
    constexpr int COUNT = 3000;
    client.Send("pw", "Al");
    // Each text is its number and 100 dots; the number lets the host check the order.
    for (int i = 0; i < COUNT; ++i) client.SendText(std::to_string(i) + std::string(100, '.'));
    client.RequestStart();
    Sleep(100);
    std::optional<PacketBuffer> packet = host.NextPacket();
    ASSERT_TRUE(packet);
    EXPECT_EQ(PacketType(*packet), static_cast<uint16_t>(ClientPacket::Join));
    for (int i = 0; i < COUNT; ++i) {
        packet = host.NextPacket();
        ASSERT_TRUE(packet);
        // Points into packet, so it must be used before the next one is read.
        const char* text;
        ASSERT_TRUE(ReadText(*packet, &text));
        // stoi stops at the first dot, so "12..." gives 12.
        ASSERT_EQ(std::stoi(text), i);
    }
    packet = host.NextPacket();
    ASSERT_TRUE(packet);
    EXPECT_EQ(PacketType(*packet), static_cast<uint16_t>(ClientPacket::StartRequest));
}

TEST_F(ClientTest, NothingIsSentAfterStop)
{
    Start("127.0.0.1", host.port);
    ASSERT_TRUE(host.Accept());
    EXPECT_EQ(Line(), "connected");
    client.Stop();
    client.SendText("too late");
    client.Send("pw", "Al");
    EXPECT_FALSE(host.NextPacket());
    EXPECT_TRUE(client.WaitForEnd(5000));
    // Stopping is not a failure, so the listener hears nothing.
    EXPECT_FALSE(lines.Next(100));
}

TEST_F(ClientTest, StopWhileConnectingEndsWithoutAListenerCall)
{
    // A listener whose queue is full leaves further connections waiting for
    // their handshake.
    const platsock::SOCKET busy = platsock::socket(platsock::AF_INET, platsock::SOCK_STREAM, 0);
    platsock::SOCKADDR_IN address = Loopback(0);
    int length = sizeof address;
    platsock::bind(busy, reinterpret_cast<platsock::SOCKADDR*>(&address), sizeof address);
    platsock::getsockname(busy, reinterpret_cast<platsock::SOCKADDR*>(&address), &length);
    platsock::listen(busy, 0);
    std::vector<platsock::SOCKET> fillers;
    for (int i = 0; i < 4; ++i) {
        fillers.push_back(platsock::socket(platsock::AF_INET, platsock::SOCK_STREAM, 0));
        ULONG on = 1;
        // Non-blocking, so that a connect left waiting does not hold up the test.
        platsock::ioctlsocket(fillers.back(), platsock::FIONBIO, &on);
        platsock::connect(fillers.back(), reinterpret_cast<platsock::SOCKADDR*>(&address), sizeof address);
    }
    Start("127.0.0.1", platsock::ntohs(address.sin_port));
    // Neither connected nor failed after 300 ms, so the client is still in its connection attempt
    // when Stop is called.
    EXPECT_FALSE(lines.Next(300));
    client.Stop();
    // Stop has to break off the attempt; the thread must not wait for the system's own connect
    // timeout.
    EXPECT_TRUE(client.WaitForEnd(5000));
    EXPECT_FALSE(lines.Next(100));
    for (platsock::SOCKET s : fillers) platsock::closesocket(s);
    platsock::closesocket(busy);
}
