#pragma once
// Skinned objects built in code for the skin suites, the fuzz seeds and the
// benchmark: geometries of given vertices, and a bar of two bones that bends
// in its middle.
#include "AnimFixture.h"

namespace at {

// A geometry of these positions (with normals when given), lit, or white
// and unlit when `prelit`, with `triangles` triangles of one material; the
// caller sets their vertices.
inline RpGeometry *SkinGeometry(const std::vector<RwVector3> &positions, const std::vector<RwVector3> &normals = {},
                                RwInt32 triangles = 0, RpMaterial *material = nullptr, bool prelit = false)
{
    const RwUInt32 format = (prelit ? rpGEOMETRYPRELIT : rpGEOMETRYLIGHT) | (normals.empty() ? 0 : rpGEOMETRYNORMALS);
    RpGeometry *g = RpGeometryCreate((RwInt32)positions.size(), triangles, format);
    if (g == nullptr) return nullptr;
    for (size_t i = 0; i < positions.size(); ++i) {
        g->morphTarget[0].verts[i] = positions[i];
        if (!normals.empty()) g->morphTarget[0].normals[i] = normals[i];
        if (prelit) g->preLitLum[i] = RwRGBA{255, 255, 255, 255};
    }
    for (RwInt32 t = 0; t < triangles; ++t) RpGeometryTriangleSetMaterial(g, &g->triangles[t], material);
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

// A bar along x from 0 to 2, `width` wide in y, in `segments` quads facing
// -z (white and unlit when `prelit`):
// bone 0 sits at the origin and carries the first half, bone 1 sits at
// x = 1 and carries the second; vertices near the middle share them. The
// clump's root frame holds the atomic; the bone frames (node ids 0 and 1)
// hang below it, the hierarchy (flag 0x1000) on bone 0's frame, bound, with
// the skin following it.
struct SkinnedBar {
    RpClump *clump = nullptr;
    RpAtomic *atomic = nullptr;
    RpHAnimHierarchy *hierarchy = nullptr;
    RwFrame *bones[2] = {};
};

inline SkinnedBar MakeSkinnedBar(RwInt32 segments, RwReal width, RpMaterial *material, bool prelit = false)
{
    std::vector<RwVector3> positions, normals;
    std::vector<RpSkinVertexWeights> weights;
    std::vector<RwUInt32> indices;
    for (RwInt32 i = 0; i <= segments; ++i) {
        const RwReal x = 2.0f * (RwReal)i / (RwReal)segments;
        // Bone 1's share grows from 0 at x = 0.75 to 1 at x = 1.25.
        RwReal share = (x - 0.75f) * 2.0f;
        share = share < 0 ? 0 : share > 1 ? 1 : share;
        for (RwReal y : {-width / 2, width / 2}) {
            positions.push_back({x, y, 0});
            normals.push_back({0, 0, -1});
            if (share <= 0.0f)
                weights.push_back({1, 0, 0, 0}), indices.push_back(Bones(0));
            else if (share >= 1.0f)
                weights.push_back({1, 0, 0, 0}), indices.push_back(Bones(1));
            else
                weights.push_back({1 - share, share, 0, 0}), indices.push_back(Bones(0, 1));
        }
    }
    RpGeometry *g = SkinGeometry(positions, normals, 2 * segments, material, prelit);
    for (RwInt32 i = 0; i < segments; ++i) {
        const RwUInt16 a = (RwUInt16)(2 * i), b = (RwUInt16)(a + 1), c = (RwUInt16)(a + 2), d = (RwUInt16)(a + 3);
        RpGeometryTriangleSetVertexIndices(g, &g->triangles[2 * i], a, d, c);
        RpGeometryTriangleSetVertexIndices(g, &g->triangles[2 * i + 1], a, b, d);
    }
    RpGeometryLock(g, rpGEOMETRYLOCKPOLYGONS);
    RpGeometryUnlock(g);

    SkinnedBar bar;
    bar.clump = RpClumpCreate();
    RwFrame *root = RwFrameCreate();
    RpClumpSetFrame(bar.clump, root);
    bar.bones[0] = NodeFrame(0);
    bar.bones[1] = NodeFrame(1, 0, {1, 0, 0});
    RwFrameAddChild(root, bar.bones[0]);
    RwFrameAddChild(bar.bones[0], bar.bones[1]);
    const RwInt32 ids[] = {0, 1};
    const RwUInt32 flags[] = {0, rpHANIMPOPPARENTMATRIX};
    bar.hierarchy = RpHAnimHierarchyCreate(2, flags, ids, rpHANIMHIERARCHYUPDATEMODELLINGMATRICES,
                                           rpHANIMQTKEYFRAMESTREAMSIZE);
    RpHAnimFrameSetHierarchy(bar.bones[0], bar.hierarchy);
    RpHAnimHierarchyBindFrames(bar.hierarchy);
    bar.atomic = AtomicOf(g, root);
    RpClumpAddAtomic(bar.clump, bar.atomic);
    // The bones' bind positions: the origin and x = 1.
    const RwMatrix inverseBind[] = {Translation({0, 0, 0}), Translation({-1, 0, 0})};
    RpSkin *skin = RpSkinCreate(bar.atomic, 2, weights.data(), indices.data(), inverseBind, flags);
    RpSkinSetHierarchy(skin, bar.hierarchy);
    return bar;
}

// Bone 1 turning from straight to `degrees` about z over one second.
inline RpHAnimAnimation *BendAnimation(RwReal degrees)
{
    return AnimBuildHAnim({{Key(0, 0, {0, 0, 0}), Key(1, 0, {0, 0, 0})},
                           {Key(0, 0, {1, 0, 0}), Key(1, degrees, {1, 0, 0})}},
                          1.0f);
}

}  // namespace at
