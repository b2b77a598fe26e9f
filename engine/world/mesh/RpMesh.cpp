// The mesh module: serial numbers, primitive-type tables, triangle lists, and
// mesh headers built as material-sorted triangle lists.
#include "RpMesh.h"

#include <cstdlib>
#include <cstring>

#include "WorldInternal.h"

namespace {

// Turns lists of triangles into mesh headers, one mesh per material, and keeps the state this
// needs. RpMeshModuleOpen must run first: it records the offset through which the serial counter
// and the primitive-type tables are reached. Triangles are gathered in a list, sorted by material,
// copied into one block that holds header, entries and indices, and then reordered within each
// mesh. With the strip flag set, a replaceable strip method builds the header instead. A list is
// consumed when a header comes back and stays with the caller when none does.
RwInt32 gMeshOffset = 0;
RwInt32 gMeshOpens = 0;

// Shared by all empty lists and recognised by its address, so RpMeshHeaderDestroy can leave it
// alone.
RpMeshHeader gEmptyHeader = {0, 0, 0, 0, 0};

RpMeshTriStripMethod gStripMethod = RpMeshStripMethodOrderedKeep;
void *gStripData = nullptr;

bool HasAlpha(const RpMaterial *m)
{
    if (m == nullptr) return false;
    if (m->color.alpha != 255) return true;
    if (m->texture == nullptr || m->texture->raster == nullptr) return false;
    // Only the low four bits count: a cFormat of 0x25 gives 5 and is treated as having alpha, 0x26
    // gives 6 and is not.
    const RwUInt8 code = m->texture->raster->cFormat & 0x0F;
    return code == 1 || code == 3 || code == 5;
}

// Compares instead of subtracting, since the difference of two pointer-sized values need not fit
// an int.
template <class T> int Order(T a, T b) { return a < b ? -1 : a > b ? 1 : 0; }

}  // namespace

void *RpMeshModuleOpen(void *instance, RwInt32 offset, RwInt32)
{
    gMeshOffset = offset;
    RpMeshModuleData *d = RpMeshGetModuleData();
    d->stripFreeList = nullptr;
    d->nextSerialNum = 1;
    // Entries not filled in below stay 0.
    std::memset(d->meshFlagsToPrimType, 0, sizeof d->meshFlagsToPrimType);
    std::memset(d->primTypeToMeshFlags, 0, sizeof d->primTypeToMeshFlags);
    d->meshFlagsToPrimType[0] = rwPRIMTYPETRILIST;
    d->meshFlagsToPrimType[rpMESHHEADERTRISTRIP] = rwPRIMTYPETRISTRIP;
    d->meshFlagsToPrimType[rpMESHHEADERTRIFAN] = rwPRIMTYPETRIFAN;
    d->meshFlagsToPrimType[rpMESHHEADERLINELIST] = rwPRIMTYPELINELIST;
    d->meshFlagsToPrimType[rpMESHHEADERPOLYLINE] = rwPRIMTYPEPOLYLINE;
    d->meshFlagsToPrimType[rpMESHHEADERPOINTLIST] = rwPRIMTYPEPOINTLIST;
    d->primTypeToMeshFlags[rwPRIMTYPELINELIST] = rpMESHHEADERLINELIST;
    d->primTypeToMeshFlags[rwPRIMTYPEPOLYLINE] = rpMESHHEADERPOLYLINE;
    d->primTypeToMeshFlags[rwPRIMTYPETRILIST] = 0;
    d->primTypeToMeshFlags[rwPRIMTYPETRISTRIP] = rpMESHHEADERTRISTRIP;
    d->primTypeToMeshFlags[rwPRIMTYPETRIFAN] = rpMESHHEADERTRIFAN;
    d->primTypeToMeshFlags[rwPRIMTYPEPOINTLIST] = rpMESHHEADERPOINTLIST;
    ++gMeshOpens;
    return instance;
}

void *RpMeshModuleClose(void *instance, RwInt32, RwInt32)
{
    RpMeshModuleData *d = RpMeshGetModuleData();
    // The count drops on every close, but the free list is destroyed only by the one that brings
    // it to zero.
    if (--gMeshOpens == 0 && d->stripFreeList != nullptr) {
        RwFreeListDestroy(d->stripFreeList);
        d->stripFreeList = nullptr;
    }
    return instance;
}

RwInt32 RpMeshModuleGetOpenCount(void) { return gMeshOpens; }

RpMeshModuleData *RpMeshGetModuleData(void) { return RWENGINEMODULE(gMeshOffset, RpMeshModuleData); }

// Returns the number before stepping it, so the first after opening is 1. The result has 16 bits,
// so numbers repeat after 65536 calls.
RwUInt16 RpMeshNextSerialNumber(void) { return RpMeshGetModuleData()->nextSerialNum++; }

RpMeshHeader *RpMeshHeaderGetEmpty(void) { return &gEmptyHeader; }

RpTriangleList *RpTriangleListCreate(RwInt32 numTriangles)
{
    auto *list = (RpTriangleList *)RwMalloc(sizeof(RpTriangleList));
    if (list == nullptr) {
        rpWorldReport(E_RW_NOMEM);
        return nullptr;
    }
    // A zero or negative count gives a list without an array; RpTriangleListAddTriangle allocates
    // it on first use.
    list->space = numTriangles > 0 ? numTriangles : 0;
    list->numTriangles = 0;
    list->triangles = nullptr;
    if (list->space > 0) {
        list->triangles = (RpTriangleListTriangle *)RwMalloc(sizeof(RpTriangleListTriangle) * (size_t)list->space);
        if (list->triangles == nullptr) {
            RwFree(list);
            rpWorldReport(E_RW_NOMEM);
            return nullptr;
        }
    }
    return list;
}

RpTriangleList *RpTriangleListAddTriangle(RpTriangleList *list, RpMaterial *material, RwUInt16 v1, RwUInt16 v2,
                                          RwUInt16 v3)
{
    // Grows by one triangle at a time, so a good count given at creation saves a reallocation per
    // triangle. A failed growth leaves the list as it was, and a successful one may move the
    // array, making pointers into it stale.
    if (list->numTriangles == list->space) {
        const size_t bytes = sizeof(RpTriangleListTriangle) * (size_t)(list->space + 1);
        auto *grown = (RpTriangleListTriangle *)(list->triangles ? RwRealloc(list->triangles, bytes) : RwMalloc(bytes));
        if (grown == nullptr) {
            rpWorldReport(E_RW_NOMEM);
            return nullptr;
        }
        list->triangles = grown;
        ++list->space;
    }
    RpTriangleListTriangle &t = list->triangles[list->numTriangles++];
    t.vertIndex[0] = v1;
    t.vertIndex[1] = v2;
    t.vertIndex[2] = v3;
    t.material = material;
    return list;
}

RwBool RpTriangleListDestroy(RpTriangleList *list)
{
    if (list->triangles != nullptr) RwFree(list->triangles);
    RwFree(list);
    return TRUE;
}

// A qsort callback over an array of pointers to triangles. Materials without alpha come first,
// then raster, pipeline and texture group those that share them. The material's own address is the
// last key, so two different materials do not compare equal and each one's triangles end up side
// by side, as RpMeshListBuild needs. Addresses decide the order, so it can differ between runs.
int RpMeshTriangleCompare(const void *a, const void *b)
{
    const RpMaterial *ma = (*(const RpTriangleListTriangle *const *)a)->material;
    const RpMaterial *mb = (*(const RpTriangleListTriangle *const *)b)->material;
    if (ma == mb) return 0;
    auto keys = [](const RpMaterial *m, uintptr_t k[5]) {
        const RwTexture *t = m ? m->texture : nullptr;
        k[0] = HasAlpha(m) ? 1 : 0;
        k[1] = (uintptr_t)(t ? t->raster : nullptr);
        k[2] = (uintptr_t)(m ? m->pipeline : nullptr);
        k[3] = (uintptr_t)t;
        k[4] = (uintptr_t)m;
    };
    uintptr_t ka[5], kb[5];
    keys(ma, ka);
    keys(mb, kb);
    for (int i = 0; i < 5; ++i)
        if (ka[i] != kb[i]) return Order(ka[i], kb[i]);
    return 0;
}

// Reorders triangles in passes, each taking those that share no vertex with one already taken in
// that pass. For (0,1,2), (2,3,4), (5,6,7) the first pass takes the first and third, the second
// pass the remaining one. Triangles that all share a vertex need a pass each, so the work can grow
// with the square of their number.
RpMeshEntry *RpMeshListReorderCallBack(RpMeshEntry *mesh)
{
    const RwUInt32 n = mesh->numIndices / 3;
    if (n < 2) return mesh;
    RwUInt32 largest = 0;
    for (RwUInt32 i = 0; i < 3 * n; ++i)
        if (mesh->indices[i] > largest) largest = mesh->indices[i];
    // Scratch: a copy of the triangles, a placed flag each, one bit per index value.
    const size_t bitmapBytes = largest / 8 + 1;
    const size_t bytes = sizeof(RxVertexIndex) * 3 * n + n + bitmapBytes;
    auto *scratch = (RwUInt8 *)RwMalloc(bytes);
    if (scratch == nullptr) return mesh; // keeps its order
    auto *copy = (RxVertexIndex *)(void *)scratch;
    RwUInt8 *placed = scratch + sizeof(RxVertexIndex) * 3 * n;
    RwUInt8 *marked = placed + n;
    std::memcpy(copy, mesh->indices, sizeof(RxVertexIndex) * 3 * n);
    std::memset(placed, 0, n);
    auto isMarked = [marked](RxVertexIndex v) { return (marked[v >> 3] >> (v & 7)) & 1; };
    RwUInt32 out = 0;
    while (out < n) {
        // With the marks cleared, the first unplaced triangle is always accepted, so every pass
        // makes progress and the loop ends.
        std::memset(marked, 0, bitmapBytes);
        for (RwUInt32 t = 0; t < n; ++t) {
            const RxVertexIndex *v = copy + 3 * t;
            if (placed[t] || isMarked(v[0]) || isMarked(v[1]) || isMarked(v[2])) continue;
            for (int c = 0; c < 3; ++c) marked[v[c] >> 3] |= (RwUInt8)(1u << (v[c] & 7));
            placed[t] = 1;
            std::memcpy(mesh->indices + 3 * out++, v, sizeof(RxVertexIndex) * 3);
        }
    }
    RwFree(scratch);
    return mesh;
}

// Expects at least one triangle; the caller handles empty lists. The list itself is only read,
// since pointers to its triangles are sorted.
RpMeshHeader *RpMeshListBuild(RpTriangleList *list)
{
    const RwInt32 n = list->numTriangles;
    auto **sorted = (RpTriangleListTriangle **)RwMalloc(sizeof(RpTriangleListTriangle *) * (size_t)n);
    if (sorted == nullptr) {
        rpWorldReport(E_RW_NOMEM);
        return nullptr;
    }
    for (RwInt32 i = 0; i < n; ++i) sorted[i] = &list->triangles[i];
    std::qsort(sorted, (size_t)n, sizeof *sorted, RpMeshTriangleCompare);
    RwUInt32 meshes = 0;
    // Counts the changes of material with the same test as the filling loop below; if the two
    // differed, entries would run past the room allocated for them. Materials A, B, A, B sort into
    // two runs, hence two meshes of 6 indices.
    for (RwInt32 i = 0; i < n; ++i)
        if (i == 0 || sorted[i]->material != sorted[i - 1]->material) ++meshes;
    if (meshes > 0xFFFF) {
        RwFree(sorted);
        rpWorldReport(E_RW_INVALIDPARAM);
        return nullptr;
    }
    const size_t bytes = sizeof(RpMeshHeader) + sizeof(RpMeshEntry) * meshes + sizeof(RxVertexIndex) * 3 * (size_t)n;
    auto *header = (RpMeshHeader *)RwMalloc(bytes);
    if (header == nullptr) {
        RwFree(sorted);
        rpWorldReport(E_RW_NOMEM);
        return nullptr;
    }
    header->flags = 0;
    header->numMeshes = (RwUInt16)meshes;
    header->serialNum = RpMeshNextSerialNumber();
    header->totalIndicesInMesh = 3 * (RwUInt32)n;
    header->firstMeshOffset = 0;
    // Starts one entry early because the first triangle steps forward before anything is written.
    RpMeshEntry *mesh = RpMeshHeaderGetMeshes(header) - 1;
    auto *index = (RxVertexIndex *)(void *)(RpMeshHeaderGetMeshes(header) + meshes);
    for (RwInt32 i = 0; i < n; ++i) {
        if (i == 0 || sorted[i]->material != sorted[i - 1]->material) {
            ++mesh;
            mesh->indices = index;
            mesh->numIndices = 0;
            mesh->material = sorted[i]->material;
        }
        for (int c = 0; c < 3; ++c) *index++ = sorted[i]->vertIndex[c];
        mesh->numIndices += 3;
    }
    RwFree(sorted);
    RpMeshEntry *meshArray = RpMeshHeaderGetMeshes(header);
    // Done once all indices are in place, as each mesh is rearranged within its own range.
    for (RwUInt32 m = 0; m < meshes; ++m) RpMeshListReorderCallBack(&meshArray[m]);
    return header;
}

RpMeshHeader *RpMeshHeaderCreateFromTriangleList(RpTriangleList *list, RwUInt32 flags)
{
    if (list == nullptr) return nullptr;
    if (list->numTriangles == 0) {
        RpTriangleListDestroy(list);
        return &gEmptyHeader;
    }
    // A strip method must leave the list alive, as it is destroyed here after success.
    RpMeshHeader *header = (flags & rpMESHHEADERTRISTRIP) ? gStripMethod(list, gStripData) : RpMeshListBuild(list);
    if (header != nullptr) RpTriangleListDestroy(list);
    return header;
}

RwBool RpMeshHeaderDestroy(RpMeshHeader *header)
{
    // A header for which rpWorldBlockHolding finds a block is not freed on its own. Otherwise one
    // RwFree suffices for headers built here, whose entries and indices lie in the same
    // allocation.
    if (header != nullptr && header != &gEmptyHeader && rpWorldBlockHolding(header) == nullptr) RwFree(header);
    return TRUE;
}

// A null from the callback ends the walk early, but the header is returned either way.
RpMeshHeader *RpMeshHeaderForAllMeshes(RpMeshHeader *header, RpMeshCallBack callBack, void *data)
{
    RpMeshEntry *meshes = RpMeshHeaderGetMeshes(header);
    for (RwUInt32 i = 0; i < header->numMeshes; ++i)
        if (callBack(&meshes[i], header, data) == nullptr) break;
    return header;
}

RwInt32 RpMeshHeaderGetPrimType(const RpMeshHeader *header)
{
    const RwUInt32 low = header->flags & 0xFF;
    // Keeps the low byte inside the table; the operand of sizeof is not evaluated.
    if (low >= sizeof RpMeshGetModuleData()->meshFlagsToPrimType) return rwPRIMTYPENAPRIMTYPE;
    return RpMeshGetModuleData()->meshFlagsToPrimType[low];
}

RpMeshHeader *RpMeshHeaderSetPrimType(RpMeshHeader *header, RwInt32 primType)
{
    if (primType < rwPRIMTYPELINELIST || primType > rwPRIMTYPEPOINTLIST) return nullptr;
    // Replaces the low byte only and keeps the higher flags: 0x0101 set to a triangle list becomes
    // 0x0100. The indices are not converted.
    header->flags = (header->flags & ~0xFFu) | RpMeshGetModuleData()->primTypeToMeshFlags[primType];
    return header;
}

RwBool RpMeshSetTriStripMethod(RpMeshTriStripMethod method, void *data)
{
    // Null restores the default method and drops the data with it, so gStripMethod can be called
    // without a check.
    gStripMethod = method != nullptr ? method : RpMeshStripMethodOrderedKeep;
    gStripData = method != nullptr ? data : nullptr;
    return TRUE;
}

RwBool RpMeshGetTriStripMethod(RpMeshTriStripMethod *method, void **data)
{
    if (method != nullptr) *method = gStripMethod;
    if (data != nullptr) *data = gStripData;
    return TRUE;
}

void *RpMeshMalloc(size_t size) { return RwMalloc(size); }
void RpMeshFree(void *block) { RwFree(block); }
