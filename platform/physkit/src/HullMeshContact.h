#pragma once
// A moving body's hull against a still surface's triangle mesh: Bullet's
// convex-against-concave contact, with a cheaper test in front of each
// triangle's closest-point search.
#include <btBulletCollisionCommon.h>

namespace physkit {

// Makes the contact for a hull and a triangle mesh, the hull first or second.
struct HullMeshCreateFunc final : btCollisionAlgorithmCreateFunc {
    explicit HullMeshCreateFunc(bool swapped) { m_swapped = swapped; }
    btCollisionAlgorithm* CreateCollisionAlgorithm(btCollisionAlgorithmConstructionInfo& ci, const btCollisionObjectWrapper* body0,
                                                   const btCollisionObjectWrapper* body1) override;
};

// The kit's hull/mesh contact, registered with a dispatcher whose
// configuration was made from Construction().
struct HullMeshContact {
    // A configuration whose algorithm pool holds the kit's contacts too.
    static btDefaultCollisionConstructionInfo Construction();
    void Register(btCollisionDispatcher& dispatcher);

    HullMeshCreateFunc straight{false};
    HullMeshCreateFunc swapped{true};
};

}  // namespace physkit
