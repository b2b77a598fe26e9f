/*
 * Gives files, memory blocks and custom callbacks one interface for reading, writing and skipping
 * bytes, and builds a chunk format on top of it. Each basic operation switches on the stream's
 * type, and the chunk and typed functions go through those operations. A chunk is a 12-byte header
 * of three little-endian words, for type, length and version, followed by its data. Typed writes
 * convert through a small buffer and leave the caller's data alone, while typed reads convert in
 * place. The module must be open before RwStreamOpen, which takes its streams from the module's
 * free list.
 */
#include "RwStream.h"

#include <bit>
#include <cstdio>
#include <cstring>
#include <utility>

#include "RwEngine.h"
#include "RwStreamBounds.h"

namespace {

RwInt32 gStreamOffset = 0;
RwInt32 gStreamOpenCount = 0;

// Returns a reference to the slot in the engine instance, valid once RwStreamModuleOpen has stored
// the offset.
RwFreeList *&StreamFreeList() { return *RWENGINEMODULE(gStreamOffset, RwFreeList *); }

// Memory write streams grow by at least this much.
constexpr RwUInt32 kMemoryGrowth = 512;

RwFileFunctions &Files() { return RWSRCGLOBAL(fileFuncs); }

void PutLE32(RwUInt8 *p, RwUInt32 v)
{
    p[0] = (RwUInt8)v;
    p[1] = (RwUInt8)(v >> 8);
    p[2] = (RwUInt8)(v >> 16);
    p[3] = (RwUInt8)(v >> 24);
}

RwUInt32 GetLE32(const RwUInt8 *p)
{
    // Each byte is widened before the shift, since a top byte of 128 or more shifted by 24 would
    // overflow a signed int. The bytes 1, 2, 0, 0 give 513 on either byte order.
    return (RwUInt32)p[0] | ((RwUInt32)p[1] << 8) | ((RwUInt32)p[2] << 16) | ((RwUInt32)p[3] << 24);
}

// Reads the 12 header bytes; false (error recorded) when fewer arrive.
bool ReadHeader(RwStream *stream, RwUInt32 &type, RwUInt32 &length, RwUInt32 &version)
{
    // A memory stream's header is decoded where it lies, without a copy.
    RwUInt8 bytes[rwCHUNKHEADERSIZE];
    const RwUInt8 *at = RwStreamTakeInPlace(stream, rwCHUNKHEADERSIZE);
    if (at == nullptr) {
        // The copying read serves whatever could not be taken in place, and it is also where a
        // header that comes up short is detected.
        if (RwStreamRead(stream, bytes, rwCHUNKHEADERSIZE) != rwCHUNKHEADERSIZE) {
            RwErrorReport(E_RW_READ);
            return false;
        }
        at = bytes;
    }
    type = GetLE32(at);
    length = GetLE32(at + 4);
    version = GetLE32(at + 8);
    return true;
}

bool VersionAccepted(RwUInt32 version)
{
    // Both ends of the range are accepted.
    return version >= rwLIBRARYOLDESTVERSION && version <= rwLIBRARYVERSION;
}

}  // namespace

void *RwStreamModuleOpen(void *instance, RwInt32 offset, RwInt32 /*size*/)
{
    gStreamOffset = offset;
    RwFreeList *fl = RwFreeListCreate(sizeof(RwStream), 10, 0);
    if (fl == nullptr) return nullptr;
    *(RwFreeList **)(void *)((RwUInt8 *)instance + offset) = fl;
    // Counted only once the free list exists, so a failed open needs no matching close.
    ++gStreamOpenCount;
    return instance;
}

void *RwStreamModuleClose(void *instance, RwInt32 offset, RwInt32 /*size*/)
{
    RwFreeList **fl = (RwFreeList **)(void *)((RwUInt8 *)instance + offset);
    // Destroying the list takes the memory of its streams with it, so streams from RwStreamOpen
    // must be closed before this.
    if (*fl) RwFreeListDestroy(*fl);
    *fl = nullptr;
    --gStreamOpenCount;
    return instance;
}

// Sets up a stream in memory the caller provides. What `data` points to depends on the type: an
// open file handle, a file name, an RwMemory or an RwStreamCustom. `owned` tells RwStreamClose
// whether to return the stream to the free list, so it must be FALSE for a stream that did not
// come from there.
RwStream *RwStreamInitialize(RwStream *stream, RwBool owned, RwStreamType type,
                             RwStreamAccessType access, const void *data)
{
    stream->type = type;
    stream->accessType = access;
    stream->rwOwned = owned;
    switch (type) {
    case rwSTREAMFILE:
        // The handle is used as given and is not closed by RwStreamClose; that stays with whoever
        // opened it.
        stream->Type.file.fpFile = const_cast<void *>(data);
        return stream;
    case rwSTREAMFILENAME: {
        const char *mode = access == rwSTREAMREAD    ? "rb"
                           : access == rwSTREAMWRITE ? "wb"
                           : access == rwSTREAMAPPEND ? "ab"
                                                      : nullptr;
        if (mode == nullptr) {
            RwErrorReport(E_RW_BADACCESS);
            return nullptr;
        }
        stream->Type.file.fpFile = Files().open((const RwChar *)data, mode);
        if (stream->Type.file.fpFile == nullptr) {
            RwErrorReport(E_RW_BADOPEN, (const RwChar *)data);
            return nullptr;
        }
        return stream;
    }
    case rwSTREAMMEMORY: {
        RwStreamMemory &m = stream->Type.memory;
        const RwMemory *mem = (const RwMemory *)data;
        if (access == rwSTREAMREAD) {
            m.position = 0;
            m.nSize = mem->length;
            // The block is read where it lies, so it must outlive the stream.
            m.memBlock = mem->start;
        } else if (access == rwSTREAMWRITE) {
            m.position = 0;
            m.nSize = 0;
            // The first write allocates the block, so `data` is not looked at in this mode.
            m.memBlock = nullptr;
        } else if (access == rwSTREAMAPPEND) {
            // Writing continues behind the existing bytes. The block counts as full, so the first
            // write that has bytes to add reallocates it; it must therefore come from the
            // allocator that RwRealloc works with.
            m.position = mem->length;
            m.nSize = mem->length;
            m.memBlock = mem->start;
        } else {
            RwErrorReport(E_RW_BADACCESS);
            return nullptr;
        }
        return stream;
    }
    case rwSTREAMCUSTOM:
        // The callback table is copied, so the caller's struct may go away, but whatever its data
        // pointer refers to must stay.
        stream->Type.custom = *(const RwStreamCustom *)data;
        return stream;
    default:
        RwErrorReport(E_RW_BADSTREAMTYPE);
        return nullptr;
    }
}

RwStream *RwStreamOpen(RwStreamType type, RwStreamAccessType access, const void *data)
{
    RwStream *stream = (RwStream *)RwFreeListAllocEntry(StreamFreeList());
    if (stream == nullptr) return nullptr;
    if (!RwStreamInitialize(stream, TRUE, type, access, data)) {
        // A stream that failed to initialise goes straight back to the list; RwStreamClose is not
        // for it, as its type may be invalid or its file never opened.
        RwFreeListFreeEntry(StreamFreeList(), stream);
        return nullptr;
    }
    return stream;
}

// For a memory stream that was written, `data` may point to an RwMemory that receives the block,
// which the caller then owns. The stream object is released even when closing the file fails, so
// it must not be used after a FALSE from that.
RwBool RwStreamClose(RwStream *stream, void *data)
{
    RwBool ok = TRUE;
    switch (stream->type) {
    case rwSTREAMFILE:
        break;
    case rwSTREAMFILENAME:
        ok = Files().close(stream->Type.file.fpFile) == 0;
        break;
    case rwSTREAMMEMORY:
        if (stream->accessType != rwSTREAMREAD && data) {
            RwMemory *mem = (RwMemory *)data;
            mem->start = stream->Type.memory.memBlock;
            // The length is the count of bytes written, not the allocated size, which is often
            // larger.
            mem->length = stream->Type.memory.position;
        }
        break;
    case rwSTREAMCUSTOM:
        // The close callback is optional. The read, write and skip callbacks are called without
        // such a test, so they must be set for the operations used.
        if (stream->Type.custom.sfnclose) stream->Type.custom.sfnclose(stream->Type.custom.data);
        break;
    default:
        RwErrorReport(E_RW_BADSTREAMTYPE);
        return FALSE;
    }
    if (stream->rwOwned) RwFreeListFreeEntry(StreamFreeList(), stream);
    return ok;
}

// Returns the bytes delivered, which may be fewer than asked for. File and memory streams record
// an error on a short read; a custom stream returns its callback's count unchanged.
RwUInt32 RwStreamRead(RwStream *stream, void *buffer, RwUInt32 length)
{
    switch (stream->type) {
    case rwSTREAMFILE:
    case rwSTREAMFILENAME: {
        void *fp = stream->Type.file.fpFile;
        // With an element size of 1, the returned count is a count of bytes.
        const RwUInt32 n = (RwUInt32)Files().read(buffer, 1, length, fp);
        if (n != length) RwErrorReport(Files().eof(fp) ? (RwInt32)E_RW_ENDOFSTREAM : (RwInt32)E_RW_READ);
        return n;
    }
    case rwSTREAMMEMORY: {
        RwStreamMemory &m = stream->Type.memory;
        // The request is cut to what is left: at position 90 of 100, asking for 20 copies 10 and
        // leaves the position at 100. Comparing with the remainder avoids a sum that could wrap.
        if (length > m.nSize - m.position) {
            length = m.nSize - m.position;
            RwErrorReport(E_RW_ENDOFSTREAM);
        }
        // An empty copy is skipped, since the block or the buffer may then be null.
        if (length) std::memcpy(buffer, m.memBlock + m.position, length);
        m.position += length;
        return length;
    }
    case rwSTREAMCUSTOM:
        return stream->Type.custom.sfnread(stream->Type.custom.data, buffer, length);
    default:
        RwErrorReport(E_RW_BADSTREAMTYPE);
        return 0;
    }
}

// Returns the stream on success and null on failure. A failed file write may have stored part of
// the data, whereas a memory stream that cannot grow keeps its position and contents.
RwStream *RwStreamWrite(RwStream *stream, const void *buffer, RwUInt32 length)
{
    switch (stream->type) {
    case rwSTREAMFILE:
    case rwSTREAMFILENAME:
        if (Files().write(buffer, 1, length, stream->Type.file.fpFile) != length) {
            RwErrorReport(E_RW_WRITE);
            return nullptr;
        }
        return stream;
    case rwSTREAMMEMORY: {
        RwStreamMemory &m = stream->Type.memory;
        // The first write allocates even when `length` is 0.
        if (m.memBlock == nullptr) {
            m.memBlock = (RwUInt8 *)RwMalloc(kMemoryGrowth);
            if (m.memBlock == nullptr) {
                RwErrorReport(E_RW_NOMEM, kMemoryGrowth);
                return nullptr;
            }
            m.nSize = kMemoryGrowth;
        }
        if (m.nSize - m.position < length) {
            // Growing by at least `length` means one step is enough. At position 500 of 512,
            // writing 20 bytes grows the block to 1024, and writing 5000 grows it to 5512.
            const RwUInt32 growth = length < kMemoryGrowth ? kMemoryGrowth : length;
            // The 32-bit position and size bound a memory stream to 4 GiB.
            if (growth > UINT32_MAX - m.nSize) {
                RwErrorReport(E_RW_NOMEM, growth);
                return nullptr;
            }
            // The result is held apart until it is checked, so that a failure does not lose the
            // pointer to the old block.
            RwUInt8 *grown = (RwUInt8 *)RwRealloc(m.memBlock, (size_t)m.nSize + growth);
            if (grown == nullptr) {
                RwErrorReport(E_RW_NOMEM, growth);
                return nullptr;
            }
            m.memBlock = grown;
            m.nSize += growth;
        }
        if (length) std::memcpy(m.memBlock + m.position, buffer, length);
        m.position += length;
        return stream;
    }
    case rwSTREAMCUSTOM:
        if (!stream->Type.custom.sfnwrite(stream->Type.custom.data, buffer, length)) return nullptr;
        return stream;
    default:
        RwErrorReport(E_RW_BADSTREAMTYPE);
        return nullptr;
    }
}

RwStream *RwStreamSkip(RwStream *stream, RwUInt32 offset)
{
    // A zero skip succeeds before the type is looked at, so it reaches neither the file nor a
    // callback.
    if (offset == 0) return stream;
    switch (stream->type) {
    case rwSTREAMFILE:
    case rwSTREAMFILENAME: {
        void *fp = stream->Type.file.fpFile;
        if (Files().seek(fp, (long)offset, SEEK_CUR) != 0) {
            if (Files().eof(fp)) RwErrorReport(E_RW_ENDOFSTREAM);
            return nullptr;
        }
        return stream;
    }
    case rwSTREAMMEMORY: {
        RwStreamMemory &m = stream->Type.memory;
        // Compared as remaining bytes so that a huge skip cannot wrap the position.
        if (offset > m.nSize - m.position) {
            // A skip past the end still uses up the rest, so later reads find nothing.
            m.position = m.nSize;
            RwErrorReport(E_RW_ENDOFSTREAM);
            return nullptr;
        }
        m.position += offset;
        return stream;
    }
    case rwSTREAMCUSTOM:
        if (!stream->Type.custom.sfnskip(stream->Type.custom.data, offset)) return nullptr;
        return stream;
    default:
        RwErrorReport(E_RW_BADSTREAMTYPE);
        return nullptr;
    }
}

// Lets a caller check a length taken from the stream before allocating for it. FALSE means the
// bytes are known to be missing; TRUE may only mean that the stream cannot tell, as with custom
// streams.
RwBool RwStreamCanSupply(const RwStream *stream, uint64_t bytes)
{
    switch (stream->type) {
    case rwSTREAMFILE:
    case rwSTREAMFILENAME: {
        // The end is found by seeking there and back; a file that cannot
        // tell its place fails later, at the short read.
        void *fp = stream->Type.file.fpFile;
        const long at = Files().tell(fp);
        if (at < 0 || Files().seek(fp, 0, SEEK_END) != 0) return TRUE;
        const long end = Files().tell(fp);
        // The old position is restored before the answer is given, so the stream reads on as if
        // nothing had happened.
        Files().seek(fp, at, SEEK_SET);
        // At offset 100 of a 400-byte file, 300 bytes are accepted and 301 refused. An end before
        // the current place says nothing useful and counts as unknown.
        return end < at || bytes <= (uint64_t)(end - at);
    }
    case rwSTREAMMEMORY: {
        const RwStreamMemory &m = stream->Type.memory;
        return bytes <= (uint64_t)(m.nSize - m.position);
    }
    default:
        return TRUE;
    }
}

// Each output pointer may be null, and none is written on failure. The version is passed on
// unchecked, unlike in RwStreamFindChunk.
RwBool RwStreamReadChunkHeader(RwStream *stream, RwUInt32 *type, RwUInt32 *length, RwUInt32 *version)
{
    RwUInt32 t, l, v;
    if (!ReadHeader(stream, t, l, v)) return FALSE;
    if (type) *type = t;
    if (length) *length = l;
    if (version) *version = v;
    return TRUE;
}

// The answer depends on the type number alone, not on the chunk's contents. Numbers not listed
// count as not complex: 11 gives TRUE and 12 gives FALSE.
RwBool RwChunkTypeIsComplex(RwUInt32 type)
{
    switch (type) {
    case 5: case 6: case 7: case 8: case 9: case 10: case 11:
    case 14: case 15: case 16: case 18: case 20: case 26:
        return TRUE;
    default:
        return FALSE;
    }
}

RwStream *RwStreamReadChunkHeaderInfo(RwStream *stream, RwChunkHeaderInfo *info)
{
    RwUInt32 t, l, v;
    if (!ReadHeader(stream, t, l, v)) return nullptr;
    info->type = t;
    info->length = l;
    info->version = v;
    // Derived from the type, as the stored header has no such field.
    info->isComplex = RwChunkTypeIsComplex(t);
    return stream;
}

// `length` must be known beforehand and count the data only, without these 12 bytes, because
// readers skip that many bytes from the end of the header.
RwStream *RwStreamWriteChunkHeader(RwStream *stream, RwUInt32 type, RwUInt32 length, RwUInt32 version)
{
    RwUInt8 bytes[rwCHUNKHEADERSIZE];
    PutLE32(bytes, type);
    PutLE32(bytes + 4, length);
    PutLE32(bytes + 8, version);
    return RwStreamWrite(stream, bytes, rwCHUNKHEADERSIZE);
}

// Searches forward among chunks at the current level. On success the stream stands at the first
// data byte of the match. Chunks passed over are gone, and on a failed search the stream is not
// moved back.
RwBool RwStreamFindChunk(RwStream *stream, RwUInt32 type, RwUInt32 *length, RwUInt32 *version)
{
    RwUInt32 t, l, v;
    if (!ReadHeader(stream, t, l, v)) return FALSE;
    while (t != type) {
        // The whole body is skipped, so chunks nested inside one of another type are not found.
        if (!RwStreamSkip(stream, l)) return FALSE;
        if (!ReadHeader(stream, t, l, v)) return FALSE;
    }
    // Only the matching chunk's version is tested; those skipped may carry any version.
    if (!VersionAccepted(v)) {
        RwErrorReport(E_RW_BADVERSION);
        return FALSE;
    }
    if (length) *length = l;
    if (version) *version = v;
    return TRUE;
}

namespace {
// Stored words are little-endian; each whole element is staged byte by byte so
// the result does not depend on the machine's order. A count that ends inside
// an element writes that element's leading bytes as they stand, which is what
// the in-place conversions (whole elements only) leave of it: every byte asked
// for is written.
template <RwUInt32 Size, typename Stage>
RwStream *WriteElements(RwStream *stream, const void *data, RwUInt32 bytes, Stage stage)
{
    // The staging buffer holds 256 bytes, which both element sizes divide evenly. Writing 1026
    // bytes as 4-byte elements takes four full buffers, then 2 trailing bytes copied unconverted.
    // After a failure, earlier buffers may already be in the stream.
    RwUInt8 staging[256];
    const RwUInt8 *in = (const RwUInt8 *)data;
    const RwUInt32 whole = bytes - bytes % Size;
    for (RwUInt32 done = 0; done < whole;) {
        RwUInt32 n = 0;
        for (; done < whole && n + Size <= sizeof staging; done += Size, n += Size) stage(staging + n, in + done);
        if (!RwStreamWrite(stream, staging, n)) return nullptr;
    }
    if (whole < bytes && !RwStreamWrite(stream, in + whole, bytes - whole)) return nullptr;
    return stream;
}

void Stage32(RwUInt8 *out, const RwUInt8 *in)
{
    RwUInt32 v;
    // Copying the bits avoids any alignment demand on the input and lets the same function serve
    // floats.
    std::memcpy(&v, in, 4);
    PutLE32(out, v);
}

void Stage16(RwUInt8 *out, const RwUInt8 *in)
{
    RwUInt16 v;
    std::memcpy(&v, in, 2);
    out[0] = (RwUInt8)v;
    out[1] = (RwUInt8)(v >> 8);
}
}  // namespace

// `bytes` is a size in bytes, not a count of elements, here and in the other typed functions.
RwStream *RwStreamWriteInt32(RwStream *stream, const RwInt32 *data, RwUInt32 bytes)
{
    return WriteElements<4>(stream, data, bytes, Stage32);
}

RwStream *RwStreamWriteInt16(RwStream *stream, const RwInt16 *data, RwUInt32 bytes)
{
    return WriteElements<2>(stream, data, bytes, Stage16);
}

// Floats are stored as the bits of 32-bit IEEE values.
RwStream *RwStreamWriteReal(RwStream *stream, const RwReal *data, RwUInt32 bytes)
{
    return WriteElements<4>(stream, data, bytes, Stage32);
}

namespace {
// A typed read fails only when it delivers nothing; a short read keeps its error.
RwUInt32 TypedRead(RwStream *stream, void *buffer, RwUInt32 bytes, bool &ok)
{
    const RwUInt32 n = RwStreamRead(stream, buffer, bytes);
    // Asking for 0 bytes and getting none is a success.
    ok = !(n == 0 && bytes != 0);
    if (!ok) RwErrorReport(E_RW_READ);
    return n;
}
}  // namespace

// Succeeds on a short read as well, leaving the rest of `data` untouched. If 6 of 16 bytes arrive,
// only those 6 go to the conversion, which handles the first 4 as an element and leaves the other
// 2 as they are.
RwStream *RwStreamReadInt32(RwStream *stream, RwInt32 *data, RwUInt32 bytes)
{
    bool ok;
    const RwUInt32 n = TypedRead(stream, data, bytes, ok);
    if (!ok) return nullptr;
    RwMemNative32(data, n);
    return stream;
}

RwStream *RwStreamReadInt16(RwStream *stream, RwInt16 *data, RwUInt32 bytes)
{
    bool ok;
    const RwUInt32 n = TypedRead(stream, data, bytes, ok);
    if (!ok) return nullptr;
    RwMemNative16(data, n);
    return stream;
}

RwStream *RwStreamReadReal(RwStream *stream, RwReal *data, RwUInt32 bytes)
{
    bool ok;
    const RwUInt32 n = TypedRead(stream, data, bytes, ok);
    if (!ok) return nullptr;
    // The floats are fixed up in place, so RwReal must be as wide as the stored 32-bit value.
    RwMemFloat32ToReal(data, n);
    return stream;
}

namespace {
// Reversing the bytes twice restores them, so one function serves both directions between native
// and little-endian order. On a little-endian machine it changes nothing. Only whole elements are
// reversed: of 10 bytes, the last 2 stay as they are.
void *Swap32(void *block, RwUInt32 bytes)
{
    if constexpr (std::endian::native == std::endian::big) {
        RwUInt8 *p = (RwUInt8 *)block;
        for (RwUInt32 i = 0; i + 4 <= bytes; i += 4) {
            std::swap(p[i], p[i + 3]);
            std::swap(p[i + 1], p[i + 2]);
        }
    } else {
        (void)bytes;
    }
    return block;
}
void *Swap16(void *block, RwUInt32 bytes)
{
    if constexpr (std::endian::native == std::endian::big) {
        RwUInt8 *p = (RwUInt8 *)block;
        for (RwUInt32 i = 0; i + 2 <= bytes; i += 2) std::swap(p[i], p[i + 1]);
    } else {
        (void)bytes;
    }
    return block;
}
}  // namespace

// These work in place and return `block`. Calling one twice on the same data undoes the conversion
// on a big-endian machine, so the caller must keep track of which order the block is in.
void *RwMemLittleEndian32(void *block, RwUInt32 bytes) { return Swap32(block, bytes); }
void *RwMemLittleEndian16(void *block, RwUInt32 bytes) { return Swap16(block, bytes); }
void *RwMemNative32(void *block, RwUInt32 bytes) { return Swap32(block, bytes); }
void *RwMemNative16(void *block, RwUInt32 bytes) { return Swap16(block, bytes); }
void *RwMemRealToFloat32(void *block, RwUInt32 bytes) { return Swap32(block, bytes); }
void *RwMemFloat32ToReal(void *block, RwUInt32 bytes) { return Swap32(block, bytes); }
