/*
 * Brings the game up on Windows and runs it until its message loop ends. WinMain calls StartUp,
 * which takes the instance lock, finds the data, creates the window and engine, picks a video mode
 * and initialises the game; each step relies on those before it. RunMessageLoop then repeats
 * MessageLoopPass, which handles one queued message or, when none waits, ticks the game.
 * MainWndProc and the loop share gAppActive, gVideoPlaying and gQuitRequested, through which
 * focus, video playback and quitting steer the next pass. Quitting posts WM_QUIT, whose parameter
 * becomes the exit code.
 */
#include "game/main/Startup.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "RwEngine.h"
#include "game/calls/Presentation.h"
#include "game/core/ConfigIni.h"
#include "game/core/PlayerMessage.h"
#include "game/core/Trace.h"
#include "game/engine/TEngine.h"
#include "game/main/GameFailure.h"
#include "game/main/GameInit.h"
#include "game/main/GameTick.h"
#include "platwin/InstanceLock.h"
#include "platwin/PathResolver.h"
#include "platwin/WinMessageBox.h"
#include "platwin/WinTermination.h"
#include "platwin/WinTime.h"
#include "platwin/WinWindowClass.h"
#include "video/VideoPlayer.h"

namespace {

// Size of both buffers below and the limit given to LoadStringA, which cuts longer text to 99
// characters and a terminator.
constexpr int kResourceTextBytes = 100;
constexpr DWORD kCreateStyle = WS_SYSMENU | WS_MINIMIZEBOX;
// Used to measure the windowed frame: WS_CAPTION makes AdjustWindowRect add the title bar's height
// to the client area.
constexpr DWORD kWindowedStyle = WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
constexpr const char* kInstanceLockFile = "kolvanta3.lock";
constexpr const char* kDefaultPrompt = "Please insert the kolvanta3 CD in your drive";
constexpr int kPromptBytes = 1024;
// Must stay below kPromptBytes: a full read of 1000 bytes puts the terminator at prompt[1000],
// inside the 1024-byte buffer.
constexpr size_t kPromptFileBytes = 1000;

char gTitle[kResourceTextBytes];
char gClassName[kResourceTextBytes];
HACCEL gAccelerators = nullptr;
// Held from the start-up to the end of the message loop.
std::unique_ptr<plat::InstanceLock> gInstanceLock;

// Tests by opening the file for reading, so one that is there but cannot be opened counts as
// missing.
bool Exists(const std::string& path)
{
    FILE* file = plat::OpenFile(path, "rb");
    if (!file) return false;
    std::fclose(file);
    return true;
}

// Gives up the instance lock, so another start is not refused, and returns the 0 that StartUp
// reports as failure.
int Fail()
{
    gInstanceLock.reset();
    return 0;
}

// Says what failed on standard error and in the trace.
void Say(const std::string& what)
{
    TraceError("%s", what.c_str());
    std::fprintf(stderr, "kolvanta3: %s\n", what.c_str());
}

// A step that names no file of its own says what failed.
int FailWith(const std::string& what)
{
    Say(what);
    return Fail();
}

// For failures after the engine has been opened. RwEngineClose has to come before RwEngineTerm, as
// they undo opening and initialising in reverse order.
int CloseEngineAndFail(const char* what)
{
    RwEngineClose();
    RwEngineTerm();
    return FailWith(what);
}

void ReadModeIntoWindowSize(RwInt32 index)
{
    RwVideoMode mode{};
    RwEngineGetVideoModeInfo(&mode, index);
    // Only an exclusive mode switches to full screen and sets the size. For any other mode
    // gFullScreen and the window size keep their values.
    if (mode.flags & rwVIDEOMODEEXCLUSIVE) {
        gFullScreen = 1;
        gWindowWidth = static_cast<uint32_t>(mode.width);
        gWindowHeight = static_cast<uint32_t>(mode.height);
    }
}

}  // namespace

// Returns true once the main archive can be opened, asking the player for as long as Retry is
// chosen. The video file alone is not enough, and its absence alone does not fail the search.
bool LocateGameData()
{
    // Local videos mean local data, but the main archive is looked for all the
    // same: without it the game would start and idle with nothing to show.
    if (Exists(std::string(gVideoFolder) + "sequence01.wmv") && Exists(gMainArchivePath)) return true;
    char prompt[kPromptBytes];
    std::strcpy(prompt, kDefaultPrompt);
    if (FILE* file = plat::OpenFile("ERROR_CD.TXT", "rb")) {
        const size_t length = std::fread(prompt, 1, kPromptFileBytes, file);
        prompt[length] = '\0';
        std::fclose(file);
    }
    // There are no disc drives to search: the data is either in the current
    // folder or missing. Retry looks again; Cancel (and every unattended box)
    // gives up.
    while (!Exists(gMainArchivePath)) {
        const int answer =
            MessageBoxA(nullptr, prompt, "Kolvanta3", MB_RETRYCANCEL | MB_ICONEXCLAMATION | MB_SYSTEMMODAL);
        if (answer == IDRETRY) continue;
        // A box a termination signal took away was no answer of the player's.
        if (answer != 0) std::fprintf(stderr, "kolvanta3: %s cannot be found\n", gMainArchivePath);
        return false;
    }
    return true;
}

// Needs gClassName already loaded, since CreateMainWindow finds the class by that same name.
void RegisterMainWindowClass(HINSTANCE instance)
{
    WNDCLASSA windowClass{};
    windowClass.style = CS_BYTEALIGNWINDOW;
    windowClass.lpfnWndProc = MainWndProc;
    windowClass.hInstance = instance;
    windowClass.hIcon = LoadIconA(instance, MAKEINTRESOURCEA(IDI_MAIN_ICON));
    windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    windowClass.lpszClassName = gClassName;
    RegisterClassA(&windowClass);
}

int CreateMainWindow(HINSTANCE instance)
{
    gInstance = instance;
    // The configured size is the client area. AdjustWindowRect grows it to the outer size, and may
    // make left and top negative, hence the differences passed as width and height.
    RECT rect{0, 0, static_cast<LONG>(gWindowWidth), static_cast<LONG>(gWindowHeight)};
    AdjustWindowRect(&rect, kCreateStyle, FALSE);
    gMainWindow = CreateWindowExA(0, gClassName, gTitle, kCreateStyle, CW_USEDEFAULT, CW_USEDEFAULT,
                                  rect.right - rect.left, rect.bottom - rect.top, nullptr, nullptr, instance, nullptr);
    return gMainWindow ? 1 : 0;
}

// Calls the three-argument overload, which fills gSelectedDevice and gSelectedVideoMode, and turns
// its result into 1 or 0.
int ReadConfigIni() { return ReadConfigIni(kConfigIniPath, &gSelectedDevice, &gSelectedVideoMode) ? 1 : 0; }

// Chooses the deepest exclusive 640x480 mode of the current device, or keeps the current mode if
// there is none. Returns 0 when there is no device or the chosen mode is refused.
int ChooseDefaultVideoMode()
{
    gDeviceCount = RwEngineGetSubSystemCount();
    if (gDeviceCount == 0) return 0;
    gSelectedDevice = RwEngineGetCurrentSubSystem();
    RwInt32 best = -1, bestDepth = 0;
    for (RwInt32 i = 0, n = RwEngineGetVideoModeCount(); i < n; ++i) {
        RwVideoMode mode{};
        RwEngineGetVideoModeInfo(&mode, i);
        if (!(mode.flags & rwVIDEOMODEEXCLUSIVE) || mode.width != 640 || mode.height != 480) continue;
        // The strict comparison keeps the first of equal depths: with matching modes of depth 16,
        // 32 and 32, the second is chosen.
        if (best < 0 || mode.depth > bestDepth) {
            best = i;
            bestDepth = mode.depth;
        }
    }
    if (best >= 0) {
        if (!RwEngineSetVideoMode(best)) return 0;
        gSelectedVideoMode = best;
    } else {
        gSelectedVideoMode = RwEngineGetCurrentVideoMode();
    }
    ReadModeIntoWindowSize(gSelectedVideoMode);
    return 1;
}

int StartUp(HINSTANCE instance)
{
    // The old lock goes first because the assignment below builds the new one before destroying
    // the old, and the two would overlap.
    gInstanceLock.reset();
    gInstanceLock = std::make_unique<plat::InstanceLock>(kInstanceLockFile);
    if (gInstanceLock->TakenElsewhere()) {
        MessageBoxA(nullptr, "Kolvanta 3 is already running...", "error", MB_ICONSTOP | MB_OK);
        return Fail();
    }
    if (!LocateGameData()) return Fail();
    LoadStringA(instance, IDS_WINDOW_TITLE, gTitle, kResourceTextBytes);
    LoadStringA(instance, IDS_WINDOW_CLASS, gClassName, kResourceTextBytes);
    RegisterMainWindowClass(instance);
    if (!CreateMainWindow(instance))
        return FailWith(std::string("the main window cannot be created: ") + WinWindowFailure());
    if (!CreateEngine()) return FailWith("the engine cannot be created");
    if (!gTEngine->AttachPluginsAndOpen(gMainWindow)) return FailWith("the engine cannot be opened");

    if (ReadConfigIni()) {
        // The device is set before the mode because mode numbers are counted within the selected
        // device. If the device is refused, the mode is not tried.
        if (RwEngineSetSubSystem(gSelectedDevice) && RwEngineSetVideoMode(gSelectedVideoMode)) {
            ReadModeIntoWindowSize(gSelectedVideoMode);
        } else {
            // A device or mode this machine does not have (another monitor, a
            // file from elsewhere): the player is told, and the automatic
            // choice runs as for a file that cannot be read. Once told, the
            // file names that choice, so that the next start says nothing.
            const bool told = ShowPlayerMessagef(
                "%s names display device %d and video mode %d, which this computer does not have: "
                "the default video mode is used instead.",
                kConfigIniPath, static_cast<int>(gSelectedDevice), static_cast<int>(gSelectedVideoMode));
            if (!ChooseDefaultVideoMode()) return CloseEngineAndFail("no display device or video mode can be used");
            if (told && !WriteConfigIni(kConfigIniPath, gSelectedDevice, gSelectedVideoMode))
                Say(std::string(kConfigIniPath) + " cannot be written");
        }
    } else if (!ChooseDefaultVideoMode()) {
        return CloseEngineAndFail("no display device or video mode can be used");
    }

    if (gFullScreen) {
        SetWindowLongA(gMainWindow, GWL_STYLE, static_cast<LONG>(WS_POPUP));
        // SWP_FRAMECHANGED makes Windows apply the style just set. The zero position and size are
        // ignored because of the NOMOVE and NOSIZE flags.
        SetWindowPos(gMainWindow, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_FRAMECHANGED);
    } else {
        RECT rect{0, 0, static_cast<LONG>(gWindowWidth), static_cast<LONG>(gWindowHeight)};
        AdjustWindowRect(&rect, kWindowedStyle, FALSE);
        // Without SWP_NOMOVE this also moves the window to the screen's top left corner.
        SetWindowPos(gMainWindow, nullptr, 0, 0, rect.right - rect.left, rect.bottom - rect.top,
                     SWP_NOZORDER | SWP_FRAMECHANGED);
        UpdateWindow(gMainWindow);
        ShowWindow(gMainWindow, SW_SHOW);
    }
    gAccelerators = LoadAcceleratorsA(instance, MAKEINTRESOURCEA(IDR_MAIN_ACCELERATORS));

    RwSubSystemInfo info{};
    RwEngineGetSubSystemInfo(&info, RwEngineGetCurrentSubSystem());
    // strstr is case-sensitive, so each spelling of the name needs its own test.
    if (std::strstr(info.name, "Voodoo") || std::strstr(info.name, "VOODOO") || std::strstr(info.name, "voodoo")) {
        gVoodoo = 1;
        TraceInfo("voodoo detecté: %s", info.name);
    }

    if (!gTEngine->Start()) return FailWith("the engine cannot be started");
    // A game that ends already (its start-up scripts do not run, which the
    // player was told) is not ticked into its menus or race.
    if (!InitGame() || gQuitRequested) {
        // What was made is freed by the game's own shutdown; InitGame has
        // said what failed.
        ShutdownGame();
        return Fail();
    }
    // Hidden only after every step has succeeded, so the message boxes of a failed start still
    // have a cursor.
    if (gFullScreen) ShowCursor(FALSE);
    return 1;
}

// Returns true only when WM_QUIT has been taken. The game is ticked only in a pass that finds the
// queue empty, so waiting messages go ahead of it.
bool MessageLoopPass(int* exitCode)
{
    MSG msg;
    if (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
        // A key that matches an accelerator has already been sent to the window as a command, so
        // it must not be translated and dispatched again.
        if (!TranslateAcceleratorA(gMainWindow, gAccelerators, &msg)) {
            if (msg.message == WM_QUIT) {
                if (exitCode) *exitCode = static_cast<int>(msg.wParam);
                gInstanceLock.reset();
                return true;
            }
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        if (gVideoPlaying && VideoScreenStopRequested()) {
            StopVideo();
            Sleep(1000);
            VideoPlayer* player = VideoScreenGetPlayer();
            if (player && player->GetState() == 0) gVideoPlaying = 0;
            while (gVideoPlaying) Sleep(1000);
        }
        return false;
    }
    if (!gAppActive) {
        // Blocks until a message arrives, so a game without focus uses no processor time.
        // WM_SETFOCUS sets gAppActive again.
        WaitMessage();
        return false;
    }
    if (gVideoPlaying) {
        Sleep(1);
        WaitMessage();
    } else {
        GameTick();
    }
    // Checked after the tick, so a quit requested during it takes effect at once. The WM_QUIT
    // posted here is picked up by a later pass, which ends the loop.
    if (gQuitRequested) {
        ShutdownGame();
        PostQuitMessage(gExitStatus);
    }
    return false;
}

int RunMessageLoop()
{
    int exitCode = 0;
    while (!MessageLoopPass(&exitCode)) {
    }
    return exitCode;
}

// A start cut short by a termination request exits with 0; any other failed start exits with
// kStartUpFailed.
int StartUpExitCode() { return WinTerminationRequested() ? 0 : kStartUpFailed; }

int WinMain(HINSTANCE instance, HINSTANCE, char*, int)
{
    if (!StartUp(instance)) return StartUpExitCode();
    return RunMessageLoop();
}

LRESULT MainWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // The video code sees the message first, but its result is not used: the normal handling below
    // still runs.
    if (gVideoPlaying) HandleVideoMessage(window, message, wParam, lParam);
    switch (message) {
    case WM_KILLFOCUS:
        gAppActive = 0;
        // Timers stop while the window lacks focus, so the time spent away is not counted, and
        // WM_SETFOCUS resumes them.
        PauseAllTimers();
        return DefWindowProcA(window, message, wParam, lParam);
    case WM_SETFOCUS:
        gAppActive = 1;
        ResumeAllTimers();
        return DefWindowProcA(window, message, wParam, lParam);
    case WM_DESTROY:
        gQuitRequested = 1;
        ShutdownGame();
        // The handle ends with this message.
        if (window == gMainWindow) gMainWindow = nullptr;
        PostQuitMessage(gExitStatus);
        return 0;
    case WM_COMMAND:
        return 0;
    default:
        return DefWindowProcA(window, message, wParam, lParam);
    }
}
