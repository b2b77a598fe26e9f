// Windows of a registered class: creation, frames, dispatch, the default
// procedure, the end of the session and the termination signals; the
// program's resources; the instance lock.
#include "platwin/InstanceLock.h"
#include "platwin/WinResources.h"
#include "platwin/WinTermination.h"
#include "platwin/WinWindowClass.h"

#include <SDL.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <vector>

namespace {

struct Seen {
    UINT message;
    WPARAM wParam;
};
std::vector<Seen> gSeen;

LRESULT Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    gSeen.push_back({message, wParam});
    if (message == WM_COMMAND) return 7;
    return DefWindowProcA(window, message, wParam, lParam);
}

uint32_t Checker(int x, int y, int) { return ((x + y) & 1) ? 0xFFFF0000u : 0xFF0000FFu; }

const WinStringResource kStrings[] = {{103, "kolvanta3"}, {109, "KOLVANTA3"}};
const WinIconResource kIcons[] = {{107, 16, Checker}};
const ACCEL kEscape[] = {{FVIRTKEY, 0x1B, 32771}};
const WinAcceleratorResource kAccelerators[] = {{134, kEscape, 1}};
const WinResourceTable kTable = {kStrings, 2, kIcons, 1, kAccelerators, 1};

class WindowClassTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        gSeen.clear();
        instance = GetModuleHandleA(nullptr);
        WinSetModuleResources(instance, &kTable);
        WNDCLASSA wc{CS_BYTEALIGNWINDOW, Procedure, 0, 0, instance, LoadIconA(instance, MAKEINTRESOURCEA(107)),
                     LoadCursorA(nullptr, IDC_ARROW), nullptr, nullptr, "TESTCLASS"};
        ASSERT_NE(RegisterClassA(&wc), 0);
    }
    void TearDown() override
    {
        UnregisterClassA("TESTCLASS", instance);
        MSG msg;
        while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
        }
    }
    HINSTANCE instance = nullptr;
};

// A style without a caption still makes an overlapped window with one: the
// grown rectangle gives that window the client size asked for.
TEST_F(WindowClassTest, AnOverlappedStyleWithoutCaptionGrowsByTheFrameItWillGet)
{
    RECT r{0, 0, 640, 480};
    ASSERT_TRUE(AdjustWindowRect(&r, 0x000A0000, FALSE));
    HWND window = CreateWindowExA(0, "TESTCLASS", "t", 0x000A0000, CW_USEDEFAULT, CW_USEDEFAULT, r.right - r.left,
                                  r.bottom - r.top, nullptr, nullptr, instance, nullptr);
    ASSERT_NE(window, nullptr);
    RECT client;
    GetClientRect(window, &client);
    EXPECT_EQ(client.right, 640);
    EXPECT_EQ(client.bottom, 480);
    DestroyWindow(window);
}

TEST_F(WindowClassTest, FramesConvertBetweenClientAndOuterSizes)
{
    RECT r{0, 0, 640, 480};
    ASSERT_TRUE(AdjustWindowRect(&r, 0x00CA0000, FALSE));
    EXPECT_GT(r.right - r.left, 640);
    EXPECT_GT(r.bottom - r.top, 480);
    HWND window = CreateWindowExA(0, "TESTCLASS", "t", 0x00CA0000, CW_USEDEFAULT, CW_USEDEFAULT, r.right - r.left,
                                  r.bottom - r.top, nullptr, nullptr, instance, nullptr);
    ASSERT_NE(window, nullptr);
    EXPECT_FALSE(IsWindowVisible(window));
    ASSERT_EQ(gSeen.size(), 1u);
    EXPECT_EQ(gSeen[0].message, WM_CREATE);
    RECT client;
    GetClientRect(window, &client);
    EXPECT_EQ(client.right, 640);
    EXPECT_EQ(client.bottom, 480);

    // A pop-up style has no frame: the outer size is the client size.
    // An overlapped window is given a caption and sibling clipping.
    EXPECT_EQ(static_cast<DWORD>(SetWindowLongA(window, GWL_STYLE, static_cast<LONG>(WS_POPUP))),
              0x00CA0000 | WS_CLIPSIBLINGS);
    EXPECT_EQ(static_cast<DWORD>(GetWindowLongA(window, GWL_STYLE)), WS_POPUP);
    ASSERT_TRUE(SetWindowPos(window, nullptr, 0, 0, 1024, 768, SWP_NOZORDER | SWP_FRAMECHANGED));
    GetClientRect(window, &client);
    EXPECT_EQ(client.right, 1024);
    EXPECT_EQ(client.bottom, 768);
    // No size: only the frame changes.
    SetWindowLongA(window, GWL_STYLE, 0x00CA0000);
    ASSERT_TRUE(SetWindowPos(window, nullptr, 0, 0, 1, 1, SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_FRAMECHANGED));
    GetClientRect(window, &client);
    EXPECT_EQ(client.right, 1024);
    EXPECT_TRUE(UpdateWindow(window));
    ShowWindow(window, SW_SHOW);
    EXPECT_TRUE(IsWindowVisible(window));
    DestroyWindow(window);
    EXPECT_EQ(gSeen.back().message, WM_DESTROY);
}

TEST_F(WindowClassTest, MessagesReachTheClassProcedure)
{
    HWND window = CreateWindowExA(0, "TESTCLASS", "t", 0x000A0000, 0, 0, 64, 64, nullptr, nullptr, instance, nullptr);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(CreateWindowExA(0, "NOCLASS", "t", 0, 0, 0, 64, 64, nullptr, nullptr, instance, nullptr), nullptr);
    WNDCLASSA again{0, Procedure, 0, 0, instance, nullptr, nullptr, nullptr, nullptr, "TESTCLASS"};
    EXPECT_EQ(RegisterClassA(&again), 0);

    // Escape becomes the accelerator's command, sent to the procedure.
    HACCEL table = LoadAcceleratorsA(instance, MAKEINTRESOURCEA(134));
    ASSERT_NE(table, nullptr);
    MSG key{window, WM_KEYDOWN, VK_ESCAPE, 0, 0, {0, 0}};
    EXPECT_EQ(TranslateAcceleratorA(window, table, &key), 1);
    ASSERT_EQ(gSeen.back().message, WM_COMMAND);
    EXPECT_EQ(gSeen.back().wParam, WPARAM(32771) | (WPARAM(1) << 16));
    key.wParam = VK_SPACE;
    EXPECT_EQ(TranslateAcceleratorA(window, table, &key), 0);
    EXPECT_EQ(LoadAcceleratorsA(instance, MAKEINTRESOURCEA(135)), nullptr);

    PostMessage(window, WM_USER, 5, 0);
    MSG msg;
    ASSERT_TRUE(PeekMessage(&msg, nullptr, WM_USER, WM_USER, PM_REMOVE));
    EXPECT_FALSE(TranslateMessage(&msg));
    DispatchMessageA(&msg);
    EXPECT_EQ(gSeen.back().message, WM_USER);

    // An end-of-session request closes the window through the default procedure.
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    ASSERT_TRUE(WaitMessage());
    ASSERT_TRUE(PeekMessage(&msg, nullptr, WM_CLOSE, WM_CLOSE, PM_REMOVE));
    EXPECT_EQ(msg.hwnd, window);
    DispatchMessageA(&msg);
    EXPECT_EQ(gSeen.back().message, WM_DESTROY);
}

// The signal itself, as the session sends it: work away from the loop can
// ask whether it came, until the loop takes the close request.
TEST_F(WindowClassTest, ASessionEndIsPendingUntilTheLoopTakesTheCloseRequest)
{
    HWND window = CreateWindowExA(0, "TESTCLASS", "t", 0x000A0000, 0, 0, 64, 64, nullptr, nullptr, instance, nullptr);
    ASSERT_NE(window, nullptr);
    EXPECT_FALSE(WinSessionEndPending());
    std::raise(SIGTERM);
    EXPECT_TRUE(WinSessionEndPending());
    MSG msg;
    ASSERT_TRUE(PeekMessage(&msg, nullptr, WM_CLOSE, WM_CLOSE, PM_NOREMOVE));
    EXPECT_TRUE(WinSessionEndPending());
    ASSERT_TRUE(PeekMessage(&msg, nullptr, WM_CLOSE, WM_CLOSE, PM_REMOVE));
    EXPECT_EQ(msg.hwnd, window);
    EXPECT_FALSE(WinSessionEndPending());
    DispatchMessageA(&msg);
    EXPECT_EQ(gSeen.back().message, WM_DESTROY);
}

// Caught, each termination signal asks the windows to close as the end of
// the session does; one that comes before there is a window waits for it.
TEST_F(WindowClassTest, ACaughtTerminationSignalAsksTheWindowsToClose)
{
    WinCatchTerminationSignals();
    for (int signal : {SIGHUP, SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal);
        std::raise(signal);
        EXPECT_TRUE(WinTerminationRequested());
        MSG msg;
        EXPECT_FALSE(PeekMessage(&msg, nullptr, WM_CLOSE, WM_CLOSE, PM_REMOVE));
        HWND window = CreateWindowExA(0, "TESTCLASS", "t", 0x000A0000, 0, 0, 64, 64, nullptr, nullptr, instance, nullptr);
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(PeekMessage(&msg, nullptr, WM_CLOSE, WM_CLOSE, PM_REMOVE));
        EXPECT_EQ(msg.hwnd, window);
        DispatchMessageA(&msg);
        EXPECT_EQ(gSeen.back().message, WM_DESTROY);
        EXPECT_FALSE(PeekMessage(&msg, nullptr, WM_CLOSE, WM_CLOSE, PM_REMOVE));
    }
}

TEST_F(WindowClassTest, StringsAreCutToTheBufferAndMissingResourcesAreNull)
{
    char buffer[100];
    EXPECT_EQ(LoadStringA(instance, 103, buffer, sizeof buffer), 9);
    EXPECT_STREQ(buffer, "kolvanta3");
    EXPECT_EQ(LoadStringA(instance, 109, buffer, 4), 3);
    EXPECT_STREQ(buffer, "KOL");
    EXPECT_EQ(LoadStringA(instance, 110, buffer, sizeof buffer), 0);
    EXPECT_STREQ(buffer, "");
    EXPECT_EQ(LoadIconA(instance, MAKEINTRESOURCEA(108)), nullptr);
    EXPECT_EQ(LoadStringA(nullptr, 103, buffer, sizeof buffer), 0);
    EXPECT_EQ(LoadCursorA(instance, IDC_ARROW), nullptr);
}

TEST(InstanceLock, ASecondLockOfTheFileIsRefusedUntilTheFirstEnds)
{
    const std::string path = (std::filesystem::temp_directory_path() / "kv_instance_lock_test").string();
    {
        plat::InstanceLock first(path.c_str());
        EXPECT_FALSE(first.TakenElsewhere());
        plat::InstanceLock second(path.c_str());
        EXPECT_TRUE(second.TakenElsewhere());
        EXPECT_TRUE(std::filesystem::exists(path));
    }
    // The holder removes the file as it lets go; a refused lock leaves it.
    EXPECT_FALSE(std::filesystem::exists(path));
    {
        plat::InstanceLock again(path.c_str());
        EXPECT_FALSE(again.TakenElsewhere());
    }
    EXPECT_FALSE(std::filesystem::exists(path));
    plat::InstanceLock nowhere("/nonexistent-folder/lock");
    EXPECT_FALSE(nowhere.TakenElsewhere());
}

}  // namespace
