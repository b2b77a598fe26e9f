#pragma once
// A screenshot read back for the end-to-end checks: its pixels and the share
// of them near a colour.
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "rwcore.h"

namespace e2e {

// A rectangle of pixels, right and bottom excluded.
struct PixelBox {
    int left = 0, top = 0, right = 0, bottom = 0;
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
};

// The relative luminance of a colour, 0 to 1 (sRGB).
inline double Luminance(const uint8_t* rgb)
{
    double sum = 0;
    const double weights[3] = {0.2126, 0.7152, 0.0722};
    for (int k = 0; k < 3; ++k) {
        const double c = rgb[k] / 255.0;
        sum += weights[k] * (c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4));
    }
    return sum;
}

inline bool Near(const uint8_t* rgb, RwRGBA colour, int tolerance)
{
    return std::abs(rgb[0] - colour.red) <= tolerance && std::abs(rgb[1] - colour.green) <= tolerance &&
           std::abs(rgb[2] - colour.blue) <= tolerance;
}

struct RaceImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;

    const uint8_t* At(int x, int y) const { return &rgba[(size_t(y) * size_t(width) + size_t(x)) * 4]; }

    // The pixels of a box of the 640 x 480 layout of the menus and the race
    // interface, which fills the picture's height and stands centred.
    PixelBox Layout(int left, int top, int right, int bottom) const
    {
        const double scale = height / 480.0, margin = (width - 640 * scale) / 2;
        return {int(margin + left * scale), int(top * scale), int(margin + right * scale), int(bottom * scale)};
    }

    // How many pixels of the box lie near the colour, and the box round them.
    int Count(RwRGBA colour, int tolerance, PixelBox within, PixelBox* bounds = nullptr) const
    {
        int count = 0;
        PixelBox found{within.right, within.bottom, within.left, within.top};
        for (int y = within.top; y < within.bottom; ++y)
            for (int x = within.left; x < within.right; ++x) {
                if (!Near(At(x, y), colour, tolerance)) continue;
                ++count;
                found = {std::min(found.left, x), std::min(found.top, y), std::max(found.right, x + 1),
                         std::max(found.bottom, y + 1)};
            }
        if (bounds) *bounds = found;
        return count;
    }
    PixelBox Whole() const { return {0, 0, width, height}; }

    // The share of pixels whose red, green and blue each lie within
    // `tolerance` of the colour's.
    double Share(RwRGBA colour, int tolerance) const
    {
        if (rgba.empty()) return 0;
        size_t near = 0;
        for (size_t i = 0; i + 3 < rgba.size(); i += 4)
            near += std::abs(rgba[i] - colour.red) <= tolerance && std::abs(rgba[i + 1] - colour.green) <= tolerance &&
                    std::abs(rgba[i + 2] - colour.blue) <= tolerance;
        return double(near) / double(rgba.size() / 4);
    }
};

// Empty when the file is no PNG.
inline RaceImage ReadPng(const std::string& path)
{
    RaceImage image;
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path.c_str())) return image;
    png.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(png));
    if (!png_image_finish_read(&png, nullptr, pixels.data(), 0, nullptr)) return image;
    image.width = int(png.width);
    image.height = int(png.height);
    image.rgba = std::move(pixels);
    return image;
}

}  // namespace e2e
