#pragma once
// A moving body's hull against a still surface's triangle mesh or another
// hull: Bullet's contacts, with a cheaper test in front of their closest-point
// searches.
#include <BulletCollision/CollisionDispatch/btConvexConvexAlgorithm.h>
#include <btBulletCollisionCommon.h>

namespace physkit {

// Makes the contact for a hull and a triangle mesh, the hull first or second.
struct HullMeshCreateFunc final : btCollisionAlgorithmCreateFunc {
    explicit HullMeshCreateFunc(bool swapped) { m_swapped = swapped; }
    btCollisionAlgorithm* CreateCollisionAlgorithm(btCollisionAlgorithmConstructionInfo& ci, const btCollisionObjectWrapper* body0,
                                                   const btCollisionObjectWrapper* body1) override;
};

// Makes the contact for two hulls, with the settings of Bullet's maker it
// stands in for.
struct HullHullCreateFunc final : btCollisionAlgorithmCreateFunc {
    const btConvexConvexAlgorithm::CreateFunc* bullet = nullptr;
    btCollisionAlgorithm* CreateCollisionAlgorithm(btCollisionAlgorithmConstructionInfo& ci, const btCollisionObjectWrapper* body0,
                                                   const btCollisionObjectWrapper* body1) override;
};

// The kit's hull contacts, registered with a dispatcher whose configuration
// was made from Construction().
struct HullContacts {
    // A configuration whose algorithm pool holds the kit's contacts too.
    static btDefaultCollisionConstructionInfo Construction();
    void Register(btDefaultCollisionConfiguration& configuration, btCollisionDispatcher& dispatcher);

    HullMeshCreateFunc meshStraight{false};
    HullMeshCreateFunc meshSwapped{true};
    HullHullCreateFunc hulls;
};

}  // namespace physkit
