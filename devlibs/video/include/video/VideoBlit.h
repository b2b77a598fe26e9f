#pragma once
// Copies of decoded frames into a client surface. A frame arrives with its
// rows bottom-up; the copy writes top-down rows and magnifies by repeating
// pixels and rows with fixed-point steps (fractions of 2^32: source size over
// destination size, all bits set for 1:1). One geometry serves the 16-bit and
// 32-bit copies: a setup and the copies that use it must not interleave with
// another setup.
#include <cstdint>

// Stores the geometry for 16-bit frames: the source row step is in pixels.
// Refused (false, and the copy does nothing) when rows or columns are 0.
bool VideoBlitSetup16(uint32_t rows, uint32_t columns, uint32_t sourceRowStep, uint32_t destPitch, uint32_t xStep,
                      uint32_t yStep);
// Copies one 16-bit frame. The source position counts 16-bit pixels (the
// address divided by 2) and names the first pixel of the last row in memory,
// the image's top row; dest is the first byte of the first destination row.
void VideoBlitRows16(uintptr_t sourcePosition, uint8_t* dest);

// The same for 32-bit frames: the source row step is in bytes.
bool VideoBlitSetup32(uint32_t rows, uint32_t columns, uint32_t sourceRowStep, uint32_t destPitch, uint32_t xStep,
                      uint32_t yStep);
// The source names the first pixel of the last row in memory.
void VideoBlitRows32(const uint8_t* source, uint8_t* dest);

// Copies byteCount / 16 blocks of 16 bytes: the count is cut to a multiple of
// 16, and one below 16 copies nothing.
void VideoCopyBlocks16(void* dest, const void* source, uint32_t byteCount);
