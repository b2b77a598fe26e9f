// The program started on OpenGL under the offscreen driver: the first tick,
// menu ticks with their pacing and frame-rate text, the frame time, focus
// changes, and the two ways the game ends.
#include <chrono>
#include <cstring>
#include <ctime>

#include "ProgramFixture.h"
#include "game/core/GameMemory.h"
#include "game/core/Timer.h"
#include "game/track/TTrack.h"
#include "physics/objects/TPhyManager.h"
#include "presentation/interface/TInterfaceMenu.h"
#include "platwin/WinTime.h"

namespace {

using namespace pt;

double ThreadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Pixels of the back buffer in a box whose three channels are all lit.
int LitPixels(int x0, int y0, int w, int h)
{
    IDirect3DSurface8* back = nullptr;
    EXPECT_EQ(RwD3D8GetCurrentD3DDevice()->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
    D3DLOCKED_RECT lr{};
    EXPECT_EQ(back->LockRect(&lr, nullptr, D3DLOCK_READONLY), D3D_OK);
    int n = 0;
    for (int y = y0; y < y0 + h; ++y)
        for (int x = x0; x < x0 + w; ++x) {
            DWORD p;
            std::memcpy(&p, static_cast<const RwUInt8*>(lr.pBits) + y * lr.Pitch + x * 4, 4);
            if ((p >> 16 & 0xFF) > 60 && (p >> 8 & 0xFF) > 60 && (p & 0xFF) > 60) ++n;
        }
    back->UnlockRect();
    back->Release();
    return n;
}

TEST_F(Program, StartsRunsMenuTicksAndShutsDownInOrder)
{
    WriteData("StartInterface 1\r\nDisplayInfo 1\r\nDrawInterfaceGame 1\r\nNoVideo 1\r\n");
    TestDir::Write("config.ini", "DeviceSelected 0\r\nVideoModeSelected 0\r\n");
    ASSERT_EQ(::StartUp(GetModuleHandleA(nullptr)), 1);
    // The singletons of the initialisation; the sound manager plays on
    // OpenAL's null device.
    EXPECT_NE(gTEngine, nullptr);
    EXPECT_NE(gTScriptHost, nullptr);
    EXPECT_NE(gTPhyManager, nullptr);
    EXPECT_NE(gTInput, nullptr);
    EXPECT_NE(gTSFXManager, nullptr);
    EXPECT_NE(gTText, nullptr);
    EXPECT_NE(gTBackup, nullptr);
    EXPECT_NE(gTSoundManager, nullptr);
    EXPECT_EQ(gFileInterface, RwEngineGetFileFunctions());
    EXPECT_TRUE(std::filesystem::is_directory("Save"));
    EXPECT_EQ(gFullScreen, 0);
    EXPECT_EQ(gGameState, 0);

    // The first tick reads Game.ini and opens the menus on their intro page.
    Ticks(1);
    EXPECT_EQ(gGameState, 1);
    EXPECT_EQ(doubles::menu.created, 1);
    EXPECT_EQ(doubles::menu.objName, "menu_intro");
    EXPECT_EQ(gDisplayInfo, 1);
    EXPECT_EQ(gInterfaceGameOff, 0);
    EXPECT_EQ(gNoVideo, 1);
    EXPECT_NE(gTEngine->interfaceWorld, nullptr);
    EXPECT_EQ(doubles::menu.loadObjs, 0);

    // Menu ticks: no logo video exists, each tick loads the page, renders with
    // the frame-rate line and lasts until the millisecond clock has moved on
    // 10 from its start (more than 9 ms).
    const auto start = std::chrono::steady_clock::now();
    Ticks(5);
    const auto spent = std::chrono::steady_clock::now() - start;
    EXPECT_GE(spent, std::chrono::milliseconds(45));
    EXPECT_EQ(gLogoStep, 6);
    EXPECT_EQ(doubles::menu.loadObjs, 5);
    EXPECT_GT(LitPixels(40, 20, 48, 14), 20);
    EXPECT_EQ(LitPixels(40, 60, 48, 14), 0);
    EXPECT_EQ(gTEngine->debugTexts.count, 0u);

    // The rest of each tick is slept: the thread's processor time stays well
    // under the ticks' length.
    const double cpuBefore = ThreadCpuSeconds();
    const auto idleStart = std::chrono::steady_clock::now();
    Ticks(20);
    const std::chrono::duration<double> idle = std::chrono::steady_clock::now() - idleStart;
    EXPECT_LT(ThreadCpuSeconds() - cpuBefore, 0.7 * idle.count());

    // A quit request: the loop shuts the game down and ends with 0.
    gQuitRequested = 1;
    EXPECT_EQ(RunToQuit(), 0);
    EXPECT_EQ(gTEngine, nullptr);
    EXPECT_EQ(gTScriptHost, nullptr);
    EXPECT_EQ(gTPhyManager, nullptr);
    EXPECT_EQ(gTInput, nullptr);
    EXPECT_EQ(gTInterfaceMenu, nullptr);
    EXPECT_EQ(gTText, nullptr);
    EXPECT_EQ(gTSFXManager, nullptr);
    EXPECT_EQ(gTBackup, nullptr);
    // The menus go while the script host still stands; the controls after it
    // and the physics manager.
    EXPECT_TRUE(doubles::menu.scriptHostAtDestroy);
    EXPECT_TRUE(doubles::input.destroyedAfterHostAndPhysics);
    EXPECT_EQ(doubles::events, (std::vector<std::string>{"menu", "input"}));
}

// An Arcade mode that starts no race leaves the game in its start-up state,
// where a tick runs nothing: the loop idles rather than holding a core.
TEST_F(Program, AStartUpThatStartsNoRaceIdlesWithoutHoldingACore)
{
    WriteData("StartInterface 0\r\nNoVideo 1\r\n");
    TestDir::Write("config.ini", "DeviceSelected 0\r\nVideoModeSelected 0\r\n");
    ASSERT_EQ(::StartUp(GetModuleHandleA(nullptr)), 1);
    Ticks(1);
    ASSERT_EQ(gGameState, 0);
    ASSERT_NE(gTInterfaceMenu, nullptr);
    const double cpuBefore = ThreadCpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    Ticks(50);
    const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
    EXPECT_LT(ThreadCpuSeconds() - cpuBefore, 0.5 * spent.count());
}

TEST_F(Program, ATickThatAsksForALogoRunsThePageStepThatStartsIt)
{
    WriteData("StartInterface 1\r\n");
    TestDir::Write("VIDEOS/logo0.wmv", "a video");
    TestDir::Write("VIDEOS/logo1.wmv", "a video");
    ASSERT_EQ(::StartUp(GetModuleHandleA(nullptr)), 1);
    Ticks(1);
    ASSERT_EQ(gGameState, 1);
    // The first logo is asked for and handed to the page step at once;
    // nothing else of the menus runs on that tick.
    Ticks(1);
    EXPECT_EQ(gLogoStep, 1);
    EXPECT_EQ(gVideoRequested, 1);
    EXPECT_STREQ(gVideoRequestName, "logo0");
    EXPECT_EQ(doubles::menu.loadObjs, 1);
    gVideoRequested = 0;
    gQuitRequested = 1;
    EXPECT_EQ(RunToQuit(), 0);
}

TEST_F(Program, AFullScreenModeMakesAPopUpWindowOfItsSize)
{
    // The offscreen display's one mode: engine mode 1, 1024 x 768 full screen.
    WriteData("StartInterface 1\r\n");
    TestDir::Write("config.ini", "DeviceSelected 0\r\nVideoModeSelected 1\r\n");
    ASSERT_EQ(::StartUp(GetModuleHandleA(nullptr)), 1);
    EXPECT_EQ(gFullScreen, 1);
    EXPECT_EQ(gWindowWidth, 1024u);
    EXPECT_EQ(static_cast<DWORD>(GetWindowLongA(gMainWindow, GWL_STYLE)), WS_POPUP);
    RECT client{};
    GetClientRect(gMainWindow, &client);
    EXPECT_EQ(client.right, 1024);
    EXPECT_EQ(client.bottom, 768);
    EXPECT_TRUE(IsWindowVisible(gMainWindow));
    Ticks(3);
    EXPECT_EQ(gTEngine->cameraRaster->width, 1024);
    EXPECT_EQ(gGameState, 1);
}

TEST_F(Program, WithoutGameIniTheArcadeStartsOnceAndTheDisplaysAreOff)
{
    WriteData(nullptr);
    ASSERT_EQ(::StartUp(GetModuleHandleA(nullptr)), 1);
    Ticks(3);
    // No script starts a race: the state stays 0 and the start-up ran once.
    EXPECT_EQ(gGameState, 0);
    EXPECT_EQ(doubles::menu.created, 1);
    EXPECT_EQ(doubles::menu.inits, 1);
    EXPECT_EQ(doubles::menu.objName, "");
    EXPECT_EQ(gDisplayInfo, 0);
    EXPECT_EQ(gInterfaceGameOff, 1);
}

TEST_F(Program, ClosingTheWindowEndsTheLoopWithZeroAndEscapeDoesNothing)
{
    WriteData("StartInterface 1\r\n");
    ASSERT_EQ(::StartUp(GetModuleHandleA(nullptr)), 1);
    Ticks(2);
    PostMessage(gMainWindow, WM_KEYDOWN, VK_ESCAPE, 0);
    Ticks(2);
    EXPECT_NE(gTEngine, nullptr);
    PostMessage(gMainWindow, WM_CLOSE, 0, 0);
    EXPECT_EQ(RunToQuit(), 0);
    EXPECT_EQ(gMainWindow, nullptr);
    EXPECT_EQ(gTEngine, nullptr);
    EXPECT_EQ(gQuitRequested, 1);
}

TEST_F(Program, FocusLossPausesEveryClockOnceAndFocusGainResumesThem)
{
    WriteData("StartInterface 1\r\n");
    ASSERT_EQ(::StartUp(GetModuleHandleA(nullptr)), 1);
    Ticks(2);
    for (int i = 0; i < 2; ++i) MainWndProc(gMainWindow, WM_KILLFOCUS, 0, 0);
    EXPECT_EQ(gAppActive, 0);
    EXPECT_EQ(gPaused, 1);
    EXPECT_EQ(doubles::input.pauses, 1);
    EXPECT_EQ(doubles::menu.pauses, 1);
    const uint32_t frame = gFrameClock.Elapsed(), rate = gFrameRateClock.Elapsed();
    const uint32_t input = doubles::Of(gTInput)->clock.Elapsed();
    const uint32_t menu = doubles::Of(gTInterfaceMenu)->clock.Elapsed();
    Sleep(30);
    EXPECT_EQ(gFrameClock.Elapsed(), frame);
    EXPECT_EQ(gFrameRateClock.Elapsed(), rate);
    EXPECT_EQ(doubles::Of(gTInput)->clock.Elapsed(), input);
    EXPECT_EQ(doubles::Of(gTInterfaceMenu)->clock.Elapsed(), menu);

    const auto back = uint32_t(GetTimeMs());
    MainWndProc(gMainWindow, WM_SETFOCUS, 0, 0);
    MainWndProc(gMainWindow, WM_SETFOCUS, 0, 0);
    EXPECT_EQ(gAppActive, 1);
    EXPECT_EQ(gPaused, 0);
    EXPECT_EQ(doubles::menu.resumes, 1);
    EXPECT_FALSE(gFrameClock.paused);
    // They go on from where they stopped, not from the time the focus was
    // away: by no more than has run since it came back (read after them).
    const uint32_t frameNow = gFrameClock.Elapsed();
    const uint32_t menuNow = doubles::Of(gTInterfaceMenu)->clock.Elapsed();
    const uint32_t since = uint32_t(GetTimeMs()) - back;
    EXPECT_LE(frameNow, frame + since);
    EXPECT_LE(menuNow, menu + since);
}

// Empties the debug queue without drawing it.
void DropDebugTexts()
{
    for (TDebugText* n = gTEngine->debugTexts.head; n;) {
        TDebugText* next = n->next;
        MemFree(n->text);
        MemFree(n);
        n = next;
    }
    gTEngine->debugTexts = TDebugTextList{};
}

TEST_F(Program, RaceTicksStepThePhysicsAndQueueTheProfilingText)
{
    WriteData("StartInterface 1\r\nDisplayInfo 1\r\n");
    ASSERT_EQ(::StartUp(GetModuleHandleA(nullptr)), 1);
    Ticks(1);
    // A race with a track (whose files are absent); without a race camera
    // nothing is drawn, so the debug lines of the last tick stay queued.
    new TTrack("none");
    ASSERT_NE(gTrack, nullptr);
    gGameState = 2;
    float expected = gTPhyManager->GetTime();
    for (int i = 0; i < 3; ++i) {
        DropDebugTexts();  // each tick's lines alone
        Ticks(1);
        expected += gFrameTime;
        EXPECT_FLOAT_EQ(gTPhyManager->GetTime(), expected);
    }
    std::vector<TDebugText> lines;
    for (TDebugText* n = gTEngine->debugTexts.head; n; n = n->next) lines.push_back(*n);
    ASSERT_EQ(lines.size(), 19u);
    EXPECT_NE(std::string(lines[0].text).find(" Fps"), std::string::npos);
    EXPECT_EQ(lines[0].x, 40);
    EXPECT_EQ(lines[0].y, 20);
    EXPECT_EQ(lines[0].colour, 0);
    const char* prefixes[] = {"total    ", "render   ", "physique ", "ia       ", "manager  ", "sound    ",
                              "Nb obj ss PVS : ", "Nb obj av PVS : ", "render showraster    ",
                              "render text          ", "render interfacegame ", "render worldobjet    ",
                              "render worldrender   ", "render info          ", "render warp          ",
                              "render SFXupdate     ", "render Sfxdisplay    ", "render beginupdate   "};
    for (size_t i = 0; i < std::size(prefixes); ++i) {
        SCOPED_TRACE(prefixes[i]);
        const TDebugText& line = lines[i + 1];
        EXPECT_EQ(std::string(line.text).rfind(prefixes[i], 0), 0u);
        EXPECT_EQ(line.x, 30);
        EXPECT_EQ(line.y, i < 8 ? 130 + 15 * int(i) : 265 + 15 * int(i - 8));
        EXPECT_EQ(line.colour, 1);
    }

    // An in-race popup: once its frames count nothing, the physics stands
    // still and the frame rate reads 0.
    doubles::menu.popup = 1;
    Ticks(2);
    const float still = gTPhyManager->GetTime();
    DropDebugTexts();
    Ticks(1);
    EXPECT_EQ(gFrameTime, 0);
    EXPECT_EQ(gTPhyManager->GetTime(), still);
    ASSERT_NE(gTEngine->debugTexts.head, nullptr);
    EXPECT_STREQ(gTEngine->debugTexts.head->text, "0 Fps");
    // In a network race the others race on through the pause: its frames
    // take their time, and the physics runs on.
    doubles::networkInitialised = 1;
    for (int i = 0; i < 2; ++i) {
        Sleep(20);
        Ticks(1);
    }
    EXPECT_GT(gFrameTime, 0);
    EXPECT_GT(gTPhyManager->GetTime(), still);
    doubles::networkInitialised = 0;
    doubles::menu.popup = 0;
    delete gTrack;
}

// Ticks in a state that runs no state work, each with a frame clock that
// shows `ms` elapsed.
float TickWithFrame(uint32_t ms)
{
    gFrameClock.Stop();
    gFrameClock.elapsed = ms;
    GameTick();
    return gFrameTime;
}

TEST_F(Program, FrameTimeAveragesTwoTicksOrSixteenInNetworkRaces)
{
    gGameState = 200;
    EXPECT_FLOAT_EQ(TickWithFrame(20), 0.020f);
    EXPECT_FLOAT_EQ(TickWithFrame(40), 0.040f);
    EXPECT_FLOAT_EQ(TickWithFrame(60), 0.050f);
    EXPECT_FLOAT_EQ(TickWithFrame(100), 0.080f);
    EXPECT_EQ(gFrameTimeSamples, 2u);
    EXPECT_FALSE(gFrameClock.paused);

    // A network race averages 16; the ring starts over, so the first ticks
    // give their own samples rather than a mean with stale entries.
    doubles::networkInitialised = 1;
    EXPECT_FLOAT_EQ(TickWithFrame(30), 0.030f);
    EXPECT_EQ(gFrameTimeSamples, 16u);
    for (int i = 1; i < 16; ++i) EXPECT_FLOAT_EQ(TickWithFrame(30), 0.030f) << i;
    EXPECT_NEAR(TickWithFrame(190), (15 * 0.030f + 0.190f) / 16, 1e-6);
    // Back to 2 samples: the ring starts over again.
    doubles::networkInitialised = 0;
    EXPECT_FLOAT_EQ(TickWithFrame(10), 0.010f);
    EXPECT_EQ(gFrameTimeSamples, 2u);

    // While an in-race popup is open the frame takes no time and the clock is left alone.
    gTInterfaceMenu = InterfaceMenuCreate();
    doubles::menu.popup = 1;
    for (int i = 0; i < 2; ++i) {
        gFrameClock.Stop();
        gFrameClock.elapsed = 500;
        GameTick();
        EXPECT_TRUE(gFrameClock.paused);
        EXPECT_EQ(gFrameClock.Elapsed(), 500u);
    }
    EXPECT_FLOAT_EQ(gFrameTime, 0);
    InterfaceMenuDestroy(gTInterfaceMenu);
    gTInterfaceMenu = nullptr;
}

}  // namespace
