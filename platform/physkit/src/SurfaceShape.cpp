// Compact surfaces turned into Bullet shapes, and the surface manager.
#include <LinearMath/btConvexHullComputer.h>

#include <algorithm>
#include <cmath>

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

// One ledge's points (each once) and triangles, relative to the mass centre.
struct LedgeGeometry {
    std::vector<Vec3> points;
    LedgeTriangles triangles;
};

LedgeGeometry ReadLedgeGeometry(const uint8_t* s, uint32_t ledge, Vec3 centre)
{
    LedgeGeometry g;
    LedgeHeader h = ReadLedge(s + ledge);
    const uint32_t pointArray = uint32_t(int64_t{ledge} + h.pointOffset);
    std::unordered_map<uint32_t, int> seen;
    g.triangles.data.reserve(size_t(h.triangleCount) * 9);
    for (int i = 0; i < h.triangleCount; ++i) {
        const uint8_t* tri = s + ledge + kLedgeHeaderSize + size_t(i) * kTriangleSize;
        Vec3 p[3];
        for (int e = 0; e < 3; ++e) {
            uint32_t index = EdgeStartPoint(Load<uint32_t>(tri + 4 + 4 * e));
            p[e] = LoadPoint(s, pointArray, index) - centre;
            if (seen.emplace(index, 0).second) g.points.push_back(p[e]);
        }
        Vec3 e1 = p[1] - p[0], e2 = p[2] - p[0];
        g.triangles.data.insert(g.triangles.data.end(), {p[0].x, p[0].y, p[0].z, e1.x, e1.y, e1.z, e2.x, e2.y, e2.z});
    }
    return g;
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

}  // namespace

std::shared_ptr<SurfaceShape> BuildSurfaceShape(const void* surfaceData)
{
    const auto* s = static_cast<const uint8_t*>(surfaceData);
    Header h = ReadHeader(s);
    auto shape = std::make_shared<SurfaceShape>();
    shape->massCentre = {h.massCentre[0], h.massCentre[1], h.massCentre[2]};
    std::vector<uint32_t> ledges = CollectLedges(surfaceData);
    for (uint32_t ledge : ledges) {
        LedgeGeometry g = ReadLedgeGeometry(s, ledge, shape->massCentre);
        shape->hulls.push_back(BuildHull(g.points));
        shape->ledges.push_back(std::move(g.triangles));
    }
    if (shape->hulls.size() > 1) {
        shape->compound = std::make_unique<btCompoundShape>(true, int(shape->hulls.size()));
        btTransform identity = btTransform::getIdentity();
        for (auto& hull : shape->hulls) shape->compound->addChildShape(identity, hull.get());
    }
    // Inertia per kilogram as stored; a surface without one gets its bounding box's.
    Vec3 inertia{h.rotationInertia[0], h.rotationInertia[1], h.rotationInertia[2]};
    if (!(inertia.x > 0 && inertia.y > 0 && inertia.z > 0)) {
        btVector3 boxInertia;
        shape->Shape()->calculateLocalInertia(1, boxInertia);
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

int SurfaceManager::GetLedgeCount() const { return int(shape_->ledges.size()); }

}  // namespace physkit
