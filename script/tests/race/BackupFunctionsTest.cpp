// The profile, save and career script functions on the game's saves object: a
// profile changed by script is saved and read back equal, field by field.
#include <filesystem>

#include "PodScriptFixture.h"
#include "game/backup/TBackupPC.h"

namespace {

// Gives each test a Save directory and disposes of the saves object the test may have put in
// gTBackup. The pointer starts out null, which the first test relies on.
class BackupFunctionsTest : public PodScriptTest {
protected:
    void SetUp() override
    {
        PodScriptTest::SetUp();
        // An existing directory is no error here, so a leftover one does no harm.
        std::filesystem::create_directory("Save");
    }
    void TearDown() override
    {
        delete gTBackup;
        // Cleared after the delete, or the next test would start with a dangling saves object.
        gTBackup = nullptr;
        PodScriptTest::TearDown();
    }
};

TEST_F(BackupFunctionsTest, WithoutSavesEveryFunctionGivesItsValueWithoutSaves)
{
    // The value without saves differs by function: 50 for the clipping ratio and 8 for the
    // competitors, but 0, -1 or nil elsewhere, so no common default would do.
    const struct {
        const char* code;
        const char* result;
    } cases[] = {
        {"return GetClippingRatio()", "50"}, {"return SetPlayerName('Zed')", "0"}, {"return GetPlayerName()", "nil"},
        {"return GetPlayerPodNum()", "-1"},  {"return LoadGameData()", "-1"},      {"return GetCompetitorNum()", "8"},
        {"return ActivePodBonus(1, 1)", "0"}, {"return GetTrackState(2)", "-1"},   {"return SavePlayerGame('1')", "-1"},
    };
    for (const auto& c : cases) EXPECT_EQ(Lua(c.code), c.result) << c.code;
}

TEST_F(BackupFunctionsTest, ValuesAndErrors)
{
    auto* saves = new TBackupPC;
    gTBackup = saves;
    // The entry is found by its track name, so filling slot 1 shows that the search goes past the
    // first one.
    std::strcpy(saves->arcadeBests[1].trackName, "T1");
    std::strcpy(saves->arcadeBests[1].values[0].holder, "Ace");
    // In milliseconds: 3600000 + 120000 + 3000 + 4, which is 1 h, 2 min, 3 s and 4 ms and prints
    // as 1:02:03.004.
    saves->arcadeBests[1].values[0].value = 3723004;
    saves->arcadeBests[1].values[1].value = kNoBestTime;
    saves->arcadeBests[1].values[3].value = 75;
    doubles::traces.clear();
    // The rows share one saves object and run in order, so a row starts from what earlier ones
    // left. Ratios are clamped to 0 to 100, so 150 reads back as 100 and -20 as 0. A name of 63
    // characters fits, while 64 leave no room for the terminator.
    const struct {
        const char* code;
        const char* result;
    } cases[] = {
        {"return GetTrackBestValue(0, 2, 'T1')", "1:02:03.004"},
        {"return GetTrackBestValue(1, 2, 'T1')", "-:--:--.---"},  // no race finished
        {"return GetTrackBestValue(3, 2, 'T1')", "75 %"},
        {"return GetTrackBestName(0, 2, 'T1')", "Ace"},
        {"return GetTrackBestName(0, 2, 'Unknown')", "nil"},
        {"return GetTrackBestName(0, 5, 'T1')", "nil"},
        {"return SetClippingRatio(150) and GetClippingRatio()", "100"},
        {"SetClippingRatio(-20) return GetClippingRatio()", "0"},
        {"SetClippingRatio(29) return GetClippingRatio()", "29"},
        {"SetModeAvailable(3, 2) return IsModeAvailable(3)", "0"},
        {"SetModeAvailable(3, 1) return IsModeAvailable(3)", "1"},
        {"return SetModeAvailable(5, 1)", "0"},
        {"return ActivePodBonus(4, 1)", "0"},
        {"UpdatePracticeResults(1, 2, 1) return GetPracticeDifficultyResult(1)", "0"},
        {"UpdatePracticeResults(1, 0, 1) UpdatePracticeResults(1, 1, 257) return GetPracticeDifficultyResult(1)", "1"},
        {"UpdatePracticeResults(1, 0, 0) return GetPracticeDifficultyResult(1)", "0"},
        {"return UpdatePracticeResults(3, 0, 1)", "0"},
        {"return SetPlayerName(string.rep('x', 64))", "0"},  // too long for its field
        {"return SetPlayerName(string.rep('x', 63))", "1"},
    };
    for (const auto& c : cases) EXPECT_EQ(Lua(c.code), c.result) << c.code;
    EXPECT_TRUE(doubles::Traced("SCRIPT BACKUP ERROR in GetTrackBestName(): Unknown mode '5' !"));
    EXPECT_TRUE(doubles::Traced("SCRIPT BACKUP ERROR in ActivePodBonus(): Pod bonus index '4' is out of range [0, 3] !"));
}

TEST_F(BackupFunctionsTest, AProfileChangedByScriptIsSavedAndReadBack)
{
    auto* saves = new TBackupPC;
    gTBackup = saves;
    ASSERT_EQ(Lua("SetPlayerName('Zed') SetPlayerPodNum(3) SetPlayerAttModNum(1) SetPlayerVitModNum(2) "
                  "SetPlayerDefModNum(4) SetCustumPod('bat') SetCustumVitMod('Vit') SetTrackState(4, 7) "
                  "SetModeAvailable(2, 1) SetCataNbLose(2) SetCataPreviousWin(1) SetCSFlag(1) SetCSMode(3) "
                  "UpdatePracticeResults(2, 1, 1) ActiveDefModuleBonus(2, 1) "
                  "return SavePlayerGame('5')"),
              "1");
    // A second object, so that what it holds can only have come from the file.
    TBackupPC read;
    // The competitors' index is copied over beforehand, so the bytewise comparison below does not
    // depend on loading to set it.
    for (int i = 0; i < kCompetitors; ++i) read.playerGame.competitors[i].index = saves->playerGame.competitors[i].index;
    ASSERT_EQ(read.LoadPlayerSave("5"), 1);
    // Compares every byte of the struct, so a new field that is saved but not loaded fails here
    // without a check of its own.
    EXPECT_EQ(std::memcmp(&read.playerGame, &saves->playerGame, sizeof read.playerGame), 0);
    EXPECT_EQ(std::memcmp(read.playerName, saves->playerName, sizeof read.playerName), 0);
    EXPECT_STREQ(read.playerName, "Zed");
    // Loading counts the pods and modules the bonuses make available.
    EXPECT_EQ(read.playerDefModNum, 4);
    // SetTrackState(4, 7) lands in slot 2, so a script's track number is not the array index,
    // whereas the module bonus number below is.
    EXPECT_EQ(read.playerGame.trackState[2], 7);
    EXPECT_EQ(read.playerGame.defModuleBonus[2], 1);

    // The save list finds the save of the current player.
    EXPECT_EQ(Lua("BuildPlayerSaveList(0) GoToPlayerSaveAt(0) return GetPlayerNamePSI()"), "Zed");
    EXPECT_EQ(Lua("return FindPlayerSave()"), "5");
    // Slot 5 now holds the save, so it is not free; slot 6 was never written.
    EXPECT_EQ(Lua("return IsPlayerGameFree('5')"), "0");
    EXPECT_EQ(Lua("return IsPlayerGameFree('6')"), "1");
}

}  // namespace
