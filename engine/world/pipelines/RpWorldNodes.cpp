// The generic instancing and light-list nodes of the atomic and world-sector
// pipelines, and the material scatter node: an object's meshes become packets
// of object-space vertices, triangle indices, a mesh state, a render state and
// the lights that reach the object, each sent to its material's pipeline.
#include <cmath>
#include <cstring>

#include "RpWorldObject.h"
#include "RpWorldPipelines.h"
#include "WorldInternal.h"

// Two instance nodes turn an atomic or a world sector into one packet per mesh, caching vertices
// and indices in a resource block that is reused while the mesh header's serial number matches.
// The light nodes then attach a list of lights to the packet, and the scatter node runs it through
// the pipeline named in its mesh state. The block's offsets are worked out again on each run from
// the mesh, vertex and triangle counts, so building and reading have to use the same arithmetic.
// Packets point into the cached block, which must outlive their dispatch.
RxClusterDefinition RxClLights = {"Lights.csl", 0, 0, nullptr};

namespace {

constexpr auto V = rxCLVALID_VALID;
constexpr auto I = rxCLVALID_INVALID;
constexpr auto P = rxCLVALID_NOCHANGE;
constexpr auto N = rxCLREQ_DONTWANT;
constexpr auto R = rxCLREQ_REQUIRED;
constexpr auto O = rxCLREQ_OPTIONAL;
constexpr RwUInt16 kStride = sizeof(RxObjSpace3DVertex);
// Serves both as the first size of a light list and as the amount it grows by.
constexpr RwUInt32 kLightRoom = 8;

// The pointers lead into the same resource block as the record, so a record is good only as long
// as its entry. Indices count from firstVertex, not from the start of the object's vertices.
struct AtomicMeshInstance {
    RxVertexIndex *indices;
    RwUInt32 numIndices;
    RxObjSpace3DVertex *firstVertex;
    RwUInt32 numVertices;
    RwUInt32 stride;
    RpMaterial *material;
    const RpMeshEntry *sourceMesh;
};

// FillMeshes and DispatchMesh tell this record from AtomicMeshInstance by size alone, so the two
// structs must not become equally large.
struct SectorMeshInstance {
    RxVertexIndex *indices;
    RxTriPlane *triPlanes;
    RwUInt32 numIndices;
    RxObjSpace3DVertex *firstVertex;
    RwUInt32 numVertices;
    RwUInt32 stride;
    RpMaterial *material;
    const RpMeshEntry *sourceMesh;
};

// The instance data block: a header, the mesh records, the vertices, (for
// sectors the triangle planes,) the indices.
struct InstanceHeader {
    // Copied from the mesh header when the block is built; Valid compares it to find out whether
    // the meshes have been rebuilt since.
    RwUInt32 serial;
    RwUInt32 numMeshes;
};

// Marks instance data as this pipeline's: an entry another pipeline made for
// the same owner is rebuilt rather than misread.
void GenericInstanceDataDestroy(RwResEntry *) {}

// Rounds up to a multiple of 8, so 13 becomes 16 and 8 stays 8. The records that follow hold
// pointers and need that alignment.
size_t Align8(size_t n) { return (n + 7) & ~(size_t)7; }

// An upper bound used to size the block: a strip of 6 indices counts 4 triangles and a list of 7
// counts 2. FillMesh may write fewer, after dropping degenerate ones, but not more.
RwUInt32 Triangles(const RpMeshHeader *header)
{
    const RpMeshEntry *meshes = RpMeshHeaderGetMeshes(header);
    RwUInt32 n = 0;
    for (RwUInt32 m = 0; m < header->numMeshes; ++m) {
        const RwUInt32 k = meshes[m].numIndices;
        n += (header->flags & rpMESHHEADERTRISTRIP) ? (k >= 3 ? k - 2 : 0) : k / 3;
    }
    return n;
}

// Uses the byte order PreLightNode unpacks: red 255, green 64, blue 0 and alpha 128 give
// 0x80FF4000.
RwUInt32 Pack(const RwRGBA &c)
{
    return (RwUInt32)c.alpha << 24 | (RwUInt32)c.red << 16 | (RwUInt32)c.green << 8 | c.blue;
}

// A mesh record: its indices as triangles relative to its smallest index, its
// first vertex and vertex count; strips lose their degenerate triangles.
template <class Record>
void FillMesh(const RpMeshHeader *header, const RpMeshEntry &mesh, Record &r, RxObjSpace3DVertex *vertices,
              RwUInt32 numVertices, RwUInt32 &offset)
{
    const bool strip = header->flags & rpMESHHEADERTRISTRIP;
    const RwUInt32 n = mesh.numIndices;
    RxVertexIndex *out = r.indices;
    r.stride = kStride;
    r.material = mesh.material;
    r.sourceMesh = &mesh;
    RwUInt32 written = 0;
    // Takes indices already made relative to the record's first vertex, and advances the output by
    // three only when the triangle is kept.
    auto put = [&](RwUInt32 a, RwUInt32 b, RwUInt32 c, bool dropDegenerate) {
        if (dropDegenerate && (a == b || b == c || a == c)) return;
        out[written++] = (RxVertexIndex)a;
        out[written++] = (RxVertexIndex)b;
        out[written++] = (RxVertexIndex)c;
    };
    if (header->flags & rpMESHHEADERUNINDEXED) {
        // Vertices follow one another mesh after mesh; a run past the
        // object's vertices is not drawn.
        const bool fits = offset <= numVertices && n <= numVertices - offset;
        r.firstVertex = vertices + offset;
        // The test behind this checks offset first, so its subtraction cannot wrap. With 10
        // vertices and two runs of 6, the first is kept; the second starts at 6, finds 4 left and
        // is dropped.
        r.numVertices = fits ? n : 0;
        offset += n;
        if (!fits) {
            r.numIndices = 0;
            return;
        }
        if (strip) {
            // Odd triangles swap their first two corners to keep one winding along the strip:
            // vertices 0, 1, 2, 3 give (0, 1, 2) and (2, 1, 3). Consecutive numbers cannot repeat,
            // so no degenerate test is needed.
            for (RwUInt32 k = 0; k + 2 < n; ++k) (k & 1) ? put(k + 1, k, k + 2, false) : put(k, k + 1, k + 2, false);
        } else {
            for (RwUInt32 k = 0; k + 3 <= n; k += 3) put(k, k + 1, k + 2, false);
        }
        r.numIndices = written;
        return;
    }
    const RxVertexIndex *s = mesh.indices;
    // lo starts at the largest 16-bit index so that the first real one replaces it. An empty mesh
    // starts at 0 instead, which keeps firstVertex at the start of the array.
    RwUInt32 lo = n ? 0xFFFF : 0, hi = 0;
    for (RwUInt32 k = 0; k < n; ++k) {
        if (s[k] < lo) lo = s[k];
        if (s[k] > hi) hi = s[k];
    }
    // Indices 5, 7, 6 give lo = 5 and hi = 7: the record begins at vertex 5, spans three vertices
    // and stores 0, 2, 1.
    r.firstVertex = vertices + lo;
    r.numVertices = n ? hi - lo + 1 : 0;
    // Both counts are zeroed, so the instance nodes pass over the record and FillMeshes does not
    // advance for it.
    if (n != 0 && hi >= numVertices) {
        // Indices past the object's vertices: the mesh is not drawn.
        r.numVertices = r.numIndices = 0;
        return;
    }
    if (strip) {
        // Parity follows the position in the strip, not the number of triangles written, so
        // winding stays right after a drop. Indices 4, 5, 5, 6 yield nothing, as both triangles
        // repeat a corner.
        for (RwUInt32 k = 0; k + 2 < n; ++k)
            (k & 1) ? put(s[k + 1] - lo, s[k] - lo, s[k + 2] - lo, true) : put(s[k] - lo, s[k + 1] - lo, s[k + 2] - lo, true);
    } else {
        // Degenerate triangles stay in a list, which is why the plane code has to cope with a zero
        // area. One or two indices left over at the end are ignored.
        for (RwUInt32 k = 0; k + 3 <= n; k += 3) put(s[k] - lo, s[k + 1] - lo, s[k + 2] - lo, false);
    }
    r.numIndices = written;
}

// Texture coordinates are written only for textured objects that have them; otherwise u and v keep
// whatever the block held.
void FillTexAndColour(RxObjSpace3DVertex *v, RwUInt32 n, RwUInt32 flags, const RwTexCoords *uv, const RwRGBA *prelit)
{
    for (RwUInt32 i = 0; i < n; ++i) {
        if ((flags & rpGEOMETRYTEXTURED) && uv != nullptr) {
            v[i].u = uv[i].u;
            v[i].v = uv[i].v;
        }
        // Without stored colours a vertex starts as opaque black, so what PreLightNode seeds is
        // zero and only the lights add to it.
        v[i].color = ((flags & rpGEOMETRYPRELIT) && prelit != nullptr) ? Pack(prelit[i]) : 0xFF000000u;
    }
}

// Blends positions and normals between the interpolator's two morph targets, leaving colours and
// texture coordinates alone, so a changed morph position can be applied to a cached block cheaply.
void AtomicInstanceFillPositions(RpAtomic *atomic, RxObjSpace3DVertex *v)
{
    const RpGeometry *g = atomic->geometry;
    const RpMorphInterpolation &m = atomic->interpolator;
    RwInt32 s = m.startMorphTarget, e = m.endMorphTarget;
    // Targets outside the geometry's range fall back to target 0 for both ends, which also selects
    // the plain copy below.
    if (s < 0 || e < 0 || s >= g->numMorphTargets || e >= g->numMorphTargets) s = e = 0;
    const bool normals = g->object.flags & rpGEOMETRYNORMALS;
    const RpMorphTarget &a = g->morphTarget[s], &b = g->morphTarget[e];
    // The fraction of the way from the first target to the second: position 0.5 with time 2 gives
    // 0.25. It is used only when the two targets differ.
    const RwReal t = m.position * (1.0f / m.time);
    for (RwInt32 i = 0; i < g->numVertices; ++i) {
        if (s == e) {
            v[i].objVertex = a.verts[i];
            v[i].objNormal = normals && a.normals ? a.normals[i] : RwVector3{0, 0, 0};
            continue;
        }
        const RwVector3 &p = a.verts[i], &q = b.verts[i];
        v[i].objVertex = {p.x + (q.x - p.x) * t, p.y + (q.y - p.y) * t, p.z + (q.z - p.z) * t};
        // Both targets need normals before they can be blended.
        if (normals && a.normals && b.normals) {
            const RwVector3 &n0 = a.normals[i], &n1 = b.normals[i];
            v[i].objNormal = {n0.x + (n1.x - n0.x) * t, n0.y + (n1.y - n0.y) * t, n0.z + (n1.z - n0.z) * t};
        } else {
            // A zero normal gives a zero dot product, so directional and positioned lights add
            // nothing to the vertex, while ambient lights still do.
            v[i].objNormal = {0, 0, 0};
        }
    }
}

void AtomicInstanceFillVertices(RpAtomic *atomic, RxObjSpace3DVertex *v)
{
    const RpGeometry *g = atomic->geometry;
    FillTexAndColour(v, (RwUInt32)g->numVertices, g->object.flags, g->texCoords[0], g->preLitLum);
    AtomicInstanceFillPositions(atomic, v);
}

template <class Record>
void FillMeshes(const RpMeshHeader *header, Record *records, RxObjSpace3DVertex *vertices, RwUInt32 numVertices,
                RxVertexIndex *indices, RxTriPlane *planes)
{
    const RpMeshEntry *meshes = RpMeshHeaderGetMeshes(header);
    RwUInt32 offset = 0;
    for (RwUInt32 m = 0; m < header->numMeshes; ++m) {
        // Must be set before FillMesh, which writes its indices through this pointer.
        records[m].indices = indices;
        if constexpr (sizeof(Record) == sizeof(SectorMeshInstance)) records[m].triPlanes = planes;
        FillMesh(header, meshes[m], records[m], vertices, numVertices, offset);
        // Advances by what was really written, so the meshes lie packed one after another and any
        // room saved by dropped triangles is left at the end.
        indices += records[m].numIndices;
        // Atomics keep no triangle planes.
        if (planes != nullptr) planes += records[m].numIndices / 3;
    }
}

// Fills the vertices from the sector's own arrays, with the world's flags deciding which of them
// apply.
void WorldSectorInstanceFillVertices(const RpWorldSector *sector, RwUInt32 flags, RxObjSpace3DVertex *v)
{
    const RwUInt32 n = sector->numVertices;
    FillTexAndColour(v, n, flags, sector->texCoords[0], sector->preLitLum);
    for (RwUInt32 i = 0; i < n; ++i) {
        v[i].objVertex = sector->vertices[i];
        if ((flags & rpWORLDNORMALS) && sector->normals != nullptr) {
            const RpVertexNormal &p = sector->normals[i];
            // The factor is 1/128, so a stored component of 64 becomes 0.5.
            v[i].objNormal = {p.x * 0.0078125f, p.y * 0.0078125f, p.z * 0.0078125f};
        } else {
            v[i].objNormal = {0, 0, 0};
        }
    }
}

// Reads corner positions through the records, so both the vertices and the meshes have to be
// filled first. It writes one plane for each triangle kept, in index order.
void WorldSectorInstanceFillTriPlanes(const SectorMeshInstance *records, RwUInt32 numMeshes)
{
    for (RwUInt32 m = 0; m < numMeshes; ++m) {
        const SectorMeshInstance &r = records[m];
        for (RwUInt32 t = 0; t < r.numIndices / 3; ++t) {
            const RwVector3 &c0 = r.firstVertex[r.indices[3 * t]].objVertex;
            const RwVector3 &c1 = r.firstVertex[r.indices[3 * t + 1]].objVertex;
            const RwVector3 &c2 = r.firstVertex[r.indices[3 * t + 2]].objVertex;
            // Both edges start at the middle corner, and the order of the cross product, first
            // edge by second, settles which side the normal faces.
            const RwVector3 a{c0.x - c1.x, c0.y - c1.y, c0.z - c1.z}, b{c2.x - c1.x, c2.y - c1.y, c2.z - c1.z};
            RwVector3 n{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
            const RwReal len = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
            RxTriPlane &plane = r.triPlanes[t];
            // A triangle without area has no normal; the fixed plane avoids the division by zero
            // below.
            if (len == 0) {
                plane.N = 0;
                plane.w = 1.0f;
                continue;
            }
            const RwReal k = 255.0f / len;
            n = {n.x * k, n.y * k, n.z * k};
            auto byte = [](RwReal c) { return (RwUInt32)(std::fabs(c) + 0.5f) & 0xFF; };
            // Magnitudes go in the low three bytes, x lowest, and signs in bits 29 to 31. A scaled
            // normal of (0, 0, -255) with positive zeros gives 0xFF shifted by 16 plus bit 31,
            // which is 0x80FF0000.
            plane.N = byte(n.x) | byte(n.y) << 8 | byte(n.z) << 16 | (std::signbit(n.x) ? 1u << 29 : 0) |
                      (std::signbit(n.y) ? 1u << 30 : 0) | (std::signbit(n.z) ? 1u << 31 : 0);
            // Uses the normal at its length of 255, so w is 255 times the plane's usual distance
            // term and agrees in scale with the bytes of N.
            plane.w = -(n.x * c0.x + n.y * c0.y + n.z * c0.z);
        }
    }
}

// Whether an owner's entry is this pipeline's and of the header's build.
bool Valid(RwResEntry *entry, const RpMeshHeader *header)
{
    // The order matters: only a matching destroy callback shows that the block begins with an
    // InstanceHeader, so the serial is read last.
    return entry != nullptr && entry->destroyNotify == GenericInstanceDataDestroy &&
           ((InstanceHeader *)RwResEntryGetData(entry))->serial == header->serialNum;
}

void FillState(RxMeshState *state, RwUInt32 flags, RpMaterial *material, const RwMatrix &obj2World,
               const RpMeshEntry *mesh, RwUInt32 numIndices, RwUInt32 numVertices, void *object)
{
    // Fields not set below have to read as zero. Among them is clipFlagsAnd, which the lighting
    // nodes test before doing any work.
    std::memset(state, 0, sizeof *state);
    // Only the low byte of the object's flags travels on, so a flag that a later node tests in the
    // state must lie within it.
    state->flags = flags & 0xFF;
    state->sourceObject = material;
    state->obj2World = obj2World;
    state->obj2Cam = obj2World;
    // Appends the camera's view matrix to the object-to-world copy, so a current camera has to be
    // set before any instancing.
    RwMatrixTransform(&state->obj2Cam, &RWSRCGLOBAL(curCamera)->viewMatrix, rwCOMBINEPOSTCONCAT);
    if (material != nullptr) {
        state->surfaceProperties = material->surfaceProps;
        state->texture = material->texture;
        state->matCol = material->color;
        state->pipeline = material->pipeline;
    } else {
        // Without a material the texture and pipeline stay null from the clearing, which makes
        // MaterialScatterNode use the default pipeline, and the white colour makes PostLightNode
        // skip modulation.
        state->surfaceProperties = *RpMaterialGetDefaultSurfaceProperties();
        state->matCol = RwRGBA{255, 255, 255, 255};
    }
    state->primType = rwPRIMTYPETRILIST;
    state->numElements = numIndices / 3;
    state->numVertices = numVertices;
    // Later nodes can reach the source through these: the mesh entry first, then the atomic or
    // sector being drawn.
    state->spare[0] = (void *)mesh;
    state->spare[1] = object;
}

// Starts from the module's default render state and overrides only what the material calls for, so
// an untextured mesh keeps the default raster, addressing and filter.
void FillRenderState(RxRenderStateVector *rs, RwUInt32 flags, const RpMaterial *material)
{
    *rs = RxPipelineModuleGetData()->defaultRenderStateVector;
    if ((flags & rpGEOMETRYTEXTURED) && material != nullptr && material->texture != nullptr) {
        const RwTexture *t = material->texture;
        rs->textureRaster = t->raster;
        rs->addressModeU = (RwTextureAddressMode)t->addressingU;
        rs->addressModeV = (RwTextureAddressMode)t->addressingV;
        rs->filterMode = (RwTextureFilterMode)t->filterMode;
    }
    // Decided by the material's alpha alone: an alpha of 128 sets the flag, 255 leaves the
    // default.
    if (material != nullptr && material->color.alpha != 255) rs->flags |= rxRENDERSTATEFLAG_VERTEXALPHA;
}

// One packet for a mesh record; a mesh whose states cannot be allocated is skipped.
template <class Record>
void DispatchMesh(RxPipelineNode *self, const RxExecutionParams *params, const Record &r, RwUInt32 flags,
                  const RwMatrix &obj2World, void *object, RwUInt32 planeSlot)
{
    RxPacket *packet = RxPacketCreate(self);
    // The vertices and indices are handed over as pointers into the cached block with their
    // counts; slots 0 to 3 follow the order of the instance nodes' cluster tables.
    RxClusterSetExternalData(RxPacketOpenClusterForWrite(packet, 0, self), r.firstVertex, kStride, r.numVertices);
    RxClusterSetExternalData(RxPacketOpenClusterForWrite(packet, 1, self), r.indices, sizeof(RxVertexIndex),
                             r.numIndices);
    RxCluster *meshCluster = RxPacketOpenClusterForWrite(packet, 2, self);
    RxCluster *rsCluster = RxPacketOpenClusterForWrite(packet, 3, self);
    // These two clusters need storage of their own because their contents are made for this
    // packet. Both are checked before either is filled.
    if (RxClusterInitializeData(meshCluster, 1, sizeof(RxMeshState)) == nullptr ||
        RxClusterInitializeData(rsCluster, 1, sizeof(RxRenderStateVector)) == nullptr) {
        packet->pipeline->packetState = rxPKST_INUSE;
        RxPacketDestroy(packet);
        return;
    }
    FillState((RxMeshState *)meshCluster->data, flags, r.material, obj2World, r.sourceMesh, r.numIndices,
              r.numVertices, object);
    meshCluster->numUsed = 1;
    FillRenderState((RxRenderStateVector *)rsCluster->data, flags, r.material);
    rsCluster->numUsed = 1;
    // Only sector records have planes, so the atomic version of this function ignores planeSlot.
    if constexpr (sizeof(Record) == sizeof(SectorMeshInstance))
        RxClusterSetExternalData(RxPacketOpenClusterForWrite(packet, planeSlot, self), r.triPlanes, sizeof(RxTriPlane),
                                 r.numIndices / 3);
    RxPacketDispatchAndRun(self, params, 0);
}

// Finds or builds the atomic's instance block, refreshes the parts that were edited, then sends
// one packet per drawable mesh. It returns TRUE without drawing when there is nothing to draw or
// no memory for the block.
RwBool AtomicInstanceNode(RxPipelineNode *self, const RxExecutionParams *params)
{
    auto *atomic = (RpAtomic *)params->data;
    RpGeometry *g = atomic->geometry;
    if (g == nullptr || g->numVertices == 0 || g->mesh == nullptr || g->mesh->numMeshes == 0) return TRUE;
    const RpMeshHeader *header = g->mesh;
    // With one morph target the vertices are the same for all atomics, so the geometry owns one
    // shared block. With several, each atomic needs its own, since its interpolator decides the
    // positions.
    void *owner = g->numMorphTargets == 1 ? (void *)g : (void *)atomic;
    RwResEntry **slot = g->numMorphTargets == 1 ? &g->repEntry : &atomic->repEntry;
    const RwUInt32 meshes = header->numMeshes, verts = (RwUInt32)g->numVertices, tris = Triangles(header);
    const size_t recordsAt = Align8(sizeof(InstanceHeader));
    const size_t vertsAt = Align8(recordsAt + sizeof(AtomicMeshInstance) * meshes);
    const size_t indicesAt = vertsAt + sizeof(RxObjSpace3DVertex) * verts;
    if (Valid(*slot, header)) {
        RwResourcesUseEntry(*slot);
        auto *block = (RwUInt8 *)RwResEntryGetData(*slot);
        RwUInt32 lock = g->lockedSinceLastInst;
        // A changed interpolator counts as an edit of positions and normals. The flag is cleared
        // at once so that an unchanged morph is not refilled next time.
        if (atomic->interpolator.flags & rpINTERPOLATORDIRTYINSTANCE) {
            lock |= rpGEOMETRYLOCKVERTICES | rpGEOMETRYLOCKNORMALS;
            atomic->interpolator.flags &= ~(RwUInt32)rpINTERPOLATORDIRTYINSTANCE;
        }
        auto *vertices = (RxObjSpace3DVertex *)(void *)(block + vertsAt);
        // Edits made up only of bits 2 and 4 rewrite positions and normals in place. Any other
        // edit refills all vertices and the mesh records, still within the same block because the
        // serial number matched.
        if (lock == 2 || lock == 4 || lock == 6) {
            AtomicInstanceFillPositions(atomic, vertices);
        } else if (lock != 0) {
            AtomicInstanceFillVertices(atomic, vertices);
            FillMeshes(header, (AtomicMeshInstance *)(void *)(block + recordsAt), vertices, verts,
                       (RxVertexIndex *)(void *)(block + indicesAt), nullptr);
        }
    } else {
        // An entry left by another pipeline or an older mesh build is released before the slot is
        // given a new one.
        if (*slot != nullptr) RwResourcesFreeEntry(*slot);
        // Six bytes a triangle hold its three 16-bit indices.
        const size_t size = indicesAt + 6 * (size_t)tris;
        // Tested before the cast, since the allocator takes a signed 32-bit size.
        if (size > INT32_MAX) return TRUE;
        if (RwResourcesAllocateEntry(owner, slot, (RwInt32)size, TRUE, GenericInstanceDataDestroy) == nullptr) return TRUE;
        auto *block = (RwUInt8 *)RwResEntryGetData(*slot);
        *(InstanceHeader *)(void *)block = InstanceHeader{header->serialNum, meshes};
        auto *vertices = (RxObjSpace3DVertex *)(void *)(block + vertsAt);
        AtomicInstanceFillVertices(atomic, vertices);
        FillMeshes(header, (AtomicMeshInstance *)(void *)(block + recordsAt), vertices, verts,
                   (RxVertexIndex *)(void *)(block + indicesAt), nullptr);
    }
    // Cleared only after the block is up to date; the returns above for an oversized or failed
    // allocation leave the pending edits recorded.
    g->lockedSinceLastInst = 0;
    RwMatrix identity;
    RwMatrixSetIdentity(&identity);
    RwFrame *frame = RpAtomicGetFrame(atomic);
    // An atomic without a frame is drawn with the identity. The local matrix is referred to, not
    // copied, and lives until the last mesh is dispatched.
    const RwMatrix &obj2World = frame != nullptr ? *RwFrameGetWorldMatrix(frame) : identity;
    const auto *records = (const AtomicMeshInstance *)(void *)((RwUInt8 *)RwResEntryGetData(*slot) + recordsAt);
    // The slot is tested again before each mesh, so if a dispatch empties it, the loop stops
    // before reading records from a released block.
    for (RwUInt32 m = 0; m < meshes && *slot != nullptr; ++m)
        if (records[m].numVertices != 0 && records[m].numIndices != 0)
            DispatchMesh(self, params, records[m], g->object.flags, obj2World, atomic, 0);
    return TRUE;
}

// Works like AtomicInstanceNode but has no partial refresh: a sector's block is built once and
// kept until its mesh serial changes or the entry is lost.
RwBool WorldSectorInstanceNode(RxPipelineNode *self, const RxExecutionParams *params)
{
    auto *sector = (RpWorldSector *)params->data;
    if (sector->numVertices == 0 || sector->mesh == nullptr || sector->mesh->numMeshes == 0) return TRUE;
    const RpMeshHeader *header = sector->mesh;
    // Without a current world the flags are 0, so a block built then has no texture coordinates,
    // stored colours or normals taken from the sector.
    const RwUInt32 flags = RpWorldGetCurrent() != nullptr ? RpWorldGetCurrent()->object.flags : 0;
    const RwUInt32 meshes = header->numMeshes, verts = sector->numVertices, tris = Triangles(header);
    const size_t recordsAt = Align8(sizeof(InstanceHeader));
    const size_t vertsAt = Align8(recordsAt + sizeof(SectorMeshInstance) * meshes);
    const size_t planesAt = vertsAt + sizeof(RxObjSpace3DVertex) * verts;
    // The planes sit between vertices and indices, one per counted triangle: for 10 triangles the
    // indices begin 10 * sizeof(RxTriPlane) bytes after planesAt.
    const size_t indicesAt = planesAt + sizeof(RxTriPlane) * tris;
    if (Valid(sector->repEntry, header)) {
        RwResourcesUseEntry(sector->repEntry);
    } else {
        if (sector->repEntry != nullptr) RwResourcesFreeEntry(sector->repEntry);
        const size_t size = indicesAt + 6 * (size_t)tris;
        if (size > INT32_MAX) return TRUE;
        if (RwResourcesAllocateEntry(sector, &sector->repEntry, (RwInt32)size, TRUE, GenericInstanceDataDestroy) ==
            nullptr)
            return TRUE;
        auto *block = (RwUInt8 *)RwResEntryGetData(sector->repEntry);
        *(InstanceHeader *)(void *)block = InstanceHeader{header->serialNum, meshes};
        auto *vertices = (RxObjSpace3DVertex *)(void *)(block + vertsAt);
        auto *records = (SectorMeshInstance *)(void *)(block + recordsAt);
        WorldSectorInstanceFillVertices(sector, flags, vertices);
        FillMeshes(header, records, vertices, verts, (RxVertexIndex *)(void *)(block + indicesAt),
                   (RxTriPlane *)(void *)(block + planesAt));
        // Has to come after both fills, as it reads positions and indices back through the
        // records.
        WorldSectorInstanceFillTriPlanes(records, meshes);
    }
    // Sector vertices are used as world-space positions, so object-to-world is the identity and
    // LightNode needs no inverse for them.
    RwMatrix identity;
    RwMatrixSetIdentity(&identity);
    const auto *records =
        (const SectorMeshInstance *)(void *)((RwUInt8 *)RwResEntryGetData(sector->repEntry) + recordsAt);
    // The last argument, 4, is the triangle planes' place in gSectorInstanceClusters.
    for (RwUInt32 m = 0; m < meshes && sector->repEntry != nullptr; ++m)
        if (records[m].numVertices != 0 && records[m].numIndices != 0)
            DispatchMesh(self, params, records[m], flags, identity, sector, 4);
    return TRUE;
}

// The light list of the current packet.
struct LightList {
    RxCluster *cluster;
    void Add(RpLight *light)
    {
        // A list without a cluster swallows its lights, so the callers need no test of their own
        // and the object is still dispatched.
        if (cluster == nullptr) return;
        // Room grows by eight when full: the ninth light takes the cluster from 8 to 16 entries.
        // If growing fails, that light is left out and the earlier ones stay.
        if (cluster->numUsed == cluster->numAlloced &&
            RxClusterResizeData(cluster, cluster->numAlloced + kLightRoom) == nullptr)
            return;
        ((RpLight **)cluster->data)[cluster->numUsed++] = light;
    }
};

// Prepares the lights cluster of the node's current packet. A missing packet or failed allocation
// gives a list that accepts and ignores additions.
LightList OpenLights(RxPipelineNode *self)
{
    RxPacket *packet = RxPacketFetch(self);
    RxCluster *cluster = packet != nullptr ? RxPacketOpenClusterForWrite(packet, 0, self) : nullptr;
    if (cluster != nullptr && RxClusterInitializeData(cluster, kLightRoom, sizeof(RpLight *)) == nullptr) cluster = nullptr;
    return LightList{cluster};
}

struct LightWalk {
    LightList *list;
    // The light flag a light must carry to be added: lighting atomics or lighting the world,
    // depending on the walk.
    RwUInt8 mask;
    bool marked;
};

// Adds the light if its flags match the mask. Returning the light, not null, lets the enumeration
// go on.
RpLight *AtomicEnumerateLightsGlobalCallBack(RpLight *light, void *data)
{
    auto *w = (LightWalk *)data;
    if (light->object.object.flags & w->mask) w->list->Add(light);
    return light;
}

RpLight *AtomicEnumerateLightsLocalCallBack(RpLight *light, void *data)
{
    auto *w = (LightWalk *)data;
    const RwUInt16 marker = rpLightFrame();
    // An atomic may touch several sectors that share a light; the stamp from the first visit keeps
    // the light from being added, and its brightness counted, twice.
    if (light->lightFrame == marker) return light;
    light->lightFrame = marker;
    if (light->object.object.flags & w->mask) w->list->Add(light);
    return light;
}

// Passes the same walk on to each sector the atomic lies in, so they all add to one list.
RpWorldSector *EnumerateSectorLights(RpWorldSector *sector, void *data)
{
    RpWorldSectorForEachLight(sector, AtomicEnumerateLightsLocalCallBack, data);
    return sector;
}

RwBool AtomicEnumerateLightsNode(RxPipelineNode *self, const RxExecutionParams *params)
{
    auto *atomic = (RpAtomic *)params->data;
    LightList list = OpenLights(self);
    if (atomic->geometry != nullptr && (atomic->geometry->object.flags & rpGEOMETRYLIGHT) && RpWorldGetCurrent()) {
        // A new value makes the stamps of earlier atomics stale and must be set before the sectors
        // are walked. The cast wraps the 16-bit counter from 65535 to 0.
        RWSRCGLOBAL(lightFrame) = (RwUInt16)(rpLightFrame() + 1);
        LightWalk walk{&list, rpLIGHTLIGHTATOMICS, true};
        RpWorldForEachGlobalLight(AtomicEnumerateLightsGlobalCallBack, &walk);
        RpAtomicForEachWorldSector(atomic, EnumerateSectorLights, &walk);
    }
    // Reached for unlit atomics too, with nothing added to the list, since the packet still has to
    // be drawn.
    return RxPacketDispatchAndRun(self, params, 0);
}

RpLight *WorldSectorEnumerateLightsCallBack(RpLight *light, void *data)
{
    return AtomicEnumerateLightsGlobalCallBack(light, data);
}

// Collects the world's global lights and those of this sector. Only one sector is visited, so
// lights are not stamped as they are for atomics.
RwBool WorldSectorEnumerateLightsNode(RxPipelineNode *self, const RxExecutionParams *params)
{
    auto *sector = (RpWorldSector *)params->data;
    LightList list = OpenLights(self);
    RpWorld *world = RpWorldGetCurrent();
    if (world != nullptr && (world->object.flags & rpWORLDLIGHT)) {
        LightWalk walk{&list, rpLIGHTLIGHTWORLD, false};
        RpWorldForEachGlobalLight(WorldSectorEnumerateLightsCallBack, &walk);
        RpWorldSectorForEachLight(sector, WorldSectorEnumerateLightsCallBack, &walk);
    }
    return RxPacketDispatchAndRun(self, params, 0);
}

// Ends the object pipeline by running the packet through its material's pipeline, or the default
// one when the material names none. A packet with no mesh state, or with no pipeline to go to, is
// destroyed.
RwBool MaterialScatterNode(RxPipelineNode *self, const RxExecutionParams *params)
{
    RxPacket *packet = RxPacketFetch(self);
    if (packet == nullptr) return TRUE;
    RxCluster *meshCluster = RxPacketGetNodeCluster(packet, 0);
    const auto *state = meshCluster != nullptr ? (const RxMeshState *)meshCluster->data : nullptr;
    RxPipeline *pipeline = state != nullptr && state->pipeline != nullptr ? state->pipeline : RpMaterialGetDefaultPipeline();
    if (state == nullptr || pipeline == nullptr) {
        packet->pipeline->packetState = rxPKST_INUSE;
        RxPacketDestroy(packet);
        return TRUE;
    }
    return RxPacketRunPipeline(pipeline, params);
}

RxClusterRef gAtomicInstanceClusters[] = {{&RxClObjSpace3DVertices, 0, 0}, {&RxClIndices, 0, 0},
                                          {&RxClMeshState, 0, 0}, {&RxClRenderState, 0, 0}};
// All are marked unwanted on input because the node creates every one of these clusters itself and
// outputs them as valid.
RxClusterRequirement gAtomicInstanceReqs[] = {N, N, N, N};
RxClusterOutputState gAtomicInstanceOutStates[] = {V, V, V, V};
RxNodeOutput gAtomicInstanceOuts[] = {{"AtomicInstanceOut", gAtomicInstanceOutStates, P}};
RxNodeDefinition gAtomicInstance = {"AtomicInstance.csl", AtomicInstanceNode, nullptr, nullptr, nullptr, nullptr,
                                    nullptr, nullptr, 4, gAtomicInstanceClusters, gAtomicInstanceReqs, 1,
                                    gAtomicInstanceOuts, 0, 0, 0};

// Both light nodes share these tables, as each writes just the lights cluster, in slot 0.
RxClusterRef gLightsClusters[] = {{&RxClLights, 0, 0}};
RxClusterRequirement gLightsReqs[] = {N};
RxClusterOutputState gLightsOutStates[] = {V};
RxNodeOutput gLightsOuts[] = {{"DefaultOutput", gLightsOutStates, P}};
RxNodeDefinition gAtomicLights = {"AtomicEnumerateLights.csl", AtomicEnumerateLightsNode, nullptr, nullptr, nullptr,
                                  nullptr, nullptr, nullptr, 1, gLightsClusters, gLightsReqs, 1, gLightsOuts, 0, 0, 0};
RxNodeDefinition gSectorLights = {"WorldSectorEnumerateLights.csl", WorldSectorEnumerateLightsNode, nullptr, nullptr,
                                  nullptr, nullptr, nullptr, nullptr, 1, gLightsClusters, gLightsReqs, 1, gLightsOuts,
                                  0, 0, 0};

// The first four slots match the atomic table so that DispatchMesh can serve both; the planes are
// appended as slot 4.
RxClusterRef gSectorInstanceClusters[] = {{&RxClObjSpace3DVertices, 0, 0}, {&RxClIndices, 0, 0},
                                          {&RxClMeshState, 0, 0}, {&RxClRenderState, 0, 0}, {&RxClTriPlanes, 0, 0}};
RxClusterRequirement gSectorInstanceReqs[] = {N, N, N, N, N};
RxClusterOutputState gSectorInstanceOutStates[] = {V, V, V, V, V};
RxNodeOutput gSectorInstanceOuts[] = {{"Output", gSectorInstanceOutStates, I}};
RxNodeDefinition gSectorInstance = {"WorldSectorInstance.csl", WorldSectorInstanceNode, nullptr, nullptr, nullptr,
                                    nullptr, nullptr, nullptr, 5, gSectorInstanceClusters, gSectorInstanceReqs, 1,
                                    gSectorInstanceOuts, 0, 0, 0};

RxClusterRef gScatterClusters[] = {{&RxClMeshState, 0, 0}, {&RxClObjSpace3DVertices, 0, 0}, {&RxClIndices, 0, 0},
                                   {&RxClRenderState, 0, 0}, {&RxClTriPlanes, 0, 0}, {&RxClLights, 0, 0}};
// Only the mesh state is required, since it names the pipeline; the planes, for one, are present
// for sectors but not for atomics. The node has no outputs because the packet leaves through
// RxPacketRunPipeline.
RxClusterRequirement gScatterReqs[] = {R, O, O, O, O, O};
RxNodeDefinition gScatter = {"MaterialScatter.csl", MaterialScatterNode, nullptr, nullptr, nullptr, nullptr, nullptr,
                             nullptr, 6, gScatterClusters, gScatterReqs, 0, nullptr, 0, 0, 0};

}  // namespace

RxNodeDefinition *RxNodeDefinitionGetAtomicInstance(void) { return &gAtomicInstance; }
RxNodeDefinition *RxNodeDefinitionGetAtomicEnumerateLights(void) { return &gAtomicLights; }
RxNodeDefinition *RxNodeDefinitionGetWorldSectorInstance(void) { return &gSectorInstance; }
RxNodeDefinition *RxNodeDefinitionGetWorldSectorEnumerateLights(void) { return &gSectorLights; }
RxNodeDefinition *RxNodeDefinitionGetMaterialScatter(void) { return &gScatter; }
