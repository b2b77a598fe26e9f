// Whole-geometry operations: transforming, volume geometries, pre-instancing,
// splitting vertices so that each belongs to one material, material ranges.
#include <cstdlib>
#include <cstring>

#include "GeometryInternal.h"
#include "RpClump.h"
#include "WorldInternal.h"

namespace {

// One triangle corner flattened for sorting. Material and vertex form the sort key; triangle and
// corner remember where the corner came from, so the new vertex index can be written back after
// the sort has moved the record.
struct Corner {
    RwInt32 triangle;
    RwInt32 corner;
    RwInt32 material;
    RwUInt32 vertex;
};

// Returns 0 when two corners share both material and vertex, whatever triangles they belong to.
// The split relies on this to find duplicates, so the key must stay exactly this pair. Material -1
// sorts first.
int CompareCorners(const void *a, const void *b)
{
    const Corner &x = *(const Corner *)a, &y = *(const Corner *)b;
    if (x.material != y.material) return x.material < y.material ? -1 : 1;
    if (x.vertex != y.vertex) return x.vertex < y.vertex ? -1 : 1;
    return 0;
}

}  // namespace

RpGeometry *RpGeometryTransform(RpGeometry *geometry, const RwMatrix *matrix)
{
    RpGeometryLock(geometry, rpGEOMETRYLOCKVERTICES | rpGEOMETRYLOCKNORMALS);
    const RwInt32 n = geometry->numVertices;
    for (RwInt32 i = 0; i < geometry->numMorphTargets; ++i) {
        RpMorphTarget &t = geometry->morphTarget[i];
        if (t.verts) RwVector3TransformPoints(t.verts, t.verts, n, matrix);
        if (t.normals) {
            RwVector3TransformVectors(t.normals, t.normals, n, matrix);
            // The matrix may scale, so each normal is brought back to unit length after it.
            for (RwInt32 k = 0; k < n; ++k) RwVector3NormalizeUnchecked(&t.normals[k], &t.normals[k]);
        }
        RpMorphTargetCalcBoundingSphere(&t, &t.boundingSphere);
    }
    // On failure the geometry passed in goes to RpGeometryDestroy before null is returned, so the
    // caller must not destroy it again.
    if (rpGeometryBuildMeshes(geometry) == nullptr) {
        RpGeometryDestroy(geometry);
        return nullptr;
    }
    return geometry;
}

RpGeometry *RpGeometryCreateVolume(RwReal radius)
{
    RpGeometry *g = RpGeometryCreate(0, 0, 0);
    if (g == nullptr) return nullptr;
    // With no vertices to derive a sphere from, the radius is set by hand, centred on the origin.
    g->morphTarget[0].boundingSphere = RwSphere{{0, 0, 0}, radius};
    g->mesh = RpMeshHeaderGetEmpty();
    return g;
}

RwBool RpGeometryInstance(RpGeometry *geometry, RpAtomic *atomic, RwBool discard)
{
    if (geometry->numMorphTargets != 1) return FALSE;
    // Set before the callback runs, so that the rendering it does sees the flag. Without discard
    // the flag stays and the arrays are kept.
    geometry->nativeFlags = rpGEOMETRYNATIVEINSTANCE;
    atomic->renderCallBack(atomic);
    if (!discard) return TRUE;
    // The meshes keep their materials and the serial the instance data has.
    const RpMeshHeader *old = geometry->mesh != nullptr ? geometry->mesh : RpMeshHeaderGetEmpty();
    // The header and its entries share one block. It is allocated and filled before anything is
    // discarded, so running out of memory leaves the vertex and triangle arrays in place.
    const size_t bytes = sizeof(RpMeshHeader) + sizeof(RpMeshEntry) * old->numMeshes;
    auto *copy = (RpMeshHeader *)RwMalloc(bytes);
    if (copy == nullptr) {
        rpWorldReport(E_RW_NOMEM);
        return FALSE;
    }
    *copy = RpMeshHeader{old->flags, old->numMeshes, old->serialNum, 0, 0};
    const RpMeshEntry *from = RpMeshHeaderGetMeshes(old);
    RpMeshEntry *to = RpMeshHeaderGetMeshes(copy);
    for (RwUInt32 m = 0; m < old->numMeshes; ++m) to[m] = RpMeshEntry{nullptr, 0, from[m].material};
    RpGeometryLock(geometry, rpGEOMETRYLOCKALL);
    RpMorphTarget &t = geometry->morphTarget[0];
    t.verts = t.normals = nullptr;
    geometry->numVertices = 0;
    geometry->triangles = nullptr;
    geometry->numTriangles = 0;
    geometry->texCoords[0] = geometry->texCoords[1] = nullptr;
    geometry->preLitLum = nullptr;
    // Runs with the counts already zero. The mesh header it leaves is then destroyed and replaced
    // by the copy, which is why the copy had to be finished first.
    rpGeometryBuildMeshes(geometry);
    geometry->nativeFlags = rpGEOMETRYNATIVE;
    RpMeshHeaderDestroy(geometry->mesh);
    geometry->mesh = copy;
    return TRUE;
}

// Builds a new geometry with one vertex for each distinct pair of material and old vertex; the
// source is only read. Triangles (0,1,2) with material 0 and (2,1,3) with material 1 give the map
// {0,1,2,1,2,3}: six vertices, the second triangle becoming (4,3,5). Vertices that no triangle
// uses are dropped.
RpGeometry *RpGeometrySplitVerticesByMaterial(RpGeometry *geometry, RpGeometrySplitCallBack callBack)
{
    const RwInt32 numTris = geometry->numTriangles;
    const size_t corners = 3 * (size_t)numTris;
    auto *list = (Corner *)RwMalloc(sizeof(Corner) * (corners ? corners : 1));
    auto *map = (RwInt32 *)RwMalloc(sizeof(RwInt32) * (corners ? corners : 1));
    if (list == nullptr || map == nullptr) {
        if (list) RwFree(list);
        if (map) RwFree(map);
        rpWorldReport(E_RW_NOMEM);
        return nullptr;
    }
    for (RwInt32 t = 0; t < numTris; ++t)
        for (RwInt32 c = 0; c < 3; ++c)
            list[3 * t + c] = Corner{t, c, geometry->triangles[t].matIndex, geometry->triangles[t].vertIndex[c]};
    std::qsort(list, corners, sizeof(Corner), CompareCorners);
    RwInt32 numVerts = 0;
    for (size_t i = 0; i < corners; ++i) {
        // Equal pairs are adjacent after the sort, so the first of each run opens a new vertex,
        // and map leads from its new index to the old one.
        if (i == 0 || CompareCorners(&list[i], &list[i - 1]) != 0) map[numVerts++] = (RwInt32)list[i].vertex;
    }
    // The texture-coordinate set count sits above bit 15 of the format: two sets add 0x20000.
    const RwUInt32 format = (RwUInt32)geometry->object.flags | (RwUInt32)geometry->numTexCoordSets << 16;
    RpGeometry *split = RpGeometryCreate(numVerts, numTris, format);
    bool ok = split != nullptr;
    if (ok) {
        RpGeometryLock(split, rpGEOMETRYLOCKALL);
        // A new geometry already has one morph target, so only the remainder is added.
        if (geometry->numMorphTargets > 1) ok = RpGeometryAddMorphTargets(split, geometry->numMorphTargets - 1) >= 0;
    }
    if (ok) {
        for (size_t i = 0, v = 0; i < corners; ++i) {
            // Steps at the same boundaries as the loop that filled map, so v and map agree.
            if (i > 0 && CompareCorners(&list[i], &list[i - 1]) != 0) ++v;
            RpGeometryTriangle &tri = split->triangles[list[i].triangle];
            tri.vertIndex[list[i].corner] = (RwUInt16)v;
        }
        for (RwInt32 t = 0; t < numTris; ++t) split->triangles[t].matIndex = geometry->triangles[t].matIndex;
        for (RwInt32 k = 0; k < geometry->numMorphTargets; ++k) {
            const RpMorphTarget &src = geometry->morphTarget[k];
            RpMorphTarget &dst = split->morphTarget[k];
            for (RwInt32 v = 0; v < numVerts; ++v) {
                if (dst.verts && src.verts) dst.verts[v] = src.verts[map[v]];
                if (dst.normals && src.normals) dst.normals[v] = src.normals[map[v]];
            }
            RpMorphTargetCalcBoundingSphere(&dst, &dst.boundingSphere);
        }
        for (RwInt32 v = 0; v < numVerts; ++v) {
            if (split->preLitLum && geometry->preLitLum) split->preLitLum[v] = geometry->preLitLum[map[v]];
            for (RwInt32 s = 0; s < split->numTexCoordSets; ++s)
                if (split->texCoords[s] && geometry->texCoords[s]) split->texCoords[s][v] = geometry->texCoords[s][map[v]];
        }
        ok = RpMaterialListCopy(&split->matList, &geometry->matList) != nullptr;
    }
    if (ok) {
        // Plugin data is copied byte for byte before the callback, so what the callback writes
        // there is kept.
        for (const RwPluginRegistryEntry *e = RpGeometryGetPluginList(); e; e = e->nextRegEntry)
            std::memcpy((RwUInt8 *)split + e->offset, (const RwUInt8 *)geometry + e->offset, (size_t)e->size);
        // The map is freed below, so the callback must copy whatever it wants to keep.
        if (callBack != nullptr) callBack(geometry, split, map, numVerts);
        ok = RpGeometryUnlock(split) != nullptr;
    }
    RwFree(list);
    RwFree(map);
    if (!ok) {
        if (split != nullptr) RpGeometryDestroy(split);
        return nullptr;
    }
    return split;
}

// Compares the summed vertex spans of the materials with the vertex count. With four vertices,
// spans 0 to 1 and 2 to 3 sum to 4 and answer true; 0 to 2 and 1 to 3 sum to 6 and answer false.
// On a null return the answer is not written.
RpGeometry *RpGeometryHasMaterialVertexRanges(RpGeometry *geometry, RwBool *answer)
{
    const RwInt32 n = geometry->matList.numMaterials;
    auto *range = (RwInt32 *)RwMalloc(sizeof(RwInt32) * 2 * (size_t)(n ? n : 1));
    if (range == nullptr) {
        rpWorldReport(E_RW_NOMEM);
        return nullptr;
    }
    for (RwInt32 m = 0; m < n; ++m) {
        // An empty range: the first vertex seen replaces both ends, and a material no triangle
        // uses keeps -1 and is left out of the sum.
        range[2 * m] = INT32_MAX;
        range[2 * m + 1] = -1;
    }
    for (RwInt32 t = 0; t < geometry->numTriangles; ++t) {
        const RpGeometryTriangle &tri = geometry->triangles[t];
        // Such an index has no slot in the range array.
        if (tri.matIndex < 0 || tri.matIndex >= n) continue;
        for (RwUInt16 v : tri.vertIndex) {
            if (v < range[2 * tri.matIndex]) range[2 * tri.matIndex] = v;
            if (v > range[2 * tri.matIndex + 1]) range[2 * tri.matIndex + 1] = v;
        }
    }
    // Spans reach 65536 each, so 32768 materials could total 2^31, one more than a signed 32-bit
    // sum holds.
    int64_t sum = 0;
    for (RwInt32 m = 0; m < n; ++m)
        if (range[2 * m + 1] >= 0) sum += range[2 * m + 1] - range[2 * m] + 1;
    *answer = sum <= geometry->numVertices;
    RwFree(range);
    return geometry;
}
