/*
 * Checks the folder, access, file search and file replacement calls against real files, using
 * Windows spellings with backslashes and the wrong case. The fixture enters a fresh temporary
 * directory before each test body, so relative paths start from an empty folder. Files are set up
 * and read back through plain streams with their exact names, which keeps the path lookup under
 * test out of the checks.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "TestDir.h"
#include "platwin/FileAccess.h"
#include "platwin/FileReplace.h"
#include "platwin/FindFile.h"

namespace fs = std::filesystem;

class FileServicesTest : public ::testing::Test {
protected:
    static void Write(const char* path, const char* text) { std::ofstream(path) << text; }
    static std::string Read(const char* path)
    {
        std::ifstream in(path);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    TestDir dir_;
};

TEST_F(FileServicesTest, MkdirAndAccessResolveWindowsPaths)
{
    EXPECT_EQ(_mkdir("Save"), 0);
    EXPECT_EQ(_mkdir("SAVE"), -1) << "the folder is already there, whatever its case";
    Write("Save/game.dat", "x");
    EXPECT_EQ(_access("SAVE\\GAME.DAT", 0), 0);
    // Mode 6 asks for both reading and writing, mode 0 only whether the file exists.
    EXPECT_EQ(_access("SAVE\\GAME.DAT", 6), 0);
    EXPECT_EQ(_access("SAVE\\none.dat", 0), -1);
}

TEST_F(FileServicesTest, FindFirstListsMatchesInNameOrder)
{
    fs::create_directory("Save");
    for (const char* name : {"Save/12.sav", "Save/3.SAV", "Save/b.txt", "Save/abc.txt.sav"}) Write(name, "");
    fs::create_directory("Save/dir.sav");

    std::vector<std::string> names;
    _finddata_t data;
    intptr_t h = _findfirst("SAVE\\*.sav", &data);
    ASSERT_NE(h, -1);
    do {
        names.push_back(data.name);
        if (names.back() == "dir.sav") {
            EXPECT_EQ(data.attrib, _A_SUBDIR);
        }
    } while (_findnext(h, &data) == 0);
    // Asking again past the end still fails, and the handle stays open until _findclose.
    EXPECT_EQ(_findnext(h, &data), -1);
    EXPECT_EQ(_findclose(h), 0);
    // Names compare as text, so 12.sav comes before 3.SAV; the star also spans the dot in
    // abc.txt.sav, and b.txt is left out.
    EXPECT_EQ(names, (std::vector<std::string>{"12.sav", "3.SAV", "abc.txt.sav", "dir.sav"}));

    // A pattern without a folder, or in ".\\", searches the current directory.
    Write("top.sav", "");
    for (const char* spec : {"*.sav", ".\\*.sav"}) {
        h = _findfirst(spec, &data);
        ASSERT_NE(h, -1) << spec;
        EXPECT_STREQ(data.name, "top.sav") << spec;
        EXPECT_EQ(_findclose(h), 0);
    }

    EXPECT_EQ(_findfirst("SAVE\\*.none", &data), -1);
    EXPECT_EQ(_findfirst("NOFOLDER\\*.sav", &data), -1);
}

TEST_F(FileServicesTest, ReplaceFileSwapsInTheNewContent)
{
    fs::create_directory("Save");
    Write("Save/7.sav", "old");
    Write("Save/7.sav.tmp", "new");
    EXPECT_TRUE(plat::ReplaceFile("SAVE\\7.sav.tmp", "SAVE\\7.sav"));
    EXPECT_EQ(Read("Save/7.sav"), "new");
    EXPECT_FALSE(fs::exists("Save/7.sav.tmp"));
    EXPECT_FALSE(plat::ReplaceFile("SAVE\\missing.tmp", "SAVE\\7.sav"));
    // A failed replacement must leave the target's content untouched.
    EXPECT_EQ(Read("Save/7.sav"), "new");
}
