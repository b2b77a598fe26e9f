// Hierarchies: creation and its checks, subtrees, binding nodes to frames,
// what frames do with the hierarchies they own when copied or destroyed, and
// the frame extension's stream.
#include "AnimFixture.h"

namespace {

using namespace at;

// R (10) with children A (11) and B (12); A has the child C (13). In
// depth-first order R, A, C, B: A has a later sibling (push), C and B no
// children (pop).
struct Tree {
    RwFrame *r, *a, *b, *c;
    Tree()
    {
        r = NodeFrame(10);
        a = NodeFrame(11, 30, {1, 0, 0});
        b = NodeFrame(12, -45, {0, 2, 0});
        c = NodeFrame(13, 60, {0, 0, 3});
        RwFrameAddChild(r, b); // children are listed newest first
        RwFrameAddChild(r, a);
        RwFrameAddChild(a, c);
    }
};
const RwInt32 kIDs[] = {10, 11, 13, 12};
const RwUInt32 kFlags[] = {0, rpHANIMPUSHPARENTMATRIX, rpHANIMPOPPARENTMATRIX, rpHANIMPOPPARENTMATRIX};

class HAnimHierarchy : public AnimEngine {};

TEST_F(HAnimHierarchy, CreationFillsTheRecordAndRefusesWhatItCannotHold)
{
    EXPECT_EQ(RpHAnimHierarchyCreate(0, nullptr, nullptr, 0, 36), nullptr);
    EXPECT_EQ(RpHAnimHierarchyCreate(-3, nullptr, nullptr, 0, 36), nullptr);

    RpHAnimHierarchy *h = RpHAnimHierarchyCreate(4, kFlags, kIDs, rpHANIMHIERARCHYUPDATEMODELLINGMATRICES, 36);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->numNodes, 4);
    EXPECT_EQ(h->flags, (RwUInt32)rpHANIMHIERARCHYUPDATEMODELLINGMATRICES);
    EXPECT_EQ(h->maxKeyFrameSize, 36); // the figure given is kept for the stream
    EXPECT_EQ(h->timeCallBackTime, -1.0f);
    EXPECT_EQ(h->parentHierarchy, h);
    EXPECT_EQ(h->currentAnim, nullptr);
    EXPECT_EQ((uintptr_t)h->pMatrixArray % 16, 0u);
    EXPECT_EQ(RpHAnimHierarchyGetMatrices(h), h->pMatrixArray);
    for (RwInt32 i = 0; i < 4; ++i) {
        EXPECT_EQ(h->pNodeInfo[i].nodeID, kIDs[i]);
        EXPECT_EQ(h->pNodeInfo[i].nodeIndex, i);
        EXPECT_EQ(h->pNodeInfo[i].flags, kFlags[i]);
        EXPECT_EQ(h->pNodeInfo[i].frame, nullptr);
    }
    EXPECT_EQ(RpHAnimHierarchyFindNodeIndex(h, 13), 2);
    EXPECT_EQ(RpHAnimHierarchyFindNodeIndex(h, 99), -1);
    EXPECT_EQ(RpHAnimHierarchyDestroy(h), nullptr);

    RpHAnimHierarchy *bare = RpHAnimHierarchyCreate(2, nullptr, nullptr, rpHANIMHIERARCHYNOMATRICES, 36);
    ASSERT_NE(bare, nullptr);
    EXPECT_EQ(RpHAnimHierarchyGetMatrices(bare), nullptr);
    EXPECT_EQ(bare->pNodeInfo[1].nodeID, 0);
    RpHAnimHierarchyDestroy(bare);
}

TEST_F(HAnimHierarchy, NodeFlagsThatWouldLeaveTheMatrixStackAreRefused)
{
    // Slot 0 holds the starting matrix: 31 pushes may be outstanding, and a
    // pop needs something pushed or the start to return to.
    std::vector<RwUInt32> pushes(32, rpHANIMPUSHPARENTMATRIX);
    RpHAnimHierarchy *deepest = RpHAnimHierarchyCreate(31, pushes.data(), nullptr, 0, 36);
    EXPECT_NE(deepest, nullptr);
    RpHAnimHierarchyDestroy(deepest);
    TakeError();
    EXPECT_EQ(RpHAnimHierarchyCreate(32, pushes.data(), nullptr, 0, 36), nullptr);
    EXPECT_EQ(TakeError().errorCode, E_RW_INVALIDPARAM);
    const RwUInt32 pops[] = {rpHANIMPOPPARENTMATRIX, rpHANIMPOPPARENTMATRIX};
    RpHAnimHierarchy *one = RpHAnimHierarchyCreate(1, pops, nullptr, 0, 36);
    EXPECT_NE(one, nullptr);
    RpHAnimHierarchyDestroy(one);
    EXPECT_EQ(RpHAnimHierarchyCreate(2, pops, nullptr, 0, 36), nullptr);
    // A node that pushes and pops in one keeps the stack level.
    std::vector<RwUInt32> both(40, rpHANIMPUSHPARENTMATRIX | rpHANIMPOPPARENTMATRIX);
    RpHAnimHierarchy *flat = RpHAnimHierarchyCreate(40, both.data(), nullptr, 0, 36);
    EXPECT_NE(flat, nullptr);
    RpHAnimHierarchyDestroy(flat);
}

TEST_F(HAnimHierarchy, SubtreesCountTheirNodesFromThePushAndPopFlags)
{
    // R (A (C, D), B) in depth-first order.
    const RwUInt32 flags[] = {0, rpHANIMPUSHPARENTMATRIX, rpHANIMPUSHPARENTMATRIX | rpHANIMPOPPARENTMATRIX,
                              rpHANIMPOPPARENTMATRIX, rpHANIMPOPPARENTMATRIX};
    RpHAnimHierarchy *h = RpHAnimHierarchyCreate(5, flags, nullptr, 0, 36);
    ASSERT_NE(h, nullptr);
    RwFrame *frame = RwFrameCreate();
    h->pNodeInfo[1].frame = frame;
    const struct {
        RwInt32 start, count;
    } cases[] = {{0, 5}, {1, 3}, {2, 1}, {3, 1}, {4, 1}};
    for (const auto &c : cases) {
        RpHAnimHierarchy *sub = RpHAnimHierarchyCreateForSubtree(h, c.start, rpHANIMHIERARCHYLOCALSPACEMATRICES, -1);
        ASSERT_NE(sub, nullptr) << c.start;
        EXPECT_EQ(sub->numNodes, c.count) << c.start;
        EXPECT_EQ(sub->flags, (RwUInt32)(rpHANIMHIERARCHYLOCALSPACEMATRICES | rpHANIMHIERARCHYSUBHIERARCHY));
        EXPECT_EQ(sub->pNodeInfo, h->pNodeInfo + c.start);
        EXPECT_EQ(sub->pMatrixArray, h->pMatrixArray + c.start);
        EXPECT_EQ(sub->pMatrixArrayUnaligned, nullptr);
        EXPECT_EQ(sub->parentHierarchy, h);
        EXPECT_EQ(sub->offsetInParent, c.start);
        EXPECT_EQ(sub->maxKeyFrameSize, h->maxKeyFrameSize);
        EXPECT_EQ(sub->parentFrame, c.start == 1 ? frame : nullptr);
        RpHAnimHierarchyDestroy(sub); // the record only: the nodes are the parent's
    }
    // A subtree never counts past the last node, whatever its flags.
    RpHAnimHierarchy *open = RpHAnimHierarchyCreate(3, nullptr, nullptr, 0, 36);
    RpHAnimHierarchy *sub = RpHAnimHierarchyCreateForSubtree(open, 1, 0, 48);
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(sub->numNodes, 2);
    EXPECT_EQ(sub->maxKeyFrameSize, 48);
    RpHAnimHierarchyDestroy(sub);
    EXPECT_EQ(RpHAnimHierarchyCreateForSubtree(open, 3, 0, -1), nullptr);
    RpHAnimHierarchyDestroy(open);
    RpHAnimHierarchyDestroy(h);
    RwFrameDestroy(frame);
}

TEST_F(HAnimHierarchy, BindingGivesEachNodeTheLastFrameOfItsIdInPreOrder)
{
    Tree t;
    RwFrame *twin = NodeFrame(11); // a second frame of id 11, below C: visited after A
    RwFrameAddChild(t.c, twin);
    RpHAnimHierarchy *h = RpHAnimHierarchyCreate(4, kFlags, kIDs, 0, 36);
    RwFrame *stranger = RwFrameCreate();
    const RwInt32 ids[] = {10, 11, 13, 77};
    for (RwInt32 i = 0; i < 4; ++i) h->pNodeInfo[i].nodeID = ids[i];
    h->pNodeInfo[3].frame = stranger; // no frame carries 77: this one stays
    RpHAnimFrameSetHierarchy(t.r, h);
    EXPECT_EQ(h->parentFrame, t.r);
    RwFrameSyncDirty();
    EXPECT_EQ(RpHAnimHierarchyBindFrames(h), h);
    EXPECT_EQ(h->pNodeInfo[0].frame, t.r);
    EXPECT_EQ(h->pNodeInfo[1].frame, twin);
    EXPECT_EQ(h->pNodeInfo[2].frame, t.c);
    EXPECT_EQ(h->pNodeInfo[3].frame, stranger);
    // Every frame walked is marked dirty, matched or not.
    for (RwFrame *f : {t.r, t.a, t.b, t.c, twin})
        EXPECT_NE(f->object.privateFlags & rwFRAMEPRIVATESUBTREESYNCOBJ, 0) << RpHAnimFrameGetNodeId(f);

    RpHAnimHierarchyUnbindFrames(h);
    EXPECT_EQ(h->pNodeInfo[3].frame, nullptr);
    RpHAnimHierarchyBindNodeFrame(h, 2);
    EXPECT_EQ(h->pNodeInfo[2].frame, t.c);
    EXPECT_EQ(h->pNodeInfo[0].frame, nullptr);
    RpHAnimHierarchyUnbindNodeFrame(h, 2);
    EXPECT_EQ(h->pNodeInfo[2].frame, nullptr);
    RwFrameDestroyHierarchy(t.r); // destroys the hierarchy with its parent frame
    RwFrameDestroy(stranger);
}

TEST_F(HAnimHierarchy, FramesDestroyOnlyTheHierarchiesTheyAreTheParentOf)
{
    EXPECT_EQ(RpHAnimFrameGetNodeId(nullptr), -1);
    EXPECT_FALSE(RpHAnimFrameSetNodeId(nullptr, 3));
    EXPECT_FALSE(RpHAnimFrameSetHierarchy(nullptr, nullptr));
    EXPECT_EQ(RpHAnimFrameGetHierarchy(nullptr), nullptr);

    Tree t;
    RpHAnimHierarchy *h = RpHAnimHierarchyCreate(4, kFlags, kIDs, 0, 36);
    RwFrame *first = RwFrameCreate();
    RpHAnimFrameSetHierarchy(first, h);
    RpHAnimFrameSetHierarchy(t.r, h); // t.r becomes the parent frame; `first` still refers to it
    RpHAnimHierarchyBindFrames(h);
    RwFrameDestroy(first);
    for (RwInt32 i = 0; i < 4; ++i) EXPECT_EQ(h->pNodeInfo[i].frame, nullptr) << i;
    EXPECT_EQ(RpHAnimFrameGetHierarchy(t.r), h);

    // A subtree whose parent frame owns the whole hierarchy leaves that
    // frame's reference alone when destroyed.
    RpHAnimHierarchyBindFrames(h);
    RpHAnimHierarchy *sub = RpHAnimHierarchyCreateForSubtree(h, 0, 0, -1);
    ASSERT_EQ(sub->parentFrame, t.r);
    RpHAnimHierarchyDestroy(sub);
    EXPECT_EQ(RpHAnimFrameGetHierarchy(t.r), h);
    RwFrameDestroyHierarchy(t.r); // the leak checker sees h go with it
}

TEST_F(HAnimHierarchy, CopiedFramesGetTheirOwnHierarchyWithoutFrames)
{
    Tree t;
    RpHAnimHierarchy *h = RpHAnimHierarchyCreate(4, kFlags, kIDs, rpHANIMHIERARCHYUPDATELTMS, 36);
    RpHAnimFrameSetHierarchy(t.r, h);
    RpHAnimHierarchyBindFrames(h);
    RwFrame *copy = RwFrameCloneHierarchy(t.r);
    ASSERT_NE(copy, nullptr);
    RpHAnimHierarchy *c = RpHAnimFrameGetHierarchy(copy);
    ASSERT_NE(c, nullptr);
    EXPECT_NE(c, h);
    EXPECT_EQ(c->parentFrame, copy);
    EXPECT_EQ(c->flags, h->flags);
    EXPECT_EQ(c->maxKeyFrameSize, 36);
    for (RwInt32 i = 0; i < 4; ++i) {
        EXPECT_EQ(c->pNodeInfo[i].nodeID, kIDs[i]);
        EXPECT_EQ(c->pNodeInfo[i].flags, kFlags[i]);
        EXPECT_EQ(c->pNodeInfo[i].frame, nullptr);
    }
    EXPECT_EQ(RpHAnimFrameGetNodeId(copy->child) + RpHAnimFrameGetNodeId(copy->child->next), 11 + 12);

    RpHAnimHierarchy *d = RpHAnimHierarchyDuplicate(h, 0, 40);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->parentFrame, nullptr);
    EXPECT_EQ(d->maxKeyFrameSize, 40);
    EXPECT_EQ(d->pNodeInfo[2].nodeID, 13);
    EXPECT_EQ(d->pNodeInfo[2].frame, nullptr);
    RpHAnimHierarchyDestroy(d);

    // A subtree hierarchy on a frame is not copied with it.
    RpHAnimHierarchy *sub = RpHAnimHierarchyCreateForSubtree(h, 1, 0, -1);
    RpHAnimFrameSetHierarchy(t.b, sub);
    RwFrame *copyB = RwFrameCloneHierarchy(t.b);
    EXPECT_EQ(RpHAnimFrameGetHierarchy(copyB), nullptr);
    RwFrameDestroyHierarchy(copyB);
    RwFrameDestroyHierarchy(copy);
    RwFrameDestroyHierarchy(t.r);
}

// The frame list of the tree with its hierarchy, as the engine writes it.
Bytes WriteTree(RwFrame *root)
{
    RwFrameList list{};
    RwFrameListInitialize(&list, root);
    Bytes bytes = Written([&](RwStream *s) { EXPECT_NE(RwFrameListStreamWrite(&list, s), nullptr); });
    RwFrameListDeinitialize(&list);
    return bytes;
}

RwFrameList ReadTree(const Bytes &bytes, bool *ok)
{
    RwFrameList list{};
    Reader r(bytes, rwID_FRAMELIST);
    *ok = r.found() && RwFrameListStreamRead(*r, &list) != nullptr;
    return list;
}

TEST_F(HAnimHierarchy, TheFrameExtensionReadsBackAndRewritesByteForByte)
{
    // A chain, which the frame list stores in the order it reads it back.
    RwFrame *r = NodeFrame(10), *a = NodeFrame(11, 30, {1, 0, 0}), *c = NodeFrame(13, 60, {0, 0, 3});
    RwFrameAddChild(r, a);
    RwFrameAddChild(a, c);
    const RwUInt32 flags[] = {0, 0, rpHANIMPOPPARENTMATRIX, 0};
    RpHAnimHierarchy *h = RpHAnimHierarchyCreate(4, flags, kIDs, rpHANIMHIERARCHYUPDATEMODELLINGMATRICES | 0x80, 36);
    RpHAnimFrameSetHierarchy(r, h);
    const Bytes bytes = WriteTree(r);
    // The root's sub-chunk holds the hierarchy; every other frame its id alone.
    const size_t first = FindHeader(bytes, rwID_HANIMPLUGIN);
    ASSERT_NE(first, SIZE_MAX);
    EXPECT_EQ(Get32(bytes, first + 4), 20u + 12 * 4);
    EXPECT_EQ(Get32(bytes, first + 12), 0x100u);
    EXPECT_EQ(Get32(bytes, first + 20), 4u);
    EXPECT_EQ(Get32(bytes, first + 28), 36u);
    const size_t second = FindHeader(bytes, rwID_HANIMPLUGIN, first + 12);
    ASSERT_NE(second, SIZE_MAX);
    EXPECT_EQ(Get32(bytes, second + 4), 12u);

    bool ok = false;
    RwFrameList list = ReadTree(bytes, &ok);
    ASSERT_TRUE(ok);
    RpHAnimHierarchy *read = RpHAnimFrameGetHierarchy(list.frames[0]);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->parentFrame, list.frames[0]);
    EXPECT_EQ(read->numNodes, 4);
    EXPECT_EQ(read->flags, h->flags);
    EXPECT_EQ(read->maxKeyFrameSize, 36);
    for (RwInt32 i = 0; i < 4; ++i) {
        EXPECT_EQ(read->pNodeInfo[i].nodeID, kIDs[i]);
        EXPECT_EQ(read->pNodeInfo[i].nodeIndex, i);
        EXPECT_EQ(read->pNodeInfo[i].flags, flags[i]);
        EXPECT_EQ(read->pNodeInfo[i].frame, nullptr);
    }
    EXPECT_EQ(WriteTree(list.frames[0]), bytes);
    RwFrameDestroyHierarchy(list.frames[0]);
    RwFrameListDeinitialize(&list);

    // A frame owning a subtree hierarchy stores none.
    RwFrame *alone = NodeFrame(12);
    RpHAnimFrameSetHierarchy(alone, RpHAnimHierarchyCreateForSubtree(h, 1, 0, -1));
    const Bytes single = WriteTree(alone);
    EXPECT_EQ(Get32(single, FindHeader(single, rwID_HANIMPLUGIN) + 4), 12u);
    RwFrameList back = ReadTree(single, &ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(RpHAnimFrameGetHierarchy(back.frames[0]), nullptr);
    EXPECT_EQ(RpHAnimFrameGetNodeId(back.frames[0]), 12);
    RwFrameDestroyHierarchy(back.frames[0]);
    RwFrameListDeinitialize(&back);
    RwFrameDestroy(alone);
    RwFrameDestroyHierarchy(r);
}

TEST_F(HAnimHierarchy, DamagedFrameExtensionsFailTheFrameRead)
{
    Tree t;
    RpHAnimFrameSetHierarchy(t.r, RpHAnimHierarchyCreate(4, kFlags, kIDs, 0, 36));
    const Bytes good = WriteTree(t.r);
    RwFrameDestroyHierarchy(t.r);
    const size_t body = FindHeader(good, rwID_HANIMPLUGIN) + 12;
    const struct {
        const char *what;
        size_t offset;
        RwUInt32 value;
    } cases[] = {
        {"version 0x101", 0, 0x101},
        {"more nodes than the sub-chunk holds", 8, 5},
        {"a node count near the limit", 8, 0x7FFFFFFF},
        {"a negative keyframe size", 16, 0xFFFFFFFF},
        {"a keyframe size beyond any scheme's", 16, rpHANIMMAXKEYFRAMESIZE + 1},
        // Node 0 pops to the start, and B's pop then has nothing to return to.
        {"a pop below the stack's base", 20 + 8, rpHANIMPOPPARENTMATRIX},
    };
    for (const auto &c : cases) {
        Bytes bad = good;
        Set32(bad, body + c.offset, c.value);
        bool ok = true;
        RwFrameList list = ReadTree(bad, &ok);
        EXPECT_FALSE(ok) << c.what;
        EXPECT_EQ(list.numFrames, 0) << c.what;
        TakeError();
    }
    // Cut inside the node records.
    Bytes cut(good.begin(), good.begin() + (long)body + 40);
    bool ok = true;
    ReadTree(cut, &ok);
    EXPECT_FALSE(ok);
    EXPECT_NE(TakeError().errorCode, E_RW_NOERROR);
}

}  // namespace
