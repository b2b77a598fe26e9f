#include <gtest/gtest.h>

#include <vector>

#include "../src/DxtDecode.h"

namespace {

std::vector<uint8_t> Decode(D3DFORMAT format, const std::vector<uint8_t>& blocks, UINT w, UINT h) {
    std::vector<uint8_t> rgba(size_t(w) * h * 4, 0xEE);
    d3d8::decodeDxt(format, blocks.data(), w, h, rgba.data());
    return rgba;
}

std::vector<uint8_t> Pixel(const std::vector<uint8_t>& rgba, UINT w, UINT x, UINT y) {
    const size_t at = (size_t(y) * w + x) * 4;
    return {rgba[at], rgba[at + 1], rgba[at + 2], rgba[at + 3]};
}

// Colours: red 0xF800 and blue 0x001F; indices 0, 1, 2, 3 along the first row.
const std::vector<uint8_t> kFourColours = {0x00, 0xF8, 0x1F, 0x00, 0xE4, 0, 0, 0};
const std::vector<uint8_t> kThreeColours = {0x1F, 0x00, 0x00, 0xF8, 0xE4, 0, 0, 0};

TEST(DxtDecode, Dxt1ColourModes) {
    std::vector<uint8_t> rgba = Decode(D3DFMT_DXT1, kFourColours, 4, 4);
    EXPECT_EQ(Pixel(rgba, 4, 0, 0), (std::vector<uint8_t>{255, 0, 0, 255}));
    EXPECT_EQ(Pixel(rgba, 4, 1, 0), (std::vector<uint8_t>{0, 0, 255, 255}));
    EXPECT_EQ(Pixel(rgba, 4, 2, 0), (std::vector<uint8_t>{170, 0, 85, 255}));
    EXPECT_EQ(Pixel(rgba, 4, 3, 0), (std::vector<uint8_t>{85, 0, 170, 255}));
    EXPECT_EQ(Pixel(rgba, 4, 3, 3), Pixel(rgba, 4, 0, 0));
    // The first colour not the greater: a midpoint and transparent black.
    rgba = Decode(D3DFMT_DXT1, kThreeColours, 4, 4);
    EXPECT_EQ(Pixel(rgba, 4, 2, 0), (std::vector<uint8_t>{127, 0, 127, 255}));
    EXPECT_EQ(Pixel(rgba, 4, 3, 0), (std::vector<uint8_t>{0, 0, 0, 0}));
}

TEST(DxtDecode, AlphaBlocks) {
    // DXT3: explicit 4-bit alphas, 0x0 then 0xF for the first two texels.
    std::vector<uint8_t> dxt3 = {0xF0, 0, 0, 0, 0, 0, 0, 0};
    dxt3.insert(dxt3.end(), kThreeColours.begin(), kThreeColours.end());
    std::vector<uint8_t> rgba = Decode(D3DFMT_DXT3, dxt3, 4, 4);
    EXPECT_EQ(Pixel(rgba, 4, 0, 0)[3], 0);
    EXPECT_EQ(Pixel(rgba, 4, 1, 0)[3], 255);
    // Colour blocks of DXT3 always interpolate four colours.
    EXPECT_EQ(Pixel(rgba, 4, 3, 0), (std::vector<uint8_t>{170, 0, 85, 0}));

    // DXT5: 200 and 100 with eight steps; indices 0, 1, 2, 7 for the first texels.
    std::vector<uint8_t> dxt5 = {200, 100, 0x88, 0x0E, 0, 0, 0, 0};
    dxt5.insert(dxt5.end(), kFourColours.begin(), kFourColours.end());
    rgba = Decode(D3DFMT_DXT5, dxt5, 4, 4);
    EXPECT_EQ(Pixel(rgba, 4, 0, 0)[3], 200);
    EXPECT_EQ(Pixel(rgba, 4, 1, 0)[3], 100);
    EXPECT_EQ(Pixel(rgba, 4, 2, 0)[3], (6 * 200 + 1 * 100) / 7);
    EXPECT_EQ(Pixel(rgba, 4, 3, 0)[3], (1 * 200 + 6 * 100) / 7);
    // The six-step mode ends with 0 and 255.
    dxt5[0] = 10;
    dxt5[1] = 60;
    dxt5[2] = 0xB6;  // texel 0 index 6, texel 1 index 6, texel 2 index 2
    dxt5[3] = 0x0F;  // texel 2 (high bit), texel 3 index 7
    rgba = Decode(D3DFMT_DXT5, dxt5, 4, 4);
    EXPECT_EQ(Pixel(rgba, 4, 0, 0)[3], 0);
    EXPECT_EQ(Pixel(rgba, 4, 3, 0)[3], 255);
}

TEST(DxtDecode, PartialBlocksAreClipped) {
    std::vector<uint8_t> blocks = kFourColours;
    blocks.insert(blocks.end(), kThreeColours.begin(), kThreeColours.end());
    std::vector<uint8_t> rgba = Decode(D3DFMT_DXT1, blocks, 6, 2);
    EXPECT_EQ(rgba.size(), 6u * 2 * 4);
    EXPECT_EQ(Pixel(rgba, 6, 4, 0), (std::vector<uint8_t>{0, 0, 255, 255}));
    EXPECT_EQ(Pixel(rgba, 6, 5, 1), (std::vector<uint8_t>{0, 0, 255, 255}));
    EXPECT_EQ(Pixel(rgba, 6, 3, 1), (std::vector<uint8_t>{255, 0, 0, 255}));
}

} // namespace
