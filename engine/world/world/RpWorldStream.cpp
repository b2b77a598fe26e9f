// The binary world stream: the world chunk (0xB) with its material list and a
// tree of plane-sector (0xA) and atomic-sector (0x9) chunks. A world read from
// a stream is one block: the world, its sectors, every array they hold and,
// as far as the room set aside for them goes, their stored meshes.
#include <algorithm>
#include <bit>
#include <cstring>

#include "RecordLanes.h"
#include "RpWorldObject.h"
#include "WorldInternal.h"
#include "WorldTree.h"

namespace {

// Reads and writes a binary world as a recursive walk of its sector tree. RpWorldReadFromStream
// turns the announced totals into one block, then ReadChild leads into the plane and atomic sector
// readers, which carve their memory from that block through a shared cursor. What they may still
// take is kept in a ReadContext that gRead points at while the materials and the tree are read.
// Writing runs the other way: CountTree gathers the totals, the size functions supply the chunk
// lengths, and WriteSector descends the tree. A change of layout has to be made in the decoder,
// the writer and the size functions together.
constexpr RwUInt32 kWorldStructSize = 52;
constexpr RwUInt32 kSectorHeaderSize = 44;
// Six 32-bit fields: axis, plane value, a kind flag for the left and the right child, then the
// left and right extents.
constexpr RwUInt32 kPlaneStructSize = 24;
constexpr RwUInt32 kWidePolygonVersion = 0x304; // polygons take 8 bytes from here on
constexpr size_t kAlign = 8;
// Least stream bytes of a plane-sector and an atomic-sector chunk.
constexpr uint64_t kLeastPlaneChunk = 2 * rwCHUNKHEADERSIZE + kPlaneStructSize;
// The third header belongs to the plugin data chunk that follows a sector's struct. Plane sectors
// are read without one, so they count two.
constexpr uint64_t kLeastSectorChunk = 3 * rwCHUNKHEADERSIZE + kSectorHeaderSize;

// What a world read may still take of its block: the struct's totals.
struct ReadContext {
    RpWorld *world;
    // One past the last byte of the block, the limit Take checks against.
    RwUInt8 *end;
    RwUInt32 format;
    RwInt32 sets;
    // Budgets counted down by Spend as the tree is read. They start at the struct's totals, and
    // going below zero fails the read.
    int64_t polygons, vertices, planes, sectors, collision;
    // A separate allocation with one slot for each announced sector. The sectors budget is spent
    // before a slot is used, so the index stays inside it.
    RpWorldSector **constructed; // sectors whose plugin data was constructed
    RwInt32 numConstructed;
    // Plane sectors open above the current one; it goes up only around the reading of a plane's
    // children.
    RwInt32 depth;
    RwBBox box; // of the sectors read so far, grown in the order a walk of the tree takes them
    // Points at the caller's cursor, so that mesh headers and sector arrays advance the same
    // position.
    RwUInt8 **cursor;
    int64_t meshRoom; // what the sectors' mesh headers may still take of the block
};
// Null when no tree is being read, which is how the sector readers and rpWorldReadTakeMesh know to
// refuse.
ReadContext *gRead = nullptr;

// The next `bytes` of the block, aligned; records are cleared, arrays are
// left for the read to fill.
RwUInt8 *Take(RwUInt8 **cursor, size_t bytes, bool clear = false)
{
    auto at = (uintptr_t)*cursor;
    // Rounds up to the next multiple of 8: an address of 13 becomes 20, and masking gives 16,
    // while 16 stays 16.
    at = (at + kAlign - 1) & ~(uintptr_t)(kAlign - 1);
    auto *p = (RwUInt8 *)at;
    // The first test matters because aligning can step past the end, and the subtraction would
    // then wrap to a huge size. On failure the cursor is left where it was.
    if (p > gRead->end || bytes > (size_t)(gRead->end - p)) return nullptr;
    *cursor = p + bytes;
    if (clear) std::memset(p, 0, bytes);
    return p;
}

bool Spend(int64_t &budget, int64_t amount)
{
    // The amount is taken off even when it does not fit, so an overdrawn budget stays negative.
    // That is harmless because the whole world read fails with it. Spending exactly what is left
    // succeeds.
    budget -= amount;
    if (budget >= 0) return true;
    rpWorldReport(E_RW_READ);
    return false;
}

void DecodeWorld(const RwUInt8 *b, RpWorldChunkInfo *info)
{
    // Fields are picked out one by one as little-endian values, so neither the host's byte order
    // nor its struct padding matters.
    info->rootIsWorldSector = rpLEInt32(b);
    info->invWorldOrigin = RwVector3{rpLEReal(b + 4), rpLEReal(b + 8), rpLEReal(b + 12)};
    info->surfaceProps = RwSurfaceProperties{rpLEReal(b + 16), rpLEReal(b + 20), rpLEReal(b + 24)};
    info->numPolygons = rpLEInt32(b + 28);
    info->numVertices = rpLEInt32(b + 32);
    info->numPlaneSectors = rpLEInt32(b + 36);
    info->numWorldSectors = rpLEInt32(b + 40);
    info->colSectorSize = rpLEInt32(b + 44);
    info->format = rpLEInt32(b + 48);
}

void DecodeSector(const RwUInt8 *b, RpWorldSectorChunkInfo *info)
{
    // The counts are still full 32-bit values here; RpWorldSectorReadFromStream checks their range
    // before they are narrowed.
    info->matListWindowBase = rpLEInt32(b);
    info->numPolygons = rpLEInt32(b + 4);
    info->numVertices = rpLEInt32(b + 8);
    info->inf = RwVector3{rpLEReal(b + 12), rpLEReal(b + 16), rpLEReal(b + 20)};
    info->sup = RwVector3{rpLEReal(b + 24), rpLEReal(b + 28), rpLEReal(b + 32)};
    info->collSectorPresent = rpLEInt32(b + 36);
    info->unused = rpLEInt32(b + 40);
}

RpSector *ReadChild(RwStream *stream, RpWorld *world, RwUInt8 **cursor, RwUInt32 format, bool atomic)
{
    // The kind of child comes from a flag in the parent's struct, not from the chunk met, so a
    // chunk of the other kind does not satisfy the search.
    if (!rpFindChunk(stream, atomic ? rwID_ATOMICSECT : rwID_PLANESECT, nullptr)) return nullptr;
    return atomic ? (RpSector *)RpWorldSectorReadFromStream(stream, world, cursor, format)
                  : (RpSector *)RpPlaneSectorReadFromStream(stream, world, cursor, format);
}

// Undoes a read that failed before the world's own plugin data was made.
void DiscardBlock(RpWorld *world, const ReadContext &ctx)
{
    // Only sectors whose plugin data was constructed are listed. One that failed earlier owns
    // nothing outside the block, and neither do plane sectors.
    for (RwInt32 i = 0; i < ctx.numConstructed; ++i) {
        RpWorldSector *s = ctx.constructed[i];
        RwPluginRegistryDeInitObject(RpWorldSectorGetPluginRegistry(), s);
        if (s->mesh != nullptr) RpMeshHeaderDestroy(s->mesh);
    }
    RpMaterialListDeinitialize(&world->matList);
    // Comes after the mesh headers are destroyed, because a header lying inside the block is
    // recognised through the module's list, and before the free, so that the list does not keep a
    // dead world.
    RpWorldModuleRemoveWorld(world);
    RwFree(world);
}

struct Totals {
    RwInt32 polygons = 0, vertices = 0, planes = 0, sectors = 0, collision = 0;
};

void CountTree(const RpSector *s, Totals &t)
{
    if (s == nullptr) return;
    if (rpSectorIsPlane(s)) {
        const auto *p = (const RpPlaneSector *)s;
        ++t.planes;
        CountTree(p->leftSubTree, t);
        CountTree(p->rightSubTree, t);
    } else if (s->type == rpWORLDSECTORATOMIC) {
        const auto *w = (const RpWorldSector *)s;
        ++t.sectors;
        t.polygons += w->numPolygons;
        t.vertices += w->numVertices;
        // Rounds up to whole 32-bit words, 13 bytes to 16, exactly as the sector reader does
        // before it spends the collision total. If the two differed, a written world could fail to
        // read back.
        t.collision += (RpWorldSectorCollisionBlockGetSize(w->colSectorRoot) + 3) & ~3;
    }
}

RwUInt32 SectorChunkSize(const RpSector *s, const RpWorld *world, RwUInt32 flags)
{
    return rpSectorIsPlane(s) ? RpPlaneSectorStreamGetSize((const RpPlaneSector *)s, world, flags)
                              : RpWorldSectorStreamGetSize((const RpWorldSector *)s, world, flags);
}

const void *WriteSector(const RpSector *s, RwStream *stream, const RpWorld *world, RwUInt32 flags)
{
    return rpSectorIsPlane(s) ? (const void *)RpPlaneSectorStreamWrite((const RpPlaneSector *)s, stream, world, flags)
                              : (const void *)RpWorldSectorStreamWrite((const RpWorldSector *)s, stream, world, flags);
}

bool WriteZeros(RwStream *stream, RwUInt32 bytes)
{
    static const RwUInt8 zeros[256] = {};
    while (bytes > 0) {
        // Goes out in pieces of at most 256 bytes: 600 bytes become 256, 256 and 88.
        const RwUInt32 n = bytes < sizeof zeros ? bytes : (RwUInt32)sizeof zeros;
        if (!RwStreamWrite(stream, zeros, n)) return false;
        bytes -= n;
    }
    return true;
}

}  // namespace

void *rpWorldReadTakeMesh(const void *owner, size_t bytes)
{
    // Only a world on the module's list: its headers are the ones destroy keeps.
    if (gRead == nullptr || rpWorldBlockHolding(owner) != gRead->world) return nullptr;
    // Aligning may pass over up to kAlign - 1 bytes.
    const int64_t charge = (int64_t)bytes + (int64_t)kAlign;
    // Meshes are held to their own share, so a large one cannot eat the bytes that sectors still
    // to come were promised. A request for 100 bytes is charged 108. Null here means only that the
    // header does not go into the block.
    if (gRead->meshRoom < charge) return nullptr;
    gRead->meshRoom -= charge;
    return Take(gRead->cursor, bytes);
}

RpWorld *RpWorldReadFromStream(RwStream *stream)
{
    RwUInt32 length = 0;
    // The stream must already stand inside the world chunk, as the struct is looked for at once.
    if (!rpFindChunk(stream, rwID_STRUCT, &length)) return nullptr;
    RwUInt8 b[kWorldStructSize];
    if (!rpReadStructBody(stream, length, b, kWorldStructSize)) return nullptr;
    RpWorldChunkInfo info;
    DecodeWorld(b, &info);
    const RwUInt32 format = (RwUInt32)info.format;
    const RwInt32 sets = RpFormatNumTexCoordSets(format);
    // Counts are checked against what the stream can hold before the block is
    // allocated: a sector keeps at most two texture-coordinate sets, and each
    // sector's collision block takes 384 stream bytes at most.
    const uint64_t v = (uint64_t)info.numVertices, p = (uint64_t)info.numPolygons;
    const uint64_t planes = (uint64_t)info.numPlaneSectors, sectors = (uint64_t)info.numWorldSectors;
    // The sign tests come first: a negative count has become a huge unsigned value above, and this
    // order refuses it before the sums use it. With counts below 2^31 the 64-bit sums cannot
    // overflow. Polygons are reckoned at 4 bytes, the narrower of the two stream forms.
    if (info.numVertices < 0 || info.numPolygons < 0 || info.numPlaneSectors < 0 || info.numWorldSectors < 1 ||
        info.colSectorSize < 0 || sets > rpMAXTEXCOORDSETS ||
        (uint64_t)info.colSectorSize > rpWORLDSECTORCOLLISIONBLOCKSIZE * sectors ||
        !rpCanSupply(stream, 12 * v + 4 * p + kLeastPlaneChunk * planes + kLeastSectorChunk * sectors)) {
        rpWorldReport(E_RW_READ);
        return nullptr;
    }
    // Polygons count 8 bytes here even if the stream holds 4, as they are widened on reading. With
    // two coordinate sets, 1000 vertices need 12000 + 16000 bytes before normals and colours. The
    // last term pays for alignment: one step for a plane and eight for a sector, which makes at
    // most four takes outside its mesh.
    uint64_t size = (uint64_t)RpWorldGetPluginRegistry()->sizeOfStruct + sizeof(RpPlaneSector) * planes +
                    (uint64_t)RpWorldSectorGetPluginRegistry()->sizeOfStruct * sectors + 12 * v + 8 * v * (uint64_t)sets +
                    8 * p + (uint64_t)info.colSectorSize + kAlign * (planes + 8 * sectors + 1);
    if (format & rpWORLDNORMALS) size += 4 * v;
    if (format & rpWORLDPRELIT) size += 4 * v;
    // Room for the sectors' stored meshes: a header with two meshes each and
    // a list of three indices a polygon; meshes that need more take their own.
    const uint64_t meshRoom =
        (sizeof(RpMeshHeader) + 2 * sizeof(RpMeshEntry) + kAlign) * sectors + 3 * sizeof(RxVertexIndex) * p;
    // For 2 sectors and 100 polygons this is two headers with four mesh entries, 300 indices and
    // two alignment steps, matching the kAlign that rpWorldReadTakeMesh adds to a charge.
    size += meshRoom;
    // The size is handed to the module as 32 bits, so a larger block could not be recorded.
    if (size > UINT32_MAX) {
        rpWorldReport(E_RW_NOMEM);
        return nullptr;
    }
    auto *world = (RpWorld *)RwMalloc((size_t)size);
    auto **constructed = (RpWorldSector **)RwMalloc(sizeof(RpWorldSector *) * (size_t)sectors);
    // Either allocation may have succeeded alone, so each is freed by its own test.
    if (world == nullptr || constructed == nullptr) {
        if (world) RwFree(world);
        if (constructed) RwFree(constructed);
        rpWorldReport(E_RW_NOMEM);
        return nullptr;
    }
    // Clears the world record with its plugin space only. The rest of the block is cleared or
    // filled piece by piece as it is taken.
    std::memset(world, 0, (size_t)RpWorldGetPluginRegistry()->sizeOfStruct);
    // Only the low byte of the format becomes object flags. The number of coordinate sets lies
    // higher up and is kept in numTexCoordSets.
    world->object = RwObject{rpWORLD, 0, (RwUInt8)(format & 0xFF), rpWORLDSINGLEMALLOC, nullptr};
    world->renderOrder = rpWORLDRENDERBACK2FRONT;
    world->surfaceProps = info.surfaceProps;
    // The stream holds the origin negated; RpWorldStreamWrite negates it again.
    world->worldOrigin = RwVector3{-info.invWorldOrigin.x, -info.invWorldOrigin.y, -info.invWorldOrigin.z};
    world->numTexCoordSets = sets;
    world->rootSector = nullptr;
    world->pipeline = nullptr;
    RpMaterialListInitialize(&world->matList);
    RwLinkListInitialize(&world->clumpList);
    world->currentClumpLink = &world->clumpList.link;
    RwLinkListInitialize(&world->lightList);
    RwLinkListInitialize(&world->directionalLightList);
    // Must come before the tree is read, since rpWorldReadTakeMesh serves only owners whose block
    // the module can find.
    RpWorldModuleAddWorld(world, (RwUInt32)size);

    RwUInt8 *cursor = (RwUInt8 *)world + RpWorldGetPluginRegistry()->sizeOfStruct;
    ReadContext ctx{world, (RwUInt8 *)world + size, format, sets, (int64_t)p, (int64_t)v, (int64_t)planes,
                    (int64_t)sectors, info.colSectorSize, constructed, 0, 0, RwBBox{}, &cursor, (int64_t)meshRoom};
    // Saved and put back, so a world read started from within this one would not lose the outer
    // context.
    ReadContext *outer = gRead;
    gRead = &ctx;
    // Materials come before the tree in the stream, and the sector reader needs their number to
    // check polygon material indices.
    bool ok = RwStreamFindChunk(stream, rwID_MATLIST, nullptr, nullptr) &&
              RpMaterialListReadFromStream(stream, &world->matList) != nullptr;
    if (ok) {
        world->rootSector = ReadChild(stream, world, &cursor, format, info.rootIsWorldSector != 0);
        ok = world->rootSector != nullptr;
    }
    // The context is a local, so the pointer is restored on success and failure alike before
    // anything else runs.
    gRead = outer;
    // Uses the list of constructed sectors, so that list is freed only afterwards. RpWorldDestroy
    // is not used yet because the world's own plugin data has not been constructed.
    if (!ok) DiscardBlock(world, ctx);
    RwFree(constructed);
    if (!ok) return nullptr;
    world->numClumpsInWorld = 0;
    // The world struct carries no box, so it is the union of the sector boxes gathered on the way.
    world->boundingBox = ctx.box;
    RpWorldSetSectorRenderCallBack(world, nullptr);
    RwPluginRegistryInitObject(RpWorldGetPluginRegistry(), world);
    RwUInt32 &owner = rpRenderOwnerPending(rpRENDEROWNERWORLD);
    // Cleared first so that an owner left by an earlier object is not taken for this one. A
    // nonzero value after the plugin chunks names the plugin whose rights callback is invoked.
    owner = 0;
    if (!RwPluginRegistryReadDataChunks(RpWorldGetPluginRegistry(), stream, world)) {
        RpWorldDestroy(world);
        return nullptr;
    }
    if (owner != 0) RwPluginRegistryInvokeRenderOwnerCallBack(RpWorldGetPluginRegistry(), owner, world);
    return world;
}

RpPlaneSector *RpPlaneSectorReadFromStream(RwStream *stream, RpWorld *world, RwUInt8 **cursor, RwUInt32 format)
{
    // The budgets and the end of the block live in the context, so this works only as part of
    // reading that same world.
    if (gRead == nullptr || gRead->world != world) return nullptr;
    RwUInt32 length = 0;
    if (!rpFindChunk(stream, rwID_STRUCT, &length)) return nullptr;
    RwUInt8 b[kPlaneStructSize];
    if (!rpReadStructBody(stream, length, b, kPlaneStructSize)) return nullptr;
    const RwInt32 axis = rpLEInt32(b);
    // The walks keep pending sectors on a fixed stack, and index vectors by the axis.
    if (gRead->depth >= rpWORLDMAXDEPTH || (axis != 0 && axis != 4 && axis != 8) || !Spend(gRead->planes, 1)) {
        rpWorldReport(E_RW_READ);
        return nullptr;
    }
    // Cleared, so rightSubTree is still null for the final test if the left child fails and the
    // right one is not tried.
    auto *plane = (RpPlaneSector *)(void *)Take(cursor, sizeof(RpPlaneSector), true);
    if (plane == nullptr) {
        rpWorldReport(E_RW_READ);
        return nullptr;
    }
    // An axis of 0 or more is also what marks the record as a plane for rpSectorIsPlane.
    plane->type = axis;
    plane->value = rpLEReal(b + 4);
    if (format & rpWORLDFORMATEXTENTS) {
        plane->leftValue = rpLEReal(b + 16);
        plane->rightValue = rpLEReal(b + 20);
    } else {
        // Without extents in the stream both halves are taken to end exactly at the plane.
        plane->leftValue = plane->rightValue = plane->value;
    }
    ++gRead->depth;
    // Left is read before right because that is their order in the stream. A failed child makes
    // this plane fail too, and so on up to the root, where the whole block is discarded.
    plane->leftSubTree = ReadChild(stream, world, cursor, format, rpLEInt32(b + 8) != 0);
    if (plane->leftSubTree != nullptr) plane->rightSubTree = ReadChild(stream, world, cursor, format, rpLEInt32(b + 12) != 0);
    --gRead->depth;
    return plane->leftSubTree != nullptr && plane->rightSubTree != nullptr ? plane : nullptr;
}

RpWorldSector *RpWorldSectorReadFromStream(RwStream *stream, RpWorld *world, RwUInt8 **cursor, RwUInt32 format)
{
    if (gRead == nullptr || gRead->world != world) return nullptr;
    RwUInt32 length = 0, version = 0;
    if (!rpFindChunk(stream, rwID_STRUCT, &length, &version)) return nullptr;
    RwUInt8 b[kSectorHeaderSize];
    // Only the header is read here, because the vertex, polygon and collision data follow inside
    // the same struct. The length test also keeps the later subtraction from wrapping.
    if (length < kSectorHeaderSize || RwStreamRead(stream, b, kSectorHeaderSize) != kSectorHeaderSize) {
        rpWorldReport(E_RW_READ);
        return nullptr;
    }
    RpWorldSectorChunkInfo info;
    DecodeSector(b, &info);
    const bool wide = version >= kWidePolygonVersion;
    const RwUInt32 V = (RwUInt32)info.numVertices, P = (RwUInt32)info.numPolygons;
    // With 100 vertices, 50 wide polygons and one coordinate set this is 1200 + 800 + 400 = 2400
    // bytes; colours would add 400. Negative counts have become huge here and fail the 16-bit test
    // below.
    uint64_t arrays = 12 * (uint64_t)V + 8 * (uint64_t)V * (uint64_t)gRead->sets + (wide ? 8 : 4) * (uint64_t)P;
    if (format & rpWORLDNORMALS) arrays += 4 * (uint64_t)V;
    if (format & rpWORLDPRELIT) arrays += 4 * (uint64_t)V;
    if (info.collSectorPresent) arrays += rpWORLDSECTORCOLLISIONBLOCKSIZE;
    // The counts are kept as 16 bits, must fit the struct, and may not take
    // more of the block than the world's totals announced.
    if ((RwUInt32)info.matListWindowBase > 0xFFFF || V > 0xFFFF || P > 0xFFFF || arrays > length - kSectorHeaderSize ||
        !Spend(gRead->sectors, 1) || !Spend(gRead->vertices, V) || !Spend(gRead->polygons, P)) {
        rpWorldReport(E_RW_READ);
        return nullptr;
    }
    auto *sector = (RpWorldSector *)(void *)Take(cursor, (size_t)RpWorldSectorGetPluginRegistry()->sizeOfStruct, true);
    bool ok = sector != nullptr;
    if (ok) {
        sector->type = rpWORLDSECTORATOMIC;
        // RwBBox takes sup before inf, the reverse of the stream's order.
        sector->boundingBox = RwBBox{info.sup, info.inf};
        // The first sector read (none is constructed yet) starts the world's box.
        if (gRead->numConstructed == 0) RwBBoxInitialize(&gRead->box, &info.inf);
        else RwBBoxAddPoint(&gRead->box, &info.inf);
        RwBBoxAddPoint(&gRead->box, &info.sup);
        sector->matListWindowBase = (RwUInt16)info.matListWindowBase;
        sector->numPolygons = (RwUInt16)P;
        sector->numVertices = (RwUInt16)V;
        // Zeroed memory is not an empty list: the heads must link to themselves before anything
        // walks or adds to them.
        RwLinkListInitialize(&sector->collAtomicsInWorldSector);
        RwLinkListInitialize(&sector->noCollAtomicsInWorldSector);
        RwLinkListInitialize(&sector->lightsInWorldSector);
    }
    if (ok && V > 0) {
        // The vertex arrays follow one another in the stream as they are kept,
        // each of whole 32-bit elements: they are read in one piece.
        const size_t v = V, normals = format & rpWORLDNORMALS ? 4 * v : 0, prelit = format & rpWORLDPRELIT ? 4 * v : 0;
        // For 10 vertices with normals, colours and two sets: 120 + 40 + 40 + 160 = 360 bytes,
        // with normals at 120, colours at 160 and the sets at 200 and 280.
        const size_t bytes = 12 * v + normals + prelit + 8 * v * (size_t)gRead->sets;
        RwUInt8 *at = Take(cursor, bytes);
        ok = at != nullptr && RwStreamRead(stream, at, (RwUInt32)bytes) == bytes;
        if (ok) {
            sector->vertices = (RwVector3 *)(void *)at;
            // Floats are converted in place. Normals and colours are made of single bytes and need
            // no conversion.
            RwMemFloat32ToReal(at, 12 * V);
            at += 12 * v;
            if (normals) sector->normals = (RpVertexNormal *)(void *)at;
            at += normals;
            if (prelit) sector->preLitLum = (RwRGBA *)(void *)at;
            at += prelit;
            for (RwInt32 s = 0; s < gRead->sets; ++s, at += 8 * v) {
                sector->texCoords[s] = (RwTexCoords *)(void *)at;
                RwMemFloat32ToReal(at, 8 * V);
            }
        }
    }
    if (ok && P > 0) {
        sector->polygons = (RpSectorPolygon *)(void *)Take(cursor, 8 * (size_t)P);
        ok = sector->polygons != nullptr;
        // Every corner must name a vertex of the sector and every material an
        // entry of the world's table: each run is checked as soon as it is read.
        constexpr RwUInt32 kRun = 512;
        static constexpr RwUInt16 kNoBias[4] = {0, 0, 0, 0};
        // Highest value met in each of a polygon's four 16-bit fields: the material index first,
        // then the three corners.
        RwUInt16 highest[4] = {0, 0, 0, 0};
        for (RwUInt32 first = 0; ok && first < P; first += kRun) {
            // 1200 polygons are handled as runs of 512, 512 and 176.
            const RwUInt32 n = std::min(kRun, P - first);
            auto *run = (RwUInt8 *)(void *)(sector->polygons + first);
            RwUInt16 top[4];
            if (wide) {
                const RwUInt8 *from = nullptr;
                // On a little-endian host the records can be copied straight from the stream's
                // memory. When null comes back, or on other hosts, the run is read into its final
                // place and put in native order there.
                if constexpr (std::endian::native == std::endian::little) from = RwStreamTakeInPlace(stream, 8 * n);
                if (from == nullptr) {
                    ok = RwStreamRead(stream, run, 8 * n) == 8 * n;
                    if (ok) RwMemNative16(run, 8 * n);
                    from = run;
                }
                rpCopyRecords(from, run, ok ? n : 0, false, kNoBias, top);
            } else {
                RwUInt8 q[4 * kRun];
                // The older form has four bytes a polygon, material then corners, which are
                // widened to 16 bits each. The copy after it has the same source and target and
                // serves to find the highest values.
                ok = RwStreamRead(stream, q, 4 * n) == 4 * n;
                auto *polygons = (RpSectorPolygon *)(void *)run;
                for (RwUInt32 i = 0; ok && i < n; ++i)
                    polygons[i] = RpSectorPolygon{q[4 * i], {q[4 * i + 1], q[4 * i + 2], q[4 * i + 3]}};
                rpCopyRecords(run, run, ok ? n : 0, false, kNoBias, top);
            }
            for (int k = 0; k < 4; ++k) highest[k] = std::max(highest[k], top[k]);
        }
        // With 100 vertices a highest corner of 99 passes and 100 fails. A window base of 3 with a
        // highest material of 2 needs at least 6 materials in the world's list.
        ok = ok && std::max({highest[1], highest[2], highest[3]}) < V &&
             sector->matListWindowBase + highest[0] < (RwUInt32)gRead->world->matList.numMaterials;
    }
    if (ok && info.collSectorPresent) {
        RwUInt8 block[rpWORLDSECTORCOLLISIONBLOCKSIZE];
        // The stream holds the block at full size, but only the part in use is kept.
        ok = RwStreamRead(stream, block, sizeof block) == sizeof block;
        if (ok) {
            const RwInt32 used = RpWorldSectorCollisionBlockGetSize(block);
            const RwInt32 rounded = (used + 3) & ~3;
            // Taken cleared, so the bytes between the used size and the rounded one are zero.
            sector->colSectorRoot = ok && Spend(gRead->collision, rounded) ? Take(cursor, (size_t)rounded, true) : nullptr;
            ok = sector->colSectorRoot != nullptr;
            if (ok) std::memcpy(sector->colSectorRoot, block, (size_t)used);
        }
    }
    // A struct longer than its arrays is skipped to its end, so that the plugin data chunk comes
    // next.
    if (ok && length - kSectorHeaderSize > arrays) ok = RwStreamSkip(stream, (RwUInt32)(length - kSectorHeaderSize - arrays));
    if (!ok) {
        rpWorldReport(E_RW_READ);
        return nullptr;
    }
    RwPluginRegistryInitObject(RpWorldSectorGetPluginRegistry(), sector);
    // Listed right after construction and before the plugin chunks are read, so that a failure
    // from here on still has this sector's plugin data taken down by DiscardBlock.
    if (gRead->constructed != nullptr) gRead->constructed[gRead->numConstructed++] = sector;
    RwUInt32 &owner = rpRenderOwnerPending(rpRENDEROWNERSECTOR);
    owner = 0;
    if (!RwPluginRegistryReadDataChunks(RpWorldSectorGetPluginRegistry(), stream, sector)) return nullptr;
    if (owner != 0) RwPluginRegistryInvokeRenderOwnerCallBack(RpWorldSectorGetPluginRegistry(), owner, sector);
    // A sector whose stream held no meshes has them built while it is in cache.
    return rpWorldBuildSectorMesh(world, sector) != nullptr ? sector : nullptr;
}

RwUInt32 RpWorldSectorStreamGetStructSize(const RpWorldSector *sector, const RpWorld *world, RwUInt32 flags)
{
    const RwUInt32 v = sector->numVertices;
    // Polygons are written in the 8-byte form. The terms must match what RpWorldSectorStreamWrite
    // puts out: 100 vertices, 50 polygons and one set give 44 + 1200 + 800 + 400 = 2444.
    RwUInt32 size = kSectorHeaderSize + 12 * v + 8 * v * (RwUInt32)world->numTexCoordSets + 8 * (RwUInt32)sector->numPolygons;
    if (flags & rpWORLDNORMALS) size += 4 * v;
    if (flags & rpWORLDPRELIT) size += 4 * v;
    if (sector->colSectorRoot != nullptr) size += rpWORLDSECTORCOLLISIONBLOCKSIZE;
    return size;
}

RwUInt32 RpWorldSectorStreamGetSize(const RpWorldSector *sector, const RpWorld *world, RwUInt32 flags)
{
    // The two headers are those of the struct and the plugin data. The sector chunk's own header
    // is left out, as a chunk length does not include it, and is added by the parent.
    return RpWorldSectorStreamGetStructSize(sector, world, flags) + 2 * rwCHUNKHEADERSIZE +
           (RwUInt32)RwPluginRegistryGetStreamSize(RpWorldSectorGetPluginRegistry(), sector);
}

RwUInt32 RpPlaneSectorStreamGetSize(const RpPlaneSector *sector, const RpWorld *world, RwUInt32 flags)
{
    // 60 is the 24-byte struct with its 12-byte header, plus a 12-byte header for each of the two
    // children.
    return 60 + SectorChunkSize(sector->leftSubTree, world, flags) + SectorChunkSize(sector->rightSubTree, world, flags);
}

RwUInt32 RpWorldStreamGetSize(const RpWorld *world)
{
    // 88 is the 52-byte struct and three 12-byte headers: struct, material list and root sector.
    // The header added at the end is that of the plugin data.
    return 88 + RpMaterialListStreamGetSize(&world->matList) + SectorChunkSize(world->rootSector, world, world->object.flags) +
           (RwUInt32)RwPluginRegistryGetStreamSize(RpWorldGetPluginRegistry(), world) + rwCHUNKHEADERSIZE;
}

const RpWorld *RpWorldStreamWrite(const RpWorld *world, RwStream *stream)
{
    Totals t;
    // The totals stand in the struct ahead of the tree, so the tree is walked once before anything
    // is written.
    CountTree(world->rootSector, t);
    const RwUInt32 flags = world->object.flags;
    RwUInt8 b[kWorldStructSize];
    rpPutLE32(b, world->rootSector->type < 0 ? 1 : 0);
    rpPutLEReal(b + 4, -world->worldOrigin.x);
    rpPutLEReal(b + 8, -world->worldOrigin.y);
    rpPutLEReal(b + 12, -world->worldOrigin.z);
    rpPutLEReal(b + 16, world->surfaceProps.ambient);
    rpPutLEReal(b + 20, world->surfaceProps.specular);
    rpPutLEReal(b + 24, world->surfaceProps.diffuse);
    rpPutLE32(b + 28, (RwUInt32)t.polygons);
    rpPutLE32(b + 32, (RwUInt32)t.vertices);
    rpPutLE32(b + 36, (RwUInt32)t.planes);
    rpPutLE32(b + 40, (RwUInt32)t.sectors);
    rpPutLE32(b + 44, (RwUInt32)t.collision);
    // The number of coordinate sets goes in from bit 16 up: two sets add 0x20000. The extents flag
    // is set because plane sectors are written with both extents.
    rpPutLE32(b + 48, flags | rpWORLDFORMATEXTENTS | (RwUInt32)world->numTexCoordSets << 16);
    // The order is the one the reader expects: struct, materials, tree, plugin data. The first
    // failure ends the chain and leaves what was already written in the stream.
    if (!rpWriteHeader(stream, rwID_WORLD, RpWorldStreamGetSize(world)) ||
        !rpWriteHeader(stream, rwID_STRUCT, kWorldStructSize) || !RwStreamWrite(stream, b, kWorldStructSize) ||
        !RpMaterialListStreamWrite(&world->matList, stream) || !WriteSector(world->rootSector, stream, world, flags) ||
        !RwPluginRegistryWriteDataChunks(RpWorldGetPluginRegistry(), stream, world))
        return nullptr;
    return world;
}

const RpPlaneSector *RpPlaneSectorStreamWrite(const RpPlaneSector *sector, RwStream *stream, const RpWorld *world,
                                              RwUInt32 flags)
{
    RwUInt8 b[kPlaneStructSize];
    rpPutLE32(b, (RwUInt32)sector->type);
    rpPutLEReal(b + 4, sector->value);
    // Atomic sectors have a negative type, so 1 tells the reader to look for an atomic sector
    // chunk. Both children must exist.
    rpPutLE32(b + 8, sector->leftSubTree->type < 0 ? 1 : 0);
    rpPutLE32(b + 12, sector->rightSubTree->type < 0 ? 1 : 0);
    rpPutLEReal(b + 16, sector->leftValue);
    rpPutLEReal(b + 20, sector->rightValue);
    if (!rpWriteHeader(stream, rwID_PLANESECT, RpPlaneSectorStreamGetSize(sector, world, flags)) ||
        !rpWriteHeader(stream, rwID_STRUCT, kPlaneStructSize) || !RwStreamWrite(stream, b, kPlaneStructSize) ||
        !WriteSector(sector->leftSubTree, stream, world, flags) || !WriteSector(sector->rightSubTree, stream, world, flags))
        return nullptr;
    return sector;
}

const RpWorldSector *RpWorldSectorStreamWrite(const RpWorldSector *sector, RwStream *stream, const RpWorld *world,
                                              RwUInt32 flags)
{
    const RwUInt32 V = sector->numVertices, P = sector->numPolygons;
    RwUInt8 b[kSectorHeaderSize];
    rpPutLE32(b, sector->matListWindowBase);
    rpPutLE32(b + 4, P);
    rpPutLE32(b + 8, V);
    const RwReal corners[6] = {sector->boundingBox.inf.x, sector->boundingBox.inf.y, sector->boundingBox.inf.z,
                               sector->boundingBox.sup.x, sector->boundingBox.sup.y, sector->boundingBox.sup.z};
    // Fills bytes 12 to 35, inf in the first twelve and sup in the rest.
    for (int i = 0; i < 6; ++i) rpPutLEReal(b + 12 + 4 * i, corners[i]);
    rpPutLE32(b + 36, sector->colSectorRoot != nullptr ? 1 : 0);
    rpPutLE32(b + 40, 0);
    if (!rpWriteHeader(stream, rwID_ATOMICSECT, RpWorldSectorStreamGetSize(sector, world, flags)) ||
        !rpWriteHeader(stream, rwID_STRUCT, RpWorldSectorStreamGetStructSize(sector, world, flags)) ||
        !RwStreamWrite(stream, b, kSectorHeaderSize))
        return nullptr;
    // Arrays a sector does not hold are written as zeros, so the sizes stay true.
    auto array = [stream](const void *data, RwUInt32 bytes, bool reals) {
        if (bytes == 0) return true;
        if (data == nullptr) return WriteZeros(stream, bytes);
        // Floats go through the real writer for the stream's byte order; arrays of single bytes
        // are written as they are.
        return reals ? RwStreamWriteReal(stream, (const RwReal *)data, bytes) != nullptr
                     : RwStreamWrite(stream, data, bytes) != nullptr;
    };
    bool ok = array(sector->vertices, 12 * V, true);
    if (ok && (flags & rpWORLDNORMALS)) ok = array(sector->normals, 4 * V, false);
    if (ok && (flags & rpWORLDPRELIT)) ok = array(sector->preLitLum, 4 * V, false);
    // A sector has room for rpMAXTEXCOORDSETS sets only, so any beyond that are written as zeros
    // instead of reading past the array.
    for (RwInt32 s = 0; ok && s < world->numTexCoordSets; ++s)
        ok = array(s < rpMAXTEXCOORDSETS ? sector->texCoords[s] : nullptr, 8 * V, true);
    if (ok && P > 0)
        ok = sector->polygons ? RwStreamWriteInt16(stream, (const RwInt16 *)(const void *)sector->polygons, 8 * P) != nullptr
                              : WriteZeros(stream, 8 * P);
    if (ok && sector->colSectorRoot != nullptr) {
        const RwUInt32 used = (RwUInt32)RpWorldSectorCollisionBlockGetSize(sector->colSectorRoot);
        // Padded to the full block that RpWorldSectorStreamGetStructSize counted: 100 used bytes
        // are followed by 284 zeros.
        ok = RwStreamWrite(stream, sector->colSectorRoot, used) && WriteZeros(stream, rpWORLDSECTORCOLLISIONBLOCKSIZE - used);
    }
    if (!ok || !RwPluginRegistryWriteDataChunks(RpWorldSectorGetPluginRegistry(), stream, sector)) return nullptr;
    return sector;
}

RpWorldChunkInfo *RpWorldReadChunkInfo(RwStream *stream, RpWorldChunkInfo *info, RwInt32 *bytesRead)
{
    RwUInt32 length = 0;
    if (!rpFindChunk(stream, rwID_STRUCT, &length)) return nullptr;
    RwUInt8 b[kWorldStructSize];
    if (!rpReadStructBody(stream, length, b, kWorldStructSize)) return nullptr;
    // Only decodes: the counts are not checked here, so a caller must test them before relying on
    // them.
    DecodeWorld(b, info);
    *bytesRead = (RwInt32)(length + rwCHUNKHEADERSIZE);
    return info;
}

RpWorldSectorChunkInfo *RpWorldSectorReadChunkInfo(RwStream *stream, RpWorldSectorChunkInfo *info, RwInt32 *bytesRead)
{
    RwUInt32 length = 0;
    if (!rpFindChunk(stream, rwID_STRUCT, &length)) return nullptr;
    RwUInt8 b[kSectorHeaderSize];
    if (!rpReadStructBody(stream, length, b, kSectorHeaderSize)) return nullptr;
    // The byte count set next covers the whole struct with its header, arrays included, not just
    // the 44 bytes decoded here.
    DecodeSector(b, info);
    *bytesRead = (RwInt32)(length + rwCHUNKHEADERSIZE);
    return info;
}
