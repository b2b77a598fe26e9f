/*
 * Computes how texture and surface levels are laid out in memory. The pitch, row and offset
 * functions each ask isCompressed first, since DXT data is counted in 4x4 blocks and bytesPerPixel
 * has no size for it. Everything here depends on the arguments alone.
 */
#include "Formats.h"

namespace d3d8 {

bool isCompressed(D3DFORMAT format) {
    return format == D3DFMT_DXT1 || format == D3DFMT_DXT2 || format == D3DFMT_DXT3 || format == D3DFMT_DXT4 ||
           format == D3DFMT_DXT5;
}

bool isDepthFormat(D3DFORMAT format) {
    switch (format) {
    case D3DFMT_D16_LOCKABLE:
    case D3DFMT_D32:
    case D3DFMT_D15S1:
    case D3DFMT_D24S8:
    case D3DFMT_D24X8:
    case D3DFMT_D24X4S4:
    case D3DFMT_D16:
        return true;
    default:
        return false;
    }
}

UINT bytesPerPixel(D3DFORMAT format) {
    switch (format) {
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
    case D3DFMT_D32:
    case D3DFMT_D24S8:
    case D3DFMT_D24X8:
    case D3DFMT_D24X4S4:
        return 4;
    case D3DFMT_R8G8B8:
        return 3;
    case D3DFMT_R5G6B5:
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5:
    case D3DFMT_A4R4G4B4:
    case D3DFMT_D16_LOCKABLE:
    case D3DFMT_D15S1:
    case D3DFMT_D16:
        return 2;
    case D3DFMT_P8:
    case D3DFMT_L8:
        return 1;
    default:
        // DXT formats land here too, so a caller must rule them out before multiplying by this.
        return 0;
    }
}

UINT rowPitch(D3DFORMAT format, UINT width) {
    if (isCompressed(format)) {
        // Rounds up to whole blocks: a DXT1 row 5 pixels wide takes 2 blocks, 16 bytes.
        UINT blocks = (width + 3) / 4;
        return blocks * (format == D3DFMT_DXT1 ? 8 : 16);
    }
    return width * bytesPerPixel(format);
}

UINT storageRows(D3DFORMAT format, UINT height) {
    return isCompressed(format) ? (height + 3) / 4 : height;
}

size_t pixelOffset(D3DFORMAT format, UINT pitch, LONG x, LONG y) {
    // Pixel (5, 6) in DXT1 lies in block (1, 1), at pitch + 8.
    if (isCompressed(format)) return size_t(y / 4) * pitch + size_t(x / 4) * (format == D3DFMT_DXT1 ? 8 : 16);
    return size_t(y) * pitch + size_t(x) * bytesPerPixel(format);
}

UINT fullLevelCount(UINT width, UINT height) {
    UINT levels = 1;
    // Each side stops at 1 while the other keeps halving: 8x2, 4x1, 2x1, 1x1 makes 4 levels.
    while (width > 1 || height > 1) {
        width = width > 1 ? width / 2 : 1;
        height = height > 1 ? height / 2 : 1;
        ++levels;
    }
    return levels;
}

} // namespace d3d8
