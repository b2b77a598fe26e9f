// Geometries: one allocation for the record, its plugin data, its arrays and
// its first morph targets (a set of targets made later takes its own);
// reference counting, locking and the mesh header rebuilt on unlock,
// triangles and materials, the geometry module.
#include <cmath>
#include <cstring>

#include "GeometryInternal.h"
#include "WorldInternal.h"

namespace {

// Creates, edits and destroys geometries whose record, plugin data, vertex arrays, triangles and
// first morph targets share one allocation. Changing the number of targets copies them all into a
// new block, and a private flag tells whether the current block may be freed separately. Edits to
// triangles go between a lock, which drops the mesh header, and an unlock, which rebuilds it from
// the triangles and material list. A reference count decides when the geometry goes. Plugins
// extend the record through a registry whose size is read at creation, so they have to be
// registered before the first geometry is made.
RwPluginRegistry gGeometryRegistry = rwPLUGINREGISTRYINIT(sizeof(RpGeometry));
RwInt32 gGeometryOpens = 0;

// The geometry's morph targets lie in its own block, not in one of their own.
constexpr RwUInt8 kOwnTargets = 0x01;

// Frees a geometry's target block unless it lies in the geometry's own.
void FreeTargets(RpGeometry *g)
{
    // A block inside the geometry's allocation was not returned by the allocator on its own, so
    // freeing it here would corrupt the heap. The flag is cleared because a block set afterwards
    // is a separate one.
    if (g->morphTarget != nullptr && !(g->object.privateFlags & kOwnTargets)) RwFree(g->morphTarget);
    g->object.privateFlags &= (RwUInt8)~kOwnTargets;
    g->morphTarget = nullptr;
}

// Bytes of the per-target arrays that follow the morph-target records.
size_t TargetArrayBytes(const RpGeometry *g)
{
    // Three floats a vertex for positions and as many for normals: 100 vertices with normals need
    // 2400 bytes for each target.
    const size_t v = 3 * sizeof(RwReal) * (size_t)g->numVertices;
    return (g->object.flags & rpGEOMETRYNORMALS) ? 2 * v : v;
}

// Points every target of a block at its arrays.
void PointTargets(RpGeometry *g, RpMorphTarget *block, RwInt32 count)
{
    // The arrays follow the last target record, and each target's positions come directly before
    // its normals. The geometry's flags and vertex count must already be set, as they fix the
    // spacing.
    auto *arrays = (RwUInt8 *)(block + count);
    const size_t v = 3 * sizeof(RwReal) * (size_t)g->numVertices;
    for (RwInt32 i = 0; i < count; ++i) {
        block[i].parentGeom = g;
        // Null pointers tell later code that there is nothing to copy or measure.
        if (g->numVertices == 0) {
            block[i].verts = block[i].normals = nullptr;
            continue;
        }
        block[i].verts = (RwVector3 *)(void *)arrays;
        arrays += v;
        if (g->object.flags & rpGEOMETRYNORMALS) {
            block[i].normals = (RwVector3 *)(void *)arrays;
            arrays += v;
        } else {
            block[i].normals = nullptr;
        }
    }
}

// A new block for `count` targets holding the targets listed in `keep` (-1: new).
bool Rebuild(RpGeometry *g, RwInt32 count, const RwInt32 *keep)
{
    // Works on a fresh block and swaps it in at the end, so running out of memory leaves the old
    // targets intact.
    const size_t arrays = TargetArrayBytes(g);
    const size_t bytes = (sizeof(RpMorphTarget) + arrays) * (size_t)count;
    auto *block = (RpMorphTarget *)RwMalloc(bytes);
    if (block == nullptr) {
        rpWorldReport(E_RW_NOMEM);
        return false;
    }
    std::memset(block, 0, bytes);
    PointTargets(g, block, count);
    for (RwInt32 i = 0; i < count; ++i) {
        // A new target keeps the zeros from the clearing above, its bounding sphere included.
        if (keep[i] < 0) continue;
        const RpMorphTarget &from = g->morphTarget[keep[i]];
        block[i].boundingSphere = from.boundingSphere;
        if (block[i].verts) std::memcpy(block[i].verts, from.verts, 3 * sizeof(RwReal) * (size_t)g->numVertices);
        if (block[i].normals) std::memcpy(block[i].normals, from.normals, 3 * sizeof(RwReal) * (size_t)g->numVertices);
    }
    // Must follow the copying, which still reads the old block. Pointers that callers hold to
    // targets or their arrays end here.
    FreeTargets(g);
    g->morphTarget = block;
    g->numMorphTargets = count;
    return true;
}

}  // namespace

RwPluginRegistry *rpGeometryRegistry(void) { return &gGeometryRegistry; }

void *RpGeometryModuleOpen(void *instance, RwInt32, RwInt32)
{
    ++gGeometryOpens;
    return instance;
}

void *RpGeometryModuleClose(void *instance, RwInt32, RwInt32)
{
    --gGeometryOpens;
    return instance;
}

RwInt32 RpGeometryModuleGetOpenCount(void) { return gGeometryOpens; }

namespace {

// A geometry with `targets` morph targets. Unless `clear`, the vertex arrays,
// triangles and target arrays hold whatever the allocator left (a reader
// fills them); the target records are cleared either way.
RpGeometry *Create(RwInt32 numVertices, RwInt32 numTriangles, RwUInt32 format, RwInt32 targets, bool clear)
{
    const RwInt32 sets = RpFormatNumTexCoordSets(format);
    // The record keeps two sets: a format asking for more is refused.
    if (numVertices < 0 || numTriangles < 0 || sets > rpMAXTEXCOORDSETS || targets < 1) {
        rpWorldReport(E_RW_INVALIDPARAM);
        return nullptr;
    }
    // The texture flags are worked out again from the number of sets, so they can't contradict it.
    RwUInt8 flags = (RwUInt8)(format & 0xFF & ~(rpGEOMETRYTEXTURED | rpGEOMETRYTEXTURED2));
    if (sets == 1) flags |= rpGEOMETRYTEXTURED;
    else if (sets >= 2) flags |= rpGEOMETRYTEXTURED2;
    const size_t v = (size_t)numVertices;
    const size_t prelit = (numVertices > 0 && (flags & rpGEOMETRYPRELIT)) ? sizeof(RwRGBA) * v : 0;
    const size_t texCoords = numVertices > 0 ? sizeof(RwTexCoords) * v * (size_t)sets : 0;
    const size_t triangles = sizeof(RpGeometryTriangle) * (size_t)numTriangles;
    const size_t record = (size_t)gGeometryRegistry.sizeOfStruct;
    // The targets start on a multiple of 16 from the block's start: if the arrays end at 1000,
    // they begin at 1008.
    const size_t targetsAt = (record + prelit + texCoords + triangles + 15) & ~(size_t)15;
    const size_t targetArrays = numVertices > 0 ? 3 * sizeof(RwReal) * v * ((flags & rpGEOMETRYNORMALS) ? 2 : 1) : 0;
    const size_t block = (sizeof(RpMorphTarget) + targetArrays) * (size_t)targets;
    // Prelit colours, texture coordinates and triangles follow the record in that order, and the
    // pointers below are handed out in the same order.
    auto *g = (RpGeometry *)RwMalloc(targetsAt + block);
    if (g == nullptr) {
        rpWorldReport(E_RW_NOMEM);
        return nullptr;
    }
    auto *arrays = (RwUInt8 *)g + record;
    if (clear) std::memset(arrays, 0, prelit + texCoords + triangles);
    RpMaterialListInitialize(&g->matList);
    // The flag marks the targets as part of this block, so they are not freed by themselves.
    g->object = RwObject{rpGEOMETRY, 0, flags, kOwnTargets, nullptr};
    g->repEntry = nullptr;
    g->lockedSinceLastInst = 0;
    g->refCount = 1;
    g->numTriangles = numTriangles;
    g->numVertices = numVertices;
    g->numTexCoordSets = sets;
    g->preLitLum = prelit ? (RwRGBA *)(void *)arrays : nullptr;
    arrays += prelit;
    for (RwInt32 s = 0; s < rpMAXTEXCOORDSETS; ++s) {
        g->texCoords[s] = (s < sets && numVertices > 0) ? (RwTexCoords *)(void *)arrays : nullptr;
        if (g->texCoords[s]) arrays += sizeof(RwTexCoords) * v;
    }
    g->triangles = numTriangles > 0 ? (RpGeometryTriangle *)(void *)arrays : nullptr;
    // Minus one means no material; zero would point at the first one in the list.
    if (clear)
        for (RwInt32 t = 0; t < numTriangles; ++t) g->triangles[t].matIndex = -1;
    g->mesh = nullptr;
    g->nativeFlags = 0;
    g->morphTarget = (RpMorphTarget *)(void *)((RwUInt8 *)g + targetsAt);
    // The records are cleared even for a reader, while their arrays are left as they are to save
    // the work.
    std::memset(g->morphTarget, 0, clear ? block : sizeof(RpMorphTarget) * (size_t)targets);
    // Needs the flags and vertex count stored above.
    PointTargets(g, g->morphTarget, targets);
    g->numMorphTargets = targets;
    g->surfaceProps = RwSurfaceProperties{1.0f, 1.0f, 1.0f};
    // Comes last, so plugin constructors meet a geometry whose fields are filled in.
    RwPluginRegistryInitObject(&gGeometryRegistry, g);
    return g;
}

}  // namespace

RpGeometry *RpGeometryCreate(RwInt32 numVertices, RwInt32 numTriangles, RwUInt32 format)
{
    return Create(numVertices, numTriangles, format, 1, true);
}

RpGeometry *rpGeometryCreateUncleared(RwInt32 numVertices, RwInt32 numTriangles, RwUInt32 format, RwInt32 targets)
{
    return Create(numVertices, numTriangles, format, targets, false);
}

void RpGeometryAddRef(RpGeometry *geometry) { ++geometry->refCount; }

RwBool RpGeometryDestroy(RpGeometry *geometry)
{
    // Other owners remain while the count is above zero; the last one to leave releases the
    // instance data first and then the geometry.
    if (--geometry->refCount > 0) return TRUE;
    if (geometry->repEntry != nullptr) RwResourcesFreeEntry(geometry->repEntry);
    return RpGeometryFree(geometry);
}

RwBool RpGeometryFree(RpGeometry *geometry)
{
    // Holds a reference during the teardown, so a plugin destructor that adds and drops one
    // doesn't start a second free.
    ++geometry->refCount;
    // Locking everything is how the mesh header gets destroyed here.
    RpGeometryLock(geometry, rpGEOMETRYLOCKALL);
    // Plugins are taken down while the targets and materials still exist, as their destructors may
    // look at them.
    RwPluginRegistryDeInitObject(&gGeometryRegistry, geometry);
    FreeTargets(geometry);
    RpMaterialListDeinitialize(&geometry->matList);
    --geometry->refCount;
    RwFree(geometry);
    return TRUE;
}

RpGeometry *RpGeometryLock(RpGeometry *geometry, RwUInt32 lockMode)
{
    // Modes add up over several locks, so that whoever instances the geometry can see what has
    // changed since the last time.
    geometry->lockedSinceLastInst |= (RwUInt16)lockMode;
    // Only a polygon lock makes the mesh header stale; changes to vertices alone keep it.
    if ((lockMode & rpGEOMETRYLOCKPOLYGONS) && geometry->mesh != nullptr) {
        RpMeshHeaderDestroy(geometry->mesh);
        geometry->mesh = nullptr;
    }
    return geometry;
}

RpGeometry *rpGeometryBuildMeshes(RpGeometry *geometry)
{
    // An existing header is kept, so unlocking after a lock without the polygon bit costs nothing.
    if (geometry->mesh != nullptr) return geometry;
    RpTriangleList *list = RpTriangleListCreate(geometry->numTriangles);
    if (list == nullptr) return nullptr;
    const RpMaterialTable &table = geometry->matList;
    for (RwInt32 t = 0; t < geometry->numTriangles; ++t) {
        const RpGeometryTriangle &tri = geometry->triangles[t];
        // An index outside the list, such as -1 for an unassigned triangle, becomes a null
        // material and the triangle is still added.
        RpMaterial *material =
            tri.matIndex >= 0 && tri.matIndex < table.numMaterials ? RpMaterialListGetMaterial(&table, tri.matIndex)
                                                                   : nullptr;
        if (!RpTriangleListAddTriangle(list, material, tri.vertIndex[0], tri.vertIndex[1], tri.vertIndex[2])) {
            RpTriangleListDestroy(list);
            return nullptr;
        }
    }
    // The flag chooses strips or lists. The triangle list is destroyed here just when this fails.
    geometry->mesh = RpMeshHeaderCreateFromTriangleList(list, geometry->object.flags & rpGEOMETRYTRISTRIP);
    if (geometry->mesh == nullptr) {
        RpTriangleListDestroy(list);
        return nullptr;
    }
    return geometry;
}

RpGeometry *RpGeometryUnlock(RpGeometry *geometry) { return rpGeometryBuildMeshes(geometry); }

RpGeometry *RpGeometryTriangleSetVertexIndices(RpGeometry *geometry, RpGeometryTriangle *triangle, RwUInt16 v1,
                                               RwUInt16 v2, RwUInt16 v3)
{
    // Changes the triangle alone. The mesh header follows only if the polygons were locked before
    // and are unlocked after.
    triangle->vertIndex[0] = v1;
    triangle->vertIndex[1] = v2;
    triangle->vertIndex[2] = v3;
    return geometry;
}

RpGeometry *RpGeometryTriangleGetVertexIndices(RpGeometry *geometry, const RpGeometryTriangle *triangle,
                                               RwUInt16 *v1, RwUInt16 *v2, RwUInt16 *v3)
{
    if (v1) *v1 = triangle->vertIndex[0];
    if (v2) *v2 = triangle->vertIndex[1];
    if (v3) *v3 = triangle->vertIndex[2];
    return geometry;
}

RpGeometry *RpGeometryTriangleSetMaterial(RpGeometry *geometry, RpGeometryTriangle *triangle, RpMaterial *material)
{
    if (material == nullptr) {
        triangle->matIndex = -1;
        return geometry;
    }
    // A material already in the list is reused, so triangles that share it share one index. If it
    // can't be appended, the triangle keeps its old material.
    RwInt32 index = RpMaterialListFindMaterial(&geometry->matList, material);
    if (index < 0) index = RpMaterialListAppendMaterial(&geometry->matList, material);
    if (index < 0) return nullptr;
    triangle->matIndex = (RwInt16)index;
    return geometry;
}

RpMaterial *RpGeometryTriangleGetMaterial(const RpGeometry *geometry, const RpGeometryTriangle *triangle)
{
    return triangle->matIndex < 0 ? nullptr : RpMaterialListGetMaterial(&geometry->matList, triangle->matIndex);
}

RpGeometry *RpGeometryForEachMaterial(RpGeometry *geometry, RpMaterialCallBack callBack, void *data)
{
    // A callback that returns null ends the walk early, but the geometry is returned all the same.
    for (RwInt32 i = 0; i < geometry->matList.numMaterials; ++i)
        if (callBack(geometry->matList.materials[i], data) == nullptr) break;
    return geometry;
}

RpGeometry *RpGeometryForEachMesh(RpGeometry *geometry, RpMeshCallBack callBack, void *data)
{
    // Null covers both a geometry without a mesh header, as between a polygon lock and the unlock,
    // and a walk that reported null.
    if (geometry->mesh == nullptr || RpMeshHeaderForAllMeshes(geometry->mesh, callBack, data) == nullptr)
        return nullptr;
    return geometry;
}

const RwSurfaceProperties *RpGeometryGetFirstMaterialSurfaceProperties(const RpGeometry *geometry)
{
    if (geometry->matList.materials == nullptr || geometry->matList.materials[0] == nullptr) return nullptr;
    return &geometry->matList.materials[0]->surfaceProps;
}

RpGeometry *RpGeometrySetMaterialsSurfaceProperties(RpGeometry *geometry, const RwSurfaceProperties *surfaceProps)
{
    // Writes into the materials themselves, so other geometries that use the same ones change too.
    for (RwInt32 i = 0; i < geometry->matList.numMaterials; ++i)
        if (geometry->matList.materials[i]) geometry->matList.materials[i]->surfaceProps = *surfaceProps;
    return geometry;
}

RwInt32 RpGeometryAddMorphTarget(RpGeometry *geometry) { return RpGeometryAddMorphTargets(geometry, 1); }

RwInt32 RpGeometryAddMorphTargets(RpGeometry *geometry, RwInt32 count)
{
    const RwInt32 old = geometry->numMorphTargets;
    // Written as a subtraction so that the test itself can't overflow.
    if (count < 1 || count > INT32_MAX - old) {
        rpWorldReport(E_RW_NOMEM);
        return -1;
    }
    auto *keep = (RwInt32 *)RwMalloc(sizeof(RwInt32) * (size_t)(old + count));
    if (keep == nullptr) {
        rpWorldReport(E_RW_NOMEM);
        return -1;
    }
    // With two targets and one to add, the list is 0, 1, -1: the old ones keep their places and
    // the new one comes last.
    for (RwInt32 i = 0; i < old + count; ++i) keep[i] = i < old ? i : -1;
    const bool ok = Rebuild(geometry, old + count, keep);
    RwFree(keep);
    // The old count is the index of the first added target.
    return ok ? old : -1;
}

RpGeometry *RpGeometryRemoveMorphTarget(RpGeometry *geometry, RwInt32 index)
{
    const RwInt32 n = geometry->numMorphTargets;
    // Every geometry keeps at least its first target.
    if (index < 0 || index >= n || n < 2) return nullptr;
    auto *keep = (RwInt32 *)RwMalloc(sizeof(RwInt32) * (size_t)n);
    if (keep == nullptr) {
        rpWorldReport(E_RW_NOMEM);
        return nullptr;
    }
    // Removing index 1 of three gives 0, 2, so later targets move down by one.
    for (RwInt32 i = 0, k = 0; i < n; ++i)
        if (i != index) keep[k++] = i;
    const bool ok = Rebuild(geometry, n - 1, keep);
    RwFree(keep);
    return ok ? geometry : nullptr;
}

const RpMorphTarget *RpMorphTargetCalcBoundingSphere(const RpMorphTarget *morphTarget, RwSphere *sphere)
{
    const RwInt32 n = morphTarget->parentGeom->numVertices;
    // Without vertices the sphere is a point at the origin.
    if (n <= 0 || morphTarget->verts == nullptr) {
        *sphere = RwSphere{{0, 0, 0}, 0};
        return morphTarget;
    }
    RwBBox box;
    RwBBoxCalculate(&box, morphTarget->verts, n);
    // The centre is that of the bounding box, so the sphere encloses the vertices without always
    // being the smallest that could.
    const RwVector3 c{(box.sup.x + box.inf.x) * 0.5f, (box.sup.y + box.inf.y) * 0.5f, (box.sup.z + box.inf.z) * 0.5f};
    RwReal largest = 0;
    for (RwInt32 i = 0; i < n; ++i) {
        const RwVector3 &p = morphTarget->verts[i];
        const RwReal dx = p.x - c.x, dy = p.y - c.y, dz = p.z - c.z;
        // Squared distances are enough for finding the farthest vertex and leave one square root
        // for the end.
        const RwReal d = dx * dx + dy * dy + dz * dz;
        if (d > largest) largest = d;
    }
    sphere->center = c;
    // The extra 0.1 percent covers rounding. A box from (0,0,0) to (2,2,0) with vertices at those
    // corners has its centre at (1,1,0), a largest square of 2 and a radius of about 1.4156.
    sphere->radius = largest > 0 ? 1.001f * std::sqrt(largest) : 0.0f;
    return morphTarget;
}

RwInt32 RpGeometryRegisterPlugin(RwInt32 size, RwUInt32 pluginID, RwPluginObjectConstructor constructCB,
                                 RwPluginObjectDestructor destructCB, RwPluginObjectCopy copyCB)
{
    // Enlarges the record size that creation reads, which existing geometries were not allocated
    // with.
    return RwPluginRegistryAddPlugin(&gGeometryRegistry, size, pluginID, constructCB, destructCB, copyCB);
}

RwInt32 RpGeometryRegisterPluginStream(RwUInt32 pluginID, RwPluginDataChunkReadCallBack readCB,
                                       RwPluginDataChunkWriteCallBack writeCB,
                                       RwPluginDataChunkGetSizeCallBack getSizeCB)
{
    return RwPluginRegistryAddPluginStream(&gGeometryRegistry, pluginID, readCB, writeCB, getSizeCB);
}

RwInt32 RpGeometrySetStreamAlwaysCallBack(RwUInt32 pluginID, RwPluginDataChunkAlwaysCallBack alwaysCB)
{
    return RwPluginRegistryAddStreamAlwaysCallBack(&gGeometryRegistry, pluginID, alwaysCB);
}

RwInt32 RpGeometryGetPluginOffset(RwUInt32 pluginID)
{
    // The offset counts from the start of the geometry record.
    return RwPluginRegistryGetPluginOffset(&gGeometryRegistry, pluginID);
}

const RwPluginRegistryEntry *RpGeometryGetPluginList(void) { return gGeometryRegistry.firstRegEntry; }

RwBool RpGeometryValidatePlugins(void) { return TRUE; }
