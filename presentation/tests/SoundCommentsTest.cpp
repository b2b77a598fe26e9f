// The host's comments and the samples and groups every race loads.
#include "SoundManagerFixture.h"
#include "game/core/NameKey.h"
#include "presentation/sound/ZandorComments.h"

namespace {

using namespace soundtest;

// Checks when the host's spoken comments are accepted or refused, how a group of them avoids
// repeating itself, where the comment chances come from and what a race loads. Each test writes
// its small files first, because the manager reads them when it is made or when it loads a sound.
// Rendering moves the sound forward, and Update then lets the manager notice that a line has
// ended. UntilSilent repeats that pair, so a test can wait for the host before its next request.
class SoundComments : public SoundManagerTest {
protected:
    // Frames until the host has finished speaking (the update after the line ends).
    int UntilSilent(int maxFrames = 100)
    {
        int frames = 0;
        // When the limit is reached, the failing comparison still increments, so a timeout returns
        // maxFrames + 1 (101 by default). If the host stops first, the result is the number of
        // updates made.
        while (sm->IsZandorSpeaking() && frames++ < maxFrames) {
            RenderFrames(441);
            sm->Update();
        }
        return frames;
    }
};

TEST_F(SoundComments, ACommentWhileTheHostSpeaksIsDroppedAndNoneIsHeardWithVoicesOff)
{
    // Each line is 4410 samples long, ten steps of the 441 frames UntilSilent renders, which is
    // why more than 8 frames are expected below.
    for (const char* name : {"V_Mode1", "V_Mode2"}) Sample(name, ToneSamples(441, 4410), "", "VOICES");
    NewManager();
    ASSERT_NE(sm->LoadSound("V_Mode1", 1), nullptr);
    ASSERT_NE(sm->LoadSound("V_Mode2", 1), nullptr);
    EXPECT_EQ(sm->IsZandorSpeaking(), 0);
    EXPECT_EQ(sm->PlayZandorComment("V_Mode1"), 1);
    EXPECT_EQ(sm->IsZandorSpeaking(), 1);
    EXPECT_EQ(sm->PlayZandorComment("V_Mode2"), 0);
    EXPECT_EQ(sm->GetSoundInst("V_Mode2", "Zandor"), nullptr);  // dropped, not queued
    EXPECT_GT(UntilSilent(), 8);
    EXPECT_EQ(sm->IsZandorSpeaking(), 0);
    // Looked up again after the first line has ended, since a queued comment would only start now.
    EXPECT_EQ(sm->GetSoundInst("V_Mode2", "Zandor"), nullptr);
    EXPECT_EQ(sm->PlayZandorComment("V_Mode2"), 1);
    UntilSilent();

    sm->voiceOff = 1;
    // The host is already silent here, so the refusal can only come from the voice switch.
    EXPECT_EQ(sm->PlayZandorComment("V_Mode1"), 0);
    EXPECT_EQ(sm->IsZandorSpeaking(), 0);
    sm->voiceOff = 0;
    EXPECT_EQ(sm->PlayZandorComment("unknown"), 0);
    EXPECT_EQ(sm->IsZandorSpeaking(), 0);
}

TEST_F(SoundComments, AGroupCommentNeverRepeatsTheLastLineOfItsGroup)
{
    for (const char* name : {"V_Fume1", "V_Fume2", "V_Fume3"}) Sample(name, ToneSamples(441, 441), "", "VOICES");
    NewManager();
    for (const char* name : {"V_Fume1", "V_Fume2", "V_Fume3"}) {
        ASSERT_NE(sm->LoadSound(name, 1), nullptr);
        ASSERT_EQ(sm->AddSoundToGroup("player_smokes_grp", name, nullptr, "a", 1), 1);
    }
    TSoundGroup* group = static_cast<TSoundGroup*>(sm->soundGroups.Find(NameKey(0, "player_smokes_grp"))->value);
    std::vector<std::string> lines;
    // Thirty lines give 29 neighbouring pairs. Independent picks among three lines would repeat in
    // about one pair of three, so a missing rule would almost surely show.
    for (int i = 0; i < 30; ++i) {
        ASSERT_EQ(sm->JoueZandorRandomComment("player_smokes_grp", 1, 0), 1) << i;
        lines.push_back(sm->currentComment->name);
        EXPECT_EQ(sm->JoueZandorRandomComment("player_smokes_grp", 1, 0), 0);  // still speaking
        UntilSilent();
        // The group ends its cycle after the line; only then can it play again.
        for (int f = 0; f < 20 && group->playing; ++f) {
            // The group's pause runs on real time, which rendering does not advance, so the loop
            // has to sleep between updates.
            SleepMs(1);
            sm->Update();
        }
    }
    for (size_t i = 1; i < lines.size(); ++i) EXPECT_NE(lines[i], lines[i - 1]) << i;
}

TEST_F(SoundComments, TheHostsTableComesFromSetupIni)
{
    // A fraction, a zero and a negative value must all arrive unchanged, while ProbNoEnoughNrj,
    // left out here, gets 1.
    Write("Setup.ini", "ProbGoodShoot 0.25\r\nProbZandorCheering 0\r\nProbShooted -1\r\n");
    NewManager();
    EXPECT_EQ(gZandorComments.ProbGoodShoot, 0.25f);
    EXPECT_EQ(gZandorComments.ProbZandorCheering, 0.0f);
    EXPECT_EQ(gZandorComments.ProbShooted, -1.0f);
    EXPECT_EQ(gZandorComments.ProbNoEnoughNrj, 1.0f);
    // Marks the table so that the second manager can be seen to reset this field as well.
    gZandorComments.nextEnergyCommentMs = 123;
    std::remove("Setup.ini");
    // TearDown deletes only the manager sm points to last, so the first one must go before it is
    // replaced.
    delete sm;
    NewManager();  // missing: back to the defaults
    EXPECT_EQ(gZandorComments.ProbGoodShoot, 1.0f);
    EXPECT_EQ(gZandorComments.nextEnergyCommentMs, 0u);
    for (int i = 0; i < 200; ++i) {
        // From 5000 ms the next comment falls 10 to 20 whole seconds later, between 15000 and
        // 25000.
        const uint32_t next = ScheduleNextEnergyComment(5000);
        EXPECT_GE(next, 15000u);
        EXPECT_LE(next, 25000u);
        EXPECT_EQ(next % 1000, 0u);
    }
}

TEST_F(SoundComments, ARaceLoadsItsFixedSamplesAndGroupsAndSkipsWhatIsMissing)
{
    const char* const sounds[] = {"PodEngine", "Glisse", "ImpLOW", "ImpHIGH", "ModulDEF", "ModulVIT", "ModulATT",
                                  "Cancel", "J_Vic01", "J_Win01", "J_Win02", "J_Win03", "J_Win04", "J_GO01",
                                  "J_Tras01", "J_Tras02", "J_End01", "J_End02", "J_Craz01", "J_Craz02", "J_Badly",
                                  "Timer"};
    const char* const voices[] = {
        "V_Fume1",  "V_Fume2",  "V_Fume3",  "V_Mode1",  "V_Mode2",  "V_Mode3",  "J_Vie",    "V_Energ", "J_Doubl",
        "J_Depas",  "V_Explo1", "V_Explo2", "V_Explo3", "E_Explo",  "J_Tir1",   "J_Tir2",   "J_Tir3",  "E_Tir1",
        "E_Tir2",   "D_Miss1",  "D_Miss2",  "D_Miss3",  "A_Gagn1",  "A_Gagn2",  "A_Gagn3",  "A_Perd1", "A_Perd2",
        "A_Perd3",  "C_Admi1",  "C_Admi2",  "C_Admi3",  "C_Admi4",  "C_Admi5",  "C_Depit1", "C_Depit2",
        "C_Depit3", "C_Depit4", "C_Depit5", "C_Gene1",  "C_Gene2",  "C_Gene3",  "C_Gene4",  "C_Gene5", "one",
        "two",      "three",    "go"};
    const std::vector<int16_t> pcm = ToneSamples(441, 64);
    for (const char* s : sounds)
        if (std::string(s) != "Timer") Sample(s, pcm);
    for (const char* v : voices)
        if (std::string(v) != "go") Sample(v, pcm, "", "VOICES");
    // Voices are loaded from VOICES, so this copy must not be found and "go" counts as missing,
    // like "Timer".
    Sample("go", pcm);  // in the wrong folder
    NewManager();
    EXPECT_EQ(sm->LoadInternalSounds(), 1);
    EXPECT_EQ(std::size(sounds) + std::size(voices), 69u);
    // Of the 69 names, "Timer" and "go" fail to load, which leaves 67, yet the load as a whole
    // still reports success.
    EXPECT_EQ(sm->sounds.count, 67u);
    EXPECT_EQ(sm->LoadSound("Timer", 0), nullptr);

    struct Group {
        const char* name;
        uint32_t entries;
        const char* first;
    };
    const Group groups[] = {{"JingleWin_grp", 5, "J_Vic01"},         {"JingleLose_grp", 8, "J_GO01"},
                            {"player_smokes_grp", 3, "V_Fume1"},     {"player_explodes_grp", 3, "V_Explo1"},
                            {"player_good_shoot_grp", 3, "J_Tir1"},  {"player_is_shooted_grp", 2, "E_Tir1"},
                            {"cheering_shout_grp", 5, "C_Gene1"},    {"enthousiastic_shout_grp", 5, "C_Admi1"},
                            {"disappointed_shout_grp", 5, "C_Depit1"}};
    // The equal count rules out groups beyond the table, as the loop below only looks up the names
    // it lists.
    EXPECT_EQ(sm->soundGroups.count, std::size(groups));
    for (const Group& g : groups) {
        TKeyListNode* n = sm->soundGroups.Find(NameKey(0, g.name));
        ASSERT_NE(n, nullptr) << g.name;
        TSoundGroup* group = static_cast<TSoundGroup*>(n->value);
        EXPECT_EQ(group->entries.count, g.entries) << g.name;
        EXPECT_STREQ(group->entries.head->sampleName, g.first);
        EXPECT_STREQ(group->entries.head->instanceName, "a");
        // A count of 0 would loop the entry and keep the group from ever moving on.
        EXPECT_EQ(group->entries.head->playCount, 1);
    }
}

}  // namespace
