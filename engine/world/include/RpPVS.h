#pragma once
// Potentially visible sets (plugin 0x106): a world's precomputed table that
// gives, for every cell of every atomic sector, one bit per sector telling
// whether that sector can be seen from the cell. The plugin finds the cell
// of the view position and answers, sector by sector, whether to draw.
#include "RpWorld.h"

#define rwID_PVSPLUGIN 0x106

#define rpPVSFORMATNONE 1 // a table of an unknown format was read and dropped
#define rpPVSFORMATBYTES 2 // read only: bytes per cell, cells stored with the sectors
#define rpPVSFORMATWORDS 3
#define rpPVSSECTORBLOCKHEADER 7 // a format-2 sector block's index and counts

typedef struct RpPVSWorldData {
    RwUInt32 format;
    RwUInt32 totalCells;   // of all sectors (format 3)
    RwUInt32 wordsPerCell; // 32-bit words of visibility bits per cell (format 3)
    RwReal cellsPerUnit;   // a sector's cells per world unit along each axis (format 3)
    RwUInt8 *table;        // null: the world has no PVS data
    RpWorldSector *viewSector;
    RwUInt8 *viewCell; // the visibility bits of the view position's cell
    RwUInt32 reserved;
    RwUInt32 culling;
    RwUInt32 counters[2];
    RwUInt32 assignedSectors; // while a table is handed out to the sectors
    RwUInt8 *running;
    RwUInt32 tag;
    RwInt32 maxSectorVertices;
    RwInt32 maxSectorPolygons;
    RwUInt32 reserved2[2];
    // The format-2 header of this world's table: sector blocks, bytes per
    // cell and bytes per sector block.
    RwUInt32 sectorBlockCount;
    RwUInt32 bytesPerCell;
    RwUInt32 sectorBlockSize;
} RpPVSWorldData;

typedef struct RpPVSSectorData {
    RwInt32 sectorIndex; // the sector's bit in every visibility map
    RwUInt8 nx, ny, nz;  // cells along each axis
    RwUInt8 reserved;
    RwUInt8 *cells; // the sector's first cell
    // Bytes of the format-2 block `cells` holds while the sector owns it
    // (until the world's own data is read); 0 otherwise.
    RwUInt32 blockSize;
} RpPVSSectorData;

RwBool RpPVSPluginAttach(void);
RwBool RpPVSWorldHasData(RpWorld *world);
void RpPVSEnableCulling(RpWorld *world);
void RpPVSDisableCulling(RpWorld *world);
RpWorld *RpPVSSetViewPosition(RpWorld *world, const RwVector3 *position);
RwBool RpPVSWorldSectorIsVisible(const RpWorldSector *sector);
RwBool RpPVSAtomicVisible(RpAtomic *atomic);
RpWorld *RpPVSDestroy(RpWorld *world);
RpWorld *RpPVSWorldSetTag(RpWorld *world, RwUInt32 tag);
RwUInt32 RpPVSWorldGetTag(const RpWorld *world);
void RpPVSWorldGetAndResetCounters(RpWorld *world, RwUInt32 *first, RwUInt32 *second);
RwBool RpPVSSetSampling(RwUInt32 x, RwUInt32 y);
RwBool RpPVSGetSampling(RwUInt32 *x, RwUInt32 *y);
