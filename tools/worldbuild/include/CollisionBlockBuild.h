#pragma once
// Gives world sectors the compact collision block a sector's stream data may
// carry: an implicit tree of up to 128 three-byte nodes (node 1 the root,
// node i's children 2i and 2i + 1) whose polygons are runs of the sector's
// polygon array, so the sector's polygons are reordered node by node.
//
// A branch splits at the coordinate of one of the sector's first 256
// vertices; polygons wholly below the split go to child 2i, those wholly
// above it to 2i + 1, and those touching it (at most 31) stay at the branch,
// so that a walk finds every polygon a primitive touches.
#include "rpworld.h"

// False, with the sector unchanged, when its polygons do not fit the format
// (more than 383 of them, or too many in one node).
bool WorldBuildSectorCollisionBlock(RpWorldSector *sector);
// Every atomic sector with polygons; false when one of them could not take a block.
bool WorldBuildCollisionBlocks(RpWorld *world);
