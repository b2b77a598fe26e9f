// Level-of-detail atomics: the default choice by distance along the camera's
// view, the render callback that switches geometry, records made by setters,
// clones and destruction with their references, and the atomic's stream form.
#include <cmath>

#include "WorldPluginsFixture.h"

namespace {

using namespace wt;

// Tests how an atomic picks, shows, shares and stores one of ten geometry levels. The fixture
// keeps one reference to each of four grids of different size, and its tests attach them to
// atomics made by MakeAtomic. CountDraw stands in for the ordinary render callback and Choose for
// the level choice, so a test sets gChoice, renders and reads gDraws. LODStream builds on the same
// fixture, writes a clump to bytes once, and its tests read those bytes back whole or with one
// word changed. An atomic's render callback has to be set before its first level is, since that
// call puts the level-switching callback in its place.
class LODAtomic : public WorldPluginsEngine {
protected:
    void SetUp() override
    {
        WorldPluginsEngine::SetUp();
        camera = RwCameraCreate();
        cameraFrame = RwFrameCreate();
        RwObjectSetFrame(&camera->object, cameraFrame);
        // Grid sizes run from 4 down to 1, so a vertex count is enough to tell the levels apart
        // after a read.
        for (RwInt32 i = 0; i < 4; ++i) levels[i] = MakeGrid(4 - i, rpGEOMETRYPOSITIONS);
    }
    void TearDown() override
    {
        // One test makes this camera the current one, and the global must not outlive it.
        RWSRCGLOBAL(curCamera) = nullptr;
        for (RpGeometry *g : levels) RpGeometryDestroy(g);
        RwCameraDestroy(camera);
        RwFrameDestroy(cameraFrame);
        WorldPluginsEngine::TearDown();
    }
    // An atomic on a frame of its own at `position`, showing level 0.
    RpAtomic *MakeAtomic(RwVector3 position)
    {
        RpAtomic *atomic = RpAtomicCreate();
        RwFrame *frame = RwFrameCreate();
        RwFrameTranslate(frame, &position, rwCOMBINEREPLACE);
        RpAtomicSetFrame(atomic, frame);
        RpAtomicSetGeometry(atomic, levels[0], 0);
        return atomic;
    }
    void Destroy(RpAtomic *atomic)
    {
        // The frame is fetched first, since it can't be asked for once the atomic is gone, and
        // destroying the atomic leaves the frame to its maker.
        RwFrame *frame = RpAtomicGetFrame(atomic);
        RpAtomicDestroy(atomic);
        RwFrameDestroy(frame);
    }
    RwCamera *camera = nullptr;
    RwFrame *cameraFrame = nullptr;
    RpGeometry *levels[4] = {};
};

int gDraws = 0;
RpAtomic *CountDraw(RpAtomic *atomic)
{
    ++gDraws;
    return atomic;
}

RwInt32 gChoice = 0;
RwInt32 Choose(RpAtomic *) { return gChoice; }

TEST_F(LODAtomic, TheDefaultChoiceFollowsTheDistanceAlongTheView)
{
    // The camera at (0, 0, -10), turned a quarter round y; atomics placed
    // along its view and beside it (along y).
    const RwVector3 up{0, 1, 0}, back{0, 0, -10};
    RwFrameRotate(cameraFrame, &up, 90.0f, rwCOMBINEREPLACE);
    // Applied after the rotation, so the camera stands at (0, 0, -10) in the world and isn't moved
    // along its turned axes.
    RwFrameTranslate(cameraFrame, &back, rwCOMBINEPOSTCONCAT);
    RWSRCGLOBAL(curCamera) = camera;
    const RwVector3 view = RwFrameGetWorldMatrix(cameraFrame)->at;
    // Either sign will do: the atomics are placed along the view vector itself, so the cases don't
    // depend on which way the quarter turn goes.
    ASSERT_NEAR(std::fabs(view.x), 1.0f, 1e-5f);
    // The range is cut into ten equal bands. At range 100, 35 ahead gives 35 * 10 / 100 = 3.5, so
    // level 3, and 150 is held at 9. Anything behind the camera gets 0, and aside doesn't count:
    // 9.99 ahead and 50 aside is still level 0.
    const struct {
        RwReal range; // 0: no range set
        RwReal ahead, aside;
        RwInt32 lod;
    } cases[] = {
        {100, 35, 0, 3},  {100, 150, 0, 9},  {100, -20, 0, 0}, {100, 9.99f, 50, 0},
        {100, 99.9f, 0, 9}, {50, 25, 3, 5}, {-1, 35, 0, 0},   {0, 35, 0, 9},
        {0, 0, 0, 0},
    };
    for (const auto &c : cases) {
        // The view has no y part, so aside changes only the distance from the view line and leaves
        // the distance along it alone.
        RpAtomic *atomic = MakeAtomic(RwVector3{c.ahead * view.x, c.aside, -10 + c.ahead * view.z});
        // A row with -1 never sets a range; storing a level gives the atomic its record instead,
        // and the choice is then 0 at any distance shown.
        if (c.range != -1)
            RpLODAtomicSetRange(atomic, c.range);
        else
            RpLODAtomicSetGeometry(atomic, 1, levels[1]);
        EXPECT_EQ(RpLODAtomicDefaultSelectLOD(atomic), c.lod) << c.range << " " << c.ahead;
        Destroy(atomic);
    }
}

TEST_F(LODAtomic, RenderingSwitchesToTheChosenLevelAndDrawsNothingForAnEmptyOne)
{
    RpAtomic *atomic = MakeAtomic(RwVector3{0, 0, 0});
    // Set before the first level, so that it is the callback kept for drawing and put back when
    // the switching is turned off.
    atomic->renderCallBack = CountDraw;
    ASSERT_EQ(RpLODAtomicSetGeometry(atomic, 2, levels[2]), atomic);
    EXPECT_EQ(RpLODAtomicGetGeometry(atomic, 0), levels[0]); // the atomic's own geometry became level 0
    EXPECT_EQ(atomic->renderCallBack, RpLODAtomicRenderCallBack);
    RpLODAtomicSetLODCallBack(atomic, Choose);
    gDraws = 0;
    // The steps build on each other: draws is a running total and a negative choice keeps the
    // level of the step before. A choice of 40 is held at 9, the last level, which is empty here.
    const struct {
        RwInt32 choice;
        RpGeometry *shown;
        int draws;
        RwInt32 current;
    } steps[] = {
        {-1, levels[0], 1, 0}, // nothing chosen yet: level 0
        {2, levels[2], 2, 2},
        {-5, levels[2], 3, 2}, // a negative choice keeps the level
        {1, nullptr, 3, 1},    // no geometry: nothing drawn
        {40, nullptr, 3, 9},
        {0, levels[0], 4, 0},
    };
    for (const auto &s : steps) {
        gChoice = s.choice;
        // Called through the atomic, as a renderer would, so the installed hook is tested too.
        atomic->renderCallBack(atomic);
        EXPECT_EQ(atomic->geometry, s.shown) << s.choice;
        EXPECT_EQ(gDraws, s.draws) << s.choice;
        EXPECT_EQ(RpLODAtomicGetCurrentLOD(atomic), s.current) << s.choice;
    }
    ASSERT_EQ(RpLODAtomicSetCurrentLOD(atomic, 2), atomic);
    EXPECT_EQ(atomic->geometry, levels[2]);
    EXPECT_EQ(atomic->renderCallBack, CountDraw); // unhooked
    // Levels run from 0 to 9. Setting one directly is refused outside that range, while a chosen
    // level is clamped.
    EXPECT_EQ(RpLODAtomicSetCurrentLOD(atomic, 10), nullptr);
    ASSERT_EQ(RpLODAtomicEnable(atomic), atomic);
    EXPECT_EQ(atomic->renderCallBack, RpLODAtomicRenderCallBack);
    ASSERT_EQ(RpLODAtomicDisable(atomic), atomic);
    EXPECT_EQ(atomic->renderCallBack, CountDraw);
    Destroy(atomic);
}

TEST_F(LODAtomic, RecordsHoldAReferenceOfEachLevelThroughClonesAndDestruction)
{
    RpAtomic *atomic = MakeAtomic(RwVector3{0, 0, 0});
    // With no record yet, both getters answer -1 and there is nothing to enable.
    EXPECT_EQ(RpLODAtomicGetRange(atomic), -1.0f);
    EXPECT_EQ(RpLODAtomicGetCurrentLOD(atomic), -1);
    EXPECT_EQ(RpLODAtomicEnable(atomic), nullptr);
    EXPECT_EQ(RpLODAtomicSetGeometry(atomic, 10, levels[1]), nullptr);
    RpLODAtomicSetGeometry(atomic, 3, levels[3]);
    EXPECT_EQ(levels[0]->refCount, 3); // the fixture, the atomic and level 0
    // One reference from the fixture and one from the record; the clone below adds a third.
    EXPECT_EQ(levels[3]->refCount, 2);
    RpAtomic *clone = RpAtomicClone(atomic);
    EXPECT_EQ(RpLODAtomicGetGeometry(clone, 3), levels[3]);
    EXPECT_EQ(levels[3]->refCount, 3);
    EXPECT_EQ(clone->renderCallBack, RpLODAtomicRenderCallBack);
    RpLODAtomicSetGeometry(atomic, 3, nullptr);
    // Clearing the level gives up only this atomic's reference, so the fixture's and the clone's
    // remain.
    EXPECT_EQ(levels[3]->refCount, 2);
    std::vector<RpGeometry *> walked;
    RpLODAtomicForEachLODGeometry(
        clone,
        [](RpGeometry *g, void *data) {
            ((std::vector<RpGeometry *> *)data)->push_back(g);
            // Returning the geometry keeps the walk going. Empty levels are passed over, so only 0
            // and 3 are seen, in that order.
            return g;
        },
        &walked);
    EXPECT_EQ(walked, (std::vector<RpGeometry *>{levels[0], levels[3]}));
    RpAtomicDestroy(clone);
    EXPECT_EQ(levels[3]->refCount, 1);
    Destroy(atomic);
    EXPECT_EQ(levels[0]->refCount, 1);
}

// A clump of one atomic showing level 2, with levels 0, 1 and 3 stored beside it.
class LODStream : public LODAtomic {
protected:
    void SetUp() override
    {
        LODAtomic::SetUp();
        clump = RpClumpCreate();
        RpAtomic *atomic = MakeAtomic(RwVector3{1, 2, 3});
        RpClumpSetFrame(clump, RpAtomicGetFrame(atomic));
        RpClumpAddAtomic(clump, atomic);
        for (RwInt32 i = 0; i < 4; ++i) RpLODAtomicSetGeometry(atomic, i, levels[i]);
        RpLODAtomicSetRange(atomic, 80.0f);
        // Setting the level directly takes the render hook off, so enabling has to come after it
        // for the clump to be written with switching on.
        RpLODAtomicSetCurrentLOD(atomic, 2);
        RpLODAtomicEnable(atomic);
        bytes = Written([&](RwStream *s) { RpClumpStreamWrite(clump, s); });
        record = FindHeader(bytes, rwID_LODATMPLUGIN) + 24; // past the sub-chunk's and the struct's headers
    }
    void TearDown() override
    {
        // The clump goes while the fixture still holds its own references to the levels.
        RpClumpDestroy(clump);
        LODAtomic::TearDown();
    }
    RpClump *Read(const Bytes &b)
    {
        Reader reader(b, rwID_CLUMP);
        return RpClumpReadFromStream(*reader);
    }
    static RpAtomic *First(RpClump *c)
    {
        RpAtomic *a = nullptr;
        RpClumpForEachAtomic(
            c,
            [](RpAtomic *atomic, void *data) -> RpAtomic * {
                *(RpAtomic **)data = atomic;
                // A null answer ends the walk, so the first atomic is the one kept.
                return nullptr;
            },
            &a);
        return a;
    }
    RpClump *clump = nullptr;
    Bytes bytes;
    // Offset of the record's first word. The type of the struct chunk lies 12 bytes before it and
    // the size 8 bytes before it.
    size_t record = 0;
};

TEST_F(LODStream, TheCurrentLevelIsTheAtomicsOwnGeometryAndTheOthersAreStored)
{
    EXPECT_EQ(Get32(bytes, record - 8), 64u);
    // Sixteen words make the 64 bytes. 0.125 is 10 / 80, the levels per unit of distance, and the
    // 2 after it is the current level. The last ten words mark which levels exist, here 0 to 3.
    const RwUInt32 want[16] = {1, 0, 0, 0x42A00000u /* 80 */, 0x3E000000u /* 0.125 */, 2, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0};
    for (int i = 0; i < 16; ++i) EXPECT_EQ(Get32(bytes, record + 4 * i), want[i]) << i;
    RpClump *read = Read(bytes);
    ASSERT_NE(read, nullptr);
    RpAtomic *atomic = First(read);
    EXPECT_EQ(RpLODAtomicGetCurrentLOD(atomic), 2);
    EXPECT_EQ(RpLODAtomicGetGeometry(atomic, 2), atomic->geometry);
    EXPECT_EQ(atomic->geometry->numVertices, levels[2]->numVertices);
    for (RwInt32 i : {0, 1, 3}) {
        const RpGeometry *g = RpLODAtomicGetGeometry(atomic, i);
        ASSERT_NE(g, nullptr) << i;
        EXPECT_EQ(g->numVertices, levels[i]->numVertices) << i;
        // The record that was read is the sole owner of these levels, so destroying the clump
        // frees them.
        EXPECT_EQ(g->refCount, 1) << i;
    }
    EXPECT_EQ(RpLODAtomicGetGeometry(atomic, 4), nullptr);
    EXPECT_EQ(RpLODAtomicGetRange(atomic), 80.0f);
    EXPECT_EQ(atomic->renderCallBack, RpLODAtomicRenderCallBack);
    // Writing the clump that was read gives the same bytes, so nothing in the record is lost or
    // reordered on the way.
    EXPECT_EQ(Written([&](RwStream *s) { RpClumpStreamWrite(read, s); }), bytes);
    RpClumpDestroy(read);
}

TEST_F(LODStream, BrokenRecordsFailTheRead)
{
    // Each case overwrites one word. The current level is word 5, at byte 20, and the presence
    // marks start at byte 24, so level 5's mark is 5 * 4 = 20 bytes further on.
    const struct {
        const char *what;
        size_t at;
        RwUInt32 value;
    } cases[] = {
        {"struct of 60 bytes", record - 8, 60},
        {"current level 10", record + 20, 10},
        {"current level -2", record + 20, 0xFFFFFFFEu},
        {"level 5 marked present without its geometry", record + 24 + 20, 1},
        {"struct chunk missing", record - 12, 0x1F},
    };
    for (const auto &c : cases) {
        // A new copy for each case, so one broken word doesn't hide the effect of the next.
        Bytes b = bytes;
        Set32(b, c.at, c.value);
        EXPECT_EQ(Read(b), nullptr) << c.what;
    }
    TakeError();
}

}  // namespace
