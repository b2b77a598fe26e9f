/*
 * Drives the engine through init, open, start, stop, close and term, and checks the state, the
 * module counts and the stored errors after each step or refusal. Most tests run on the null
 * driver; those that need a failing system request install RefusingDriver before RwEngineInit.
 * Plugin callbacks and the allocator write to the shared logs gCalls and gAllocSizes, which
 * outlive a test, so a test clears a log before relying on it. The fixture resets the engine
 * before and after each test.
 */
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "EngineFixture.h"

namespace {

// Only its address is used, as a window handle for opening and once as a non-null camera pointer.
int gWindow = 0;
RwEngineOpenParams gParams{&gWindow};

// Resets on both sides: before, in case another suite left the engine up, and after, because a
// test may end or fail in any state.
class EngineLifecycle : public ::testing::Test {
protected:
    void SetUp() override { ResetEngine(); }
    void TearDown() override { ResetEngine(); }
};

std::vector<std::string> gCalls;

// Handing the instance back reports success to the engine; a null result, as in PluginOpenFails,
// makes the start fail.
void *PluginOpenA(void *instance, RwInt32, RwInt32)
{
    gCalls.push_back("openA");
    return instance;
}
void *PluginCloseA(void *instance, RwInt32, RwInt32)
{
    gCalls.push_back("closeA");
    return instance;
}
void *PluginOpenB(void *instance, RwInt32, RwInt32)
{
    gCalls.push_back("openB");
    return instance;
}
void *PluginCloseB(void *instance, RwInt32, RwInt32)
{
    gCalls.push_back("closeB");
    return instance;
}
void *PluginOpenFails(void *, RwInt32, RwInt32)
{
    gCalls.push_back("openFails");
    return nullptr;
}

// Sizes in the order requested, so the first entry after a clear belongs to the next call that
// allocates.
std::vector<size_t> gAllocSizes;
void *RecordingMalloc(size_t size)
{
    gAllocSizes.push_back(size);
    return std::malloc(size);
}

// Adds up seven open counts: 7 when each module is open once, 0 when all are closed again.
RwInt32 CoreModuleOpenCounts()
{
    return RwVectorModuleGetOpenCount() + RwMatrixModuleGetOpenCount() + RwCameraModuleGetOpenCount() +
           RwRasterModuleGetOpenCount() + RwTextureModuleGetOpenCount() + RwPipelineModuleGetOpenCount() +
           RwIm3DModuleGetOpenCount();
}

}  // namespace

// The core modules open with the start and close with the stop, not with open and close, so their
// sum goes from 0 to 7 and back while the engine stays opened.
TEST_F(EngineLifecycle, RunsEveryStepInOrderOnTheNullDriver)
{
    ASSERT_TRUE(RwEngineInit(nullptr, 0));
    EXPECT_EQ(RWSRCGLOBAL(engineStatus), rwENGINESTATEINITED);
    ASSERT_TRUE(RwEngineOpen(&gParams));
    EXPECT_EQ(RWSRCGLOBAL(engineStatus), rwENGINESTATEOPENED);
    EXPECT_EQ(RwEngineGetOpenCount(), 1);
    ASSERT_TRUE(RwEngineStart());
    EXPECT_EQ(RWSRCGLOBAL(engineStatus), rwENGINESTATESTARTED);
    EXPECT_TRUE(RwNullIsStarted());
    EXPECT_EQ(CoreModuleOpenCounts(), 7);
    EXPECT_EQ(RwImageGetGamma(), 1.0f);
    ASSERT_TRUE(RwEngineStop());
    EXPECT_EQ(RWSRCGLOBAL(engineStatus), rwENGINESTATEOPENED);
    EXPECT_FALSE(RwNullIsStarted());
    EXPECT_EQ(CoreModuleOpenCounts(), 0);
    ASSERT_TRUE(RwEngineClose());
    EXPECT_EQ(RWSRCGLOBAL(engineStatus), rwENGINESTATEINITED);
    EXPECT_EQ(RwEngineGetOpenCount(), 0);
    ASSERT_TRUE(RwEngineTerm());
    EXPECT_EQ(RWSRCGLOBAL(engineStatus), rwENGINESTATENONE);
}

// Offsets are handed out in order of registration, so ids listed in that order must never step
// backwards.
TEST_F(EngineLifecycle, CoreModulesRegisterInTheirOrder)
{
    ASSERT_TRUE(RwEngineInit(nullptr, 0));
    const RwUInt32 order[] = {0x40F, 0x401, 0x40D, 0x402, 0x403, 0x404, 0x405,
                              0x406, 0x407, 0x408, 0x409, 0x40A, 0x40B};
    RwInt32 previous = -1;
    for (RwUInt32 id : order) {
        const RwInt32 offset = RwEngineGetPluginOffset(id);
        EXPECT_GE(offset, (RwInt32)sizeof(RwEngineInstance)) << std::hex << id;
        // Equal offsets are allowed, since a module that asks for no space does not move the next
        // one on.
        EXPECT_GE(offset, previous) << std::hex << id;
        previous = offset;
    }
}

// A refused call must leave the engine as it was: after the second open and the early term are
// turned down, it is still open exactly once.
TEST_F(EngineLifecycle, WrongStatesAreRefused)
{
    EXPECT_FALSE(RwEngineOpen(&gParams));  // before RwEngineInit
    ASSERT_TRUE(RwEngineInit(nullptr, 0));
    EXPECT_FALSE(RwEngineInit(nullptr, 0));
    EXPECT_FALSE(RwEngineOpen(nullptr));
    ASSERT_TRUE(RwEngineOpen(&gParams));
    EXPECT_FALSE(RwEngineOpen(&gParams));
    EXPECT_FALSE(RwEngineTerm());
    EXPECT_EQ(RwEngineGetOpenCount(), 1);
    EXPECT_EQ(RwEngineGetPluginRegistry()->sizeOfStruct > (RwInt32)sizeof(RwEngineInstance), true);
}

// Plugins may be added only between init and open, since the open allocates the instance with the
// size registered by then.
TEST_F(EngineLifecycle, PluginsRegisterBeforeOpenAndAreRefusedAfter)
{
    gCalls.clear();
    ASSERT_TRUE(RwEngineInit(nullptr, 0));
    const RwInt32 base = RwEngineGetPluginRegistry()->sizeOfStruct;
    EXPECT_EQ(RwEngineRegisterPlugin(5, 0x7001, PluginOpenA, PluginCloseA), base);
    // Registering an id again returns its existing offset and reserves nothing more.
    EXPECT_EQ(RwEngineRegisterPlugin(5, 0x7001, PluginOpenA, PluginCloseA), base);
    // The 5 bytes of the first plugin are rounded up to 8, so the second starts at base + 8.
    EXPECT_EQ(RwEngineRegisterPlugin(4, 0x7002, PluginOpenB, PluginCloseB), base + 8);
    ASSERT_TRUE(RwEngineOpen(&gParams));
    ASSERT_TRUE(RwEngineStart());
    EXPECT_EQ(RwEngineRegisterPlugin(4, 0x7003, PluginOpenB, PluginCloseB), -1);
    const RwError e = TakeError();
    EXPECT_EQ(e.pluginID, 0u);
    EXPECT_EQ(e.errorCode, E_RW_PLUGININIT);
    EXPECT_EQ(RwEngineGetPluginOffset(0x7003), -1);
    ASSERT_TRUE(RwEngineStop());
    // Opened in order of registration and closed in reverse, so a plugin can rely on those
    // registered before it until its own close. The refused 0x7003 leaves no trace.
    EXPECT_EQ(gCalls, (std::vector<std::string>{"openA", "openB", "closeB", "closeA"}));
}

TEST_F(EngineLifecycle, InstanceHoldsCoreModulesAndPlugins)
{
    gAllocSizes.clear();
    RwMemoryFunctions functions = {RecordingMalloc, std::free, std::realloc, RwMemoryAllocZeroedDefault};
    ASSERT_TRUE(RwEngineInit(&functions, 0));
    ASSERT_GE(RwEngineRegisterPlugin(6, 0x7010, nullptr, nullptr), 0);
    const RwInt32 expected = RwEngineGetPluginRegistry()->sizeOfStruct;
    // The 6 bytes asked for are rounded up to 8, and as the last plugin it ends the instance.
    EXPECT_EQ(expected, RwEngineGetPluginOffset(0x7010) + 8);
    // Drops what init and the registration allocated, so the first size recorded next is the
    // instance itself.
    gAllocSizes.clear();
    ASSERT_TRUE(RwEngineOpen(&gParams));
    ASSERT_FALSE(gAllocSizes.empty());
    EXPECT_EQ(gAllocSizes.front(), (size_t)expected);
}

// The start is rolled back from the point of failure: the plugin opened earlier is closed, but the
// one that failed is not, so "closeB" must be missing from the log.
TEST_F(EngineLifecycle, FailingPluginOpenUndoesTheStart)
{
    gCalls.clear();
    ASSERT_TRUE(RwEngineInit(nullptr, 0));
    ASSERT_GE(RwEngineRegisterPlugin(4, 0x7020, PluginOpenA, PluginCloseA), 0);
    ASSERT_GE(RwEngineRegisterPlugin(4, 0x7021, PluginOpenFails, PluginCloseB), 0);
    ASSERT_TRUE(RwEngineOpen(&gParams));
    EXPECT_FALSE(RwEngineStart());
    EXPECT_EQ(RWSRCGLOBAL(engineStatus), rwENGINESTATEOPENED);
    EXPECT_FALSE(RwNullIsStarted());
    EXPECT_EQ(CoreModuleOpenCounts(), 0);
    EXPECT_EQ(gCalls, (std::vector<std::string>{"openA", "openFails", "closeA"}));
}

TEST_F(EngineLifecycle, RefusedOpenLeavesTheEngineInitialised)
{
    RefusingDriver::Install({rwDEVICESYSTEMOPEN});
    ASSERT_TRUE(RwEngineInit(nullptr, 0));
    EXPECT_FALSE(RwEngineOpen(&gParams));
    EXPECT_EQ(RwEngineGetOpenCount(), 0);
    EXPECT_EQ(RWSRCGLOBAL(engineStatus), rwENGINESTATEINITED);
    // The device copy made before the refusal stays in the static instance.
    EXPECT_EQ(RWSRCGLOBAL(dOpenDevice).system, RefusingDriver::System);
    EXPECT_TRUE(RwEngineTerm());
}

// The second open comes without another RwEngineInit, so it depends on close leaving the memory
// functions in place.
TEST_F(EngineLifecycle, CloseKeepsMemoryFunctionsForASecondOpen)
{
    RwMemoryFunctions functions = {RecordingMalloc, std::free, std::realloc, RwMemoryAllocZeroedDefault};
    ASSERT_TRUE(RwEngineInit(&functions, 0));
    ASSERT_TRUE(RwEngineOpen(&gParams));
    ASSERT_TRUE(RwEngineClose());
    EXPECT_EQ(RwEngineGetMemoryFunctions()->rwmalloc, RecordingMalloc);
    ASSERT_TRUE(RwEngineOpen(&gParams));
    ASSERT_TRUE(RwEngineStart());
    EXPECT_TRUE(RwEngineStop());
}

// When the driver refuses the queries, the engine acts as if there were exactly one sub system,
// index 0. That index succeeds without storing an error and any other fails; mode queries have no
// such substitute and answer -1.
TEST_F(EngineLifecycle, RefusedSubSystemQueriesFallBack)
{
    RefusingDriver::Install({rwDEVICESYSTEMGETNUMSUBSYSTEMS, rwDEVICESYSTEMGETSUBSYSTEMINFO,
                             rwDEVICESYSTEMGETCURRENTSUBSYSTEM, rwDEVICESYSTEMSETSUBSYSTEM,
                             rwDEVICESYSTEMGETNUMMODES, rwDEVICESYSTEMGETMODE});
    // The engine must be started here, as errors are not stored before that.
    ASSERT_TRUE(StartEngine());
    EXPECT_EQ(RwEngineGetSubSystemCount(), 1);
    RwSubSystemInfo info;
    ASSERT_EQ(RwEngineGetSubSystemInfo(&info, 0), &info);
    EXPECT_STREQ(info.name, "Only rendering sub system");
    EXPECT_EQ(RwEngineGetCurrentSubSystem(), 0);
    EXPECT_TRUE(RwEngineSetSubSystem(0));
    EXPECT_EQ(TakeError().errorCode, E_RW_NOERROR);

    EXPECT_EQ(RwEngineGetSubSystemInfo(&info, 1), nullptr);
    RwError e = TakeError();
    EXPECT_EQ(e.pluginID, 1u);
    EXPECT_EQ(e.errorCode, E_RW_SYSTEMREQUEST);
    EXPECT_FALSE(RwEngineSetSubSystem(1));
    EXPECT_EQ(TakeError().errorCode, E_RW_SYSTEMREQUEST);
    EXPECT_EQ(RwEngineGetVideoModeCount(), -1);
    EXPECT_EQ(RwEngineGetCurrentVideoMode(), -1);
    EXPECT_EQ(RwEngineQueryRequest12(), -1);
}

TEST_F(EngineLifecycle, NullDriverOffersOneModeChosenBeforeStart)
{
    ASSERT_TRUE(RwEngineInit(nullptr, 0));
    ASSERT_TRUE(RwEngineOpen(&gParams));
    EXPECT_EQ(RwEngineGetSubSystemCount(), 1);
    EXPECT_EQ(RwEngineGetVideoModeCount(), 1);
    RwVideoMode mode;
    ASSERT_EQ(RwEngineGetVideoModeInfo(&mode, 0), &mode);
    EXPECT_EQ(mode.width, 640);
    EXPECT_EQ(mode.height, 480);
    EXPECT_EQ(mode.depth, 32);
    EXPECT_EQ(RwEngineGetVideoModeInfo(&mode, 1), nullptr);
    EXPECT_TRUE(RwEngineSetVideoMode(0));
    EXPECT_EQ(RwEngineGetCurrentVideoMode(), 0);
    ASSERT_TRUE(RwEngineStart());
    // Refused because the engine is running, even though mode 0 is already the current one.
    EXPECT_FALSE(RwEngineSetVideoMode(0));
    EXPECT_EQ(RwEngineGetZBufferNear(), 0.0f);
    EXPECT_EQ(RwEngineGetZBufferFar(), 1.0f);
    EXPECT_EQ(RwEngineGetVersion(), 0x310);
    EXPECT_EQ(RwEngineGetReservedPointer(), nullptr);
}

TEST_F(EngineLifecycle, RenderStatesNeedACameraUpdate)
{
    RefusingDriver::Install({});
    ASSERT_TRUE(StartEngine());
    EXPECT_FALSE(RwRenderStateSet(1, nullptr));
    // The refusal comes before the driver is called, which the counter proves.
    EXPECT_EQ(RefusingDriver::renderStateSets, 0);
    const RwError e = TakeError();
    EXPECT_EQ(e.pluginID, 1u);
    EXPECT_EQ(e.errorCode, E_RW_RENDERSTATEOUTSIDEUPDATE);

    // Not a real camera: it only has to be non-null, and nothing may read through it during the
    // call.
    RWSRCGLOBAL(curCamera) = (RwCamera *)&gWindow;
    EXPECT_TRUE(RwRenderStateSet(1, nullptr));
    EXPECT_EQ(RefusingDriver::renderStateSets, 1);
    // Taken back before the teardown, which stops the engine and must not find the false camera.
    RWSRCGLOBAL(curCamera) = nullptr;
}

TEST_F(EngineLifecycle, RefusedStartAndStopFail)
{
    RefusingDriver::Install({rwDEVICESYSTEMSTART});
    ASSERT_TRUE(RwEngineInit(nullptr, 0));
    ASSERT_TRUE(RwEngineOpen(&gParams));
    EXPECT_FALSE(RwEngineStart());
    EXPECT_EQ(CoreModuleOpenCounts(), 0);
    // The driver looks in this set on each request, so changing it takes effect at once, without
    // installing the driver again.
    RefusingDriver::refused = {rwDEVICESYSTEMSTOP};
    ASSERT_TRUE(RwEngineStart());
    EXPECT_FALSE(RwEngineStop());
    // A refused stop leaves the engine started, so the stop can be tried again.
    EXPECT_EQ(RWSRCGLOBAL(engineStatus), rwENGINESTATESTARTED);
    // A retried stop does not close the modules a second time.
    RefusingDriver::refused.clear();
    ASSERT_TRUE(RwEngineStop());
    EXPECT_EQ(CoreModuleOpenCounts(), 0);
    RefusingDriver::refused = {rwDEVICESYSTEMCLOSE};
    EXPECT_FALSE(RwEngineClose());
    EXPECT_EQ(RwEngineGetOpenCount(), 1);
    // ResetEngine closes the engine before it clears the set, so a refusal left here would make
    // the teardown fail to close.
    RefusingDriver::refused.clear();
}
