// Morph segments: the geometry's segment table with its stream form, and the
// atomic's walk through it that writes the interpolation record.
#include "RpMorph.h"

#include <cstdint>
#include <cstring>

#include "WorldInternal.h"

namespace {

// Five 4-byte fields: reserved, start target, end target, duration and the index of the next
// segment. The reciprocal duration is not stored; reading computes it again.
constexpr RwUInt32 kRecordBytes = 20;

// Byte offsets of the plugin data inside each atomic and geometry. They stay at -1 until
// RpMorphPluginAttach has run, so no accessor may be used before that.
RwInt32 gAtomicOffset = -1;
RwInt32 gGeometryOffset = -1;
RwInt32 gOpenCount = 0;

RpMorphGeometryData *GeometryData(const RpGeometry *geometry)
{
    return (RpMorphGeometryData *)(void *)((RwUInt8 *)geometry + gGeometryOffset);
}

RpMorphAtomicData *AtomicData(const RpAtomic *atomic)
{
    return (RpMorphAtomicData *)(void *)((RwUInt8 *)atomic + gAtomicOffset);
}

// Reports a code under the morph plugin's own id, for errors that belong to this plugin rather
// than to the engine.
void Report(RwInt32 code)
{
    RwError e{rwID_MORPHPLUGIN, RwErrorCode(code)};
    RwErrorSet(&e);
}

// Leaves a null table and a zero count, so calling it again does nothing and later index checks
// reject everything.
void FreeTable(RpMorphGeometryData *data)
{
    if (data->segments != nullptr) RwFree(data->segments);
    data->segments = nullptr;
    data->numSegments = 0;
}

// Whether a segment lies in the table (compared as addresses: a table made
// anew since the segment was chosen no longer holds it).
bool InTable(const RpMorphGeometryData *data, const RpMorphSegment *segment)
{
    const auto s = (uintptr_t)segment, first = (uintptr_t)data->segments;
    return data->segments != nullptr && s >= first && s < first + sizeof(RpMorphSegment) * (size_t)data->numSegments;
}

void WriteInterpolation(RpAtomic *atomic, const RpMorphSegment *segment, RwReal position)
{
    RpMorphInterpolation &i = atomic->interpolator;
    // The flags tell later users of the atomic that its instanced vertices and its bounding sphere
    // no longer match the interpolation.
    i.flags |= rpINTERPOLATORDIRTYINSTANCE | rpINTERPOLATORDIRTYSPHERE;
    i.startMorphTarget = (RwInt16)segment->startMorphTarget;
    i.endMorphTarget = (RwInt16)segment->endMorphTarget;
    i.time = segment->duration;
    i.recipTime = 1.0f / segment->duration;
    i.position = position;
}

// The slot restarts at the first segment of the atomic's geometry when it
// belongs to another geometry or has no segment.
void BringUpToDate(RpAtomic *atomic, RpMorphAtomicData *slot)
{
    const RpMorphGeometryData *table = GeometryData(atomic->geometry);
    // The address test catches a table replaced by RpMorphGeometryCreateSegments on the same
    // geometry, where comparing the geometry alone would keep a stale pointer.
    if (slot->geometry == atomic->geometry && slot->currentSegment != nullptr && InTable(table, slot->currentSegment))
        return;
    // The clock is left as it was: RpMorphAtomicSetTime overwrites it and RpMorphAtomicAdvanceTime
    // adds to it.
    slot->geometry = atomic->geometry;
    slot->currentSegment = table->numSegments > 0 ? table->segments : nullptr;
}

// Works on signed 32-bit values so that a negative or large number from a stream is rejected
// before it is narrowed to 16 bits.
bool TargetsValid(const RpGeometry *geometry, RwInt32 start, RwInt32 end)
{
    return start >= 0 && end >= 0 && start < geometry->numMorphTargets && end < geometry->numMorphTargets;
}

void *Open(void *instance, RwInt32, RwInt32)
{
    ++gOpenCount;
    return instance;
}

void *Close(void *instance, RwInt32, RwInt32)
{
    --gOpenCount;
    return instance;
}

// Serves as both constructor and destructor. The slot only points at a geometry and a segment and
// owns neither, so zeroing is all that is needed.
void *AtomicClear(void *atomic, RwInt32 offset, RwInt32)
{
    std::memset((RwUInt8 *)atomic + offset, 0, sizeof(RpMorphAtomicData));
    return atomic;
}

void *AtomicCopy(void *dst, const void *src, RwInt32, RwInt32)
{
    auto *to = (RpAtomic *)dst;
    const auto *from = (const RpAtomic *)src;
    const RpMorphAtomicData *source = AtomicData(from);
    RpMorphAtomicData *slot = AtomicData(to);
    // The slot was last used with another geometry, so its segment means nothing here. The copy
    // starts empty and picks a first segment when its time is next set or advanced.
    if (source->geometry != from->geometry) {
        *slot = RpMorphAtomicData{nullptr, 0.0f, nullptr};
        return dst;
    }
    *slot = *source;
    // The copy's interpolation record is written from the copied segment and clock, so both
    // atomics show the same pose.
    if (slot->currentSegment != nullptr) WriteInterpolation(to, slot->currentSegment, slot->clock);
    return dst;
}

void *GeometryConstruct(void *geometry, RwInt32, RwInt32)
{
    *GeometryData((RpGeometry *)geometry) = RpMorphGeometryData{0, RpMorphGeometryDefaultCallBack, nullptr};
    return geometry;
}

void *GeometryDestruct(void *geometry, RwInt32, RwInt32)
{
    FreeTable(GeometryData((RpGeometry *)geometry));
    return geometry;
}

// A copy keeps its own table, its next links pointing into it, and the callback.
void *GeometryCopy(void *dst, const void *src, RwInt32, RwInt32)
{
    const RpMorphGeometryData *from = GeometryData((const RpGeometry *)src);
    RpMorphGeometryData *to = GeometryData((RpGeometry *)dst);
    // Freed here as well as in RpMorphGeometryCreateSegments, because an empty source returns
    // before that call and must still leave the copy without a table.
    FreeTable(to);
    to->callBack = from->callBack;
    if (from->numSegments <= 0 || RpMorphGeometryCreateSegments((RpGeometry *)dst, from->numSegments) == nullptr)
        return dst;
    for (RwInt32 i = 0; i < from->numSegments; ++i) {
        to->segments[i] = from->segments[i];
        // The link is moved by index: if the source segment points at its table's entry 2, the
        // copy points at entry 2 of its own. The plain struct copy would leave it pointing into
        // the source geometry.
        if (from->segments[i].next != nullptr) to->segments[i].next = to->segments + (from->segments[i].next - from->segments);
    }
    return dst;
}

// Has to agree with GeometryWrite: 4 bytes for the count plus 20 per segment, so three segments
// take 64 bytes and an empty table takes 4.
RwInt32 GeometrySize(const void *geometry, RwInt32, RwInt32)
{
    return GeometryData((const RpGeometry *)geometry)->numSegments * (RwInt32)kRecordBytes + 4;
}

RwStream *GeometryWrite(RwStream *stream, RwInt32, const void *object, RwInt32, RwInt32)
{
    const RpMorphGeometryData *data = GeometryData((const RpGeometry *)object);
    if (!rpWriteInt32(stream, data->numSegments)) return nullptr;
    for (RwInt32 i = 0; i < data->numSegments; ++i) {
        const RpMorphSegment &s = data->segments[i];
        RwUInt8 b[kRecordBytes];
        rpPutLE32(b, s.reserved);
        rpPutLE32(b + 4, s.startMorphTarget);
        rpPutLE32(b + 8, s.endMorphTarget);
        rpPutLEReal(b + 12, s.duration);
        // Links are stored as table indices, since addresses mean nothing in a stream. A null link
        // is written as 0 and so comes back as a link to the first segment.
        rpPutLE32(b + 16, s.next != nullptr ? (RwUInt32)(s.next - data->segments) : 0u);
        if (!RwStreamWrite(stream, b, kRecordBytes)) return nullptr;
    }
    return stream;
}

// Every record must name morph targets of the geometry and a segment of the
// table; the count must fit the sub-chunk.
RwStream *GeometryRead(RwStream *stream, RwInt32 length, void *object, RwInt32, RwInt32)
{
    auto *geometry = (RpGeometry *)object;
    RwInt32 count = 0;
    if (length < 4 || !RwStreamReadInt32(stream, &count, 4)) {
        rpWorldReport(E_RW_READ);
        return nullptr;
    }
    const RwUInt32 rest = (RwUInt32)length - 4;
    // An empty table is valid. The rest of the sub-chunk is skipped and the geometry keeps
    // whatever table it had.
    if (count < 1) return rest == 0 || RwStreamSkip(stream, rest) ? stream : nullptr;
    // Multiplied in 64 bits because a large count would wrap in 32: 300,000,000 records need
    // 6,000,000,000 bytes, which would wrap to 1,705,032,704.
    if ((uint64_t)count * kRecordBytes > rest) {
        rpWorldReport(E_RW_READ);
        return nullptr;
    }
    if (RpMorphGeometryCreateSegments(geometry, count) == nullptr) return nullptr;
    RpMorphGeometryData *data = GeometryData(geometry);
    for (RwInt32 i = 0; i < count; ++i) {
        RwUInt8 b[kRecordBytes];
        if (RwStreamRead(stream, b, kRecordBytes) != kRecordBytes) {
            rpWorldReport(E_RW_READ);
            return nullptr;
        }
        const RwInt32 start = rpLEInt32(b + 4), end = rpLEInt32(b + 8);
        const RwUInt32 next = rpLE32(b + 16);
        // next is read as unsigned, so a negative index shows up as a huge one and the single
        // comparison rejects it too.
        if (!TargetsValid(geometry, start, end) || next >= (RwUInt32)count) {
            rpWorldReport(E_RW_READ);
            return nullptr;
        }
        RpMorphSegment &s = data->segments[i];
        s.reserved = rpLE32(b);
        s.startMorphTarget = (RwUInt16)start;
        s.endMorphTarget = (RwUInt16)end;
        s.duration = rpLEReal(b + 12);
        s.recipDuration = 1.0f / s.duration;
        // May point at a record not read yet; the whole table is already allocated, so the address
        // holds.
        s.next = &data->segments[next];
    }
    // Skips bytes after the last record so the stream stands at the end of the sub-chunk. With
    // length 50 and two records, 46 bytes follow the count and 6 are skipped.
    const RwUInt32 extra = rest - (RwUInt32)count * kRecordBytes;
    return extra == 0 || RwStreamSkip(stream, extra) ? stream : nullptr;
}

}  // namespace

// Registers the engine plugin, then the data on atomics and geometries, then the geometry's stream
// functions, stopping at the first failure. No stream functions are registered for atomics here,
// so the chosen segment and clock are not saved through this plugin.
RwBool RpMorphPluginAttach(void)
{
    if (RwEngineRegisterPlugin(0, rwID_MORPHPLUGIN, Open, Close) < 0) return FALSE;
    gAtomicOffset = RpAtomicRegisterPlugin((RwInt32)sizeof(RpMorphAtomicData), rwID_MORPHPLUGIN, AtomicClear,
                                           AtomicClear, AtomicCopy);
    if (gAtomicOffset < 0) return FALSE;
    gGeometryOffset = RpGeometryRegisterPlugin((RwInt32)sizeof(RpMorphGeometryData), rwID_MORPHPLUGIN,
                                               GeometryConstruct, GeometryDestruct, GeometryCopy);
    if (gGeometryOffset < 0) return FALSE;
    return RpGeometryRegisterPluginStream(rwID_MORPHPLUGIN, GeometryRead, GeometryWrite, GeometrySize) >= 0;
}

// Replaces the table. The old one is freed before the count is checked, so even a negative count
// leaves the geometry without segments. Pointers from RpMorphGeometryGetSegment are dead after
// this call.
RpGeometry *RpMorphGeometryCreateSegments(RpGeometry *geometry, RwInt32 numSegments)
{
    RpMorphGeometryData *data = GeometryData(geometry);
    FreeTable(data);
    if (numSegments < 0) return nullptr;
    if (numSegments == 0) return geometry;
    const size_t bytes = sizeof(RpMorphSegment) * (size_t)numSegments;
    data->segments = (RpMorphSegment *)RwMalloc(bytes);
    if (data->segments == nullptr) {
        rpWorldReport(E_RW_NOMEM);
        return nullptr;
    }
    // Zeroing leaves every next null, so a walk that reaches a segment nobody has linked ends
    // there instead of following garbage.
    std::memset((void *)data->segments, 0, bytes);
    data->numSegments = numSegments;
    return geometry;
}

void RpMorphGeometrySetSegment(RpGeometry *geometry, RwInt32 index, RwUInt16 startTarget, RwUInt16 endTarget,
                               RwReal duration)
{
    RpMorphGeometryData *data = GeometryData(geometry);
    // A segment must lie in the table and blend targets the geometry has.
    if (index < 0 || index >= data->numSegments || !TargetsValid(geometry, startTarget, endTarget)) {
        RwErrorReport(E_RW_INVALIDPARAM);
        return;
    }
    RpMorphSegment &s = data->segments[index];
    s.reserved = 0;
    s.startMorphTarget = startTarget;
    s.endMorphTarget = endTarget;
    s.duration = duration;
    s.recipDuration = 1.0f / duration;
    // Links to the following segment, and the last one back to the first: three segments run 0, 1,
    // 2, 0. This overwrites an earlier RpMorphGeometrySetNextSegment for the same index, so custom
    // links have to be set afterwards.
    s.next = &data->segments[index == data->numSegments - 1 ? 0 : index + 1];
}

// Changes the order of play without touching targets or duration. A segment may name itself as its
// next one and then repeats.
RpGeometry *RpMorphGeometrySetNextSegment(RpGeometry *geometry, RwInt32 index, RwInt32 nextIndex)
{
    RpMorphGeometryData *data = GeometryData(geometry);
    if (index < 0 || index >= data->numSegments || nextIndex < 0 || nextIndex >= data->numSegments) {
        RwErrorReport(E_RW_INVALIDPARAM);
        return nullptr;
    }
    data->segments[index].next = &data->segments[nextIndex];
    return geometry;
}

// Null is allowed; RpMorphAtomicAdvanceTime then falls back to the default callback.
RpGeometry *RpMorphGeometrySetCallBack(RpGeometry *geometry, RpMorphGeometryCallBack callBack)
{
    GeometryData(geometry)->callBack = callBack;
    return geometry;
}

RpMorphGeometryCallBack RpMorphGeometryGetCallBack(const RpGeometry *geometry)
{
    return GeometryData(geometry)->callBack;
}

// Returns null for an index outside the table and reports no error. The pointer leads into the
// table itself.
RpMorphSegment *RpMorphGeometryGetSegment(const RpGeometry *geometry, RwInt32 index)
{
    const RpMorphGeometryData *data = GeometryData(geometry);
    return index >= 0 && index < data->numSegments ? &data->segments[index] : nullptr;
}

// Called when the clock has passed the end of the current segment. It moves the slot to the next
// segment and returns the time left over: position 2.5 in a segment of 2.0 gives 0.5. The result
// is never below zero.
RwReal RpMorphGeometryDefaultCallBack(RpAtomic *atomic, RwReal position)
{
    RpMorphAtomicData *slot = AtomicData(atomic);
    RpMorphSegment *segment = slot->currentSegment;
    if (segment == nullptr) return position;
    const RwReal rest = position - segment->duration;
    slot->currentSegment = segment->next;
    return rest < 0.0f ? 0.0f : rest;
}

RpMorphSegment *RpMorphAtomicGetSegment(RpAtomic *atomic, RwInt32 index)
{
    if (atomic->geometry == nullptr) {
        Report(E_RP_MORPH_NOGEOMETRY);
        return nullptr;
    }
    return RpMorphGeometryGetSegment(atomic->geometry, index);
}

// The clock is kept: the next advance goes on from it.
RpAtomic *RpMorphAtomicSelectSegment(RpAtomic *atomic, RwInt32 index)
{
    if (atomic->geometry == nullptr) {
        Report(E_RP_MORPH_NOGEOMETRY);
        return nullptr;
    }
    RpMorphSegment *segment = RpMorphGeometryGetSegment(atomic->geometry, index);
    if (segment == nullptr) {
        RwErrorReport(E_RW_INVALIDPARAM);
        return nullptr;
    }
    RpMorphAtomicData *slot = AtomicData(atomic);
    // Recording the geometry matters: otherwise BringUpToDate would take the slot for another
    // geometry's and go back to the first segment.
    slot->geometry = atomic->geometry;
    slot->currentSegment = segment;
    // The pose shows the start of the segment at once, although the kept clock may be further on.
    WriteInterpolation(atomic, segment, 0.0f);
    return atomic;
}

// Only looks and doesn't bring the slot up to date, so an atomic that has not yet had a segment
// selected or its time set or advanced gives -1. Of the -1 cases, only a missing geometry reports
// an error.
RwInt32 RpMorphAtomicGetSegmentIndex(RpAtomic *atomic)
{
    if (atomic->geometry == nullptr) {
        Report(E_RP_MORPH_NOGEOMETRY);
        return -1;
    }
    const RpMorphGeometryData *table = GeometryData(atomic->geometry);
    const RpMorphAtomicData *slot = AtomicData(atomic);
    if (slot->geometry != atomic->geometry || !InTable(table, slot->currentSegment)) return -1;
    return (RwInt32)(slot->currentSegment - table->segments);
}

// Sets the position inside the current segment without walking. A time past its duration is
// written as it is, and the next advance moves on from there.
RpAtomic *RpMorphAtomicSetTime(RpAtomic *atomic, RwReal time)
{
    if (atomic->geometry == nullptr) {
        Report(E_RP_MORPH_NOGEOMETRY);
        return nullptr;
    }
    RpMorphAtomicData *slot = AtomicData(atomic);
    BringUpToDate(atomic, slot);
    if (slot->currentSegment != nullptr) {
        slot->clock = time;
        WriteInterpolation(atomic, slot->currentSegment, time);
    }
    return atomic;
}

// Adds seconds to the clock and walks through as many segments as that covers. With looping
// durations 1 and 2 and a clock of 0.5, advancing by 3 gives 3.5, then 2.5 in the second segment,
// then 0.5 back in the first.
RpAtomic *RpMorphAtomicAdvanceTime(RpAtomic *atomic, RwReal seconds)
{
    if (atomic->geometry == nullptr) {
        Report(E_RP_MORPH_NOGEOMETRY);
        return nullptr;
    }
    RpMorphAtomicData *slot = AtomicData(atomic);
    BringUpToDate(atomic, slot);
    if (slot->currentSegment == nullptr) return atomic;
    const RpMorphGeometryData *table = GeometryData(atomic->geometry);
    RwReal clock = slot->clock + seconds;
    // Each round of as many steps as the table has segments must take time
    // off the clock; segments whose durations add up to nothing (or less)
    // would never let the walk end, so it stops at the current one's end.
    const RpMorphGeometryCallBack next = table->callBack != nullptr ? table->callBack : RpMorphGeometryDefaultCallBack;
    RwInt32 steps = 0;
    RwReal roundStart = clock;
    // The comparison is strict, so a clock exactly at the duration stays on the end pose of the
    // segment. A custom callback has to change currentSegment itself; setting it to null ends the
    // walk.
    while (slot->currentSegment != nullptr && slot->currentSegment->duration < clock) {
        clock = next(atomic, clock);
        if (++steps < table->numSegments) continue;
        steps = 0;
        // Written as a negated less-than so that a clock that is not a number also stops the walk.
        if (!(clock < roundStart)) {
            if (slot->currentSegment != nullptr) clock = slot->currentSegment->duration;
            break;
        }
        roundStart = clock;
    }
    slot->clock = clock;
    // If the walk ran off the end of the chain, the interpolation record keeps its last contents.
    if (slot->currentSegment != nullptr) WriteInterpolation(atomic, slot->currentSegment, clock);
    return atomic;
}
