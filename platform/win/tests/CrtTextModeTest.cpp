#include "platwin/CrtTextMode.h"

#include <gtest/gtest.h>

#include <string>

namespace {

FILE* MemFile(const std::string& text)
{
    FILE* f = std::tmpfile();
    std::fwrite(text.data(), 1, text.size(), f);
    std::rewind(f);
    return f;
}

TEST(CrtTextMode, FoldsCrLfOnlyAndKeepsTheRawLimit)
{
    FILE* f = MemFile("a\r\nb\rc\r\n\r\nd");
    char buf[32] = {};
    EXPECT_EQ(plat::ReadText(buf, sizeof buf, f), 8u);
    EXPECT_EQ(std::string(buf, 8), "a\nb\rc\n\nd");
    EXPECT_EQ(plat::FileLength(f), 11);

    // A CR at the raw limit is not paired with the LF beyond it.
    std::rewind(f);
    EXPECT_EQ(plat::ReadText(buf, sizeof buf, f, 2), 2u);
    EXPECT_EQ(std::string(buf, 2), "a\r");
    EXPECT_EQ(std::ftell(f), 2);

    // Stops at count even when raw bytes remain; the position counts raw bytes.
    std::rewind(f);
    EXPECT_EQ(plat::ReadText(buf, 2, f), 2u);
    EXPECT_EQ(std::ftell(f), 3);
    std::fclose(f);
}

}  // namespace
