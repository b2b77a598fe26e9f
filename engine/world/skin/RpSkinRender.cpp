// Skinned rendering: before a skinned atomic is drawn, one matrix per bone
// is made from its hierarchy (or its skin animation state), and the
// geometry's positions and normals are rewritten as the weighted sums of the
// bind-pose vertex carried by up to four of them.
#include <cstring>

#include "skin/SkinInternal.h"

namespace {

// The bind pose's normals, after its positions.
RwVector3 *BindNormals(const RpSkin *skin)
{
    return skin->vertexData->normals ? skin->bindPose + skin->numVertices : nullptr;
}

// Whether the skin's bind pose can be blended into the atomic's geometry.
bool Blendable(const RpSkin *skin, const RpGeometry *g)
{
    return g != nullptr && g == skin->geometry && skin->bindPose != nullptr && g->numMorphTargets > 0 &&
           g->numVertices == skin->numVertices;
}

// palette[i] = B_i x M_i x inv for the bones the hierarchy drives: no more
// than the skin has bones, and no more than the palette holds.
RwMatrix *FillPalette(const RpSkin *skin, RpAtomic *atomic)
{
    RwMatrix *palette = rpSkinModule().palette;
    const RpHAnimHierarchy *h = skin->hierarchy;
    RwInt32 count = h->numNodes < skin->numBones ? h->numNodes : skin->numBones;
    if (count > rpSKINPALETTESIZE) count = rpSKINPALETTESIZE;
    RwMatrix inverse;
    RwMatrixSetIdentity(&inverse);
    if (RwFrame *frame = RpAtomicGetFrame(atomic)) RwMatrixInvert(&inverse, RwFrameGetWorldMatrix(frame));
    // A subtree of a hierarchy without matrices has none either.
    const bool fromFrames = (h->flags & rpHANIMHIERARCHYNOMATRICES) || h->pMatrixArray == nullptr;
    for (RwInt32 i = 0; i < count; ++i) {
        const RwMatrix &bind = skin->bones[i].inverseBindMatrix;
        RwMatrix boneToAtomic{};
        if (fromFrames) {
            RwFrame *nodeFrame = h->pNodeInfo[i].frame;
            if (nodeFrame != nullptr)
                RwMatrixMultiply(&boneToAtomic, &bind, RwFrameGetWorldMatrix(nodeFrame));
            else
                boneToAtomic = bind;
            RwMatrixMultiply(&palette[i], &boneToAtomic, &inverse);
        } else if (h->flags & rpHANIMHIERARCHYLOCALSPACEMATRICES) {
            RwMatrixMultiply(&palette[i], &bind, &h->pMatrixArray[i]);
        } else {
            RwMatrixMultiply(&boneToAtomic, &bind, &h->pMatrixArray[i]);
            RwMatrixMultiply(&palette[i], &boneToAtomic, &inverse);
        }
    }
    return palette;
}

inline void AddPoint(RwVector3 &out, RwReal w, const RwVector3 &p, const RwMatrix &m)
{
    out.x += w * (p.x * m.right.x + p.y * m.up.x + p.z * m.at.x + m.pos.x);
    out.y += w * (p.x * m.right.y + p.y * m.up.y + p.z * m.at.y + m.pos.y);
    out.z += w * (p.x * m.right.z + p.y * m.up.z + p.z * m.at.z + m.pos.z);
}

inline void AddVector(RwVector3 &out, RwReal w, const RwVector3 &n, const RwMatrix &m)
{
    out.x += w * (n.x * m.right.x + n.y * m.up.x + n.z * m.at.x);
    out.y += w * (n.x * m.right.y + n.y * m.up.y + n.z * m.at.y);
    out.z += w * (n.x * m.right.z + n.y * m.up.z + n.z * m.at.z);
}

// A vertex whose first weight is not positive keeps what it had; the others
// end at their first weight that is not.
void Blend(const RpSkin *skin, const RwMatrix *palette, RwVector3 *positions, RwVector3 *normals)
{
    const RwVector3 *bindPositions = skin->bindPose, *bindNormals = normals ? BindNormals(skin) : nullptr;
    for (RwInt32 v = 0; v < skin->numVertices; ++v) {
        const RwReal *w = &skin->weights[v].w0;
        if (!(w[0] > 0.0f)) continue;
        const RwUInt32 bones = skin->boneIndices[v];
        RwVector3 p{0, 0, 0}, n{0, 0, 0};
        for (RwInt32 k = 0; k < rpSKINMAXWEIGHTS && w[k] > 0.0f; ++k) {
            const RwMatrix &m = palette[(bones >> (8 * k)) & 0xFF];
            AddPoint(p, w[k], bindPositions[v], m);
            if (bindNormals) AddVector(n, w[k], bindNormals[v], m);
        }
        positions[v] = p;
        if (bindNormals) normals[v] = n;
    }
}

}  // namespace

RwBool RpSkinAtomicInstall(RpAtomic *atomic)
{
    RpSkinModuleState &m = rpSkinModule();
    // The callback every skinned render draws with, taken once; never the
    // skinned one itself, which would call itself.
    if (m.savedRender == nullptr)
        m.savedRender = atomic->renderCallBack != RpSkinAtomicRender ? atomic->renderCallBack : RpAtomicRenderDefault;
    atomic->renderCallBack = RpSkinAtomicRender;
    RpSkin *skin = rpSkinOf(atomic);
    if (skin == nullptr) return FALSE;
    RpGeometry *g = atomic->geometry;
    if (skin->vertexData == nullptr || g == nullptr || g != skin->geometry || g->numMorphTargets < 1) return TRUE;
    RpGeometryLock(g, rpGEOMETRYLOCKVERTICES | rpGEOMETRYLOCKNORMALS);
    const size_t v = (size_t)skin->numVertices;
    RwVector3 *pose = (RwVector3 *)(void *)(skin->weights + v);
    std::memcpy(pose, g->morphTarget[0].verts, v * sizeof(RwVector3));
    if (skin->vertexData->normals && g->morphTarget[0].normals)
        std::memcpy(pose + v, g->morphTarget[0].normals, v * sizeof(RwVector3));
    RpGeometryUnlock(g);
    skin->bindPose = pose;
    return TRUE;
}

RpAtomic *RpSkinAtomicRender(RpAtomic *atomic)
{
    if (atomic == nullptr) return nullptr;
    const RpSkin *skin = rpSkinOf(atomic);
    if (skin == nullptr) return atomic;
    RpGeometry *g = atomic->geometry;
    // A skin with neither a hierarchy nor a state has no palette: it is drawn unbent.
    const RwMatrix *palette = nullptr;
    if (skin->hierarchy != nullptr)
        palette = FillPalette(skin, atomic);
    else if (skin->animState != nullptr)
        palette = skin->animState->matrices;
    if (palette != nullptr && Blendable(skin, g)) {
        RpGeometryLock(g, rpGEOMETRYLOCKVERTICES | rpGEOMETRYLOCKNORMALS);
        RpMorphTarget &target = g->morphTarget[0];
        Blend(skin, palette, target.verts, skin->vertexData->normals ? target.normals : nullptr);
        RpGeometryUnlock(g);
    }
    RpAtomicRenderCallBack draw = rpSkinModule().savedRender;
    (draw != nullptr ? draw : RpAtomicRenderDefault)(atomic);
    return atomic;
}
