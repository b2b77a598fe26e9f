#pragma once
// Block-compressed DXT1 to DXT5 texture levels decoded to RGBA bytes, for GL
// contexts without S3TC texture compression.
#include <cstdint>

#include "d3d8/D3D8Types.h"

namespace d3d8 {

// Decodes a level of width x height pixels stored as 4 x 4 blocks (rows of
// blocks, each 8 bytes for DXT1, 16 otherwise) into width x height x 4 bytes.
// DXT2 and DXT4 decode as DXT3 and DXT5: their colours stay premultiplied.
void decodeDxt(D3DFORMAT format, const uint8_t* blocks, UINT width, UINT height, uint8_t* rgba);

} // namespace d3d8
