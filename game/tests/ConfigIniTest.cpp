/*
 * Checks the video settings text in both directions: FormatConfigIni and WriteConfigIni produce
 * it, ParseConfigIni and ReadConfigIni take the device and mode from it. The writer goes through
 * config.ini.tmp, which must be gone after success and failure alike. The readers leave a value
 * alone when they get no number for it, so the tests start from marker values. Each test makes its
 * TestDir before it touches a file.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "TestDir.h"
#include "game/core/ConfigIni.h"

namespace {

// A tab parts key and number, and lines end in CR LF. The test compares bytes, so a change of
// layout must be made here too.
const char kWritten[] =
    "# Kolvanta3 Video Configuration\r\n"
    "\r\n"
    "DeviceSelected\t1\r\n"
    "\r\n"
    "VideoModeSelected\t4\r\n";

TEST(ConfigIniTest, WritesTheFileByteForByteAndReadsItBack)
{
    TestDir dir;
    EXPECT_EQ(FormatConfigIni(1, 4), kWritten);
    ASSERT_TRUE(WriteConfigIni(kConfigIniPath, 1, 4));
    EXPECT_EQ(TestDir::Read("config.ini"), kWritten);
    EXPECT_FALSE(std::filesystem::exists("config.ini.tmp"));

    // This write replaces the file from the first one, and the variables start at 7 so that -1 and
    // 0 must come from the file.
    ASSERT_TRUE(WriteConfigIni(kConfigIniPath, -1, 0));
    int device = 7, mode = 7;
    ASSERT_TRUE(ReadConfigIni(kConfigIniPath, &device, &mode));
    EXPECT_EQ(device, -1);
    EXPECT_EQ(mode, 0);
}

TEST(ConfigIniTest, AFailedWriteLeavesNoTemporaryAndReportsIt)
{
    TestDir dir;
    std::filesystem::create_directory("config.ini");  // nothing can be renamed over a folder
    EXPECT_FALSE(WriteConfigIni(kConfigIniPath, 0, 1));
    EXPECT_FALSE(std::filesystem::exists("config.ini.tmp"));
    // The folder does not exist, so the write has nowhere to put its file.
    EXPECT_FALSE(WriteConfigIni("NOFOLDER\\config.ini", 0, 1));
}

TEST(ConfigIniTest, AMissingFileFailsTheRead)
{
    TestDir dir;
    int device = 3, mode = 4;
    EXPECT_FALSE(ReadConfigIni(kConfigIniPath, &device, &mode));
    EXPECT_EQ(device, 3);
    EXPECT_EQ(mode, 4);
}

// ok is the reader's return value and does not mean that both numbers were found: an empty file
// gives true and changes neither.
struct ReadCase {
    const char* name;
    std::string text;
    bool ok;
    int device;  // -1 and -2 are the values before the read
    int mode;
};

class ConfigIniRead : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ConfigIniRead, FollowsTheReadingRules)
{
    const ReadCase& c = GetParam();
    int device = -1, mode = -2;
    EXPECT_EQ(ParseConfigIni(c.text, &device, &mode), c.ok);
    EXPECT_EQ(device, c.device);
    EXPECT_EQ(mode, c.mode);

    // The file reader gives the same answers.
    TestDir dir;
    TestDir::Write("config.ini", c.text);
    // Reset both, or the values left by ParseConfigIni could hide a file read that sets nothing.
    device = -1, mode = -2;
    EXPECT_EQ(ReadConfigIni(kConfigIniPath, &device, &mode), c.ok);
    EXPECT_EQ(device, c.device);
    EXPECT_EQ(mode, c.mode);
}

// An unknown word returns false, while an unreadable number ends the read with true; both keep the
// values read before. So 12abc stores 12 and then fails on abc. Of a comment with 1200 letters
// about 200 are left over and read as an unknown word. The zero byte case gives its length, 17, or
// the string would end after Device.
INSTANTIATE_TEST_SUITE_P(
    Cases, ConfigIniRead,
    ::testing::Values(
        ReadCase{"WrittenForm", kWritten, true, 1, 4},
        ReadCase{"OneLine", "DeviceSelected 2 VideoModeSelected 7", true, 2, 7},
        ReadCase{"CommentsBetweenKeys", "#a\r\nDeviceSelected 1\r\n  # b c d\r\nVideoModeSelected\r\n3\r\n#end", true,
                 1, 3},
        ReadCase{"LowerCaseKeyIgnoresTheFile", "# header\r\ndeviceselected 1\r\nVideoModeSelected 3\r\n", false, -1,
                 -2},
        ReadCase{"OnlyTheMode", "VideoModeSelected 5", true, -1, 5},
        ReadCase{"KeyTwiceKeepsTheLast", "DeviceSelected 1\nVideoModeSelected 2\nDeviceSelected 3", true, 3, 2},
        ReadCase{"MissingNumberKeepsThePreviousValue", "DeviceSelected 1 VideoModeSelected", true, 1, -2},
        ReadCase{"WordForNumberEndsTheRead", "DeviceSelected x VideoModeSelected 3", true, -1, -2},
        ReadCase{"NumberTooLargeEndsTheRead", "VideoModeSelected 6 DeviceSelected 99999999999", true, -1, 6},
        ReadCase{"LaterBadWordKeepsEarlierValues", "VideoModeSelected 3 Bogus DeviceSelected 1", false, -1, 3},
        ReadCase{"DigitsRunIntoAWord", "DeviceSelected 12abc", false, 12, -2},
        ReadCase{"SignedNumbers", "DeviceSelected -1 VideoModeSelected +0", true, -1, 0},
        ReadCase{"EmptyFile", "", true, -1, -2},
        ReadCase{"CommentAtTheEnd", "DeviceSelected 4 #", true, 4, -2},
        ReadCase{"LongWordIsUnknown", "DeviceSelected" + std::string(40, 'x'), false, -1, -2},
        ReadCase{"ZeroByteInAWord", std::string("Device\0Selected 1", 17), false, -1, -2},
        // A comment skips at most 1000 characters of its line; the rest is read as words.
        ReadCase{"CommentWithinTheBound", "# " + std::string(990, 'x') + "\r\nDeviceSelected 1", true, 1, -2},
        ReadCase{"CommentBeyondTheBound", "# " + std::string(1200, 'x') + "\r\nDeviceSelected 1", false, -1, -2}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
