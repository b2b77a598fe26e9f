#pragma once
// A track segment's mesh as the segment files give them: a box whose
// triangles face inwards, so that a point inside sees their backs.
#include <algorithm>
#include <array>
#include <vector>

#include "rpworld.h"

namespace phytest {

// An atomic of the box between the corners, on a frame below the clump's.
inline RpAtomic* SegmentBox(RpClump* clump, RwVector3 min, RwVector3 max)
{
    std::vector<RwVector3> corners;
    for (int k = 0; k < 8; ++k) corners.push_back({k & 1 ? max.x : min.x, k & 2 ? max.y : min.y, k & 4 ? max.z : min.z});
    const int faces[6][4] = {{0, 2, 6, 4}, {1, 3, 7, 5}, {0, 1, 5, 4}, {2, 3, 7, 6}, {0, 1, 3, 2}, {4, 5, 7, 6}};
    const RwVector3 outward[6] = {{-1, 0, 0}, {1, 0, 0}, {0, -1, 0}, {0, 1, 0}, {0, 0, -1}, {0, 0, 1}};
    RpGeometry* g = RpGeometryCreate(8, 12, 0);
    for (int v = 0; v < 8; ++v) g->morphTarget[0].verts[v] = corners[size_t(v)];
    RpMorphTargetCalcBoundingSphere(&g->morphTarget[0], &g->morphTarget[0].boundingSphere);
    int t = 0;
    for (int f = 0; f < 6; ++f)
        for (int half = 0; half < 2; ++half) {
            std::array<RwUInt16, 3> i{RwUInt16(faces[f][0]), RwUInt16(faces[f][1 + half]), RwUInt16(faces[f][2 + half])};
            const RwVector3 &a = corners[i[0]], &b = corners[i[1]], &c = corners[i[2]];
            const RwVector3 e1{b.x - a.x, b.y - a.y, b.z - a.z}, e2{c.x - a.x, c.y - a.y, c.z - a.z};
            const RwVector3 n{e1.y * e2.z - e1.z * e2.y, e1.z * e2.x - e1.x * e2.z, e1.x * e2.y - e1.y * e2.x};
            if (n.x * outward[f].x + n.y * outward[f].y + n.z * outward[f].z > 0) std::swap(i[1], i[2]);
            RpGeometryTriangleSetVertexIndices(g, &g->triangles[t++], i[0], i[1], i[2]);
        }
    RpGeometryUnlock(g);
    RwFrame* frame = RwFrameCreate();
    RwFrameAddChild(RpClumpGetFrame(clump), frame);
    RpAtomic* atomic = RpAtomicCreate();
    RpAtomicSetFrame(atomic, frame);
    RpAtomicSetGeometry(atomic, g, 0);
    RpGeometryDestroy(g);
    RpClumpAddAtomic(clump, atomic);
    return atomic;
}

}  // namespace phytest
