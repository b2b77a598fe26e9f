// The matrix update: node matrices against the products the tree gives
// (each node's local matrix times its parent node's global one, from the
// parent frame's ancestors), and where each hierarchy flag sends them.
#include "AnimFixture.h"

namespace {

using namespace at;

// A tree of nodes in depth-first order: each node's parent and its flags.
struct Shape {
    const char *name;
    std::vector<int> parents;
    std::vector<RwUInt32> flags;
};
const Shape kShapes[] = {
    // R (A (C), B): A has a later sibling; C and B no children.
    {"tree", {-1, 0, 1, 0}, {0, rpHANIMPUSHPARENTMATRIX, rpHANIMPOPPARENTMATRIX, rpHANIMPOPPARENTMATRIX}},
    // R (A, B): A pushes and pops in one.
    {"leaf with a sibling", {-1, 0, 0}, {0, rpHANIMPUSHPARENTMATRIX | rpHANIMPOPPARENTMATRIX, rpHANIMPOPPARENTMATRIX}},
    // A chain.
    {"chain", {-1, 0, 1, 2}, {0, 0, 0, rpHANIMPOPPARENTMATRIX}},
};

class HAnimMatrices : public AnimEngine {
protected:
    // Frames for the shape below two ancestors that move and turn, the
    // hierarchy on the first, bound, with a pose of its own per node.
    void Build(const Shape &shape, RwUInt32 flags)
    {
        grand = NodeFrame(-1, 20, {0, 0, 5});
        top = NodeFrame(-1, -35, {3, 1, 0});
        RwFrameAddChild(grand, top);
        const int n = (int)shape.parents.size();
        frames.clear();
        std::vector<RwInt32> ids;
        for (int i = 0; i < n; ++i) {
            frames.push_back(NodeFrame(100 + i, 7.0f * i, {(RwReal)i, 0, 0}));
            ids.push_back(100 + i);
            RwFrameAddChild(shape.parents[(size_t)i] < 0 ? top : frames[(size_t)shape.parents[(size_t)i]],
                            frames.back());
        }
        h = RpHAnimHierarchyCreate(n, shape.flags.data(), ids.data(), flags, 36);
        RpHAnimFrameSetHierarchy(frames[0], h);
        RpHAnimHierarchyBindFrames(h);
        RpHAnimHierarchyUseKeyFrameScheme(h, 1);
        for (int i = 0; i < n; ++i)
            Slots(h)[i] = RpHAnimQTKeyFrame{nullptr, 0, Rotation(RwVector3{0.6f, 0.8f, 0}, 25.0 * (i + 1)),
                                            {1.0f + i, -0.5f * i, 2.0f}};
        RwFrameSyncDirty();
        for (RwFrame *f : frames) modelling.push_back(f->modelling);
    }
    void TearDown() override
    {
        if (grand) RwFrameDestroyHierarchy(grand);
        AnimEngine::TearDown();
    }
    // Each node's global matrix from the tree: local x parent's global.
    std::vector<M> Expected(const Shape &shape, bool fromIdentity)
    {
        const M start = fromIdentity ? Identity() : FromRw(top->modelling) * FromRw(grand->modelling);
        std::vector<M> global;
        for (size_t i = 0; i < shape.parents.size(); ++i) {
            const M local = FromKey(Slots(h)[i].q, Slots(h)[i].t);
            global.push_back(local * (shape.parents[i] < 0 ? start : global[(size_t)shape.parents[i]]));
        }
        return global;
    }

    RwFrame *grand = nullptr, *top = nullptr;
    std::vector<RwFrame *> frames;
    std::vector<RwMatrix> modelling;
    RpHAnimHierarchy *h = nullptr;
};

TEST_F(HAnimMatrices, NodeMatricesAreTheProductsAlongTheTree)
{
    for (const Shape &shape : kShapes) {
        SCOPED_TRACE(shape.name);
        Build(shape, 0);
        ASSERT_TRUE(RpHAnimHierarchyUpdateMatrices(h));
        const std::vector<M> want = Expected(shape, false);
        for (size_t i = 0; i < want.size(); ++i) {
            ExpectMatrix(h->pMatrixArray[i], want[i], 1e-5, "global");
            // Without the frame flags the frames are left alone.
            EXPECT_EQ(std::memcmp(&frames[i]->modelling, &modelling[i], sizeof(RwMatrix)), 0) << i;
        }
        RwFrameDestroyHierarchy(grand);
        grand = nullptr;
        modelling.clear();
    }
}

TEST_F(HAnimMatrices, EachFlagSendsTheMatricesWhereItSays)
{
    const Shape &shape = kShapes[0];
    const struct {
        RwUInt32 flags;
        bool matrices, modelling, ltm, identityStart;
    } cases[] = {
        {rpHANIMHIERARCHYUPDATEMODELLINGMATRICES, true, true, false, false},
        {rpHANIMHIERARCHYUPDATELTMS, true, false, true, false},
        {rpHANIMHIERARCHYUPDATEMODELLINGMATRICES | rpHANIMHIERARCHYUPDATELTMS, true, true, true, false},
        {rpHANIMHIERARCHYLOCALSPACEMATRICES, true, false, false, true},
        {rpHANIMHIERARCHYNOMATRICES | rpHANIMHIERARCHYUPDATELTMS, false, false, true, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(::testing::Message() << "flags " << std::hex << c.flags);
        Build(shape, c.flags);
        ASSERT_TRUE(RpHAnimHierarchyUpdateMatrices(h));
        const std::vector<M> want = Expected(shape, c.identityStart);
        EXPECT_EQ(h->pMatrixArray != nullptr, c.matrices);
        for (size_t i = 0; i < want.size(); ++i) {
            RwFrame *f = frames[i];
            if (c.matrices) ExpectMatrix(h->pMatrixArray[i], want[i], 1e-5, "array");
            if (c.modelling) {
                ExpectMatrix(f->modelling, FromKey(Slots(h)[i].q, Slots(h)[i].t), 1e-6, "modelling");
                EXPECT_EQ(f->modelling.flags, (RwUInt32)rwMATRIXTYPEORTHONORMAL);
                // Marked dirty only when the world matrices are not written too.
                EXPECT_EQ((f->object.privateFlags & rwFRAMEPRIVATESUBTREESYNCLTM) != 0, !c.ltm) << i;
            } else {
                EXPECT_EQ(std::memcmp(&f->modelling, &modelling[i], sizeof(RwMatrix)), 0) << i;
            }
            if (c.ltm) {
                EXPECT_NE(f->object.privateFlags & rwFRAMEPRIVATESUBTREESYNCOBJ, 0) << i;
                ExpectMatrix(f->ltm, want[i], 1e-5, "world");
            }
        }
        // The root waits to tell the frames' objects, without recomputing
        // the world matrices just written.
        if (c.ltm)
            EXPECT_EQ(grand->object.privateFlags & rwFRAMEPRIVATEHIERARCHYSYNC, rwFRAMEPRIVATEHIERARCHYSYNCOBJ);
        if (c.ltm) {
            RwFrameSyncDirty();
            ExpectMatrix(frames.back()->ltm, want.back(), 1e-5, "world after the synchronisation");
        }
        RwFrameDestroyHierarchy(grand);
        grand = nullptr;
        modelling.clear();
    }
}

TEST_F(HAnimMatrices, AHierarchyWithoutAParentFrameIsNotUpdated)
{
    EXPECT_FALSE(RpHAnimHierarchyUpdateMatrices(nullptr));
    RpHAnimHierarchy *loose = RpHAnimHierarchyCreate(2, nullptr, nullptr, 0, 36);
    EXPECT_FALSE(RpHAnimHierarchyUpdateMatrices(loose));
    RpHAnimHierarchyDestroy(loose);
    // A parent frame without ancestors starts from the identity; a hierarchy
    // with no scheme yet has identity local matrices.
    RwFrame *alone = NodeFrame(0, 45, {1, 2, 3});
    RpHAnimHierarchy *fresh = RpHAnimHierarchyCreate(1, nullptr, nullptr, 0, 36);
    RpHAnimFrameSetHierarchy(alone, fresh);
    ASSERT_TRUE(RpHAnimHierarchyUpdateMatrices(fresh));
    ExpectMatrix(fresh->pMatrixArray[0], Identity(), 1e-7);
    RwFrameDestroy(alone);
}

}  // namespace
