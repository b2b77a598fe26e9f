// Bump vertices: each vertex of a bump-mapped mesh with a second set of
// texture coordinates, shifted along the surface's tangent frame towards the
// light by the bump coefficient, so that the second pass samples the heights
// where the light comes from.
#include <cstring>

#include "MatFXInternal.h"
#include "RwCamera.h"
#include "RwD3D8Transform.h"

namespace {

// The members stand in the order Direct3D expects for position, normal, diffuse and two coordinate
// sets: 12 + 12 + 4 + 8 + 8 = 44 bytes. The vertex format and stride that RpMatFXRenderBumpMap
// sets must change together with this struct.
struct BumpVertex {
    RwVector3 position;
    RwVector3 normal;
    RwUInt32 colour;
    RwTexCoords uv0;
    RwTexCoords uv1;
};
static_assert(sizeof(BumpVertex) == 44, "bump vertices are 44 bytes");

// Where the parts of a source vertex lie; -1 when its format lacks them.
struct SourceLayout {
    RwInt32 normal, colour, uv;
};

// Walks the vertex format in Direct3D's fixed order, starting after a 12-byte position. With a
// normal, a diffuse colour and one texture set, the normal lies at 12, the colour at 24 and the
// coordinates at 28, which needs a stride of at least 36.
SourceLayout LayoutOf(RwUInt32 fvf, RwUInt32 stride)
{
    SourceLayout l{-1, -1, -1};
    RwUInt32 at = 12;
    if (fvf & D3DFVF_NORMAL) l.normal = (RwInt32)at, at += 12;
    if (fvf & D3DFVF_DIFFUSE) l.colour = (RwInt32)at, at += 4;
    if (((fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT) != 0) l.uv = (RwInt32)at, at += 8;
    // A stride too short for the format reads nothing past its vertex.
    if (l.uv >= 0 && (RwUInt32)l.uv + 8 > stride) l.uv = -1;
    // Each part is tested by itself, so a stride of 28 keeps a normal at 12 and a colour at 24 and
    // loses just the coordinates at 28.
    if (l.colour >= 0 && (RwUInt32)l.colour + 4 > stride) l.colour = -1;
    if (l.normal >= 0 && (RwUInt32)l.normal + 12 > stride) l.normal = -1;
    return l;
}

RwVector3 Sub(const RwVector3 &a, const RwVector3 &b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
RwVector3 Scale(const RwVector3 &a, RwReal s) { return {a.x * s, a.y * s, a.z * s}; }
RwReal Dot(const RwVector3 &a, const RwVector3 &b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
RwVector3 Cross(const RwVector3 &a, const RwVector3 &b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// Reads parts of a source vertex out of the locked bytes by memcpy, which asks for no alignment. A
// part the layout lacks gets a neutral value: a zero normal, opaque white or zero coordinates. The
// vertex number is not checked here, so callers must keep it below the mesh's vertex count.
class Source {
public:
    Source(const RwUInt8 *vertices, RwUInt32 stride, SourceLayout layout)
        : vertices_(vertices), stride_(stride), layout_(layout)
    {
    }
    RwVector3 Position(RwUInt32 v) const { return Vector(v, 0); }
    RwVector3 Normal(RwUInt32 v) const { return layout_.normal >= 0 ? Vector(v, (RwUInt32)layout_.normal) : RwVector3{0, 0, 0}; }
    RwUInt32 Colour(RwUInt32 v) const
    {
        RwUInt32 c = 0xFFFFFFFFu;
        if (layout_.colour >= 0) std::memcpy(&c, At(v) + layout_.colour, 4);
        return c;
    }
    RwTexCoords Uv(RwUInt32 v) const
    {
        RwTexCoords uv{0, 0};
        if (layout_.uv >= 0) std::memcpy(&uv, At(v) + layout_.uv, 8);
        return uv;
    }

private:
    const RwUInt8 *At(RwUInt32 v) const { return vertices_ + (size_t)v * stride_; }
    RwVector3 Vector(RwUInt32 v, RwUInt32 offset) const
    {
        RwVector3 r;
        std::memcpy(&r, At(v) + offset, 12);
        return r;
    }
    const RwUInt8 *vertices_;
    RwUInt32 stride_;
    SourceLayout layout_;
};

// The light's place (or, for lights with a direction, its direction) in the
// object's space: the first light on the frame, else the frame itself.
RwVector3 LightInObjectSpace(RwFrame *frame, const RwMatrix &inverseWorld)
{
    const RpLight *light = nullptr;
    const RwLinkList &objects = frame->objectList;
    // The list is circular and ends where it comes back to its own head; an empty list ends at
    // once.
    for (const RwLLLink *l = objects.link.next; l != &objects.link; l = l->next) {
        const RwObjectWithFrame *object = rwLLLinkGetData(l, RwObjectWithFrame, lFrame);
        // Cameras, atomics and other objects may hang on the same frame, so the type is checked
        // before the cast to a light.
        if (object->object.type == rpLIGHT) {
            light = (const RpLight *)object;
            break;
        }
    }
    const RwMatrix *world = RwFrameGetWorldMatrix(frame);
    RwVector3 out;
    // A frame without a light gets the type that falls into the position branch below.
    const RpLightType type = light != nullptr ? RpLightGetType(light) : rpNALIGHTTYPE;
    if (type == rpLIGHTDIRECTIONAL || type == rpLIGHTSPOT || type == rpLIGHTSPOTSOFT) {
        // The frame's at axis is the way the light shines, so its negative points back towards the
        // light. It is transformed as a vector, which leaves the translation out; the other branch
        // transforms a point, translation included.
        const RwVector3 direction = Scale(world->at, -1.0f);
        RwVector3TransformVectors(&out, &direction, 1, &inverseWorld);
    } else {
        RwVector3TransformPoints(&out, &world->pos, 1, &inverseWorld);
    }
    return out;
}

// Index positions of the two other corners of the triangle that position i
// starts, or false when the mesh has none there.
bool Neighbours(RwUInt32 primType, RwUInt32 i, RwUInt32 count, RwUInt32 *a, RwUInt32 *b)
{
    if (primType == D3DPT_TRIANGLELIST) {
        // f is the first position of the triangle that holds i. For i = 4, f is 3 and the others
        // are 5 and 3, so the corners keep their cyclic order.
        const RwUInt32 f = 3 * (i / 3);
        *a = f + (i + 1) % 3;
        *b = f + (i + 2) % 3;
    } else if (primType == D3DPT_TRIANGLESTRIP) {
        // The winding of a strip turns with every triangle, so odd positions swap the two corners
        // to keep one orientation. Position 4 gives 2 and 3, position 5 gives 4 and 3.
        const bool even = (i & 1) == 0;
        // The first two positions have no two predecessors, so they look ahead: 0 gives 1 and 2,
        // and 1 gives 3 and 2.
        if (i < 2) {
            *a = even ? i + 1 : i + 2;
            *b = even ? i + 2 : i + 1;
        } else {
            *a = even ? i - 2 : i - 1;
            *b = even ? i - 1 : i - 2;
        }
    } else {
        // a and b stay unwritten here, so they may be used only after a true result.
        return false;
    }
    // Looking ahead can run off a short strip: with three indices, position 1 asks for position 3
    // and gets false.
    return *a < count && *b < count;
}

// Whether the index count makes whole primitives of the mesh's type.
bool WholePrimitives(RwUInt32 primType, RwUInt32 count)
{
    if (primType == D3DPT_TRIANGLELIST) return count % 3 == 0;
    if (primType == D3DPT_TRIANGLESTRIP) return count >= 3;
    return false;
}

// Takes over the three axes and the position and drops the fourth column, so it suits affine
// transforms only. The zeroed flags claim no special kind of matrix.
RwMatrix RwMatrixOf(const D3DMATRIX &d)
{
    RwMatrix m{};
    m.right = {d.m[0][0], d.m[0][1], d.m[0][2]};
    m.up = {d.m[1][0], d.m[1][1], d.m[1][2]};
    m.at = {d.m[2][0], d.m[2][1], d.m[2][2]};
    m.pos = {d.m[3][0], d.m[3][1], d.m[3][2]};
    return m;
}

}  // namespace

// Writes each vertex at its source number, so the mesh's own index buffer can draw the result. The
// vertices buffer must have room for numVertices entries of 44 bytes. Entries that no index names
// stay unwritten. The world transform of the object must already be set on the device.
void RpMatFXBumpMapVerticesBuild(const RpD3D8MeshInstance *mesh, void *vertices)
{
    const RwUInt32 n = mesh->numVertices, count = mesh->numIndices;
    const RpMatFXEffectSlot *slot = rpMatFXFindSlot(mesh->material, rpMATFXSLOTBUMPMAP);
    if (n == 0 || slot == nullptr || mesh->indexBuffer == nullptr || mesh->vertexBuffer == nullptr) return;
    // One byte per vertex marks it as written. A vertex shared by several triangles is thus
    // computed once, from the first position that names it.
    auto *done = (RwUInt8 *)RwMalloc(n);
    if (done == nullptr) return;
    std::memset(done, 0, n);

    const RpMatFXBumpMapData &bump = slot->data.bumpMap;
    // The tangent and the direction to the light have unit length, so their product moves u by at
    // most this factor: an invBumpWidth of 1/128 and a coef of 2 give 0.015625.
    const RwReal factor = bump.invBumpWidth * bump.coef;
    const RwCamera *camera = RWSRCGLOBAL(curCamera);
    // The effect's own frame comes first, then the current camera's; with neither, the object's
    // origin stands in for the light.
    RwFrame *lightFrame = bump.frame != nullptr ? bump.frame : camera != nullptr ? RwCameraGetFrame(camera) : nullptr;
    D3DMATRIX d3dWorld;
    RwD3D8GetTransform(D3DTS_WORLD, &d3dWorld);
    const RwMatrix world = RwMatrixOf(d3dWorld);
    RwMatrix inverseWorld;
    // Bringing the light into object space once spares transforming every vertex into world space.
    RwMatrixInvert(&inverseWorld, &world);
    const RwVector3 light = lightFrame != nullptr ? LightInObjectSpace(lightFrame, inverseWorld) : RwVector3{0, 0, 0};

    BYTE *sourceBytes = nullptr, *indexBytes = nullptr;
    // The lock starts at the mesh's first vertex, so index values count from the start of the
    // locked bytes, as they do in drawing with baseIndex.
    const bool lockedVertices =
        SUCCEEDED(mesh->vertexBuffer->Lock(mesh->baseIndex * mesh->stride, n * mesh->stride, &sourceBytes, D3DLOCK_NOSYSLOCK));
    // Indices are 16 bits wide, hence count x 2 bytes. They are locked only if the vertices are,
    // which lets the unlocking below test each lock by itself.
    const bool lockedIndices =
        lockedVertices && SUCCEEDED(mesh->indexBuffer->Lock(0, count * 2, &indexBytes, D3DLOCK_NOSYSLOCK));
    if (lockedIndices) {
        const Source source(sourceBytes, mesh->stride, LayoutOf(mesh->vertexShader, mesh->stride));
        const auto *index = (const RxVertexIndex *)(const void *)indexBytes;
        auto *out = (BumpVertex *)vertices;
        // Indices that do not make whole triangles give no tangents: their
        // vertices are drawn without a shift.
        const bool whole = WholePrimitives(mesh->primType, count);
        for (RwUInt32 i = 0; i < count; ++i) {
            const RwUInt32 v = index[i];
            // An index beyond the mesh would read and write outside both buffers, so it is skipped
            // along with vertices already written.
            if (v >= n || done[v]) continue;
            const RwVector3 p = source.Position(v), normal = source.Normal(v);
            const RwTexCoords uv = source.Uv(v);
            BumpVertex &o = out[v];
            o.position = p;
            o.normal = normal;
            o.colour = source.Colour(v);
            // Equal sets mean no shift; this is what stays when no tangent can be had.
            o.uv0 = o.uv1 = uv;
            done[v] = 1;
            RwUInt32 ia = 0, ib = 0;
            // The order of the tests matters: ia and ib may index the buffer only after Neighbours
            // has found them in range, and the vertices they name are checked in turn.
            if (!whole || !Neighbours(mesh->primType, i, count, &ia, &ib) || index[ia] >= n || index[ib] >= n) continue;
            const RwUInt32 a = index[ia], b = index[ib];
            RwVector3 toLight = Sub(light, p);
            RwVector3Normalize(&toLight, &toLight);
            const RwTexCoords uvA = source.Uv(a), uvB = source.Uv(b);
            // The combination of the two edges along which v does not change, so it points along
            // u. If v is 0 at this vertex and at a, and 1 at b, the result is 1 x (a - p) - 0 x (b
            // - p), the edge to a.
            RwVector3 tangent =
                Sub(Scale(Sub(source.Position(a), p), uvB.v - uv.v), Scale(Sub(source.Position(b), p), uvA.v - uv.v));
            const RwReal length2 = Dot(tangent, tangent);
            // A triangle without area or with constant v gives a zero tangent. It is left at zero,
            // which also zeroes the binormal, and uv1 comes out equal to uv0.
            if (length2 > 0.0f) tangent = Scale(tangent, RwInvSqrt(length2));
            // Without normals this is zero, and the shift acts on u alone.
            const RwVector3 binormal = Cross(tangent, normal);
            o.uv1 = RwTexCoords{uv.u - Dot(tangent, toLight) * factor, uv.v - Dot(binormal, toLight) * factor};
        }
    }
    if (lockedIndices) mesh->indexBuffer->Unlock();
    if (lockedVertices) mesh->vertexBuffer->Unlock();
    RwFree(done);
}
