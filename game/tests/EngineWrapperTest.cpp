// The engine wrapper's lifecycle on the Direct3D 8 driver's recording back end:
// plugins in their order, the start, the render-state cache, the debug text
// queue, and restarts in another full-screen mode.
#include <cstring>

#include "EngineFixture.h"
#include "TestDir.h"
#include "RpCollision.h"
#include "RpSkin.h"
#include "game/backup/TBackup.h"
#include "game/engine/NamePlugins.h"
#include "game/engine/TRwObject.h"

namespace {

using namespace gt;

// Mode numbers in these tests follow the order of this list, so inserting or moving an entry
// shifts k640 and k800. No entry offers 1280 x 1024, which the fall-back test relies on.
D3D8FakeAdapter FullScreenAdapter()
{
    D3D8FakeAdapter a = d3d8rec::defaultAdapter();
    a.description = "Test card";
    a.modes = {{640, 480, 60, D3DFMT_X8R8G8B8}, {800, 600, 60, D3DFMT_X8R8G8B8}, {1024, 768, 60, D3DFMT_X8R8G8B8}};
    return a;
}

// Engine modes: 0 the desktop (windowed), then 640, 800 and 1024 full screen.
constexpr RwInt32 k640 = 1, k800 = 2;

// Passed to StartEngine as beforeStart, so it runs on an opened engine that has not started yet,
// the point at which a mode can be chosen. It also has to come after ResetGameGlobals, which would
// put gFullScreen back to 0.
void Select640()
{
    ASSERT_TRUE(RwEngineSetSubSystem(0));
    ASSERT_TRUE(RwEngineSetVideoMode(k640));
    gFullScreen = 1;
}

class EngineWrapper : public EngineTest {
protected:
    void SetUp() override
    {
        d3d8rec::reset();
        d3d8rec::setAdapters({FullScreenAdapter()});
    }
    void TearDown() override
    {
        // The engine is shut down first because it still runs on the recorder; the recorder is
        // cleared only when nothing uses it.
        EngineTest::TearDown();
        d3d8rec::reset();
    }
};

TEST_F(EngineWrapper, PluginsAttachInTheGameOrderAndTheStartSetsUpDrawing)
{
    StartEngine(Device::Recording);
    // Each plugin's data follows the data of those attached before it.
    const RwInt32 order[] = {RpAtomicGetPluginOffset(rwID_WORLDOBJPLUGIN), RpAtomicGetPluginOffset(rwID_ATOMICNAMEPLUGIN),
                             RpAtomicGetPluginOffset(rwID_SKINPLUGIN), RpAtomicGetPluginOffset(rwID_COLLISIONPLUGIN),
                             RpAtomicGetPluginOffset(262)};  // the game's atomic extension
    // Offsets must rise strictly. An unattached plugin reports a negative offset, so one missing
    // after the first entry breaks the chain too.
    for (size_t i = 1; i < std::size(order); ++i) EXPECT_LT(order[i - 1], order[i]) << i;
    EXPECT_GT(RpMaterialGetPluginOffset(rwID_MATERIALNAMEPLUGIN), 0);
    EXPECT_EQ(gEngineReady, 1);

    EXPECT_EQ(RwTextureDictionaryGetCurrent(), gTEngine->textureDictionary);
    EXPECT_EQ(gTEngine->currentDictionary, gTEngine->textureDictionary);
    EXPECT_NE(gDebugCharsets[0], nullptr);
    EXPECT_NE(gDebugCharsets[1], nullptr);
    EXPECT_EQ(RwTextureGetReadCallBack(), ReadTextureNoMask);
    const float lod[] = {10, 20, 50, 100, 170, 260, 370, 500, 650, 820};
    // Exact comparison is sound here: these whole numbers have exact float representations.
    for (int i = 0; i < 10; ++i) EXPECT_EQ(gTEngine->lodDistances[i], lod[i]);
    for (uint32_t state : gTEngine->renderStates) EXPECT_EQ(state, kRenderStateUnset);

    // The cache keeps what was last set, inside a camera update as outside.
    gTEngine->SetRenderState(8, 1);
    gTEngine->SetRenderState(10, 5);
    EXPECT_EQ(gTEngine->renderStates[8], 1u);
    EXPECT_EQ(gTEngine->renderStates[10], 5u);
    EXPECT_EQ(gTEngine->renderStates[11], kRenderStateUnset);
}

TEST_F(EngineWrapper, AttachingIntoAnOpenEngineStopsAtTheFirstPlugin)
{
    // Repeats the first steps of StartEngine by hand, because the engine has to be open already
    // when AttachPluginsAndOpen is called.
    ResetGameGlobals();
    D3D8SelectBackend(D3D8Backend::Recording);
    RwEngineSetDeviceGetFunction(RwD3D8GetDevice);
    ASSERT_EQ(CreateEngine(), 1);
    // Storing the handle in window_ as well hands the window to StopEngine, which destroys it in
    // TearDown.
    HWND window = window_ = WinCreateWindow("engine", 640, 480, 0);
    ASSERT_NE(window, nullptr);
    RwEngineOpenParams params{window};
    ASSERT_TRUE(RwEngineOpen(&params));
    // Registration is refused while an engine is open: the world attach fails
    // and nothing after it is attached.
    EXPECT_EQ(gTEngine->AttachPluginsAndOpen(window), 0);
    // A negative offset means not attached. The atomic names come right after the world in the
    // attach order, so they show that the sequence stopped there.
    EXPECT_LT(RpAtomicGetPluginOffset(rwID_ATOMICNAMEPLUGIN), 0);
    // The refused call neither opened a second time nor closed the engine opened above.
    EXPECT_EQ(RwEngineGetOpenCount(), 1);
}

TEST_F(EngineWrapper, TheDebugQueueHoldsLinesOnlyWithTheDisplayOnAndDrawsEachOnce)
{
    StartEngine(Device::Recording);
    // ResetGameGlobals left gDisplayInfo at 0, so both kinds of text are turned away and the count
    // stays at 0.
    EXPECT_EQ(gTEngine->AddDebugText("off", 1, 2, 0), 0);
    const RwVector3 somewhere = {0, 0, 0};
    EXPECT_EQ(gTEngine->AddDebugText3D("off", &somewhere, 0), 0);
    EXPECT_EQ(gTEngine->debugTexts.count, 0u);

    gDisplayInfo = 1;
    char text[] = "first";
    EXPECT_EQ(gTEngine->AddDebugText(text, 40, 20, 0), 1);
    text[0] = 'F';  // the queue keeps a copy
    EXPECT_EQ(gTEngine->AddDebugText("second", 30, 130, 1), 1);
    // Without a race camera nothing projects.
    EXPECT_EQ(gTEngine->AddDebugText3D("third", &somewhere, 0), 0);
    ASSERT_EQ(gTEngine->debugTexts.count, 2u);
    // Lines are appended at the tail, so the head is the oldest and drawing can follow the order
    // of adding.
    EXPECT_STREQ(gTEngine->debugTexts.head->text, "first");
    EXPECT_EQ(gTEngine->debugTexts.head->x, 40);
    EXPECT_STREQ(gTEngine->debugTexts.tail->text, "second");
    EXPECT_EQ(gTEngine->debugTexts.tail->colour, 1);
    EXPECT_EQ(gTEngine->debugTexts.tail->previous, gTEngine->debugTexts.head);

    gTEngine->DrawDebugTexts();
    EXPECT_EQ(gTEngine->debugTexts.count, 0u);
    // The head has to be cleared along with the count, or the list would still lead to lines
    // already drawn.
    EXPECT_EQ(gTEngine->debugTexts.head, nullptr);
}

TEST_F(EngineWrapper, TheInterfaceWorldHasItsCameraAimedAtItsOriginFromAbove)
{
    TestDir dir;
    // The focal value comes back as the view window's half width, so the file must exist before
    // CreateInterfaceWorld is called.
    TestDir::Write("Setup.ini", "Camera_Interface_Focal 0.8\r\n");
    StartEngine(Device::Recording);
    ASSERT_EQ(gTEngine->CreateInterfaceWorld(), 1);
    ASSERT_NE(gTEngine->interfaceWorld, nullptr);
    EXPECT_EQ(gTEngine->cameraRaster->width, 640);
    EXPECT_EQ(gTEngine->zRaster->height, 480);
    RwCamera* camera = CameraGetEngineCamera(gTEngine->interfaceCamera);
    ASSERT_NE(camera, nullptr);
    EXPECT_FLOAT_EQ(camera->viewWindow.x, 0.8f);
    // The height follows from the raster's shape: 0.8 * 480 / 640 = 0.6.
    EXPECT_FLOAT_EQ(camera->viewWindow.y, 0.6f);
    EXPECT_FLOAT_EQ(camera->farPlane, 1000);
    const RwMatrix* m = RwFrameGetWorldMatrix(RwCameraGetFrame(camera));
    const RwVector3& o = gTEngine->interfaceOrigin;
    EXPECT_NEAR(m->pos.x, o.x, 1e-3);
    // The camera stands 457 units from the origin along +z and looks back along -z, which the at
    // vector below confirms.
    EXPECT_NEAR(m->pos.z, o.z + 457, 1e-3);
    EXPECT_NEAR(m->at.z, -1, 1e-5);
    EXPECT_NE(gTEngine->directionalLight, nullptr);
    EXPECT_NE(gTEngine->ambientLight, nullptr);
}

// A texture only the old dictionary held.
RwTexture* AddMarkedTexture()
{
    RwRaster* raster = RwRasterCreate(4, 4, 0, rwRASTERTYPETEXTURE);
    RwTexture* texture = RwTextureCreate(raster);
    RwTextureSetName(texture, "marked");
    // The dictionary owns the texture from here on and frees it when destroyed. The returned
    // pointer is therefore good only while that dictionary lives, and tests that expect a rebuild
    // search by name instead.
    RwTextureDictionaryAddTexture(gTEngine->textureDictionary, texture);
    return texture;
}

TEST_F(EngineWrapper, ARestartInAnotherModeRebuildsTheDictionaryWorldsCamerasAndTexts)
{
    TestDir dir;
    StartEngine(Device::Recording, Select640);
    ASSERT_EQ(gTEngine->CreateInterfaceWorld(), 1);
    AddMarkedTexture();
    // The cached state, clear colour and queued line are given values a fresh start would not
    // have, so anything carried over the restart shows up below.
    gTEngine->renderStates[6] = 1;
    gTEngine->clearColour = RwRGBA{9, 9, 9, 9};
    gDisplayInfo = 1;
    gTEngine->AddDebugText("dropped", 0, 0, 0);

    ASSERT_EQ(gTEngine->StopAndRestart(800, 600, 32, 0), 1);
    EXPECT_EQ(RwEngineGetCurrentVideoMode(), k800);
    EXPECT_EQ(gWindowWidth, 800u);
    EXPECT_EQ(gWindowHeight, 600u);
    ASSERT_NE(gTEngine->textureDictionary, nullptr);
    EXPECT_EQ(RwTextureDictionaryFindNamedTexture(gTEngine->textureDictionary, "marked"), nullptr);
    EXPECT_EQ(RwTextureDictionaryGetCurrent(), gTEngine->textureDictionary);
    ASSERT_NE(gTEngine->interfaceWorld, nullptr);
    ASSERT_NE(gTEngine->interfaceCamera, nullptr);
    EXPECT_EQ(gTEngine->cameraRaster->width, 800);
    // Only what existed before is built again: this test made no track world or race camera, so
    // both stay null.
    EXPECT_EQ(gTEngine->trackWorld, nullptr);
    EXPECT_EQ(gTEngine->raceCamera, nullptr);
    EXPECT_NE(gTText, nullptr);
    EXPECT_NE(gTSFXManager, nullptr);
    EXPECT_EQ(gTEngine->debugTexts.count, 0u);
    // The new device knows nothing of states set on the old one, so a kept cache entry would claim
    // a value that was never applied.
    EXPECT_EQ(gTEngine->renderStates[6], kRenderStateUnset);
    EXPECT_EQ(gTEngine->farClipDistance, 500);
    // Fog distance is two thirds of the far clip distance: 500 gives about 333.3.
    EXPECT_FLOAT_EQ(gTEngine->fogDistance, 500 * 0.6666667f);
    EXPECT_EQ(gTEngine->clearColour.alpha, 1);
    // The restart leaves gFileInterface pointing at the running engine's file functions, not at a
    // table from before.
    EXPECT_EQ(gFileInterface, RwEngineGetFileFunctions());
}

TEST_F(EngineWrapper, AModeTheDeviceLacksRestartsInTheOldOne)
{
    TestDir dir;
    StartEngine(Device::Recording, Select640);
    ASSERT_EQ(gTEngine->CreateInterfaceWorld(), 1);
    AddMarkedTexture();
    // The result 1 says that an engine is running again, not that the requested mode was obtained.
    // Callers have to read the mode or the window size to learn which one they got.
    ASSERT_EQ(gTEngine->StopAndRestart(1280, 1024, 32, 1), 1);
    EXPECT_EQ(RwEngineGetCurrentVideoMode(), k640);
    EXPECT_EQ(gWindowWidth, 640u);
    // Rebuilt all the same.
    EXPECT_EQ(RwTextureDictionaryFindNamedTexture(gTEngine->textureDictionary, "marked"), nullptr);
    ASSERT_NE(gTEngine->interfaceWorld, nullptr);
    EXPECT_EQ(gTEngine->cameraRaster->width, 640);
}

TEST_F(EngineWrapper, InAWindowOrForTheCurrentModeNothingRestarts)
{
    struct Case {
        const char* name;
        int fullScreen, width, height, depth;
    } cases[] = {
        {"windowed", 0, 800, 600, 32},
        {"same mode", 1, 640, 480, 32},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartEngine(Device::Recording, Select640);
        // Set after StartEngine, since Select640 has just made it 1. In the windowed case the
        // engine still runs in mode k640, so the flag alone holds back the change to 800 x 600.
        gFullScreen = c.fullScreen;
        ASSERT_EQ(gTEngine->CreateInterfaceWorld(), 1);
        RwTexture* marked = AddMarkedTexture();
        RpWorld* world = gTEngine->interfaceWorld;
        EXPECT_EQ(gTEngine->StopAndRestart(c.width, c.height, c.depth, 0), 1);
        EXPECT_EQ(RwEngineGetCurrentVideoMode(), k640);
        // The same pointers for the world and the texture prove that nothing was torn down, where
        // a matching mode number alone would not.
        EXPECT_EQ(gTEngine->interfaceWorld, world);
        EXPECT_EQ(RwTextureDictionaryFindNamedTexture(gTEngine->textureDictionary, "marked"), marked);
        // Each case needs its own engine, so this one is stopped before the loop starts the next.
        StopEngine();
    }
}

TEST_F(EngineWrapper, ARestartThatCannotStartTheEngineEndsTheGame)
{
    TestDir dir;
    StartEngine(Device::Recording, Select640);
    ASSERT_EQ(gTEngine->CreateInterfaceWorld(), 1);
    // The refusals have to outlast the fall-back to the old mode; otherwise the engine would come
    // up again at 640 x 480 and the call would return 1.
    d3d8rec::failNext("CreateDevice", D3DERR_NOTAVAILABLE, 8);
    EXPECT_EQ(gTEngine->StopAndRestart(800, 600, 32, 0), 0);
    EXPECT_EQ(gQuitRequested, 1);
    // The failed restart leaves the engine fully closed, not opened but unstarted.
    EXPECT_EQ(RwEngineInstanceCurrent->engineStatus, rwENGINESTATENONE);
    // The wrapper still goes away cleanly with the rest of the game.
    delete gTEngine;
    // StopEngine deletes gTEngine again in TearDown; the null pointer makes that second delete
    // harmless.
    gTEngine = nullptr;
}

TEST_F(EngineWrapper, ModelFilesLoadTheirClumpAtTheOriginTheyAreFor)
{
    TestDir dir;
    StartEngine(Device::Recording);
    RpClump* clump = RpClumpCreate();
    RwFrame* root = RwFrameCreate();
    RpClumpSetFrame(clump, root);
    RpAtomic* atomic = MakeSquare(1, RwRGBA{255, 255, 255, 255}, RwVector3{0, 0, 0});
    // With the square's frame under the root, destroying the clump frees the whole hierarchy,
    // frame and atomic alike.
    RwFrameAddChild(root, RpAtomicGetFrame(atomic));
    RpClumpAddAtomic(clump, atomic);
    RwStream* out = RwStreamOpen(rwSTREAMFILENAME, rwSTREAMWRITE, "model.dff");
    ASSERT_NE(out, nullptr);
    ASSERT_NE(RpClumpStreamWrite(clump, out), nullptr);
    RwStreamClose(out, nullptr);
    // Without this StopEngine would walk atomics_ and touch an atomic already freed with the
    // clump.
    atomics_.clear();  // the clump owns the square now
    RpClumpDestroy(clump);
    // This file opens but holds no clump, so it fails at a later step than the missing one.
    TestDir::Write("notamodel.dff", std::string(64, 'x'));

    // The two origins differ along different axes, so a model placed at the wrong one fails on
    // both x and y.
    gTEngine->trackOrigin = RwVector3{10, 0, 0};
    gTEngine->interfaceOrigin = RwVector3{0, 20, 0};
    struct Case {
        const char* path;
        int useInterfaceOrigin;
        bool loads;
        RwVector3 at;
    } cases[] = {
        {"model.dff", 0, true, {10, 0, 0}},
        {"MODEL.DFF", 1, true, {0, 20, 0}},
        {"missing.dff", 0, false, {}},
        {"notamodel.dff", 0, false, {}},
    };
    // The upper-case path has to find model.dff too, as file names are matched without regard to
    // case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        TRwObject model("pod", c.path, c.useInterfaceOrigin, 0);
        EXPECT_EQ(model.useCount, 1);
        EXPECT_STREQ(model.name, "pod");
        // A failed load still leaves a usable object with its name and a use count of 1; only the
        // null clump tells the caller.
        ASSERT_EQ(model.clump != nullptr, c.loads);
        if (!c.loads) continue;
        const RwMatrix* m = RwFrameGetWorldMatrix(RpClumpGetFrame(model.clump));
        // The root frame was saved unmoved, so its world position after loading is the chosen
        // origin itself.
        EXPECT_FLOAT_EQ(m->pos.x, c.at.x);
        EXPECT_FLOAT_EQ(m->pos.y, c.at.y);
    }
}

}  // namespace
