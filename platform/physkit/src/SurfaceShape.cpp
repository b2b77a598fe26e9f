// Compact surfaces turned into Bullet shapes, and the surface manager.
#include <BulletCollision/CollisionDispatch/btInternalEdgeUtility.h>
#include <LinearMath/btConvexHullComputer.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>

#include "Internal.h"
#include "physkit/CompactSurface.h"

namespace physkit {

namespace {

using namespace surface;

// Solid ledges are shrunk by this much and get it back as Bullet's margin, so
// that contacts lie on their true faces.
constexpr float kMargin = 0.04f;
// A ledge thinner than this fraction of its size is flat.
constexpr float kFlatness = 1e-4f;

Vec3 LoadPoint(const uint8_t* s, uint32_t pointArray, uint32_t index)
{
    const uint8_t* p = s + pointArray + size_t{index} * kPointSize;
    return {Load<float>(p), Load<float>(p + 4), Load<float>(p + 8)};
}

// One ledge's points, each once, relative to the mass centre; the start point
// of each triangle's edges as indices into them.
struct LedgeGeometry {
    std::vector<Vec3> points;
    std::vector<std::array<int, 3>> triangles;
};

LedgeGeometry ReadLedgeGeometry(const uint8_t* s, uint32_t ledge, Vec3 centre)
{
    LedgeGeometry g;
    LedgeHeader h = ReadLedge(s + ledge);
    const uint32_t pointArray = uint32_t(int64_t{ledge} + h.pointOffset);
    std::unordered_map<uint32_t, int> seen;
    g.triangles.reserve(size_t(h.triangleCount));
    for (int i = 0; i < h.triangleCount; ++i) {
        const uint8_t* tri = s + ledge + kLedgeHeaderSize + size_t(i) * kTriangleSize;
        std::array<int, 3> t;
        for (int e = 0; e < 3; ++e) {
            uint32_t index = EdgeStartPoint(Load<uint32_t>(tri + 4 + 4 * e));
            auto [at, fresh] = seen.emplace(index, int(g.points.size()));
            if (fresh) g.points.push_back(LoadPoint(s, pointArray, index) - centre);
            t[e] = at->second;
        }
        g.triangles.push_back(t);
    }
    return g;
}

// Whether b holds a's points in the opposite turn.
bool Reversed(const std::array<int, 3>& a, const std::array<int, 3>& b)
{
    for (int r = 0; r < 3; ++r)
        if (a[0] == b[r] && a[1] == b[(r + 2) % 3] && a[2] == b[(r + 1) % 3]) return true;
    return false;
}

// Adds a ledge's triangles to the mesh; a face whose other side came before
// joins that mesh triangle.
void AddToMesh(SurfaceShape& shape, const LedgeGeometry& g, int ledge)
{
    const int base = int(shape.vertices.size() / 3);
    for (Vec3 p : g.points) shape.vertices.insert(shape.vertices.end(), {p.x, p.y, p.z});
    std::map<std::array<int, 3>, size_t> faces;  // sorted points -> mesh triangle
    for (size_t i = 0; i < g.triangles.size(); ++i) {
        const std::array<int, 3>& t = g.triangles[i];
        std::array<int, 3> key = t;
        std::sort(key.begin(), key.end());
        auto [at, fresh] = faces.emplace(key, shape.triangles.size());
        if (!fresh) {
            MeshTriangle& other = shape.triangles[at->second];
            if (other.back < 0 && Reversed(g.triangles[size_t(other.front)], t)) {
                other.back = int16_t(i);
                continue;
            }
        }
        Vec3 p0 = g.points[size_t(t[0])], e1 = g.points[size_t(t[1])] - p0, e2 = g.points[size_t(t[2])] - p0;
        shape.triangles.push_back({{p0.x, p0.y, p0.z}, {e1.x, e1.y, e1.z}, {e2.x, e2.y, e2.z}, ledge, int16_t(i), -1});
        shape.indices.insert(shape.indices.end(), {base + t[0], base + t[1], base + t[2]});
    }
}

// A convex polygon in a plane (a piece of a triangle).
using Polygon = std::vector<Vec3>;

// The part of a convex polygon where Dot(p - at, side) >= 0.
Polygon ClipPolygon(const Polygon& polygon, Vec3 at, Vec3 side)
{
    Polygon out;
    for (size_t i = 0; i < polygon.size(); ++i) {
        Vec3 a = polygon[i], b = polygon[(i + 1) % polygon.size()];
        float da = Dot(a - at, side), db = Dot(b - at, side);
        if (da >= 0) out.push_back(a);
        if ((da >= 0) != (db >= 0)) out.push_back(a + (b - a) * (da / (da - db)));
    }
    return out;
}

float Area(const Polygon& p)
{
    Vec3 sum;
    for (size_t i = 2; i < p.size(); ++i) sum = sum + Cross(p[i - 1] - p[0], p[i] - p[0]);
    return 0.5f * Length(sum);
}

// Faces of two solid ledges pressed together (in one plane, facing each other)
// lie inside the surface, and a body sliding over the seam would meet their
// edges: a face wholly covered by faces of other ledges turned against it is
// inner.
constexpr float kSeamTolerance = 1e-3f;  // metres off the plane, and of area left

Vec3 Corner(const MeshTriangle& t, int k)
{
    Vec3 p{t.p0[0], t.p0[1], t.p0[2]};
    if (k == 1) return p + Vec3{t.e1[0], t.e1[1], t.e1[2]};
    if (k == 2) return p + Vec3{t.e2[0], t.e2[1], t.e2[2]};
    return p;
}

Vec3 Normal(const MeshTriangle& t) { return Cross({t.e1[0], t.e1[1], t.e1[2]}, {t.e2[0], t.e2[1], t.e2[2]}); }

using Boxes = RayTree::Boxes;

void TriangleBox(const MeshTriangle& t, btVector3* lo, btVector3* hi)
{
    *lo = *hi = ToBt(Corner(t, 0));
    for (int k = 1; k < 3; ++k) lo->setMin(ToBt(Corner(t, k))), hi->setMax(ToBt(Corner(t, k)));
}

// The box round a mesh's points; an empty mesh's is empty.
void MeshBounds(const std::vector<MeshTriangle>& mesh, btVector3* lo, btVector3* hi)
{
    *lo = btVector3(BT_LARGE_FLOAT, BT_LARGE_FLOAT, BT_LARGE_FLOAT);
    *hi = -*lo;
    for (const MeshTriangle& t : mesh)
        for (int k = 0; k < 3; ++k) {
            lo->setMin(ToBt(Corner(t, k)));
            hi->setMax(ToBt(Corner(t, k)));
        }
}

// Builds Bullet's quantized tree over the boxes, each naming the mesh
// triangle at the same place in `triangles`, all inside lo..hi.
void FillTree(btQuantizedBvh& tree, const Boxes& boxes, const std::vector<int>& triangles, const btVector3& lo,
              const btVector3& hi)
{
    if (boxes.empty()) return;
    tree.setQuantizationValues(lo, hi);
    QuantizedNodeArray& leaves = tree.getLeafNodeArray();
    leaves.resize(int(boxes.size()));
    for (size_t i = 0; i < boxes.size(); ++i) {
        btQuantizedBvhNode& leaf = leaves[int(i)];
        tree.quantizeWithClamp(leaf.m_quantizedAabbMin, boxes[i].first, 0);
        tree.quantizeWithClamp(leaf.m_quantizedAabbMax, boxes[i].second, 1);
        leaf.m_escapeIndexOrTriangleIndex = triangles[i];
    }
    tree.buildInternal();
}

// The faces of other ledges pressed against a face: one-sided, turned against
// it and in its plane.
struct PressedFaces final : btNodeOverlapCallback {
    const std::vector<MeshTriangle>* mesh;
    const std::vector<Vec3>* normals;  // each triangle's unit normal
    const MeshTriangle* face;
    Vec3 normal;
    std::vector<int> found;
    void processNode(int, int index) override
    {
        const MeshTriangle& o = (*mesh)[size_t(index)];
        if (o.ledge == face->ledge || o.back >= 0 || !(Dot((*normals)[size_t(index)], normal) < -0.9999f)) return;
        for (int k = 0; k < 3; ++k)
            if (!(std::fabs(Dot(Corner(o, k) - Corner(*face, 0), normal)) < kSeamTolerance)) return;
        found.push_back(index);
    }
};

bool Covered(const std::vector<MeshTriangle>& mesh, const std::vector<Vec3>& normals, int index, const btQuantizedBvh& tree)
{
    const MeshTriangle& t = mesh[size_t(index)];
    const Vec3 n = normals[size_t(index)];
    btVector3 lo, hi;
    TriangleBox(t, &lo, &hi);
    const btVector3 pad(kSeamTolerance, kSeamTolerance, kSeamTolerance);
    PressedFaces near;
    near.mesh = &mesh;
    near.normals = &normals;
    near.face = &t;
    near.normal = n;
    tree.reportAabbOverlappingNodex(&near, lo - pad, hi + pad);
    if (near.found.empty()) return false;
    std::sort(near.found.begin(), near.found.end());

    std::vector<Polygon> left{{Corner(t, 0), Corner(t, 1), Corner(t, 2)}};
    for (int j : near.found) {
        const MeshTriangle& o = mesh[size_t(j)];
        // What is left of each piece outside the other face: outside its first
        // edge, inside the first and outside the second, and so on.
        std::vector<Polygon> next;
        for (const Polygon& piece : left) {
            Polygon inside = piece;
            for (int k = 0; k < 3 && inside.size() >= 3; ++k) {
                Vec3 a = Corner(o, k), b = Corner(o, (k + 1) % 3);
                Vec3 in = Cross(n * -1.0f, b - a);  // towards the other face's inside
                Polygon out = ClipPolygon(inside, a, in * -1.0f);
                if (out.size() >= 3 && Area(out) > kSeamTolerance * kSeamTolerance) next.push_back(out);
                inside = ClipPolygon(inside, a, in);
            }
        }
        left = std::move(next);
        if (left.empty()) return true;
    }
    float area = 0;
    for (const auto& piece : left) area += Area(piece);
    return area <= kSeamTolerance * Area({Corner(t, 0), Corner(t, 1), Corner(t, 2)});
}

// The collision mesh: the mesh's triangles without its inner faces.
void KeepOuterFaces(SurfaceShape& shape)
{
    // The faces near a face, found by their boxes.
    Boxes boxes;
    std::vector<int> faces;
    std::vector<Vec3> normals;
    for (const MeshTriangle& t : shape.triangles) {
        boxes.emplace_back();
        TriangleBox(t, &boxes.back().first, &boxes.back().second);
        faces.push_back(int(faces.size()));
        normals.push_back(Normalized(Normal(t)));
    }
    btVector3 lo, hi;
    MeshBounds(shape.triangles, &lo, &hi);
    btQuantizedBvh near;
    FillTree(near, boxes, faces, lo, hi);

    std::vector<int> outer, kept;
    for (int i = 0; i < int(shape.triangles.size()); ++i)
        if (shape.triangles[size_t(i)].back >= 0 || !Covered(shape.triangles, normals, i, near)) {
            outer.insert(outer.end(), shape.indices.begin() + 3 * long(i), shape.indices.begin() + 3 * long(i) + 3);
            kept.push_back(i);
        }
    if (outer.empty()) {
        kept.resize(shape.triangles.size());
        for (size_t i = 0; i < kept.size(); ++i) kept[i] = int(i);
    } else {
        shape.indices = std::move(outer);
    }
    shape.collisionTriangles = std::move(kept);
    // Mesh triangles come ledge by ledge.
    shape.ledgeStart.assign(size_t(shape.ledgeCount) + 1, int(shape.collisionTriangles.size()));
    for (int k = int(shape.collisionTriangles.size()) - 1; k >= 0; --k)
        shape.ledgeStart[size_t(shape.triangles[size_t(shape.collisionTriangles[size_t(k)])].ledge)] = k;
    for (int l = shape.ledgeCount - 1; l >= 0; --l)
        shape.ledgeStart[size_t(l)] = std::min(shape.ledgeStart[size_t(l)], shape.ledgeStart[size_t(l) + 1]);
}

bool IsFlat(const std::vector<Vec3>& points)
{
    Vec3 lo = points[0], hi = points[0];
    for (Vec3 p : points) {
        lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
        hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
    }
    const float size = Length(hi - lo);
    // A wide triangle: the first point, the point farthest from it, and the
    // point farthest from the line through both.
    Vec3 far = points[0];
    for (Vec3 p : points)
        if (Dot(p - points[0], p - points[0]) > Dot(far - points[0], far - points[0])) far = p;
    Vec3 normal;
    float best = 0;
    for (Vec3 p : points) {
        Vec3 n = Cross(far - points[0], p - points[0]);
        float l = Length(n);
        if (l > best) best = l, normal = n * (1 / l);
    }
    if (!(best > size * size * kFlatness)) return true;
    for (Vec3 p : points)
        if (std::fabs(Dot(p - points[0], normal)) > size * kFlatness) return false;
    return true;
}

std::unique_ptr<btConvexHullShape> BuildHull(const std::vector<Vec3>& points)
{
    auto hull = std::make_unique<btConvexHullShape>();
    if (points.size() >= 4 && !IsFlat(points)) {
        std::vector<float> coords;
        for (Vec3 p : points) coords.insert(coords.end(), {p.x, p.y, p.z});
        btConvexHullComputer computer;
        btScalar shrink = computer.compute(coords.data(), 3 * sizeof(float), int(points.size()), kMargin, 0.25f);
        if (shrink >= 0 && computer.vertices.size() >= 4) {
            for (int i = 0; i < computer.vertices.size(); ++i) hull->addPoint(computer.vertices[i], false);
            hull->recalcLocalAabb();
            hull->setMargin(shrink);
            return hull;
        }
    }
    for (Vec3 p : points) hull->addPoint(ToBt(p), false);
    hull->recalcLocalAabb();
    hull->setMargin(0);
    return hull;
}

float Component(Vec3 v, int axis) { return axis == 0 ? v.x : axis == 1 ? v.y : v.z; }

void Bounds(const Polygon& p, Vec3* lo, Vec3* hi)
{
    *lo = *hi = p[0];
    for (Vec3 q : p) {
        *lo = {std::min(lo->x, q.x), std::min(lo->y, q.y), std::min(lo->z, q.z)};
        *hi = {std::max(hi->x, q.x), std::max(hi->y, q.y), std::max(hi->z, q.z)};
    }
}

// Leaves for the triangle's pieces: a piece whose box's surface is more than
// twice what a box round a piece lying in the box's faces needs (twice the
// piece's area) is halved across the box's longest side, down to a 16th of the
// triangle or a 1024th of the whole surface's size.
void AddPieces(const Polygon& p, int depth, float smallest, int triangle, Boxes& boxes,
               std::vector<int>& triangles)
{
    Vec3 lo, hi;
    Bounds(p, &lo, &hi);
    Vec3 size = hi - lo;
    const float box = 2 * (size.x * size.y + size.y * size.z + size.z * size.x);
    const int axis = size.x >= size.y && size.x >= size.z ? 0 : size.y >= size.z ? 1 : 2;
    if (depth < 4 && Component(size, axis) > smallest && box > 4 * Area(p)) {
        const float middle = 0.5f * (Component(lo, axis) + Component(hi, axis));
        Vec3 at, side;
        (axis == 0 ? at.x : axis == 1 ? at.y : at.z) = middle;
        (axis == 0 ? side.x : axis == 1 ? side.y : side.z) = 1;
        for (float sign : {-1.0f, 1.0f}) {
            Polygon half = ClipPolygon(p, at, side * sign);
            if (half.size() >= 3) AddPieces(half, depth + 1, smallest, triangle, boxes, triangles);
        }
        return;
    }
    boxes.push_back({ToBt(lo), ToBt(hi)});
    triangles.push_back(triangle);
}

std::unique_ptr<RayTree> BuildRayTree(const std::vector<MeshTriangle>& mesh)
{
    Boxes boxes;
    std::vector<int> triangles;
    btVector3 lo, hi;
    MeshBounds(mesh, &lo, &hi);
    const float smallest = (hi - lo).length() / 1024;
    for (size_t i = 0; i < mesh.size(); ++i)
        AddPieces({Corner(mesh[i], 0), Corner(mesh[i], 1), Corner(mesh[i], 2)}, 0, smallest, int(i), boxes, triangles);
    auto tree = std::make_unique<RayTree>();
    tree->Build(boxes, triangles, lo, hi);
    return tree;
}

}  // namespace

float SurfaceShape::PushOut(int collisionTriangle, const btConvexShape& body, const btTransform& bodyInMesh, Vec3* normal) const
{
    const int ledge = triangles[size_t(collisionTriangles[size_t(collisionTriangle)])].ledge;
    float least = INFINITY;
    for (int k = ledgeStart[size_t(ledge)]; k < ledgeStart[size_t(ledge) + 1]; ++k) {
        const MeshTriangle& t = triangles[size_t(collisionTriangles[size_t(k)])];
        const Vec3 n = Normalized(Normal(t));
        const btVector3 deepest = bodyInMesh * body.localGetSupportingVertex(-(ToBt(n) * bodyInMesh.getBasis()));
        const float d = Dot(Corner(t, 0) - FromBt(deepest), n);
        if (d < least) least = d, *normal = n;
    }
    return least;
}

btCollisionShape* SurfaceShape::MovingShape()
{
    if (hulls.empty()) {
        const auto* s = static_cast<const uint8_t*>(source);
        for (uint32_t ledge : CollectLedges(source)) hulls.push_back(BuildHull(ReadLedgeGeometry(s, ledge, massCentre).points));
        if (hulls.size() > 1) {
            compound = std::make_unique<btCompoundShape>(true, int(hulls.size()));
            btTransform identity = btTransform::getIdentity();
            for (auto& hull : hulls) compound->addChildShape(identity, hull.get());
        }
    }
    return compound ? static_cast<btCollisionShape*>(compound.get()) : hulls.front().get();
}

std::shared_ptr<SurfaceShape> BuildSurfaceShape(const void* surfaceData)
{
    const auto* s = static_cast<const uint8_t*>(surfaceData);
    Header h = ReadHeader(s);
    auto shape = std::make_shared<SurfaceShape>();
    shape->source = surfaceData;
    shape->massCentre = {h.massCentre[0], h.massCentre[1], h.massCentre[2]};
    std::vector<uint32_t> ledges = CollectLedges(surfaceData);
    shape->ledgeCount = int(ledges.size());
    for (int i = 0; i < shape->ledgeCount; ++i) AddToMesh(*shape, ReadLedgeGeometry(s, ledges[size_t(i)], shape->massCentre), i);

    shape->rayTree = BuildRayTree(shape->triangles);
    KeepOuterFaces(*shape);
    btIndexedMesh part;
    part.m_numTriangles = int(shape->indices.size() / 3);
    part.m_triangleIndexBase = reinterpret_cast<const unsigned char*>(shape->indices.data());
    part.m_triangleIndexStride = 3 * sizeof(int);
    part.m_numVertices = int(shape->vertices.size() / 3);
    part.m_vertexBase = reinterpret_cast<const unsigned char*>(shape->vertices.data());
    part.m_vertexStride = 3 * sizeof(float);
    shape->mesh = std::make_unique<btTriangleIndexVertexArray>();
    shape->mesh->addIndexedMesh(part, PHY_INTEGER);
    shape->meshShape = std::make_unique<btBvhTriangleMeshShape>(shape->mesh.get(), true);
    shape->edges = std::make_unique<btTriangleInfoMap>();
    if (!shape->triangles.empty()) btGenerateInternalEdgeInfo(shape->meshShape.get(), shape->edges.get());

    // Inertia per kilogram as stored; a surface without one gets the bounding
    // box's of its hulls.
    Vec3 inertia{h.rotationInertia[0], h.rotationInertia[1], h.rotationInertia[2]};
    if (!(inertia.x > 0 && inertia.y > 0 && inertia.z > 0)) {
        btVector3 boxInertia;
        shape->MovingShape()->calculateLocalInertia(1, boxInertia);
        inertia = {std::max(boxInertia.x(), 1e-6f), std::max(boxInertia.y(), 1e-6f), std::max(boxInertia.z(), 1e-6f)};
    }
    shape->unitInertia = inertia;
    return shape;
}

SurfaceManager* SurfaceManager::Create(const void* surface, size_t size)
{
    if (!surface || !surface::CheckSurface(surface, size, nullptr)) return nullptr;
    auto* m = new SurfaceManager;
    m->surface_ = surface;
    m->shape_ = BuildSurfaceShape(surface);
    return m;
}

SurfaceManager::~SurfaceManager() = default;

int SurfaceManager::GetLedgeCount() const { return shape_->ledgeCount; }

}  // namespace physkit
