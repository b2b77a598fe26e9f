#pragma once
// Walks over a clump's atomics and a geometry's materials with a lambda, for
// the effects that touch every part of what they dress.
#include "RpClump.h"
#include "RpGeometry.h"

namespace sfxwalk {

template <class Body>
void ForEachAtomic(RpClump* clump, Body body)
{
    if (!clump) return;
    RpClumpForEachAtomic(
        clump,
        [](RpAtomic* atomic, void* data) -> RpAtomic* {
            (*static_cast<Body*>(data))(atomic);
            return atomic;
        },
        &body);
}

template <class Body>
void ForEachMaterial(RpGeometry* geometry, Body body)
{
    if (!geometry) return;
    RpGeometryForEachMaterial(
        geometry,
        [](RpMaterial* material, void* data) -> RpMaterial* {
            (*static_cast<Body*>(data))(material);
            return material;
        },
        &body);
}

}  // namespace sfxwalk
