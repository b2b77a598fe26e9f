// Text: measures, the batches of bitmap strings, outline strings, and text
// wrapped in a box.
#include <cmath>
#include <map>
#include <string>

#include "Rt2dFontFixture.h"

namespace {

constexpr RwUInt32 kRed = 0xFFFF0000u, kBlue = 0xFF0000FFu, kBlack = 0xFF000000u, kWhite = 0xFFFFFFFFu;

class Rt2dTextTest : public Rt2dFontFiles {
protected:
    void SetUp() override
    {
        Rt2dFontFiles::SetUp();
        brush = Rt2dBrushCreate();
        ASSERT_NE(brush, nullptr);
    }
    void TearDown() override
    {
        Rt2dBrushDestroy(brush);
        Rt2dFontFiles::TearDown();
    }
    // A one-page bitmap font: 'a' half as wide as high, 'b' a quarter, ' ' a
    // quarter, and the line feed empty; baseline a quarter of the height.
    Rt2dFont *Bitmap()
    {
        Page("page.png", 64, 64, Flat);
        Met("bitmap", met::Metrics1Text({"page.png", "", 8,
                                          {{'a', 0, 0, 16, 32}, {'b', 16, 0, 24, 32}, {' ', 24, 0, 32, 32},
                                           {'\n', 32, 0, 32, 32}}}));
        return Rt2dFontLoad("bitmap");
    }
    void Colours(RwUInt32 c0, RwUInt32 c1, RwUInt32 c2, RwUInt32 c3)
    {
        auto rgba = [](RwUInt32 c) {
            return RwRGBA{(RwUInt8)(c >> 16), (RwUInt8)(c >> 8), (RwUInt8)c, (RwUInt8)(c >> 24)};
        };
        const RwRGBA a = rgba(c0), b = rgba(c1), c = rgba(c2), d = rgba(c3);
        Rt2dBrushSetCornerColors(brush, &a, &b, &c, &d);
    }
    Rt2dBrush *brush = nullptr;
};

TEST_F(Rt2dTextTest, WidthsAreSumsOfGlyphWidthsAndSpacing)
{
    font = Bitmap();
    ASSERT_NE(font, nullptr);
    Rt2dFontSetSpacing(font, 0.1f);
    EXPECT_FLOAT_EQ(Rt2dFontGetStringWidth(font, "ab", 20), 19.0f);
    EXPECT_EQ(Rt2dFontGetStringWidth(font, "", 20), 0.0f);
    RwReal width = 0;
    RwInt32 count = 0;
    Rt2dFontGetStringMetrics(font, "abz", &width, &count);
    EXPECT_FLOAT_EQ(width, 1.05f); // an undefined glyph advances by the spacing
    EXPECT_EQ(count, 3);
    // The height at which a texel of the page is a pixel.
    Rt2dSetViewRect(0, 0, 320, 240);
    EXPECT_NEAR(Rt2dFontGetHeight(font), 16.0f, 0.01f);
}

TEST_F(Rt2dTextTest, BitmapStringsAreQuadsInBatchesOfSixtyFour)
{
    font = Bitmap();
    ASSERT_NE(font, nullptr);
    RwVector2 anchor = {10, 20};
    ASSERT_EQ(Rt2dFontShow(font, std::string(100, 'a').c_str(), 10, &anchor, brush), font);
    const auto &batches = CaptureDevice::batches;
    ASSERT_EQ(batches.size(), 2u);
    EXPECT_EQ(batches[0].vertices.size(), 4u * 64);
    EXPECT_EQ(batches[1].vertices.size(), 4u * 36);
    EXPECT_EQ(batches[0].primType, rwPRIMTYPETRILIST);
    EXPECT_EQ(batches[0].flags & (rwIM3D_VERTEXUV | rwIM3D_NOCLIP), (RwUInt32)(rwIM3D_VERTEXUV | rwIM3D_NOCLIP));
    ASSERT_EQ(batches[1].indices.size(), 6u * 36);
    EXPECT_EQ(std::vector<RxVertexIndex>(batches[1].indices.begin() + 6, batches[1].indices.begin() + 12),
              (std::vector<RxVertexIndex>{4, 6, 7, 4, 7, 5}));
    EXPECT_EQ(CaptureDevice::RastersSet().size(), 1u); // one page, set once
    EXPECT_FLOAT_EQ(anchor.x, 10 + 100 * 0.5f * 10);

    // A quad in font units: a cell from 0 to 1 high, its texels from the page.
    const RwImm3DVertex *q = &batches[0].vertices[4];
    EXPECT_FLOAT_EQ(q[0].objVertex.x, 0.5f);
    EXPECT_FLOAT_EQ(q[1].objVertex.y, 1.0f);
    EXPECT_FLOAT_EQ(q[2].objVertex.x, 1.0f);
    EXPECT_FLOAT_EQ(q[0].v, 0.5f);
    EXPECT_FLOAT_EQ(q[1].v, 0.0f);
    EXPECT_FLOAT_EQ(q[3].u, 0.25f);
    EXPECT_EQ(q[0].objVertex.z, 1.0f);
    // Anchored at the baseline: the cell's bottom lies a quarter height below it.
    Rt2dSetViewRect(0, 0, 640, 480);
    CaptureDevice::batches.clear();
    anchor = {100, 200};
    Rt2dFontShow(font, "a", 40, &anchor, brush);
    const RwVector2 bottomLeft = Screen(CaptureDevice::batches.at(0).matrix, 0, 0);
    EXPECT_NEAR(bottomLeft.x, 100, 0.05f);
    EXPECT_NEAR(bottomLeft.y, 480 - 190, 0.05f);
    EXPECT_FLOAT_EQ(anchor.x, 120);
}

TEST_F(Rt2dTextTest, ColoursRunAcrossTheWholeString)
{
    font = Bitmap();
    ASSERT_NE(font, nullptr);
    RwVector2 anchor = {0, 0};
    Colours(kRed, kBlue, kBlue, kRed);
    Rt2dFontShow(font, "aab", 1, &anchor, brush);
    const auto &v = CaptureDevice::batches.at(0).vertices;
    ASSERT_EQ(v.size(), 12u);
    EXPECT_EQ(v[0].color, kRed);
    EXPECT_EQ(v[1].color, kRed);
    EXPECT_EQ(v[10].color, kBlue);
    EXPECT_EQ(v[11].color, kBlue);
    EXPECT_EQ(v[4].color, 0xFF990066u); // 0.5 / 1.25 of the way
    CaptureDevice::batches.clear();
    Colours(kBlack, kBlack, kWhite, kWhite);
    Rt2dFontShow(font, "ab", 1, &anchor, brush);
    for (const RwImm3DVertex &vertex : CaptureDevice::batches.at(0).vertices)
        EXPECT_EQ(vertex.color, vertex.objVertex.y > 0.5f ? kWhite : kBlack);
    // A string of no width draws with the edges' starts instead of dividing by 0.
    CaptureDevice::batches.clear();
    Colours(kRed, kBlue, kBlue, kRed);
    Rt2dFontShow(font, "\n\n", 1, &anchor, brush);
    for (const RwImm3DVertex &vertex : CaptureDevice::batches.at(0).vertices) EXPECT_EQ(vertex.color, kRed);
}

TEST_F(Rt2dTextTest, PagesChangeTheRasterStateAndEndTheBatch)
{
    Image("one.png", met::MakeMetrics2Image(met::LayoutMetrics2Page(32, 10, {4}), kSeparator, kPaper));
    Image("two.png", met::MakeMetrics2Image(met::LayoutMetrics2Page(32, 10, {4}), kSeparator, kPaper));
    Met("two", met::Metrics2Text({{"one.png", "", 0, "x"}, {"two.png", "", 0, "y"}}));
    font = Rt2dFontLoad("two");
    ASSERT_NE(font, nullptr);
    RwVector2 anchor = {0, 0};
    Rt2dFontShow(font, "xyxy", 1, &anchor, brush);
    EXPECT_EQ(CaptureDevice::batches.size(), 4u);
    for (const CapturedBatch &b : CaptureDevice::batches) EXPECT_EQ(b.vertices.size(), 4u);
    const std::vector<void *> want = {font->glyphs[(int)'x'].raster, font->glyphs[(int)'y'].raster, font->glyphs[(int)'x'].raster,
                                      font->glyphs[(int)'y'].raster};
    EXPECT_EQ(CaptureDevice::RastersSet(), want);
}

TEST_F(Rt2dTextTest, OutlineStringsStrokeEachGlyphAtItsAdvance)
{
    using C = met::OutlineCommand;
    Met("outline", met::Metrics3Text("Outline", {{'-', {{C::Moveto, {0.1f, 0.45f}}, {C::Lineto, {0.5f, 0.45f}}}, 0.6f},
                                                 {' ', {}, 0.5f}}));
    font = Rt2dFontLoad("outline");
    ASSERT_NE(font, nullptr);
    brush->halfwidth = 0.05f;
    RwVector2 anchor = {1, 2};
    ASSERT_EQ(Rt2dFontShow(font, "- -", 2, &anchor, brush), font);
    EXPECT_EQ(anchor.x, 1.0f); // outline text leaves the anchor
    const auto &batches = CaptureDevice::batches;
    ASSERT_EQ(batches.size(), 2u);
    // The second stroke is one glyph advance plus a blank further right, in
    // units of the height.
    RwVector3 a = batches[0].vertices[0].objVertex, b = batches[1].vertices[0].objVertex;
    RwVector3TransformPoints(&a, &a, 1, &batches[0].matrix);
    RwVector3TransformPoints(&b, &b, 1, &batches[1].matrix);
    RwVector3 unit = {1, 0, 0}, origin = {0, 0, 0};
    RwVector3TransformPoints(&unit, &unit, 1, &batches[0].matrix);
    RwVector3TransformPoints(&origin, &origin, 1, &batches[0].matrix);
    const RwReal scale = std::hypot(unit.x - origin.x, unit.y - origin.y);
    EXPECT_NEAR(std::hypot(b.x - a.x, b.y - a.y) / scale, 0.6f + 0.5f, 1e-3f);
    EXPECT_EQ(Rt2dFontShow(nullptr, "-", 1, &anchor, brush), nullptr);
}

TEST_F(Rt2dTextTest, WrappedTextBreaksAtBlanksAndLineFeedsAndIsJustified)
{
    font = Bitmap();
    ASSERT_NE(font, nullptr);
    Rt2dSetViewRect(0, 0, 640, 480);
    // Height 10: 'a' is 5 wide, 'b' and ' ' 2.5; the box holds 20 units a line.
    const Rt2dBox box = {100, 300, 20, 40};
    struct Line {
        RwReal x, y;
        size_t quads;
    };
    auto lines = [&] {
        std::vector<Line> out;
        for (const CapturedBatch &b : CaptureDevice::batches) {
            const RwVector2 s = Screen(b.matrix, 0, 0.25f); // the baseline's start
            out.push_back({std::round(s.x * 100) / 100, std::round((480 - s.y) * 100) / 100, b.vertices.size() / 4});
        }
        return out;
    };
    // A read-only string: the layout never writes into it. In font units
    // (maxima 2 a line) the lines are "aa" (1 wide, broken at its blank),
    // "aa bb\n" (1.75, at its line feed) and, past the blanks, "ab" (0.75).
    static const char *const kText = "aa aa bb\n  ab";
    const RwReal spare[3] = {1.0f, 0.25f, 1.25f};
    const size_t quads[3] = {2, 6, 2};
    for (auto [justify, share] : {std::pair{(RwInt32)rt2dJUSTIFYLEFT, 0.0f}, {rt2dJUSTIFYCENTER, 0.5f},
                                  {rt2dJUSTIFYRIGHT, 1.0f}, {5, 0.0f}}) {
        CaptureDevice::batches.clear();
        EXPECT_EQ(Rt2dFontShowWrapped(font, kText, 10, &box, justify, brush), font);
        const auto got = lines();
        ASSERT_EQ(got.size(), 3u) << justify;
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(got[i].x, 100 + spare[i] * 10 * share, 0.05f) << justify << " line " << i;
            EXPECT_NEAR(got[i].y, 330 - 10 * i, 0.05f) << justify << " line " << i;
            EXPECT_EQ(got[i].quads, quads[i]) << justify << " line " << i;
        }
    }
    // A word wider than the box, or more lines than it holds: NULL when it is used up.
    CaptureDevice::batches.clear();
    EXPECT_EQ(Rt2dFontShowWrapped(font, "aaaaa", 10, &box, rt2dJUSTIFYLEFT, brush), nullptr);
    EXPECT_TRUE(CaptureDevice::batches.empty());
    EXPECT_EQ(Rt2dFontShowWrapped(font, "a\na\na\na\na", 10, &box, rt2dJUSTIFYLEFT, brush), nullptr);
    EXPECT_EQ(lines().size(), 4u);
}

}  // namespace
