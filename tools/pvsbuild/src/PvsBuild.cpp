/*
 * Lays a visibility bit table into the PVS plugin's data of a world and its sectors. A first pass
 * sizes each sector's grid and adds up the cells, so that one block can hold them all. A second
 * pass gives each sector its start in that block and asks the caller's callback about each pair of
 * cell and target. The world's own record is filled in last.
 */
#include "PvsBuild.h"

#include <cmath>
#include <cstring>

namespace {

RpPVSWorldData *WorldData(RpWorld *world)
{
    return (RpPVSWorldData *)(void *)((RwUInt8 *)world + RpWorldGetPluginOffset(rwID_PVSPLUGIN));
}

RpPVSSectorData *SectorData(RpWorldSector *sector)
{
    return (RpPVSSectorData *)(void *)((RwUInt8 *)sector + RpWorldSectorGetPluginOffset(rwID_PVSPLUGIN));
}

RwUInt8 Cells(RwReal extent, RwReal cellsPerUnit)
{
    const RwReal n = std::ceil(extent * cellsPerUnit);
    // A flat sector still gets one cell, and the count has to fit a byte: 10.5 units at 0.5 cells
    // a unit give 5.25, so 6.
    return n < 1 ? 1 : n > 255 ? 255 : (RwUInt8)n;
}

}  // namespace

std::vector<RpWorldSector *> PvsBuildSectors(RpWorld *world)
{
    std::vector<RpWorldSector *> sectors;
    RpWorldForEachWorldSector(
        world,
        [](RpWorldSector *sector, void *data) {
            ((std::vector<RpWorldSector *> *)data)->push_back(sector);
            // A null return would end the walk early.
            return sector;
        },
        &sectors);
    return sectors;
}

bool PvsBuildTable(RpWorld *world, RwReal cellsPerUnit, const PvsBuildVisible &visible)
{
    RpPVSDestroy(world);
    const std::vector<RpWorldSector *> sectors = PvsBuildSectors(world);
    // One bit per sector, rounded up to whole 32-bit words: 33 sectors take 2.
    const RwUInt32 words = ((RwUInt32)sectors.size() + 31) / 32;
    RwUInt32 total = 0;
    for (RpWorldSector *sector : sectors) {
        const RwBBox *box = RpWorldSectorGetBBox(sector);
        RpPVSSectorData *s = SectorData(sector);
        s->nx = Cells(box->sup.x - box->inf.x, cellsPerUnit);
        s->ny = Cells(box->sup.y - box->inf.y, cellsPerUnit);
        s->nz = Cells(box->sup.z - box->inf.z, cellsPerUnit);
        total += (RwUInt32)s->nx * s->ny * s->nz;
    }
    const size_t bytes = (size_t)total * words * 4;
    auto *table = (RwUInt8 *)RwMalloc(bytes);
    if (table == nullptr) return false;
    std::memset(table, 0, bytes);
    RwUInt32 *cell = (RwUInt32 *)(void *)table;
    for (RwInt32 i = 0; i < (RwInt32)sectors.size(); ++i) {
        RpPVSSectorData *s = SectorData(sectors[i]);
        s->sectorIndex = i;
        s->cells = (RwUInt8 *)cell;
        // x runs fastest, then y, then z, and cell carries on from one sector to the next. Target
        // 37 is bit 5 of word 1.
        for (RwUInt32 z = 0; z < s->nz; ++z)
            for (RwUInt32 y = 0; y < s->ny; ++y)
                for (RwUInt32 x = 0; x < s->nx; ++x, cell += words)
                    for (RwInt32 target = 0; target < (RwInt32)sectors.size(); ++target)
                        if (visible(PvsBuildCell{i, x, y, z}, target)) cell[target >> 5] |= 1u << (target & 31);
    }
    RpPVSWorldData *d = WorldData(world);
    d->format = rpPVSFORMATWORDS;
    d->totalCells = total;
    d->wordsPerCell = words;
    d->cellsPerUnit = cellsPerUnit;
    d->table = table;
    return true;
}
