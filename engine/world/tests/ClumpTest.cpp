// Clumps and atomics: membership, cloning, bounding spheres, rendering and the
// clump and atomic chunks.
#include <cmath>

#include "WorldFixture.h"

namespace {

using namespace wt;

// Returns the atomics in the order RpClumpForEachAtomic visits them, so a test can index into the
// clump's list. The callback captures nothing and is handed over as a plain function, so the
// vector reaches it through the data pointer.
std::vector<RpAtomic *> Atomics(RpClump *clump)
{
    std::vector<RpAtomic *> out;
    RpClumpForEachAtomic(clump, [](RpAtomic *a, void *d) {
        ((std::vector<RpAtomic *> *)d)->push_back(a);
        // Returning the atomic keeps the walk going; a null return would end it early.
        return a;
    }, &out);
    return out;
}

// Atomics are told apart by the high nibble of their flags.
std::vector<int> Order(RpClump *clump)
{
    std::vector<int> order;
    // Flags of 0x30 plus the render bit shift down to 3, the number MakeClump gave its third
    // atomic. This needs the render bit to stay in the low nibble.
    for (RpAtomic *a : Atomics(clump)) order.push_back(a->object.object.flags >> 4);
    return order;
}

// The bytes start with the clump's own 12-byte chunk header, so offsets used by the tests count
// from there.
Bytes Write(RpClump *clump) { return Written([&](RwStream *s) { RpClumpStreamWrite(clump, s); }); }

// Null means either that no clump chunk was found or that the read failed; tests that care which
// one also look at the error.
RpClump *Read(const Bytes &bytes)
{
    Reader r(bytes, rwID_CLUMP);
    return r.found() ? RpClumpReadFromStream(*r) : nullptr;
}

class Clumps : public WorldEngine {
protected:
    // Atomics 1..n, each on its own frame under the root; 1 and 2 share a geometry.
    RpClump *MakeClump(int atomics)
    {
        // The caller owns the returned clump and destroys it. Its list runs against the order of
        // adding, so three atomics list as 3, 2, 1.
        RpClump *clump = RpClumpCreate();
        RwFrame *root = RwFrameCreate();
        // Not the identity: a frame read back never carries the identity flag.
        const RwVector3 lift{0, 1, 0};
        RwFrameTranslate(root, &lift, rwCOMBINEREPLACE);
        RpClumpSetFrame(clump, root);
        RpMaterial *m = RpMaterialCreate();
        RpGeometry *shared = MakeGrid(1, rpGEOMETRYTEXTURED | rpGEOMETRYNORMALS, m);
        for (int i = 0; i < atomics; ++i) {
            RwFrame *f = RwFrameCreate();
            const RwVector3 at{(RwReal)i, 0, 0};
            RwFrameTranslate(f, &at, rwCOMBINEREPLACE);
            RwFrameAddChild(root, f);
            RpAtomic *a = RpAtomicCreate();
            // The number takes the high nibble of a byte, so it works for up to 15 atomics: the
            // 16th would give 0x100, which the cast cuts to 0.
            a->object.object.flags = (RwUInt8)(0x10 * (i + 1) | rpATOMICRENDER);
            RpGeometry *g = i < 2 ? shared : MakeGrid(2, rpGEOMETRYPRELIT, m);
            RpAtomicSetGeometry(a, g, 0);
            // The atomic holds its own reference, so giving up the creator's leaves a geometry of
            // its own with a count of 1. The shared one has to wait until after the loop, since
            // the second atomic still needs it.
            if (g != shared) RpGeometryDestroy(g);
            RpAtomicSetFrame(a, f);
            RpClumpAddAtomic(clump, a);
        }
        RpGeometryDestroy(shared);
        RpMaterialDestroy(m);
        return clump;
    }
};

TEST_F(Clumps, ClumpChunkReadsAtomicsInReverseAndRewritesByteForByte)
{
    RpClump *clump = MakeClump(3);
    EXPECT_EQ(Order(clump), (std::vector<int>{3, 2, 1}));
    const Bytes first = Write(clump);
    // RpClumpStreamGetSize leaves out the clump's chunk header, hence the extra 12 bytes.
    EXPECT_EQ(first.size(), 12 + RpClumpStreamGetSize(clump));
    RpClumpDestroy(clump);

    RpClump *once = Read(first);
    ASSERT_NE(once, nullptr);
    EXPECT_EQ(Order(once), (std::vector<int>{1, 2, 3}));
    const std::vector<RpAtomic *> atomics = Atomics(once);
    EXPECT_EQ(atomics[0]->geometry, atomics[1]->geometry);
    // Exactly the two atomics hold the geometry: whatever references the reader took while
    // resolving indices must have been given up by now.
    EXPECT_EQ(atomics[0]->geometry->refCount, 2);
    EXPECT_EQ(RpAtomicGetFrame(atomics[2])->object.parent, RpClumpGetFrame(once));
    // A read lists the atomics (and sibling frames) in reverse, so the second
    // rewrite is the first one again.
    RpClump *twice = Read(Write(once));
    ASSERT_NE(twice, nullptr);
    EXPECT_EQ(Write(twice), first);
    RpClumpDestroy(once);
    RpClumpDestroy(twice);

    // With one atomic and one child frame there is nothing to reverse, so a single round trip
    // already gives the same bytes.
    RpClump *single = MakeClump(1);
    const Bytes one = Write(single);
    RpClumpDestroy(single);
    single = Read(one);
    ASSERT_NE(single, nullptr);
    EXPECT_EQ(Write(single), one);
    RpClumpDestroy(single);
}

// A clump of version 0x303: one atomic whose geometry follows it inline.
Bytes OldClump(RpGeometry *g)
{
    RwFrame *frame = RwFrameCreate();
    RwFrameList frames;
    RwFrameListInitialize(&frames, frame);
    const Bytes frameList = Written([&](RwStream *s) { RwFrameListStreamWrite(&frames, s); });
    // This releases the list but not the frame in it, which is destroyed separately.
    RwFrameListDeinitialize(&frames);
    RwFrameDestroy(frame);
    const Bytes geometry = Written([&](RwStream *s) { RpGeometryStreamWrite(g, s); });
    Bytes atomic;
    // The length covers the struct (12-byte header and 12-byte body), the inline geometry chunk
    // and the 12-byte header of an empty extension.
    PutHeader(atomic, rwID_ATOMIC, 24 + (RwUInt32)geometry.size() + 12);
    // The old version is stamped on the struct headers alone; the enclosing chunk headers, the
    // frame list and the geometry are written with the default one.
    PutHeader(atomic, rwID_STRUCT, 12, 0x303);
    // The body starts with frame index 0, followed directly by the flags. In a current atomic the
    // geometry index stands in that second word.
    Put32(atomic, 0);
    Put32(atomic, rpATOMICRENDER);
    Put32(atomic, 0);
    atomic.insert(atomic.end(), geometry.begin(), geometry.end());
    PutHeader(atomic, rwID_EXTENSION, 0);
    Bytes b;
    // Here 16 is the struct's 12-byte header plus its one word, the atomic count; the last 12 are
    // again an empty extension's header.
    PutHeader(b, rwID_CLUMP, 16 + (RwUInt32)(frameList.size() + atomic.size()) + 12);
    PutHeader(b, rwID_STRUCT, 4, 0x303);
    Put32(b, 1);
    b.insert(b.end(), frameList.begin(), frameList.end());
    b.insert(b.end(), atomic.begin(), atomic.end());
    PutHeader(b, rwID_EXTENSION, 0);
    return b;
}

TEST_F(Clumps, OldClumpsCarryTheirGeometriesInline)
{
    RpMaterial *m = RpMaterialCreate();
    RpGeometry *g = MakeGrid(2, rpGEOMETRYNORMALS, m);
    RpMaterialDestroy(m);
    RpClump *clump = Read(OldClump(g));
    RpGeometryDestroy(g);
    ASSERT_NE(clump, nullptr);
    const std::vector<RpAtomic *> atomics = Atomics(clump);
    ASSERT_EQ(atomics.size(), 1u);
    // A grid of 2 by 2 squares, two triangles to a square, gives 8.
    EXPECT_EQ(atomics[0]->geometry->numTriangles, 8);
    EXPECT_EQ(atomics[0]->geometry->refCount, 1);
    // Frame index 0 is the root of the one-frame list, so the atomic and the clump share a frame.
    EXPECT_EQ(RpAtomicGetFrame(atomics[0]), RpClumpGetFrame(clump));
    RpClumpDestroy(clump);
}

TEST_F(Clumps, BadClumpsAreRefusedWithoutLeaks)
{
    RpClump *clump = MakeClump(2);
    const Bytes good = Write(clump);
    RpClumpDestroy(clump);
    // The atomic structs (after the geometry list) carry frame and geometry indices.
    const size_t atomic = FindHeader(good, rwID_ATOMIC);
    ASSERT_NE(atomic, SIZE_MAX);
    const size_t frameList = FindHeader(good, rwID_FRAMELIST);
    // Offsets skip a 12-byte chunk header and a 12-byte struct header, so 24 is the first body
    // word. In the frame list that word is the frame count, and frames of 56 bytes follow with the
    // parent index at 48. Thus 28 + 56 + 48 is the second frame's parent, and -1 there makes it
    // another root. The clump has frames 0 to 2 and one geometry, so indices 7 and 5 lie outside.
    const struct {
        const char *what;
        size_t at;
        RwUInt32 value;
    } cases[] = {
        {"negative atomic count", 24, 0xFFFFFFFFu},
        {"more atomics than the stream holds", 24, 1000},
        {"frame index past the list", atomic + 24, 7},
        {"negative frame index", atomic + 24, 0xFFFFFFFFu},
        {"geometry index past the list", atomic + 28, 5},
        {"an empty frame list", frameList + 24, 0},
        {"a second root frame", frameList + 28 + 56 + 48, 0xFFFFFFFFu},
    };
    for (const auto &c : cases) {
        Bytes b = good;
        Set32(b, c.at, c.value);
        EXPECT_EQ(Read(b), nullptr) << c.what;
        EXPECT_NE(TakeError().errorCode, E_RW_NOERROR) << c.what;
    }
    Bytes cut = good;
    cut.resize(cut.size() / 2);
    EXPECT_EQ(Read(cut), nullptr);
}

TEST_F(Clumps, AStandaloneAtomicWithoutFramesKeepsNoFrame)
{
    RpAtomic *a = RpAtomicCreate();
    RpMaterial *m = RpMaterialCreate();
    RpGeometry *g = MakeGrid(1, 0, m);
    RpMaterialDestroy(m);
    RpAtomicSetGeometry(a, g, 0);
    RpGeometryDestroy(g);
    Bytes bytes = Written([&](RwStream *s) { RpAtomicStreamWrite(a, s); });
    RpAtomicDestroy(a);
    Set32(bytes, 24, 3); // names frame 3 of an empty list
    Reader r(bytes);
    RpAtomic *read = RpAtomicStreamRead(*r);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(RpAtomicGetFrame(read), nullptr);
    EXPECT_EQ(read->geometry->refCount, 1);
    RpAtomicDestroy(read);
}

TEST_F(Clumps, ClonesShareGeometriesCopyFramesAndReverseTheOrder)
{
    RpClump *clump = MakeClump(3);
    RpClump *clone = RpClumpClone(clump);
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(Order(clone), (std::vector<int>{1, 2, 3}));
    const std::vector<RpAtomic *> a = Atomics(clump), b = Atomics(clone);
    // The lists run 3, 2, 1 and 1, 2, 3, so b[2] and a[0] are both atomic 3.
    EXPECT_EQ(b[2]->geometry, a[0]->geometry);
    EXPECT_NE(RpAtomicGetFrame(b[2]), RpAtomicGetFrame(a[0]));
    EXPECT_EQ(RpAtomicGetFrame(b[2])->root, RpClumpGetFrame(clone));
    EXPECT_EQ(RpAtomicGetFrame(a[0])->root, RpClumpGetFrame(clump));
    EXPECT_EQ(a[1]->geometry->refCount, 4); // two atomics in each clump
    RpClumpDestroy(clone);
    EXPECT_EQ(a[1]->geometry->refCount, 2);

    // An atomic that has no frame makes the whole clone fail, although the other three could be
    // copied.
    RpAtomic *loose = RpAtomicCreate();
    RpClumpAddAtomic(clump, loose);
    EXPECT_EQ(RpClumpClone(clump), nullptr);
    EXPECT_EQ(TakeError().errorCode, E_RP_WORLD_ATOMICNOFRAME);
    RpClumpDestroy(clump);
}

TEST_F(Clumps, SettingAGeometryFollowsItsSphereUnlessAskedNotTo)
{
    RpAtomic *a = RpAtomicCreate();
    RpGeometry *g1 = MakeGrid(1, 0, nullptr, 2.0f), *g2 = MakeGrid(1, 0, nullptr, 8.0f);
    RpAtomicSetGeometry(a, g1, 0);
    const RwReal r1 = a->boundingSphere.radius;
    // A radius no geometry here would give, so a recomputed sphere shows at once.
    a->boundingSphere.radius = 99.0f;
    RpAtomicSetGeometry(a, g1, 0); // the same geometry: nothing changes
    EXPECT_EQ(a->boundingSphere.radius, 99.0f);
    // One reference is the test's and one the atomic's; setting the same geometry again must not
    // add a third.
    EXPECT_EQ(g1->refCount, 2);
    // The last argument of 1 keeps the atomic's sphere, while the reference still moves from g1 to
    // g2.
    RpAtomicSetGeometry(a, g2, 1);
    EXPECT_EQ(a->boundingSphere.radius, 99.0f);
    EXPECT_EQ(g1->refCount, 1);
    RpAtomicSetGeometry(a, g1, 0);
    EXPECT_EQ(a->boundingSphere.radius, r1);
    RpAtomicDestroy(a);
    EXPECT_EQ(g1->refCount, 1);
    RpGeometryDestroy(g1);
    RpGeometryDestroy(g2);
}

TEST_F(Clumps, BoundingSpheresFollowMorphingAndScaling)
{
    RpGeometry *g = RpGeometryCreate(2, 0, 0);
    RpGeometryAddMorphTarget(g);
    g->morphTarget[0].boundingSphere = RwSphere{{0, 0, 0}, 1.0f};
    g->morphTarget[1].boundingSphere = RwSphere{{4, 0, 0}, 3.0f};
    RpAtomic *a = RpAtomicCreate();
    RpAtomicSetGeometry(a, g, 0);
    RpGeometryDestroy(g);
    a->interpolator.startMorphTarget = 0;
    a->interpolator.endMorphTarget = 1;
    a->interpolator.position = 0.5f;
    // Halfway between the targets the centre goes from 0 and 4 to x = 2, and the radius from 1 and
    // 3 to 2.
    RpAtomicUpdateBoundingSphere(a);
    EXPECT_FLOAT_EQ(a->boundingSphere.center.x, 2.0f);
    EXPECT_FLOAT_EQ(a->boundingSphere.radius, 2.0f);
    a->interpolator.endMorphTarget = 5; // out of range: target 0
    RpAtomicUpdateBoundingSphere(a);
    EXPECT_FLOAT_EQ(a->boundingSphere.radius, 1.0f);

    RwFrame *f = RwFrameCreate();
    const RwVector3 scale{1, 2, 1}, move{0, 0, 5};
    RwFrameScale(f, &scale, rwCOMBINEREPLACE);
    RwFrameTranslate(f, &move, rwCOMBINEPOSTCONCAT);
    RpAtomicSetFrame(a, f);
    // The radius of 1 grows by the largest of the three scales, to 2, so the sphere still encloses
    // the unevenly stretched atomic.
    const RwSphere *w = RpAtomicGetWorldBoundingSphere(a);
    EXPECT_FLOAT_EQ(w->radius, 2.0f);
    EXPECT_FLOAT_EQ(w->center.z, 5.0f);
    RpAtomicDestroy(a);
    // Destroying the atomic leaves its frame alive, so the frame needs its own call.
    RwFrameDestroy(f);
}

TEST_F(Clumps, RenderingSkipsAtomicsWithoutTheRenderFlag)
{
    RpClump *clump = MakeClump(3);
    // Static because a lambda without captures cannot reach a local; it is zeroed by hand since it
    // would keep its value if the test ran again in the same process.
    static int rendered;
    rendered = 0;
    for (RpAtomic *a : Atomics(clump)) a->renderCallBack = [](RpAtomic *x) {
        ++rendered;
        return x;
    };
    Atomics(clump)[1]->object.object.flags &= (RwUInt8)~rpATOMICRENDER;
    RpClumpRender(clump);
    EXPECT_EQ(rendered, 2);
    RpClumpDestroy(clump);
}

}  // namespace
