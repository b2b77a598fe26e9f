/*
 * Checks that Windows-style paths are turned into the spelling found on disk, element by element,
 * and that files open through the same lookup. Each test gets a small mixed-case tree and runs
 * with its root as the current directory, so relative inputs resolve against it. The expected
 * spellings only mean something on a case-sensitive file system.
 */
#include "platwin/PathResolver.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace fs = std::filesystem;

class PathResolverTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id keeps test binaries running at the same time out of each other's tree.
        root_ = fs::temp_directory_path() / ("kv_paths_" + std::to_string(::getpid()));
        fs::create_directories(root_ / "CIRCUITS" / "Track1");
        fs::create_directories(root_ / "Save");
        std::ofstream(root_ / "CIRCUITS" / "Track1" / "Track.ini") << "x";
        std::ofstream(root_ / "config.ini") << "y";
        old_ = fs::current_path();
        fs::current_path(root_);
    }
    void TearDown() override
    {
        // Step out of the tree before it is removed, or the process would be left in a deleted
        // directory.
        fs::current_path(old_);
        fs::remove_all(root_);
    }
    fs::path root_, old_;
};

TEST_F(PathResolverTest, ResolvesEachElementCaselessly)
{
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"CIRCUITS\\Track1\\Track.ini", "CIRCUITS/Track1/Track.ini"},
        {"circuits\\TRACK1\\track.INI", "CIRCUITS/Track1/Track.ini"},
        {".\\config.ini", "config.ini"},
        {".\\CONFIG.INI", "config.ini"},
        {"SAVE\\game.dat", "Save/game.dat"},          // new file in an existing folder
        {"SAVE\\", "Save/"},
        {"NOPE\\Sub\\file.txt", "NOPE/Sub/file.txt"},  // nothing exists: kept as spelt
        {"circuits/track1/", "CIRCUITS/Track1/"},
    };
    for (const Case& c : cases) EXPECT_EQ(plat::ResolvePath(c.in), c.out) << c.in;
}

TEST_F(PathResolverTest, AbsoluteAndDrivePathsResolveFromRoot)
{
    std::string abs = (root_ / "circuits" / "track1" / "TRACK.INI").string();
    EXPECT_EQ(plat::ResolvePath(abs), (root_ / "CIRCUITS" / "Track1" / "Track.ini").string());
    std::string drive = "C:" + abs;
    // With every slash turned round, the drive letter must be dropped and the rest resolved from
    // the root.
    for (char& c : drive)
        if (c == '/') c = '\\';
    EXPECT_EQ(plat::ResolvePath(drive), (root_ / "CIRCUITS" / "Track1" / "Track.ini").string());
}

TEST_F(PathResolverTest, OpenFileFindsMixedCaseFile)
{
    FILE* f = plat::OpenFile("Circuits\\track1\\track.ini", "rb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(std::fgetc(f), 'x');
    std::fclose(f);
    EXPECT_EQ(plat::OpenFile("Circuits\\missing.ini", "rb"), nullptr);
}
