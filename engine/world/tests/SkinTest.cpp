// Skins: creation, what atomics share when copied, the skin's sub-chunk and
// the checks its reader makes, and clumps carrying a hierarchy and a skin.
#include "SkinFixture.h"

namespace {

using namespace at;

class Skin : public AnimEngine {};

// Each point is distinct, and the last one's x of 2 and y of 1 are what later checks look for at
// index 2, so vertices stored in the wrong slot would show.
const std::vector<RwVector3> kThree = {{0, 0, 0}, {1, 0, 0}, {2, 1, 0}};
const RpSkinVertexWeights kWeights[] = {{1, 0, 0, 0}, {0.25f, 0.75f, 0, 0}, {0.5f, 0.5f, 0, 0}};
// Bones packs its first argument into the lowest byte, so the last entry is 0x09070001. Its vertex
// has zero third and fourth weights, so 7 and 9 must be accepted even though the skin has just
// bones 0 and 1.
const RwUInt32 kIndices[] = {Bones(0), Bones(0, 1), Bones(1, 0, 7, 9)}; // unused bytes may hold anything

// The caller receives the atomic and destroys only that; the skin goes with it. The two bones get
// different bind matrices and flags, so values swapped between them would show. A missing skin is
// reported with EXPECT because ASSERT cannot be used in a function that returns a value.
RpAtomic *ThreeVertexSkin(RwUInt32 *flagsOut = nullptr)
{
    RpAtomic *a = AtomicOf(SkinGeometry(kThree));
    const RwMatrix bind[] = {Translation({1, 2, 3}), Translation({-1, 0, 0.5f})};
    static const RwUInt32 flags[] = {rpSKINPUSHPARENTMATRIX, rpSKINPOPPARENTMATRIX};
    if (flagsOut) *flagsOut = flags[1];
    RpSkin *skin = RpSkinCreate(a, 2, kWeights, kIndices, bind, flags);
    EXPECT_NE(skin, nullptr);
    return a;
}

Bytes AtomicBytes(RpAtomic *a)
{
    return Written([a](RwStream *s) { EXPECT_NE(RpAtomicStreamWrite(a, s), nullptr); });
}

TEST_F(Skin, CreatingASkinFillsItAndInstallsTheSkinnedRender)
{
    RpAtomic *a = ThreeVertexSkin();
    RpSkin *skin = RpSkinAtomicGetSkin(a);
    EXPECT_EQ(skin->numBones, 2);
    EXPECT_EQ(skin->numVertices, 3);
    EXPECT_EQ(skin->geometry, a->geometry);
    // The bone array must start on a 16-byte boundary, which a plain allocation does not promise
    // on each platform.
    EXPECT_EQ((uintptr_t)skin->bones % 16, 0u);
    EXPECT_EQ(skin->bones[1].boneID, 1);
    EXPECT_EQ(skin->bones[1].boneIndex, 1);
    EXPECT_EQ(skin->bones[1].flags, (RwUInt32)rpSKINPOPPARENTMATRIX);
    EXPECT_EQ(skin->bones[0].inverseBindMatrix.pos.z, 3.0f);
    EXPECT_EQ(skin->boneIndices[2], kIndices[2]);
    EXPECT_EQ(skin->weights[1].w1, 0.75f);
    EXPECT_EQ(skin->animState, nullptr);
    EXPECT_EQ(skin->hierarchy, nullptr);
    EXPECT_EQ(a->renderCallBack, RpSkinAtomicRender);
    // The bind pose holds the positions only: the geometry has no normals.
    ASSERT_NE(skin->bindPose, nullptr);
    EXPECT_EQ(skin->bindPose[2].y, 1.0f);

    EXPECT_EQ(RpSkinFindBone(skin, 1), 1);
    EXPECT_EQ(RpSkinFindBone(skin, 5), -1);
    RwFrame *f = RwFrameCreate();
    EXPECT_TRUE(RpSkinSetBoneFrame(skin, 1, f));
    // Valid indices are 0 and 1, so 2 is the first one past the end and must be refused.
    EXPECT_FALSE(RpSkinSetBoneFrame(skin, 2, f));
    EXPECT_FALSE(RpSkinSetHierarchy(nullptr, nullptr));
    EXPECT_EQ(RpSkinGetHierarchy(nullptr), nullptr);
    RpSkinReleaseBindPose(skin);
    EXPECT_EQ(skin->bindPose, nullptr);

    // A skin without an atomic has no vertices; a vertex naming a bone the
    // skin does not have is refused.
    RpSkin *bare = RpSkinCreate(nullptr, 3, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(bare, nullptr);
    EXPECT_EQ(bare->numVertices, 0);
    EXPECT_EQ(bare->geometry, nullptr);
    EXPECT_EQ(RpSkinDestroy(bare), nullptr);
    RpAtomic *b = AtomicOf(SkinGeometry(kThree));
    // The second vertex puts a weight of 0.25 on bone 2, one past the last bone of a two-bone
    // skin. Creation must fail, report the parameter and leave the atomic without a skin.
    const RwUInt32 far[] = {Bones(0), Bones(2), Bones(0)};
    EXPECT_EQ(RpSkinCreate(b, 2, kWeights, far, nullptr, nullptr), nullptr);
    EXPECT_EQ(TakeError().errorCode, E_RW_INVALIDPARAM);
    EXPECT_EQ(RpSkinAtomicGetSkin(b), nullptr);

    RpSkinInterface api{};
    RpSkinGetInterface(&api);
    EXPECT_EQ(api.atomicGetSkin(a), skin);
    EXPECT_EQ(*api.engineDataOffset, RwEngineGetPluginOffset(rwID_SKINPLUGIN));
    EXPECT_TRUE(RpSkinReportUnavailable());
    const RwError e = TakeError();
    // The literal is too large for a signed 32-bit integer, so it is cast to the type of errorCode
    // before the two are compared.
    EXPECT_EQ(e.errorCode, (RwInt32)0x8000001b);
    RpAtomicDestroy(a);
    RpAtomicDestroy(b);
    // Bone 1 of the skin was given this frame, so the frame outlives the atomic that carries the
    // skin.
    RwFrameDestroy(f);
}

TEST_F(Skin, CopiedAtomicsShareTheVertexDataUntilTheLastGoes)
{
    RpAtomic *a = ThreeVertexSkin();
    RpSkin *skin = RpSkinAtomicGetSkin(a);
    RpHAnimHierarchy *h = RpHAnimHierarchyCreate(2, nullptr, nullptr, 0, 36);
    RpSkinSetHierarchy(skin, h);
    RwFrame *f = RwFrameCreate();
    RpSkinSetBoneFrame(skin, 0, f);
    RpSkinAnimState *state = RpSkinCreateAnimState(skin);
    RpSkinSetAnimState(skin, state);
    // Setting a pipeline explicitly gives the clone something to carry over, which is checked
    // below.
    RpAtomicSetPipeline(a, RpAtomicGetGenericPipeline());

    RpAtomic *b = RpAtomicClone(a);
    RpSkin *copy = RpSkinAtomicGetSkin(b);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, skin);
    // The copy has a bone array of its own: the inverse bind matrices are carried over, but the
    // frame set on bone 0 is not. The animation state is dropped as well, while the hierarchy
    // pointer and the vertex arrays are the same as the original's.
    EXPECT_NE(copy->bones, skin->bones);
    EXPECT_EQ(copy->bones[0].frame, nullptr);
    EXPECT_EQ(copy->bones[1].inverseBindMatrix.pos.x, -1.0f);
    EXPECT_EQ(copy->animState, nullptr);
    EXPECT_EQ(copy->hierarchy, h);
    EXPECT_EQ(copy->boneIndices, skin->boneIndices);
    EXPECT_EQ(copy->bindPose, skin->bindPose);
    RxPipeline *pipeline = nullptr;
    RpAtomicGetPipeline(b, &pipeline);
    EXPECT_EQ(pipeline, RpAtomicGetGenericPipeline());

    // The first atomic goes: the copy's arrays stay (the sanitizer would see a
    // read of freed memory); the second frees them (or the leak checker sees).
    RpAtomicDestroy(a);
    EXPECT_EQ(copy->weights[1].w1, 0.75f);
    EXPECT_EQ(copy->bindPose[1].x, 1.0f);
    RpAtomicDestroy(b);
    // The state, the hierarchy and the frame were made by the test and are not freed with either
    // atomic, so they are destroyed here, after both skins that could refer to them.
    RpSkinAnimStateDestroy(state);
    RpHAnimHierarchyDestroy(h);
    RwFrameDestroy(f);
}

TEST_F(Skin, TheSubChunkReadsBackAndRewritesByteForByte)
{
    RpAtomic *plain = AtomicOf(SkinGeometry(kThree));
    EXPECT_EQ(FindHeader(AtomicBytes(plain), rwID_SKINPLUGIN), SIZE_MAX);
    RpAtomicDestroy(plain);

    RpAtomic *a = ThreeVertexSkin();
    const Bytes bytes = AtomicBytes(a);
    const size_t at = FindHeader(bytes, rwID_SKINPLUGIN);
    ASSERT_NE(at, SIZE_MAX);
    // The body is 8 bytes for the two counts, then 3 vertices of 20 bytes (4 of packed indices, 16
    // of weights), then 2 bones of 76 bytes (three 4-byte values and a 64-byte matrix), 220 in
    // all.
    EXPECT_EQ(Get32(bytes, at + 4), 8u + 60 + 152); // 2 bones, 3 vertices
    EXPECT_EQ(Get32(bytes, at + 12), 2u);
    EXPECT_EQ(Get32(bytes, at + 16), 3u);
    // The chunk header takes 12 bytes and the counts 8, so the packed indices start at 20 and the
    // third vertex's lie 8 further on.
    EXPECT_EQ(Get32(bytes, at + 20 + 8), kIndices[2]);

    Reader r(bytes);
    RpAtomic *back = RpAtomicStreamRead(*r);
    ASSERT_NE(back, nullptr);
    RpSkin *was = RpSkinAtomicGetSkin(a), *skin = RpSkinAtomicGetSkin(back);
    ASSERT_NE(skin, nullptr);
    EXPECT_EQ(skin->geometry, back->geometry);
    EXPECT_EQ(back->renderCallBack, RpSkinAtomicRender);
    EXPECT_EQ(std::memcmp(skin->boneIndices, was->boneIndices, 12), 0);
    EXPECT_EQ(std::memcmp(skin->weights, was->weights, 48), 0);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(std::memcmp(&skin->bones[i].inverseBindMatrix, &was->bones[i].inverseBindMatrix, 64), 0);
        EXPECT_EQ(skin->bones[i].flags, was->bones[i].flags);
        EXPECT_EQ(skin->bones[i].frame, nullptr);
    }
    // The 220 bytes counted above leave no room for a bind pose, so the reader has to rebuild it
    // from the geometry's positions.
    EXPECT_EQ(skin->bindPose[2].x, 2.0f);
    EXPECT_EQ(AtomicBytes(back), bytes);
    RpAtomicDestroy(back);
    RpAtomicDestroy(a);
}

TEST_F(Skin, DamagedSubChunksFailTheAtomicRead)
{
    RpAtomic *a = ThreeVertexSkin();
    const Bytes good = AtomicBytes(a);
    RpAtomicDestroy(a);
    const size_t body = FindHeader(good, rwID_SKINPLUGIN) + 12;
    // Offsets count from the sub-chunk's body: the bone count is at 0, the vertex count at 4 and
    // the packed indices from 8. A third bone would need 76 bytes beyond the 220 present. The last
    // case changes the second vertex, whose second weight of 0.75 then falls on bone 2.
    const struct {
        const char *what;
        size_t offset;
        RwUInt32 value;
    } cases[] = {
        {"more bones than the sub-chunk holds", 0, 3},
        {"a negative bone count", 0, 0xFFFFFFFF},
        {"fewer vertices than the geometry", 4, 2},
        {"more vertices than the geometry", 4, 4},
        {"a huge vertex count", 4, 0x7FFFFFFF},
        {"a weighted bone the skin does not have", 8 + 4, Bones(0, 2)},
    };
    for (const auto &c : cases) {
        Bytes bad = good;
        Set32(bad, body + c.offset, c.value);
        Reader r(bad);
        EXPECT_EQ(RpAtomicStreamRead(*r), nullptr) << c.what;
        EXPECT_NE(TakeError().errorCode, E_RW_NOERROR) << c.what;
    }
    // The cut leaves 100 of the 220 body bytes: the counts and vertex data end at 68, so the data
    // runs out 32 bytes into the first bone.
    Bytes cut(good.begin(), good.begin() + (long)body + 100);
    Reader r(cut);
    EXPECT_EQ(RpAtomicStreamRead(*r), nullptr);
}

TEST_F(Skin, ClumpsCarryTheirHierarchyAndSkins)
{
    SkinnedBar bar = AnimBuildSkinnedBar(4, 0.5f, nullptr);
    const Bytes bytes = Written([&](RwStream *s) { EXPECT_NE(RpClumpStreamWrite(bar.clump, s), nullptr); });
    // The original goes before anything is read, so what follows rests on the written bytes alone.
    RpClumpDestroy(bar.clump);

    Reader r(bytes, rwID_CLUMP);
    RpClump *clump = RpClumpReadFromStream(*r);
    ASSERT_NE(clump, nullptr);
    RwFrame *bone = RpClumpGetFrame(clump)->child;
    RpHAnimHierarchy *h = RpHAnimFrameGetHierarchy(bone);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->flags, (RwUInt32)rpHANIMHIERARCHYUPDATEMODELLINGMATRICES);
    // The nodes are tied to the frames by this call, which has to come before the node's frame is
    // compared with the bone's child.
    RpHAnimHierarchyBindFrames(h);
    EXPECT_EQ(h->pNodeInfo[1].frame, bone->child);
    // The callback stores the atomic and returns it; a null return would end the walk early.
    RpAtomic *atomic = nullptr;
    RpClumpForEachAtomic(
        clump, [](RpAtomic *a, void *data) { return *(RpAtomic **)data = a; }, &atomic);
    RpSkin *skin = RpSkinAtomicGetSkin(atomic);
    ASSERT_NE(skin, nullptr);
    EXPECT_EQ(skin->numVertices, 10);
    // What was read rewrites as it reads (the frames' matrix flags are
    // derived again on reading, so the first generation may differ there).
    const auto write = [](RpClump *c) { return Written([c](RwStream *s) { RpClumpStreamWrite(c, s); }); };
    const Bytes second = write(clump);
    // Only the sizes are compared for this generation; the exact comparison is made between the
    // second and the third.
    EXPECT_EQ(second.size(), bytes.size());
    Reader again(second, rwID_CLUMP);
    RpClump *third = RpClumpReadFromStream(*again);
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(write(third), second);
    RpClumpDestroy(third);
    RpClumpDestroy(clump);
}

}  // namespace
