// The damage, lap, rank, progress and bonus-effect script functions on pods of
// the real game core.
#include "PodScriptFixture.h"

namespace {

// Gives each test two pods, Player1 as pod_ and the computer pod Bot as other_, so that effects of
// one pod on another can be checked. There is no track at first; a test that needs one calls
// Track().
class RaceStateFunctionsTest : public PodScriptTest {
protected:
    void SetUp() override
    {
        // Must come first: the pods are created in the race that the base class sets up.
        PodScriptTest::SetUp();
        pod_ = Pod("Player1", 1);
        other_ = ComputerPod("Bot", 2);
    }
    // A bonus without model or script, enough to fill a store slot or a malus.
    TEntity* Bonus(const char* name) { return Manager().CreateEntity(kEntityBonus, name, "", "", 0); }

    TEntityPod* pod_ = nullptr;
    TEntityPod* other_ = nullptr;
};

TEST_F(RaceStateFunctionsTest, DamageLapsRanksAndLife)
{
    pod_->lap = 2;
    pod_->rank = 4;
    Fill(pod_, 60);
    // Set after Fill so that it is the value that stays: 30 of 60 gives the 50 percent expected
    // below.
    pod_->podLife = 30;
    // A maximum of 0 would be a division by zero; the function must give 0 instead.
    other_->podMaxLife = 0;
    const struct {
        const char* code;
        const char* result;
    } cases[] = {
        {"return GetEntityDamage('Nobody')", "-1"},
        {"return GetEntityDamageMult('Nobody')", "-1"},
        {"return SetEntityDamage('Nobody', 3)", "0"},
        {"return SetEntityDamageMult('Nobody', 3)", "0"},
        {"return GetEntityDamageMult('Player1')", "1"},
        {"SetEntityDamage('Player1', 12) SetEntityDamageMult('Player1', 3) "
         "return GetEntityDamage('Player1') * 100 + GetEntityDamageMult('Player1')",
         "1203"},
        {"return GetPodCurrentLap('Player1')", "2"},
        {"return GetPodRank('Player1')", "4"},
        {"return GetPodClassement('Player1')", "4"},
        {"return GetPodClassement('Nobody')", "-1"},
        {"return GetPodPercentLife('Player1')", "50"},
        {"return GetPodPercentLife('Bot')", "0"},  // maximum life 0
        {"return GetPodPercentLife('Nobody')", "0"},
        {"return GetPodPercentAvancement('Player1')", "0"},  // no track
    };
    for (const auto& c : cases) EXPECT_EQ(Lua(c.code), c.result) << c.code;

    // The failure values alone do not show that the error was reported, so the traces start empty
    // and each must name its function and the missing pod.
    doubles::traces.clear();
    EXPECT_EQ(Lua("return GetPodCurrentLap('Nobody')"), "-1");
    EXPECT_EQ(Lua("return GetPodRank('Ghost')"), "-1");
    EXPECT_TRUE(doubles::Traced("SCRIPT ERROR in GetPodCurrentLap: Can't find the pod 'Nobody' !"));
    EXPECT_TRUE(doubles::Traced("SCRIPT ERROR in GetPodRank: Can't find the pod 'Ghost' !"));
}

TEST_F(RaceStateFunctionsTest, ProgressIsAShareOfTheRaceLength)
{
    Track();
    ASSERT_NE(gTrack, nullptr);
    // The whole race is length times laps, here 1000 * 3 = 3000, so a score of 1500 gives 50. A
    // score of 9000 is held at 100 and -20 at 0, and a race with no length or no laps gives 0.
    const struct {
        int32_t length;
        uint16_t laps;
        int64_t score;
        const char* result;
    } cases[] = {
        {0, 3, 500, "0"}, {1000, 0, 500, "0"}, {1000, 3, 1500, "50"}, {1000, 3, 9000, "100"}, {1000, 3, -20, "0"},
    };
    for (const auto& c : cases) {
        gTrack->trackLength = c.length;
        gTrack->lapCount = c.laps;
        pod_->raceScore = c.score;
        EXPECT_EQ(Lua("return GetPodPercentAvancement('Player1')"), c.result) << c.length << " " << c.score;
    }
}

TEST_F(RaceStateFunctionsTest, BonusEffects)
{
    // Stealing: nothing from an empty first slot; a full thief still takes the victim's bonus away.
    EXPECT_EQ(Lua("return StealBonus('Player1', 'Bot')"), "0");
    TEntity* b1 = Bonus("B1");
    ASSERT_NE(b1, nullptr);
    other_->bonusStore[0] = b1;
    // The store's top is an index, so 0 means that the first slot is in use.
    other_->bonusTop = 0;
    EXPECT_EQ(Lua("return StealBonus('Player1', 'Bot')"), "1");
    EXPECT_EQ(pod_->bonusStore[0], b1);
    EXPECT_EQ(other_->bonusStore[0], nullptr);
    EXPECT_EQ(Lua("return StealBonus('Player1', 'Nobody')"), "0");

    // Cancelling ends every running bonus and the malus.
    pod_->historyCount = 2;
    pod_->bonusHistory[0].duration = pod_->bonusHistory[1].duration = 5000;
    pod_->malus.bonus = b1;
    pod_->malus.duration = 4000;
    Lua("BonusCancel('Player1')");
    EXPECT_EQ(pod_->bonusHistory[0].duration, 0u);
    EXPECT_EQ(pod_->bonusHistory[1].duration, 0u);
    EXPECT_EQ(pod_->malus.duration, 0u);

    Lua("SetBlkmod('Bot', 5)");
    // The flag is stored as 0 or 1, whatever nonzero number the script passes.
    EXPECT_EQ(other_->moduleBlocked, 1);
    Lua("SetBlkmod('Bot', 0)");
    EXPECT_EQ(other_->moduleBlocked, 0);
    // Another station's pod is left to that station.
    doubles::networkGame = 1;
    // The block was lifted just above, so a flag that stays 0 shows the call left the remote pod
    // alone.
    other_->remote = 1;
    Lua("SetBlkmod('Bot', 1)");
    EXPECT_EQ(other_->moduleBlocked, 0);
}

TEST_F(RaceStateFunctionsTest, MinesAreLaidOneACallAtTheirInterval)
{
    TPodBonusRecord& record = pod_->bonusHistory[0];
    // The mine functions work on the pod's current record, which running a bonus would normally
    // set.
    pod_->currentRecord = &record;
    Lua("InitMines('Player1', 4.5, 3, 500)");
    EXPECT_EQ(record.duration, 15000u);
    // The number of mines laid is kept in the second byte of the record's second word.
    auto laid = [&] { return (record.words[1] >> 8) & 0xFF; };
    // At 1600 ms three intervals of 500 have passed, but the first call brings the count only from
    // 1 to 2; a second call at the same time lays the third. After that even 5000 ms adds none.
    const struct {
        uint32_t elapsed;
        int laid;
    } steps[] = {{100, 0}, {500, 1}, {1600, 2}, {1600, 3}, {5000, 3}};
    for (const auto& step : steps) {
        // Moving the clock's start back stands for the elapsed time, so the test does not have to
        // wait.
        record.clock.start = static_cast<uint32_t>(GetTimeMs()) - step.elapsed;
        Lua("StartMine('Player1')");
        EXPECT_EQ(laid(), step.laid) << step.elapsed;
    }
    EXPECT_EQ(record.duration, 0u) << "the bonus ends with its last mine";

    // An interval of 0 lays nothing; another station's pod lays its own mines.
    Lua("InitMines('Player1', 1, 2, 0)");
    record.clock.start = static_cast<uint32_t>(GetTimeMs()) - 1000;
    Lua("StartMine('Player1')");
    // The new InitMines also reset the count, which stood at 3.
    EXPECT_EQ(laid(), 0);
    Lua("InitMines('Player1', 1, 2, 100)");
    pod_->remote = 1;
    record.clock.start = static_cast<uint32_t>(GetTimeMs()) - 1000;
    Lua("StartMine('Player1')");
    // Ten intervals of 100 ms have passed, so it is the remote flag that holds the mine back.
    EXPECT_EQ(laid(), 0);
}

// A running bonus's script acts for its own pod (GetPodUserName), also when
// another pod used a bonus after it: each pod lays its own mines, and a pod
// given a malus becomes the pod user.
TEST_F(RaceStateFunctionsTest, EachPodsRunningMinesLayForThatPod)
{
    Model("BONUS\\mines.dff", 0.5f);
    // Fnc1 sets up the mines when the bonus is used and Fnc2 lays them at each update. Both ask
    // for the pod user instead of naming a pod, so a wrong pod user would put the mines on the
    // wrong pod.
    File("BONUS\\layer.lua", "layer = {}\n"
                              "function layer.Fnc1(o) InitMines(GetPodUserName(), 1, 3, 500) end\n"
                              "function layer.Fnc2(o) StartMine(GetPodUserName()) end\n"
                              "function layer.Fnc3(o) end\n");
    TEntity* first = Manager().CreateEntity(kEntityBonus, "layer_1", "mines.dff", "layer", 4);
    // The two bonuses need different names, since names identify entities, but they share the
    // script class layer.
    TEntity* second = Manager().CreateEntity(kEntityBonus, "layer_2", "mines.dff", "layer", 4);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    pod_->AddBonus(first);
    other_->AddBonus(second);
    pod_->UseBonus();
    // Used second, so Bot is the latest pod user when Player1's bonus is updated below.
    other_->UseBonus();
    ASSERT_EQ(pod_->historyCount, 1);
    ASSERT_EQ(other_->historyCount, 1);
    auto laid = [](const TPodBonusRecord& record) { return (record.words[1] >> 8) & 0xFF; };
    // 600 ms is past the first interval of 500 but short of the second, so exactly one mine is due
    // for each pod.
    for (TEntityPod* pod : {pod_, other_}) pod->bonusHistory[0].clock.start = static_cast<uint32_t>(GetTimeMs()) - 600;
    pod_->UpdateBonusEffects();
    // Checked between the two updates: Player1's update must have made it the pod user again,
    // although Bot used its bonus last.
    EXPECT_EQ(Lua("return GetPodUserName()"), "Player1");
    other_->UpdateBonusEffects();
    EXPECT_EQ(laid(pod_->bonusHistory[0]), 1u) << "Player1's first mine";
    EXPECT_EQ(laid(other_->bonusHistory[0]), 1u) << "Bot's first mine";

    // Bot's update came last, so the malus itself has to make Player1 the pod user.
    pod_->SetMalus(first);
    EXPECT_EQ(Lua("return GetPodUserName()"), "Player1");
}

TEST_F(RaceStateFunctionsTest, MalusEffectsOnThePlayerPods)
{
    Lua("SetBlind('Bot', 1)");
    EXPECT_TRUE(doubles::blindFlags.empty()) << "only the first player's view is blinded";
    Lua("SetBlind('Player1', 1) SetBlind('Player1', 0) SetBlind('CURRENT', 1)");
    // Just the two calls that name Player1 arrive, in order; the one for CURRENT adds nothing.
    EXPECT_EQ(doubles::blindFlags, (std::vector<int32_t>{1, 0}));
    Lua("SetInvisibility('Bot', 7)");
    EXPECT_EQ(other_->invisible, 1);
    Lua("SetInvisibility('Bot', 0)");
    EXPECT_EQ(other_->invisible, 0);
}

}  // namespace
