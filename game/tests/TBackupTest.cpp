/*
 * Runs the saved-game object against a fake that supplies its sound and input links. Options
 * travel between its fields, that fake and two global video switches, while race results go
 * through one builder into best tables chosen by mode. The competitor test depends on order:
 * points are added first, then sorted, then read by rank. Expected numbers follow by hand from the
 * inputs, so a changed comparison or tie rule fails on a visible value.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "game/backup/TBackupPC.h"
#include "game/core/VideoSwitches.h"

namespace {

// Serves sound options from a struct the tests can read and change. With hasSound false both calls
// fail and leave their target untouched, which plays a missing sound manager.
class FakeLinks : public TBackupLinks {
public:
    bool hasSound = true;
    TSoundOptions sound{70, 40, 1};
    int restored = 0;
    bool GetSoundOptions(TSoundOptions* out) override
    {
        if (hasSound) *out = sound;
        return hasSound;
    }
    bool SetSoundOptions(const TSoundOptions& options) override
    {
        if (hasSound) sound = options;
        return hasSound;
    }
    bool RestorePlayerInput() override { return ++restored, true; }
};

const int kArcade = 2, kCata = 3, kCarriere = 4;

// The result only points at mode and pod. With a temporary mode, as in Race(7, ...) below, it must
// be used within the same statement, since storing it would leave a dangling pointer.
TRaceResult Race(const int& mode, const char* track, const TPodRaceValues& pod) { return {&mode, track, &pod}; }

}  // namespace

TEST(TBackupTest, StartsWithTheInitialCareer)
{
    FakeLinks links;
    TBackupPC b(&links);
    // Both volumes start at 100 although the fake holds 70 and 40: construction takes the voice
    // switch from the sound manager but not the levels.
    EXPECT_EQ(b.soundVolume, 100);
    EXPECT_EQ(b.musicVolume, 100);
    EXPECT_EQ(b.voiceOn, 0) << "the sound manager's voices are off";
    EXPECT_FLOAT_EQ(b.clippingRatio, 0.5f);
    EXPECT_EQ(b.playerGame.cataPreviousWin, 1);
    for (int s : b.playerGame.trackState) EXPECT_EQ(s, -1);
    for (int i = 0; i < kCompetitors; ++i) EXPECT_EQ(b.playerGame.competitors[i].oldScore, -1 - i);
    EXPECT_EQ(b.saveCursor, nullptr);
    EXPECT_EQ(TBackupPC().voiceOn, 1) << "without a sound manager voices are on";
    EXPECT_EQ(TBackup::ResetPlayerGame(nullptr), 0);
}

TEST(TBackupTest, OptionsTravelToAndFromTheSoundManagerAndVideoSwitches)
{
    FakeLinks links;
    TBackupPC b(&links);
    // The globals are "off" switches and the fields "on" switches, so each value flips: gNoVideo 1
    // reads as videoOn 0, gVideoTextOff 0 as videoTextOn 1.
    gNoVideo = 1;
    gVideoTextOff = 0;
    b.RefreshOptions();
    EXPECT_EQ(b.soundVolume, 70);
    EXPECT_EQ(b.musicVolume, 40);
    EXPECT_EQ(b.voiceOn, 0);
    EXPECT_EQ(b.videoOn, 0);
    EXPECT_EQ(b.videoTextOn, 1);

    b.soundVolume = 10;
    b.voiceOn = 1;
    b.videoOn = 1;
    b.videoTextOn = 0;
    EXPECT_EQ(b.ApplyOptions(), 1);
    EXPECT_EQ(links.sound.soundVolume, 10);
    EXPECT_EQ(links.sound.voicesOff, 0);
    EXPECT_EQ(gNoVideo, 0);
    EXPECT_EQ(gVideoTextOff, 1);
    links.hasSound = false;
    EXPECT_EQ(b.ApplyOptions(), 0) << "video switches still set without a sound manager";
    gNoVideo = gVideoTextOff = 0;
}

TEST(TBackupTest, TrackBestsFillThenKeepStrictlyBetterValues)
{
    TBackupPC b;
    std::strcpy(b.playerName, "Ann");
    TPodRaceValues first{60000, 200000, 1, 50, 3};
    ASSERT_EQ(b.UpdateTrackBest(Race(kArcade, "Track1", first)), 1);
    const TTrackBest& t = b.arcadeBests[0];
    EXPECT_STREQ(t.trackName, "Track1");
    const int32_t expected[] = {60000, 200000, 1, 50, 3};
    for (int k = 0; k < kTrackBestValues; ++k) {
        EXPECT_EQ(t.values[k].value, expected[k]);
        EXPECT_STREQ(t.values[k].holder, "Ann");
    }

    std::strcpy(b.playerName, "Bob");
    TPodRaceValues second{59000, 210000, 1, 50, 4};  // better lap only; ties keep Ann
    ASSERT_EQ(b.UpdateTrackBest(Race(kArcade, "Track1", second)), 1);
    EXPECT_EQ(t.values[0].value, 59000);
    EXPECT_STREQ(t.values[0].holder, "Bob");
    for (int k = 1; k < kTrackBestValues; ++k) {
        EXPECT_EQ(t.values[k].value, expected[k]) << k;
        EXPECT_STREQ(t.values[k].holder, "Ann") << k;
    }
    // The direction differs by value: both times and the last value improve downwards, the third
    // and fourth upwards. So 190000 beats 200000, 4 beats 1, 80 beats 50 and 1 beats 3, while a
    // lap of 59500 loses to 59000.
    TPodRaceValues third{59500, 190000, 4, 80, 1};
    b.UpdateTrackBest(Race(kArcade, "Track1", third));
    EXPECT_EQ(t.values[1].value, 190000);
    EXPECT_EQ(t.values[2].value, 4);
    EXPECT_EQ(t.values[3].value, 80);
    EXPECT_EQ(t.values[4].value, 1);
    EXPECT_EQ(t.values[0].value, 59000);
}

TEST(TBackupTest, TimesARaceDidNotAchieveAreNoBest)
{
    TBackupPC b;
    std::strcpy(b.playerName, "Ann");
    // Given up before the end of the first lap: no lap, no finish.
    TPodRaceValues gaveUp{1209600000u, 41000, 0, 10, 3, 0, 0};
    // The last two members decide which times count: 0 in the sixth rejects the lap time, 0 in the
    // seventh the race time. Where a test leaves them out, both times are accepted.
    ASSERT_EQ(b.UpdateTrackBest(Race(kArcade, "Track1", gaveUp)), 1);
    const TTrackBest& t = b.arcadeBests[0];
    EXPECT_EQ(t.values[0].value, kNoBestTime);
    EXPECT_EQ(t.values[1].value, kNoBestTime);
    EXPECT_STREQ(t.values[1].holder, "");
    EXPECT_EQ(t.values[4].value, 3);
    // Laps run, but the race ended before the pod finished.
    TPodRaceValues unfinished{70000, 150000, 0, 20, 3, 1, 0};
    b.UpdateTrackBest(Race(kArcade, "Track1", unfinished));
    EXPECT_EQ(t.values[0].value, 70000);
    EXPECT_EQ(t.values[1].value, kNoBestTime);
    // A finished race, slower than the unfinished one's time, is the best race.
    std::strcpy(b.playerName, "Bob");
    TPodRaceValues finished{72000, 230000, 0, 20, 2};
    // 230000 enters although the unfinished race showed 150000, because that time was never
    // stored. The lap of 72000 loses to 70000.
    b.UpdateTrackBest(Race(kArcade, "Track1", finished));
    EXPECT_EQ(t.values[0].value, 70000);
    EXPECT_EQ(t.values[1].value, 230000);
    EXPECT_STREQ(t.values[1].holder, "Bob");
}

TEST(TBackupTest, TrackBestErrorsAndTheCatastropheAudience)
{
    TBackupPC b;
    TPodRaceValues pod{1, 2, 3, 40, 5};
    int mode = kCarriere;
    EXPECT_EQ(b.UpdateTrackBest({nullptr, "T", &pod}), 0);
    EXPECT_EQ(b.UpdateTrackBest({&mode, nullptr, &pod}), 0);
    EXPECT_EQ(b.UpdateTrackBest({&mode, "T", nullptr}), 0);
    EXPECT_EQ(b.UpdateTrackBest(Race(7, "T", pod)), 0);

    // Each new name takes a slot of the career table, so after kCarriereTracks names one more is
    // refused with 0.
    for (int i = 0; i < kCarriereTracks; ++i)
        EXPECT_EQ(b.UpdateTrackBest(Race(kCarriere, (std::string("C") + std::to_string(i)).c_str(), pod)), 1);
    EXPECT_EQ(b.UpdateTrackBest(Race(kCarriere, "OneTooMany", pod)), 0);

    EXPECT_EQ(b.UpdateTrackBest(Race(kCata, "Cata1", pod)), 1);
    EXPECT_STREQ(b.playerGame.cataBestAudimat[0].trackName, "Cata1");
    EXPECT_EQ(b.playerGame.cataBestAudimat[0].bestScore, 40);
    pod.score = 30;
    b.UpdateTrackBest(Race(kCata, "Cata1", pod));
    EXPECT_EQ(b.playerGame.cataBestAudimat[0].bestScore, 40);
    pod.score = 90;
    b.UpdateTrackBest(Race(kCata, "Cata1", pod));
    EXPECT_EQ(b.playerGame.cataBestAudimat[0].bestScore, 90);
}

TEST(TBackupTest, CompetitorTable)
{
    TBackupPC b;
    const char* pods[] = {"a", "b", "c", "d", "e", "f", "g", "h"};
    const int points[] = {5, 9, 5, 1, 9, 0, 3, 5};
    for (int i = 0; i < 8; ++i) ASSERT_EQ(b.AddPointToPod(pods[i], points[i]), 1);
    EXPECT_EQ(b.AddPointToPod("ninth", 1), 0);
    EXPECT_EQ(b.AddPointToPod(nullptr, 1), 0);
    b.AddPointToPod("a", 2);
    EXPECT_EQ(b.playerGame.competitors[0].score, 7);
    EXPECT_EQ(b.playerGame.competitors[0].oldScore, 5);

    b.SortCompetitors();
    // The scores are now a 7, b 9, c 5, d 1, e 9, f 0, g 3, h 5. Ties keep their earlier order, b
    // before e and c before h, so the sort has to be stable.
    const char* order[] = {"b", "e", "a", "c", "h", "g", "d", "f"};
    for (int r = 1; r <= 8; ++r) EXPECT_STREQ(b.GetPodNameAtRank(r), order[r - 1]) << r;
    EXPECT_EQ(b.GetPodScoreAtRank(1), 9);
    EXPECT_EQ(b.GetPodOldScoreAtRank(3), 5);
    EXPECT_EQ(b.playerGame.competitors[0].index, 1) << "index is the position before the sort";
    // Ranks count from 1, so 0 and 9 are outside. A name then reads null, but a score reads 0,
    // which a real competitor such as f can also have.
    EXPECT_EQ(b.GetPodNameAtRank(0), nullptr);
    EXPECT_EQ(b.GetPodNameAtRank(9), nullptr);
    EXPECT_EQ(b.GetPodScoreAtRank(9), 0);

    // A reset does not sort again, so e stays at rank 2 with score 0. Its old score comes from the
    // current slot, -1 - 1 = -2; its slot before the sort, 4, would give -5.
    ASSERT_EQ(b.ResetPodScore("e"), 1);
    EXPECT_EQ(b.GetPodScoreAtRank(2), 0);
    EXPECT_EQ(b.GetPodOldScoreAtRank(2), -2);
    EXPECT_EQ(b.ResetPodScore("zz"), 0);
    EXPECT_EQ(b.ResetPodScore(nullptr), 0);
}

TEST(TBackupTest, AvailableCountsFollowTheBonusFlags)
{
    TBackupPC b;
    // Set flags are counted, whatever their position: two of them bring the pods to 10, and one
    // speed flag lifts its group to 4 while the groups without a flag stay at 3.
    b.playerGame.podBonus[0] = b.playerGame.podBonus[3] = 1;
    b.playerGame.speedModuleBonus[1] = 1;
    EXPECT_EQ(b.UpdateAvailableCounts(), 1);
    EXPECT_EQ(b.playerPodNum, 10);
    EXPECT_EQ(b.playerAttModNum, 3);
    EXPECT_EQ(b.playerDefModNum, 3);
    EXPECT_EQ(b.playerVitModNum, 4);
}
