/*
 * Checks the colour quantiser directly, then the calls that palettise whole images. The
 * quantiser's order is create, add images, make the palette, then map pixels to indices;
 * QuantizerTest keeps q and its images for the whole test and releases both in TearDown. Row turns
 * a colour list into a one-row image and Map returns an image's indices, so a test can look each
 * colour up in the palette it got. The PalettizeTest cases deal with palettes shared between
 * images and destroy their images themselves.
 */
#include <cstring>
#include <vector>

#include "EngineFixture.h"

namespace {

class QuantizerTest : public StartedEngine {
protected:
    void SetUp() override
    {
        // The engine has to be running before the quantiser is created, and TearDown undoes the
        // steps in reverse.
        StartedEngine::SetUp();
        ASSERT_TRUE(RwPaletteQuantizerCreate(&q));
    }
    void TearDown() override
    {
        RwPaletteQuantizerDestroy(&q);
        for (RwImage *i : images) RwImageDestroy(i);
        StartedEngine::TearDown();
    }
    // One row of 32-bit pixels.
    RwImage *Row(const std::vector<RwRGBA> &colours)
    {
        RwImage *image = RwImageCreate((RwInt32)colours.size(), 1, 32);
        RwImageAllocatePixels(image);
        for (size_t i = 0; i < colours.size(); ++i) ((RwRGBA *)(void *)image->cpPixels)[i] = colours[i];
        // Handing the image to the list lets tests call Row inline without destroying the result.
        images.push_back(image);
        return image;
    }
    // Handles one-row images only, since the buffer has a single row of width bytes. It is filled
    // with 0xAA so that a byte the mapping never wrote can be told from a real index.
    std::vector<RwUInt8> Map(const RwImage *image, RwInt32 depth = 8, RwBool packed = FALSE)
    {
        std::vector<RwUInt8> out((size_t)image->width, 0xAA);
        RwPaletteQuantizerMapImage(out.data(), image->width, depth, packed, &q, image);
        return out;
    }
    RwPaletteQuantizer q{};
    std::vector<RwImage *> images;
};

bool Same(const RwRGBA &a, const RwRGBA &b)
{
    return a.red == b.red && a.green == b.green && a.blue == b.blue && a.alpha == b.alpha;
}

TEST_F(QuantizerTest, FewerColoursThanAskedGetOneEntryEach)
{
    std::vector<RwRGBA> colours;
    // Reds are 24 apart, more than the 8 values a 5-bit cell spans, so no two of the ten colours
    // share a cell.
    for (RwUInt8 i = 0; i < 10; ++i) colours.push_back({(RwUInt8)(i * 24), (RwUInt8)(255 - i * 16), 128, 255});
    RwImage *image = Row(colours);
    ASSERT_TRUE(RwPaletteQuantizerAddImage(&q, image, 1.0f));
    RwRGBA palette[16];
    EXPECT_EQ(RwPaletteQuantizerMakePalette(palette, 16, &q), 10);
    // The array starts uninitialised, so the zeros show that the unused tail is cleared by the
    // call.
    for (int i = 10; i < 16; ++i) EXPECT_TRUE(Same(palette[i], {0, 0, 0, 0})) << i;
    const std::vector<RwUInt8> indices = Map(image);
    // The order of palette entries is not assumed; each colour is looked up through its own index.
    for (size_t i = 0; i < colours.size(); ++i) {
        ASSERT_LT(indices[i], 10);
        EXPECT_TRUE(Same(palette[indices[i]], colours[i])) << i;
    }
}

TEST_F(QuantizerTest, SingleColourKeepsItsValue)
{
    RwImage *image = Row({{255, 128, 0, 255}, {255, 128, 0, 255}, {255, 128, 0, 255}});
    RwPaletteQuantizerAddImage(&q, image, 1.0f);
    RwRGBA palette[4];
    EXPECT_EQ(RwPaletteQuantizerMakePalette(palette, 4, &q), 1);
    // The entry must be the exact colour: rebuilding it from the top five bits would turn 255 into
    // 248.
    EXPECT_TRUE(Same(palette[0], {255, 128, 0, 255}));
    EXPECT_EQ(Map(image), (std::vector<RwUInt8>{0, 0, 0}));
}

TEST_F(QuantizerTest, ColoursOfOneCellShareAnIndex)
{
    // 64..71 fall into one 5-bit cell on every channel.
    RwImage *image = Row({{64, 64, 64, 255}, {71, 70, 69, 255}, {200, 10, 10, 255}});
    RwPaletteQuantizerAddImage(&q, image, 1.0f);
    RwRGBA palette[16];
    // 64 >> 3 and 71 >> 3 are both 8, while 200 >> 3 is 25, so three colours occupy two cells.
    EXPECT_EQ(RwPaletteQuantizerMakePalette(palette, 16, &q), 2);
    const std::vector<RwUInt8> indices = Map(image);
    EXPECT_EQ(indices[0], indices[1]);
    EXPECT_NE(indices[0], indices[2]);
}

TEST_F(QuantizerTest, AxisTiesFavourRedAndAlphaNeedsToBeStrictlyBetter)
{
    struct Case {
        RwRGBA a, b;
        // The axis expected to be cut, numbered 0 red, 1 green, 2 blue, 3 alpha.
        int axis;
    } cases[] = {
        {{0, 0, 0, 255}, {255, 255, 0, 255}, 0},  // red ties green
        {{0, 0, 0, 255}, {0, 255, 255, 255}, 1},  // green ties blue
        {{0, 0, 0, 0}, {0, 0, 255, 255}, 2},      // blue ties alpha
        {{0, 0, 0, 0}, {0, 0, 0, 255}, 3},        // only alpha differs
    };
    for (const Case &c : cases) {
        // A fresh quantiser for each case keeps the previous case's colours out of the palette. It
        // is left created, as TearDown destroys it once more.
        RwPaletteQuantizerDestroy(&q);
        ASSERT_TRUE(RwPaletteQuantizerCreate(&q));
        RwPaletteQuantizerAddImage(&q, Row({c.a, c.b}), 1.0f);
        RwRGBA palette[2];
        ASSERT_EQ(RwPaletteQuantizerMakePalette(palette, 2, &q), 2);
        // Two entries take exactly one cut. A box starts out spanning 0 to 32 on each axis, so the
        // axis whose upper bound fell below 32 is the one that was cut.
        for (int axis = 0; axis < 4; ++axis)
            EXPECT_EQ(q.boxes[0].upper[axis] < 32, axis == c.axis) << c.axis << " axis " << axis;
        // Upper bounds are exclusive: the second half begins where the first one ends, with no gap
        // or overlap.
        EXPECT_EQ(q.boxes[1].lower[c.axis], q.boxes[0].upper[c.axis]);
    }
}

TEST_F(QuantizerTest, PalettedImagesAddTheirPaletteColours)
{
    RwImage *image = RwImageCreate(4, 1, 8);
    RwImageAllocatePixels(image);
    images.push_back(image);
    // The pixels alternate between entries 3 and 200. Both colours must come back exactly, which
    // they would not if unused palette entries were averaged in.
    for (int i = 0; i < 4; ++i) image->cpPixels[i] = (RwUInt8)(i % 2 ? 200 : 3);
    image->palette[3] = {10, 200, 30, 255};
    image->palette[200] = {250, 0, 0, 128};
    RwPaletteQuantizerAddImage(&q, image, 1.0f);
    RwRGBA palette[2];
    ASSERT_EQ(RwPaletteQuantizerMakePalette(palette, 2, &q), 2);
    const std::vector<RwUInt8> indices = Map(image);
    EXPECT_TRUE(Same(palette[indices[0]], image->palette[3]));
    EXPECT_TRUE(Same(palette[indices[1]], image->palette[200]));
}

TEST_F(QuantizerTest, MappingPacksTwoFourBitIndicesOnlyWhenAsked)
{
    RwImage *image = Row({{0, 0, 0, 255}, {255, 255, 255, 255}, {0, 0, 0, 255}, {255, 255, 255, 255}});
    RwPaletteQuantizerAddImage(&q, image, 1.0f);
    RwRGBA palette[16];
    RwPaletteQuantizerMakePalette(palette, 16, &q);
    const std::vector<RwUInt8> loose = Map(image, 4, FALSE);
    EXPECT_EQ(loose[0], loose[2]);
    EXPECT_NE(loose[0], loose[1]);
    const std::vector<RwUInt8> packed = Map(image, 4, TRUE);
    // The first pixel goes into the low nibble and the second into the high one: indices 0 and 1
    // would pack to 0x10.
    EXPECT_EQ(packed[0], (RwUInt8)(loose[0] | loose[1] << 4));
    EXPECT_EQ(packed[1], packed[0]);
    // Four pixels fill two bytes, so the third must still hold the filler.
    EXPECT_EQ(packed[2], 0xAA);
}

TEST_F(QuantizerTest, ColourNeverAddedMapsToEntryZero)
{
    RwPaletteQuantizerAddImage(&q, Row({{255, 0, 0, 255}, {0, 0, 255, 255}}), 1.0f);
    RwRGBA palette[2];
    RwPaletteQuantizerMakePalette(palette, 2, &q);
    // Green was never added, so no entry stands for it. The result has to be a written 0, not the
    // 0xAA filler.
    EXPECT_EQ(Map(Row({{0, 255, 0, 255}})), (std::vector<RwUInt8>{0}));
}

TEST_F(QuantizerTest, ManyColoursAreReducedToTheRequestedCount)
{
    std::vector<RwRGBA> colours;
    // Red and green wrap around at 256, blue climbs once every 16 colours and alpha alternates
    // between 64 and 255, which spreads the colours over all four axes.
    for (int i = 0; i < 4096; ++i)
        colours.push_back({(RwUInt8)(i * 37), (RwUInt8)(i * 11), (RwUInt8)(i >> 4), (RwUInt8)(i & 1 ? 255 : 64)});
    RwImage *image = Row(colours);
    RwPaletteQuantizerAddImage(&q, image, 1.0f);
    RwRGBA palette[256];
    EXPECT_EQ(RwPaletteQuantizerMakePalette(palette, 256, &q), 256);
    // Every colour is mapped to an entry near it.
    const std::vector<RwUInt8> indices = Map(image);
    // The odd step of 97 samples 43 of the 4096 colours and hits both alpha values. The bound
    // applies to the sum of four channel differences, which could reach 1020.
    for (size_t i = 0; i < colours.size(); i += 97) {
        const RwRGBA &p = palette[indices[i]];
        EXPECT_LT(std::abs(p.red - colours[i].red) + std::abs(p.green - colours[i].green) +
                      std::abs(p.blue - colours[i].blue) + std::abs(p.alpha - colours[i].alpha),
                  200)
            << i;
    }
}

}  // namespace

namespace {

class PalettizeTest : public StartedEngine {};

// Unlike Row, this leaves the image to the caller, because PalettizeTest keeps no list to clean
// up.
RwImage *Colours(const std::vector<RwRGBA> &colours)
{
    RwImage *image = RwImageCreate((RwInt32)colours.size(), 1, 32);
    RwImageAllocatePixels(image);
    for (size_t i = 0; i < colours.size(); ++i) ((RwRGBA *)(void *)image->cpPixels)[i] = colours[i];
    return image;
}

TEST_F(PalettizeTest, ImageBecomesIndicesIntoItsQuantisedPalette)
{
    const std::vector<RwRGBA> colours = {{255, 0, 0, 255}, {0, 255, 0, 128}, {255, 0, 0, 255}, {0, 0, 0, 0}};
    for (RwInt32 depth : {4, 8}) {
        RwImage *image = Colours(colours);
        // The pointer goes in by address because the image may be replaced; only the one it holds
        // afterwards is used and destroyed.
        ASSERT_TRUE(RwImagePalettize(&image, depth));
        EXPECT_EQ(image->depth, depth);
        for (size_t i = 0; i < colours.size(); ++i) {
            const RwRGBA p = image->palette[image->cpPixels[i]];
            EXPECT_TRUE(p.red == colours[i].red && p.green == colours[i].green && p.alpha == colours[i].alpha)
                << depth << " " << i;
        }
        EXPECT_EQ(image->palette[3].alpha, 0);  // entries past the three colours are empty
        RwImageDestroy(image);
    }
}

TEST_F(PalettizeTest, LevelsShareOnePalette)
{
    // Levels with the same palette keep it; otherwise all are requantised
    // together and the caller's own level 0 is left for the caller.
    RwImage *own = Colours({{255, 0, 0, 255}, {0, 0, 255, 255}});
    RwImage *level1 = Colours({{0, 255, 0, 255}});
    RwImage *levels[2] = {own, level1};
    RwRGBA palette[256];
    ASSERT_TRUE(RwImagePalettizeLevels(palette, own, levels, 2, 8));
    // Both own and levels[0] are destroyed at the end, so if they were the same image it would be
    // destroyed twice.
    ASSERT_NE(levels[0], own);
    for (RwImage *level : levels) {
        EXPECT_EQ(level->depth, 8);
        // The levels point into the caller's array instead of holding copies, so the array has to
        // outlive them.
        EXPECT_EQ(level->palette, palette);
    }
    EXPECT_EQ(palette[levels[1]->cpPixels[0]].green, 255);
    EXPECT_EQ(palette[levels[0]->cpPixels[1]].blue, 255);

    RwImage *copy = RwImageCreate(1, 1, 8);
    RwImageAllocatePixels(copy);
    // The copy has a palette of its own with equal contents, so the levels must be matched by
    // value, not by pointer.
    std::memcpy(copy->palette, levels[0]->palette, sizeof(RwRGBA) * 256);
    RwImage *again[2] = {levels[0], copy};
    RwRGBA shared[256] = {};
    // Null here means that no level has to be preserved for the caller.
    ASSERT_TRUE(RwImagePalettizeLevels(shared, nullptr, again, 2, 8));
    EXPECT_EQ(again[1], copy);
    EXPECT_EQ(std::memcmp(shared, palette, sizeof(shared)), 0);
    for (RwImage *i : {own, levels[0], levels[1], copy}) RwImageDestroy(i);
}

TEST_F(PalettizeTest, FourBitLevelsForAnEightBitRasterShareTheirSixteenEntries)
{
    // Each level's palette has 16 entries; the raster's has 256. The shared
    // palette is used by every level, so correcting level 0 reaches all.
    RwImage *levels[2];
    for (RwImage *&level : levels) {
        level = RwImageCreate(2, 1, 4);
        ASSERT_NE(RwImageAllocatePixels(level), nullptr);
        for (RwInt32 i = 0; i < 16; ++i) level->palette[i] = {(RwUInt8)(16 * i), 0, 0, 255};
        level->cpPixels[0] = 1;
        level->cpPixels[1] = 15;
    }
    RwRGBA shared[256] = {};
    ASSERT_TRUE(RwImagePalettizeLevels(shared, nullptr, levels, 2, 8));
    for (RwImage *level : levels) {
        // The depth asked for is 8, but levels that already agree on a palette are kept as they
        // are, at 4 bits.
        EXPECT_EQ(level->depth, 4);
        EXPECT_EQ(level->palette, shared);
    }
    EXPECT_EQ(shared[15].red, 240);
    EXPECT_EQ(shared[16].red, 0);  // nothing copied past the levels' own entries
    for (RwImage *level : levels) RwImageDestroy(level);
}

}  // namespace
