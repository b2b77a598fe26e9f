#pragma once
// The bound checks of loaded triangles, sector polygons and bin-mesh indices.
// Triangles and polygons are records of four 16-bit lanes, 8 bytes each; mesh
// indices are stored in 32 bits and kept in 16. A reader takes each run from
// where it lies in a memory stream (or from where it was read) and copies it
// into place while it checks it, in one pass.
#include <cstddef>

#include "rwcore.h"

// Copies `count` records from `from` to `to` (the same place or apart), each
// 32-bit word turned by 16 bits when `turn`, and gives the highest value in
// each lane of the copies, where lane k is taken plus bias[k] (wrapping in 16
// bits, which lets a signed lane be checked as an unsigned one).
void rpCopyRecords(const RwUInt8 *from, RwUInt8 *to, size_t count, bool turn, const RwUInt16 bias[4],
                   RwUInt16 highest[4]);

// Narrows `count` 32-bit indices at `from` into 16 bits at `to`; false when
// one does not fit 16 bits or names no vertex below `vertices`.
bool rpNarrowIndices(const RwUInt8 *from, RwUInt16 *to, size_t count, RwUInt32 vertices);
