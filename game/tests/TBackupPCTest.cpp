/*
 * Writes game options and player saves into the Save folder, then checks the bytes on disk and
 * what comes back from them. A save made by one TBackupPC is mostly read by another, so that the
 * values must have passed through the file, and a recording TBackupLinks shows what a read hands
 * on to sound and input. The remaining tests damage, cut short or misname files, or make writes
 * fail, and check both the return code and that earlier saves survive. They work on real files,
 * and those that change the global file interface or exit status set it back themselves.
 */
#include <cstring>
#include <filesystem>

#include "PackFixture.h"
#include "game/backup/TBackupPC.h"
#include "game/main/GameFailure.h"
#include "game/main/Startup.h"

namespace {

// Copied with memcpy because fields in these files are packed: offset 78, for one, is not a
// multiple of four. The bytes are taken in the machine's order, so the expected values hold on a
// little-endian one.
uint32_t Le32At(const std::string& s, size_t at)
{
    uint32_t v;
    std::memcpy(&v, s.data() + at, 4);
    return v;
}

// A player game with a different value in every field.
void FillPlayer(TBackup& b)
{
    // Neighbouring bytes differ (1, 14, 27 and so on), so a field that is skipped, swapped or
    // written at the wrong offset does not compare equal by chance as zeros would.
    auto* bytes = reinterpret_cast<uint8_t*>(&b.playerGame);
    for (size_t i = 0; i < sizeof b.playerGame; ++i) bytes[i] = static_cast<uint8_t>(i * 13 + 1);
    // Name fields end in a zero in memory; bytes after it are kept as they are.
    auto terminate = [](char (&name)[kBackupNameBytes]) { name[10] = '\0', name[63] = '\0'; };
    TPlayerGame& g = b.playerGame;
    for (auto& a : g.cataBestAudimat) terminate(a.trackName);
    for (auto& c : g.competitors) terminate(c.name);
    for (auto& t : g.playerBests) {
        terminate(t.trackName);
        for (auto& v : t.values) terminate(v.holder);
    }
    terminate(g.custumPod), terminate(g.custumAttMod), terminate(g.custumDefMod), terminate(g.custumVitMod);
    // The bytes behind the short name are filled with p and not zero, so that the file shows
    // whether all 64 bytes were written or just the text.
    std::memset(b.playerName, 'p', sizeof b.playerName);
    std::strcpy(b.playerName, "Player One");
    b.playerName[63] = '\0';
    // The byte pattern is cleared here so that exactly one bonus is set; the pod number expected
    // after saving, 9, depends on it.
    std::memset(g.podBonus, 0, sizeof g.podBonus);
    g.podBonus[2] = 1;
}

class SaveTest : public PackFixture {
protected:
    void SetUp() override
    {
        PackFixture::SetUp();
        std::filesystem::create_directory("Save");  // as game initialisation makes it
    }
};

// Takes the place of the links to sound and input. It has no sound options to offer, but accepts
// those a read applies and counts how often the player's input is restored.
class CountingLinks : public TBackupLinks {
public:
    int restored = 0;
    TSoundOptions applied{};
    bool GetSoundOptions(TSoundOptions*) override { return false; }
    bool SetSoundOptions(const TSoundOptions& o) override { return applied = o, true; }
    bool RestorePlayerInput() override { return ++restored, true; }
};

}  // namespace

TEST_F(SaveTest, GameFileRoundTripsFieldByField)
{
    TBackupPC missing;
    // A missing file gives -5 and leaves the defaults in place, among them a sound volume of 100.
    EXPECT_EQ(missing.ReadGameSave(), -5);
    EXPECT_EQ(missing.soundVolume, 100);

    TBackupPC b;
    std::strcpy(b.lastSaveName, "3");
    b.soundVolume = 80;
    b.musicVolume = 25;
    b.clippingRatio = 0.75f;
    std::strcpy(b.arcadeBests[0].trackName, "Track1");
    b.arcadeBests[0].values[0].value = 61234;
    std::strcpy(b.carriereBests[6].values[4].holder, "Zed");
    ASSERT_EQ(b.WriteGameSave(), 1);

    std::string file = TestDir::Read("Save/game.dat");
    ASSERT_EQ(file.size(), static_cast<size_t>(kGameSaveBytes));
    EXPECT_STREQ(file.data(), "3");
    EXPECT_EQ(static_cast<uint8_t>(file[64]), 80);
    EXPECT_EQ(static_cast<uint8_t>(file[65]), 25);
    EXPECT_EQ(Le32At(file, 78), 0x3F400000u);  // 0.75f
    EXPECT_STREQ(file.data() + 82, "Track1");
    // A record of bests begins with a 64-byte track name, then five entries of a 64-byte holder
    // and a four-byte value, 404 bytes in all. The first value therefore lies 64 + 64 = 128 bytes
    // into the record.
    EXPECT_EQ(Le32At(file, 82 + 128), 61234u);
    // Thirteen arcade records from offset 82 end at 82 + 13 * 404 = 5334, where the carriere
    // records begin. In record 6, holder 4 lies at 64 + 4 * 68 = 336.
    EXPECT_STREQ(file.data() + 5334 + 6 * 404 + 336, "Zed");

    CountingLinks links;
    TBackupPC r(&links);
    // The file stores 80, which is 0x50, in a single byte. Put into the low byte of 0x1200 it
    // gives 0x1250, and that whole value is what reaches the sound link.
    r.soundVolume = 0x1200;  // the stored byte replaces only the low byte
    ASSERT_EQ(r.ReadGameSave(), 1);
    EXPECT_EQ(r.soundVolume, 0x1250);
    EXPECT_EQ(r.musicVolume, 25);
    EXPECT_FLOAT_EQ(r.clippingRatio, 0.75f);
    EXPECT_EQ(std::memcmp(r.arcadeBests, b.arcadeBests, sizeof b.arcadeBests), 0);
    EXPECT_EQ(std::memcmp(r.carriereBests, b.carriereBests, sizeof b.carriereBests), 0);
    EXPECT_EQ(links.applied.soundVolume, 0x1250) << "read options go to the sound manager";
}

TEST_F(SaveTest, PlayerSaveRoundTripsAndNamesTheLastSave)
{
    TBackupPC b;
    FillPlayer(b);
    ASSERT_EQ(b.WritePlayerSave("7"), 1);
    EXPECT_STREQ(b.lastSaveName, "7");
    EXPECT_EQ(b.playerPodNum, 9);

    std::string file = TestDir::Read("Save/7.sav");
    ASSERT_EQ(file.size(), static_cast<size_t>(kPlayerSaveBytes));
    EXPECT_EQ(file.substr(0, 64), std::string(b.playerName, 64)) << "names are written whole";
    EXPECT_EQ(Le32At(file, 64), 9u);
    EXPECT_EQ(std::memcmp(file.data() + 80, b.playerGame.inputDevice.deviceId, 32), 0);
    EXPECT_EQ(Le32At(file, 232), static_cast<uint32_t>(b.playerGame.trackState[0]));
    EXPECT_EQ(file.substr(672, 64), std::string(b.playerGame.competitors[0].name, 64));
    EXPECT_EQ(Le32At(file, 672 + 64), static_cast<uint32_t>(b.playerGame.competitors[0].score));
    EXPECT_EQ(file.substr(4096, 64), std::string(b.playerGame.custumPod, 64));
    // The four custum names of 64 bytes start at 4096 and end at 4352. The bonuses follow, four
    // bytes each, so the one at index 2 lies 8 bytes further on.
    EXPECT_EQ(Le32At(file, 4352 + 8), 1u);
    std::string game = TestDir::Read("Save/game.dat");
    EXPECT_STREQ(game.data(), "7") << "game.dat names the last save written";

    CountingLinks links;
    TBackupPC r(&links);
    // Set beforehand so that the comparison of the whole structure below does not depend on the
    // load bringing back the competitors' index.
    for (int i = 0; i < kCompetitors; ++i) r.playerGame.competitors[i].index = b.playerGame.competitors[i].index;
    ASSERT_EQ(r.LoadPlayerSave("7"), 1);
    EXPECT_EQ(std::memcmp(&r.playerGame, &b.playerGame, sizeof b.playerGame), 0);
    EXPECT_EQ(std::memcmp(r.playerName, b.playerName, sizeof b.playerName), 0);
    EXPECT_EQ(r.playerPodNum, 9);
    EXPECT_STREQ(r.lastSaveName, "7");
    // One load restores the player's input exactly once.
    EXPECT_EQ(links.restored, 1);
}

TEST_F(SaveTest, NamesReadFromAFileAlwaysEndInAZero)
{
    TBackupPC b;
    ASSERT_EQ(b.WritePlayerSave("1"), 1);
    std::string file = TestDir::Read("Save/1.sav");
    // The first 64 bytes are the player's name, now without a terminating zero. Loading has to put
    // one in the last place, leaving 63 characters; without it strlen would run on past the field.
    std::memset(file.data(), 'x', 64);
    TestDir::Write("Save/1.sav", file);
    ASSERT_EQ(b.LoadPlayerSave("1"), 1);
    EXPECT_EQ(std::strlen(b.playerName), 63u);
}

TEST_F(SaveTest, TruncatedSavesAreRefusedAndFailedWritesKeepThePreviousSave)
{
    TBackupPC b;
    std::strcpy(b.playerName, "First");
    ASSERT_EQ(b.WritePlayerSave("5"), 1);
    const std::string good = TestDir::Read("Save/5.sav");

    // A short file is refused and changes nothing in memory.
    TestDir::Write("Save/6.sav", good.substr(0, 1000));
    // Changed after the save so that a load which copied part of the file before refusing it would
    // be noticed.
    std::strcpy(b.playerName, "Current");
    EXPECT_EQ(b.LoadPlayerSave("6"), -1);
    EXPECT_STREQ(b.playerName, "Current");
    EXPECT_STREQ(b.lastSaveName, "5");

    // A write that fails half-way leaves the old save as it was and no leftovers.
    static RwFileFunctions failing;
    // A copy of the working table in which just the write is replaced, so opening, closing and
    // renaming still behave. It passes on half the count and returns what was written, which the
    // caller sees as a short write.
    failing = table_;
    failing.write = [](const void* buffer, size_t size, size_t count, void* handle) {
        return PackFileWrite(buffer, size, count / 2, handle);
    };
    gFileInterface = &failing;
    std::strcpy(b.playerName, "Second");
    EXPECT_EQ(b.WritePlayerSave("5"), -1);
    EXPECT_EQ(b.WriteGameSave(), -1);
    // Put back before the files are examined, since the load below goes through the same
    // interface.
    gFileInterface = &table_;
    EXPECT_EQ(TestDir::Read("Save/5.sav"), good);
    // The old save survives because the new one is built under a .tmp name beside it; a failed
    // write has to remove that file too.
    EXPECT_FALSE(std::filesystem::exists("Save/5.sav.tmp"));
    ASSERT_EQ(b.LoadPlayerSave("5"), 1);
    EXPECT_STREQ(b.playerName, "First");
}

TEST_F(SaveTest, NothingIsWrittenOnceTheGameEndsOnAFailure)
{
    // A script the game needs did not run: the race the scripts would save on
    // the way out ran without it, and the saves keep what they had.
    TBackupPC b;
    std::strcpy(b.playerName, "Before");
    ASSERT_EQ(b.WritePlayerSave("5"), 1);
    const std::string player = TestDir::Read("Save/5.sav");
    const std::string game = TestDir::Read("Save/game.dat");
    // With this exit status set, the write functions refuse with -1, whether the save exists
    // already (5), would be new (6) or is game.dat.
    gExitStatus = kStartUpFailed;
    std::strcpy(b.playerName, "After");
    EXPECT_EQ(b.WritePlayerSave("5"), -1);
    EXPECT_EQ(b.WritePlayerSave("6"), -1);
    EXPECT_EQ(b.WriteGameSave(), -1);
    // The status is a global, so it is cleared before the checks; left set, it would make the
    // writes of later tests fail too.
    gExitStatus = 0;
    EXPECT_EQ(TestDir::Read("Save/5.sav"), player);
    EXPECT_EQ(TestDir::Read("Save/game.dat"), game);
    EXPECT_FALSE(std::filesystem::exists("Save/6.sav"));
    EXPECT_FALSE(std::filesystem::exists("Save/game.dat.tmp"));
}

TEST_F(SaveTest, ADamagedGameFileIsKeptAsideTheOptionsStartAfreshAndThePlayerIsToldOnce)
{
    TBackupPC written;
    std::strcpy(written.lastSaveName, "2");
    std::strcpy(written.arcadeBests[0].trackName, "Track1");
    std::strcpy(written.arcadeBests[0].values[1].holder, "Ann");
    written.arcadeBests[0].values[1].value = 90000;
    ASSERT_EQ(written.WriteGameSave(), 1);
    const std::string good = TestDir::Read("Save/game.dat");

    // Replaces bytes in place and keeps the length, so that a patched file passes the check on
    // size and has to be refused for the one value that is wrong.
    auto patched = [&](size_t at, std::string bytes) { return good.substr(0, at) + bytes + good.substr(at + bytes.size()); };
    std::string junk(kGameSaveBytes, '\0');
    // Looks random but comes out the same on every run, so a failure can be repeated.
    for (size_t i = 0; i < junk.size(); ++i) junk[i] = static_cast<char>((i * 2654435761u) >> 13);
    // The length is given because the first byte is zero and would end the string at once. The
    // four bytes are 0x7FC00000 in little-endian order, a float that is not a number; such a value
    // fails every range comparison, so a check written the wrong way round would let it pass.
    const std::string nan("\0\0\xC0\x7F", 4);
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"junk of the right size", junk},
        {"every byte 0xFF", std::string(kGameSaveBytes, '\xFF')},
        {"cut short", good.substr(0, 100)},
        {"a byte too long", good + "x"},
        {"a name without its zero", patched(82, std::string(64, 'T'))},
        {"a name with a control character", patched(82, "Tr\x01")},
        {"a last save outside the folder", patched(0, std::string("..\\x\0", 5))},
        {"a sound volume of 200", patched(64, "\xC8")},
        {"a voice switch of 7", patched(66, "\x07")},
        {"a clipping ratio of 2", patched(78, std::string("\0\0\0\x40", 4))},
        {"a clipping ratio that is not a number", patched(78, nan)},
        {"a holder's name with a control character", patched(82 + 404 + 64, "B\tb")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TestDir::Write("Save/game.dat", c.bytes);
        CountingLinks links;
        TBackupPC b(&links);
        // Values from an earlier game, which the read has to replace with fresh defaults even
        // though it refuses the file.
        b.soundVolume = 7;
        std::strcpy(b.arcadeBests[3].trackName, "Old");
        testing::internal::CaptureStderr();
        // The same code as for a missing file, so callers start a fresh game in both cases; the
        // message on stderr is what tells them apart.
        EXPECT_EQ(b.ReadGameSave(), -5);
        const std::string told = testing::internal::GetCapturedStderr();
        // The damaged file is moved and not copied: its bytes are found under the .bad name and
        // game.dat itself is gone, which is why the second read below has nothing to report.
        EXPECT_EQ(TestDir::Read("Save/game.dat.bad"), c.bytes) << "the damaged file is kept beside";
        EXPECT_FALSE(std::filesystem::exists("Save/game.dat"));
        EXPECT_NE(told.find("kolvanta3: SAVE\\game.dat is damaged: it is kept as SAVE\\game.dat.bad"),
                  std::string::npos)
            << told;
        // Nothing of it is applied: a fresh game begins.
        EXPECT_EQ(b.soundVolume, 100);
        EXPECT_EQ(links.applied.soundVolume, 100);
        EXPECT_STREQ(b.lastSaveName, "");
        EXPECT_STREQ(b.arcadeBests[3].trackName, "");
        // Told once: the next read finds no file and says nothing.
        testing::internal::CaptureStderr();
        EXPECT_EQ(b.ReadGameSave(), -5);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        // The next best saved goes into a fresh file.
        std::strcpy(b.arcadeBests[0].trackName, "Track1");
        // A write must work straight after the file was set aside, and what it produces has to
        // pass the same checks on reading.
        ASSERT_EQ(b.WriteGameSave(), 1);
        TBackupPC again;
        EXPECT_EQ(again.ReadGameSave(), 1);
        EXPECT_STREQ(again.arcadeBests[0].trackName, "Track1");
    }
    // The file the game writes reads back.
    TestDir::Write("Save/game.dat", good);
    TBackupPC b;
    ASSERT_EQ(b.ReadGameSave(), 1);
    EXPECT_EQ(b.arcadeBests[0].values[1].value, 90000);
}

// Each damaged file set aside moves the ones before it a number on, so that
// none is lost until ten are kept; the eleventh gives up the oldest.
TEST_F(SaveTest, DamagedGameFilesSetAsideInTurnAreAllKept)
{
    auto damaged = [](int n) { return "damaged " + std::to_string(n); };
    for (int n = 1; n <= 11; ++n) {
        // Far too short for a game file, so each round is refused; the number in the text tells
        // afterwards which round a kept file came from.
        TestDir::Write("Save/game.dat", damaged(n));
        TBackupPC b;
        testing::internal::CaptureStderr();
        EXPECT_EQ(b.ReadGameSave(), -5);
        const std::string told = testing::internal::GetCapturedStderr();
        EXPECT_NE(told.find("it is kept as SAVE\\game.dat.bad,"), std::string::npos) << told;
        EXPECT_EQ(TestDir::Read("Save/game.dat.bad"), damaged(n));
        if (n == 2) {
            EXPECT_EQ(TestDir::Read("Save/game.dat.bad.1"), damaged(1)) << "two in turn: both kept";
        }
    }
    // After eleven rounds .bad holds number 11, .bad.1 holds 10 and so on down to .bad.9 with 2.
    // Number 1 was pushed out at the eleventh round, and no .bad.10 is made.
    for (int age = 1; age <= 9; ++age)
        EXPECT_EQ(TestDir::Read("Save/game.dat.bad." + std::to_string(age)), damaged(11 - age)) << age;
    EXPECT_FALSE(std::filesystem::exists("Save/game.dat.bad.10"));
}

TEST_F(SaveTest, ListingFindingAndDeletingSaves)
{
    TBackupPC b;
    EXPECT_EQ(b.GetFreeSaveNumber(), 1);
    EXPECT_EQ(b.BuildPlayerSaveList(0), 0);
    EXPECT_EQ(b.CanLoad(), 0);

    const char* players[] = {"Ann", "Bob", "Cyd"};
    const char* names[] = {"3", "12", "notes"};
    for (int i = 0; i < 3; ++i) {
        std::strcpy(b.playerName, players[i]);
        ASSERT_EQ(b.WritePlayerSave(names[i]), 1);
    }
    TestDir::Write("Save/abc.txt.sav", TestDir::Read("Save/3.sav"));  // looked for as abc.sav
    TestDir::Write("Save/40.sav", "short");                         // not a whole save
    // The free number is one above the highest numeric file name, gaps not being filled. The
    // content does not matter: 40.sav is no whole save, yet its name is taken, so 41 comes out.
    // Without it the highest is 12, and notes does not count.
    EXPECT_EQ(b.GetFreeSaveNumber(), 41);
    std::filesystem::remove("Save/40.sav");
    EXPECT_EQ(b.GetFreeSaveNumber(), 13);
    EXPECT_STREQ(b.GetFreeSave(), "13");

    // Three entries, in the order 12, 3, notes. The copy named abc.txt.sav is left out, because
    // the name is cut at its first dot and there is no abc.sav to read.
    ASSERT_EQ(b.BuildPlayerSaveList(0), 3);
    auto info = [](TPtrListNode* n) { return static_cast<TPlayerSaveInfo*>(n->value); };
    EXPECT_EQ(b.saveCursor, b.saveList.head);
    EXPECT_STREQ(info(b.saveList.head)->fileName, "12");
    EXPECT_STREQ(info(b.saveList.head)->playerName, "Bob");
    EXPECT_EQ(info(b.saveList.head)->podNum, 8);
    EXPECT_EQ(b.CanLoad(), 1);
    // Positions count from 0, so 2 is the last of three. A position outside the list returns 0.
    ASSERT_EQ(b.GoToPlayerSaveAt(2), 1);
    EXPECT_STREQ(info(b.saveCursor)->fileName, "notes");
    EXPECT_EQ(b.GoToPlayerSaveAt(3), 0);
    EXPECT_EQ(b.GoToPlayerSaveAt(-1), 0);
    std::strcpy(b.playerName, "Ann");
    // Looks for the save whose stored player name equals the current one and gives its entry, here
    // file 3 for Ann. An empty player name matches nothing.
    ASSERT_NE(b.FindPlayerSave(), nullptr);
    EXPECT_STREQ(b.FindPlayerSave()->fileName, "3");
    b.playerName[0] = '\0';
    EXPECT_EQ(b.FindPlayerSave(), nullptr);

    EXPECT_EQ(b.IsPlayerSaveFree("3"), 0);
    EXPECT_EQ(b.IsPlayerSaveFree("4"), 1);
    // No name is not a free name: 0 here keeps a caller from going on to write under it.
    EXPECT_EQ(b.IsPlayerSaveFree(nullptr), 0);
    EXPECT_EQ(b.DeletePlayerSave("3"), 1);
    EXPECT_EQ(b.IsPlayerSaveFree("3"), 1);
    EXPECT_EQ(b.DeletePlayerSave("3"), -1);
    EXPECT_EQ(b.DeletePlayerSave(nullptr), -1);
    // The list is a snapshot taken by BuildPlayerSaveList. After a deletion it still names the
    // removed file until it is built again.
    EXPECT_EQ(b.saveList.count, 3u) << "deleting does not touch the list";
}

TEST_F(SaveTest, SaveNamesCannotLeaveTheSaveFolder)
{
    TBackupPC b;
    // Of the full size of a save, so that a name which did reach out of the folder would load or
    // delete it, and the checks below would notice.
    TestDir::Write("outside.sav", std::string(kPlayerSaveBytes, '\0'));
    // A name has 64 bytes with its closing zero, so 64 characters are one too many, while the 63
    // written at the end of this test just fit.
    const std::string tooLong(64, '9');
    for (const char* name : {"..\\outside", "../outside", "C:x", "", "..", tooLong.c_str()}) {
        EXPECT_EQ(b.WritePlayerSave(name), -1) << name;
        EXPECT_EQ(b.LoadPlayerSave(name), -1) << name;
        EXPECT_EQ(b.DeletePlayerSave(name), -1) << name;
        // A name that is refused is also reported as not free, so that asking first and writing
        // afterwards give the same answer.
        EXPECT_EQ(b.IsPlayerSaveFree(name), 0) << name;
    }
    EXPECT_TRUE(std::filesystem::exists("outside.sav"));
    EXPECT_EQ(b.WritePlayerSave(std::string(63, '9').c_str()), 1);
}
