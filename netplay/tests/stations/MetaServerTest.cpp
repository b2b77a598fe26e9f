// The Internet game list from the meta server, and the Internet host's
// admission before a join.
#include <atomic>
#include <thread>

#include "ListPackets.h"
#include "MetaServer.h"
#include "StationRig.h"
#include "inetplay/GameServer.h"
#include "platwin/WinTime.h"

using namespace netplaytest;
using namespace quro_ipd;

namespace {

// Passes the server's launch result to the test: the port stays 0 until the launch callback stores
// it in host byte order. It is atomic because InternetHost polls it while the server starts.
class PortListener : public GameServerListener {
public:
    void OnServerLaunched(GameServer*, platsock::SOCKADDR_IN address) override { port = platsock::ntohs(address.sin_port); }
    void OnServerFailed(GameServer*, std::string) override {}
    std::atomic<uint16_t> port{0};
};

// An Internet game host admitting players who give `password`.
struct InternetHost {
    explicit InternetHost(const char* password)
    {
        server.Start(8, "Inet", password, 0, &listener, HostValues{});
        // Waits up to 5 s (500 sleeps of 10 ms) and then returns either way, so a test must check
        // that the port is not 0 before using it.
        for (int i = 0; i < 500 && listener.port == 0; ++i) Sleep(10);
    }
    ~InternetHost()
    {
        server.Stop();
        server.WaitForEnd(5000);
    }
    // Declared before the server so that it is destroyed after it: the server holds its address.
    PortListener listener;
    GameServer server;
};

// Packets are move-only: the list is built by moves.
template <class... P>
std::vector<Packet> Packets(P... packets)
{
    std::vector<Packet> list;
    (list.push_back(std::move(packets)), ...);
    return list;
}

GameEntry Entry(const std::string& name, uint16_t port) { return GameEntry{{127, 0, 0, 1}, port, 2, 0, name}; }

std::string Ini(const test::MetaServer& meta, const char* extra = "")
{
    // The extra lines go last and must bring their own line ends.
    return "META_SERVER_IP 127.0.0.1\r\nMETA_SERVER_PORT " + std::to_string(meta.ListPort()) +
           "\r\nGZ_TIMEOUT 3000\r\n" + extra;
}

}  // namespace

TEST(MetaServer, ListedGamesAreClosedInternetGamesAtMostTwentyAndTheirJoinFailsAfterTheHostAdmits)
{
    NETPLAY_RIG(rig, -1);
    test::MetaServer meta;
    InternetHost host("ZERW");
    ASSERT_NE(host.listener.port.load(), 0);

    NodeProcess& station = rig.Start("Lister", 0, Ini(meta));
    ASSERT_EQ(Field(station.Ask("init", "INIT"), "ok"), "1");
    station.Command("name Lister");
    // Sent without waiting for the answer: the station answers only once the list ends, and this
    // same thread has yet to play the meta server.
    station.Command("list meta");
    ASSERT_TRUE(meta.Accept());
    std::vector<GameEntry> first{Entry("Inet", host.listener.port)}, more;
    for (int i = 0; i < 12; ++i) first.push_back(Entry("Other" + std::to_string(i), 1000));
    for (int i = 0; i < 12; ++i) more.push_back(Entry("More" + std::to_string(i), 1000));
    // The entries span two packets, 13 and then 12, so the limit of twenty falls inside the
    // second: 13 + 7 ends at More6.
    ASSERT_TRUE(meta.Send(Packets(test::WriteListGreeting(), test::WriteListEntries(first), test::WriteListEntries(more),
                                  test::WriteListEnd())));
    const std::string games = station.Take("GAMES");
    EXPECT_EQ(Field(games, "n"), "20");
    const std::string list = Field(games, "list");
    EXPECT_EQ(list.substr(0, list.find(',')), "Inet:2:0:2/8::127.0.0.1:" + std::to_string(host.listener.port));
    EXPECT_EQ(list.substr(list.rfind(',') + 1, 6), "More6:") << "entries past twenty are left out";

    // The host admits the player, then the closed record refuses the join;
    // network play stays up for another try.
    EXPECT_EQ(station.Ask("join 0 -", "JOINED"), "JOINED result=0 station=0 initialised=1");
}

TEST(MetaServer, AHostThatDoesNotAdmitGivesMinusOneAndANeverEndingListEndsAtTheTimeOut)
{
    NETPLAY_RIG(rig, -1);
    test::MetaServer meta;
    InternetHost host("ZERW");
    // Only this setting differs from the test above, whose host has the same password: the
    // player's admission depends on it, not on the join command's "-".
    NodeProcess& station = rig.Start("Lister", 0, Ini(meta, "JOIN_PASSWORD nope\r\n"));
    ASSERT_EQ(Field(station.Ask("init", "INIT"), "ok"), "1");

    station.Command("list meta");
    ASSERT_TRUE(meta.Accept());
    ASSERT_TRUE(meta.Send(Packets(test::WriteListGreeting(), test::WriteListEntries({Entry("Inet", host.listener.port)}),
                                  test::WriteListEnd())));
    EXPECT_EQ(Field(station.Take("GAMES"), "n"), "1");
    // -1 tells a refused admission from the 0 of a join that fails after it.
    EXPECT_EQ(Field(station.Ask("join 0 -", "JOINED"), "result"), "-1");

    // A meta server that never ends its list: the wait ends at the join time-out.
    station.Command("list meta");
    ASSERT_TRUE(meta.Accept());
    ASSERT_TRUE(meta.Send(Packets(test::WriteListGreeting())));
    // The greeting carries no entries, hence no games. The 15 s limit leaves room for the 3000 ms
    // time-out set in the ini.
    EXPECT_EQ(Field(station.Take("GAMES", std::chrono::seconds(15)), "n"), "0");
}
