#pragma once
// A visibility table laid into a world in memory (the world needs the PVS
// plugin attached); RpWorldStreamWrite then stores it. The caller says what
// each cell sees: nothing here computes visibility.
//
// Sectors are numbered in the order RpWorldForEachWorldSector visits them.
// A sector's grid has ceil(extent * cellsPerUnit) cells along each axis,
// from 1 to 255.
#include <functional>
#include <vector>

#include "RpPVS.h"

struct PvsBuildCell {
    RwInt32 sector; // the index of the sector the cell belongs to
    RwUInt32 x, y, z;
};

// Whether `target` (a sector index) can be seen from the cell.
using PvsBuildVisible = std::function<bool(const PvsBuildCell &cell, RwInt32 target)>;

// Replaces the world's table with a format-3 one; false without memory.
bool PvsBuildTable(RpWorld *world, RwReal cellsPerUnit, const PvsBuildVisible &visible);

// The world's atomic sectors by index.
std::vector<RpWorldSector *> PvsBuildSectors(RpWorld *world);
