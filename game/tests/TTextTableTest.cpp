/*
 * Feeds text tables to the parser from memory and through the file system, then compares the
 * linked entries or looks up single numbers. The first group fixes which lines are kept and how
 * the number field is read; the last test covers where a file is found and what a failed load
 * leaves behind.
 */
#include <cstring>
#include <string>
#include <vector>

#include "PackFixture.h"
#include "game/core/TTextTable.h"

using TTextTableTest = PackFixture;

namespace {

// Follows the links from head, so the comparison covers the order of entries as well as their
// content.
std::vector<std::pair<int, std::string>> Entries(const TTextTable& table)
{
    std::vector<std::pair<int, std::string>> out;
    for (const TTextEntry* e = table.head; e; e = e->next) out.emplace_back(e->index, e->text);
    return out;
}

TEST_F(TTextTableTest, KeepsTextLinesInFileOrderAndTheFirstOfANumber)
{
    const std::string file =
        "410\tCaption\r\n"
        "# comment\r\n"
        "\r\n"
        " 412\tled by a blank\r\n"
        "413 without a tab\r\n"
        "Text\tnot numbered\r\n"
        "414\ta\tb \r\n"
        "410\tSecond caption\r\n"
        "12abc\tLeading digits\r\n"
        "5\t\r\n"
        "99\tLast line without an end";
    TTextTable table;
    table.ParseTexts(file.data(), file.size());
    using E = std::vector<std::pair<int, std::string>>;
    // A line needs a digit first and a tab later, so " 412", "413 without a tab" and "Text" drop
    // out. Only the first tab separates: 414 keeps its second tab and trailing blank. An empty
    // text still makes an entry, as for 5.
    EXPECT_EQ(Entries(table), (E{{410, "Caption"}, {414, "a\tb "}, {12, "Leading digits"}, {5, ""},
                                 {99, "Last line without an end"}}));
    EXPECT_EQ(table.count, 5u);
    EXPECT_STREQ(table.GetTextAtIndex(410), "Caption");
    EXPECT_EQ(table.GetTextAtIndex(413), nullptr);
    EXPECT_EQ(table.GetTextAtIndex(412), nullptr);
}

TEST_F(TTextTableTest, BareLineFeedsEndLinesWithoutEatingTheNextOne)
{
    const std::string file = "1\tone\n22\ttwo\r\n3\tthree\n4\tfour";
    TTextTable table;
    table.ParseTexts(file.data(), file.size());
    using E = std::vector<std::pair<int, std::string>>;
    EXPECT_EQ(Entries(table), (E{{1, "one"}, {22, "two"}, {3, "three"}, {4, "four"}}));
}

TEST_F(TTextTableTest, OverlongIndexFieldsAreSkipped)
{
    // 127 bytes of field are read; a 128-byte field naming 5 would take 5 first.
    const std::string file = std::string(126, '0') + "4\tkept\r\n" + std::string(127, '0') +
                             "5\tdropped\r\n5\tfive\r\n";
    TTextTable table;
    table.ParseTexts(file.data(), file.size());
    EXPECT_STREQ(table.GetTextAtIndex(4), "kept");
    EXPECT_STREQ(table.GetTextAtIndex(5), "five");
}

TEST_F(TTextTableTest, IndexFieldsAreLeadingDigitsHeldIn16Bits)
{
    struct Case {
        const char* field;
        int16_t index;
    } cases[] = {{"413", 413}, {"0", 0}, {"12abc", 12}, {"32767", 32767}, {"32768", -32768},
                 {"70000", 4464}, {"99999999999", -1}};
    // The number keeps its low 16 bits as a signed value: 70000 - 65536 = 4464, and 32768 turns
    // into -32768. The last case is clamped before that cut, giving -1; plain wrapping of
    // 99999999999 would give -6145.
    for (const Case& c : cases) EXPECT_EQ(TextIndexFromDigits(c.field, std::strlen(c.field)), c.index) << c.field;
}

TEST_F(TTextTableTest, LoadsFromTheArchiveBeforeTheDiskAndKeepsTheTableWhenMissing)
{
    TestDir::Write("TEXTES/TEXTES.TXT", "410\tFrom the disk\r\n411\tDisk only\r\n");
    TTextTable table;
    ASSERT_EQ(table.LoadTexts("TEXTES\\Textes.txt"), 1);
    EXPECT_STREQ(table.GetTextAtIndex(410), "From the disk");

    bfz::BfzWriter w;
    w.Add("TEXTES\\Textes.txt", "410\tFrom the archive\xE9\r\n");
    Mount(w, "LOC.BFZ");
    TTextTable packed;
    // The same path now resolves to the archive, and the disk file is not merged in, so 411 is
    // absent. The byte \xE9 must come through unconverted.
    ASSERT_EQ(packed.LoadTexts("TEXTES\\Textes.txt"), 1);
    EXPECT_STREQ(packed.GetTextAtIndex(410), "From the archive\xE9");
    EXPECT_EQ(packed.GetTextAtIndex(411), nullptr);

    EXPECT_EQ(packed.LoadTexts("TEXTES\\Missing.txt"), 0);
    EXPECT_EQ(packed.count, 1u);
}

}  // namespace
