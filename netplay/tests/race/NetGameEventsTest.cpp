// The other stations' events and states as a race frame applies them, on a
// stand-in race.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "DC/ClusterClock.h"
#include "RaceGameStandIn.h"
#include "game/calls/NetPlay.h"
#include "game/core/NameKey.h"
#include "physics/calls/NetPlay.h"
#include "netplay/NetRaceEvents.h"
#include "netplay/TNetGameController.h"
#include "netplay/TNetworkManager.h"

using namespace netplay;
using Log = std::vector<std::string>;
using test::FakeEntity;

namespace {

uint64_t Key(const char* name) { return NameKey(0, name); }
uint64_t Remote(uint8_t player, uint64_t seed)
{
    const char name[3] = {'P', char('0' + player), 0};
    return NameKey(seed, name);
}
uint32_t Low(uint64_t k) { return uint32_t(k); }
uint32_t High(uint64_t k) { return uint32_t(k >> 32); }

class NetGameEvents : public ::testing::Test {
protected:
    void SetUp() override
    {
        TNetworkManager::initialised = 1;
        TNetworkManager::localPlayerNumber = 1;
        TNetworkManager::race.buffers.Reset();
        for (TNetRaceState::RemotePod& pod : TNetworkManager::race.remotePods) pod = {};
        TNetworkManager::race.localHasFlag = 0;
        TNetworkManager::race.flagHolder = 0;
        TNetworkManager::race.flagGraceTime = 0;
        std::snprintf(TNetworkManager::race.localEntityName, 16, "Player1");
        record = TNetGameInfo{};
        record.bonus = 1;
        gCurrentGameRecord = &record;
        gStationTable = {};
        for (int i = 0; i < kMaxPlayers; ++i) gStationTable.players[i].team = i % 2;
        game.AddPod("Player1");
        game.AddPod("POD_NET2");
        game.AddPod("POD_NET4");
    }
    void TearDown() override
    {
        gCurrentGameRecord = nullptr;
        TNetworkManager::initialised = 0;
        TNetworkManager::localPlayerNumber = 0;
    }
    void Receive(uint8_t player, uint8_t type, uint32_t w1, uint32_t w2, uint32_t w3, uint32_t w4)
    {
        ReceiveGameEvent(player, type, uint64_t(w1) | uint64_t(w2) << 32, uint64_t(w3) | uint64_t(w4) << 32);
    }
    Log Frame()
    {
        TNetworkManager::processEvents();
        return game.TakeLog();
    }

    test::RaceGameStandIn game;
    TNetGameInfo record{};
};

}  // namespace

// Each type once, from two stations: applied once each, in arrival order.
TEST_F(NetGameEvents, EventsOfEveryTypeApplyOnceInArrivalOrder)
{
    game.AddBonus(Key("bonus_life"), "bonus_life");
    game.AddMissile(Key("missile7"), "missile7");
    game.MapMissile(Remote(2, Key("theirs7")), Key("missile7"));
    game.AddMissile(Key("missile8"), "missile8");
    game.MapMissile(Remote(4, Key("theirs8")), Key("missile8"));
    const uint64_t fired = Key("fired");
    const uint64_t mine = Key("mine");
    const uint64_t hit = (uint64_t(25) << 4) | 1;  // player 1, hit value 25

    Receive(2, kEventChangeModule, 2, 0, 1, 0);
    Receive(2, kEventActivateModule, 0, 0, 0, 0);
    Receive(4, kEventBonusTaken, 4, 0, Low(Key("bonus_life")), High(Key("bonus_life")));
    Receive(2, kEventBonusMissile, 2, 0, Low(fired), High(fired));
    Receive(2, kEventModuleFired, 2, 0, Low(fired), High(fired));
    Receive(4, kEventDamageLevel, 0, 0, 9, 0);
    Receive(2, kEventMissileHit, Low(Key("theirs7")), High(Key("theirs7")), Low(hit), High(hit));
    Receive(4, kEventMissileHit, Low(Key("theirs8")), High(Key("theirs8")), 0, 0);
    Receive(4, kEventMine, 1500, 0, Low(mine), High(mine));
    Receive(2, kEventDeath, 0, 0, 0, 0);
    const Log expected = {
        "ChangeModule POD_NET2 1",
        "ActivateModule POD_NET2",
        "TakeBonus POD_NET4 bonus_life",
        "SetNextMissileKey " + std::to_string(Remote(2, fired)),
        "UseBonus POD_NET2",
        "SetModuleState POD_NET2 3",
        "SetNextMissileKey " + std::to_string(Remote(2, fired)),
        "UpdatePod POD_NET2",
        "SetDamageWord POD_NET4 9",
        "HitTarget missile7 Player1 25",
        "ExplodeMissile missile7",
        "ExplodeMissile missile8",
        "SetNextMissileKey " + std::to_string(Remote(4, mine)),
        "LayMine POD_NET4 1500",
        "TakeOutPod POD_NET2",
        "KillPod POD_NET2",
    };
    EXPECT_EQ(Frame(), expected);
    EXPECT_EQ(gStationTable.players[1].out, 1);
    EXPECT_EQ(Frame(), Log{});
}

TEST_F(NetGameEvents, EventsNamingAMissingPodBonusMissileOrPlayerAreSkipped)
{
    for (uint8_t type : {kEventChangeModule, kEventActivateModule, kEventBonusMissile, kEventModuleFired,
                         kEventDamageLevel, kEventMine})
        Receive(3, type, 3, 0, 1, 0);
    Receive(2, kEventBonusTaken, 2, 0, 77, 0);                      // no such bonus
    Receive(2, kEventMissileHit, 5, 0, (25 << 4) | 1, 0);           // no such missile
    Receive(9, kEventDeath, 0, 0, 0, 0);                            // no such player
    Receive(0, kEventChangeModule, 0, 0, 1, 0);                     // nor this one
    Receive(3, kEventDeath, 0, 0, 0, 0);                            // no pod: only out of the race
    Receive(2, 9, 0, 0, 0, 0);                                      // unknown type
    EXPECT_EQ(Frame(), Log{});
    EXPECT_EQ(gStationTable.players[2].out, 1);
}

// Between two races (no race loaded), events are of the race before: a
// losing station's end-of-race death that comes after this station's race
// has ended takes nobody out of the next race.
TEST_F(NetGameEvents, AnEventBetweenRacesIsNotAppliedToTheNextRace)
{
    game.race = false;
    Receive(2, kEventDeath, 0, 0, 0, 0);
    Receive(2, kEventChangeModule, 2, 0, 1, 0);
    EXPECT_EQ(Frame(), Log{});
    game.race = true;
    EXPECT_EQ(Frame(), Log{});
    EXPECT_EQ(gStationTable.players[1].out, 0);
}

// The copies of another station's missiles are of one race: the pools'
// missiles of the next take the same names, and a hit named after a missile
// of the race before is nobody's.
TEST_F(NetGameEvents, AnotherStationsMissilesOfOneRaceAreUnknownInTheNext)
{
    game.AddMissile(Key("m"), "m");
    game.MapMissile(Remote(2, Key("t")), Key("m"));
    game.race = false;
    Frame();
    game.race = true;
    Receive(2, kEventMissileHit, Low(Key("t")), High(Key("t")), 0, 0);
    EXPECT_EQ(Frame(), Log{});
}

TEST_F(NetGameEvents, BonusEventsNeedTheGamesBonusFlagAndTeamMatesAreProtectedWhenAsked)
{
    game.AddBonus(Key("b"), "b");
    record.bonus = 0;
    Receive(2, kEventBonusTaken, 2, 0, Low(Key("b")), High(Key("b")));
    Receive(2, kEventBonusMissile, 2, 0, 0, 0);
    EXPECT_EQ(Frame(), Log{});

    // Players 2 and 4 share team 1.
    game.AddMissile(Key("m"), "m");
    game.MapMissile(Remote(2, Key("t")), Key("m"));
    const uint32_t onFour = (7 << 4) | 4;
    record.teamProtection = 1;
    Receive(2, kEventMissileHit, Low(Key("t")), High(Key("t")), onFour, 0);
    EXPECT_EQ(Frame(), (Log{"ExplodeMissile m"}));
    record.teamProtection = 0;
    Receive(2, kEventMissileHit, Low(Key("t")), High(Key("t")), onFour, 0);
    EXPECT_EQ(Frame(), (Log{"HitTarget m POD_NET4 7", "ExplodeMissile m"}));
}

TEST_F(NetGameEvents, TheFlagGoesToItsTakerWithAGraceTimeForTheLocalPlayer)
{
    Receive(2, kEventFlagTaken, 4, 0, 0, 0);
    Frame();
    EXPECT_EQ(TNetworkManager::race.flagHolder, 4u);
    EXPECT_EQ(TNetworkManager::race.localHasFlag, 0u);
    Receive(4, kEventFlagTaken, 1, 0, 0, 0);
    Frame();
    EXPECT_EQ(TNetworkManager::race.flagHolder, 1u);
    EXPECT_EQ(TNetworkManager::race.localHasFlag, 1u);
    EXPECT_FLOAT_EQ(TNetworkManager::race.flagGraceTime, 1.0f);
    Frame();
    EXPECT_FLOAT_EQ(TNetworkManager::race.flagGraceTime, 1.0f - game.frameTime);
}

// Per frame each pod gets the newest state received for it; a dead pod and
// the menus get none.
TEST_F(NetGameEvents, EachPodGetsItsNewestStateOnceAFrame)
{
    TNetRaceBuffers& buffers = TNetworkManager::race.buffers;
    auto state = [](uint32_t tag) {
        std::vector<uint32_t> w(kNetStateWords, 0);
        w[0] = tag;
        return w;
    };
    buffers.ReceiveState({2, 0}, state(1).data(), 1000);
    buffers.ReceiveState({4, 0}, state(2).data(), 1000);
    buffers.ReceiveState({2, 0}, state(3).data(), 1050);
    buffers.ReceiveState({2, 0}, state(4).data(), 1070);
    buffers.ReceiveState({3, 0}, state(5).data(), 1070);  // no pod of player 3
    EXPECT_EQ(Frame(), (Log{"ApplyNetState POD_NET2", "ApplyNetState POD_NET4"}));
    FakeEntity& two = *static_cast<FakeEntity*>(game.FindPod("POD_NET2"));
    ASSERT_EQ(two.applied.size(), 1u);
    EXPECT_EQ(two.applied[0][0], 4u);
    EXPECT_FLOAT_EQ(two.intervals[0], 0.02f);
    EXPECT_EQ(static_cast<FakeEntity*>(game.FindPod("POD_NET4"))->intervals[0], 0.0f);

    static_cast<FakeEntity*>(game.FindPod("POD_NET4"))->dead = true;
    buffers.ReceiveState({4, 0}, state(6).data(), 1100);
    EXPECT_EQ(Frame(), Log{});
    game.gameState = 1;
    buffers.ReceiveState({2, 0}, state(7).data(), 1120);
    EXPECT_EQ(Frame(), Log{});
    game.gameState = 2;
    EXPECT_EQ(Frame(), Log{});
}

// States may arrive out of order: one sent before the newest the copy has had
// comes too late and is not applied. One sent seconds before it was sent on
// the sender's clock started again (its next race), and is.
TEST_F(NetGameEvents, AStateSentBeforeTheCopysNewestIsNotApplied)
{
    TNetRaceBuffers& buffers = TNetworkManager::race.buffers;
    FakeEntity& two = *static_cast<FakeEntity*>(game.FindPod("POD_NET2"));
    std::vector<uint32_t> tags;
    const float sents[] = {10.0f, 9.9f, 10.0f, 10.2f, 1.0f, 1.05f};
    for (uint32_t k = 0; k < 6; ++k) {
        const float sent = sents[k];
        std::vector<uint32_t> words(kNetStateWords, 0);
        words[0] = k;
        std::memcpy(&words[kNetStateWords - 1], &sent, sizeof sent);
        buffers.ReceiveState({2, 0}, words.data(), 1000);
        Frame();
    }
    for (const std::vector<uint32_t>& words : two.applied) tags.push_back(words[0]);
    EXPECT_EQ(tags, (std::vector<uint32_t>{0, 2, 3, 4, 5}));
}

// A state's age runs from its arrival on the cluster clock: the physics
// restamp its time word (the sender's own physics clock) from it. One stamped
// after the clock's reading counts as new.
TEST_F(NetGameEvents, AStatesAgeRunsFromItsArrivalOnTheClusterClock)
{
    netkit::ClusterClock clock(nullptr);
    clock.SetTime(netkit::Time(uint64_t{50000}));
    ASSERT_TRUE(clock.Pause());
    const uint64_t now = netkit::ClusterClock::GetClusterTime().GetValue();
    TNetRaceBuffers& buffers = TNetworkManager::race.buffers;
    const uint32_t words[kNetStateWords] = {};
    buffers.ReceiveState({2, 0}, words, now - 250);
    buffers.ReceiveState({4, 0}, words, now + 40);
    EXPECT_EQ(Frame(), (Log{"ApplyNetState POD_NET2", "ApplyNetState POD_NET4"}));
    EXPECT_EQ(static_cast<FakeEntity*>(game.FindPod("POD_NET2"))->ages, std::vector<float>{0.25f});
    EXPECT_EQ(static_cast<FakeEntity*>(game.FindPod("POD_NET4"))->ages, std::vector<float>{0.0f});
}

// The game core's events and the physics' 24-byte records both carry words 1
// to 4 at offsets 8 to 20; the queue stamps them with the local player.
TEST_F(NetGameEvents, TheGamesEventRecordsQueueWithTheirFourWordsAndTheLocalPlayer)
{
    TNetworkManager::localPlayerNumber = 3;
    TNetRaceBuffers& buffers = TNetworkManager::race.buffers;
    TNetGameEvent event{};
    event.type = kNetEventModuleChange;
    event.words[0] = 3;
    event.words[2] = 2;
    NetworkAddEvent(&event);
    uint8_t record[24] = {0, kEventMissileHit};
    const uint8_t key[16] = {1, 2, 3, 4, 5, 6, 7, 8, 0x31, 1, 0, 0, 0, 0, 0, 0};
    std::memcpy(record + 8, key, sizeof key);
    EXPECT_EQ(NetworkAddEvent(record), 1u);
    EXPECT_EQ(record[0], 3);
    ASSERT_EQ(buffers.LocalCount(), 2);
    const NetGameEvent& module = buffers.LocalEvents()[0];
    EXPECT_EQ(module.player, 3);
    EXPECT_EQ(module.type, kEventChangeModule);
    EXPECT_EQ(module.words[2], 2u);
    const NetGameEvent& hit = buffers.LocalEvents()[1];
    EXPECT_EQ(hit.player, 3);
    EXPECT_EQ(EventKey(hit, 1), 0x0807060504030201u);
    EXPECT_EQ(EventKey(hit, 3), 0x131u);
    buffers.ClearLocal();
}
