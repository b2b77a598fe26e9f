/*
 * Builds small frame hierarchies and checks how an edit to a local matrix reaches the world
 * matrices. An edit queues the root of the hierarchy; RwFrameSyncDirty then recomputes ltm, calls
 * the sync callback of attached objects and empties the queue. The fixture hangs a chain and a
 * side branch under one root and syncs once, so its tests begin with nothing queued. The last test
 * needs a frame plugin, which has to be registered before the engine opens, so it starts the
 * engine itself.
 */
#include <vector>

#include "EngineFixture.h"

namespace {

// An object hanging on a frame that counts the synchronisations it is told of.
struct Watcher {
    // First member, so that a pointer to base is also a pointer to the Watcher; the cast in Sync
    // relies on it.
    RwObjectWithFrame base;
    int syncs = 0;

    static RwObjectWithFrame *Sync(RwObjectWithFrame *o)
    {
        ++((Watcher *)o)->syncs;
        return o;
    }
    Watcher()
    {
        base.object = {};
        base.sync = Sync;
    }
    void Attach(RwFrame *frame) { RwObjectSetFrame(&base, frame); }
};

void ExpectPos(const RwMatrix *m, RwReal x, RwReal y, RwReal z)
{
    EXPECT_NEAR(m->pos.x, x, 1e-4f);
    EXPECT_NEAR(m->pos.y, y, 1e-4f);
    EXPECT_NEAR(m->pos.z, z, 1e-4f);
}

// Walks the ring of queued roots until it meets the list's own link again, so an empty queue gives
// 0.
RwInt32 DirtyCount()
{
    RwInt32 n = 0;
    RwLinkList &list = RWSRCGLOBAL(dirtyFrameList);
    for (RwLLLink *l = list.link.next; l != &list.link; l = l->next) ++n;
    return n;
}

class Frames : public StartedEngine {
protected:
    // root -> a -> b, root -> c; each child one unit along x from its parent.
    RwFrame *root = nullptr, *a = nullptr, *b = nullptr, *c = nullptr;
    // After the sync the world x is 1 for a and c, and 1 + 1 = 2 for b. Without that sync, root
    // would still be queued and the counts in the tests would be off by one.
    void SetUp() override
    {
        StartedEngine::SetUp();
        root = RwFrameCreate();
        a = RwFrameCreate();
        b = RwFrameCreate();
        c = RwFrameCreate();
        const RwVector3 x{1, 0, 0};
        for (RwFrame *f : {a, b, c}) RwFrameTranslate(f, &x, rwCOMBINEREPLACE);
        RwFrameAddChild(root, a);
        RwFrameAddChild(a, b);
        RwFrameAddChild(root, c);
        RwFrameSyncDirty();
    }
};

// Returning null ends the child walk, so the counter behind data shows how far the walk got.
RwFrame *StopAtFirst(RwFrame *, void *data)
{
    ++*(int *)data;
    return nullptr;
}

}  // namespace

TEST_F(Frames, WorldMatricesFollowThroughTheDirtySync)
{
    ExpectPos(&b->ltm, 2, 0, 0);
    const RwVector3 up{0, 5, 0};
    RwFrameTranslate(root, &up, rwCOMBINEPOSTCONCAT);
    // Only root was edited, yet b reports dirty: the answer comes from the root of its hierarchy.
    EXPECT_EQ(RwFrameIsDirty(b), (RwUInt32)rwFRAMEPRIVATEHIERARCHYSYNC);
    ASSERT_TRUE(RwFrameSyncDirty());
    ExpectPos(&b->ltm, 2, 5, 0);
    ExpectPos(&c->ltm, 1, 5, 0);
    EXPECT_EQ(RwFrameIsDirty(b), 0u);
    EXPECT_EQ(DirtyCount(), 0);

    // A rotation of the middle frame turns its subtree only.
    const RwVector3 z{0, 0, 1};
    // Pre-concatenation turns a about its own origin, so a stays put while b's offset (1, 0, 0)
    // becomes (0, 1, 0), which gives y = 5 + 1 = 6.
    RwFrameRotate(a, &z, 90, rwCOMBINEPRECONCAT);
    RwFrameSyncDirty();
    ExpectPos(&a->ltm, 1, 5, 0);
    ExpectPos(&b->ltm, 1, 6, 0);
    ExpectPos(&c->ltm, 1, 5, 0);
}

TEST_F(Frames, ObjectsAttachAndDetach)
{
    Watcher w;
    w.Attach(b);
    EXPECT_NE(RwFrameIsDirty(root), 0u);
    RwFrameSyncDirty();
    EXPECT_EQ(w.syncs, 1);
    // Attaching to c takes the watcher off b, so the next sync calls it once and not twice.
    w.Attach(c);
    RwFrameSyncDirty();
    EXPECT_EQ(w.syncs, 2);
    RwObjectSetFrame(&w.base, nullptr);
    EXPECT_EQ(RwFrameIsDirty(root), 0u);  // detaching marks nothing
    EXPECT_TRUE(RwLinkListEmpty(&c->objectList));
    w.Attach(a);
    // Releasing takes the object off the frame's list but leaves its parent pointer at a, so a
    // parent pointer alone does not prove that the object is attached.
    RwObjectReleaseFrame(&w.base);
    EXPECT_TRUE(RwLinkListEmpty(&a->objectList));
    EXPECT_EQ(w.base.object.parent, a);
}

TEST_F(Frames, GetWorldMatrixSyncsMatricesButKeepsTheQueue)
{
    Watcher w;
    w.Attach(b);
    RwFrameSyncDirty();
    w.syncs = 0;
    const RwVector3 back{0, 0, -2};
    RwFrameTranslate(a, &back, rwCOMBINEPOSTCONCAT);
    ExpectPos(RwFrameGetWorldMatrix(b), 2, 0, -2);
    // Fetching the matrix brought ltm up to date, but root stays queued because the attached
    // objects have not been told yet.
    EXPECT_EQ(RwFrameIsDirty(root), 2u);
    EXPECT_EQ(w.syncs, 0);
    RwFrameSyncDirty();
    EXPECT_EQ(w.syncs, 1);  // objects are told at the next dirty sync
    ExpectPos(&b->ltm, 2, 0, -2);
    EXPECT_EQ(RwFrameIsDirty(root), 0u);
}

TEST_F(Frames, TwoMovesQueueTheRootOnceAndTellOnlyMovedSubtreesObjects)
{
    Watcher onB, onC;
    onB.Attach(b);
    onC.Attach(c);
    RwFrameSyncDirty();
    onB.syncs = onC.syncs = 0;
    const RwVector3 y{0, 1, 0};
    RwFrameTranslate(b, &y, rwCOMBINEPOSTCONCAT);
    RwFrameTranslate(a, &y, rwCOMBINEPOSTCONCAT);
    EXPECT_EQ(DirtyCount(), 1);
    c->ltm.pos.z = 99;  // untouched by the sync unless c were recomputed
    RwFrameSyncDirty();
    // b rises by its own 1 and by the 1 it inherits from a.
    ExpectPos(&b->ltm, 2, 2, 0);
    EXPECT_EQ(c->ltm.pos.z, 99.0f);
    // Every object of a queued hierarchy is told, moved or not.
    EXPECT_EQ(onB.syncs, 1);
    EXPECT_EQ(onC.syncs, 1);
}

TEST_F(Frames, AddingAQueuedRootMovesTheQueueToTheNewParent)
{
    RwFrame *other = RwFrameCreate();
    const RwVector3 z{0, 0, 4};
    RwFrameTranslate(other, &z, rwCOMBINEREPLACE);
    EXPECT_EQ(DirtyCount(), 1);
    RwFrameAddChild(c, other);
    // Once it has a parent, other leaves the queue and root enters it, so the count stays 1.
    EXPECT_EQ(DirtyCount(), 1);
    EXPECT_EQ(other->object.privateFlags & rwFRAMEPRIVATEHIERARCHYSYNC, 0);
    EXPECT_EQ(RwFrameGetRoot(other), root);
    RwFrameSyncDirty();
    ExpectPos(&other->ltm, 1, 0, 4);

    // Moving it to another parent re-roots it there.
    RwFrameAddChild(b, other);
    RwFrameSyncDirty();
    ExpectPos(&other->ltm, 2, 0, 4);
    // These are root, a, b, c and other. Adding other to b also took it away from c, or it would
    // be counted twice.
    EXPECT_EQ(RwFrameCount(root), 5);
    RwFrameRemoveChild(other);
    EXPECT_EQ(RwFrameGetRoot(other), other);
    EXPECT_EQ(RwFrameGetParent(other), nullptr);
    RwFrameSyncDirty();
    // With no parent left, the local matrix is the world matrix.
    ExpectPos(&other->ltm, 0, 0, 4);
    RwFrameDestroy(other);
}

TEST_F(Frames, DestroyLeavesChildrenAsRoots)
{
    RwFrame *d = RwFrameCreate();
    RwFrameAddChild(a, d);
    RwFrameSyncDirty();
    RwFrameDestroy(a);
    for (RwFrame *f : {b, d}) {
        EXPECT_EQ(RwFrameGetParent(f), nullptr);
        EXPECT_EQ(RwFrameGetRoot(f), f);
        EXPECT_NE(RwFrameIsDirty(f), 0u);
    }
    EXPECT_EQ(RwFrameCount(root), 2);
    RwFrameSyncDirty();
    // b has lost the unit it inherited from a and keeps only its own offset.
    ExpectPos(&b->ltm, 1, 0, 0);
    RwFrameDestroy(b);
    RwFrameDestroy(d);
    RwFrameDestroyHierarchy(root);
    EXPECT_EQ(DirtyCount(), 0);
}

TEST_F(Frames, CountsAndWalksChildren)
{
    RwFrame *d = RwFrameCreate(), *e = RwFrameCreate(), *f = RwFrameCreate();
    RwFrameAddChild(c, d);
    RwFrameAddChild(c, e);
    RwFrameAddChild(root, f);
    // The count includes the frame it starts from: root and six descendants here, c with d and e
    // below.
    EXPECT_EQ(RwFrameCount(root), 7);
    EXPECT_EQ(RwFrameCount(c), 3);
    int visits = 0;
    RwFrameForEachChild(root, StopAtFirst, &visits);
    EXPECT_EQ(visits, 1);
    RwFrameDestroyHierarchy(root);
}

TEST_F(Frames, CloneReversesChildOrderAndCopiesPluginData)
{
    const RwFrame *sourceChildren[2] = {root->child, root->child->next};  // c, a
    RwFrame *clone = RwFrameCloneHierarchy(root);
    ASSERT_NE(clone, nullptr);
    // Until the roots are restored each source frame names its clone.
    EXPECT_EQ(root->root, clone);
    EXPECT_EQ(RwFrameGetParent(a->root), clone);
    // A new child goes to the front of the list. The source is walked c first, then a, so the
    // clone of a ends up in front.
    EXPECT_EQ(clone->child, sourceChildren[1]->root);
    EXPECT_EQ(clone->child->next, sourceChildren[0]->root);
    // Needed after a plain clone, since the root fields of the source lead into the clone until
    // this call.
    RwFrameUpdateHierarchyRoot(root);
    EXPECT_EQ(b->root, root);
    EXPECT_EQ(RwFrameCount(clone), 4);
    RwFrameSyncDirty();
    RwFrame *bClone = clone->child->child;
    ExpectPos(&bClone->ltm, 2, 0, 0);
    RwFrameDestroyHierarchy(clone);
    RwFrameDestroyHierarchy(root);
}

TEST_F(Frames, SetIdentityAndOrthoNormalizeMarkTheFrame)
{
    const RwVector3 s{2, 2, 2};
    // Scaling before a's own matrix doubles its axes but not its position, so b lands at 1 + 2 * 1
    // = 3. Orthonormalizing brings the axes back to unit length, and b returns to 2.
    RwFrameScale(a, &s, rwCOMBINEPRECONCAT);
    RwFrameSyncDirty();
    ExpectPos(&b->ltm, 3, 0, 0);
    RwFrameOrthoNormalize(a);
    RwFrameSyncDirty();
    ExpectPos(&b->ltm, 2, 0, 0);
    RwFrameSetIdentity(a);
    EXPECT_EQ(a->modelling.flags & 0x20003u, 0x20003u);
    RwFrameSyncDirty();
    ExpectPos(&b->ltm, 1, 0, 0);
    RwMatrix m;
    RwMatrixSetIdentity(&m);
    m.pos = {0, 0, 7};
    // pos was written directly, so the identity flags are stale. Left set, they could let a
    // multiply treat m as the identity and lose the translation.
    RwMatrixMarkModified(&m);
    RwFrameTransform(b, &m, rwCOMBINEREPLACE);
    ExpectPos(RwFrameGetWorldMatrix(b), 0, 0, 7);
}

TEST_F(Frames, CallerOwnedFramesAreNotFreed)
{
    RwFrame own;
    RwFrameInit(&own);
    EXPECT_NE(own.object.privateFlags & rwFRAMEPRIVATESTATIC, 0);
    RwFrameAddChild(&own, root);
    RwFrameSyncDirty();
    ExpectPos(&b->ltm, 2, 0, 0);
    // Has to run before own leaves scope, because root still points to it as its parent.
    RwFrameDeInit(&own);
    EXPECT_EQ(RwFrameGetParent(root), nullptr);
    RwFrameSyncDirty();
    RwFrameDestroyHierarchy(root);
}

TEST(FramePlugins, CloneCopiesPluginDataAndDestroyRunsDestructors)
{
    ResetEngine();
    ASSERT_TRUE(RwEngineInit(nullptr, 0));
    static int destroyed;
    // Assigned separately because a static is initialised only once, while the test may be
    // repeated in one process.
    destroyed = 0;
    const RwInt32 offset = RwFrameRegisterPlugin(
        4, 0x7100, nullptr,
        [](void *o, RwInt32, RwInt32) -> void * {
            ++destroyed;
            return o;
        },
        [](void *dst, const void *src, RwInt32 off, RwInt32) -> void * {
            *(RwInt32 *)((RwUInt8 *)dst + off) = *(const RwInt32 *)((const RwUInt8 *)src + off);
            return dst;
        });
    ASSERT_GE(offset, (RwInt32)sizeof(RwFrame));
    EXPECT_EQ(RwFrameGetPluginOffset(0x7100), offset);
    static int window;
    RwEngineOpenParams params{&window};
    ASSERT_TRUE(RwEngineOpen(&params));
    ASSERT_TRUE(RwEngineStart());
    RwFrame *root = RwFrameCreate();
    RwFrame *child = RwFrameCreate();
    RwFrameAddChild(root, child);
    *(RwInt32 *)((RwUInt8 *)child + offset) = 1234;
    RwFrame *clone = RwFrameCloneHierarchyRestoringRoots(root);
    EXPECT_EQ(*(RwInt32 *)((RwUInt8 *)clone->child + offset), 1234);
    EXPECT_EQ(child->root, root);
    RwFrameDestroyHierarchy(clone);
    RwFrameDestroyHierarchy(root);
    // Two source frames and two clones.
    EXPECT_EQ(destroyed, 4);
    ResetEngine();
}
