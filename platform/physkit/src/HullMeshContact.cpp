// A hull against a triangle mesh. Bullet's contact runs its closest-point
// search on every triangle under the hull's box whose plane the hull comes
// near, and while the pair holds fewer than three points, three more searches
// on slightly turned copies of the two shapes: a pod hovering past a wall's
// end or over a kerb meets a dozen such triangles a step and touches none.
// A triangle that the hull's box lies apart from, along one of the axes that
// can part a box and a triangle, by more than any of those searches could keep
// as a contact is skipped: a search keeps a point only within the pair's
// breaking distance, a turned copy moves no point of its shape by more than
// Bullet's global breaking distance, and the point found on it is carried back
// by as much again. Every other triangle goes through Bullet's own code, so the
// contacts are Bullet's, point for point.
#include "HullMeshContact.h"

#include <BulletCollision/CollisionDispatch/btConvexConcaveCollisionAlgorithm.h>

#include <algorithm>
#include <cmath>

namespace physkit {

namespace {

// What float rounding at a track's coordinates may take from a gap (m).
constexpr btScalar kRounding = 0.01f;

class TriangleFilter final : public btConvexTriangleCallback {
public:
    using btConvexTriangleCallback::btConvexTriangleCallback;

    // The hull's box (its margin included) in the mesh's axes, and how far
    // apart a triangle must lie from it to be skipped; a hull without points
    // skips none.
    void Prepare(const btConvexHullShape& hull, const btTransform& hullInMesh, btScalar gap)
    {
        filtering_ = hull.getNumPoints() > 0;
        if (!filtering_) return;
        btVector3 lo = hull.getScaledPoint(0), hi = lo;
        for (int i = 1; i < hull.getNumPoints(); ++i) {
            lo.setMin(hull.getScaledPoint(i));
            hi.setMax(hull.getScaledPoint(i));
        }
        const btScalar margin = hull.getMargin();
        half_ = (hi - lo) * btScalar(0.5) + btVector3(margin, margin, margin);
        centre_ = hullInMesh * ((lo + hi) * btScalar(0.5));
        for (int k = 0; k < 3; ++k) axis_[k] = hullInMesh.getBasis().getColumn(k);
        gap_ = gap;
    }

    void processTriangle(btVector3* triangle, int partId, int triangleIndex) override
    {
        if (filtering_ && Apart(triangle)) return;
        btConvexTriangleCallback::processTriangle(triangle, partId, triangleIndex);
    }

private:
    // Whether an axis parts the triangle from the box by more than the gap:
    // the box's three, the triangle's normal, and each edge across each of
    // the box's axes.
    bool Apart(const btVector3* triangle) const
    {
        const btVector3 p[3] = {triangle[0] - centre_, triangle[1] - centre_, triangle[2] - centre_};
        auto reach = [this](const btVector3& axis) {
            return half_.x() * std::fabs(axis.dot(axis_[0])) + half_.y() * std::fabs(axis.dot(axis_[1])) +
                   half_.z() * std::fabs(axis.dot(axis_[2]));
        };
        // A zero axis (an edge along a box axis) parts nothing.
        auto parts = [&](const btVector3& axis, btScalar boxReach, btScalar length) {
            const btScalar a = p[0].dot(axis), b = p[1].dot(axis), c = p[2].dot(axis);
            const btScalar limit = boxReach + gap_ * length;
            return std::min({a, b, c}) > limit || std::max({a, b, c}) < -limit;
        };
        for (int k = 0; k < 3; ++k)
            if (parts(axis_[k], half_[k], 1)) return true;
        const btVector3 edges[3] = {p[1] - p[0], p[2] - p[1], p[0] - p[2]};
        const btVector3 normal = edges[0].cross(edges[1]);
        if (parts(normal, reach(normal), normal.length())) return true;
        for (const btVector3& edge : edges)
            for (const btVector3& axis : axis_) {
                const btVector3 across = edge.cross(axis);
                if (parts(across, reach(across), across.length())) return true;
            }
        return false;
    }

    bool filtering_ = false;
    btVector3 centre_;
    btVector3 axis_[3];
    btVector3 half_;
    btScalar gap_ = 0;
};

// Bullet's convex-against-concave algorithm over the filter. The kit steps
// without continuous collision, so no time of impact is ever asked of it.
class HullMeshAlgorithm final : public btActivatingCollisionAlgorithm {
public:
    HullMeshAlgorithm(const btCollisionAlgorithmConstructionInfo& ci, const btCollisionObjectWrapper* body0,
                      const btCollisionObjectWrapper* body1, bool swapped)
        : btActivatingCollisionAlgorithm(ci, body0, body1), triangles_(ci.m_dispatcher1, body0, body1, swapped), swapped_(swapped)
    {
    }

    void processCollision(const btCollisionObjectWrapper* body0, const btCollisionObjectWrapper* body1,
                          const btDispatcherInfo& info, btManifoldResult* result) override
    {
        const btCollisionObjectWrapper* hullWrap = swapped_ ? body1 : body0;
        const btCollisionObjectWrapper* meshWrap = swapped_ ? body0 : body1;
        const auto* mesh = static_cast<const btConcaveShape*>(meshWrap->getCollisionShape());
        const auto* hull = static_cast<const btConvexHullShape*>(hullWrap->getCollisionShape());
        const btScalar triangleMargin = mesh->getMargin();
        btPersistentManifold* manifold = triangles_.m_manifoldPtr;
        result->setPersistentManifold(manifold);
        triangles_.setTimeStepAndCounters(triangleMargin, info, hullWrap, meshWrap, result);
        const btScalar gap = manifold->getContactBreakingThreshold() + result->m_closestPointDistanceThreshold + triangleMargin +
                             2 * gContactBreakingThreshold + kRounding;
        triangles_.Prepare(*hull, meshWrap->getWorldTransform().inverse() * hullWrap->getWorldTransform(), gap);
        manifold->setBodies(hullWrap->getCollisionObject(), meshWrap->getCollisionObject());
        mesh->processAllTriangles(&triangles_, triangles_.getAabbMin(), triangles_.getAabbMax());
        result->refreshContactPoints();
        triangles_.clearWrapperData();
    }

    btScalar calculateTimeOfImpact(btCollisionObject*, btCollisionObject*, const btDispatcherInfo&, btManifoldResult*) override
    {
        return 1;
    }

    void getAllContactManifolds(btManifoldArray& manifolds) override
    {
        if (triangles_.m_manifoldPtr) manifolds.push_back(triangles_.m_manifoldPtr);
    }

private:
    TriangleFilter triangles_;
    bool swapped_;
};

}  // namespace

btCollisionAlgorithm* HullMeshCreateFunc::CreateCollisionAlgorithm(btCollisionAlgorithmConstructionInfo& ci,
                                                                   const btCollisionObjectWrapper* body0,
                                                                   const btCollisionObjectWrapper* body1)
{
    void* memory = ci.m_dispatcher1->allocateCollisionAlgorithm(sizeof(HullMeshAlgorithm));
    return new (memory) HullMeshAlgorithm(ci, body0, body1, m_swapped);
}

btDefaultCollisionConstructionInfo HullMeshContact::Construction()
{
    btDefaultCollisionConstructionInfo info;
    info.m_customCollisionAlgorithmMaxElementSize = int(sizeof(HullMeshAlgorithm));
    return info;
}

void HullMeshContact::Register(btCollisionDispatcher& dispatcher)
{
    dispatcher.registerCollisionCreateFunc(CONVEX_HULL_SHAPE_PROXYTYPE, TRIANGLE_MESH_SHAPE_PROXYTYPE, &straight);
    dispatcher.registerCollisionCreateFunc(TRIANGLE_MESH_SHAPE_PROXYTYPE, CONVEX_HULL_SHAPE_PROXYTYPE, &swapped);
}

}  // namespace physkit
