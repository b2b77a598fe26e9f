/*
 * Gives an entity a bounding sphere fitted to its clump, allocated once and reused on later calls.
 */
#include "game/entity/TEntityObjet.h"

#include <new>

#include "game/engine/BoundingHelpers.h"

bool TEntityObjet::ComputeBoundingSphere()
{
    if (!boundingSphere) boundingSphere = new (std::nothrow) RwSphere;
    if (!boundingSphere) return false;
    return ComputeClumpBoundingSphere(clump, boundingSphere) != nullptr;
}
