#pragma once
// Skinned objects built in code for the skin suites: geometries of given
// vertices, atomics holding them, and the bar of tools/animbuild.
#include "AnimFixture.h"
#include "SkinnedBar.h"

namespace at {

// A lit geometry of these positions (with normals when given), without triangles.
inline RpGeometry *SkinGeometry(const std::vector<RwVector3> &positions, const std::vector<RwVector3> &normals = {})
{
    const RwUInt32 format = rpGEOMETRYLIGHT | (normals.empty() ? 0 : rpGEOMETRYNORMALS);
    RpGeometry *g = RpGeometryCreate((RwInt32)positions.size(), 0, format);
    if (g == nullptr) return nullptr;
    for (size_t i = 0; i < positions.size(); ++i) {
        g->morphTarget[0].verts[i] = positions[i];
        if (!normals.empty()) g->morphTarget[0].normals[i] = normals[i];
    }
    RpMorphTargetCalcBoundingSphere(&g->morphTarget[0], &g->morphTarget[0].boundingSphere);
    return g;
}

// An atomic holding the geometry (its reference passed on) on a frame.
inline RpAtomic *AtomicOf(RpGeometry *g, RwFrame *frame = nullptr)
{
    RpAtomic *a = RpAtomicCreate();
    RpAtomicSetGeometry(a, g, 0);
    RpGeometryDestroy(g);
    if (frame) RpAtomicSetFrame(a, frame);
    return a;
}

inline RwUInt32 Bones(RwUInt8 b0, RwUInt8 b1 = 0, RwUInt8 b2 = 0, RwUInt8 b3 = 0)
{
    return (RwUInt32)b0 | (RwUInt32)b1 << 8 | (RwUInt32)b2 << 16 | (RwUInt32)b3 << 24;
}

inline RwMatrix Translation(RwVector3 t)
{
    RwMatrix m{};
    RwMatrixSetIdentity(&m);
    RwMatrixTranslate(&m, &t, rwCOMBINEREPLACE);
    return m;
}

}  // namespace at
