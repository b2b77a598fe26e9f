// The bodies of the game objects' remote methods, run as a received call runs
// them.
#include "ControllerFixture.h"
#include "netplay/NetGameObjects.h"

using namespace netplay;
using netplaytest::ControllerTest;

namespace {

StationName Name(const char* text)
{
    StationName name{};
    std::memcpy(name.data(), text, strnlen(text, name.size()));
    return name;
}

}  // namespace

TEST_F(ControllerTest, StationAttributesNameANodeOnceAndThenUpdateItsStateAndTeam)
{
    NetStationDO station;
    station.setAttributes(6, Name("SixteenCharsLong"), kStationJoined, 1);
    EXPECT_STREQ(station.name, "SixteenCharsLon") << "a full field keeps 15 characters";
    ASSERT_NE(gPlayerList.Find(6), nullptr);
    EXPECT_STREQ(gPlayerList.Find(6)->info.name, "SixteenCharsLon");
    EXPECT_EQ(controller.updateNeeded.load(), 1u);

    station.setAttributes(6, Name("Renamed"), kStationReadyToLoad, 0);
    const TNetPlayerInfo& info = gPlayerList.Find(6)->info;
    EXPECT_STREQ(info.name, "SixteenCharsLon") << "a known station keeps its name";
    EXPECT_EQ(info.state, kStationReadyToLoad);
    EXPECT_EQ(info.team, 0);
    EXPECT_EQ(gPlayerList.count, 1u);

    station.update(kStationHosting, 1);
    EXPECT_EQ(info.state, kStationHosting);
    NetStationDO stranger;
    stranger.station = 9;
    stranger.update(kStationJoined, 1);
    EXPECT_EQ(gPlayerList.Find(9), nullptr) << "an update for a station without a node adds none";
    station.setAttributes(0x100, Name("Wide"), kStationJoined, 0);
    station.setAttributes(0, Name("Zero"), kStationJoined, 0);
    EXPECT_EQ(gPlayerList.count, 1u) << "stations are named by one byte";
}

TEST_F(ControllerTest, PlayerObjectsKeepTheTeamOfTheirPlayer)
{
    NetPlayerDO player;
    player.setPlayer(3);
    player.setTeam(1);
    player.setTeam(0);
    ASSERT_NE(gTeamTable.Find(3), nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(gTeamTable.Find(3)->value), 0u);
}
