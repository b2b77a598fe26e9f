/*
 * Unpacks DXT blocks one at a time into sixteen RGBA texels, then copies those inside the image to
 * a tightly packed output. Colours come from a four-entry palette picked by 2-bit indices. Formats
 * other than DXT1 then have their alpha replaced from the block's first eight bytes, either as
 * 4-bit values or as 3-bit indices into eight levels.
 */
#include "DxtDecode.h"

#include <cstddef>

namespace d3d8 {
namespace {

struct Rgba {
    uint8_t r, g, b, a;
};

uint16_t le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

Rgba expand565(uint16_t v) {
    const int r = (v >> 11) & 31, g = (v >> 5) & 63, b = v & 31;
    // The top bits are repeated in the low ones so the range reaches both ends: red 31 gives 248 |
    // 7 = 255, and 0 stays 0.
    return {uint8_t(r << 3 | r >> 2), uint8_t(g << 2 | g >> 4), uint8_t(b << 3 | b >> 2), 255};
}

Rgba mix(Rgba a, Rgba b, int wa, int wb, int total) {
    return {uint8_t((wa * a.r + wb * b.r) / total), uint8_t((wa * a.g + wb * b.g) / total),
            uint8_t((wa * a.b + wb * b.b) / total), 255};
}

// The four colours of a colour block; DXT1 blocks whose first colour is not
// the greater have three colours and transparent black.
void colourBlock(const uint8_t* block, bool dxt1, Rgba out[16]) {
    const uint16_t c0 = le16(block), c1 = le16(block + 2);
    Rgba palette[4] = {expand565(c0), expand565(c1), {}, {}};
    // The test compares the packed 16-bit values, so it must precede any use of the expanded
    // colours.
    if (!dxt1 || c0 > c1) {
        palette[2] = mix(palette[0], palette[1], 2, 1, 3);
        palette[3] = mix(palette[0], palette[1], 1, 2, 3);
    } else {
        palette[2] = mix(palette[0], palette[1], 1, 1, 2);
        palette[3] = {0, 0, 0, 0};
    }
    // The last byte is widened to unsigned before its shift, keeping bit 31 out of a signed int.
    const uint32_t indices = uint32_t(block[4] | block[5] << 8 | block[6] << 16) | uint32_t(block[7]) << 24;
    for (int i = 0; i < 16; ++i) out[i] = palette[(indices >> (2 * i)) & 3];
}

void explicitAlpha(const uint8_t* block, Rgba out[16]) {
    // Low nibble first; multiplying by 17 maps 0..15 onto 0..255.
    for (int i = 0; i < 16; ++i) out[i].a = uint8_t(((block[i / 2] >> (4 * (i & 1))) & 15) * 17);
}

void interpolatedAlpha(const uint8_t* block, Rgba out[16]) {
    const int a0 = block[0], a1 = block[1];
    int alpha[8] = {a0, a1};
    if (a0 > a1) {
        // With a0 = 255 and a1 = 0, entry 2 is 6 * 255 / 7 = 218 and entry 7 is 36.
        for (int i = 2; i < 8; ++i) alpha[i] = ((8 - i) * a0 + (i - 1) * a1) / 7;
    } else {
        for (int i = 2; i < 6; ++i) alpha[i] = ((6 - i) * a0 + (i - 1) * a1) / 5;
        alpha[6] = 0;
        alpha[7] = 255;
    }
    uint64_t indices = 0;
    // The 3-bit indices straddle byte boundaries, so all 48 bits are gathered first.
    for (int i = 0; i < 6; ++i) indices |= uint64_t(block[2 + i]) << (8 * i);
    for (int i = 0; i < 16; ++i) out[i].a = uint8_t(alpha[(indices >> (3 * i)) & 7]);
}

} // namespace

void decodeDxt(D3DFORMAT format, const uint8_t* blocks, UINT width, UINT height, uint8_t* rgba) {
    const bool dxt1 = format == D3DFMT_DXT1;
    const bool explicitAlphaBlocks = format == D3DFMT_DXT2 || format == D3DFMT_DXT3;
    const UINT blockBytes = dxt1 ? 8 : 16;
    const UINT across = (width + 3) / 4, down = (height + 3) / 4;
    for (UINT by = 0; by < down; ++by) {
        for (UINT bx = 0; bx < across; ++bx) {
            const uint8_t* block = blocks + (size_t(by) * across + bx) * blockBytes;
            Rgba texels[16];
            // Colours go first because they write whole texels, alpha included.
            colourBlock(dxt1 ? block : block + 8, dxt1, texels);
            if (explicitAlphaBlocks) explicitAlpha(block, texels);
            else if (!dxt1) interpolatedAlpha(block, texels);
            for (UINT i = 0; i < 16; ++i) {
                const UINT x = bx * 4 + i % 4, y = by * 4 + i / 4;
                // Blocks at the right and bottom edges may reach past the image.
                if (x >= width || y >= height) continue;
                uint8_t* p = rgba + (size_t(y) * width + x) * 4;
                p[0] = texels[i].r;
                p[1] = texels[i].g;
                p[2] = texels[i].b;
                p[3] = texels[i].a;
            }
        }
    }
}

} // namespace d3d8
