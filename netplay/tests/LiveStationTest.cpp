// A controller on a live kit alone in its session. Another station's player
// reaches the player list through its station object: the call that
// announces it runs on this station's duplica, and the duplica comes with the
// object's discovery; the two arrive in either order. The kit receives the
// messages a remote station's store makes for its station object.
#include <unistd.h>

#include <map>
#include <memory>
#include <vector>

#include "ControllerFixture.h"
#include "game/calls/NetPlay.h"
#include "DC/ApplicationCtrlInterface.h"
#include "DC/Cluster.h"
#include "DC/ClusterDispatcher.h"
#include "DC/IDGenerationAlgo.h"
#include "DC/Node.h"
#include "DC/PeerNode.h"
#include "Network/Channel.h"
#include "Network/Buffer.h"
#include "Network/Message.h"
#include "ObjDup/DOFactory.h"
#include "ObjDup/DOProtocolBase.h"
#include "ObjDup/DataSetField.h"
#include "ObjDup/DuplicatedObjectStore.h"
#include "ObjDup/MethodIDFactory.h"
#include "ObjDup/ObjDupProtocol.h"
#include "ObjDup/PeerDOS.h"
#include "ObjDup/ScopedDORef.h"
#include "Session/NetKitObject.h"
#include "netplay/NetGameObjects.h"

using namespace netplay;
using netkit::DOHandle;
using netkit::Message;

namespace {

uint16_t Port()
{
    static uint16_t next = static_cast<uint16_t>(26000 + (getpid() % 300) * 20);
    return next++;
}

// A message as it arrives: the built message's body (after its 4-byte
// length), behind its length, read from the start.
std::unique_ptr<Message> Arrived(const Message& built)
{
    const netkit::Buffer* source = built.GetBuffer();
    const uint32_t length = source->GetContentSize() - 4;
    auto* buffer = new netkit::Buffer(netkit::Buffer::MESSAGE_CAPACITY);
    buffer->Write(&length, sizeof length);
    buffer->Write(source->GetData() + 4, length);
    auto arrived = std::make_unique<Message>(*buffer);
    buffer->Release();
    return arrived;
}

// What the store of station `master` sends for its station object `handle`
// once it announced `station`'s attributes: the object's discovery and the
// setAttributes call to its duplicas.
struct Announcement {
    std::unique_ptr<Message> discovery, call;
    uint32_t master;
};

Announcement Announce(DOHandle handle, uint32_t master, uint32_t station, const char* name, uint32_t state,
                      uint32_t team)
{
    NetStationDO* object = NetStationDO::FromDO(netkit::DOFactory::CreateDO(kNetStationClassID, nullptr));
    object->SetHandle(handle);
    object->setAttributes(station, StationNameOf(name), state, team);
    std::unique_ptr<Message> discovery(netkit::DOProtocolBase::CreateDiscoveryMessage(handle, netkit::StationHandle(master)));
    object->GetDOClass()->PackDataSets(object, discovery.get(), nullptr);
    std::unique_ptr<Message> call(object->CreateCallMessage(
        netkit::MethodIDFactory::GetInstance().GetMethodID(kNetStationClassID, "setAttributes")));
    netkit::FieldCodec<uint32_t>::Pack(*call, station);
    netkit::FieldCodec<StationName>::Pack(*call, StationNameOf(name));
    netkit::FieldCodec<uint32_t>::Pack(*call, state);
    netkit::FieldCodec<uint32_t>::Pack(*call, team);
    netkit::DOFactory::DeleteDO(object);
    // Running the body listed the station here too: only what arrives counts.
    gPlayerList.Clear();
    return {std::move(discovery), std::move(call), master};
}

class LiveStation : public netplaytest::ControllerTest {
protected:
    LiveStation()
    {
        netkit::NetKitObject::SetRegisterNetGameClasses(&RegisterNetGameClasses);
        kit = std::make_unique<netkit::NetKitObject>(&controller, nullptr);
    }
    ~LiveStation() override
    {
        // The peers' channels run threads on the kit's network: they go first.
        for (auto& [station, peer] : peers_) peer->channel.reset();
        kit.reset();
        netkit::NetKitObject::SetRegisterNetGameClasses(nullptr);
    }
    void SetUp() override
    {
        ASSERT_TRUE(kit->IsValid());
        ASSERT_TRUE(controller.CreateApplication(Port()));
    }
    // The message as received from station `from`'s update address: the
    // kit takes an object's messages only from its master.
    void Deliver(const std::unique_ptr<Message>& message, uint32_t from)
    {
        std::unique_ptr<Message> arrived = Arrived(*message);
        arrived->SetSourceAddress(PeerAddress(from));
        kit->GetStore()->GetProtocol()->ReceiveMessage(arrived.get());
    }
    void Deliver(const Announcement& announced, const std::unique_ptr<Message>& message)
    {
        Deliver(message, announced.master);
    }
    // Station `station` asks this station, the session's primary, for an
    // object ID at a time, as it does before it creates an object, until it
    // is given the handle's: it may claim it.
    void Grant(uint32_t station, DOHandle handle)
    {
        netkit::IDGenerationAlgo& ids = kit->GetStore()->GetNode()->GetCluster()->GetDispatcher()->GetIDAlgo();
        Message request;
        request << station << netkit::ID_CATEGORY_OBJECT << 1u;
        while (ids.GrantedTo(netkit::ID_CATEGORY_OBJECT, handle.GetObjectID()) == netkit::IDGenerationAlgo::ID_NOT_GIVEN)
            ids.ProcessMessage(Arrived(request).get());
    }
    bool Holds(DOHandle handle)
    {
        netkit::ScopedDORef ref(kit->GetStore(), handle);
        return ref.GetDOPtr() != nullptr;
    }

    std::unique_ptr<netkit::NetKitObject> kit;

private:
    // A peer store for the station, listening on an update port of its own.
    const netkit::InetAddress* PeerAddress(uint32_t station)
    {
        std::unique_ptr<Peer>& peer = peers_[station];
        if (!peer) {
            peer = std::make_unique<Peer>();
            netkit::NetworkRef ref;
            EXPECT_TRUE(peer->channel->Listen(0, netkit::Channel::LISTEN_OWN_PORT) && ref.SetHost("127.0.0.1"));
            ref.SetPort(netkit::UPDATE_CHANNEL_NUMBER, peer->channel->GetPort());
            peer->node.SetID(station);
            peer->node.SetNetworkRef(ref);
            netkit::PeerDOS* dos = kit->GetStore()->AddPeer(&peer->node);
            EXPECT_NE(dos, nullptr);
            if (dos) peer->address = dos->GetUpdateAddress();
        }
        return &peer->address;
    }
    struct Peer {
        std::unique_ptr<netkit::Channel> channel =
            std::make_unique<netkit::Channel>(nullptr, netkit::UPDATE_CHANNEL_NUMBER, nullptr, false);
        netkit::PeerNode node;
        netkit::InetAddress address;
    };
    std::map<uint32_t, std::unique_ptr<Peer>> peers_;
};

}  // namespace

TEST_F(LiveStation, AnAnnouncementThatCameBeforeTheObjectArrivesWithItsDiscovery)
{
    const DOHandle handle(kNetStationClassID, 0x401);
    Grant(2, handle);
    Announcement remote = Announce(handle, 2, 2, "Remote", kStationReadyToLoad, 1);

    Deliver(remote, remote.call);
    EXPECT_FALSE(Holds(handle));
    EXPECT_EQ(gPlayerList.Find(2), nullptr) << "a call to an object not held yet is dropped";
    controller.updateNeeded = 0;

    Deliver(remote, remote.discovery);
    ASSERT_TRUE(Holds(handle));
    ASSERT_NE(gPlayerList.Find(2), nullptr);
    const TNetPlayerInfo& info = gPlayerList.Find(2)->info;
    EXPECT_STREQ(info.name, "Remote");
    EXPECT_EQ(info.state, kStationReadyToLoad);
    EXPECT_EQ(info.team, 1);
    EXPECT_EQ(controller.updateNeeded.load(), 1u);

    // The call in its usual place, after the discovery, changes nothing more.
    Deliver(remote, remote.call);
    EXPECT_EQ(gPlayerList.count, 1u);
}

// A pod object's player travels by a call too, made right after the object is
// published: when it comes before the discovery, the discovery brings it.
TEST_F(LiveStation, APodCopyKnowsItsPlayerThoughItsSetPlayerCameBeforeTheObject)
{
    const DOHandle handle(kNetPodClassID, 0x501);
    Grant(2, handle);
    NetPodDO* master = NetPodDO::FromDO(netkit::DOFactory::CreateDO(kNetPodClassID, nullptr));
    master->SetHandle(handle);
    SetOwnPlayer(master->dataSet, master->player, 3);
    std::unique_ptr<Message> discovery(netkit::DOProtocolBase::CreateDiscoveryMessage(handle, netkit::StationHandle(2)));
    master->GetDOClass()->PackDataSets(master, discovery.get(), nullptr);
    std::unique_ptr<Message> call(
        master->CreateCallMessage(netkit::MethodIDFactory::GetInstance().GetMethodID(kNetPodClassID, "setPlayer")));
    netkit::FieldCodec<uint32_t>::Pack(*call, 3u);
    netkit::DOFactory::DeleteDO(master);

    Deliver(call, 2);
    EXPECT_FALSE(Holds(handle));
    Deliver(discovery, 2);
    netkit::ScopedDORef ref(kit->GetStore(), handle);
    ASSERT_NE(ref.GetDOPtr(), nullptr);
    EXPECT_EQ(NetPodDO::FromDO(ref.GetDOPtr())->player, 3);
}

// What a station sent before it left may reach the others after its leaving:
// it lists nobody. A station object taken over from a failed station names
// that station, not its new master: its discovery lists nobody either.
TEST_F(LiveStation, ALeaversLateAnnouncementsAndATakenOverObjectListNobody)
{
    Announcement leaver = Announce(DOHandle(kNetStationClassID, 0x403), 3, 3, "Leaver", kStationJoined, 0);
    Announcement taken = Announce(DOHandle(kNetStationClassID, 0x405), 6, 5, "Failed", kStationJoined, 0);
    Announcement staying = Announce(DOHandle(kNetStationClassID, 0x404), 4, 4, "Stays", kStationJoined, 0);
    Grant(3, DOHandle(kNetStationClassID, 0x403));
    Grant(4, DOHandle(kNetStationClassID, 0x404));
    Grant(6, DOHandle(kNetStationClassID, 0x405));
    Deliver(staying, staying.discovery);
    ASSERT_NE(gPlayerList.Find(4), nullptr);

    controller.StationEvent(3, netkit::STATION_LEAVING);
    controller.StationEvent(4, netkit::STATION_FAILED);
    EXPECT_EQ(gPlayerList.Find(4), nullptr) << "a station that fails leaves the list";
    Deliver(leaver, leaver.discovery);
    Deliver(leaver, leaver.call);
    Deliver(taken, taken.discovery);
    Deliver(staying, staying.call);
    Receive(3, "~pod~script~m1~m2~m3~");
    EXPECT_EQ(gPlayerList.count, 0u);

    // A station joining under a number that left is listed again.
    controller.StationEvent(3, netkit::STATION_JOINED);
    Deliver(leaver, leaver.call);
    ASSERT_NE(gPlayerList.Find(3), nullptr);
    EXPECT_STREQ(gPlayerList.Find(3)->info.name, "Leaver");
}

// A leaver's slot takes the last player's record: the local results still go
// into the local player's record, found by the local station, and the leaver's
// record keeps none of them.
TEST_F(LiveStation, TheLocalResultsGoIntoTheLocalStationsRecordAfterALeave)
{
    const uint32_t local = controller.GetStationID() & 0xFF;
    const uint32_t stations[] = {local + 1, local + 2, local};
    const char* names[] = {"Host", "Leaver", "Me"};
    for (int i = 0; i < 3; ++i) {
        gStationTable.stationIDs[i] = stations[i];
        CopyText(gStationTable.players[i].name, kPlayerNameSize, names[i]);
    }
    controller.playerCount = 3;
    TNetworkManager::localPlayerNumber = 3;
    TNetRaceState& race = TNetworkManager::race;
    race.won = 0;
    race.fragCount = 7;
    race.totalFrags = race.totalPodTime = race.totalNetTime = 0;

    controller.StationEvent(local + 2, netkit::STATION_LEAVING);
    TNetworkManager::sendRaceResults();
    EXPECT_STREQ(gStationTable.players[1].name, "Me");
    EXPECT_EQ(gStationTable.players[1].results[kResultFrags], 7);
    EXPECT_EQ(gStationTable.players[1].results[kResultTotalFrags], 7);
    EXPECT_GE(gStationTable.players[1].results[kResultPodTime], 1);
    EXPECT_STREQ(gStationTable.players[2].name, "Leaver");
    for (int32_t result : gStationTable.players[2].results) EXPECT_EQ(result, 0);
    race.fragCount = 0;
    race.totalFrags = race.totalPodTime = race.totalNetTime = 0;
}

// Under loss a station's pod design and ready message can reach the host
// before its station object's discovery: the node they make has no name yet,
// and a race started then names that player nowhere.
TEST_F(LiveStation, AStationIsReadyToStartOnlyOnceItsNameHasCome)
{
    const uint32_t remote = (controller.GetStationID() & 0xFF) + 1;
    const DOHandle handle(kNetStationClassID, 0x406);
    Grant(remote, handle);
    Announcement announced = Announce(handle, remote, remote, "Remote", kStationReadyToLoad, 1);
    Receive(remote, "~pod~script~m1~m2~m3~");
    Receive(remote, std::string{'&', char(2)});
    ASSERT_NE(gPlayerList.Find(remote), nullptr);
    EXPECT_EQ(gPlayerList.Find(remote)->info.state, kStationReadyToLoad);
    EXPECT_EQ(playersReady(), 0) << "ready without a name";

    Deliver(announced, announced.discovery);
    EXPECT_STREQ(gPlayerList.Find(remote)->info.name, "Remote");
    EXPECT_EQ(playersReady(), 1);
}

// A station's race stop counts once however often its "[" arrives, and only
// while the station is in the session; once every station has stopped, the
// stops are forgotten and the network race clock stops (event 4 waits for the
// main thread). A leaver's stop no longer counts, and a leaver that had not
// stopped no longer holds the others.
TEST_F(LiveStation, EachStationsRaceStopCountsOnceWhileItIsInTheSession)
{
    const uint32_t me = TNetworkManager::getLocalStationID();
    struct Step {
        char what;  // 's' this station stops, '[' a received stop, 'l' a station leaves
        uint32_t station;
    };
    const struct {
        const char* name;
        std::vector<Step> steps;
        int32_t stopped;  // stations of the session that stopped, before the last step
        std::vector<uint32_t> afterLeave;
    } cases[] = {
        {"repeated stops", {{'s', 0}, {'[', 2}, {'[', 2}, {'[', 2}, {'[', 3}}, 2, {}},
        {"a stop from outside the session", {{'[', 9}, {'[', 2}, {'s', 0}, {'[', 3}}, 2, {}},
        {"a leaver's stop", {{'[', 2}, {'l', 2}, {'s', 0}, {'[', 3}}, 1, {me, 3}},
        {"a leaver still racing", {{'s', 0}, {'[', 2}, {'l', 3}}, 2, {me, 2}},
    };
    TNetworkManager::race.raceRunning = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        controller.stations = {me, 2, 3};
        controller.resetRaceStops();
        TClock& clock = TNetworkManager::race.raceClock;
        clock.Start();
        for (size_t i = 0; i < c.steps.size(); ++i) {
            const Step& step = c.steps[i];
            if (i + 1 == c.steps.size()) {
                EXPECT_EQ(NetworkGetStoppedStations(), c.stopped);
                EXPECT_EQ(clock.paused, 0u) << "the race stops ended early";
            }
            if (step.what == 's') {
                TNetworkManager::sendRaceStopped();
            } else if (step.what == '[') {
                Receive(step.station, "[");
            } else {
                controller.StationEvent(step.station, netkit::STATION_LEAVING);
                controller.stations = c.afterLeave;
            }
        }
        EXPECT_EQ(clock.paused, 1u) << "every station stopped";
        EXPECT_EQ(NetworkGetStoppedStations(), 0);
    }
    controller.stations.clear();
    TNetworkManager::race.raceRunning = 0;
}
