// The builder as a whole: the same bytes on every run, the unattended variant,
// and the program that writes the set into a folder.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "DemoFixture.h"

namespace {

using demotest::Bytes;
using demotest::DemoSet;

// Compares separately built data sets with each other, then runs the demodata program and compares
// its folder with the set built in this process. Build makes a fresh set for the given options,
// while DemoSet hands out one shared default set. The comparisons go by index, so they also
// require both sets to list their files in the same order. A failed build is recorded as a test
// failure, but the set is still returned. No engine or window is needed here, which is why these
// are plain tests without the fixture.
demo::DataSet Build(const demo::Options& options)
{
    demo::DataSet set;
    std::string error;
    EXPECT_TRUE(demo::BuildDataSet(options, &set, &error)) << error;
    return set;
}

TEST(DemoBuild, TwoRunsGiveIdenticalArchivesAndFiles)
{
    const demo::DataSet again = Build({});
    const demo::DataSet& first = DemoSet();
    EXPECT_EQ(again.Pack(demo::Archive::Data), first.Pack(demo::Archive::Data));
    EXPECT_EQ(again.Pack(demo::Archive::Loc), first.Pack(demo::Archive::Loc));
    // Fatal on a mismatch, because the loop uses one index for both lists.
    ASSERT_EQ(again.Files().size(), first.Files().size());
    for (size_t i = 0; i < first.Files().size(); ++i) {
        EXPECT_EQ(again.Files()[i].path, first.Files()[i].path);
        // The packed comparison above only says that something differs; this one names the file.
        EXPECT_EQ(again.Files()[i].bytes, first.Files()[i].bytes) << first.Files()[i].path;
    }
}

TEST(DemoBuild, TheUnattendedVariantDiffersInGameIniAndTheResultPageAlone)
{
    const demo::DataSet autoplay = Build({true});
    const demo::DataSet& normal = DemoSet();
    ASSERT_EQ(autoplay.Files().size(), normal.Files().size());
    for (size_t i = 0; i < normal.Files().size(); ++i) {
        const demo::DataFile &a = autoplay.Files()[i], &n = normal.Files()[i];
        EXPECT_EQ(a.path, n.path);
        EXPECT_EQ(a.archive, n.archive) << n.path;
        // The settings, and the result page that closes the unattended game.
        if (n.path != "Game.ini" && n.path != "INTERFACES\\menu_result.MGR") {
            EXPECT_EQ(a.bytes, n.bytes) << n.path;
        }
    }
    // The settings that make the race start at once, with computer pilots and no video.
    for (const demo::IniEntry& entry : demo::GameSettings({true})) {
        const std::string& key = entry.first;
        const float value = entry.second;
        // Stays at -1 when the normal settings lack the key, which fails the comparisons with 1
        // and 0 below.
        float normalValue = -1;
        for (const auto& [k, v] : demo::GameSettings({}))
            if (k == key) normalValue = v;
        if (key == "StartInterface") {
            EXPECT_EQ(value, 0);
            EXPECT_EQ(normalValue, 1);
        } else if (key == "PlayerIA" || key == "NoVideo") {
            EXPECT_EQ(value, 1);
            EXPECT_EQ(normalValue, 0);
        } else {
            EXPECT_EQ(value, normalValue) << key;
        }
    }
}

TEST(DemoBuild, EveryFileGoesToTheArchiveTheGameLooksIn)
{
    for (const demo::DataFile& f : DemoSet().Files()) {
        const std::string& p = f.path;
        // Searching backwards from position 0 can only match at the start, so this is a prefix
        // test.
        const bool localised = p.rfind("TEXTES\\", 0) == 0;
        const bool disk = p == "config.ini" || p.rfind("VIDEOS\\", 0) == 0;
        EXPECT_EQ(f.archive == demo::Archive::Loc, localised) << p;
        // With the check above, a file that is neither under TEXTES nor on disk may be in neither
        // of those places. For VIDEOS\sequence01.wmv, localised is false and disk is true.
        EXPECT_EQ(f.archive == demo::Archive::Loose || f.archive == demo::Archive::Kept, disk) << p;
        EXPECT_EQ(p.find('/'), std::string::npos) << p;
    }
}

int RunProgram(const std::string& arguments)
{
    // The arguments go through the shell unquoted, so spaces separate them. std::system returns a
    // wait status, which has to be decoded; -1 stands for a run without a normal exit and matches
    // no expected value.
    const int status = std::system((std::string(DEMODATA_PROGRAM) + " " + arguments + " >/dev/null 2>&1").c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(DemoBuild, TheProgramWritesTheFolderAndKeepsThePlayersDisplayChoice)
{
    TestDir dir;
    EXPECT_EQ(RunProgram("--help"), 0);
    EXPECT_EQ(RunProgram(""), 2);
    EXPECT_EQ(RunProgram("--no-such-option out"), 2);
    // Fatal, since the checks after it read the folder this run makes.
    ASSERT_EQ(RunProgram("out"), 0);
    auto read = [](const std::string& path) { return TestDir::Read(path); };
    const demo::DataSet& set = DemoSet();
    auto asText = [](const Bytes& b) { return std::string(b.begin(), b.end()); };
    EXPECT_EQ(read("out/BIGFILES/DATA.BFZ"), asText(set.Pack(demo::Archive::Data)));
    EXPECT_EQ(read("out/BIGFILES/LOC.BFZ"), asText(set.Pack(demo::Archive::Loc)));
    EXPECT_EQ(read("out/VIDEOS/sequence01.wmv"), asText(set.Find("VIDEOS\\sequence01.wmv")->bytes));
    EXPECT_EQ(read("out/config.ini"), asText(set.Find("config.ini")->bytes));

    // A display choice made since stays; the rest is laid down again.
    TestDir::Write("out/config.ini", "DeviceSelected 0 VideoModeSelected 3\r\n");
    // Removed so that its presence after the next run proves that run wrote it; its contents are
    // the same with and without --autoplay.
    std::filesystem::remove("out/BIGFILES/LOC.BFZ");
    ASSERT_EQ(RunProgram("--autoplay out"), 0);
    EXPECT_EQ(read("out/config.ini"), "DeviceSelected 0 VideoModeSelected 3\r\n");
    EXPECT_EQ(read("out/BIGFILES/LOC.BFZ"), asText(set.Pack(demo::Archive::Loc)));
    // The unattended settings sit inside this archive, so it must now differ from the default one,
    // which also shows that it was overwritten.
    EXPECT_NE(read("out/BIGFILES/DATA.BFZ"), asText(set.Pack(demo::Archive::Data)));

    // A folder that cannot be made fails with a message.
    TestDir::Write("file", "x");
    // The parent is a plain file, so no folder can be made below it. The command line itself is
    // valid, hence 1 and not 2.
    EXPECT_EQ(RunProgram("file/out"), 1);
}

}  // namespace
