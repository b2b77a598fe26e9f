#pragma once
// Sizes of the surface formats: bytes per pixel, or 4x4 blocks for DXT.
#include "d3d8/D3D8Types.h"

#include <cstddef>

namespace d3d8 {

bool isCompressed(D3DFORMAT format);
bool isDepthFormat(D3DFORMAT format);
// Bytes per pixel of an uncompressed colour or depth format, 0 when unknown.
UINT bytesPerPixel(D3DFORMAT format);
// Bytes from one row (of pixels or of 4x4 blocks) to the next.
UINT rowPitch(D3DFORMAT format, UINT width);
// Rows of storage: height, or block rows for DXT.
UINT storageRows(D3DFORMAT format, UINT height);
// Offset of pixel (x, y) in a level of that pitch (block-aligned for DXT).
size_t pixelOffset(D3DFORMAT format, UINT pitch, LONG x, LONG y);
// Number of levels of a full mip chain down to 1x1.
UINT fullLevelCount(UINT width, UINT height);
inline UINT levelSize(UINT size, UINT level) {
    UINT s = size >> level;
    return s ? s : 1;
}

} // namespace d3d8
