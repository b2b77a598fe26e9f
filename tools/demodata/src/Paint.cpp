/*
 * Paints the demo's textures texel by texel and packs them as PNG files. Each texture function
 * returns a painter, a closure that computes a colour from x, y and the image size alone, and
 * PaintPng runs it over a square image. Patterns are set as fractions of the size, and a
 * hash-based noise roughens the plain colours without any stored state.
 */
#include "Paint.h"

#include <algorithm>
#include <cmath>

#include "demodata/DemoEngine.h"
#include "demodata/Track.h"

namespace demo {

std::vector<uint8_t> PaintPng(DemoEngine& engine, int size, const Painter& paint)
{
    RwImage* image = PaintImage(size, size, [&](int x, int y) { return paint(x, y, size); });
    std::vector<uint8_t> bytes = engine.Png(image);
    if (image) RwImageDestroy(image);
    return bytes;
}

float Noise(int x, int y, uint32_t seed)
{
    // Unsigned arithmetic wraps on overflow, which the hash relies on to mix the coordinates.
    uint32_t h = uint32_t(x) * 374761393u + uint32_t(y) * 668265263u + seed * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    h ^= h >> 16;
    // The low 16 bits run from 0 to 65535; dividing by 32767.5 gives 0 to 2, and subtracting 1
    // centres that on zero.
    return float(h & 0xFFFF) / 32767.5f - 1.0f;
}

RwRGBA Shifted(RwRGBA c, float amount)
{
    // The sum is rounded and clamped as an int before narrowing, so 250 + 10 ends at 255 instead
    // of wrapping to 4.
    auto channel = [amount](RwUInt8 v) { return RwUInt8(std::clamp(int(std::lround(v + amount)), 0, 255)); };
    return {channel(c.red), channel(c.green), channel(c.blue), c.alpha};
}

Painter RoadTexture(bool startLine)
{
    return [startLine](int x, int y, int size) {
        const int middle = size / 2;
        if (startLine && y < size / 4) {
            // At size 64 the tiles are 8 texels wide and the band of 16 rows holds two rows of
            // them.
            const bool dark = ((x * 8 / size) + (y * 8 / size)) % 2 != 0;
            return dark ? RwRGBA{20, 20, 20, 255} : RwRGBA{235, 235, 235, 255};
        }
        if (std::abs(x - middle) <= size / 64 && y < size / 2) return RwRGBA{230, 230, 220, 255};
        return Shifted(kAsphaltColour, 7 * Noise(x, y, 1));
    };
}

Painter KerbTexture()
{
    return [](int x, int y, int size) {
        const RwRGBA colour = y < size / 2 ? RwRGBA{210, 36, 30, 255} : RwRGBA{236, 236, 236, 255};
        return Shifted(colour, 5 * Noise(x, y, 2));
    };
}

Painter WallTexture()
{
    return [](int x, int y, int size) {
        if (y >= size / 4 && y < size * 3 / 8) return Shifted(RwRGBA{40, 90, 200, 255}, 6 * Noise(x, y, 3));
        // Halving the coordinates gives each block of 2 by 2 texels the same noise, a coarser
        // grain.
        return Shifted(kWallColour, 9 * Noise(x / 2, y / 2, 4));
    };
}

Painter GrassTexture()
{
    return [](int x, int y, int) { return Shifted(kGrassColour, 14 * Noise(x, y, 5) + 6 * Noise(x / 4, y / 4, 6)); };
}

Painter TubeTexture()
{
    return [](int x, int y, int size) {
        // A row of lamps along the vault, between concrete panels.
        if (y >= size * 7 / 16 && y < size * 9 / 16) {
            // At size 64 the lamps are 16 texels long with gaps of 16.
            const bool lamp = x % (size / 2) < size / 4;
            return lamp ? RwRGBA{255, 236, 170, 255} : RwRGBA{70, 70, 76, 255};
        }
        if (x % (size / 2) == 0 || y % (size / 2) == 0) return RwRGBA{96, 96, 104, 255};
        return Shifted(RwRGBA{150, 150, 158, 255}, 8 * Noise(x / 2, y / 2, 8));
    };
}

Painter BoostTexture()
{
    return [](int x, int y, int size) {
        // Chevrons pointing along the road (texture v runs forward).
        const int band = (y + std::abs(x - size / 2)) % (size / 2);
        if (band < size / 8) return Shifted(RwRGBA{255, 150, 20, 255}, 6 * Noise(x, y, 9));
        // The same seed and strength as in RoadTexture, so the asphalt between the chevrons
        // matches the plain road.
        return Shifted(kAsphaltColour, 7 * Noise(x, y, 1));
    };
}

Painter HullTexture(RwRGBA colour)
{
    return [colour](int x, int y, int size) {
        // Panel lines are tested first, so they cut across the stripe. The size must be at least
        // 4, or the remainder would divide by zero.
        if (x % (size / 4) == 0 || y % (size / 4) == 0) return Shifted(colour, -60);
        if (std::abs(x - size / 2) < size / 16) return Shifted(colour, 70);
        return Shifted(colour, 4 * Noise(x, y, 7));
    };
}

}  // namespace demo
