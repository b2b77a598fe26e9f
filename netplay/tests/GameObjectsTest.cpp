// The bodies of the game objects' remote methods, run as a received call runs
// them.
#include "ControllerFixture.h"
#include "netplay/NetGameObjects.h"

using namespace netplay;
using netplaytest::ControllerTest;

// Calls the objects' methods directly and checks what they leave in shared state. Station objects
// fill the nodes of gPlayerList, player objects write gTeamTable and queue events, and pod objects
// queue states, both queues being in race.buffers. The fixture clears the player list but not the
// buffers, so the tests that count queued entries call Reset first.
TEST_F(ControllerTest, StationAttributesNameANodeOnceAndThenUpdateItsStateAndTeam)
{
    NetStationDO station;
    station.setAttributes(6, StationNameOf("SixteenCharsLong"), kStationJoined, 1);
    EXPECT_STREQ(station.name, "SixteenCharsLon") << "a full field keeps 15 characters";
    ASSERT_NE(gPlayerList.Find(6), nullptr);
    EXPECT_STREQ(gPlayerList.Find(6)->info.name, "SixteenCharsLon");
    EXPECT_EQ(controller.updateNeeded.load(), 1u);

    station.setAttributes(6, StationNameOf("Renamed"), kStationReadyToLoad, 0);
    const TNetPlayerInfo& info = gPlayerList.Find(6)->info;
    EXPECT_STREQ(info.name, "SixteenCharsLon") << "a known station keeps its name";
    EXPECT_EQ(info.state, kStationReadyToLoad);
    EXPECT_EQ(info.team, 0);
    EXPECT_EQ(gPlayerList.count, 1u);

    station.update(kStationHosting, 1);
    EXPECT_EQ(info.state, kStationHosting);
    NetStationDO stranger;
    // The number is set directly, without setAttributes, so no node was made for station 9.
    stranger.station = 9;
    stranger.update(kStationJoined, 1);
    EXPECT_EQ(gPlayerList.Find(9), nullptr) << "an update for a station without a node adds none";
    // The low byte of 0x100 is 0, the number that marks a free slot. Neither this call nor the
    // next may add a node, so station 6 stays the only one.
    station.setAttributes(0x100, StationNameOf("Wide"), kStationJoined, 0);
    station.setAttributes(0, StationNameOf("Zero"), kStationJoined, 0);
    EXPECT_EQ(gPlayerList.count, 1u) << "stations are named by one byte";
}

// A station's pod design can arrive before its station object: the node it
// makes is named by the attributes that follow.
TEST_F(ControllerTest, AttributesNameTheNodeADesignMadeFirst)
{
    Receive(7, "~pod~script~m1~m2~m3~");
    ASSERT_NE(gPlayerList.Find(7), nullptr);
    // The empty name is what lets the attributes below name this node; a node that already has a
    // name keeps it.
    EXPECT_STREQ(gPlayerList.Find(7)->info.name, "");
    NetStationDO station;
    station.setAttributes(7, StationNameOf("Late"), kStationJoined, 1);
    const TNetPlayerInfo& info = gPlayerList.Find(7)->info;
    EXPECT_STREQ(info.name, "Late");
    EXPECT_STREQ(info.podDesign, "~pod~script~m1~m2~m3~");
    EXPECT_EQ(info.team, 1);
    EXPECT_EQ(gPlayerList.count, 1u);
}

// Players named alike are told apart by the later station's number, the same
// way on every station whatever order their attributes came in.
TEST_F(ControllerTest, APlayerNamedAsAnEarlierStationsCarriesItsStationNumber)
{
    // Station 3 comes before 1 and 2 but must still be shown as "PLAYER 3": the station numbers
    // decide who keeps the plain name, not the order of arrival.
    const std::pair<uint32_t, const char*> came[] = {{3, "PLAYER"},          {1, "PLAYER"},          {2, "PLAYER"},
                                                     {4, "FifteenCharsLon"}, {5, "FifteenCharsLon"}, {6, "Pilot"}};
    NetStationDO station;
    for (const auto& [id, name] : came) station.setAttributes(id, StationNameOf(name), kStationJoined, 0);
    // The number has to fit in the 15 characters of a name. "FifteenCharsLon" fills them all, so
    // two are cut off to make room for " 5".
    const std::pair<uint32_t, const char*> shown[] = {{1, "PLAYER"},          {2, "PLAYER 2"},
                                                      {3, "PLAYER 3"},        {4, "FifteenCharsLon"},
                                                      {5, "FifteenCharsL 5"}, {6, "Pilot"}};
    for (const auto& [id, name] : shown)
        EXPECT_EQ(gPlayerList.DistinctName(id, gPlayerList.Find(id)->info.name), name) << "station " << id;
}

TEST_F(ControllerTest, PlayerObjectsKeepTeamsAndQueueAtMost256EventsPerFrame)
{
    NetPlayerDO player;
    player.setPlayer(3);
    player.setTeam(1);
    player.setTeam(0);
    ASSERT_NE(gTeamTable.Find(3), nullptr);
    // The table keeps the team number itself in the pointer-sized value. Team 0 therefore looks
    // like a null pointer, and only the node found above tells it from a player without a team.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(gTeamTable.Find(3)->value), 0u);

    TNetRaceBuffers& buffers = TNetworkManager::race.buffers;
    buffers.Reset();
    // Each 64-bit argument carries two words, the low half first: 0x0000000200000001 becomes
    // words[0] = 1 and words[1] = 2.
    player.update(0x0000000200000001ull, kEventMissileHit, 0x0000000400000003ull);
    // Together with the hit above this offers kCapacity + 5 events. Five are dropped, and the hit
    // must still be first in the queue.
    for (int i = 1; i < TNetRaceBuffers::kCapacity + 5; ++i) player.update(i, kEventDamageLevel, 0);
    int count = 0;
    const NetGameEvent* events = buffers.TakeReceived(&count);
    EXPECT_EQ(count, TNetRaceBuffers::kCapacity);
    const NetGameEvent& event = events[0];
    EXPECT_EQ(event.player, 3);
    EXPECT_EQ(event.type, kEventMissileHit);
    EXPECT_EQ(event.words[0], 1u);
    EXPECT_EQ(event.words[1], 2u);
    EXPECT_EQ(event.words[2], 3u);
    EXPECT_EQ(event.words[3], 4u);
}

// The frame finds the entity of a state; a missile's key names the one state
// that follows it.
TEST_F(ControllerTest, PodStatesQueueUnderTheirPlayerAndAMissileKeyNamesOneState)
{
    NetPodDO pod;
    pod.setPlayer(2);
    TNetRaceBuffers& buffers = TNetworkManager::race.buffers;
    buffers.Reset();
    pod.update(NetStateWords{});
    pod.setMissile(77);
    pod.update(NetStateWords{});
    pod.update(NetStateWords{});
    // The first update after setMissile used up key 77 and set it back to 0, so the second one is
    // queued as a state of the pod itself.
    EXPECT_EQ(pod.pendingMissileKey, 0u);
    int count = 0;
    const NetPendingState* states = buffers.TakePending(&count);
    // Taken in the order they were queued, with the player and the missile key as source; key 0
    // stands for the pod.
    ASSERT_EQ(count, 3);
    EXPECT_EQ(states[0].source, (NetStateSource{2, 0}));
    EXPECT_EQ(states[1].source, (NetStateSource{2, 77}));
    EXPECT_EQ(states[2].source, (NetStateSource{2, 0}));
}
