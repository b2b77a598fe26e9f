// Vertex blending: the vertices a skinned render writes equal the weighted
// sums the test works out from the bones' palette, for each way the palette
// is made.
#include "SkinFixture.h"

namespace {

using namespace at;

int gDraws = 0;
RpAtomic *CountDraw(RpAtomic *atomic) { return ++gDraws, atomic; }

// The inverse of an affine matrix.
M Inverse(const M &m)
{
    const double(*r)[3] = m.r;
    const double det = r[0][0] * (r[1][1] * r[2][2] - r[1][2] * r[2][1]) -
                       r[0][1] * (r[1][0] * r[2][2] - r[1][2] * r[2][0]) +
                       r[0][2] * (r[1][0] * r[2][1] - r[1][1] * r[2][0]);
    M o{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            const int a = (j + 1) % 3, b = (j + 2) % 3, c = (i + 1) % 3, d = (i + 2) % 3;
            o.r[i][j] = (r[a][c] * r[b][d] - r[a][d] * r[b][c]) / det;
        }
    for (int c = 0; c < 3; ++c) o.r[3][c] = -(r[3][0] * o.r[0][c] + r[3][1] * o.r[1][c] + r[3][2] * o.r[2][c]);
    return o;
}

// One to four weights; a zero second weight ending the list early; a first
// weight of zero or less leaving the vertex as it was.
const RpSkinVertexWeights kWeights[] = {
    {1, 0, 0, 0}, {0.5f, 0.5f, 0, 0}, {0.2f, 0.3f, 0.5f, 0}, {0.1f, 0.2f, 0.3f, 0.4f},
    {1, 0, 0.5f, 0.5f}, {0, 1, 1, 1}, {-1, 1, 0, 0},
};
const RwUInt32 kIndices[] = {Bones(2), Bones(1, 2), Bones(2, 0, 1), Bones(0, 1, 2, 1), Bones(1, 2, 0, 2),
                             Bones(0), Bones(1)};
constexpr int kVertices = 7;

class SkinBlend : public AnimEngine {
protected:
    // A world frame that moves and turns, the atomic on a child of it, and
    // three bone frames below it driven by a hierarchy with a pose of its own.
    void Build(bool normals, RwUInt32 flags)
    {
        world = NodeFrame(-1, 15, {0, 1, 4});
        RwFrame *place = NodeFrame(-1, -40, {2, 0, 0});
        RwFrameAddChild(world, place);
        for (int i = 0; i < 3; ++i) bones[i] = NodeFrame(i);
        RwFrameAddChild(world, bones[0]);
        RwFrameAddChild(bones[0], bones[2]);
        RwFrameAddChild(bones[0], bones[1]);
        std::vector<RwVector3> p, n;
        for (int v = 0; v < kVertices; ++v) {
            p.push_back({0.3f * v, 1.0f - 0.2f * v, 0.1f * v * v});
            n.push_back({0.6f, 0, 0.8f});
        }
        RpGeometry *g = SkinGeometry(p, normals ? n : std::vector<RwVector3>{});
        atomic = AtomicOf(g, place);
        atomic->renderCallBack = CountDraw; // what the skinned render then draws with
        const RwMatrix bind[] = {Translation({0, 0, 0}), Translation({-1, 0.5f, 0}), Translation({0, -2, 1})};
        skin = RpSkinCreate(atomic, 3, kWeights, kIndices, bind, nullptr);
        ASSERT_NE(skin, nullptr);
        const RwInt32 ids[] = {0, 1, 2};
        const RwUInt32 nodeFlags[] = {0, rpHANIMPUSHPARENTMATRIX | rpHANIMPOPPARENTMATRIX, rpHANIMPOPPARENTMATRIX};
        h = RpHAnimHierarchyCreate(3, nodeFlags, ids, flags | rpHANIMHIERARCHYUPDATEMODELLINGMATRICES, 36);
        RpHAnimFrameSetHierarchy(bones[0], h);
        RpHAnimHierarchyBindFrames(h);
        RpHAnimHierarchyUseKeyFrameScheme(h, 1);
        Pose(0);
        RpSkinSetHierarchy(skin, h);
        for (int v = 0; v < kVertices; ++v) {
            bindP.push_back(p[(size_t)v]);
            bindN.push_back(n[(size_t)v]);
        }
    }
    void Pose(RwReal turn)
    {
        for (int i = 0; i < 3; ++i)
            Slots(h)[i] = RpHAnimQTKeyFrame{nullptr, 0, Rotation(RwVector3{0, 0.6f, 0.8f}, 20.0 * i + turn),
                                            {0.5f * i, 1.0f, -0.25f * i}};
        RpHAnimHierarchyUpdateMatrices(h);
    }
    void TearDown() override
    {
        if (atomic) RpAtomicDestroy(atomic);
        if (world) RwFrameDestroyHierarchy(world);
        AnimEngine::TearDown();
    }
    // The palette as the skin's rules make it from the hierarchy.
    std::vector<M> HierarchyPalette()
    {
        const M inv = Inverse(FromRw(*RwFrameGetWorldMatrix(RpAtomicGetFrame(atomic))));
        std::vector<M> palette;
        for (int i = 0; i < 3; ++i) {
            const M bind = FromRw(skin->bones[i].inverseBindMatrix);
            if (h->flags & rpHANIMHIERARCHYNOMATRICES)
                palette.push_back(bind * FromRw(*RwFrameGetWorldMatrix(bones[i])) * inv);
            else if (h->flags & rpHANIMHIERARCHYLOCALSPACEMATRICES)
                palette.push_back(bind * FromRw(h->pMatrixArray[i]));
            else
                palette.push_back(bind * FromRw(h->pMatrixArray[i]) * inv);
        }
        return palette;
    }
    // Weighted sums of the bind pose; vertices not blended keep `previous`.
    void ExpectBlended(const std::vector<M> &palette, const std::vector<RwVector3> &previous)
    {
        const RpMorphTarget &t = atomic->geometry->morphTarget[0];
        for (int v = 0; v < kVertices; ++v) {
            const RwReal *w = &kWeights[v].w0;
            RwVector3 p{0, 0, 0}, n{0, 0, 0};
            if (w[0] <= 0) {
                p = previous[(size_t)v];
            } else {
                for (int k = 0; k < 4 && w[k] > 0; ++k) {
                    const M &m = palette[(kIndices[v] >> (8 * k)) & 0xFF];
                    const RwVector3 a = Apply(m, bindP[(size_t)v]), b = Apply(m, bindN[(size_t)v], false);
                    p = {p.x + w[k] * a.x, p.y + w[k] * a.y, p.z + w[k] * a.z};
                    n = {n.x + w[k] * b.x, n.y + w[k] * b.y, n.z + w[k] * b.z};
                }
            }
            EXPECT_NEAR(t.verts[v].x, p.x, 1e-4) << "vertex " << v;
            EXPECT_NEAR(t.verts[v].y, p.y, 1e-4) << "vertex " << v;
            EXPECT_NEAR(t.verts[v].z, p.z, 1e-4) << "vertex " << v;
            if (t.normals && w[0] > 0) {
                EXPECT_NEAR(t.normals[v].x, n.x, 1e-4) << "normal " << v;
                EXPECT_NEAR(t.normals[v].y, n.y, 1e-4) << "normal " << v;
                EXPECT_NEAR(t.normals[v].z, n.z, 1e-4) << "normal " << v;
            }
        }
    }
    std::vector<RwVector3> Current() const
    {
        const RpMorphTarget &t = atomic->geometry->morphTarget[0];
        return std::vector<RwVector3>(t.verts, t.verts + kVertices);
    }

    RwFrame *world = nullptr, *bones[3] = {};
    RpAtomic *atomic = nullptr;
    RpSkin *skin = nullptr;
    RpHAnimHierarchy *h = nullptr;
    std::vector<RwVector3> bindP, bindN;
};

TEST_F(SkinBlend, VerticesAreTheWeightedSumsOfThePalette)
{
    const struct {
        const char *what;
        bool normals;
        RwUInt32 flags;
    } cases[] = {
        {"into the atomic's space", true, 0},
        {"without normals", false, 0},
        {"in the hierarchy's own space", true, rpHANIMHIERARCHYLOCALSPACEMATRICES},
        {"from the bone frames", true, rpHANIMHIERARCHYNOMATRICES},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Build(c.normals, c.flags);
        const std::vector<RwVector3> before = Current();
        // A vertex that is not blended keeps whatever the geometry held.
        atomic->geometry->morphTarget[0].verts[5] = RwVector3{9, 9, 9};
        gDraws = 0;
        EXPECT_EQ(RpSkinAtomicRender(atomic), atomic);
        EXPECT_EQ(gDraws, 1);
        std::vector<RwVector3> kept = before;
        kept[5] = RwVector3{9, 9, 9};
        ExpectBlended(HierarchyPalette(), kept);
        EXPECT_EQ(atomic->geometry->lockedSinceLastInst & 6, 6);
        EXPECT_EQ(atomic->geometry->morphTarget[0].normals != nullptr, c.normals);
        // Another pose: blended again from the bind pose, not from the last result.
        Pose(35);
        RpSkinAtomicRender(atomic);
        ExpectBlended(HierarchyPalette(), kept);
        RpAtomicDestroy(atomic);
        atomic = nullptr;
        RwFrameDestroyHierarchy(world);
        world = nullptr;
        bindP.clear();
        bindN.clear();
    }
}

TEST_F(SkinBlend, TheHierarchyWinsOverAStateAndNeitherLeavesTheVerticesBent)
{
    Build(true, 0);
    RpSkinAnimState *state = RpSkinCreateAnimState(skin);
    ASSERT_TRUE(RpSkinSetAnimState(skin, state));
    const std::vector<RwVector3> before = Current();
    RpSkinAtomicRender(atomic);
    ExpectBlended(HierarchyPalette(), before);

    // A state alone: a state without an animation poses every bone at its
    // bind position, so the palette is the inverse bind matrices.
    RpSkinSetHierarchy(skin, nullptr);
    const std::vector<RwVector3> blended = Current();
    RpSkinAtomicRender(atomic);
    std::vector<M> bind;
    for (int i = 0; i < 3; ++i) bind.push_back(FromRw(skin->bones[i].inverseBindMatrix));
    ExpectBlended(bind, blended);

    // Neither: drawn as the geometry stands.
    skin->animState = nullptr;
    const std::vector<RwVector3> last = Current();
    gDraws = 0;
    RpSkinAtomicRender(atomic);
    EXPECT_EQ(gDraws, 1);
    for (int v = 0; v < kVertices; ++v) EXPECT_EQ(std::memcmp(&Current()[(size_t)v], &last[(size_t)v], 12), 0);
    RpSkinAnimStateDestroy(state);

    // An atomic without a skin is not drawn by the skinned render.
    RpAtomic *plain = AtomicOf(SkinGeometry({{0, 0, 0}}));
    gDraws = 0;
    EXPECT_EQ(RpSkinAtomicRender(plain), plain);
    EXPECT_EQ(RpSkinAtomicRender(nullptr), nullptr);
    EXPECT_EQ(gDraws, 0);
    RpAtomicDestroy(plain);
}

TEST_F(SkinBlend, HierarchiesLargerThanTheSkinOrThePaletteStayInside)
{
    // 300 nodes and 300 bones: the palette holds 256, and only those are made,
    // up to the last a vertex can name. Node i moves its bone i units along x.
    const int n = 300;
    std::vector<RwVector3> p(4, RwVector3{1, 1, 1});
    const std::vector<RpSkinVertexWeights> w(4, RpSkinVertexWeights{1, 0, 0, 0});
    const std::vector<RwUInt32> b = {Bones(0), Bones(100), Bones(255), Bones(17)};
    const std::vector<RwMatrix> binds(n, Translation({0, 0, 0}));
    RwFrame *frame = RwFrameCreate();
    RpAtomic *a = AtomicOf(SkinGeometry(p), frame);
    RpSkin *big = RpSkinCreate(a, n, w.data(), b.data(), binds.data(), nullptr);
    ASSERT_NE(big, nullptr);
    RpHAnimHierarchy *wide = RpHAnimHierarchyCreate(n, nullptr, nullptr, rpHANIMHIERARCHYLOCALSPACEMATRICES, 36);
    ASSERT_NE(wide->pMatrixArray, nullptr);
    for (int i = 0; i < n; ++i) wide->pMatrixArray[i] = Translation({RwReal(i), 0, 0});
    RpSkinSetHierarchy(big, wide);
    RpSkinAtomicRender(a);
    for (int v = 0; v < 4; ++v) {
        const RwVector3 &at = a->geometry->morphTarget[0].verts[v];
        EXPECT_EQ(at.x, RwReal(1 + (b[(size_t)v] & 0xFF))) << "the vertex on bone " << (b[(size_t)v] & 0xFF);
        EXPECT_EQ(at.y, 1);
        EXPECT_EQ(at.z, 1);
    }
    // And more nodes than the skin has bones: the palette reads no bone past
    // the skin's two (the address sanitizer's build catches a read beyond).
    RpHAnimHierarchy *wider = RpHAnimHierarchyCreate(n + 50, nullptr, nullptr, 0, 36);
    RpSkin *small = RpSkinCreate(nullptr, 2, nullptr, nullptr, nullptr, nullptr);
    RpSkinSetHierarchy(small, wider);
    RpSkinAtomicSetSkin(a, small);
    RpSkinAtomicRender(a);
    RpSkinAtomicSetSkin(a, big);
    RpAtomicDestroy(a);
    RpSkinDestroy(small);
    RpHAnimHierarchyDestroy(wide);
    RpHAnimHierarchyDestroy(wider);
    RwFrameDestroy(frame);
}

}  // namespace
