// Game server and game clients on loopback: the same scenarios with every peer on
// a thread of this process and with every peer in a process of its own, then
// the host's answers to misbehaving connections and its announcements.
#include <gtest/gtest.h>

#include <sstream>

#include "MetaServer.h"
#include "PeerDriver.h"
#include "inetplay/GameServer.h"
#include "platsock/WinSockTcp.h"

using namespace quro_ipd;
using namespace quro_ipd::test;

namespace {

// The whole line a client reports for an accepted join; a wrong password gives "answer 1" instead.
// 4294967295 is the largest unsigned 32-bit value, so a signed conversion on its way would show up
// as another number.
const std::string ACCEPTED = "answer 0 11 22 33 4294967295";

enum class Placement { Threads, Processes };

class ServerScenario : public testing::TestWithParam<Placement> {
protected:
    // The test parameter is read here and nowhere else in the fixture, so a test body drives its
    // peers through Command and Next alone and runs unchanged for both placements.
    std::unique_ptr<Peer> MakePeer()
    {
        std::unique_ptr<Peer> peer =
            GetParam() == Placement::Threads ? MakeThreadPeer() : MakeProcessPeer(INETPLAY_PEER_PROGRAM);
        EXPECT_TRUE(peer);
        return peer;
    }
    // A server with the given start arguments; returns the port it reports.
    uint16_t StartServer(Peer& server, const std::string& arguments)
    {
        // The arguments are the player limit, the password and the port, then optionally the meta
        // server's address and port. "3 pw 0" allows three players and lets the system choose the
        // port.
        server.Command("server " + arguments);
        const std::string line = server.Next().value_or("(none)");
        unsigned port = 0;
        std::istringstream in(line);
        std::string verb, address;
        in >> verb >> address >> port;
        EXPECT_EQ(verb + " " + address, "launched 0.0.0.0") << line;
        EXPECT_NE(port, 0u);
        return static_cast<uint16_t>(port);
    }
    std::unique_ptr<Peer> Connect(uint16_t port)
    {
        std::unique_ptr<Peer> client = MakePeer();
        client->Command("client 127.0.0.1 " + std::to_string(port));
        // Waiting for "connected" keeps the connections in the order of the calls, which the
        // master hand-over test depends on.
        Expect(*client, {"connected"});
        return client;
    }
    // Takes one line per expected line, so an extra line is left over and fails that peer's next
    // check. Order is checked within one peer, not between peers.
    static void Expect(Peer& peer, const std::vector<std::string>& lines)
    {
        for (const std::string& line : lines) EXPECT_EQ(peer.Next().value_or("(none)"), line);
    }
    static void ExpectQuiet(Peer& peer) { EXPECT_EQ(peer.Next(200).value_or("(quiet)"), "(quiet)"); }
};

}  // namespace

TEST_P(ServerScenario, JoinOrderRelayStartAndMasterHandOver)
{
    auto server = MakePeer();
    const uint16_t port = StartServer(*server, "3 pw 0");
    auto al = Connect(port);
    al->Command("join pw Al");
    Expect(*al, {ACCEPTED, "master"});
    auto bo = Connect(port);
    bo->Command("join pw Bo");
    Expect(*bo, {ACCEPTED});
    Expect(*al, {"joined Bo"});
    auto cy = Connect(port);
    cy->Command("join pw Cy");
    Expect(*cy, {ACCEPTED});
    Expect(*al, {"joined Cy"});
    Expect(*bo, {"joined Cy"});

    al->Command("text hello there");
    // The sender gets no copy: Al's next checked line is "started", so an echoed text would fail
    // there.
    Expect(*bo, {"text Al hello there"});
    Expect(*cy, {"text Al hello there"});
    bo->Command("list");
    Expect(*bo, {"list 3 Al,Bo,Cy"});

    // One start is accepted and told to every player; a second changes nothing
    // (the list answer behind it comes first).
    cy->Command("start");
    Expect(*al, {"started"});
    Expect(*bo, {"started"});
    Expect(*cy, {"started"});
    bo->Command("start");
    bo->Command("list");
    Expect(*bo, {"list 3 Al,Bo,Cy"});

    // The master leaves: the lowest joined connection is master, then the next.
    al->Command("stop");
    Expect(*al, {"ended"});
    // The departure is told before the new role, and only Bo gets "master"; Cy's next line after
    // "left Al" has to be "left Bo".
    Expect(*bo, {"left Al", "master"});
    Expect(*cy, {"left Al"});
    bo->Command("stop");
    Expect(*cy, {"left Bo", "master"});

    // Stopping the server while it waits reports no failure; its players lose
    // the connection.
    server->Command("stop");
    Expect(*server, {"ended"});
    Expect(*cy, {"failed Connection closed"});
    ExpectQuiet(*server);
    ExpectQuiet(*al);
}

TEST_P(ServerScenario, AFullGameClosesTheThirdConnectionAtOnce)
{
    auto server = MakePeer();
    const uint16_t port = StartServer(*server, "2 pw 0");
    auto al = Connect(port);
    auto bo = Connect(port);
    auto cy = Connect(port);
    // Nobody has joined yet, so the limit of two counts connections, not joined players. Cy still
    // saw "connected" first, because TCP completes the connection before the server closes it.
    Expect(*cy, {"failed Connection closed"});
    al->Command("join pw Al");
    Expect(*al, {ACCEPTED, "master"});
    bo->Command("join pw Bo");
    Expect(*bo, {ACCEPTED});
    Expect(*al, {"joined Bo"});
}

TEST_P(ServerScenario, PortZeroIsReportedAndAnnounced)
{
    MetaServer meta;
    auto server = MakePeer();
    const uint16_t port = StartServer(*server, "4 pw 0 127.0.0.1 " + std::to_string(meta.AnnouncementPort()));
    std::optional<Announcement> first = meta.NextAnnouncement();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->type, 0);
    EXPECT_EQ(first->port, port);
    EXPECT_EQ(first->players, 0);
    EXPECT_EQ(first->started, 0);
    EXPECT_EQ(first->name, "Test game");

    // A new connection is announced at once; the players and the started flag
    // go out with the next one.
    auto al = Connect(port);
    // Read here so that the next announcement taken is the one for Bo's connection, not Al's.
    ASSERT_TRUE(meta.NextAnnouncement());
    al->Command("join pw Al");
    Expect(*al, {ACCEPTED, "master"});
    al->Command("start");
    // Waiting for "started" makes sure the server has accepted the start before Bo connects and
    // triggers the announcement.
    Expect(*al, {"started"});
    auto bo = Connect(port);
    std::optional<Announcement> later = meta.NextAnnouncement();
    ASSERT_TRUE(later);
    EXPECT_EQ(later->port, port);
    // Bo is connected but has not joined, so only Al counts.
    EXPECT_EQ(later->players, 1);
    EXPECT_EQ(later->started, 1);
}

INSTANTIATE_TEST_SUITE_P(Placements, ServerScenario, testing::Values(Placement::Threads, Placement::Processes),
                         [](const testing::TestParamInfo<Placement>& info) {
                             return info.param == Placement::Threads ? "Threads" : "Processes";
                         });

namespace {

// A raw TCP connection to the server, for what a game client never sends.
class RawClient {
public:
    explicit RawClient(uint16_t port) : m_socket(platsock::socket(platsock::AF_INET, platsock::SOCK_STREAM, 0))
    {
        const platsock::SOCKADDR_IN address = Loopback(port);
        EXPECT_EQ(platsock::connect(m_socket, reinterpret_cast<const platsock::SOCKADDR*>(&address), sizeof address),
                  0);
    }
    ~RawClient() { platsock::closesocket(m_socket); }
    void Send(const std::vector<uint8_t>& bytes)
    {
        platsock::send(m_socket, reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()), 0);
    }
    // A packet's buffer may be larger than its content, so only the first PacketTotalLength bytes
    // go out.
    void Send(const Packet& packet) { Send(std::vector<uint8_t>(packet->begin(), packet->begin() + PacketTotalLength(*packet))); }
    // True once the server has closed the connection (bytes before the close are skipped).
    bool Closed()
    {
        char bytes[256];
        for (;;) {
            if (!WaitReadable(m_socket, 5000)) return false;
            const int got = platsock::recv(m_socket, bytes, sizeof bytes, 0);
            // Zero is an orderly close and a negative result an error such as a reset; both count
            // as closed.
            if (got <= 0) return true;
        }
    }

private:
    platsock::SOCKET m_socket;
};

class ServerTest : public testing::Test {
protected:
    // Unlike the scenario fixture this checks nothing itself: after a failure line or no line the
    // third word is no number and 0 is returned, which the caller can test.
    uint16_t StartServer(const std::string& arguments)
    {
        server->Command("server " + arguments);
        std::istringstream in(server->Next().value_or(""));
        std::string verb, address;
        unsigned port = 0;
        in >> verb >> address >> port;
        return static_cast<uint16_t>(port);
    }
    // Leaves a "master" line unread, so a test that joins its first player this way has to take
    // that line itself.
    std::unique_ptr<Peer> Joined(uint16_t port, const std::string& name)
    {
        auto client = MakeThreadPeer();
        client->Command("client 127.0.0.1 " + std::to_string(port));
        client->Command("join pw " + name);
        EXPECT_EQ(client->Next().value_or(""), "connected");
        EXPECT_EQ(client->Next().value_or(""), ACCEPTED);
        return client;
    }
    std::unique_ptr<Peer> server = MakeThreadPeer();
};

}  // namespace

TEST_F(ServerTest, MisbehavingConnectionsAreClosedAloneAndTheOthersTold)
{
    const uint16_t port = StartServer("8 pw 0");
    // Al stays joined through the whole loop as the witness: he is told of each closed connection
    // and must keep his own.
    auto al = Joined(port, "Al");
    EXPECT_EQ(al->Next().value_or(""), "master");
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        // A connection that never joined has no name, so the notice is "left " with nothing after
        // it.
        std::string left;  // what the joined player is told
    };
    const auto bytesOf = [](const Packet& p) { return std::vector<uint8_t>(p->begin(), p->begin() + PacketTotalLength(*p)); };
    // Both packets go out in one send, so the server may read them together and must still handle
    // the join before the packet that breaks the rule.
    auto joinThen = [&](const Packet& then) {
        std::vector<uint8_t> bytes = bytesOf(WriteJoin("pw", "Ed"));
        const std::vector<uint8_t> more = bytesOf(then);
        bytes.insert(bytes.end(), more.begin(), more.end());
        return bytes;
    };
    // Four header bytes come first: payload length, then type, low byte first. In the hand-written
    // join 13 is "pw" and its zero (3) plus nine letters and their zero (10), so only the name's
    // length is wrong.
    const Case cases[] = {
        {"a Text before joining", bytesOf(WriteText("hi")), "left "},
        {"a PlayerListRequest before joining", bytesOf(WritePlayerListRequest()), "left "},
        {"a StartRequest before joining", bytesOf(WriteStartRequest()), "left "},
        {"a 9-character name", {13, 0, 0, 0, 'p', 'w', 0, 'N', 'i', 'n', 'e', 'C', 'h', 'a', 'r', 's', 0}, "left "},
        {"a type outside the table", {0, 0, 4, 0}, "left "},
        {"a length of 252", {252, 0, 1, 0}, "left "},
        {"a second Join", joinThen(WriteJoin("pw", "Ed")), "left Ed"},
    };
    for (const Case& c : cases) {
        RawClient raw(port);
        raw.Send(c.bytes);
        EXPECT_TRUE(raw.Closed()) << c.what;
        // Only the case with a valid first join is announced to Al. He must read "joined Ed"
        // before the departure, or the notices of later cases would be off by one.
        if (c.left == "left Ed") {
            EXPECT_EQ(al->Next().value_or(""), "joined Ed") << c.what;
        }
        EXPECT_EQ(al->Next().value_or(""), c.left) << c.what;
    }
}

TEST_F(ServerTest, WrongPasswordsAreAnsweredUntilTheAttemptsRunOut)
{
    const uint16_t port = StartServer("8 pw 0");
    auto client = MakeThreadPeer();
    client->Command("client 127.0.0.1 " + std::to_string(port));
    EXPECT_EQ(client->Next().value_or(""), "connected");
    // The same connection may try again...
    client->Command("join PW Al");
    // The guess differs from the password only in case, so the comparison is case-sensitive.
    EXPECT_EQ(client->Next().value_or(""), "answer 1");
    client->Command("join pw Al");
    EXPECT_EQ(client->Next().value_or(""), ACCEPTED);

    // ...but not more than three times wrongly.
    auto guesser = MakeThreadPeer();
    guesser->Command("client 127.0.0.1 " + std::to_string(port));
    EXPECT_EQ(guesser->Next().value_or(""), "connected");
    for (const char* guess : {"a", "b", "c"}) {
        guesser->Command(std::string("join ") + guess + " Eve");
        EXPECT_EQ(guesser->Next().value_or(""), "answer 1");
    }
    // The fourth wrong guess gets no "answer 1"; the close is the next thing the client sees.
    guesser->Command("join d Eve");
    EXPECT_EQ(guesser->Next().value_or(""), "failed Connection closed");
}

TEST_F(ServerTest, SetUpFailuresAreReportedWithTheSocketError)
{
    MetaServer taken;  // its list port is in use
    server->Command("server 8 pw " + std::to_string(taken.ListPort()));
    // 10048 is the Winsock code for an address already in use.
    EXPECT_EQ(server->Next().value_or(""), "server-failed Cannot bind TCP socket (Error code 10048)");
    server->Command("stop");
    // A server that failed to set up still answers a stop, with a plain end and no second failure.
    EXPECT_EQ(server->Next().value_or(""), "ended");
}

TEST_F(ServerTest, AnUnusableMetaServerAddressLeavesAWorkingServer)
{
    const uint16_t port = StartServer("8 pw 0 not.an.address 5555");
    ASSERT_NE(port, 0);
    auto al = Joined(port, "Al");
    EXPECT_EQ(al->Next().value_or(""), "master");
}

TEST(ServerClock, ABusyServerAnnouncesOnceSixtySecondsHavePassed)
{
    // A clock the test turns; the loop reads it whenever traffic wakes it.
    std::atomic<int64_t> now{1000};
    MetaServer meta;
    LineQueue lines;
    PeerDriver driver([&](const std::string& line) { lines.Push(line); });
    // Declared after the driver and the line queue it reports to, so it is destroyed before them.
    GameServer server;
    // Set before Start, so the clock is not replaced while the server's thread uses it. The time
    // is atomic because that thread reads it while the test changes it.
    server.SetClock([&] { return now.load(); });
    ASSERT_TRUE(server.Start(8, "Clocked", "pw", 0, &driver, PEER_HOST_VALUES, "127.0.0.1", meta.AnnouncementPort()));
    std::istringstream launched(lines.Next().value_or(""));
    std::string verb, address;
    unsigned port = 0;
    launched >> verb >> address >> port;
    ASSERT_TRUE(meta.NextAnnouncement());  // at start

    GameClient client;
    LineQueue clientLines;
    PeerDriver clientDriver([&](const std::string& line) { clientLines.Push(line); });
    ASSERT_TRUE(client.Start("127.0.0.1", static_cast<uint16_t>(port), &clientDriver));
    ASSERT_TRUE(meta.NextAnnouncement());  // the new connection, at time 1000: next is due at 1120
    client.Send("pw", "Al");
    EXPECT_EQ(clientLines.Next().value_or(""), "connected");
    EXPECT_EQ(clientLines.Next().value_or(""), ACCEPTED);
    EXPECT_EQ(clientLines.Next().value_or(""), "master");

    now = 1059;  // 61 seconds left: traffic announces nothing
    client.RequestPlayerList();
    // The answer shows that the server's loop has turned at time 1059; without it the silence
    // below could just mean that the new time was not read yet.
    EXPECT_EQ(clientLines.Next().value_or(""), "list 1 Al");
    EXPECT_FALSE(meta.NextAnnouncement(300));

    now = 1061;  // 59 seconds left: the next turn announces
    client.RequestPlayerList();
    EXPECT_EQ(clientLines.Next().value_or(""), "list 1 Al");
    std::optional<Announcement> busy = meta.NextAnnouncement();
    ASSERT_TRUE(busy);
    // Al joined after the last announcement went out, so this is the first one to count him.
    EXPECT_EQ(busy->players, 1);
    EXPECT_EQ(busy->name, "Clocked");
    client.Stop();
    server.Stop();
    EXPECT_TRUE(client.WaitForEnd(5000));
    EXPECT_TRUE(server.WaitForEnd(5000));
}
