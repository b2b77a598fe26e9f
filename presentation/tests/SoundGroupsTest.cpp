// Sound groups: entries in order or at random, play counts, silences and the
// pause between cycles, pausing, continuing and stopping.
#include <chrono>
#include <map>

#include "SoundManagerFixture.h"
#include "game/core/NameKey.h"

namespace {

using namespace soundtest;
using Clock = std::chrono::steady_clock;

constexpr DWORD kStep = 441;  // 20 ms of sound a frame

class SoundGroups : public SoundManagerTest {
protected:
    void SetUp() override
    {
        SoundManagerTest::SetUp();
        // Short samples of distinct tones.
        const std::map<std::string, double> tones = {{"A", 441}, {"B", 882}, {"X", 551.25}, {"Y", 735}, {"Z", 1102.5}};
        for (const auto& [name, hz] : tones) Sample(name, ToneSamples(hz, name < "X" ? 2205 : 441));
        NewManager();
    }

    TSoundGroup* Group(const char* name)
    {
        TKeyListNode* n = sm->soundGroups.Find(NameKey(0, name));
        return n ? static_cast<TSoundGroup*>(n->value) : nullptr;
    }

    // What the group plays now: a sample (with its library instance), a
    // silence, the pause between cycles, or nothing once it has stopped.
    std::string Now(TSoundGroup* g, int32_t* instance)
    {
        *instance = -1;
        if (!g->playing) return "stopped";
        if (!g->current) return "pause";
        if (g->current->IsSilence()) return "silence";
        TSoundInstance* i = sm->GetSoundInst(g->current->sampleName, g->current->instanceName);
        if (i) *instance = i->index;
        return g->current->sampleName;
    }

    // Each start of an entry, and each pause, until the group stops or the
    // time runs out; every frame renders kStep frames and updates.
    std::vector<std::string> Follow(const char* group, int maxFrames = 400, int sleepMs = 2)
    {
        TSoundGroup* g = Group(group);
        std::vector<std::string> seen;
        std::string last;
        int32_t lastInstance = -2;
        for (int frame = 0; frame < maxFrames && g; ++frame) {
            int32_t instance;
            const std::string now = Now(g, &instance);
            if (now == "stopped") break;
            if (now != last || instance != lastInstance) seen.push_back(now);
            last = now;
            lastInstance = instance;
            RenderFrames(kStep);
            sm->Update();
            SleepMs(sleepMs);
        }
        return seen;
    }

};

using Seen = std::vector<std::string>;

TEST_F(SoundGroups, EntriesPlayInOrderForEachCycleWithThePauseAfterEveryCycle)
{
    ASSERT_EQ(sm->AddSoundToGroup("g", "A", nullptr, "i", 2), 1);
    ASSERT_EQ(sm->AddSoundToGroup("g", "B", nullptr, "i", 1), 1);
    EXPECT_EQ(Group("g")->cycles, 1);
    EXPECT_EQ(Group("g")->entries.count, 2u);
    TSound* a = sm->PlaySoundGroup("g", 2, 10, 0);
    ASSERT_NE(a, nullptr);
    EXPECT_STREQ(a->name, "A");
    EXPECT_EQ(sm->PlaySoundGroup("g", 2, 10, 0), nullptr);  // already playing: changes nothing
    EXPECT_EQ(Follow("g"), (Seen{"A", "A", "B", "pause", "A", "A", "B", "pause"}));
    EXPECT_EQ(Group("g")->playing, 0);
    EXPECT_EQ(Group("g")->cyclesPlayed, 2);

    // Stopped, it plays again from the start.
    EXPECT_NE(sm->PlaySoundGroup("g", 1, 0, 0), nullptr);
    EXPECT_EQ(Follow("g"), (Seen{"A", "A", "B", "pause"}));
}

TEST_F(SoundGroups, ARandomGroupNeverPlaysTheSameEntryTwiceInARow)
{
    for (const char* s : {"X", "Y", "Z"}) ASSERT_EQ(sm->AddSoundToGroup("r", s, nullptr, "i", 1), 1);
    TSoundGroup* r = Group("r");
    int counts[3] = {};
    int32_t last = -1;
    for (int i = 0; i < 3000; ++i) {
        TSoundGroupEntry* e = sm->GetRandomSoundFromSoundGroup(r);
        ASSERT_NE(e, nullptr);
        ASSERT_NE(r->lastRandom, last) << "draw " << i;
        last = r->lastRandom;
        ++counts[last];
    }
    for (int c : counts) EXPECT_GT(c, 800);

    // Played: one random entry a cycle, endlessly.
    ASSERT_NE(sm->PlaySoundGroup("r", 0, 0, 1), nullptr);
    const Seen seen = Follow("r", 120);
    Seen picks;
    for (const std::string& s : seen)
        if (s != "pause") picks.push_back(s);
    ASSERT_GE(picks.size(), 15u);
    for (size_t i = 1; i < picks.size(); ++i) EXPECT_NE(picks[i], picks[i - 1]) << "pick " << i;
    EXPECT_EQ(r->playing, 1);

    // One entry: that entry every cycle. The pause lasts 50 ms so that every
    // one is seen; a pause of 0 ms may end within the update that starts it.
    ASSERT_EQ(sm->AddSoundToGroup("one", "X", nullptr, "j", 1), 1);
    ASSERT_NE(sm->PlaySoundGroup("one", 3, 5, 1), nullptr);
    EXPECT_EQ(Follow("one"), (Seen{"X", "pause", "X", "pause", "X", "pause"}));
}

TEST_F(SoundGroups, ASilenceLastsItsTimeAndAPauseInsideItHoldsItsClock)
{
    ASSERT_EQ(sm->AddWhiteSoundToGroup("s", 0), 0);
    ASSERT_EQ(sm->AddWhiteSoundToGroup("s", -5), 0);
    ASSERT_EQ(sm->AddWhiteSoundToGroup("s", 30), 1);  // 300 ms
    ASSERT_EQ(sm->AddSoundToGroup("s", "A", nullptr, "i", 1), 1);
    TSoundGroup* s = Group("s");

    // Uninterrupted, A starts once 300 ms have passed.
    auto start = Clock::now();
    EXPECT_EQ(sm->PlaySoundGroup("s", 1, 0, 0), nullptr);  // a silence starts nothing
    while (s->current->IsSilence() && Clock::now() - start < std::chrono::seconds(3)) {
        sm->Update();
        SleepMs(2);
    }
    const auto silence = Clock::now() - start;
    EXPECT_GE(silence, std::chrono::milliseconds(300));
    EXPECT_STREQ(s->current->sampleName, "A");
    ASSERT_EQ(sm->StopSoundGroup("s"), 1);

    // Paused some 100 ms in (no update between, so it is still the silence)
    // for 400 ms: its clock holds, and the silence runs the rest of its time.
    ASSERT_EQ(sm->PlaySoundGroup("s", 1, 0, 0), nullptr);
    SleepMs(100);
    ASSERT_EQ(sm->PauseSoundGroup("s"), 1);
    const uint32_t ranBefore = s->silenceClock.Elapsed();
    for (int i = 0; i < 40; ++i) {
        sm->Update();
        SleepMs(10);
    }
    EXPECT_TRUE(s->current->IsSilence());
    EXPECT_EQ(s->silenceClock.Elapsed(), ranBefore);
    const auto resumed = Clock::now();
    ASSERT_EQ(sm->ContinueSoundGroup("s"), 1);
    while (s->current->IsSilence() && Clock::now() - resumed < std::chrono::seconds(3)) {
        sm->Update();
        SleepMs(2);
    }
    EXPECT_GE(Clock::now() - resumed + std::chrono::milliseconds(ranBefore), std::chrono::milliseconds(300));
    EXPECT_STREQ(s->current->sampleName, "A");
}

TEST_F(SoundGroups, EndlessCyclesRunUntilStoppedEvenDuringThePause)
{
    ASSERT_EQ(sm->AddSoundToGroup("e", "X", nullptr, "i", 1), 1);
    ASSERT_NE(sm->PlaySoundGroup("e", 0, 0, 0), nullptr);
    const Seen seen = Follow("e", 100);
    EXPECT_GE(std::count(seen.begin(), seen.end(), "X"), 10);
    TSoundGroup* e = Group("e");
    EXPECT_EQ(e->playing, 1);

    // Stopped while an entry plays: its instance stops with the group.
    while (!e->current) sm->Update();
    ASSERT_EQ(sm->StopSoundGroup("e"), 1);
    EXPECT_EQ(e->playing, 0);
    sm->Update();
    EXPECT_EQ(sm->GetSoundInst("X", "i"), nullptr);
    EXPECT_EQ(Rms(RenderFrames(kStep), 0), 0.0);

    // Stopped in the pause between two cycles.
    ASSERT_NE(sm->PlaySoundGroup("e", 0, 100, 0), nullptr);
    for (int i = 0; i < 50 && e->current; ++i) {
        RenderFrames(kStep);
        sm->Update();
    }
    ASSERT_EQ(e->waiting, 1);
    EXPECT_EQ(sm->StopSoundGroup("e"), 1);
    EXPECT_EQ(e->playing, 0);
    EXPECT_EQ(sm->StopSoundGroup("e"), 1);  // not playing
}

TEST_F(SoundGroups, ALoopingEntryHoldsTheGroupAndPausesWithIt)
{
    ASSERT_EQ(sm->AddSoundToGroup("l", "A", nullptr, "i", 0), 1);
    ASSERT_EQ(sm->AddSoundToGroup("l", "B", nullptr, "i", 1), 1);
    ASSERT_NE(sm->PlaySoundGroup("l", 1, 0, 0), nullptr);
    EXPECT_EQ(Follow("l", 30), (Seen{"A"}));  // A is 100 ms long: it loops for 600 ms

    ASSERT_EQ(sm->PauseSoundGroup("l"), 1);
    Run(4 * kStep, kStep);
    EXPECT_NE(sm->GetSoundInst("A", "i"), nullptr);  // kept while paused
    EXPECT_EQ(Rms(RenderFrames(kStep), 0), 0.0);
    ASSERT_EQ(sm->ContinueSoundGroup("l"), 1);
    EXPECT_GT(Rms(Settled(), 0), 0.1);
    EXPECT_EQ(Group("l")->current, Group("l")->entries.head);
}

TEST_F(SoundGroups, RequestsOnUnknownOrEmptyGroupsFail)
{
    EXPECT_EQ(sm->PlaySoundGroup("nothing", 1, 0, 0), nullptr);
    EXPECT_EQ(sm->PlaySoundGroup(nullptr, 1, 0, 0), nullptr);
    EXPECT_EQ(sm->AddSoundToGroup("g", nullptr, nullptr, "i", 1), 0);
    EXPECT_EQ(sm->AddSoundToGroup("g", "A", nullptr, nullptr, 1), 0);
    EXPECT_EQ(sm->soundGroups.count, 0u);
    for (auto op : {&TSoundManager::PauseSoundGroup, &TSoundManager::ContinueSoundGroup,
                    &TSoundManager::StopSoundGroup})
        EXPECT_EQ((sm->*op)("nothing"), 0);
    ASSERT_EQ(sm->AddSoundToGroup("g", "A", nullptr, "i", 1), 1);
    EXPECT_EQ(sm->PauseSoundGroup("g"), 0);     // not playing
    EXPECT_EQ(sm->ContinueSoundGroup("g"), 0);  // not playing
    // With sound off nothing starts; the other requests report success.
    sm->SetSoundOn(0);
    EXPECT_EQ(sm->PlaySoundGroup("g", 1, 0, 0), nullptr);
    EXPECT_EQ(sm->PauseSoundGroup("g"), 1);
}

}  // namespace
