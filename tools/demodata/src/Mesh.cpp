/*
 * Gathers flat-shaded quads and blocks into a mesh, then copies it into an engine geometry or the
 * world builder's input; collision ledges are made apart from it, from the same two-ring corner
 * layout. Vertices and triangles are appended in Quad alone, and Block goes through it once per
 * face, so winding, normals and texture coordinates are settled in one place. Quads share no
 * vertices, which keeps each face's normal flat. The converters only read the finished mesh.
 */
#include "Mesh.h"

#include "demodata/DemoEngine.h"

namespace demo {

namespace {

// The faces of a hexahedron whose corners are the bottom ring 0-3 and the top ring 4-7.
constexpr int kBlockFaces[6][4] = {{0, 1, 2, 3}, {4, 5, 6, 7}, {0, 1, 5, 4}, {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}};

RwVector3 Centre(const RwVector3* points, int n)
{
    RwVector3 c{0, 0, 0};
    for (int i = 0; i < n; ++i) c = c + points[i];
    return c * (1.0f / float(n));
}

float Distance(RwVector3 a, RwVector3 b) { return std::sqrt(Dot(a - b, a - b)); }

}  // namespace

void Mesh::Quad(std::array<RwVector3, 4> corners, std::array<RwTexCoords, 4> uvs, RwVector3 facing, RwRGBA colour,
                RwInt32 material)
{
    RwVector3 normal = Cross(corners[1] - corners[0], corners[2] - corners[0]);
    // Swapping the second and fourth corners turns a, b, c, d into a, d, c, b: the winding
    // reverses while the first corner stays. The texture coordinates must swap with them, or the
    // image would be mirrored across the diagonal.
    if (Dot(normal, facing) < 0) {
        std::swap(corners[1], corners[3]);
        std::swap(uvs[1], uvs[3]);
        normal = normal * -1.0f;
    }
    normal = Normalized(normal);
    // Indices are 16-bit, so a mesh holds at most 65536 vertices, which is 16384 quads.
    const auto first = RwUInt16(vertices.size());
    for (int i = 0; i < 4; ++i) vertices.push_back({corners[i], normal, uvs[i], colour});
    triangles.push_back({{first, RwUInt16(first + 1), RwUInt16(first + 2)}, material});
    triangles.push_back({{first, RwUInt16(first + 2), RwUInt16(first + 3)}, material});
}

void Mesh::Block(std::array<RwVector3, 4> bottom, std::array<RwVector3, 4> top, float texelsPerUnit, RwRGBA colour,
                 RwInt32 material)
{
    RwVector3 corners[8];
    for (int i = 0; i < 4; ++i) corners[i] = bottom[i], corners[i + 4] = top[i];
    const RwVector3 centre = Centre(corners, 8);
    for (const auto& f : kBlockFaces) {
        std::array<RwVector3, 4> q{corners[f[0]], corners[f[1]], corners[f[2]], corners[f[3]]};
        // An edge 4 units long at 0.25 texels per unit gives a coordinate of 1, one full repeat of
        // the texture. Only the first two edges are measured, so a tapered face takes its scale
        // from them.
        const float u = Distance(q[0], q[1]) * texelsPerUnit, v = Distance(q[1], q[2]) * texelsPerUnit;
        Quad(q, {RwTexCoords{0, 0}, {u, 0}, {u, v}, {0, v}}, Centre(q.data(), 4) - centre, colour, material);
    }
}

RwFrame* AddClumpPart(RpClump* clump, RwFrame* parent, RpGeometry* geometry, const char* name)
{
    RpAtomic* atomic = RpAtomicCreate();
    RwFrame* frame = RwFrameCreate();
    RwFrameAddChild(parent, frame);
    RpAtomicSetFrame(atomic, frame);
    RpAtomicSetGeometry(atomic, geometry, 0);
    // The atomic holds its own reference by now, so this drops only the caller's and the geometry
    // lives as long as the atomic.
    RpGeometryDestroy(geometry);
    NameAtomic(atomic, name);
    RpClumpAddAtomic(clump, atomic);
    return frame;
}

RpGeometry* MeshGeometry(const Mesh& mesh, const std::vector<RpMaterial*>& materials, RwUInt32 format)
{
    RpGeometry* g = RpGeometryCreate(RwInt32(mesh.vertices.size()), RwInt32(mesh.triangles.size()), format);
    if (!g) return nullptr;
    RpMorphTarget& target = g->morphTarget[0];
    for (size_t i = 0; i < mesh.vertices.size(); ++i) {
        const MeshVertex& v = mesh.vertices[i];
        target.verts[i] = v.position;
        // The format decides which arrays the geometry has; data it did not ask for is skipped.
        if (target.normals) target.normals[i] = v.normal;
        if (g->preLitLum) g->preLitLum[i] = v.colour;
        if (g->numTexCoordSets > 0) g->texCoords[0][i] = v.uv;
    }
    for (size_t i = 0; i < mesh.triangles.size(); ++i) {
        const MeshTriangle& t = mesh.triangles[i];
        RpGeometryTriangleSetVertexIndices(g, &g->triangles[i], t.v[0], t.v[1], t.v[2]);
        // The material number indexes the list directly, so each one in the mesh must be below the
        // list's size.
        RpGeometryTriangleSetMaterial(g, &g->triangles[i], materials[size_t(t.material)]);
    }
    // The sphere is computed from the vertices, so it has to follow the copying loop. A new
    // geometry is locked, and unlocking it last sorts the finished triangles by material.
    RpMorphTargetCalcBoundingSphere(&target, &target.boundingSphere);
    return RpGeometryUnlock(g);
}

WorldBuildInput MeshWorld(const Mesh& mesh, const std::vector<RpMaterial*>& materials, RwUInt32 flags)
{
    WorldBuildInput input;
    input.flags = flags;
    for (const MeshVertex& v : mesh.vertices) {
        input.positions.push_back(v.position);
        if (flags & rpWORLDNORMALS) input.normals.push_back(v.normal);
        if (flags & rpWORLDPRELIT) input.preLit.push_back(v.colour);
        if (flags & rpWORLDTEXTURED) input.texCoords[0].push_back(v.uv);
    }
    for (const MeshTriangle& t : mesh.triangles) input.triangles.push_back({{t.v[0], t.v[1], t.v[2]}, t.material});
    input.materials = materials;
    return input;
}

col::Ledge PrismLedge(const std::array<RwVector3, 4>& bottom, const std::array<RwVector3, 4>& top)
{
    col::Ledge ledge;
    RwVector3 corners[8];
    for (int i = 0; i < 4; ++i) corners[i] = bottom[i], corners[i + 4] = top[i];
    for (const RwVector3& p : corners) ledge.points.push_back(KitVector(p));
    const RwVector3 centre = Centre(corners, 8);
    for (const auto& f : kBlockFaces) {
        const RwVector3 a = corners[f[0]], b = corners[f[1]], c = corners[f[2]];
        // For a bottom ring running anticlockwise seen from above, the cross product points up
        // while the corner lies below the centre: the product is negative and the order is
        // reversed. The test relies on the hexahedron being convex.
        const bool outward = Dot(Cross(b - a, c - a), a - centre) > 0;
        if (outward) {
            ledge.triangles.push_back({f[0], f[1], f[2]});
            ledge.triangles.push_back({f[0], f[2], f[3]});
        } else {
            ledge.triangles.push_back({f[0], f[2], f[1]});
            ledge.triangles.push_back({f[0], f[3], f[2]});
        }
    }
    return ledge;
}

}  // namespace demo
