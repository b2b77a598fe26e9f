// Material tables: arrays of material references, and the material-list chunk
// (type 8) that stores each distinct material once.
#include "RpMaterial.h"

#include "WorldInternal.h"

namespace {

// Growth is by a fixed step: an empty list goes to 20 slots, then 40. A list read from a stream
// with 7 entries is exactly full and grows to 27.
constexpr RwInt32 kGrowBy = 20;

// The nearest earlier entry holding the same material, or -1.
RwInt32 EarlierEntry(const RpMaterialTable *list, RwInt32 i)
{
    // For the materials A, B, A, A the results are -1, -1, 0, 2. The last one names entry 2, not
    // 0, which serves equally well because the reader has filled entry 2 by then.
    for (RwInt32 j = i - 1; j >= 0; --j)
        if (list->materials[j] == list->materials[i]) return j;
    return -1;
}

}  // namespace

// Forgets the old contents without releasing them, so it is meant for a table that owns nothing
// yet.
RpMaterialTable *RpMaterialListInitialize(RpMaterialTable *list)
{
    list->materials = nullptr;
    list->numMaterials = 0;
    list->space = 0;
    return list;
}

// A material listed twice holds two references and is destroyed twice here. The table ends up
// empty and can be used again.
RpMaterialTable *RpMaterialListDeinitialize(RpMaterialTable *list)
{
    for (RwInt32 i = 0; i < list->numMaterials; ++i)
        if (list->materials[i] != nullptr) RpMaterialDestroy(list->materials[i]);
    if (list->materials != nullptr) RwFree(list->materials);
    return RpMaterialListInitialize(list);
}

// Shares the materials by adding a reference per entry. Whatever `dst` held is overwritten, not
// released, and a failed allocation leaves it empty.
RpMaterialTable *RpMaterialListCopy(RpMaterialTable *dst, const RpMaterialTable *src)
{
    RpMaterialListInitialize(dst);
    if (src->space <= 0 || src->materials == nullptr) return dst;
    const size_t bytes = sizeof(RpMaterial *) * (size_t)src->space;
    auto **materials = (RpMaterial **)RwMalloc(bytes);
    if (materials == nullptr) {
        rpWorldReport(E_RW_NOMEM);
        return nullptr;
    }
    // Runs over the full capacity, not just the used part, so the spare slots of the copy are
    // null.
    for (RwInt32 i = 0; i < src->space; ++i) {
        materials[i] = i < src->numMaterials ? src->materials[i] : nullptr;
        if (materials[i] != nullptr) ++materials[i]->refCount;
    }
    dst->materials = materials;
    dst->numMaterials = src->numMaterials;
    dst->space = src->space;
    return dst;
}

// The list takes a reference of its own and the caller keeps theirs. Returns the new index, or -1
// with the list and the material's count unchanged.
RwInt32 RpMaterialListAppendMaterial(RpMaterialTable *list, RpMaterial *material)
{
    if (list->numMaterials == list->space) {
        const RwInt32 space = list->space + kGrowBy;
        const size_t bytes = sizeof(RpMaterial *) * (size_t)space;
        auto **grown = (RpMaterial **)(list->materials ? RwRealloc(list->materials, bytes) : RwMalloc(bytes));
        // A failed RwRealloc leaves the old array allocated, so list->materials is replaced only
        // after this test.
        if (grown == nullptr) {
            rpWorldReport(E_RW_NOMEM);
            return -1;
        }
        list->materials = grown;
        list->space = space;
    }
    ++material->refCount;
    list->materials[list->numMaterials] = material;
    return list->numMaterials++;
}

// Returns a borrowed pointer. The index is used as given and has to lie in 0 to numMaterials - 1.
RpMaterial *RpMaterialListGetMaterial(const RpMaterialTable *list, RwInt32 index) { return list->materials[index]; }

RwInt32 RpMaterialListFindMaterial(const RpMaterialTable *list, const RpMaterial *material)
{
    // Searches from the end, so a material listed more than once yields its highest index.
    for (RwInt32 i = list->numMaterials - 1; i >= 0; --i)
        if (list->materials[i] == material) return i;
    return -1;
}

RwUInt32 RpMaterialListStreamGetSize(const RpMaterialTable *list)
{
    // For A, B, A the struct part is a header plus 4 + 4 * 3 = 16 bytes. The loop then adds A and
    // B once each.
    RwUInt32 size = rwCHUNKHEADERSIZE + 4 + 4 * (RwUInt32)list->numMaterials;
    for (RwInt32 i = 0; i < list->numMaterials; ++i)
        if (EarlierEntry(list, i) < 0) size += rwCHUNKHEADERSIZE + RpMaterialStreamGetSize(list->materials[i]);
    return size;
}

const RpMaterialTable *RpMaterialListStreamWrite(const RpMaterialTable *list, RwStream *stream)
{
    const RwInt32 n = list->numMaterials;
    if (!rpWriteHeader(stream, rwID_MATLIST, RpMaterialListStreamGetSize(list)) ||
        !rpWriteHeader(stream, rwID_STRUCT, 4 + 4 * (RwUInt32)n) || !rpWriteInt32(stream, n))
        return nullptr;
    for (RwInt32 i = 0; i < n; ++i)
        if (!rpWriteInt32(stream, EarlierEntry(list, i))) return nullptr;
    // Material chunks follow in the order of the -1 entries above, because the reader takes the
    // next chunk whenever it meets a -1.
    for (RwInt32 i = 0; i < n; ++i)
        if (EarlierEntry(list, i) < 0 && !RpMaterialStreamWrite(list->materials[i], stream)) return nullptr;
    return list;
}

// Expects the stream just past the list's chunk header. The table is initialized without releasing
// earlier contents, and any failure after that leaves it empty.
RpMaterialTable *RpMaterialListReadFromStream(RwStream *stream, RpMaterialTable *list)
{
    RwUInt32 length = 0;
    if (!RwStreamFindChunk(stream, rwID_STRUCT, &length, nullptr)) return nullptr;
    RwInt32 n = 0;
    if (!RwStreamReadInt32(stream, &n, 4)) return nullptr;
    RpMaterialListInitialize(list);
    if (n == 0) return length == 4 || RwStreamSkip(stream, length - 4) ? list : nullptr;
    // A count the struct chunk does not hold is refused before anything is allocated.
    if (n < 0 || length < 4 + 4 * (uint64_t)n || !rpCanSupply(stream, 4 * (uint64_t)n)) {
        rpWorldReport(E_RW_READ);
        return nullptr;
    }
    // The indices of a short list are kept on the stack.
    RwInt32 few[16];
    list->materials = (RpMaterial **)RwMalloc(sizeof(RpMaterial *) * (size_t)n);
    auto *indices = n <= 16 ? few : (RwInt32 *)RwMalloc(sizeof(RwInt32) * (size_t)n);
    if (list->materials == nullptr || indices == nullptr) {
        rpWorldReport(E_RW_NOMEM);
        if (indices && indices != few) RwFree(indices);
        RpMaterialListDeinitialize(list);
        return nullptr;
    }
    // With the capacity set and numMaterials still 0, the appends below never reallocate, and
    // cleanup after a failure releases just the entries added so far.
    list->space = n;
    bool ok = RwStreamReadInt32(stream, indices, 4 * (RwUInt32)n) != nullptr &&
              RwStreamSkip(stream, length - 4 - 4 * (RwUInt32)n) != nullptr;
    for (RwInt32 i = 0; ok && i < n; ++i) {
        RpMaterial *material = nullptr;
        if (indices[i] == -1) {
            if (RwStreamFindChunk(stream, rwID_MATERIAL, nullptr, nullptr)) material = RpMaterialStreamRead(stream);
        } else if (indices[i] >= 0 && indices[i] < i) {
            material = list->materials[indices[i]];
            // Matches the single reference a freshly read material arrives with, so the
            // RpMaterialDestroy below suits both cases.
            ++material->refCount;
        } else {
            rpWorldReport(E_RW_READ);
        }
        if (material == nullptr) {
            ok = false;
            break;
        }
        ok = RpMaterialListAppendMaterial(list, material) >= 0;
        // Drops the local reference: a new material goes 1, 2 on append, then back to 1, owned by
        // the list. If the append failed, this frees it.
        RpMaterialDestroy(material);
    }
    if (indices != few) RwFree(indices);
    if (!ok) {
        RpMaterialListDeinitialize(list);
        return nullptr;
    }
    return list;
}
