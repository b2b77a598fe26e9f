/*
 * Lets plugins reserve extra bytes at the end of engine objects and attach callbacks that
 * construct, destroy, copy and stream those bytes. Each registry is a doubly linked list in
 * registration order, and an entry's offset is the size the object had before that plugin was
 * added. RwPluginRegistryOpen must run first, and plugins can be added only while no engine is
 * open; after that the object walks just follow the list. On a stream, the plugin data sits in one
 * extension chunk with a sub-chunk per plugin, found again by plugin id.
 */
#include "RwPlugin.h"

#include <cstdint>

#include "RwEngine.h"
#include "RwStream.h"

namespace {

// The pool of registry entries; exists from RwEngineInit to RwEngineTerm.
RwFreeList *gEntryFreeList = nullptr;

// Plugin data is rounded to the pointer size so that the records that follow
// it in an object stay aligned for the pointers they hold.
constexpr RwInt32 kPluginDataAlignment = sizeof(void *);

// These fill in for null callbacks, so the object walks can call without testing. Returning the
// object counts as success.
void *IdentityConstruct(void *object, RwInt32, RwInt32) { return object; }
void *IdentityCopy(void *dst, const void *, RwInt32, RwInt32) { return dst; }

RwPluginRegistryEntry *FindEntry(const RwPluginRegistry *reg, RwUInt32 pluginID)
{
    for (RwPluginRegistryEntry *e = reg->firstRegEntry; e; e = e->nextRegEntry)
        if (e->pluginID == pluginID) return e;
    return nullptr;
}

// Sub-chunk header {plugin id, length, version}, little-endian.
bool WriteSubChunk(RwStream *stream, RwUInt32 id, RwUInt32 length)
{
    return RwStreamWriteChunkHeader(stream, id, length, rwLIBRARYVERSION) != nullptr;
}

// The stream's position where it can tell one (memory and file streams).
bool Tell(RwStream *stream, int64_t &position)
{
    switch (stream->type) {
    case rwSTREAMMEMORY:
        position = stream->Type.memory.position;
        return true;
    case rwSTREAMFILE:
    case rwSTREAMFILENAME:
        position = RwEngineGetFileFunctions()->tell(stream->Type.file.fpFile);
        // A negative position means the file cannot tell, which the caller treats as unknown and
        // not as an error.
        return position >= 0;
    default:
        return false;
    }
}

}  // namespace

RwInt32 RwPluginRegistryAddPlugin(RwPluginRegistry *reg, RwInt32 size, RwUInt32 pluginID,
                                  RwPluginObjectConstructor constructCB,
                                  RwPluginObjectDestructor destructCB, RwPluginObjectCopy copyCB)
{
    if (gEntryFreeList == nullptr) return -1;
    // Object sizes must not change once objects can exist, so registration ends when an engine
    // opens.
    if (RwEngineGetOpenCount() != 0) {
        RwErrorReport(E_RW_PLUGININIT);
        return -1;
    }
    // Adding the same id again returns the first offset; the new size and callbacks are ignored.
    if (RwPluginRegistryEntry *existing = FindEntry(reg, pluginID)) return existing->offset;
    if (size < 0) return -1;
    // With 8-byte pointers, a size of 5 takes up 8 bytes in the object, while the entry keeps 5 as
    // the size passed to callbacks.
    const RwInt32 rounded = (size + kPluginDataAlignment - 1) / kPluginDataAlignment * kPluginDataAlignment;
    const RwInt32 newSize = reg->sizeOfStruct + rounded;
    // A limit of 0 means there is none.
    if (reg->maxSizeOfStruct != 0 && newSize > reg->maxSizeOfStruct) return -1;
    // RwPluginRegistryClose finds the entries by walking this pool, so they are taken from it
    // directly and not through the engine's allocation hook.
    RwPluginRegistryEntry *e = (RwPluginRegistryEntry *)RwFreeListAlloc(gEntryFreeList);
    if (e == nullptr) return -1;
    // The plugin's data starts where the object ended so far, so offsets of earlier plugins do not
    // move.
    e->offset = reg->sizeOfStruct;
    reg->sizeOfStruct = newSize;
    e->size = size;
    e->pluginID = pluginID;
    e->readCB = nullptr;
    e->writeCB = nullptr;
    e->getSizeCB = nullptr;
    e->alwaysCB = nullptr;
    e->rightsCB = nullptr;
    e->constructCB = constructCB ? constructCB : IdentityConstruct;
    e->destructCB = destructCB ? destructCB : IdentityConstruct;
    e->copyCB = copyCB ? copyCB : IdentityCopy;
    e->reserved = nullptr;
    e->nextRegEntry = nullptr;
    e->prevRegEntry = reg->lastRegEntry;
    e->parentRegistry = reg;
    if (reg->lastRegEntry)
        reg->lastRegEntry->nextRegEntry = e;
    else
        reg->firstRegEntry = e;
    reg->lastRegEntry = e;
    return e->offset;
}

RwInt32 RwPluginRegistryGetPluginOffset(const RwPluginRegistry *reg, RwUInt32 pluginID)
{
    const RwPluginRegistryEntry *e = FindEntry(reg, pluginID);
    return e ? e->offset : -1;
}

RwInt32 RwPluginRegistryAddPluginStream(RwPluginRegistry *reg, RwUInt32 pluginID,
                                        RwPluginDataChunkReadCallBack readCB,
                                        RwPluginDataChunkWriteCallBack writeCB,
                                        RwPluginDataChunkGetSizeCallBack getSizeCB)
{
    // The plugin must have been added first; an unknown id gives -1. All three callbacks are
    // replaced, so a null clears the one set before.
    RwPluginRegistryEntry *e = FindEntry(reg, pluginID);
    if (e == nullptr) return -1;
    e->readCB = readCB;
    e->writeCB = writeCB;
    e->getSizeCB = getSizeCB;
    return e->offset;
}

RwInt32 RwPluginRegistryAddStreamAlwaysCallBack(RwPluginRegistry *reg, RwUInt32 pluginID,
                                                RwPluginDataChunkAlwaysCallBack alwaysCB)
{
    RwPluginRegistryEntry *e = FindEntry(reg, pluginID);
    if (e == nullptr) return -1;
    e->alwaysCB = alwaysCB;
    return e->offset;
}

RwInt32 RwPluginRegistryAddRenderOwnerCallBack(RwPluginRegistry *reg, RwUInt32 pluginID,
                                               RwPluginDataChunkRightsCallBack rightsCB)
{
    RwPluginRegistryEntry *e = FindEntry(reg, pluginID);
    if (e == nullptr) return -1;
    e->rightsCB = rightsCB;
    return e->offset;
}

RwBool RwPluginRegistrySetStaticPluginsSize(RwPluginRegistry *reg, RwInt32 size)
{
    // The limit can be set only while no plugin has added bytes. For a 100-byte struct with no
    // earlier limit, a size of 64 sets it to 164.
    if (reg->sizeOfStruct != reg->origSizeOfStruct) return FALSE;
    if (reg->maxSizeOfStruct == 0 || reg->maxSizeOfStruct > size)
        reg->maxSizeOfStruct = reg->sizeOfStruct + size;
    reg->staticAlloc = 1;
    return TRUE;
}

const RwPluginRegistry *RwPluginRegistryInitObject(const RwPluginRegistry *reg, void *object)
{
    for (RwPluginRegistryEntry *e = reg->firstRegEntry; e; e = e->nextRegEntry) {
        if (e->constructCB(object, e->offset, e->size) == nullptr) {
            // Plugins constructed so far are undone in reverse order. The one that failed is not
            // destructed, so its constructor has to clean up after itself.
            for (RwPluginRegistryEntry *d = e->prevRegEntry; d; d = d->prevRegEntry)
                d->destructCB(object, d->offset, d->size);
            return nullptr;
        }
    }
    return reg;
}

const RwPluginRegistry *RwPluginRegistryDeInitObject(const RwPluginRegistry *reg, void *object)
{
    // Destruction runs in reverse, so a plugin can still rely on those registered before it.
    for (RwPluginRegistryEntry *e = reg->lastRegEntry; e; e = e->prevRegEntry)
        e->destructCB(object, e->offset, e->size);
    return reg;
}

const RwPluginRegistry *RwPluginRegistryCopyObject(const RwPluginRegistry *reg, void *dst,
                                                   const void *src)
{
    for (RwPluginRegistryEntry *e = reg->firstRegEntry; e; e = e->nextRegEntry)
        e->copyCB(dst, src, e->offset, e->size);
    return reg;
}

RwInt32 RwPluginRegistryGetStreamSize(const RwPluginRegistry *reg, const void *object)
{
    RwInt32 total = 0;
    for (RwPluginRegistryEntry *e = reg->firstRegEntry; e; e = e->nextRegEntry) {
        if (e->getSizeCB == nullptr) continue;
        const RwInt32 n = e->getSizeCB(object, e->offset, e->size);
        // A plugin that reports zero or less writes nothing, not even a header, so it adds nothing
        // to the total.
        if (n > 0) total += n + rwCHUNKHEADERSIZE;
    }
    return total;
}

const RwPluginRegistry *RwPluginRegistryWriteDataChunks(const RwPluginRegistry *reg,
                                                        RwStream *stream, const void *object)
{
    // The chunk header comes before the data, so the total is needed up front. getSizeCB is asked
    // again while writing and must give the same answer both times.
    const RwInt32 total = RwPluginRegistryGetStreamSize(reg, object);
    if (!RwStreamWriteChunkHeader(stream, rwCHUNKEXTENSION, (RwUInt32)total, rwLIBRARYVERSION))
        return nullptr;
    for (RwPluginRegistryEntry *e = reg->firstRegEntry; e; e = e->nextRegEntry) {
        if (e->getSizeCB == nullptr || e->writeCB == nullptr) continue;
        const RwInt32 n = e->getSizeCB(object, e->offset, e->size);
        if (n <= 0) continue;
        if (!WriteSubChunk(stream, e->pluginID, (RwUInt32)n)) return nullptr;
        // The header already promises n bytes, so the callback must write exactly that many or the
        // reader loses its place.
        if (!e->writeCB(stream, n, object, e->offset, e->size)) return nullptr;
    }
    return reg;
}

const RwPluginRegistry *RwPluginRegistryReadDataChunks(const RwPluginRegistry *reg, RwStream *stream,
                                                       void *object)
{
    RwUInt32 remaining = 0;
    RwUInt32 version = 0;
    if (!RwStreamFindChunk(stream, rwCHUNKEXTENSION, &remaining, &version)) return nullptr;
    while (remaining > 0) {
        RwUInt32 id = 0, length = 0;
        // Fewer bytes than a header cannot hold another sub-chunk. Checking first also keeps the
        // unsigned subtraction below from wrapping round.
        if (remaining < rwCHUNKHEADERSIZE) {
            RwErrorReport(E_RW_READ);
            return nullptr;
        }
        if (!RwStreamReadChunkHeader(stream, &id, &length, nullptr)) return nullptr;
        remaining -= rwCHUNKHEADERSIZE;
        // A sub-chunk may not run past its extension chunk, nor past what a
        // plugin's signed length can say.
        if (length > remaining || length > (RwUInt32)INT32_MAX) {
            RwErrorReport(E_RW_READ);
            return nullptr;
        }
        // Data of an unregistered plugin, or of one without a reader, is skipped, so streams
        // written with other plugins still load.
        RwPluginRegistryEntry *e = FindEntry(reg, id);
        if (e && e->readCB) {
            // A plugin's data is exactly its sub-chunk: where the stream can
            // tell, a read that stopped short (truncated data) or ran over fails.
            int64_t before = 0, after = 0;
            const bool known = Tell(stream, before);
            if (!e->readCB(stream, (RwInt32)length, object, e->offset, e->size)) return nullptr;
            if (known && Tell(stream, after) && after - before != (int64_t)length) {
                RwErrorReport(E_RW_READ);
                return nullptr;
            }
        } else if (!RwStreamSkip(stream, length)) {
            return nullptr;
        }
        // The length was checked against remaining above, so this reaches zero exactly at the end
        // of the chunk: 40 left and a sub-chunk of 24 leave 16.
        remaining -= length;
    }
    // These run after all sub-chunks are read, whether or not the stream held data for the plugin,
    // and any of them can still fail the read.
    for (RwPluginRegistryEntry *e = reg->firstRegEntry; e; e = e->nextRegEntry)
        if (e->alwaysCB && !e->alwaysCB(object, e->offset, e->size)) return nullptr;
    return reg;
}

const RwPluginRegistry *RwPluginRegistrySkipDataChunks(const RwPluginRegistry *reg, RwStream *stream)
{
    // Steps over the sub-chunks one at a time and not in one jump, so a malformed extension is
    // still noticed.
    RwUInt32 remaining = 0;
    if (!RwStreamFindChunk(stream, rwCHUNKEXTENSION, &remaining, nullptr)) return nullptr;
    while (remaining > 0) {
        RwUInt32 length = 0;
        if (remaining < rwCHUNKHEADERSIZE) {
            RwErrorReport(E_RW_READ);
            return nullptr;
        }
        if (!RwStreamReadChunkHeader(stream, nullptr, &length, nullptr)) return nullptr;
        remaining -= rwCHUNKHEADERSIZE;
        // No callback receives this length, so the signed limit used when reading is not needed.
        if (length > remaining) {
            RwErrorReport(E_RW_READ);
            return nullptr;
        }
        if (!RwStreamSkip(stream, length)) return nullptr;
        remaining -= length;
    }
    return reg;
}

const RwPluginRegistry *RwPluginRegistryInvokeRenderOwnerCallBack(const RwPluginRegistry *reg,
                                                                  RwUInt32 pluginID, void *object)
{
    RwPluginRegistryEntry *e = FindEntry(reg, pluginID);
    // Null can mean an unknown plugin, no callback, or a callback that refused; the caller cannot
    // tell which.
    if (e == nullptr || e->rightsCB == nullptr) return nullptr;
    if (!e->rightsCB(object, e->offset, e->size)) return nullptr;
    return reg;
}

RwBool RwPluginRegistryOpen(void)
{
    // Until this succeeds, RwPluginRegistryAddPlugin returns -1.
    gEntryFreeList = RwFreeListCreate(sizeof(RwPluginRegistryEntry), 20, 0);
    return gEntryFreeList != nullptr;
}

namespace {
RwBool ResetEntryRegistry(void *entry, void *)
{
    // A registry with several entries is reset once for each, which does no harm because the
    // result is the same. The entries stay untouched, so the walk can go on. The size limit and
    // staticAlloc are kept.
    RwPluginRegistry *reg = ((RwPluginRegistryEntry *)entry)->parentRegistry;
    reg->sizeOfStruct = reg->origSizeOfStruct;
    reg->firstRegEntry = nullptr;
    reg->lastRegEntry = nullptr;
    return TRUE;
}
}  // namespace

RwBool RwPluginRegistryClose(void)
{
    // A second close, or one without an open, does nothing and succeeds.
    if (gEntryFreeList == nullptr) return TRUE;
    // Every entry in use belongs to a registry: empty that registry. Destroying
    // the free list then gives all entries back at once.
    RwFreeListForEachUsed(gEntryFreeList, ResetEntryRegistry, nullptr);
    RwFreeListDestroy(gEntryFreeList);
    // Clearing the pointer makes later registrations fail until the pool is opened again.
    gEntryFreeList = nullptr;
    return TRUE;
}
