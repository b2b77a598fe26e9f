// The text table and the font drawn from the engine's debug glyphs.
#include "demodata/Texts.h"

#include <algorithm>
#include <array>

#include "RtCharset.h"
#include "demodata/DemoEngine.h"
#include "metwriter/MetWriter.h"

namespace demo {

namespace {

// An accent drawn over (or, for the cedilla, under) a base letter: two rows of
// five columns, '#' for ink.
struct Accent {
    const char* rows[2];
    bool below;
};
constexpr Accent kAcute{{"...#.", "..#.."}, false};
constexpr Accent kGrave{{".#...", "..#.."}, false};
constexpr Accent kCircumflex{{"..#..", ".#.#."}, false};
constexpr Accent kDiaeresis{{".....", ".#.#."}, false};
constexpr Accent kCedilla{{"..#..", ".#..."}, true};

struct AccentedLetter {
    unsigned char code;
    char base;
    const Accent* accent;
};
constexpr AccentedLetter kAccented[] = {
    {0xC0, 'A', &kGrave},      {0xC9, 'E', &kAcute},      {0xE0, 'a', &kGrave},      {0xE2, 'a', &kCircumflex},
    {0xE7, 'c', &kCedilla},    {0xE8, 'e', &kGrave},      {0xE9, 'e', &kAcute},      {0xEA, 'e', &kCircumflex},
    {0xEB, 'e', &kDiaeresis},  {0xEE, 'i', &kCircumflex}, {0xEF, 'i', &kDiaeresis},  {0xF4, 'o', &kCircumflex},
    {0xF9, 'u', &kGrave},      {0xFB, 'u', &kCircumflex},
};

// Rows of a glyph cell: the drawings start on row 3; capitals take it, small
// letters start two rows lower, and descenders use rows 10 and 11.
constexpr int kCapitalAccentRow = 1, kSmallAccentRow = 3, kCedillaRow = 10;

using GlyphRows = std::array<RwUInt8, rtCHARSETGLYPHHEIGHT>;  // bit n + 1: column n

GlyphRows DebugGlyph(unsigned char c)
{
    RtCharsetDesc desc;
    RwInt32 side;
    const RwUInt8* table = RtCharsetGetDesc(&desc, &side);
    GlyphRows rows{};
    const int index = int(c) - rtCHARSETFIRSTCODE;
    if (index >= 0 && index < desc.count)
        std::copy_n(table + index * desc.height, desc.height, rows.begin());
    return rows;
}

GlyphRows Glyph(unsigned char c)
{
    for (const AccentedLetter& a : kAccented) {
        if (a.code != c) continue;
        GlyphRows rows = DebugGlyph(static_cast<unsigned char>(a.base));
        const bool capital = a.base >= 'A' && a.base <= 'Z';
        const int first = a.accent->below ? kCedillaRow : capital ? kCapitalAccentRow : kSmallAccentRow;
        if (a.base == 'i') rows[3] = rows[4] = 0;  // the accent replaces the dot
        for (int r = 0; r < 2; ++r) {
            RwUInt8 bits = 0;
            for (int column = 0; column < 5; ++column)
                if (a.accent->rows[r][column] == '#') bits |= RwUInt8(1u << (column + 1));
            rows[size_t(first + r)] |= bits;
        }
        return rows;
    }
    return DebugGlyph(c);
}

// The columns a glyph's ink spans; a blank takes three.
std::pair<int, int> InkColumns(const GlyphRows& rows)
{
    RwUInt8 all = 0;
    for (RwUInt8 r : rows) all |= r;
    if (!all) return {0, 2};
    int lo = 0, hi = 7;
    while (!(all >> lo & 1)) ++lo;
    while (!(all >> hi & 1)) --hi;
    return {lo, hi};
}

std::string Crlf(const std::string& text)
{
    std::string out;
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

}  // namespace

std::vector<TextLine> DemoTexts()
{
    return {
        {125, "ATT"},
        {126, "SPD"},
        {127, "DEF"},
        // The start countdown shows 402, 401, 400, then 403.
        {400, "1"},
        {401, "2"},
        {402, "3"},
        {403, "GO!"},
        {404, "WRONG WAY"},
        {410, "Kolvanta3 display settings"},
        {411, "Device :"},
        {412, "Screen resolution and colour depth :"},
        {413, "OK"},
        {414, "Cancel"},
    };
}

std::string FontCharacters()
{
    std::string characters;
    for (int c = rtCHARSETFIRSTCODE; c < rtCHARSETFIRSTCODE + rtCHARSETGLYPHCOUNT; ++c) characters += char(c);
    for (const AccentedLetter& a : kAccented) characters += char(a.code);
    return characters;
}

void AddTexts(DataSet& data)
{
    data.AddText(kTextTablePath, TextTableText(DemoTexts(), "kolvanta3 demo texts: number TAB text"), Archive::Loc);
    // Still to come: the texts of the menu pages and popups, with their scripts.
}

void AddFont(DataSet& data, DemoEngine& engine)
{
    const std::string characters = FontCharacters();
    std::vector<GlyphRows> glyphs;
    std::vector<int> widths;
    for (char c : characters) {
        glyphs.push_back(Glyph(static_cast<unsigned char>(c)));
        const auto [lo, hi] = InkColumns(glyphs.back());
        widths.push_back((hi - lo + 2) * kFontScale);  // the ink and one blank column
    }
    const int pitch = rtCHARSETGLYPHHEIGHT * kFontScale + 4;
    const met::Metrics2Layout layout = met::LayoutMetrics2Page(kFontPageWidth, pitch, widths);
    // The page is white where it is not a separator; the mask gives the glyphs their alpha.
    RwImage* page = met::MakeMetrics2Image(layout, {255, 0, 255, 255}, {255, 255, 255, 255});
    RwImage* mask = met::MakeMetrics2Image(layout, {0, 0, 0, 255}, {0, 0, 0, 255});
    const std::string folder = kFontFolder, name = kFontName;
    if (!page || !mask || layout.cells.size() != glyphs.size()) {
        if (page) RwImageDestroy(page);
        if (mask) RwImageDestroy(mask);
        data.Add(folder + name + ".met", {}, Archive::Loc);  // reported as not built
        return;
    }
    for (size_t g = 0; g < glyphs.size(); ++g) {
        const met::CellBox& box = layout.cells[g];
        const int lo = InkColumns(glyphs[g]).first;
        for (int row = 0; row < rtCHARSETGLYPHHEIGHT; ++row)
            for (int column = lo; column < 8; ++column) {
                if (!(glyphs[g][size_t(row)] >> column & 1)) continue;
                for (int dy = 0; dy < kFontScale; ++dy)
                    for (int dx = 0; dx < kFontScale; ++dx) {
                        const int x = box.x + (column - lo) * kFontScale + dx, y = box.y + row * kFontScale + dy;
                        reinterpret_cast<RwRGBA*>(mask->cpPixels + size_t(y) * mask->stride)[x] = {255, 255, 255, 255};
                    }
            }
    }
    data.Add(folder + name + ".png", engine.Png(page), Archive::Loc);
    data.Add(folder + name + "_mask.png", engine.Png(mask), Archive::Loc);
    RwImageDestroy(page);
    RwImageDestroy(mask);
    // The baseline sits above the two descender rows and the cell's lower blank rows.
    const int baseline = (rtCHARSETGLYPHHEIGHT - 10) * kFontScale;
    const std::string text = met::Metrics2Text({{name + ".png", name + "_mask.png", baseline, characters}});
    data.AddText(folder + name + ".met", Crlf(text), Archive::Loc);
}

}  // namespace demo
