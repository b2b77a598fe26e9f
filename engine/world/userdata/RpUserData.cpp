// User-data arrays on geometries, world sectors and frames: one list per
// object, shared construction, copy, release and streaming for the three
// classes.
#include "RpUserData.h"

#include <cstdint>
#include <cstring>

#include "RwStreamBounds.h"
#include "WorldInternal.h"

namespace {

// Keeps a list of named arrays of ints, reals or texts inside each geometry, world sector and
// frame, at a byte offset the class's registry hands out. Attaching the plugin obtains the three
// offsets, and the public calls use them to find an object's list, so attachment comes first. The
// registry callbacks build, copy, stream and release that list through one set of helpers. A list
// owns its record block, and each record owns its name, its data and, for text arrays, every text.
// Records start zeroed and get their counts only once their data exists, so a half-built list can
// still be released.
RwInt32 gGeometryOffset = -1;
// Each registry lays out its own plugin data, so the three offsets are independent and one class's
// offset must not be used on another's object.
RwInt32 gSectorOffset = -1;
RwInt32 gFrameOffset = -1;

// Least stream bytes of an array: name length, format and element count.
constexpr RwUInt32 kArrayHeadBytes = 12;

// Drops const so that the same lookup serves the getters and the source side of a copy; callers
// that take a const object must not change the list through it.
RpUserDataList *ListOf(const void *object, RwInt32 offset)
{
    return (RpUserDataList *)(void *)((RwUInt8 *)object + offset);
}

size_t TextLength(const RwChar *text) { return RWSRCGLOBAL(stringFuncs).vecStrlen(text); }

// A copy of the text in engine memory; null for a null text or without memory.
RwChar *Duplicate(const RwChar *text)
{
    if (text == nullptr) return nullptr;
    // The extra byte holds the closing zero, which the length leaves out: "abc" measures 3 and
    // takes 4 bytes.
    auto *copy = (RwChar *)RwMalloc(TextLength(text) + 1);
    if (copy != nullptr) RWSRCGLOBAL(stringFuncs).vecStrcpy(copy, text);
    return copy;
}

// Meaningful only for a record whose format is rpSTRINGUSERDATA; for the other formats the same
// block holds 4-byte numbers.
RwChar **Texts(const RpUserDataArray &a) { return (RwChar **)a.data; }

// Frees what one record owns and leaves the record empty, so releasing it a second time does
// nothing.
void ReleaseArray(RpUserDataArray &a)
{
    if (a.name != nullptr) RwFree(a.name);
    if (a.data != nullptr) {
        // The texts are separate blocks and must go before the table that points to them. Format
        // and count have to describe the data truly here, and null elements are allowed.
        if (a.format == rpSTRINGUSERDATA)
            for (RwInt32 i = 0; i < a.numElements; ++i)
                if (Texts(a)[i] != nullptr) RwFree(Texts(a)[i]);
        RwFree(a.data);
    }
    a = RpUserDataArray{nullptr, rpNAUSERDATAFORMAT, 0, nullptr};
}

// Frees the records but not the list structure, which lies inside the object. The list ends as
// Construct made it and can be filled again.
void ReleaseList(RpUserDataList *list)
{
    if (list->arrays != nullptr) {
        for (RwInt32 i = 0; i < list->numArrays; ++i) ReleaseArray(list->arrays[i]);
        RwFree(list->arrays);
    }
    list->numArrays = 0;
    list->arrays = nullptr;
}

// A zeroed block for `count` records, or null.
RpUserDataArray *NewArrays(RwInt32 count)
{
    auto *block = (RpUserDataArray *)RwMalloc(sizeof(RpUserDataArray) * (size_t)count);
    // Zeroed records have null names and data, so ReleaseArray can pass over those that were never
    // filled.
    if (block != nullptr) std::memset((void *)block, 0, sizeof(RpUserDataArray) * (size_t)count);
    return block;
}

// A zeroed data block for `count` elements of the format; a block of 0
// bytes may come back null without being a failure.
bool NewData(RpUserDataArray &a, RpUserDataFormat format, RwInt32 count)
{
    // Three ints take 12 bytes, three texts take three pointers. A format without a size gives 0
    // bytes whatever the count, which is why a null block is then accepted.
    const size_t bytes = (size_t)RpUserDataGetFormatSize(format) * (size_t)count;
    a.data = RwMalloc(bytes);
    if (a.data == nullptr) return bytes == 0;
    // For a text array the zeroed block is a table of null texts, so elements not yet set can be
    // read and released.
    std::memset(a.data, 0, bytes);
    return true;
}

// Grows the list by one record and returns the new record's index, or -1 on failure. The records
// move to a new block each time, so record pointers obtained earlier are stale after a successful
// call.
RwInt32 AddArray(RpUserDataList *list, const RwChar *name, RpUserDataFormat format, RwInt32 count)
{
    if (count < 0) return -1;
    RpUserDataArray *block = NewArrays(list->numArrays + 1);
    if (block == nullptr) return -1;
    if (list->arrays != nullptr) {
        // A plain byte copy hands names and data over to the new block. The old block is therefore
        // freed on its own, without ReleaseArray, which would free what the new records now point
        // to.
        std::memcpy((void *)block, list->arrays, sizeof(RpUserDataArray) * (size_t)list->numArrays);
        RwFree(list->arrays);
    }
    list->arrays = block;
    RpUserDataArray &a = block[list->numArrays];
    // On failure the spare record at the end stays zeroed and uncounted, so the list keeps its
    // earlier arrays and the next add copies only the counted ones.
    if (!NewData(a, format, count)) return -1;
    a.name = Duplicate(name); // a name that cannot be copied is dropped
    a.format = format;
    a.numElements = count;
    // The count rises only now that the record is complete; the value before the increment is the
    // new index, 0 for the first array.
    return list->numArrays++;
}

// Makes a deep copy: names, data and texts get blocks of their own, so either object can be
// released without touching the other.
void CopyList(RpUserDataList *dst, const RpUserDataList *src)
{
    // Frees what the destination held. The two lists must be different ones, as the source would
    // otherwise be emptied before it is read.
    ReleaseList(dst);
    if (src->numArrays <= 0) return;
    dst->arrays = NewArrays(src->numArrays);
    if (dst->arrays == nullptr) return;
    // Can be set before the records are filled because they are zeroed and thus releasable.
    dst->numArrays = src->numArrays;
    for (RwInt32 i = 0; i < src->numArrays; ++i) {
        const RpUserDataArray &from = src->arrays[i];
        RpUserDataArray &to = dst->arrays[i];
        to.name = Duplicate(from.name);
        to.format = from.format;
        // A format without a size can carry a count with no data block, so the count is taken over
        // as it is.
        if (from.data == nullptr) {
            to.numElements = from.numElements;
            continue;
        }
        // Without memory for the data the copy is left an empty array.
        if (!NewData(to, from.format, from.numElements) || to.data == nullptr) continue;
        to.numElements = from.numElements;
        if (from.format == rpSTRINGUSERDATA) {
            // A text that finds no memory becomes a null element, and the rest are still copied.
            for (RwInt32 e = 0; e < from.numElements; ++e) Texts(to)[e] = Duplicate(Texts(from)[e]);
        } else {
            std::memcpy(to.data, from.data, (size_t)RpUserDataGetFormatSize(from.format) * (size_t)from.numElements);
        }
    }
}

// What a read may still take of its sub-chunk.
struct Budget {
    RwStream *stream;
    // Bytes of the sub-chunk not yet claimed; reads claim their bytes here before they touch the
    // stream.
    RwUInt32 left;
    bool Take(uint64_t bytes)
    {
        // The request is 64 bits wide so that a large count times 4 is compared at its true size:
        // 0x40000000 elements ask for 4294967296 bytes, which would wrap to 0 in 32 bits.
        if (bytes > left) {
            rpWorldReport(E_RW_READ);
            return false;
        }
        left -= (RwUInt32)bytes;
        return true;
    }
};

bool ReadInt(Budget &b, RwInt32 &value) { return b.Take(4) && RwStreamReadInt32(b.stream, &value, 4) != nullptr; }

// A text stored with `length` bytes (its zero included); it is given a zero
// of its own, so a stored text without one still ends.
bool ReadText(Budget &b, RwInt32 length, RwChar **text)
{
    *text = nullptr;
    // A length of 0 stands for a null text, as WriteText stores it; a negative length is treated
    // alike. Neither takes bytes beyond the length itself.
    if (length <= 0) return true;
    if (!b.Take((uint64_t)length)) return false;
    auto *t = (RwChar *)RwMalloc((size_t)length + 1);
    if (t == nullptr) {
        rpWorldReport(E_RW_NOMEM);
        return false;
    }
    if (RwStreamRead(b.stream, t, (RwUInt32)length) != (RwUInt32)length) {
        RwFree(t);
        rpWorldReport(E_RW_READ);
        return false;
    }
    t[length] = '\0';
    *text = t;
    return true;
}

// Reads name length, name, format, count and then the elements, in the order WriteList puts them.
// Results go straight into the record, so after a failure the list's release finds what was
// allocated.
bool ReadArray(Budget &b, RpUserDataArray &a)
{
    RwInt32 nameLength = 0, format = 0, count = 0;
    if (!ReadInt(b, nameLength) || !ReadText(b, nameLength, &a.name) || !ReadInt(b, format) || !ReadInt(b, count))
        return false;
    a.format = (RpUserDataFormat)format;
    // Every element takes at least 4 bytes of the sub-chunk.
    if (count < 0 || (a.format != rpINTUSERDATA && a.format != rpREALUSERDATA && a.format != rpSTRINGUSERDATA) ||
        (uint64_t)count * 4 > b.left) {
        rpWorldReport(E_RW_READ);
        return false;
    }
    if (!NewData(a, a.format, count)) {
        rpWorldReport(E_RW_NOMEM);
        return false;
    }
    // Set only after the zeroed data exists. If a later text read fails, ReleaseArray walks all
    // elements and finds null for those not reached.
    a.numElements = count;
    if (count == 0) return true;
    if (a.format == rpINTUSERDATA) return b.Take(4 * (uint64_t)count) && RwStreamReadInt32(b.stream, (RwInt32 *)a.data, 4 * (RwUInt32)count);
    if (a.format == rpREALUSERDATA) return b.Take(4 * (uint64_t)count) && RwStreamReadReal(b.stream, (RwReal *)a.data, 4 * (RwUInt32)count);
    for (RwInt32 e = 0; e < count; ++e) {
        RwInt32 length = 0;
        // Each text claims 4 bytes for its length and then the text itself, so the check on the
        // count is only a lower bound and the budget is checked again per element.
        if (!ReadInt(b, length) || !ReadText(b, length, &Texts(a)[e])) return false;
    }
    return true;
}

// Reads the list of an object into `list` (whatever it held is released
// first). A failed read leaves only what was allocated, for the object's
// destructor to release.
bool ReadList(RwStream *stream, RwInt32 length, RpUserDataList *list)
{
    ReleaseList(list);
    // The counts are bounded by the sub-chunk's length, which is bounded by
    // nothing else: it must lie in the stream.
    if (length > 0 && !RwStreamCanSupply(stream, (uint64_t)length)) {
        rpWorldReport(E_RW_READ);
        return false;
    }
    // A negative length becomes an empty budget, and reading the count then fails.
    Budget b{stream, length > 0 ? (RwUInt32)length : 0u};
    RwInt32 count = 0;
    if (!ReadInt(b, count)) return false;
    // Keeps a stored count from asking for more records than the bytes could describe: with 30
    // bytes left, 2 arrays (24 bytes) pass and 3 (36 bytes) do not.
    if (count < 0 || (uint64_t)count * kArrayHeadBytes > b.left) {
        rpWorldReport(E_RW_READ);
        return false;
    }
    if (count > 0) {
        list->arrays = NewArrays(count);
        if (list->arrays == nullptr) {
            rpWorldReport(E_RW_NOMEM);
            return false;
        }
        // Counted before any record is read, so that ReleaseList also reaches the arrays of a read
        // that stops midway.
        list->numArrays = count;
    }
    for (RwInt32 i = 0; i < count; ++i)
        if (!ReadArray(b, list->arrays[i])) return false;
    // Moves past bytes the arrays did not use, so the stream stands at the end of the sub-chunk
    // for whoever reads next.
    return b.left == 0 || RwStreamSkip(stream, b.left) != nullptr;
}

bool WriteInt(RwStream *stream, RwInt32 value) { return RwStreamWriteInt32(stream, &value, 4) != nullptr; }

bool WriteText(RwStream *stream, const RwChar *text)
{
    // The length includes the closing zero, which keeps null and empty apart: null writes 0, an
    // empty text writes 1 and its zero.
    const RwInt32 length = text != nullptr ? (RwInt32)TextLength(text) + 1 : 0;
    return WriteInt(stream, length) && (length == 0 || RwStreamWrite(stream, text, (RwUInt32)length) != nullptr);
}

// Writes the array count, then each array in the layout ReadArray expects. ListSize must count the
// same bytes, so a change to the layout has to be made in all three.
bool WriteList(RwStream *stream, const RpUserDataList *list)
{
    if (!WriteInt(stream, list->numArrays)) return false;
    for (RwInt32 i = 0; i < list->numArrays; ++i) {
        const RpUserDataArray &a = list->arrays[i];
        if (!WriteText(stream, a.name) || !WriteInt(stream, (RwInt32)a.format) || !WriteInt(stream, a.numElements))
            return false;
        const RwUInt32 bytes = 4 * (RwUInt32)a.numElements;
        switch (a.format) {
        case rpINTUSERDATA:
            // An array of no elements may have a null data block, so nothing is written for it.
            if (bytes > 0 && !RwStreamWriteInt32(stream, (const RwInt32 *)a.data, bytes)) return false;
            break;
        case rpREALUSERDATA:
            if (bytes > 0 && !RwStreamWriteReal(stream, (const RwReal *)a.data, bytes)) return false;
            break;
        case rpSTRINGUSERDATA:
            for (RwInt32 e = 0; e < a.numElements; ++e)
                if (!WriteText(stream, Texts(a)[e])) return false;
            break;
        default:
            return false; // such an array could not be read back
        }
    }
    return true;
}

// One int array named "uv" with 3 elements comes to 4 for the array count, 12 for its head, 3 for
// the name with its zero and 12 for the data: 31 bytes.
RwInt32 ListSize(const RpUserDataList *list)
{
    RwInt32 size = 4;
    for (RwInt32 i = 0; i < list->numArrays; ++i) {
        const RpUserDataArray &a = list->arrays[i];
        size += 12 + (a.name != nullptr ? (RwInt32)TextLength(a.name) + 1 : 0);
        if (a.format == rpINTUSERDATA || a.format == rpREALUSERDATA) {
            size += 4 * a.numElements;
        } else if (a.format == rpSTRINGUSERDATA) {
            for (RwInt32 e = 0; e < a.numElements; ++e)
                size += 4 + (Texts(a)[e] != nullptr ? (RwInt32)TextLength(Texts(a)[e]) + 1 : 0);
        }
    }
    return size;
}

// The registry callbacks, the same for the three classes.
void *Construct(void *object, RwInt32 offset, RwInt32)
{
    *ListOf(object, offset) = RpUserDataList{0, nullptr};
    return object;
}

void *Destruct(void *object, RwInt32 offset, RwInt32)
{
    ReleaseList(ListOf(object, offset));
    return object;
}

void *Copy(void *dst, const void *src, RwInt32 offset, RwInt32)
{
    CopyList(ListOf(dst, offset), ListOf(src, offset));
    return dst;
}

RwStream *Read(RwStream *stream, RwInt32 length, void *object, RwInt32 offset, RwInt32)
{
    // A null stream tells the caller that the read failed.
    return ReadList(stream, length, ListOf(object, offset)) ? stream : nullptr;
}

RwStream *Write(RwStream *stream, RwInt32, const void *object, RwInt32 offset, RwInt32)
{
    return WriteList(stream, ListOf(object, offset)) ? stream : nullptr;
}

RwInt32 Size(const void *object, RwInt32 offset, RwInt32) { return ListSize(ListOf(object, offset)); }

// The engine plugin has no data of its own, so opening and closing just report success by
// returning the instance.
void *Open(void *instance, RwInt32, RwInt32) { return instance; }
void *Close(void *instance, RwInt32, RwInt32) { return instance; }

// Gives null for an index outside the list. The pointer leads into the record block, so it holds
// only until the list grows or is released.
RpUserDataArray *ArrayAt(const RpUserDataList *list, RwInt32 index)
{
    return index >= 0 && index < list->numArrays ? &list->arrays[index] : nullptr;
}

}  // namespace

// Registers the engine plugin, then for each class the list's room with its callbacks, and then
// the stream callbacks under the same ID. The first refusal ends it with FALSE. It has to run
// before objects are created, as their blocks must include room for the list.
RwBool RpUserDataPluginAttach(void)
{
    const auto size = (RwInt32)sizeof(RpUserDataList);
    if (RwEngineRegisterPlugin(0, rwID_USERDATAPLUGIN, Open, Close) < 0) return FALSE;
    gGeometryOffset = RpGeometryRegisterPlugin(size, rwID_USERDATAPLUGIN, Construct, Destruct, Copy);
    if (gGeometryOffset < 0 || RpGeometryRegisterPluginStream(rwID_USERDATAPLUGIN, Read, Write, Size) < 0) return FALSE;
    gSectorOffset = RpWorldSectorRegisterPlugin(size, rwID_USERDATAPLUGIN, Construct, Destruct, Copy);
    if (gSectorOffset < 0 || RpWorldSectorRegisterPluginStream(rwID_USERDATAPLUGIN, Read, Write, Size) < 0) return FALSE;
    gFrameOffset = RwFrameRegisterPlugin(size, rwID_USERDATAPLUGIN, Construct, Destruct, Copy);
    if (gFrameOffset < 0 || RwFrameRegisterPluginStream(rwID_USERDATAPLUGIN, Read, Write, Size) < 0) return FALSE;
    return TRUE;
}

RwInt32 RpUserDataGeometryAddArray(RpGeometry *geometry, const RwChar *name, RpUserDataFormat format,
                                   RwInt32 numElements)
{
    return AddArray(ListOf(geometry, gGeometryOffset), name, format, numElements);
}

RwInt32 RpUserDataGeometryGetArrayCount(const RpGeometry *geometry)
{
    return ListOf(geometry, gGeometryOffset)->numArrays;
}

RpUserDataArray *RpUserDataGeometryGetArray(const RpGeometry *geometry, RwInt32 index)
{
    return ArrayAt(ListOf(geometry, gGeometryOffset), index);
}

RwInt32 RpUserDataWorldSectorAddArray(RpWorldSector *sector, const RwChar *name, RpUserDataFormat format,
                                      RwInt32 numElements)
{
    return AddArray(ListOf(sector, gSectorOffset), name, format, numElements);
}

RwInt32 RpUserDataWorldSectorGetArrayCount(const RpWorldSector *sector)
{
    return ListOf(sector, gSectorOffset)->numArrays;
}

RpUserDataArray *RpUserDataWorldSectorGetArray(const RpWorldSector *sector, RwInt32 index)
{
    return ArrayAt(ListOf(sector, gSectorOffset), index);
}

RwInt32 RpUserDataFrameAddArray(RwFrame *frame, const RwChar *name, RpUserDataFormat format, RwInt32 numElements)
{
    return AddArray(ListOf(frame, gFrameOffset), name, format, numElements);
}

RwInt32 RpUserDataFrameGetArrayCount(const RwFrame *frame) { return ListOf(frame, gFrameOffset)->numArrays; }

RpUserDataArray *RpUserDataFrameGetArray(const RwFrame *frame, RwInt32 index)
{
    return ArrayAt(ListOf(frame, gFrameOffset), index);
}

RwChar *RpUserDataArrayGetName(const RpUserDataArray *array) { return array->name; }
RpUserDataFormat RpUserDataArrayGetFormat(const RpUserDataArray *array) { return array->format; }
RwInt32 RpUserDataArrayGetCount(const RpUserDataArray *array) { return array->numElements; }
// The index must lie below the element count and the format must be rpINTUSERDATA; the getter for
// reals asks the same of rpREALUSERDATA.
RwInt32 RpUserDataArrayGetInt(const RpUserDataArray *array, RwInt32 index) { return ((const RwInt32 *)array->data)[index]; }
RwReal RpUserDataArrayGetReal(const RpUserDataArray *array, RwInt32 index) { return ((const RwReal *)array->data)[index]; }

// Returns a text as its pointer, still owned by the array, and a number as its 32 bits placed in a
// pointer.
void *RpUserDataArrayGetElement(const RpUserDataArray *array, RwInt32 index)
{
    switch (array->format) {
    case rpSTRINGUSERDATA:
        return Texts(*array)[index];
    case rpINTUSERDATA:
    case rpREALUSERDATA:
        // Read as unsigned so the upper half of a 64-bit pointer stays zero: int -1 gives
        // 0xFFFFFFFF and real 1.0 gives 0x3F800000. The result is a bit pattern, not an address.
        return (void *)(uintptr_t)((const RwUInt32 *)array->data)[index];
    default:
        return nullptr;
    }
}

void RpUserDataArraySetInt(RpUserDataArray *array, RwInt32 index, RwInt32 value) { ((RwInt32 *)array->data)[index] = value; }
void RpUserDataArraySetReal(RpUserDataArray *array, RwInt32 index, RwReal value) { ((RwReal *)array->data)[index] = value; }

void RpUserDataArraySetString(RpUserDataArray *array, RwInt32 index, const RwChar *text)
{
    // Copied before the old text is freed, so a caller may pass the element's present text. A null
    // text, or no memory for the copy, leaves the element null.
    RwChar *copy = Duplicate(text);
    RwChar *&element = Texts(*array)[index];
    if (element != nullptr) RwFree(element);
    element = copy;
}

// Sizes are those in memory. A text counts as one pointer here, while in a stream it takes a
// 4-byte length and its characters.
RwInt32 RpUserDataGetFormatSize(RpUserDataFormat format)
{
    switch (format) {
    case rpINTUSERDATA:
    case rpREALUSERDATA:
        return 4;
    case rpSTRINGUSERDATA:
        return (RwInt32)sizeof(RwChar *);
    default:
        return 0;
    }
}
