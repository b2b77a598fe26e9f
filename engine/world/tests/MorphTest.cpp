// Morph segments: walks through segment tables as the clock advances, the
// interpolation record they leave, selection and geometry changes, tables
// that add up to no time, and the table's stream form.
#include <cmath>

#include "WorldPluginsFixture.h"

namespace {

using namespace wt;

// Advances an atomic's morph clock through its geometry's segment table and checks where the walk
// stands and the interpolation record it leaves. The table, with its links and its end-of-segment
// callback, belongs to the geometry, while the current segment and the clock belong to the atomic;
// hence the tests that swap geometries, remake tables and clone atomics. MorphStream wraps such an
// atomic in a clump and checks the table's bytes, their way back, and altered records.
class Morph : public WorldPluginsEngine {
protected:
    // A geometry of `targets` morph targets on a new atomic.
    RpAtomic *MakeAtomic(RwInt32 targets)
    {
        RpGeometry *g = MakeGrid(1, rpGEOMETRYPOSITIONS);
        // The grid comes with target 0, so one fewer is added.
        RpGeometryAddMorphTargets(g, targets - 1);
        for (RwInt32 t = 1; t < targets; ++t)
            for (RwInt32 v = 0; v < g->numVertices; ++v)
                g->morphTarget[t].verts[v] = RwVector3{(RwReal)t, (RwReal)v, 0};
        RpAtomic *atomic = RpAtomicCreate();
        RpAtomicSetGeometry(atomic, g, 0);
        // The atomic holds its own reference, so dropping the maker's leaves the geometry to be
        // released with the atomic.
        RpGeometryDestroy(g);
        return atomic;
    }
};

// The game's table for a prop of n targets: n - 1 blends over `total`
// seconds and a closing one of 0.0001 s back to target 0.
void GameTable(RpGeometry *g, RwReal total)
{
    const RwInt32 n = g->numMorphTargets;
    ASSERT_NE(RpMorphGeometryCreateSegments(g, n), nullptr);
    // With four targets and a total of 3 the blends 0 to 1, 1 to 2 and 2 to 3 take one second
    // each. No link is set here: each segment leads on to the following one, and the last back to
    // segment 0.
    for (RwInt32 i = 0; i < n - 1; ++i)
        RpMorphGeometrySetSegment(g, i, (RwUInt16)i, (RwUInt16)(i + 1), total / (RwReal)(n - 1));
    RpMorphGeometrySetSegment(g, n - 1, (RwUInt16)(n - 1), 0, 0.0001f);
}

void ExpectInterpolation(const RpAtomic *a, RwInt32 start, RwInt32 end, RwReal duration, RwReal position)
{
    const RpMorphInterpolation &i = a->interpolator;
    EXPECT_EQ(i.flags & 3u, 3u);
    EXPECT_EQ(i.startMorphTarget, start);
    EXPECT_EQ(i.endMorphTarget, end);
    EXPECT_FLOAT_EQ(i.time, duration);
    EXPECT_FLOAT_EQ(i.recipTime, 1.0f / duration);
    // The position is what remains after durations are subtracted from the clock, so it gets an
    // absolute tolerance for the rounding; it is in seconds, not a fraction of the segment.
    EXPECT_NEAR(i.position, position, 1e-5f);
}

TEST_F(Morph, AdvancesWalkTheGameTableSegmentBySegment)
{
    // The table lasts 3.0001 s: three blends of one second and the closing 0.0001. An advance of
    // 3.5 thus leaves 0.4999 in segment 0, and 1.0 + 6.25 = 7.25 less two rounds of 3.0001 leaves
    // 1.2498, which is 0.2498 into segment 1.
    const struct {
        std::vector<RwReal> advances;
        RwInt32 segment;
        RwReal position;
    } cases[] = {
        {{0.5f}, 0, 0.5f},
        {{2.5f}, 2, 0.5f},           // two segments passed: clock 1.5, then 0.5
        {{0.5f, 0.5f, 0.75f}, 1, 0.75f},
        {{3.00005f}, 3, 0.00005f},   // inside the closing segment
        {{3.5f}, 0, 0.4999f},        // the closing segment passed within the same advance
        {{1.0f, 6.25f}, 1, 0.2498f}, // twice round the loop
    };
    for (const auto &c : cases) {
        // Each case starts from a new atomic, because the clock and the segment carry over from
        // one advance to the next.
        RpAtomic *atomic = MakeAtomic(4);
        GameTable(atomic->geometry, 3.0f);
        for (RwReal s : c.advances) ASSERT_EQ(RpMorphAtomicAdvanceTime(atomic, s), atomic);
        EXPECT_EQ(RpMorphAtomicGetSegmentIndex(atomic), c.segment) << c.advances.size() << " " << c.advances.back();
        const RpMorphSegment *seg = RpMorphGeometryGetSegment(atomic->geometry, c.segment);
        ExpectInterpolation(atomic, seg->startMorphTarget, seg->endMorphTarget, seg->duration, c.position);
        RpAtomicDestroy(atomic);
    }
}

TEST_F(Morph, SelectionKeepsTheClockAndANewGeometryRestartsItsTable)
{
    RpAtomic *atomic = MakeAtomic(3);
    GameTable(atomic->geometry, 2.0f);
    RpMorphAtomicAdvanceTime(atomic, 0.25f);
    // Selecting puts 0 in the interpolation record but leaves the clock at 0.25, so the advance by
    // 0.5 below arrives at 0.75 and not at 0.5.
    ASSERT_EQ(RpMorphAtomicSelectSegment(atomic, 1), atomic);
    ExpectInterpolation(atomic, 1, 2, 1.0f, 0.0f);
    RpMorphAtomicAdvanceTime(atomic, 0.5f);
    EXPECT_EQ(RpMorphAtomicGetSegmentIndex(atomic), 1);
    EXPECT_NEAR(atomic->interpolator.position, 0.75f, 1e-6f);

    // Another geometry: its first segment, the clock going on.
    RpAtomic *other = MakeAtomic(2);
    ASSERT_NE(RpMorphGeometryCreateSegments(other->geometry, 1), nullptr);
    RpMorphGeometrySetSegment(other->geometry, 0, 1, 0, 4.0f);
    RpAtomicSetGeometry(atomic, other->geometry, 0);
    // The new geometry's table is not entered until the next advance, so until then there is no
    // current segment.
    EXPECT_EQ(RpMorphAtomicGetSegmentIndex(atomic), -1);
    RpMorphAtomicAdvanceTime(atomic, 0.5f);
    EXPECT_EQ(RpMorphAtomicGetSegmentIndex(atomic), 0);
    // The clock stood at 0.75 under the old geometry; 0.5 more makes 1.25, well inside the 4
    // seconds of the new segment.
    ExpectInterpolation(atomic, 1, 0, 4.0f, 1.25f);

    // A table made anew under the atomic: the walk restarts in the new one.
    ASSERT_NE(RpMorphGeometryCreateSegments(other->geometry, 2), nullptr);
    RpMorphGeometrySetSegment(other->geometry, 0, 0, 1, 1.0f);
    RpMorphGeometrySetSegment(other->geometry, 1, 1, 0, 1.0f);
    // An advance by nothing still enters the new table: the clock of 1.25 uses up segment 0 and
    // leaves 0.25 in segment 1.
    RpMorphAtomicAdvanceTime(atomic, 0.0f);
    EXPECT_EQ(RpMorphAtomicGetSegmentIndex(atomic), 1);
    EXPECT_NEAR(atomic->interpolator.position, 0.25f, 1e-6f);

    // Sets the clock within the current segment; the walk stays in segment 1, from target 1 to 0.
    ASSERT_EQ(RpMorphAtomicSetTime(atomic, 0.125f), atomic);
    ExpectInterpolation(atomic, 1, 0, 1.0f, 0.125f);
    // Both atomics share this geometry by now, and the reference held by `atomic` keeps it until
    // the last line.
    RpAtomicDestroy(other);
    RpAtomicDestroy(atomic);
}

TEST_F(Morph, TablesThatTakeNoTimeEndTheAdvance)
{
    RpAtomic *atomic = MakeAtomic(2);
    RpGeometry *g = atomic->geometry;
    ASSERT_NE(RpMorphGeometryCreateSegments(g, 2), nullptr);
    RpMorphGeometrySetSegment(g, 0, 0, 1, 0.0f);
    RpMorphGeometrySetSegment(g, 1, 1, 0, 0.0f);
    // The two segments link to each other and neither uses up any of the second, so a walk that
    // just subtracted durations would never finish.
    ASSERT_EQ(RpMorphAtomicAdvanceTime(atomic, 1.0f), atomic);
    EXPECT_EQ(atomic->interpolator.position, 0.0f);
    // Segments made but never set link nowhere: the walk stops at the first.
    ASSERT_NE(RpMorphGeometryCreateSegments(g, 3), nullptr);
    EXPECT_EQ(RpMorphAtomicAdvanceTime(atomic, 1.0f), atomic);
    EXPECT_EQ(RpMorphAtomicGetSegmentIndex(atomic), -1);
    RpAtomicDestroy(atomic);
}

// The callback receives no user data, so the count is kept outside the test, which sets it to 0
// before use.
int gSteps = 0;
RwReal StepOnce(RpAtomic *atomic, RwReal clock)
{
    ++gSteps;
    // The default callback does the real step to the next segment; its result, the clock that
    // remains, has to be passed on for the walk to continue from it.
    return RpMorphGeometryDefaultCallBack(atomic, clock);
}

TEST_F(Morph, TheEndOfSegmentCallBackMovesTheWalk)
{
    RpAtomic *atomic = MakeAtomic(3);
    GameTable(atomic->geometry, 2.0f);
    EXPECT_EQ(RpMorphGeometryGetCallBack(atomic->geometry), RpMorphGeometryDefaultCallBack);
    RpMorphGeometrySetCallBack(atomic->geometry, StepOnce);
    gSteps = 0;
    RpMorphAtomicAdvanceTime(atomic, 2.5f);
    // The ends passed are those of the two one-second blends and the closing segment, which leaves
    // 0.4999 in segment 0.
    EXPECT_EQ(gSteps, 3);
    EXPECT_EQ(RpMorphAtomicGetSegmentIndex(atomic), 0);
    ASSERT_EQ(RpMorphGeometrySetNextSegment(atomic->geometry, 0, 0), atomic->geometry);
    // The clock goes from 0.4999 to 3.4999, past three ends of the one-second segment, and each
    // leads back to segment 0.
    RpMorphAtomicAdvanceTime(atomic, 3.0f); // segment 0 now loops on itself
    EXPECT_EQ(RpMorphAtomicGetSegmentIndex(atomic), 0);
    RpAtomicDestroy(atomic);
}

TEST_F(Morph, IndicesOutsideTheTableAndAtomicsWithoutGeometryAreRefused)
{
    RpAtomic *atomic = MakeAtomic(2);
    RpGeometry *g = atomic->geometry;
    ASSERT_NE(RpMorphGeometryCreateSegments(g, 2), nullptr);
    EXPECT_EQ(RpMorphGeometryGetSegment(g, -1), nullptr);
    EXPECT_EQ(RpMorphGeometryGetSegment(g, 2), nullptr);
    EXPECT_EQ(RpMorphGeometrySetNextSegment(g, 0, 2), nullptr);
    EXPECT_EQ(RpMorphAtomicSelectSegment(atomic, 2), nullptr);
    RpMorphGeometrySetSegment(g, 0, 0, 2, 1.0f); // target 2 does not exist
    // The refused call must leave the segment as it was made, with no link.
    EXPECT_EQ(RpMorphGeometryGetSegment(g, 0)->next, nullptr);
    TakeError();

    RpAtomic *bare = RpAtomicCreate();
    EXPECT_EQ(RpMorphAtomicAdvanceTime(bare, 1.0f), nullptr);
    // Taking the error here means that the one checked further down comes from the calls in
    // between.
    EXPECT_EQ(TakeError().pluginID, (RwUInt32)rwID_MORPHPLUGIN);
    EXPECT_EQ(RpMorphAtomicSelectSegment(bare, 0), nullptr);
    EXPECT_EQ(RpMorphAtomicSetTime(bare, 0.0f), nullptr);
    EXPECT_EQ(RpMorphAtomicGetSegment(bare, 0), nullptr);
    EXPECT_EQ(RpMorphAtomicGetSegmentIndex(bare), -1);
    const RwError e = TakeError();
    EXPECT_EQ(e.pluginID, (RwUInt32)rwID_MORPHPLUGIN);
    EXPECT_EQ(e.errorCode, E_RP_MORPH_NOGEOMETRY);
    RpAtomicDestroy(bare);
    RpAtomicDestroy(atomic);
}

TEST_F(Morph, AClonedAtomicGoesOnFromTheSameSegmentAndClock)
{
    RpAtomic *atomic = MakeAtomic(3);
    GameTable(atomic->geometry, 2.0f);
    // One second goes to segment 0, which leaves the clock at 0.5 in segment 1; the clone's 0.25
    // brings it to 0.75.
    RpMorphAtomicAdvanceTime(atomic, 1.5f);
    RpAtomic *clone = RpAtomicClone(atomic);
    EXPECT_EQ(RpMorphAtomicGetSegmentIndex(clone), 1);
    RpMorphAtomicAdvanceTime(clone, 0.25f);
    ExpectInterpolation(clone, 1, 2, 1.0f, 0.75f);
    RpAtomicDestroy(clone);
    RpAtomicDestroy(atomic);
}

// A clump of one atomic whose geometry has four targets and a table with
// its own links; the morph sub-chunk's body offset in the written bytes.
class MorphStream : public Morph {
protected:
    void SetUp() override
    {
        Morph::SetUp();
        clump = RpClumpCreate();
        RwFrame *frame = RwFrameCreate();
        const RwVector3 step{0, 0, 5}; // an identity matrix's private flag does not survive the frame list
        RwFrameTranslate(frame, &step, rwCOMBINEREPLACE);
        RpClumpSetFrame(clump, frame);
        RpAtomic *atomic = MakeAtomic(4);
        RpAtomicSetFrame(atomic, frame);
        RpClumpAddAtomic(clump, atomic);
        // Borrowed: the clump's atomic keeps the geometry alive until TearDown destroys the clump.
        geometry = atomic->geometry;
        GameTable(geometry, 3.0f);
        // The closing segment leads to 1 in place of 0, so a reader that rebuilt the default links
        // without using the stored ones would be noticed.
        RpMorphGeometrySetNextSegment(geometry, 3, 1);
        bytes = Written([&](RwStream *s) { RpClumpStreamWrite(clump, s); });
        // The 12 added step over the chunk's header, whose size word is then at body - 8.
        body = FindHeader(bytes, rwID_MORPHPLUGIN) + 12;
    }
    void TearDown() override
    {
        RpClumpDestroy(clump);
        Morph::TearDown();
    }
    RpClump *Read(const Bytes &b)
    {
        // A failed read gives null; otherwise the caller has to destroy the clump.
        Reader reader(b, rwID_CLUMP);
        return RpClumpReadFromStream(*reader);
    }
    RpClump *clump = nullptr;
    RpGeometry *geometry = nullptr;
    Bytes bytes;
    size_t body = 0;
};

TEST_F(MorphStream, TablesReadBackAndRewriteByteForByte)
{
    // A 4-byte count and four records of 20 bytes make 84.
    EXPECT_EQ(Get32(bytes, body - 8), 4u * 20 + 4);
    EXPECT_EQ(Get32(bytes, body), 4u);
    // A record holds its start target at 4, its end target at 8 and the index of its next segment
    // at 16; 3 * 20 passes over the first three records.
    EXPECT_EQ(Get32(bytes, body + 4 + 3 * 20 + 16), 1u); // the last segment's next
    RpClump *read = Read(bytes);
    ASSERT_NE(read, nullptr);
    RpAtomic *atomic = nullptr;
    RpClumpForEachAtomic(
        read,
        [](RpAtomic *a, void *data) -> RpAtomic * {
            *(RpAtomic **)data = a;
            // Returning the atomic lets the iteration go on. The clump has just one, so the
            // pointer stored is that one.
            return a;
        },
        &atomic);
    for (RwInt32 i = 0; i < 4; ++i) {
        const RpMorphSegment *want = RpMorphGeometryGetSegment(geometry, i);
        const RpMorphSegment *got = RpMorphGeometryGetSegment(atomic->geometry, i);
        ASSERT_NE(got, nullptr);
        EXPECT_EQ(got->startMorphTarget, want->startMorphTarget);
        EXPECT_EQ(got->endMorphTarget, want->endMorphTarget);
        EXPECT_EQ(got->duration, want->duration);
        // Links are pointers into each geometry's own table, so they are compared as distances
        // from segment 0.
        EXPECT_EQ(got->next - RpMorphGeometryGetSegment(atomic->geometry, 0),
                  want->next - RpMorphGeometryGetSegment(geometry, 0));
    }
    EXPECT_EQ(Written([&](RwStream *s) { RpClumpStreamWrite(read, s); }), bytes);
    RpClumpDestroy(read);

    // Without segments the sub-chunk holds a count of 0.
    RpMorphGeometryCreateSegments(geometry, 0);
    const Bytes empty = Written([&](RwStream *s) { RpGeometryStreamWrite(geometry, s); });
    EXPECT_EQ(SubChunkBody(empty, rwID_MORPHPLUGIN), (Bytes{0, 0, 0, 0}));
}

TEST_F(MorphStream, RecordsNamingMissingTargetsOrSegmentsFailTheRead)
{
    // Targets and segments both run from 0 to 3, so 4 is the first bad value for either. A count
    // of 5 needs 104 bytes where the sub-chunk has 84.
    const struct {
        const char *what;
        size_t at;
        RwUInt32 value;
    } cases[] = {
        {"start target beyond the geometry's", body + 4 + 4, 4},
        {"negative end target", body + 4 + 20 + 8, 0xFFFFFFFFu},
        {"next at the count", body + 4 + 2 * 20 + 16, 4},
        {"count beyond the sub-chunk", body, 5},
    };
    for (const auto &c : cases) {
        Bytes b = bytes;
        Set32(b, c.at, c.value);
        EXPECT_EQ(Read(b), nullptr) << c.what;
    }
    TakeError();
    // A count below 1 reads no table; the rest of the sub-chunk is passed over.
    Bytes none = bytes;
    // As a signed count this is -1: the clump must still load, unlike in the cases above, and its
    // geometry has no segment 0.
    Set32(none, body, 0xFFFFFFFFu);
    RpClump *read = Read(none);
    ASSERT_NE(read, nullptr);
    RpClumpForEachAtomic(
        read,
        [](RpAtomic *a, void *) -> RpAtomic * {
            EXPECT_EQ(RpMorphGeometryGetSegment(a->geometry, 0), nullptr);
            return a;
        },
        nullptr);
    RpClumpDestroy(read);
}

}  // namespace
