// The text table and the font, read from LOC.BFZ by the game's readers.
#include "DemoFixture.h"
#include "Rt2d.h"
#include "RtCharset.h"
#include "demodata/Texts.h"
#include "game/core/TTextTable.h"

namespace {

using namespace demotest;

class DemoTexts : public DemoFiles {};

TEST_F(DemoTexts, TheTableReadsBackLineByLine)
{
    TTextTable table;
    ASSERT_EQ(table.LoadTexts(demo::kTextTablePath), 1);
    const std::vector<demo::TextLine> lines = demo::DemoTexts();
    EXPECT_EQ(table.count, lines.size());
    for (const demo::TextLine& line : lines) {
        const char* text = table.GetTextAtIndex(line.index);
        ASSERT_NE(text, nullptr) << line.index;
        EXPECT_EQ(std::string(text), line.text);
    }
    // The race interface's module labels are at most three characters.
    for (int index : {125, 126, 127}) EXPECT_LE(std::string(table.GetTextAtIndex(index)).size(), 3u);
}

TEST_F(DemoTexts, TheFontHasAGlyphForEveryCharacterOnOnePage)
{
    ASSERT_TRUE(Rt2dFontModuleOpen());
    Rt2dFontSetPath(demo::kFontFolder);
    Rt2dFont* font = Rt2dFontLoad(demo::kFontName);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->kind, 0u);
    EXPECT_EQ(font->flags & 1, 1u);  // a single page
    const float cell = float(rtCHARSETGLYPHHEIGHT * demo::kFontScale);
    EXPECT_EQ(font->height, cell + 2);
    const std::string characters = demo::FontCharacters();
    for (char c : characters) {
        const Rt2dGlyph& g = font->glyphs[static_cast<unsigned char>(c)];
        EXPECT_EQ(font->pages[static_cast<unsigned char>(c)], 'a') << int(static_cast<unsigned char>(c));
        EXPECT_NE(g.raster, nullptr) << c;
        // At least a narrow letter and its blank column, at most a full cell.
        EXPECT_GE(g.width * font->height, float(2 * demo::kFontScale)) << c;
        EXPECT_LE(g.width * font->height, float(8 * demo::kFontScale)) << c;
        EXPECT_LT(g.uLeft, g.uRight);
        EXPECT_LT(g.vTop, g.vBottom);
    }
    // A narrow letter is narrower than a wide one, and the accented ones are there.
    const auto width = [&](unsigned char c) { return font->glyphs[c].width; };
    EXPECT_LT(width('i'), width('m'));
    EXPECT_EQ(width(0xE9), width('e'));  // é
    EXPECT_EQ(width('~'), 0.0f);         // beyond the debug set
    EXPECT_EQ(Rt2dFontDestroy(font), TRUE);
    Rt2dFontModuleClose();
}

}  // namespace
