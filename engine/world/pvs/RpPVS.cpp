// Potentially visible sets: the world's table and each sector's share of it,
// the view search that finds the view position's cell, the visibility test,
// and the table's stream forms (format 3 written and read; format 2, whose
// cells travel with the sectors, read only).
#include "RpPVS.h"

#include <cstring>

#include "RpCollision.h"
#include "RpWorldObject.h"
#include "WorldInternal.h"

namespace {

// SectorRead tells the formats apart by this length alone. The bytes are the sector index (4), the
// three grid counts and a reserved byte (4), and a closing word (4) that is written as zero and
// not used on reading.
constexpr RwUInt32 kSectorRecordBytes = 12;
constexpr RwUInt32 kWorldHeadBytes = 16; // format and three header words

// Per-engine state.
struct Globals {
    RpWorld *current; // the world visibility tests ask about
    RwUInt32 unused[2];
    RwUInt32 samplingX, samplingY;
};
Globals gPVS{};
RwInt32 gWorldOffset = -1;
RwInt32 gSectorOffset = -1;

// The offset stays -1 until RpPVSPluginAttach has registered the plugin, so no world may be passed
// here before that.
RpPVSWorldData *WorldData(const RpWorld *world)
{
    return (RpPVSWorldData *)(void *)((RwUInt8 *)world + gWorldOffset);
}

RpPVSSectorData *SectorData(const RpWorldSector *sector)
{
    return (RpPVSSectorData *)(void *)((RwUInt8 *)sector + gSectorOffset);
}

// The callable travels through the engine's untyped data pointer by address, which holds good
// because the walk ends before this function returns.
template <class F> void ForEachSector(RpWorld *world, F f)
{
    RpWorldForEachWorldSector(
        world,
        [](RpWorldSector *sector, void *data) -> RpWorldSector * {
            (*(F *)data)(sector);
            // Returning the sector keeps the walk going; a null would stop it early.
            return sector;
        },
        &f);
}

// Releases a format-2 block the sector still holds.
void FreeOwnBlock(RpPVSSectorData *s)
{
    // A nonzero blockSize marks cells that belong to the sector. With a zero size they point into
    // the world's table, and freeing them here would free part of another allocation.
    if (s->blockSize == 0) return;
    RwFree(s->cells);
    s->cells = nullptr;
    s->blockSize = 0;
}

// Takes the world's table away from it and its sectors.
void DropTable(RpWorld *world, RpPVSWorldData *d)
{
    if (d->table == nullptr) return;
    ForEachSector(world, [](RpWorldSector *sector) {
        RpPVSSectorData *s = SectorData(sector);
        // Sectors holding their own block keep it. WorldRead calls this before ReadBytes has
        // gathered the format-2 blocks, so clearing these pointers would lose the data just read
        // and leak the memory.
        if (s->blockSize == 0) s->cells = nullptr;
    });
    RwFree(d->table);
    d->table = nullptr;
    d->viewCell = nullptr;
    d->viewSector = nullptr;
}

void Count(RpPVSWorldData *d, const RpWorldSector *sector)
{
    ++d->assignedSectors;
    if (RpWorldSectorGetNumVertices(sector) > d->maxSectorVertices) d->maxSectorVertices = RpWorldSectorGetNumVertices(sector);
    if (RpWorldSectorGetNumPolygons(sector) > d->maxSectorPolygons) d->maxSectorPolygons = RpWorldSectorGetNumPolygons(sector);
}

// Three byte counts give at most 255 * 255 * 255 = 16581375 cells, which fits 32 bits. A zero
// along any axis makes the whole count zero.
RwUInt32 CellCount(const RpPVSSectorData *s) { return (RwUInt32)s->nx * s->ny * s->nz; }

// A cell index along one axis, kept inside the sector's grid.
RwUInt32 Clamp(RwReal x, RwUInt8 n)
{
    // Written as a negated test so that a NaN also lands in cell 0. For n = 4, the inputs -0.2,
    // 3.7 and 4.0 give 0, 3 and 3. n must not be zero, or n - 1u would wrap round; CellLookup
    // checks that first.
    if (!(x > 0.0f)) return 0;
    if (x >= (RwReal)n) return n - 1u;
    return (RwUInt32)x;
}

// The visibility bits of the cell of `sector` that holds `p`; null when the
// sector has no cells in the table.
RwUInt8 *CellLookup(const RpPVSWorldData *d, const RpWorldSector *sector, const RwVector3 &p)
{
    const RpPVSSectorData *s = SectorData(sector);
    // A nonzero blockSize means a format-2 block not yet moved into the table: its cells pointer
    // is at the block's header, not at visibility bits.
    if (s->cells == nullptr || s->blockSize != 0 || CellCount(s) == 0) return nullptr;
    const RwBBox *box = RpWorldSectorGetBBox(sector);
    RwUInt32 ix = 0, iy = 0, iz = 0;
    // In this format cells have a fixed size in world units, counted from the box's lower corner.
    // A sector without polygons uses its first cell wherever the point is.
    if (d->format == rpPVSFORMATWORDS) {
        if (RpWorldSectorGetNumPolygons(sector) > 0) {
            ix = Clamp((p.x - box->inf.x) * d->cellsPerUnit, s->nx);
            iy = Clamp((p.y - box->inf.y) * d->cellsPerUnit, s->ny);
            iz = Clamp((p.z - box->inf.z) * d->cellsPerUnit, s->nz);
        }
        // Cells run along x first, then y, then z. In a grid with nx = 4 and ny = 3, cell (1, 2,
        // 1) has index 1 + 4 * 2 + 12 * 1 = 21; with two words per cell its bits start 21 * 2 * 4
        // = 168 bytes in.
        return s->cells + (size_t)(ix + s->nx * iy + s->nx * s->ny * iz) * d->wordsPerCell * 4;
    }
    // In this format the grid is stretched over the sector's box instead. With n = 4 and a side
    // from 0 to 200, a point at 150 falls in cell 4 / 200 * 150 = 3. A side of no length gives
    // cell 0 rather than a division by zero.
    auto axis = [](RwUInt8 n, RwReal lo, RwReal hi, RwReal at) {
        return Clamp(hi > lo ? (RwReal)n / (hi - lo) * (at - lo) : 0.0f, n);
    };
    ix = axis(s->nx, box->inf.x, box->sup.x, p.x);
    iy = axis(s->ny, box->inf.y, box->sup.y, p.y);
    iz = axis(s->nz, box->inf.z, box->sup.z, p.z);
    return s->cells + (size_t)(ix + s->nx * iy + s->nx * s->ny * iz) * d->bytesPerCell;
}

// The view search: the first sector visited whose box holds the point
// (both bounds inclusive) gives the view cell.
RpWorldSector *ViewSearch(RpCollisionQuery *query, RpWorldSector *sector, void *data)
{
    auto *d = (RpPVSWorldData *)data;
    d->viewSector = sector;
    const RwBBox *b = RpWorldSectorGetBBox(sector);
    const RwVector3 &p = query->t.point;
    // Handing the sector back asks for the next candidate; the null at the end stops the search at
    // the first match.
    if (p.x < b->inf.x || p.y < b->inf.y || p.z < b->inf.z || p.x > b->sup.x || p.y > b->sup.y || p.z > b->sup.z)
        return sector;
    // This is null when the sector has no cells, and RpPVSWorldSectorIsVisible then answers TRUE
    // for every sector.
    d->viewCell = CellLookup(d, sector, p);
    return nullptr;
}

void *WorldConstruct(void *world, RwInt32 offset, RwInt32)
{
    auto *d = (RpPVSWorldData *)(void *)((RwUInt8 *)world + offset);
    std::memset((void *)d, 0, sizeof *d);
    d->format = rpPVSFORMATWORDS;
    d->cellsPerUnit = 1.0f;
    return world;
}

void *WorldDestruct(void *world, RwInt32, RwInt32)
{
    RpPVSWorldData *d = WorldData((RpWorld *)world);
    d->culling = 0;
    // The sectors are gone already: only the table is left to free.
    if (d->table != nullptr) RwFree(d->table);
    d->table = nullptr;
    d->viewCell = nullptr;
    gPVS.current = nullptr;
    return world;
}

// The index of -1 lies outside any cell's bits, so Bit reports a sector that was never given a
// number as visible.
void *SectorConstruct(void *sector, RwInt32 offset, RwInt32)
{
    *(RpPVSSectorData *)(void *)((RwUInt8 *)sector + offset) = RpPVSSectorData{-1, 1, 1, 1, 0, nullptr, 0};
    return sector;
}

// Only a block the sector owns is freed here. Cells inside the world's table are just forgotten,
// since the world frees the table itself.
void *SectorDestruct(void *sector, RwInt32, RwInt32)
{
    RpPVSSectorData *s = SectorData((RpWorldSector *)sector);
    FreeOwnBlock(s);
    s->sectorIndex = -1;
    s->cells = nullptr;
    return sector;
}

bool Skip(RwStream *stream, uint64_t bytes) { return bytes == 0 || RwStreamSkip(stream, (RwUInt32)bytes) != nullptr; }

// Format 3: the header and the table, then each sector in turn takes its
// cells from the table; a sector whose cells would run past the table's end
// (and every later one) gets none.
bool ReadWords(RwStream *stream, RwUInt32 left, RpWorld *world, RpPVSWorldData *d)
{
    // These twelve bytes follow the format word: the total of cells, the words per cell and the
    // cells per world unit.
    RwUInt8 b[12];
    if (left < sizeof b || RwStreamRead(stream, b, sizeof b) != sizeof b) return false;
    left -= (RwUInt32)sizeof b;
    const uint64_t bytes = (uint64_t)rpLE32(b) * rpLE32(b + 4) * 4;
    if (bytes > left) return false;
    d->format = rpPVSFORMATWORDS;
    d->totalCells = rpLE32(b);
    d->wordsPerCell = rpLE32(b + 4);
    d->cellsPerUnit = rpLEReal(b + 8);
    if (bytes > 0) {
        d->table = (RwUInt8 *)RwMalloc((size_t)bytes);
        if (d->table == nullptr) {
            rpWorldReport(E_RW_NOMEM);
            return false;
        }
        // The table is loaded as 32-bit integers because Bit tests it a whole word at a time.
        if (!RwStreamReadInt32(stream, (RwInt32 *)(void *)d->table, (RwUInt32)bytes)) {
            RwFree(d->table);
            d->table = nullptr;
            return false;
        }
    }
    RwUInt8 *end = d->table + bytes;
    // For an empty table this is null, so the walk below gives no sector any cells.
    d->running = d->table;
    ForEachSector(world, [d, end](RpWorldSector *sector) {
        RpPVSSectorData *s = SectorData(sector);
        // A block left from a format-2 sector record has to go before cells is pointed at the
        // table, because blockSize must be zero for table cells.
        FreeOwnBlock(s);
        const uint64_t n = (uint64_t)CellCount(s) * d->wordsPerCell * 4;
        // A sector's place in the table is known only from the sizes of those before it, so one
        // that does not fit leaves the later places unknown. With 100 bytes and sectors needing
        // 40, 80 and 20, the first takes bytes 0 to 39, the second finds only 60 left, and the
        // third gets nothing although 20 would fit. The null in running carries that state
        // forward.
        if (d->running == nullptr || n > (uint64_t)(end - d->running)) {
            s->cells = nullptr;
            d->running = nullptr;
            return;
        }
        s->cells = d->running;
        d->running += n;
        Count(d, sector);
    });
    d->running = nullptr;
    // Whatever the chunk holds after the table is passed over, leaving the stream at the chunk's
    // end.
    return Skip(stream, left - bytes);
}

// Format 2: every sector brought its own block; the blocks move into one
// table in sector order. There must be a block for every sector, each at
// least the stated block size, each grid fitting its block.
bool ReadBytes(RwStream *stream, RwUInt32 left, RpWorld *world, RpPVSWorldData *d)
{
    RwUInt8 b[12];
    if (left < sizeof b || RwStreamRead(stream, b, sizeof b) != sizeof b) return false;
    left -= (RwUInt32)sizeof b;
    const RwUInt32 blocks = rpLE32(b), cellBytes = rpLE32(b + 4), blockSize = rpLE32(b + 8);
    RwUInt32 sectors = 0;
    bool fits = blockSize >= rpPVSSECTORBLOCKHEADER;
    // This first pass only checks. Nothing is moved until every sector has passed, so a refusal
    // leaves each sector owning its block, to be freed later by FreeOwnBlock.
    ForEachSector(world, [&](RpWorldSector *sector) {
        const RpPVSSectorData *s = SectorData(sector);
        ++sectors;
        // The first test keeps the later copy inside the sector's block, and also turns down a
        // sector with no block, whose size is 0. The second keeps each cell inside its slot: a 2
        // by 2 by 2 grid of 16-byte cells needs 128 bytes after the header.
        fits = fits && s->blockSize >= blockSize &&
               rpPVSSECTORBLOCKHEADER + (uint64_t)CellCount(s) * cellBytes <= blockSize;
    });
    // More blocks than sectors are accepted, but fewer are not. The table is sized by the sectors
    // counted here, not by the file's number.
    if (!fits || blocks < sectors) return false;
    d->table = (RwUInt8 *)RwMalloc((size_t)sectors * blockSize);
    if (d->table == nullptr) {
        rpWorldReport(E_RW_NOMEM);
        return false;
    }
    d->format = rpPVSFORMATBYTES;
    d->sectorBlockCount = blocks;
    d->bytesPerCell = cellBytes;
    d->sectorBlockSize = blockSize;
    d->running = d->table;
    ForEachSector(world, [d, blockSize](RpWorldSector *sector) {
        RpPVSSectorData *s = SectorData(sector);
        // The copy must come before FreeOwnBlock, which releases the source, clears cells and
        // zeroes blockSize. Only then can cells point into the table, past the header that was
        // copied along with it.
        std::memcpy(d->running, s->cells, blockSize);
        FreeOwnBlock(s);
        s->cells = d->running + rpPVSSECTORBLOCKHEADER;
        d->running += blockSize;
        Count(d, sector);
    });
    d->running = nullptr;
    return Skip(stream, left);
}

// The sectors' own data must be read before this, since both readers use the grids that SectorRead
// stored.
RwStream *WorldRead(RwStream *stream, RwInt32 length, void *object, RwInt32, RwInt32)
{
    auto *world = (RpWorld *)object;
    RpPVSWorldData *d = WorldData(world);
    gPVS.current = world;
    // A world may be read into more than once, so the old table and the sector pointers into it go
    // first.
    DropTable(world, d);
    d->assignedSectors = 0;
    RwUInt32 format = 0;
    if (length < 4 || RwStreamRead(stream, &format, 4) != 4) {
        rpWorldReport(E_RW_READ);
        return nullptr;
    }
    RwMemNative32(&format, 4);
    const RwUInt32 left = (RwUInt32)length - 4;
    bool ok;
    if (format == rpPVSFORMATWORDS) {
        ok = ReadWords(stream, left, world, d);
    } else if (format == rpPVSFORMATBYTES) {
        ok = ReadBytes(stream, left, world, d);
    } else {
        // An unknown format is not an error: held blocks are freed, the chunk is skipped and the
        // world is left without a table, so all its sectors count as visible.
        ForEachSector(world, [](RpWorldSector *sector) { FreeOwnBlock(SectorData(sector)); });
        d->format = rpPVSFORMATNONE;
        ok = Skip(stream, left);
    }
    if (!ok) {
        rpWorldReport(E_RW_READ);
        return nullptr;
    }
    return stream;
}

// WorldSize and SectorSize both rest on this test, so a world's table and its sectors' records are
// sized together or not at all. A table gathered from format 2 is not written.
bool Writable(const RpPVSWorldData *d) { return d->table != nullptr && d->format == rpPVSFORMATWORDS; }

RwStream *WorldWrite(RwStream *stream, RwInt32, const void *object, RwInt32, RwInt32)
{
    const RpPVSWorldData *d = WorldData((const RpWorld *)object);
    // The format word comes first, then the three fields in the order ReadWords takes them back.
    RwUInt8 b[kWorldHeadBytes];
    rpPutLE32(b, d->format);
    rpPutLE32(b + 4, d->totalCells);
    rpPutLE32(b + 8, d->wordsPerCell);
    rpPutLEReal(b + 12, d->cellsPerUnit);
    if (!RwStreamWrite(stream, b, kWorldHeadBytes) ||
        !RwStreamWriteInt32(stream, (const RwInt32 *)(const void *)d->table, d->totalCells * d->wordsPerCell * 4))
        return nullptr;
    return stream;
}

// The size must match what WorldWrite puts out: 10 cells of 2 words give 16 + 10 * 2 * 4 = 96
// bytes.
RwInt32 WorldSize(const void *object, RwInt32, RwInt32)
{
    const RpPVSWorldData *d = WorldData((const RpWorld *)object);
    return Writable(d) ? (RwInt32)(kWorldHeadBytes + d->totalCells * d->wordsPerCell * 4) : 0;
}

RwStream *SectorRead(RwStream *stream, RwInt32 length, void *object, RwInt32, RwInt32)
{
    RpPVSSectorData *s = SectorData((RpWorldSector *)object);
    // Reading into a sector that already holds a block would otherwise leak it when the record is
    // overwritten below.
    FreeOwnBlock(s);
    s->cells = nullptr;
    if (length == (RwInt32)kSectorRecordBytes) {
        RwUInt8 b[kSectorRecordBytes];
        if (RwStreamRead(stream, b, kSectorRecordBytes) != kSectorRecordBytes) {
            rpWorldReport(E_RW_READ);
            return nullptr;
        }
        *s = RpPVSSectorData{rpLEInt32(b), b[4], b[5], b[6], b[7], nullptr, 0};
        return stream;
    }
    // A format-2 block, held until the world's data is read.
    if (length < rpPVSSECTORBLOCKHEADER) {
        rpWorldReport(E_RW_READ);
        return nullptr;
    }
    // The chunk's length is the file's word: nothing is set aside for more
    // than the stream still holds.
    if (!rpCanSupply(stream, (uint64_t)length)) return nullptr;
    // On success the sector owns this block through its nonzero blockSize. Its cells pointer stays
    // at the header until ReadBytes moves the block into the table.
    auto *block = (RwUInt8 *)RwMalloc((size_t)length);
    if (block == nullptr) {
        rpWorldReport(E_RW_NOMEM);
        return nullptr;
    }
    if (RwStreamRead(stream, block, (RwUInt32)length) != (RwUInt32)length) {
        RwFree(block);
        rpWorldReport(E_RW_READ);
        return nullptr;
    }
    *s = RpPVSSectorData{rpLEInt32(block), block[4], block[5], block[6], 0, block, (RwUInt32)length};
    return stream;
}

// Only the index and the grid are written. The place of the cells is not stored, because ReadWords
// works it out again by adding up the grids in sector order.
RwStream *SectorWrite(RwStream *stream, RwInt32, const void *object, RwInt32, RwInt32)
{
    const RpPVSSectorData *s = SectorData((const RpWorldSector *)object);
    RwUInt8 b[kSectorRecordBytes];
    rpPutLE32(b, (RwUInt32)s->sectorIndex);
    b[4] = s->nx;
    b[5] = s->ny;
    b[6] = s->nz;
    b[7] = s->reserved;
    rpPutLE32(b + 8, 0);
    return RwStreamWrite(stream, b, kSectorRecordBytes) ? stream : nullptr;
}

RwInt32 SectorSize(const void *object, RwInt32, RwInt32)
{
    const RpWorld *world = RpWorldSectorGetWorld((const RpWorldSector *)object);
    return world != nullptr && Writable(WorldData(world)) ? (RwInt32)kSectorRecordBytes : 0;
}

// The caller must make sure that viewCell is not null. An index outside the cell's bits, -1
// included, counts as visible, so missing data never hides a sector.
bool Bit(const RpPVSWorldData *d, RwInt32 index)
{
    if (d->format == rpPVSFORMATWORDS) {
        if (index < 0 || (uint64_t)index >= (uint64_t)d->wordsPerCell * 32) return true;
        RwUInt32 word;
        // Index 37 is bit 5 of word 1, found 4 bytes into the cell. The copy avoids reading a word
        // through a byte pointer.
        std::memcpy(&word, d->viewCell + 4 * (size_t)(index >> 5), 4);
        return (word >> (index & 31)) & 1;
    }
    if (index < 0 || (uint64_t)index >= (uint64_t)d->bytesPerCell * 8) return true;
    // The same index 37 is bit 5 of byte 4 here.
    return (d->viewCell[index >> 3] >> (index & 7)) & 1;
}

void ReportNull()
{
    RwError e{rwID_PVSPLUGIN, RwErrorCode(E_RW_NULLP)};
    RwErrorSet(&e);
}

}  // namespace

RwBool RpPVSPluginAttach(void)
{
    gPVS = Globals{nullptr, {0, 0}, 128, 128};
    gWorldOffset = RpWorldRegisterPlugin((RwInt32)sizeof(RpPVSWorldData), rwID_PVSPLUGIN, WorldConstruct,
                                         WorldDestruct, nullptr);
    // The stream functions are registered only once the offset is known, since they reach their
    // data through it.
    if (gWorldOffset < 0 || RpWorldRegisterPluginStream(rwID_PVSPLUGIN, WorldRead, WorldWrite, WorldSize) < 0)
        return FALSE;
    gSectorOffset = RpWorldSectorRegisterPlugin((RwInt32)sizeof(RpPVSSectorData), rwID_PVSPLUGIN, SectorConstruct,
                                                SectorDestruct, nullptr);
    if (gSectorOffset < 0 || RpWorldSectorRegisterPluginStream(rwID_PVSPLUGIN, SectorRead, SectorWrite, SectorSize) < 0)
        return FALSE;
    return TRUE;
}

RwBool RpPVSWorldHasData(RpWorld *world)
{
    // Asking also makes this the world that later visibility tests use.
    gPVS.current = world;
    return WorldData(world)->table != nullptr;
}

void RpPVSEnableCulling(RpWorld *world)
{
    RpPVSWorldData *d = WorldData(world);
    // Without a table, or with culling already on, nothing changes, and the current world stays as
    // it was.
    if (d->table == nullptr || d->culling) return;
    d->culling = 1;
    gPVS.current = world;
}

void RpPVSDisableCulling(RpWorld *world)
{
    RpPVSWorldData *d = WorldData(world);
    if (!d->culling) return;
    d->culling = 0;
    // With no current world, RpPVSWorldSectorIsVisible answers TRUE until another call names one.
    // The culling flag itself plays no part in that test.
    gPVS.current = nullptr;
}

RpWorld *RpPVSSetViewPosition(RpWorld *world, const RwVector3 *position)
{
    gPVS.current = world;
    RpPVSWorldData *d = WorldData(world);
    // viewCell is null whenever there is no table, so every sector of this world is then visible.
    if (d->table == nullptr) return world;
    RpCollisionQuery query{};
    query.t.point = *position;
    query.type = rpCOLLISIONQUERYPOINT;
    RpCollisionWorldForEachSectorIntersection(world, &query, ViewSearch, d);
    return world;
}

RwBool RpPVSWorldSectorIsVisible(const RpWorldSector *sector)
{
    if (gPVS.current == nullptr) return TRUE; // no world to ask
    const RpPVSWorldData *d = WorldData(gPVS.current);
    if (d->viewCell == nullptr) return TRUE;
    // The bits come from the cell the viewer is in, and the index from the sector being asked
    // about.
    return Bit(d, SectorData(sector)->sectorIndex) ? TRUE : FALSE;
}

// One visible sector is enough, and the walk stops there. An atomic that lies in no sector is
// reported as not visible.
RwBool RpPVSAtomicVisible(RpAtomic *atomic)
{
    RwBool visible = FALSE;
    RpAtomicForEachWorldSector(
        atomic,
        [](RpWorldSector *sector, void *data) -> RpWorldSector * {
            if (!RpPVSWorldSectorIsVisible(sector)) return sector;
            *(RwBool *)data = TRUE;
            return nullptr;
        },
        &visible);
    return visible;
}

RpWorld *RpPVSDestroy(RpWorld *world)
{
    RpPVSWorldData *d = WorldData(world);
    if (d->culling) RpPVSDisableCulling(world);
    DropTable(world, d);
    gPVS.current = nullptr;
    return world;
}

RpWorld *RpPVSWorldSetTag(RpWorld *world, RwUInt32 tag)
{
    if (world == nullptr) {
        ReportNull();
        return nullptr;
    }
    WorldData(world)->tag = tag;
    return world;
}

RwUInt32 RpPVSWorldGetTag(const RpWorld *world)
{
    if (world == nullptr) {
        ReportNull();
        return 0;
    }
    return WorldData(world)->tag;
}

void RpPVSWorldGetAndResetCounters(RpWorld *world, RwUInt32 *first, RwUInt32 *second)
{
    gPVS.current = world;
    RpPVSWorldData *d = WorldData(world);
    *first = d->counters[0];
    *second = d->counters[1];
    d->counters[0] = d->counters[1] = 0;
}

// The sampling pair belongs to the engine as a whole, not to a world. It is only stored here and
// handed back, and attaching the plugin sets both values to 128.
RwBool RpPVSSetSampling(RwUInt32 x, RwUInt32 y)
{
    gPVS.samplingX = x;
    gPVS.samplingY = y;
    return TRUE;
}

RwBool RpPVSGetSampling(RwUInt32 *x, RwUInt32 *y)
{
    *x = gPVS.samplingX;
    *y = gPVS.samplingY;
    return TRUE;
}
