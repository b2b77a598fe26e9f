/*
 * Checks the version queries through the chain of calls a program makes: size, block, then lookup
 * by key. A helper runs the whole chain and gives an empty string when a step fails, so most
 * checks compare plain strings. Staged versions are shared by the whole process, so a test that
 * changes one must set it back for the tests after it.
 */
#include "mmsys/FileVersion.h"
#include "mmsys/FileVersionTesting.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// The FileVersion string of a module, read the way version checks read it.
std::string FileVersionOf(const char* module)
{
    // Starts at 1 so that the check below shows the call has cleared it.
    DWORD handle = 1;
    const DWORD size = GetFileVersionInfoSizeA(module, &handle);
    EXPECT_EQ(handle, 0u);
    if (!size) return "";
    std::vector<char> block(size);
    if (!GetFileVersionInfoA(module, handle, size, block.data())) return "";
    void* value = nullptr;
    UINT length = 0;
    if (!VerQueryValueA(block.data(), "\\VarFileInfo\\Translation", &value, &length) || length < 4) return "";
    const WORD* translation = static_cast<const WORD*>(value);
    char key[64];
    // The key is made from the block's own translation, here
    // "\StringFileInfo\040904e4\FileVersion".
    std::snprintf(key, sizeof key, "\\StringFileInfo\\%4.4x%4.4x\\FileVersion", translation[0], translation[1]);
    if (!VerQueryValueA(block.data(), key, &value, &length)) return "";
    return static_cast<const char*>(value);
}

TEST(FileVersion, SoundLayerAnswersAsDsound)
{
    EXPECT_EQ(FileVersionOf("dsound.dll"), "4.9.0.0");
    EXPECT_EQ(FileVersionOf("C:\\WINDOWS\\SYSTEM\\DSOUND.DLL"), "4.9.0.0");
    EXPECT_EQ(FileVersionOf("ddraw.dll"), "");
    EXPECT_EQ(GetFileVersionInfoSizeA(nullptr, nullptr), 0u);
}

TEST(FileVersion, QueriesAreBounded)
{
    const DWORD size = GetFileVersionInfoSizeA("dsound.dll", nullptr);
    ASSERT_GT(size, 8u);
    std::vector<char> block(size);
    // One byte too few is refused outright.
    EXPECT_FALSE(GetFileVersionInfoA("dsound.dll", 0, size - 1, block.data()));
    ASSERT_TRUE(GetFileVersionInfoA("dsound.dll", 0, size, block.data()));
    void* value;
    UINT length;
    EXPECT_FALSE(VerQueryValueA(block.data(), "\\StringFileInfo\\040904e4\\Missing", &value, &length));
    EXPECT_TRUE(VerQueryValueA(block.data(), "\\STRINGFILEINFO\\040904E4\\FILEVERSION", &value, &length));
    // The first word is not the magic, so the lookup stops before it uses the equally meaningless
    // total.
    std::vector<char> garbage(64, 'x');
    EXPECT_FALSE(VerQueryValueA(garbage.data(), "\\VarFileInfo\\Translation", &value, &length));
}

TEST(FileVersion, ModulesCanBeReplacedAndRemoved)
{
    MmsysSetFileVersion("dsound.dll", "4.04.1");
    EXPECT_EQ(FileVersionOf("dsound.dll"), "4.04.1");
    MmsysSetFileVersion("dsound.dll", nullptr);
    EXPECT_EQ(FileVersionOf("dsound.dll"), "");
    // An entry cannot be unstaged, so the test stages the same text as the built-in version.
    MmsysSetFileVersion("dsound.dll", "4.9.0.0");
}

}  // namespace
