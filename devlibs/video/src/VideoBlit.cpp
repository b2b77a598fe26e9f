#include "video/VideoBlit.h"

#include <cstring>

namespace {

// The copy geometry of the last setup; rows 0 after a refused one.
struct BlitGeometry {
    uint32_t rows = 0;
    uint32_t columns = 0;
    uint32_t sourceRowStep = 0;  // pixels for 16-bit frames, bytes for 32-bit ones
    uint32_t destPitch = 0;
    uint32_t xStep = 0;
    uint32_t yStep = 0;
};

BlitGeometry gGeometry;

bool setup(uint32_t rows, uint32_t columns, uint32_t sourceRowStep, uint32_t destPitch, uint32_t xStep,
           uint32_t yStep) {
    if (rows == 0 || columns == 0) {
        gGeometry = BlitGeometry{};
        return false;
    }
    gGeometry = BlitGeometry{rows, columns, sourceRowStep, destPitch, xStep, yStep};
    return true;
}

// Adds the step; true when the sum carried out of 32 bits.
inline bool advance(uint32_t& accumulator, uint32_t step) {
    uint32_t before = accumulator;
    accumulator += step;
    return accumulator < before;
}

// One destination row: each source pixel is repeated until the x accumulator
// carries, so the source moves at most one pixel per destination pixel.
template <class Pixel>
void writeRow(const uint8_t* source, uint8_t* dest, uint32_t columns, uint32_t xStep) {
    uint32_t x = 0;
    const uint8_t* s = source;
    for (uint32_t c = 0; c < columns; ++c) {
        std::memcpy(dest + size_t(c) * sizeof(Pixel), s, sizeof(Pixel));
        if (advance(x, xStep)) s += sizeof(Pixel);
    }
}

// Rows go down the destination and up the source (down in memory); a row
// whose y step does not carry repeats the row above it.
template <class Pixel>
void blitRows(const uint8_t* source, uint8_t* dest, size_t sourceRowBytes) {
    const BlitGeometry g = gGeometry;
    if (g.rows == 0) return;
    const size_t rowBytes = size_t(g.columns) * sizeof(Pixel);
    uint32_t y = 0;
    const uint8_t* sourceRow = source;
    uint8_t* destRow = dest;
    writeRow<Pixel>(sourceRow, destRow, g.columns, g.xStep);
    for (uint32_t done = 1; done < g.rows; ++done) {
        uint8_t* next = destRow + g.destPitch;
        if (advance(y, g.yStep)) {
            sourceRow -= sourceRowBytes;
            writeRow<Pixel>(sourceRow, next, g.columns, g.xStep);
        } else {
            std::memcpy(next, destRow, rowBytes);
        }
        destRow = next;
    }
}

} // namespace

bool VideoBlitSetup16(uint32_t rows, uint32_t columns, uint32_t sourceRowStep, uint32_t destPitch, uint32_t xStep,
                      uint32_t yStep) {
    return setup(rows, columns, sourceRowStep, destPitch, xStep, yStep);
}

void VideoBlitRows16(uintptr_t sourcePosition, uint8_t* dest) {
    blitRows<uint16_t>(reinterpret_cast<const uint8_t*>(sourcePosition * 2), dest,
                       size_t(gGeometry.sourceRowStep) * 2);
}

bool VideoBlitSetup32(uint32_t rows, uint32_t columns, uint32_t sourceRowStep, uint32_t destPitch, uint32_t xStep,
                      uint32_t yStep) {
    return setup(rows, columns, sourceRowStep, destPitch, xStep, yStep);
}

void VideoBlitRows32(const uint8_t* source, uint8_t* dest) {
    blitRows<uint32_t>(source, dest, gGeometry.sourceRowStep);
}

void VideoCopyBlocks16(void* dest, const void* source, uint32_t byteCount) {
    if (byteCount < 16) return;
    std::memcpy(dest, source, byteCount & ~uint32_t(15));
}
