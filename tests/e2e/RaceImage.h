#pragma once
// A screenshot read back for the end-to-end checks: its pixels and the share
// of them near a colour.
#include <png.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "rwcore.h"

namespace e2e {

struct RaceImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;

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

    // The share of the pixels of the rectangle [x0, x1) x [y0, y1) whose
    // channels all lie below `level`.
    double DarkShare(int x0, int y0, int x1, int y1, int level) const
    {
        size_t dark = 0, all = 0;
        for (int y = y0; y < y1 && y < height; ++y)
            for (int x = x0; x < x1 && x < width; ++x, ++all) {
                const uint8_t* p = &rgba[(size_t(y) * size_t(width) + size_t(x)) * 4];
                dark += p[0] < level && p[1] < level && p[2] < level;
            }
        return all ? double(dark) / double(all) : 0;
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
