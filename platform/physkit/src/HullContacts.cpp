// Bullet's contacts of a hull run a closest-point search, and while a pair
// holds fewer than three points, three more on slightly turned copies of the
// two shapes: against a mesh, on every triangle under the hull's box whose
// plane the hull comes near (a pod hovering past a wall's end or over a kerb
// meets a dozen such triangles a step and touches none); against another hull,
// on every step their boxes overlap. A triangle or hull that the hull's box
// lies apart from, along one of the axes that can part two boxes or a box and
// a triangle, by more than any of those searches could keep as a contact is
// skipped: a search keeps a point only within the pair's breaking distance, a
// turned copy moves no point of its shape by more than Bullet's global
// breaking distance, and the point found on it is carried back by as much
// again. Everything else goes through Bullet's own code, so the contacts are
// Bullet's, point for point.
#include "HullContacts.h"

#include <BulletCollision/CollisionDispatch/btConvexConcaveCollisionAlgorithm.h>

#include <algorithm>
#include <cmath>

namespace physkit {

namespace {

// What float rounding at a track's coordinates may take from a gap (m).
constexpr btScalar kRounding = 0.01f;

// How far apart two shapes must lie for no search between them to keep a
// point, beyond the triangles' margin.
btScalar SkipGap(const btPersistentManifold& manifold, const btManifoldResult& result)
{
    return manifold.getContactBreakingThreshold() + result.m_closestPointDistanceThreshold + 2 * gContactBreakingThreshold +
           kRounding;
}

// A hull's box, its margin included, placed by a transform: its centre, axes
// and half sizes. A hull without points has none.
struct HullBox {
    bool empty = true;
    btVector3 centre;
    btVector3 axis[3];
    btVector3 half;

    HullBox() = default;
    HullBox(const btConvexHullShape& hull, const btTransform& at)
    {
        if (hull.getNumPoints() == 0) return;
        btVector3 lo = hull.getScaledPoint(0), hi = lo;
        for (int i = 1; i < hull.getNumPoints(); ++i) {
            lo.setMin(hull.getScaledPoint(i));
            hi.setMax(hull.getScaledPoint(i));
        }
        const btScalar margin = hull.getMargin();
        half = (hi - lo) * btScalar(0.5) + btVector3(margin, margin, margin);
        centre = at * ((lo + hi) * btScalar(0.5));
        for (int k = 0; k < 3; ++k) axis[k] = at.getBasis().getColumn(k);
        empty = false;
    }

    // How far the box reaches along an axis from its centre.
    btScalar Reach(const btVector3& along) const
    {
        return half.x() * std::fabs(along.dot(axis[0])) + half.y() * std::fabs(along.dot(axis[1])) +
               half.z() * std::fabs(along.dot(axis[2]));
    }

    // Whether an axis parts the box from the triangle by more than the gap:
    // the box's three, the triangle's normal, and each edge across each of the
    // box's axes. (A zero axis, an edge along a box axis, parts nothing.)
    bool Apart(const btVector3* triangle, btScalar gap) const
    {
        if (empty) return false;
        const btVector3 p[3] = {triangle[0] - centre, triangle[1] - centre, triangle[2] - centre};
        auto parts = [&](const btVector3& along, btScalar reach, btScalar length) {
            const btScalar a = p[0].dot(along), b = p[1].dot(along), c = p[2].dot(along);
            const btScalar limit = reach + gap * length;
            return std::min({a, b, c}) > limit || std::max({a, b, c}) < -limit;
        };
        for (int k = 0; k < 3; ++k)
            if (parts(axis[k], half[k], 1)) return true;
        const btVector3 edges[3] = {p[1] - p[0], p[2] - p[1], p[0] - p[2]};
        const btVector3 normal = edges[0].cross(edges[1]);
        if (parts(normal, Reach(normal), normal.length())) return true;
        for (const btVector3& edge : edges)
            for (const btVector3& a : axis) {
                const btVector3 across = edge.cross(a);
                if (parts(across, Reach(across), across.length())) return true;
            }
        return false;
    }

    // The same for two boxes: each one's axes, and each axis across each.
    bool Apart(const HullBox& other, btScalar gap) const
    {
        if (empty || other.empty) return false;
        const btVector3 between = other.centre - centre;
        auto parts = [&](const btVector3& along) {
            return std::fabs(between.dot(along)) > Reach(along) + other.Reach(along) + gap * along.length();
        };
        for (const btVector3& a : axis)
            if (parts(a)) return true;
        for (const btVector3& b : other.axis)
            if (parts(b)) return true;
        for (const btVector3& a : axis)
            for (const btVector3& b : other.axis)
                if (parts(a.cross(b))) return true;
        return false;
    }
};

class TriangleFilter final : public btConvexTriangleCallback {
public:
    using btConvexTriangleCallback::btConvexTriangleCallback;

    // The hull's box in the mesh's axes, and how far apart a triangle must
    // lie from it to be skipped.
    void Prepare(const HullBox& box, btScalar gap)
    {
        box_ = box;
        gap_ = gap;
    }

    void processTriangle(btVector3* triangle, int partId, int triangleIndex) override
    {
        if (box_.Apart(triangle, gap_)) return;
        btConvexTriangleCallback::processTriangle(triangle, partId, triangleIndex);
    }

private:
    HullBox box_;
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
        triangles_.Prepare(HullBox(*hull, meshWrap->getWorldTransform().inverse() * hullWrap->getWorldTransform()),
                           SkipGap(*manifold, *result) + triangleMargin);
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

// Bullet's convex-against-convex algorithm, which leaves out the searches
// between hulls whose boxes lie apart: what is left of them is what Bullet
// does when they find nothing, its manifold (made on the first call) told
// where the pair is now.
class HullHullAlgorithm final : public btConvexConvexAlgorithm {
public:
    using btConvexConvexAlgorithm::btConvexConvexAlgorithm;

    void processCollision(const btCollisionObjectWrapper* body0, const btCollisionObjectWrapper* body1,
                          const btDispatcherInfo& info, btManifoldResult* result) override
    {
        btPersistentManifold* manifold = const_cast<btPersistentManifold*>(getManifold());
        if (manifold) {
            const HullBox a(*static_cast<const btConvexHullShape*>(body0->getCollisionShape()), body0->getWorldTransform());
            const HullBox b(*static_cast<const btConvexHullShape*>(body1->getCollisionShape()), body1->getWorldTransform());
            if (a.Apart(b, SkipGap(*manifold, *result))) {
                result->setPersistentManifold(manifold);
                btManifoldArray own;
                getAllContactManifolds(own);
                if (own.size()) result->refreshContactPoints();
                return;
            }
        }
        btConvexConvexAlgorithm::processCollision(body0, body1, info, result);
    }
};

}  // namespace

btCollisionAlgorithm* HullMeshCreateFunc::CreateCollisionAlgorithm(btCollisionAlgorithmConstructionInfo& ci,
                                                                   const btCollisionObjectWrapper* body0,
                                                                   const btCollisionObjectWrapper* body1)
{
    void* memory = ci.m_dispatcher1->allocateCollisionAlgorithm(sizeof(HullMeshAlgorithm));
    return new (memory) HullMeshAlgorithm(ci, body0, body1, m_swapped);
}

btCollisionAlgorithm* HullHullCreateFunc::CreateCollisionAlgorithm(btCollisionAlgorithmConstructionInfo& ci,
                                                                   const btCollisionObjectWrapper* body0,
                                                                   const btCollisionObjectWrapper* body1)
{
    void* memory = ci.m_dispatcher1->allocateCollisionAlgorithm(sizeof(HullHullAlgorithm));
    return new (memory) HullHullAlgorithm(ci.m_manifold, ci, body0, body1, bullet->m_pdSolver, bullet->m_numPerturbationIterations,
                                          bullet->m_minimumPointsPerturbationThreshold);
}

btDefaultCollisionConstructionInfo HullContacts::Construction()
{
    btDefaultCollisionConstructionInfo info;
    info.m_customCollisionAlgorithmMaxElementSize = int(std::max(sizeof(HullMeshAlgorithm), sizeof(HullHullAlgorithm)));
    return info;
}

void HullContacts::Register(btDefaultCollisionConfiguration& configuration, btCollisionDispatcher& dispatcher)
{
    dispatcher.registerCollisionCreateFunc(CONVEX_HULL_SHAPE_PROXYTYPE, TRIANGLE_MESH_SHAPE_PROXYTYPE, &meshStraight);
    dispatcher.registerCollisionCreateFunc(TRIANGLE_MESH_SHAPE_PROXYTYPE, CONVEX_HULL_SHAPE_PROXYTYPE, &meshSwapped);
    hulls.bullet = static_cast<const btConvexConvexAlgorithm::CreateFunc*>(
        configuration.getCollisionAlgorithmCreateFunc(CONVEX_HULL_SHAPE_PROXYTYPE, CONVEX_HULL_SHAPE_PROXYTYPE));
    dispatcher.registerCollisionCreateFunc(CONVEX_HULL_SHAPE_PROXYTYPE, CONVEX_HULL_SHAPE_PROXYTYPE, &hulls);
}

}  // namespace physkit
