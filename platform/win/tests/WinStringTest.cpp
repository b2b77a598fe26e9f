/*
 * Checks conversion between the ANSI code page and wide characters, including returned sizes,
 * short buffers and unmappable characters. A length of -1 means the terminator is converted and
 * counted.
 */
#include "platwin/WinString.h"

#include <gtest/gtest.h>

TEST(WinStringTest, AnsiCodePageBothWays)
{
    wchar_t wide[8];
    ASSERT_EQ(MultiByteToWideChar(CP_ACP, 0, "a\x80\xe9\x9f", -1, wide, 8), 5);
    EXPECT_EQ(wide[1], static_cast<wchar_t>(0x20AC));
    EXPECT_EQ(wide[2], static_cast<wchar_t>(0xE9));
    EXPECT_EQ(wide[3], static_cast<wchar_t>(0x178));
    char back[8];
    // Starts as TRUE so that the later FALSE shows the call really wrote it.
    BOOL usedDefault = TRUE;
    ASSERT_EQ(WideCharToMultiByte(CP_ACP, 0, wide, -1, back, 8, nullptr, &usedDefault), 5);
    EXPECT_STREQ(back, "a\x80\xe9\x9f");
    EXPECT_FALSE(usedDefault);
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "abc", -1, nullptr, 0), 4);  // the size asked for
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "abc", -1, wide, 3), 0);
    const wchar_t unmapped[] = {L'x', 0x4E2D, 0};
    EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, unmapped, -1, back, 8, nullptr, &usedDefault), 3);
    EXPECT_STREQ(back, "x?");
    EXPECT_TRUE(usedDefault);
}
