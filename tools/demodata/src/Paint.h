#pragma once
// The procedural textures: painters of RGBA pixels from texel coordinates,
// with a small noise of their own so that every run paints the same bytes.
#include <cstdint>
#include <functional>
#include <vector>

#include "rwcore.h"

namespace demo {

class DemoEngine;

using Painter = std::function<RwRGBA(int x, int y, int size)>;
constexpr int kTextureSize = 64;

// The square image of the painter as a PNG file.
std::vector<uint8_t> PaintPng(DemoEngine& engine, int size, const Painter& paint);

// A repeatable noise in [-1, 1] for a texel and a seed.
float Noise(int x, int y, uint32_t seed);
// The colour shifted by `amount` on each channel, kept within 0 to 255.
RwRGBA Shifted(RwRGBA colour, float amount);

// Asphalt with a dashed centre line; with `startLine` a checkered band across it.
Painter RoadTexture(bool startLine);
Painter KerbTexture();
Painter WallTexture();
Painter GrassTexture();
// Concrete panels with a row of lamps along the middle of v.
Painter TubeTexture();
// Asphalt with chevrons pointing along v.
Painter BoostTexture();
// A pod's hull: the colour with darker panel lines and a pale stripe.
Painter HullTexture(RwRGBA colour);

}  // namespace demo
