// Fonts loaded from metric files written by the .met writer, with page
// images written by the PNG writer, in a scratch folder.
#include "Rt2dFontFixture.h"

namespace {

using Rt2dFontTest = Rt2dFontFiles;

// Writes small metric files and page images, loads them as fonts and checks glyph rectangles,
// paths, widths, heights and page letters, and which files are refused. On bitmap pages, texture
// coordinates are pixels over the texture's size and widths are fractions of a height in pixels;
// outline fonts have paths instead. The static fields of CaptureDevice choose the texture sizes
// and keep the images handed to the device. TearDown destroys the font left in the fixture's
// member, so tests that load repeatedly destroy the earlier ones themselves.
#define EXPECT_GLYPH(g, l, t, r, b, w)          \
    do {                                        \
        EXPECT_FLOAT_EQ((g).uLeft, l);          \
        EXPECT_FLOAT_EQ((g).vTop, t);           \
        EXPECT_FLOAT_EQ((g).uRight, r);         \
        EXPECT_FLOAT_EQ((g).vBottom, b);        \
        EXPECT_FLOAT_EQ((g).width, w);          \
    } while (0)

TEST_F(Rt2dFontTest, Metrics1GlyphsAreRectanglesOnOnePage)
{
    Page("ab16.png", 256, 256, Flat);
    Met("AB16", met::Metrics1Text({"ab16.png", "", 24,
                                   {{65, 0, 0, 16, 32}, {300, 0, 0, 1, 1}, {-1, 0, 0, 1, 1}, {66, 16, 32, 40, 64}}}));
    // The default directory "fonts\" is found whatever the folder's case.
    font = Rt2dFontLoad("AB16");
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->kind, (RwUInt32)rt2dFONTBITMAP);
    // Pixels are divided by the 256-pixel page, 16 / 256 = 0.0625 and 32 / 256 = 0.125, and the
    // width by the glyph's height, 16 / 32 = 0.5.
    EXPECT_GLYPH(font->glyphs[(int)'A'], 0.0f, 0.0f, 0.0625f, 0.125f, 0.5f);
    EXPECT_GLYPH(font->glyphs[(int)'B'], 0.0625f, 0.125f, 40 / 256.0f, 0.25f, 0.75f);
    EXPECT_EQ(font->height, 32.0f); // from the last glyph line
    EXPECT_EQ(font->baseline, 0.75f);
    EXPECT_EQ(font->spacing, 0.0f);
    EXPECT_EQ(font->flags, (RwUInt32)rt2dFONTSINGLEPAGE);
    EXPECT_EQ(font->pages[(int)'A'], 'a');
    EXPECT_EQ(font->pages[(int)'C'], 0);
    EXPECT_EQ(font->glyphs[(int)'C'].raster, nullptr);
    ASSERT_NE(Texture(font, "a"), nullptr);
    EXPECT_EQ(font->glyphs[(int)'A'].raster, Texture(font, "a")->raster);
    EXPECT_EQ(font->show, Rt2dBitmapFontShow);
    // Codes outside 0 to 255 define nothing.
    int defined = 0;
    // Counting over the whole table shows that codes 300 and -1 did not wrap onto other entries,
    // such as 300 - 256 = 44 or 255.
    for (const Rt2dGlyph &g : font->glyphs) defined += g.raster != nullptr;
    EXPECT_EQ(defined, 2);
}

TEST_F(Rt2dFontTest, Metrics1PagesTakeTheSizeTheDeviceOffers)
{
    Page("wide.png", 200, 100, Flat);
    Met("wide", met::Metrics1Text({"wide.png", "", 0, {{65, 20, 10, 40, 30}}}));
    // Larger: the image is padded at its top left.
    CaptureDevice::textureSize = [](RwInt32 &w, RwInt32 &h) { w = 256, h = 128; };
    font = Rt2dFontLoad("wide");
    ASSERT_NE(font, nullptr);
    // Padding leaves the pixel rectangle where it was, so only the divisors change, to 256 and
    // 128; the width stays 20 / 20 = 1.
    EXPECT_GLYPH(font->glyphs[(int)'A'], 20 / 256.0f, 10 / 128.0f, 40 / 256.0f, 30 / 128.0f, 1.0f);
    ASSERT_FALSE(CaptureDevice::images.empty());
    EXPECT_EQ(CaptureDevice::images.back().width, 256);
    EXPECT_EQ(CaptureDevice::images.back().height, 128);
    EXPECT_EQ(CaptureDevice::images.back().pixels[99 * 256 + 199].red, 255); // the image's own last pixel
    Rt2dFontDestroy(font);

    // Smaller: made square at the next power of two, which the device then takes...
    CaptureDevice::textureSize = [](RwInt32 &w, RwInt32 &h) {
        // Only sizes that are not square shrink to 64 x 64, so the 200 x 100 page does not fit,
        // but its 256 x 256 replacement is taken as it is.
        if (w != h) w = h = 64;
    };
    font = Rt2dFontLoad("wide");
    ASSERT_NE(font, nullptr);
    EXPECT_GLYPH(font->glyphs[(int)'A'], 20 / 256.0f, 10 / 256.0f, 40 / 256.0f, 30 / 256.0f, 1.0f);
    Rt2dFontDestroy(font);
    // ...or the load fails.
    CaptureDevice::textureSize = [](RwInt32 &w, RwInt32 &h) { w = h = 64; };
    // Now the 256 x 256 square is offered 64 x 64 as well, so the second attempt does not fit
    // either.
    font = Rt2dFontLoad("wide");
    EXPECT_EQ(font, nullptr);
}

TEST_F(Rt2dFontTest, Metrics1MasksGiveThePageItsAlpha)
{
    Page("page.png", 16, 16, Flat);
    Page("mpage.png", 16, 16, [](RwInt32 x, RwInt32) { return RwRGBA{(RwUInt8)(x * 16), 0, 0, 255}; });
    Page("other.png", 16, 16, [](RwInt32, RwInt32 y) { return RwRGBA{0, (RwUInt8)(y * 16), 0, 255}; });
    struct Case {
        const char *mask;
        int x, y, alpha;
    };
    // No mask name: "m" + the image name; a named mask; a missing mask: unmasked.
    for (const Case &c : {Case{"", 3, 0, 48}, Case{"other.png", 0, 5, 80}, Case{"missing.png", 7, 7, 255}}) {
        Met("masked", met::Metrics1Text({"page.png", c.mask, 0, {{65, 0, 0, 8, 8}}}));
        // Emptied before each load, so images[0] is this font's page; the count of 1 shows that
        // the mask is not handed to the device by itself.
        CaptureDevice::images.clear();
        font = Rt2dFontLoad("masked");
        ASSERT_NE(font, nullptr) << c.mask;
        ASSERT_EQ(CaptureDevice::images.size(), 1u);
        // Pixel (3, 0) takes 3 * 16 = 48 from mpage.png and (0, 5) takes 5 * 16 = 80 from
        // other.png; 255 is the page's own alpha.
        EXPECT_EQ(CaptureDevice::images[0].pixels[c.y * 16 + c.x].alpha, c.alpha) << c.mask;
        Rt2dFontDestroy(font);
    }
    // The loop destroyed the last font, so TearDown must not find the old pointer if the test
    // stops before the next load.
    font = nullptr;
    // With mpage.png gone the default mask is missing too, and pixel 3, which had alpha 48 above,
    // keeps 255.
    std::remove("Fonts/mpage.png");
    Met("nomask", met::Metrics1Text({"page.png", "", 0, {{65, 0, 0, 8, 8}}}));
    CaptureDevice::images.clear();
    font = Rt2dFontLoad("nomask");
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(CaptureDevice::images.at(0).pixels[3].alpha, 255);
}

TEST_F(Rt2dFontTest, Metrics2CellsLieBetweenSeparatorsOnUpToFourPages)
{
    // Row pitch 20 on a 34-pixel page: cells of 6 and 16 pixels, then again on
    // the second row, where the last lies between separators at 10 and 30.
    const met::Metrics2Layout layout = met::LayoutMetrics2Page(34, 20, {6, 16, 6, 16});
    ASSERT_EQ(layout.cells.size(), 4u);
    // Cells keep 2 pixels from the separators: the first spans x = 2 to 8, the separator is at 10,
    // and the next cell starts at 12. The second row starts 20 lower, at 2 + 20 = 22.
    EXPECT_EQ(layout.cells[3].x, 12);
    EXPECT_EQ(layout.cells[3].y, 22);
    const RwInt32 w = layout.width, h = layout.height;
    Image("one.png", met::MakeMetrics2Image(layout, kSeparator, kPaper));
    Image("two.png", met::MakeMetrics2Image(met::LayoutMetrics2Page(64, 10, {2, 3}), kSeparator, kPaper));
    Met("cells", met::Metrics2Text({{"one.png", "", 14, "ABCD"}, {"two.png", "", 2, "xy"}}));
    font = Rt2dFontLoad("cells");
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->kind, (RwUInt32)rt2dFONTBITMAP);
    // The cell is 16 pixels high, from 22 to 38, but its width is divided by the pitch less 2,
    // giving 16 / 18.
    EXPECT_GLYPH(font->glyphs[(int)'D'], 12.0f / w, 22.0f / h, 28.0f / w, 38.0f / h, 16.0f / 18.0f);
    EXPECT_GLYPH(font->glyphs[(int)'A'], 2.0f / w, 2.0f / h, 8.0f / w, 18.0f / h, 6.0f / 18.0f);
    // This page has a pitch of 10 and is 11 pixels high; the width of 'y' is 3 / (10 - 2).
    EXPECT_GLYPH(font->glyphs[(int)'y'], 8.0f / 64, 2.0f / 11, 11.0f / 64, 8.0f / 11, 3.0f / 8.0f);
    EXPECT_EQ(font->pages[(int)'C'], 'a');
    EXPECT_EQ(font->pages[(int)'x'], 'b');
    EXPECT_EQ(font->glyphs[(int)'A'].raster, Texture(font, "a")->raster);
    EXPECT_EQ(font->glyphs[(int)'x'].raster, Texture(font, "b")->raster);
    EXPECT_EQ(font->flags & rt2dFONTSINGLEPAGE, 0u);
    // The last page read gives the height and the baseline.
    EXPECT_EQ(font->height, 8.0f);
    // Page two gives a height of 10 - 2 = 8 and a baseline of 2 / 8; page one would have given 18
    // and 14 / 18.
    EXPECT_EQ(font->baseline, 0.25f);
}

TEST_F(Rt2dFontTest, Metrics2MaskedPagesAreRescaledToTheirTexture)
{
    const met::Metrics2Layout layout = met::LayoutMetrics2Page(34, 20, {6, 16});
    Image("one.png", met::MakeMetrics2Image(layout, kSeparator, kPaper));
    Page("mask.png", 34, layout.height, Flat);
    Met("masked", met::Metrics2Text({{"one.png", "mask.png", 0, "AB"}}));
    CaptureDevice::textureSize = [](RwInt32 &w, RwInt32 &h) { w = 64, h = 64; };
    font = Rt2dFontLoad("masked");
    ASSERT_NE(font, nullptr);
    // The cell keeps its pixels, 12 to 28 and 2 to 18, which are now divided by the 64 x 64
    // texture; the width stays 16 / 18, as it does not depend on the texture.
    EXPECT_GLYPH(font->glyphs[(int)'B'], 12.0f / 64, 2.0f / 64, 28.0f / 64, 18.0f / 64, 16.0f / 18.0f);
    EXPECT_EQ(font->glyphs[(int)'B'].raster, Texture(font, "a")->raster);
    EXPECT_EQ(font->flags, (RwUInt32)rt2dFONTSINGLEPAGE);
}

TEST_F(Rt2dFontTest, Metrics3GlyphsArePathsWithTheirAdvance)
{
    using C = met::OutlineCommand;
    // The last number of each glyph is its advance, which the file carries as a final moveto after
    // the drawing commands.
    std::vector<met::Metrics3Glyph> glyphs = {
        {'-', {{C::Moveto, {0.1f, 0.45f}}, {C::Lineto, {0.5f, 0.45f}}}, 0.6f},
        {0xE9, {{C::Moveto, {0, 0}}, {C::Curveto, {0, 1, 1, 1, 1, 0}}, {C::Closepath, {}}}, 1.25f},
        {'.', {}, 0.3f},
    };
    Met("outline", met::Metrics3Text("Outline test", glyphs), false);
    font = Rt2dFontLoad("outline");
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->kind, (RwUInt32)rt2dFONTOUTLINE);
    EXPECT_EQ(font->height, 1.0f);
    EXPECT_EQ(font->dict, nullptr);
    EXPECT_EQ(font->show, Rt2dOutlineFontShow);
    const Rt2dGlyph &minus = font->glyphs[(int)'-'];
    EXPECT_FLOAT_EQ(minus.width, 0.6f);
    ASSERT_NE(minus.path, nullptr);
    EXPECT_EQ(minus.path->next, nullptr); // the advance's moveto is gone
    ASSERT_EQ(minus.path->points->numElements, 2);
    const Rt2dPathPoint *p = (const Rt2dPathPoint *)minus.path->points->data;
    EXPECT_FLOAT_EQ(p[0].x, 0.1f);
    EXPECT_FLOAT_EQ(p[1].x, 0.5f);
    EXPECT_FLOAT_EQ(p[1].y, 0.45f);
    // A byte above 127 lands in the upper half; curves are flattened on loading.
    const Rt2dGlyph &accent = font->glyphs[0xE9];
    EXPECT_FLOAT_EQ(accent.width, 1.25f);
    ASSERT_NE(accent.path, nullptr);
    EXPECT_EQ(accent.path->flat, 1u);
    EXPECT_EQ(accent.path->closed, 1u);
    // The start and the curve's three points would make 4; more means the curve was split into
    // lines.
    EXPECT_GT(accent.path->points->numElements, 4);
    // A glyph with only its advance has no path.
    EXPECT_EQ(font->glyphs[(int)'.'].path, nullptr);
    EXPECT_FLOAT_EQ(font->glyphs[(int)'.'].width, 0.3f);
}

TEST_F(Rt2dFontTest, Metrics3DropsGlyphsThatAreNotEnded)
{
    // The first 'a' begins again before its end, which drops the line to (1, 1), and then ends
    // with advance 0.7. The second 'a' ends with 0.4, and 'b' runs into the end of the file.
    Met("open", "METRICS3\ntitle\n'a'\nbegin\nmoveto 0 0\nlineto 1 1\nbegin\nmoveto 0 0\nlineto 0.5 0\n"
                "moveto 0.7 0\nend\n'a'\nbegin\nmoveto 0 0\nlineto 0.25 0\nmoveto 0.4 0\nend\n'b'\nbegin\n"
                "lineto 2 2\n");
    font = Rt2dFontLoad("open");
    ASSERT_NE(font, nullptr);
    // The later definition of a glyph replaces the earlier one; ASan sees what leaks.
    EXPECT_FLOAT_EQ(font->glyphs[(int)'a'].width, 0.4f);
    EXPECT_EQ(font->glyphs[(int)'b'].path, nullptr);
}

TEST_F(Rt2dFontTest, FilesThatNameNoFormatGiveEmptyFontsAndBadOnesNone)
{
    Page("page.png", 16, 16, Flat);
    // Red rises by 9 a row, from 0 to 135, so the first row's colour never returns and no row
    // pitch can be measured.
    Page("ramp.png", 16, 16, [](RwInt32, RwInt32 y) { return RwRGBA{(RwUInt8)(y * 9), 0, 0, 255}; });
    struct Case {
        const char *name;
        std::string text;
        bool loads;
        RwUInt32 kind;
        RwReal height;
    };
    // The name is 79 characters, 83 with its extension. In "longmask" the page image exists, so
    // the refusal comes from the mask's name.
    const std::string longName(79, 'n');
    const Case cases[] = {
        {"nolf", "METRICS1", true, rt2dFONTOUTLINE, 1.0f},         // first line without its line feed
        {"other", "METRICS9\npage.png\n", true, rt2dFONTOUTLINE, 1.0f},
        {"noglyphs", "METRICS1\npage.png\n4\n", true, rt2dFONTBITMAP, 1.0f},
        {"noimage", "METRICS1\n\n", true, rt2dFONTBITMAP, 1.0f},
        {"nopages", "METRICS2\n", true, rt2dFONTOUTLINE, 1.0f},
        {"missing", "METRICS1\nnothere.png\n", false, 0, 0},
        {"longimage", "METRICS1\n" + longName + ".png\n", false, 0, 0},
        {"longmask", "METRICS2\npage.png " + longName + "\n", false, 0, 0},
        {"pitch1", "METRICS2\npage.png\n0\nAB\n", false, 0, 0}, // one colour: a pitch of 1
        {"nopitch", "METRICS2\nramp.png\n0\nAB\n", false, 0, 0},
    };
    for (const Case &c : cases) {
        Met(c.name, c.text);
        Rt2dFont *f = Rt2dFontLoad(c.name);
        EXPECT_EQ(f != nullptr, c.loads) << c.name;
        // EXPECT does not stop the test, so a null font has to be skipped before its fields are
        // read.
        if (f == nullptr) continue;
        EXPECT_EQ(f->kind, c.kind) << c.name;
        EXPECT_EQ(f->height, c.height) << c.name;
        for (const Rt2dGlyph &g : f->glyphs) EXPECT_TRUE(g.raster == nullptr && g.path == nullptr && g.width == 0);
        Rt2dFontDestroy(f);
    }
    // A pitch of 2 leaves no room for a glyph.
    Page("rows2.png", 8, 8, [](RwInt32, RwInt32 y) { return y % 2 ? kPaper : kSeparator; });
    // Separators return every 2 rows, so the pitch less 2, by which widths are divided, is 0.
    Met("pitch2", "METRICS2\nrows2.png\n0\nA\n");
    EXPECT_EQ(Rt2dFontLoad("pitch2"), nullptr);
    EXPECT_EQ(Rt2dFontLoad("absent"), nullptr);
    EXPECT_EQ(Rt2dFontLoad(std::string(130, 'x').c_str()), nullptr); // the file name would not fit
}

TEST_F(Rt2dFontTest, TheFontDirectoryIsSetWhole)
{
    fs::create_directories("Data/Menu");
    Page("page.png", 16, 16, Flat);
    ASSERT_TRUE(met::SaveMetricText("Data/Menu/small.met", met::Metrics1Text({"page.png", "", 0, {{65, 0, 0, 8, 8}}})));
    // The copy differs in case from the page.png named in the metric file, as the path set below
    // does from Data/Menu; both must still be found.
    fs::copy_file("Fonts/page.png", "Data/Menu/PAGE.PNG");
    EXPECT_EQ(Rt2dFontSetPath(nullptr), nullptr);
    EXPECT_EQ(Rt2dFontSetPath(std::string(128, 'd').c_str()), nullptr);
    const char *path = "data\\menu\\";
    EXPECT_EQ(Rt2dFontSetPath(path), path);
    font = Rt2dFontLoad("small");
    ASSERT_NE(font, nullptr);
    EXPECT_NE(font->glyphs[(int)'A'].raster, nullptr);
}

}  // namespace
