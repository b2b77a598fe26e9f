/*
 * Builds a flat strip skinned to two bones, and an animation that bends it. BarGeometry makes the
 * mesh and, vertex by vertex, the weights and bone indices that RpSkinCreate takes later.
 * AnimBuildSkinnedBar then joins geometry, atomic, frames, hierarchy and skin under one clump,
 * undoing its work when a step fails. AnimBuildBend goes through AnimBuildHAnim and lists its
 * tracks in the order of the bones.
 */
#include "SkinnedBar.h"

#include <cmath>
#include <vector>

#include "AnimBuild.h"

namespace {

// One byte per bone index, the lowest byte belonging to the first weight: Bones(0, 1) is 0x100.
RwUInt32 Bones(RwUInt32 b0, RwUInt32 b1) { return b0 | b1 << 8; }

RwFrame *BoneFrame(RwInt32 id, RwReal x)
{
    RwFrame *f = RwFrameCreate();
    if (f == nullptr) return nullptr;
    RpHAnimFrameSetNodeId(f, id);
    const RwVector3 at{x, 0, 0};
    RwFrameTranslate(f, &at, rwCOMBINEREPLACE);
    return f;
}

RpGeometry *BarGeometry(RwInt32 segments, RwReal width, RpMaterial *material, bool prelit,
                        std::vector<RpSkinVertexWeights> &weights, std::vector<RwUInt32> &indices)
{
    const RwUInt32 format = rpGEOMETRYNORMALS | (prelit ? rpGEOMETRYPRELIT : rpGEOMETRYLIGHT);
    // Each of the segments + 1 columns has two vertices and each quad two triangles: 4 segments
    // give 10 vertices and 8 triangles.
    RpGeometry *g = RpGeometryCreate(2 * (segments + 1), 2 * segments, format);
    if (g == nullptr) return nullptr;
    RpMorphTarget &target = g->morphTarget[0];
    for (RwInt32 i = 0, v = 0; i <= segments; ++i) {
        const RwReal x = 2.0f * (RwReal)i / (RwReal)segments;
        // Bone 1's share grows from 0 at x = 0.75 to 1 at x = 1.25.
        RwReal share = (x - 0.75f) * 2.0f;
        // At x = 1 the share is 0.25 * 2 = 0.5, an even split. With 8 segments the columns are
        // 0.25 apart, so just the one at x = 1 is blended.
        share = share < 0 ? 0 : share > 1 ? 1 : share;
        for (RwReal y : {-width / 2, width / 2}) {
            target.verts[v] = {x, y, 0};
            target.normals[v] = {0, 0, -1};
            if (prelit) g->preLitLum[v] = RwRGBA{255, 255, 255, 255};
            ++v;
            // Weights and indices are pushed once per vertex, in vertex order, so entry v belongs
            // to vertex v. Unused slots have weight 0 and name bone 0.
            if (share <= 0.0f)
                weights.push_back({1, 0, 0, 0}), indices.push_back(Bones(0, 0));
            else if (share >= 1.0f)
                weights.push_back({1, 0, 0, 0}), indices.push_back(Bones(1, 0));
            else
                weights.push_back({1 - share, share, 0, 0}), indices.push_back(Bones(0, 1));
        }
    }
    for (RwInt32 i = 0; i < segments; ++i) {
        // a and b are the lower and upper vertex of column i, c and d those of the next. The
        // windings a, d, c and a, b, d both face -z, like the normals. Indices are 16-bit, so 2 *
        // segments + 1 must not exceed 65535.
        const RwUInt16 a = (RwUInt16)(2 * i), b = (RwUInt16)(a + 1), c = (RwUInt16)(a + 2), d = (RwUInt16)(a + 3);
        RpGeometryTriangleSetVertexIndices(g, &g->triangles[2 * i], a, d, c);
        RpGeometryTriangleSetVertexIndices(g, &g->triangles[2 * i + 1], a, b, d);
        RpGeometryTriangleSetMaterial(g, &g->triangles[2 * i], material);
        RpGeometryTriangleSetMaterial(g, &g->triangles[2 * i + 1], material);
    }
    RpMorphTargetCalcBoundingSphere(&target, &target.boundingSphere);
    // Unlocking after a polygon lock makes RenderWare rebuild the meshes from the triangles set
    // above.
    RpGeometryLock(g, rpGEOMETRYLOCKPOLYGONS);
    return RpGeometryUnlock(g);
}

}  // namespace

SkinnedBar AnimBuildSkinnedBar(RwInt32 segments, RwReal width, RpMaterial *material, bool prelit)
{
    std::vector<RpSkinVertexWeights> weights;
    std::vector<RwUInt32> indices;
    RpGeometry *g = BarGeometry(segments, width, material, prelit, weights, indices);
    RpClump *clump = g != nullptr ? RpClumpCreate() : nullptr;
    RwFrame *root = clump != nullptr ? RwFrameCreate() : nullptr;
    RpAtomic *atomic = root != nullptr ? RpAtomicCreate() : nullptr;
    // Each creation depends on the one before, so a null atomic covers a failure of any of them.
    // Nothing is linked yet, so each piece is destroyed by itself.
    if (atomic == nullptr) {
        if (root) RwFrameDestroy(root);
        if (clump) RpClumpDestroy(clump);
        if (g) RpGeometryDestroy(g);
        return SkinnedBar{};
    }
    SkinnedBar bar;
    bar.clump = clump;
    RpClumpSetFrame(clump, root);
    bar.atomic = atomic;
    RpAtomicSetGeometry(atomic, g, 0);
    // The atomic holds its own reference to the geometry; this drops the local one, so the
    // geometry goes when the atomic does.
    RpGeometryDestroy(g);
    RpAtomicSetFrame(atomic, root);
    RpClumpAddAtomic(clump, atomic);
    bar.bones[0] = BoneFrame(0, 0);
    bar.bones[1] = BoneFrame(1, 1);
    const RwInt32 ids[] = {0, 1};
    const RwUInt32 flags[] = {0, rpHANIMPOPPARENTMATRIX};
    bar.hierarchy = RpHAnimHierarchyCreate(2, flags, ids, rpHANIMHIERARCHYUPDATEMODELLINGMATRICES,
                                           rpHANIMQTKEYFRAMESTREAMSIZE);
    // The bones' bind positions: the origin and x = 1.
    RwMatrix inverseBind[2];
    RwMatrixSetIdentity(&inverseBind[0]);
    RwMatrixSetIdentity(&inverseBind[1]);
    inverseBind[0].pad1 = inverseBind[0].pad2 = inverseBind[0].pad3 = 0;
    inverseBind[1].pad1 = inverseBind[1].pad2 = inverseBind[1].pad3 = 0;
    // The inverse of a bone at x = 1 moves by -1: a vertex at x = 1.5 lies at 0.5 in bone 1's
    // space.
    inverseBind[1].pos.x = -1;
    // The matrix is no longer the identity; with the flag left set, the engine could skip the
    // translation.
    inverseBind[1].flags &= ~(RwUInt32)rwMATRIXINTERNALIDENTITY;
    RpSkin *skin = bar.bones[0] && bar.bones[1] && bar.hierarchy
                       ? RpSkinCreate(atomic, 2, weights.data(), indices.data(), inverseBind, flags)
                       : nullptr;
    // Done before the skin is checked, so that on failure the bone frames hang below the root and
    // go with the clump.
    if (bar.bones[0]) RwFrameAddChild(root, bar.bones[0]);
    if (bar.bones[1]) RwFrameAddChild(bar.bones[0] ? bar.bones[0] : root, bar.bones[1]);
    if (skin == nullptr) {
        RpHAnimHierarchyDestroy(bar.hierarchy);
        RpClumpDestroy(clump);
        return SkinnedBar{};
    }
    // The hierarchy needs its root frame before binding, and binding finds the bones by node id
    // below that frame, so they must be linked by now.
    RpHAnimFrameSetHierarchy(bar.bones[0], bar.hierarchy);
    RpHAnimHierarchyBindFrames(bar.hierarchy);
    RpSkinSetHierarchy(skin, bar.hierarchy);
    return bar;
}

RpHAnimAnimation *AnimBuildBend(RwReal degrees)
{
    const RwReal half = degrees * 0.0087266462f; // degrees to half-angle radians
    const RtQuaternion straight{0, 0, 0, 1}, bent{0, 0, std::sin(half), std::cos(half)};
    // Bone 1 keeps the translation (1, 0, 0) in both keys, its place relative to bone 0. For 90
    // degrees, half is about 0.785 and the bent rotation about (0, 0, 0.707, 0.707).
    return AnimBuildHAnim({{{0, straight, {0, 0, 0}}, {1, straight, {0, 0, 0}}},
                           {{0, straight, {1, 0, 0}}, {1, bent, {1, 0, 0}}}},
                          1.0f);
}
