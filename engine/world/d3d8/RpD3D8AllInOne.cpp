// The Direct3D 8 all-in-one nodes: an atomic's or world sector's meshes kept
// in index buffers and vertex space of the shared pools (or buffers of their
// own for morphing geometry), refreshed from the lock word, lit by the
// hardware light table and drawn as indexed primitives.
#include <cmath>
#include <cstring>

#include "RpD3D8World.h"
#include "RpWorldObject.h"
#include "RwCamera.h"
#include "RwD3D8.h"
#include "RwD3D8Draw.h"
#include "RwD3D8RenderState.h"
#include "RwD3D8Transform.h"
#include "WorldInternal.h"

namespace {

constexpr RwReal kInv255 = 1.0f / 255.0f;

// One pointer's size is set aside for the header and one record per mesh follows.
// RpD3D8InstanceDataCreate allocates and clears by this same figure, so it must cover every record
// that RpD3D8InstanceDataGetMeshes leads to.
size_t InstanceBytes(RwUInt32 meshes) { return sizeof(void *) + sizeof(RpD3D8MeshInstance) * meshes; }

// A world sector is read through the same cast, so this relies on its leading type field never
// holding rpATOMIC.
bool IsAtomic(const void *object) { return ((const RwObject *)object)->type == rpATOMIC; }

// This count is the limit that RpD3D8InstanceDataCreate checks indices against. An atomic without
// geometry answers 0, which makes every one of its meshes fail that check.
RwUInt32 ObjectVertexCount(const void *object)
{
    if (IsAtomic(object)) {
        const RpGeometry *g = ((const RpAtomic *)object)->geometry;
        return g != nullptr ? (RwUInt32)g->numVertices : 0;
    }
    return ((const RpWorldSector *)object)->numVertices;
}

bool Opaque(const RwRGBA &c) { return c.red == 255 && c.green == 255 && c.blue == 255 && c.alpha == 255; }

// Vertex format and stride of an object with these flags and sets.
RwUInt32 Format(RwUInt32 flags, RwInt32 sets, RwUInt32 *stride)
{
    // The parts are counted in the fixed order Direct3D 8 expects: position 12 bytes, normal 12,
    // diffuse colour 4, then 8 for each coordinate set. With normals, pre-light and two sets the
    // stride is 12 + 12 + 4 + 16 = 44. LayoutOf must follow the same order and sizes.
    RwUInt32 fvf = D3DFVF_XYZ, size = 12;
    if (flags & rpGEOMETRYNORMALS) fvf |= D3DFVF_NORMAL, size += 12;
    if (flags & rpGEOMETRYPRELIT) fvf |= D3DFVF_DIFFUSE, size += 4;
    fvf |= (RwUInt32)sets << D3DFVF_TEXCOUNT_SHIFT;
    *stride = size + 8 * (RwUInt32)sets;
    return fvf;
}

// The two-set flag is tested first, so it wins when both texture flags are set.
RwInt32 SectorSets(RwUInt32 flags) { return (flags & rpWORLDTEXTURED2) ? 2 : (flags & rpWORLDTEXTURED) ? 1 : 0; }

// Where each part of a vertex lies.
struct Layout {
    RwUInt32 stride, normal, colour, uv;
};

Layout LayoutOf(RwUInt32 fvf, RwUInt32 stride)
{
    // Offsets start just past the position and are pushed back by each part present: with normals
    // and colours, the normal is at 12, the colour at 24 and the coordinates at 28. A part missing
    // from the format still gets an offset, one that belongs to whatever comes next, so callers
    // must test the flag before they write it.
    Layout l{stride, 12, 12, 12};
    if (fvf & D3DFVF_NORMAL) l.colour = l.uv = 24;
    if (fvf & D3DFVF_DIFFUSE) l.uv = l.colour + 4;
    return l;
}

// Pre-light colours of n vertices, modulated by a material colour when asked;
// answers whether some alpha is below 255.
bool WriteColours(RwUInt8 *out, const Layout &l, const RwRGBA *prelit, RwUInt32 n, bool modulate,
                  const RpMaterial *material)
{
    const RwRGBA m = material != nullptr ? material->color : RwRGBA{255, 255, 255, 255};
    // A white material would multiply by one, so the per-vertex arithmetic is skipped for it.
    const bool mod = modulate && !Opaque(m);
    bool alpha = false;
    for (RwUInt32 i = 0; i < n; ++i, out += l.stride) {
        RwRGBA c = prelit[i];
        if (mod) {
            // The half rounds to the nearest step, since the cast truncates: a vertex value of 200
            // under a material value of 128 gives 100.39, then 100.89, stored as 100.
            c.red = (RwUInt8)(c.red * (m.red * kInv255) + 0.5f);
            c.green = (RwUInt8)(c.green * (m.green * kInv255) + 0.5f);
            c.blue = (RwUInt8)(c.blue * (m.blue * kInv255) + 0.5f);
            c.alpha = (RwUInt8)(c.alpha * (m.alpha * kInv255) + 0.5f);
        }
        // The test comes after the modulation, so a translucent material shows up here only when
        // modulation is on. RpD3D8MeshWantsVertexAlpha looks at the material's own alpha as well.
        if (c.alpha < 255) alpha = true;
        // Direct3D packs a diffuse colour as alpha, red, green, blue from the high byte down,
        // which differs from the member order of RwRGBA.
        const RwUInt32 packed = (RwUInt32)c.alpha << 24 | (RwUInt32)c.red << 16 | (RwUInt32)c.green << 8 | c.blue;
        std::memcpy(out + l.colour, &packed, 4);
    }
    return alpha;
}

// Only 12 bytes in each stride are touched. This is what lets a refresh rewrite one part of the
// vertices and leave the others as they were.
void WriteVectors(RwUInt8 *out, RwUInt32 at, RwUInt32 stride, const RwVector3 *v, RwUInt32 n)
{
    for (RwUInt32 i = 0; i < n; ++i, out += stride) std::memcpy(out + at, &v[i], 12);
}

// A straight blend from a at t = 0 to b at t = 1: between 4 and 8, t = 0.25 gives 5. Normals sent
// through here are not brought back to unit length.
void WriteBlend(RwUInt8 *out, RwUInt32 at, RwUInt32 stride, const RwVector3 *a, const RwVector3 *b, RwReal t,
                RwUInt32 n)
{
    for (RwUInt32 i = 0; i < n; ++i, out += stride) {
        const RwVector3 v{a[i].x + (b[i].x - a[i].x) * t, a[i].y + (b[i].y - a[i].y) * t, a[i].z + (b[i].z - a[i].z) * t};
        std::memcpy(out + at, &v, 12);
    }
}

void WriteTexCoords(RwUInt8 *out, RwUInt32 at, RwUInt32 stride, const RwTexCoords *uv, RwUInt32 n)
{
    for (RwUInt32 i = 0; i < n; ++i, out += stride) {
        // A missing set is filled with zeros, because the vertex format still reserves its 8 bytes
        // and they would otherwise keep whatever the buffer held.
        if (uv != nullptr) std::memcpy(out + at, &uv[i], 8);
        else std::memset(out + at, 0, 8);
    }
}

RwBool LockRange(RpD3D8MeshInstance *inst, DWORD flags, RwUInt8 **data)
{
    BYTE *p = nullptr;
    // baseIndex counts vertices, not bytes, so it is scaled by the stride: base 100 with a stride
    // of 36 locks from byte 3600. Only the mesh's own range is locked, as a pool buffer may hold
    // other meshes too. On failure *data is left alone and there is nothing to unlock.
    if (FAILED(inst->vertexBuffer->Lock(inst->baseIndex * inst->stride, inst->numVertices * inst->stride, &p, flags)))
        return FALSE;
    *data = p;
    return TRUE;
}

void ReleaseVertices(RpD3D8MeshInstance *inst)
{
    // The format, stride and vertex count must still be those the range was allocated with, since
    // the pool is given them back. Clearing the pointer at the end makes a second call do nothing.
    if (inst->vertexBuffer == nullptr) return;
    if (inst->managed)
        RpD3D8VertexBufferPoolFree(inst->vertexShader, inst->stride * inst->numVertices, inst->vertexBuffer,
                                   inst->baseIndex);
    else
        RwD3D8DestroyVertexBuffer(inst->vertexBuffer);
    inst->vertexBuffer = nullptr;
}

// Linear fog begins at the fog start, in view depth: an object that lies
// wholly nearer (by its bounding box or sphere) is left as it is by the fog,
// so it is drawn without, sparing each of its pixels the fog's blend.
bool BeforeFog(const RwCamera *camera, const void *object, RwUInt8 type)
{
    RwUInt32 on = 0, table = 0, vertex = 0, startBits = 0;
    RwD3D8GetRenderState(D3DRS_FOGENABLE, &on);
    RwD3D8GetRenderState(D3DRS_FOGTABLEMODE, &table);
    RwD3D8GetRenderState(D3DRS_FOGVERTEXMODE, &vertex);
    // Table fog takes precedence over vertex fog when both modes are set. Only the linear mode has
    // a start distance before which fog has no effect, so the other modes answer false.
    if (!on || (table != D3DFOG_NONE ? table : vertex) != D3DFOG_LINEAR || camera == nullptr) return false;
    RwD3D8GetRenderState(D3DRS_FOGSTART, &startBits);
    RwReal start;
    // The render state holds the float's bit pattern in an integer, so the bits are copied and not
    // converted.
    std::memcpy(&start, &startBits, sizeof start);
    // A point's view depth is dot(p, z) + view.pos.z.
    RwMatrix view;
    RwMatrixInvert(&view, RwFrameGetWorldMatrix(RwCameraGetFrame(camera)));
    // These are the z components of the inverted camera matrix's axes; a dot product with them
    // gives depth without transforming the whole point.
    const RwVector3 z{view.right.z, view.up.z, view.at.z};
    RwVector3 centre, reach;
    if (type == rpD3D8OBJECTATOMIC) {
        const RwSphere *s = RpAtomicGetWorldBoundingSphere((RpAtomic *)object);
        centre = s->center;
        // The radius is scaled by the length of z, so the bound still holds if the view matrix
        // carries a scale. It goes into one component only because the three are summed below.
        const RwReal r = s->radius * std::sqrt(z.x * z.x + z.y * z.y + z.z * z.z);
        reach = RwVector3{r, 0, 0};
    } else {
        const RwBBox &b = ((const RpWorldSector *)object)->boundingBox;
        centre = RwVector3{(b.sup.x + b.inf.x) * 0.5f, (b.sup.y + b.inf.y) * 0.5f, (b.sup.z + b.inf.z) * 0.5f};
        // The box's half extents are projected on the depth direction. The absolute values choose,
        // on each axis, the side that lies deeper.
        reach = RwVector3{std::fabs(z.x) * (b.sup.x - b.inf.x) * 0.5f, std::fabs(z.y) * (b.sup.y - b.inf.y) * 0.5f,
                          std::fabs(z.z) * (b.sup.z - b.inf.z) * 0.5f};
    }
    // The depth of the centre plus the reach bounds the object's deepest point: a centre at 40
    // with a reach of 5 gives 45, which lies before a fog start of 50.
    const RwReal farthest = centre.x * z.x + centre.y * z.y + centre.z * z.z + view.pos.z + reach.x + reach.y + reach.z;
    return farthest <= start;
}

// The node definitions below reserve exactly one RpD3D8AllInOneCallBacks as private data, which is
// what makes this cast valid.
RpD3D8AllInOneCallBacks *CallBacksOf(RxPipelineNode *node) { return (RpD3D8AllInOneCallBacks *)node->privateData; }

// The instance data held in `slot` when it is this pipeline's and current.
RpD3D8InstanceData *Current(RwResEntry **slot, const RpMeshHeader *header, bool native)
{
    RwResEntry *entry = *slot;
    if (entry == nullptr) return nullptr;
    auto *data = (RpD3D8InstanceData *)RwResEntryGetData(entry);
    // Instance data another pipeline built, or built from an older mesh
    // header, is dropped; native data cannot be rebuilt and is kept.
    const bool ours = entry->destroyNotify == RpD3D8InstanceDataDestroy;
    if (ours && (native || (header != nullptr && data->serialNumber == header->serialNum))) return data;
    RwResourcesFreeEntry(entry);
    return nullptr;
}

// Answers 1 when the hardware should renormalise normals after the world transform. That costs
// work per vertex, so it is asked for only when lighting is on and the matrix may change their
// length.
RwUInt32 NormaliseNormals(const RwMatrix *m)
{
    RwUInt32 lighting = 0;
    RwD3D8GetRenderState(D3DRS_LIGHTING, &lighting);
    if (!lighting || m == nullptr || (m->flags & (rwMATRIXINTERNALIDENTITY | rwMATRIXTYPENORMAL))) return 0;
    auto unit = [](const RwVector3 &v) {
        const RwReal s = v.x * v.x + v.y * v.y + v.z * v.z;
        // The squared length is compared, which saves a square root. An axis scaled by 1.02 gives
        // about 1.04 and passes as unit length; one scaled by 1.1 gives about 1.21 and turns
        // normalising on.
        return s >= 0.9f && s <= 1.1f;
    };
    return unit(m->right) && unit(m->up) && unit(m->at) ? 0 : 1;
}

RwBool D3D8AtomicAllInOneNode(RxPipelineNode *self, const RxExecutionParams *params)
{
    auto *atomic = (RpAtomic *)params->data;
    RpGeometry *g = atomic->geometry;
    if (g == nullptr) return TRUE;
    // A native geometry keeps only its instance data, drawn as it is.
    const bool native = g->nativeFlags & rpGEOMETRYNATIVE;
    const RpMeshHeader *header = g->mesh;
    if (!native && (g->numVertices == 0 || header == nullptr || header->numMeshes == 0)) return TRUE;
    RpD3D8AllInOneCallBacks *cb = CallBacksOf(self);
    // A geometry with one morph target looks the same in every atomic, so its instance data hangs
    // on the geometry and is shared. With several targets each atomic has its own pose, so the
    // data hangs on the atomic.
    const bool single = g->numMorphTargets == 1;
    RwResEntry **slot = single ? &g->repEntry : &atomic->repEntry;
    const bool defaultInstance = cb->instanceCallBack == RpD3D8AtomicDefaultInstanceCallBack;
    RpD3D8InstanceData *data = Current(slot, header, native);
    if (data == nullptr) {
        // Without its instance data a native geometry has nothing to build from, so it is passed
        // over without an error.
        if (native) return TRUE;
        data = RpD3D8InstanceDataCreate(atomic, single ? (void *)g : (void *)atomic, slot, header, cb);
        if (data == nullptr) return FALSE;
        g->lockedSinceLastInst = 0;
        // Creation has written the vertices of morph target 0 only; this puts the atomic's current
        // pose over them before the first draw.
        if (defaultInstance && !single) RpD3D8AtomicMorphInstance(data, header, g, &atomic->interpolator);
    } else {
        // The refresh from the lock word is tied to the default instance callback. With another
        // callback installed, current data is drawn as it stands.
        if (defaultInstance && !native) {
            if (single && g->lockedSinceLastInst != 0) {
                if (!RpD3D8InstanceDataReinstance(atomic, header, RpD3D8InstanceDataGetMeshes(data), cb)) {
                    // A failed refresh may leave some meshes updated and others not, so the whole
                    // entry is given up.
                    RwResourcesFreeEntry(*slot);
                    return FALSE;
                }
            } else if (!single &&
                       ((atomic->interpolator.flags & rpINTERPOLATORDIRTYINSTANCE) || g->lockedSinceLastInst != 0)) {
                RpD3D8AtomicMorphInstance(data, header, g, &atomic->interpolator);
                atomic->interpolator.flags &= ~(RwUInt32)rpINTERPOLATORDIRTYINSTANCE;
            }
        }
        g->lockedSinceLastInst = 0;
        RwResourcesUseEntry(*slot);
    }
    // Lighting comes first because NormaliseNormals and the default render callback both read
    // D3DRS_LIGHTING, which must by then be settled for this object.
    if (cb->lightingCallBack != nullptr) cb->lightingCallBack(atomic);
    RwFrame *frame = RpAtomicGetFrame(atomic);
    const RwMatrix *ltm = frame != nullptr ? RwFrameGetWorldMatrix(frame) : nullptr;
    RwD3D8SetTransformWorld(ltm);
    RwD3D8SetRenderState(D3DRS_NORMALIZENORMALS, NormaliseNormals(ltm));
    if (cb->renderCallBack != nullptr) cb->renderCallBack(data, atomic, rpD3D8OBJECTATOMIC, g->object.flags);
    return TRUE;
}

RwBool D3D8WorldSectorAllInOneNode(RxPipelineNode *self, const RxExecutionParams *params)
{
    auto *sector = (RpWorldSector *)params->data;
    const RpMeshHeader *header = sector->mesh;
    if (sector->numVertices == 0 || header == nullptr || header->numMeshes == 0) return TRUE;
    RpD3D8AllInOneCallBacks *cb = CallBacksOf(self);
    const RwUInt32 flags = RpWorldGetCurrent() != nullptr ? RpWorldGetCurrent()->object.flags : 0;
    // Unlike the atomic node, there is no lock word to look at: a sector's data is rebuilt only
    // when the entry is gone, belongs to another pipeline or was built from a different mesh
    // header serial.
    RpD3D8InstanceData *data = Current(&sector->repEntry, header, false);
    if (data == nullptr) {
        data = RpD3D8InstanceDataCreate(sector, sector, &sector->repEntry, header, cb);
        if (data == nullptr) return FALSE;
    } else {
        RwResourcesUseEntry(sector->repEntry);
    }
    if (cb->lightingCallBack != nullptr) cb->lightingCallBack(sector);
    // Sector vertices are already in world space, so no object matrix is set and their normals
    // need no renormalising.
    RwD3D8SetTransformWorld(nullptr);
    RwD3D8SetRenderState(D3DRS_NORMALIZENORMALS, 0);
    // A sector has no geometry flags of its own, so the current world's flags are passed instead.
    // The render callback tests them with the rpGEOMETRY masks.
    if (cb->renderCallBack != nullptr) cb->renderCallBack(data, sector, rpD3D8OBJECTSECTOR, flags);
    return TRUE;
}

RwBool D3D8AtomicAllInOnePipelineNodeInit(RxPipelineNode *node)
{
    *CallBacksOf(node) = RpD3D8AllInOneCallBacks{RpD3D8AtomicDefaultInstanceCallBack,
                                                 RpD3D8AtomicDefaultLightingCallBack, RpD3D8DefaultRenderCallBack};
    return TRUE;
}

RwBool D3D8WorldSectorAllInOnePipelineNodeInit(RxPipelineNode *node)
{
    *CallBacksOf(node) = RpD3D8AllInOneCallBacks{RpD3D8WorldSectorDefaultInstanceCallBack,
                                                 RpD3D8WorldSectorDefaultLightingCallBack, RpD3D8DefaultRenderCallBack};
    return TRUE;
}

RxNodeDefinition gAtomicAllInOne = {"nodeD3D8AtomicAllInOne.csl", D3D8AtomicAllInOneNode, nullptr, nullptr,
                                    D3D8AtomicAllInOnePipelineNodeInit, nullptr, nullptr, nullptr, 0, nullptr, nullptr,
                                    0, nullptr, sizeof(RpD3D8AllInOneCallBacks), 0, 0};
RxNodeDefinition gSectorAllInOne = {"nodeD3D8WorldSectorAllInOne.csl", D3D8WorldSectorAllInOneNode, nullptr, nullptr,
                                    D3D8WorldSectorAllInOnePipelineNodeInit, nullptr, nullptr, nullptr, 0, nullptr,
                                    nullptr, 0, nullptr, sizeof(RpD3D8AllInOneCallBacks), 0, 0};

// Adds every light of a sector tie that reaches objects of `mask` once per
// enumeration (atomics) or always (sectors).
struct LocalLights {
    // Points at the caller's running count, which already includes the lights that
    // RpD3D8LightTableAddWorldLights put in the table.
    RwInt32 *count;
    RwUInt8 mask;
    // Needed when several sectors are walked for one object, as a light can be tied to more than
    // one of them.
    bool useMarker;
    // Starts from the result for the world lights and turns true once any local light is taken; it
    // is never turned back.
    bool lighting;
};

RpLight *AddLocal(RpLight *light, void *data)
{
    auto *l = (LocalLights *)data;
    if (l->useMarker) {
        if (light->lightFrame == rpLightFrame()) return light;
        // The light is marked before its flags are looked at, so a light the mask rejects is also
        // passed over quickly in the next sector. Returning the light keeps the enumeration going.
        light->lightFrame = rpLightFrame();
    }
    if (light->object.object.flags & l->mask) l->lighting |= RpD3D8LightTableAddLocalLight(light, l->count) != 0;
    return light;
}

RpWorldSector *AddSectorLights(RpWorldSector *sector, void *data)
{
    RpWorldSectorForEachLight(sector, AddLocal, data);
    return sector;
}

}  // namespace

RxNodeDefinition *RxNodeDefinitionGetD3D8AtomicAllInOne(void) { return &gAtomicAllInOne; }
RxNodeDefinition *RxNodeDefinitionGetD3D8WorldSectorAllInOne(void) { return &gSectorAllInOne; }

void RxD3D8AllInOneSetInstanceCallBack(RxPipelineNode *node, RpD3D8AllInOneInstanceCallBack callBack)
{
    CallBacksOf(node)->instanceCallBack = callBack;
}

void RxD3D8AllInOneSetLightingCallBack(RxPipelineNode *node, RpD3D8AllInOneLightingCallBack callBack)
{
    CallBacksOf(node)->lightingCallBack = callBack;
}

void RxD3D8AllInOneSetRenderCallBack(RxPipelineNode *node, RpD3D8AllInOneRenderCallBack callBack)
{
    CallBacksOf(node)->renderCallBack = callBack;
}

RpD3D8AllInOneLightingCallBack RxD3D8AllInOneGetLightingCallBack(RxPipelineNode *node)
{
    return CallBacksOf(node)->lightingCallBack;
}

RpD3D8AllInOneRenderCallBack RxD3D8AllInOneGetRenderCallBack(RxPipelineNode *node)
{
    return CallBacksOf(node)->renderCallBack;
}

RpD3D8InstanceData *RpD3D8InstanceDataCreate(void *object, void *owner, RwResEntry **ownerSlot,
                                             const RpMeshHeader *header, const RpD3D8AllInOneCallBacks *callBacks)
{
    const RwUInt32 meshes = header->numMeshes;
    // The entry is tied to the owner's slot, and RpD3D8InstanceDataDestroy is registered with it.
    // Freeing the entry therefore releases the buffers too, and Current recognises it by that
    // function.
    if (RwResourcesAllocateEntry(owner, ownerSlot, (RwInt32)InstanceBytes(meshes), TRUE, RpD3D8InstanceDataDestroy) ==
        nullptr)
        return nullptr;
    auto *data = (RpD3D8InstanceData *)RwResEntryGetData(*ownerSlot);
    // The clearing is essential: if building stops halfway, the destroy function visits every
    // record and relies on null pointers in those not yet reached.
    std::memset(data, 0, InstanceBytes(meshes));
    data->serialNumber = header->serialNum;
    data->numMeshes = (RwUInt16)meshes;
    const RwUInt32 vertices = ObjectVertexCount(object);
    const RpMeshEntry *source = RpMeshHeaderGetMeshes(header);
    RpD3D8MeshInstance *inst = RpD3D8InstanceDataGetMeshes(data);
    for (RwUInt32 m = 0; m < meshes; ++m) {
        const RpMeshEntry &mesh = source[m];
        // The starting values are the wrong way round on purpose, so the first index replaces
        // both. 0xFFFF is the highest 16-bit index.
        RwUInt32 lo = 0xFFFF, hi = 0;
        for (RwUInt32 k = 0; k < mesh.numIndices; ++k) {
            if (mesh.indices[k] < lo) lo = mesh.indices[k];
            if (mesh.indices[k] > hi) hi = mesh.indices[k];
        }
        inst[m].material = mesh.material;
        inst[m].primType = (header->flags & rpMESHHEADERTRISTRIP) ? D3DPT_TRIANGLESTRIP : D3DPT_TRIANGLELIST;
        // A mesh without indices, or whose indices run past the object's
        // vertices, is kept but not drawn.
        if (mesh.numIndices == 0 || hi >= vertices) continue;
        // Each mesh gets only the span of vertices it uses, and its indices are shifted to match.
        // Indices running from 40 to 63 give minVert 40 and numVertices 24, and are stored as 0 to
        // 23.
        inst[m].minVert = lo;
        inst[m].numVertices = hi - lo + 1;
        inst[m].numIndices = mesh.numIndices;
        BYTE *out = nullptr;
        // The lock is tried only if the buffer was created. Stored indices take 2 bytes each,
        // hence the doubled size.
        if (!RwD3D8CreateIndexBuffer(mesh.numIndices, &inst[m].indexBuffer) ||
            FAILED(inst[m].indexBuffer->Lock(0, 2 * mesh.numIndices, &out, 0))) {
            // Freeing the entry also releases the buffers of the meshes already built.
            RwResourcesFreeEntry(*ownerSlot);
            return nullptr;
        }
        auto *indices = (RxVertexIndex *)(void *)out;
        for (RwUInt32 k = 0; k < mesh.numIndices; ++k) indices[k] = (RxVertexIndex)(mesh.indices[k] - lo);
        inst[m].indexBuffer->Unlock();
        // numVertices and minVert must be filled in before this call, since the callback sizes its
        // buffer by one and offsets its sources by the other. An instance callback is required;
        // the nodes allow only the lighting and render callbacks to be null.
        if (!callBacks->instanceCallBack(object, &inst[m], FALSE)) {
            RwResourcesFreeEntry(*ownerSlot);
            return nullptr;
        }
    }
    return data;
}

RwBool RpD3D8InstanceDataReinstance(void *object, const RpMeshHeader *header, RpD3D8MeshInstance *instances,
                                    const RpD3D8AllInOneCallBacks *callBacks)
{
    // The header must be the one the instances were built from, since its mesh count runs over
    // their records. Meshes left out at creation have numIndices 0 and are passed over again here.
    for (RwUInt32 m = 0; m < header->numMeshes; ++m)
        if (instances[m].numIndices != 0 && !callBacks->instanceCallBack(object, &instances[m], TRUE)) return FALSE;
    return TRUE;
}

void RpD3D8InstanceDataDestroy(RwResEntry *entry)
{
    auto *data = (RpD3D8InstanceData *)RwResEntryGetData(entry);
    RpD3D8MeshInstance *inst = RpD3D8InstanceDataGetMeshes(data);
    for (RwUInt32 m = 0; m < data->numMeshes; ++m) {
        if (inst[m].indexBuffer != nullptr) inst[m].indexBuffer->Release();
        inst[m].indexBuffer = nullptr;
        ReleaseVertices(&inst[m]);
    }
}

RwBool RpD3D8AtomicDefaultInstanceCallBack(void *object, RpD3D8MeshInstance *inst, RwBool reinstance)
{
    auto *atomic = (RpAtomic *)object;
    const RpGeometry *g = atomic->geometry;
    const RwUInt32 flags = g->object.flags;
    bool full = !reinstance;
    if (!reinstance) {
        RwUInt32 stride = 0;
        const RwUInt32 fvf = Format(flags, g->numTexCoordSets, &stride);
        // This has to precede the new stride and format, because the old values describe the range
        // being handed back.
        ReleaseVertices(inst);
        inst->stride = stride;
        inst->vertexShader = fvf;
        if (g->numMorphTargets <= 1) {
            inst->managed = 1;
            if (!RpD3D8VertexBufferPoolAllocate(fvf, inst->numVertices * stride, &inst->vertexBuffer, &inst->baseIndex))
                return FALSE;
        } else {
            // A morphing mesh gets a buffer of its own because its vertices are rewritten whenever
            // the pose changes. It starts at vertex 0 of that buffer.
            inst->managed = 0;
            inst->baseIndex = 0;
            if (!RwD3D8CreateVertexBuffer(fvf, inst->numVertices * stride, &inst->vertexBuffer)) {
                inst->vertexBuffer = nullptr;
                return FALSE;
            }
        }
    } else if (!inst->managed) {
        // The lock below discards the old contents of an own buffer, so every part must be written
        // again whatever the lock word says.
        full = true;
    }
    // Discarding is limited to own buffers. On a pool buffer it would throw away the vertices of
    // every other mesh stored there.
    const DWORD lockFlags = reinstance && !inst->managed ? D3DLOCK_DISCARD | D3DLOCK_NOSYSLOCK : D3DLOCK_NOSYSLOCK;
    RwUInt8 *out = nullptr;
    if (!LockRange(inst, lockFlags, &out)) return FALSE;
    const Layout l = LayoutOf(inst->vertexShader, inst->stride);
    // Source arrays are read from minVert on, since the buffer holds only the mesh's own span. The
    // lock word tells which parts changed since the last instancing; for a full write it is
    // ignored.
    const RwUInt32 lock = g->lockedSinceLastInst, first = inst->minVert, n = inst->numVertices;
    const RpMorphTarget &t = g->morphTarget[0];
    if ((full || (lock & rpGEOMETRYLOCKVERTICES)) && t.verts) WriteVectors(out, 0, l.stride, t.verts + first, n);
    if ((flags & rpGEOMETRYNORMALS) && (full || (lock & rpGEOMETRYLOCKNORMALS)) && t.normals)
        WriteVectors(out, l.normal, l.stride, t.normals + first, n);
    // vertexAlpha is worked out only while colours are written, so a refresh that skips them keeps
    // the earlier answer.
    if ((flags & rpGEOMETRYPRELIT) && (full || (lock & rpGEOMETRYLOCKPRELIGHT)) && g->preLitLum)
        inst->vertexAlpha = WriteColours(out, l, g->preLitLum + first, n, flags & rpGEOMETRYMODULATEMATERIALCOLOR,
                                         inst->material);
    for (RwInt32 s = 0; s < g->numTexCoordSets; ++s)
        if (full || (lock & (rpGEOMETRYLOCKTEXCOORDS << s)))
            WriteTexCoords(out, l.uv + 8 * (RwUInt32)s, l.stride, g->texCoords[s] ? g->texCoords[s] + first : nullptr, n);
    if (!(flags & rpGEOMETRYPRELIT)) inst->vertexAlpha = 0;
    inst->vertexBuffer->Unlock();
    return TRUE;
}

RwBool RpD3D8WorldSectorDefaultInstanceCallBack(void *object, RpD3D8MeshInstance *inst, RwBool)
{
    auto *sector = (RpWorldSector *)object;
    const RwUInt32 flags = RpWorldGetCurrent() != nullptr ? RpWorldGetCurrent()->object.flags : 0;
    RwUInt32 stride = 0;
    const RwInt32 sets = SectorSets(flags);
    const RwUInt32 fvf = Format(flags, sets, &stride);
    // The reinstance argument is not looked at: each call takes a new range from the pool, so any
    // earlier one must go back first.
    ReleaseVertices(inst);
    inst->stride = stride;
    inst->vertexShader = fvf;
    inst->managed = 1;
    if (!RpD3D8VertexBufferPoolAllocate(fvf, inst->numVertices * stride, &inst->vertexBuffer, &inst->baseIndex))
        return FALSE;
    RwUInt8 *out = nullptr;
    if (!LockRange(inst, 0, &out)) return FALSE;
    const Layout l = LayoutOf(fvf, stride);
    const RwUInt32 first = inst->minVert, n = inst->numVertices;
    WriteVectors(out, 0, stride, sector->vertices + first, n);
    if ((flags & rpWORLDNORMALS) && sector->normals) {
        RwUInt8 *p = out;
        for (RwUInt32 i = 0; i < n; ++i, p += stride) {
            const RpVertexNormal &q = sector->normals[first + i];
            // The factor is 1/128, which turns the small integer components into fractions: 64
            // becomes 0.5 and 127 becomes about 0.992.
            const RwVector3 v{q.x * 0.0078125f, q.y * 0.0078125f, q.z * 0.0078125f};
            std::memcpy(p + l.normal, &v, 12);
        }
    }
    if ((flags & rpWORLDPRELIT) && sector->preLitLum)
        inst->vertexAlpha = WriteColours(out, l, sector->preLitLum + first, n, flags & rpWORLDMODULATEMATERIALCOLOR,
                                         inst->material);
    else
        inst->vertexAlpha = 0;
    for (RwInt32 s = 0; s < sets; ++s)
        WriteTexCoords(out, l.uv + 8 * (RwUInt32)s, stride,
                       sector->texCoords[s] ? sector->texCoords[s] + first : nullptr, n);
    inst->vertexBuffer->Unlock();
    return TRUE;
}

void RpD3D8AtomicMorphInstance(RpD3D8InstanceData *data, const RpMeshHeader *, RpGeometry *g,
                               RpMorphInterpolation *interpolator)
{
    RwInt32 s = interpolator->startMorphTarget, e = interpolator->endMorphTarget;
    // If either target number is out of range, both fall back to target 0, which avoids blending a
    // valid pose with an unrelated one.
    if (s < 0 || e < 0 || s >= g->numMorphTargets || e >= g->numMorphTargets) s = e = 0;
    // The position is turned into a fraction of the interpolation's length: 0.25 into a span of
    // 0.5 gives t = 0.5.
    const RwReal t = interpolator->position * (1.0f / interpolator->time);
    const RwUInt32 flags = g->object.flags, lock = g->lockedSinceLastInst;
    RpD3D8MeshInstance *inst = RpD3D8InstanceDataGetMeshes(data);
    for (RwUInt32 m = 0; m < data->numMeshes; ++m) {
        if (inst[m].vertexBuffer == nullptr) continue;
        // Own buffers are discarded by the lock, so colours and coordinates are written again
        // along with the pose. A pool range keeps them unless the lock word names them.
        const bool full = !inst[m].managed;
        RwUInt8 *out = nullptr;
        // If the lock fails, the mesh keeps its previous vertices and the remaining meshes are
        // still updated.
        if (!LockRange(&inst[m], full ? D3DLOCK_DISCARD | D3DLOCK_NOSYSLOCK : D3DLOCK_NOSYSLOCK, &out)) continue;
        const Layout l = LayoutOf(inst[m].vertexShader, inst[m].stride);
        const RwUInt32 first = inst[m].minVert, n = inst[m].numVertices;
        const RpMorphTarget &a = g->morphTarget[s], &b = g->morphTarget[e];
        const bool normals = (flags & rpGEOMETRYNORMALS) && a.normals && b.normals;
        // With one target, or at the very start of the span, the blend would only return the first
        // target, so a plain copy is made.
        if (s == e || t == 0) {
            WriteVectors(out, 0, l.stride, a.verts + first, n);
            if (normals) WriteVectors(out, l.normal, l.stride, a.normals + first, n);
        } else {
            WriteBlend(out, 0, l.stride, a.verts + first, b.verts + first, t, n);
            if (normals) WriteBlend(out, l.normal, l.stride, a.normals + first, b.normals + first, t, n);
        }
        if ((flags & rpGEOMETRYPRELIT) && g->preLitLum) {
            if ((lock & rpGEOMETRYLOCKPRELIGHT) || full)
                inst[m].vertexAlpha = WriteColours(out, l, g->preLitLum + first, n,
                                                   flags & rpGEOMETRYMODULATEMATERIALCOLOR, inst[m].material);
        } else {
            inst[m].vertexAlpha = 0;
        }
        for (RwInt32 k = 0; k < g->numTexCoordSets; ++k)
            if (full || (lock & (rpGEOMETRYLOCKTEXCOORDS << k)))
                WriteTexCoords(out, l.uv + 8 * (RwUInt32)k, l.stride,
                               g->texCoords[k] ? g->texCoords[k] + first : nullptr, n);
        inst[m].vertexBuffer->Unlock();
    }
}

void RpD3D8AtomicDefaultLightingCallBack(void *object)
{
    auto *atomic = (RpAtomic *)object;
    // An unlit geometry, or no current world, still has to apply an empty table; otherwise the
    // lights of the object drawn before would stay in force.
    if (!(atomic->geometry->object.flags & rpGEOMETRYLIGHT) || RpWorldGetCurrent() == nullptr) {
        RpD3D8LightTableApply(0, FALSE);
        return;
    }
    RwInt32 count = 0;
    // World lights go into the table first, and the local ones continue from the same count. The
    // mask keeps out lights that are not meant for atomics.
    LocalLights l{&count, rpLIGHTLIGHTATOMICS, true, RpD3D8LightTableAddWorldLights(&count, rpLIGHTLIGHTATOMICS) != 0};
    // A new frame number makes the marks of earlier enumerations out of date, so AddLocal takes
    // each light afresh. The number is 16 bits wide and wraps from 65535 to 0.
    RWSRCGLOBAL(lightFrame) = (RwUInt16)(rpLightFrame() + 1);
    RpAtomicForEachWorldSector(atomic, AddSectorLights, &l);
    RpD3D8LightTableApply(count, l.lighting);
}

void RpD3D8WorldSectorDefaultLightingCallBack(void *object)
{
    auto *sector = (RpWorldSector *)object;
    RpWorld *world = RpWorldGetCurrent();
    if (world == nullptr || !(world->object.flags & rpWORLDLIGHT)) {
        RpD3D8LightTableApply(0, FALSE);
        return;
    }
    RwInt32 count = 0;
    // Only this one sector's lights are walked, so no marker is needed against repeats from
    // neighbouring sectors.
    LocalLights l{&count, rpLIGHTLIGHTWORLD, false, RpD3D8LightTableAddWorldLights(&count, rpLIGHTLIGHTWORLD) != 0};
    RWSRCGLOBAL(lightFrame) = (RwUInt16)(rpLightFrame() + 1);
    AddSectorLights(sector, &l);
    RpD3D8LightTableApply(count, l.lighting);
}

RwBool RpD3D8MeshWantsVertexAlpha(const RpD3D8MeshInstance *mesh, RwBool vertexAlphaOn)
{
    if (mesh->vertexAlpha || (mesh->material != nullptr && mesh->material->color.alpha < 255)) return TRUE;
    // With blending already off, an opaque mesh needs no change, so the blend modes are not even
    // fetched.
    if (!vertexAlphaOn) return FALSE;
    RwInt32 source = 0, destination = 0;
    RwRenderStateGet(rwRENDERSTATESRCBLEND, &source);
    RwRenderStateGet(rwRENDERSTATEDESTBLEND, &destination);
    // With either of these pairs an opaque pixel simply replaces what is there, as source times 1
    // plus destination times 0, so blending can be switched off. Other modes, such as adding one
    // to one, change the result even at full alpha and must stay on.
    const bool opaqueIsNoBlend = (source == rwBLENDSRCALPHA && destination == rwBLENDINVSRCALPHA) ||
                                 (source == rwBLENDONE && destination == rwBLENDZERO);
    return opaqueIsNoBlend ? FALSE : TRUE;
}

void RpD3D8DefaultRenderCallBack(RpD3D8InstanceData *data, void *object, RwUInt8 type, RwUInt32 flags)
{
    RwUInt32 lighting = 0;
    RwD3D8GetRenderState(D3DRS_LIGHTING, &lighting);
    const bool prelit = flags & rpGEOMETRYPRELIT;
    // With neither lights nor vertex colours the object is drawn in one constant colour, taken
    // from the texture factor, which is set to 0.
    const bool plain = !lighting && !prelit;
    RwUInt32 dither = 0, shade = 0;
    if (lighting) {
        RwD3D8SetRenderState(D3DRS_COLORVERTEX, prelit ? 1 : 0);
        // Under lighting the pre-light colours enter as the emissive term, so they are added to
        // what the lights give. Without them the material supplies that term.
        RwD3D8SetRenderState(D3DRS_EMISSIVEMATERIALSOURCE, prelit ? D3DMCS_COLOR1 : D3DMCS_MATERIAL);
    } else if (plain) {
        // The old dither and shade modes are kept to be put back at the end. Neither dithering nor
        // smooth shading matters for a single flat colour.
        RwD3D8GetRenderState(D3DRS_DITHERENABLE, &dither);
        RwD3D8GetRenderState(D3DRS_SHADEMODE, &shade);
        RwD3D8SetRenderState(D3DRS_TEXTUREFACTOR, 0);
        RwD3D8SetRenderState(D3DRS_DITHERENABLE, 0);
        RwD3D8SetRenderState(D3DRS_SHADEMODE, D3DSHADE_FLAT);
    }
    const RwCamera *camera = RWSRCGLOBAL(curCamera);
    const bool inside = type == rpD3D8OBJECTATOMIC
                            ? RwD3D8CameraIsSphereFullyInsideFrustum(camera, RpAtomicGetWorldBoundingSphere((RpAtomic *)object))
                            : RwD3D8CameraIsBBoxFullyInsideFrustum(camera, &((RpWorldSector *)object)->boundingBox);
    // Clipping can be left out only when the whole bound lies inside the frustum; an object that
    // merely touches the edge keeps it.
    RwD3D8SetRenderState(D3DRS_CLIPPING, inside ? 0 : 1);
    const bool beforeFog = BeforeFog(camera, object, type);
    if (beforeFog) RwD3D8SetRenderState(D3DRS_FOGENABLE, 0);
    const bool textured = flags & (rpGEOMETRYTEXTURED | rpGEOMETRYTEXTURED2);
    if (!textured) {
        // Without textures the stage is the same for every mesh, so it is set once here, outside
        // the loop.
        RwD3D8SetTexture(nullptr, 0);
        if (plain) {
            RwD3D8SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
            RwD3D8SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_TFACTOR);
            RwD3D8SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
        }
    }
    RwInt32 vertexAlpha = 0;
    RwRenderStateGet(rwRENDERSTATEVERTEXALPHAENABLE, &vertexAlpha);
    RpD3D8MeshInstance *inst = RpD3D8InstanceDataGetMeshes(data);
    RwD3D8SetPixelShader(0);
    if (data->numMeshes > 0) RwD3D8SetVertexShader(inst[0].vertexShader);
    IDirect3DVertexBuffer8 *lastBuffer = nullptr;
    const RwSurfaceProperties unit{1.0f, 1.0f, 1.0f};
    for (RwUInt32 m = 0; m < data->numMeshes; ++m) {
        const RpD3D8MeshInstance &mesh = inst[m];
        if (mesh.numIndices == 0 || mesh.indexBuffer == nullptr || mesh.vertexBuffer == nullptr) continue;
        const RpMaterial *material = mesh.material;
        const RwRGBA colour = material != nullptr ? material->color : RwRGBA{255, 255, 255, 255};
        // The local copy follows the render state from mesh to mesh, so the state is set only when
        // a mesh differs from the one before. The last mesh's setting stays in force after the
        // call.
        const RwInt32 want = RpD3D8MeshWantsVertexAlpha(&mesh, vertexAlpha) ? 1 : 0;
        if (want != vertexAlpha) {
            RwRenderStateSet(rwRENDERSTATEVERTEXALPHAENABLE, (void *)(uintptr_t)want);
            vertexAlpha = want;
        }
        if (textured) {
            RwD3D8SetTexture(material != nullptr ? material->texture : nullptr, 0);
            // The stage is told again after each texture to take the constant colour, so the draw
            // does not depend on how the texture call leaves it.
            if (plain) {
                RwD3D8SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
                RwD3D8SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_TFACTOR);
            }
        }
        if (lighting)
            RwD3D8SetSurfaceProperties(&colour, material != nullptr ? &material->surfaceProps : &unit,
                                       (flags & rpGEOMETRYMODULATEMATERIALCOLOR) ? TRUE : FALSE);
        // Meshes in pool space often share a buffer, and the stream is bound again only when the
        // buffer changes.
        if (mesh.vertexBuffer != lastBuffer) {
            RwD3D8SetStreamSource(0, mesh.vertexBuffer, mesh.stride);
            lastBuffer = mesh.vertexBuffer;
        }
        // The base vertex undoes the shift made at creation. Index 47 of a mesh with minVert 40 is
        // stored as 7, and with baseIndex 100 the hardware fetches vertex 107.
        RwD3D8SetIndices(mesh.indexBuffer, mesh.baseIndex);
        // The lowest index is 0 because creation subtracted it. The call is given the number of
        // indices, not of primitives.
        RwD3D8DrawIndexedPrimitive(mesh.primType, 0, mesh.numVertices, 0, mesh.numIndices);
    }
    // BeforeFog answers true only when fog was enabled, so setting 1 restores the earlier state.
    if (beforeFog) RwD3D8SetRenderState(D3DRS_FOGENABLE, 1);
    if (plain) {
        RwD3D8SetRenderState(D3DRS_DITHERENABLE, dither);
        RwD3D8SetRenderState(D3DRS_SHADEMODE, shade);
        // Stage 0 goes back to taking its colour from the diffuse input, so the constant colour
        // does not carry over to later draws.
        RwD3D8SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
        RwD3D8SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    }
}
