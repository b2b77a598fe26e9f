/*
 * Checks the window layer built on SDL: client sizes, the message queue, event listeners, window
 * procedures, drawing calls and display depth. Pushed SDL events pass through the pump, which
 * shows them to the listeners and turns keys into messages; posted messages are taken from the
 * queue with PeekMessage, while sent ones go straight to the window's procedure. Tests that depend
 * on the queue's exact content empty it first, because messages from elsewhere would upset their
 * checks.
 */
#include "platwin/WinDisplay.h"
#include "platwin/WinGdi.h"
#include "platwin/WinWindow.h"
#include "platwin/WinWindowNative.h"

#include <SDL.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <vector>

namespace {

TEST(WinWindow, ClientAreaFollowsCreationAndResize) {
    HWND window = WinCreateWindow("window test", 320, 200, 0);
    ASSERT_NE(window, nullptr);
    // Starts at -1 so that the zeros expected for left and top must have been written by the call.
    RECT r{-1, -1, -1, -1};
    ASSERT_TRUE(GetClientRect(window, &r));
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.top, 0);
    EXPECT_EQ(r.right, 320);
    EXPECT_EQ(r.bottom, 200);
    EXPECT_FALSE(IsIconic(window));
    ASSERT_TRUE(WinSetClientSize(window, 400, 300));
    ASSERT_TRUE(GetClientRect(window, &r));
    EXPECT_EQ(r.right, 400);
    EXPECT_EQ(r.bottom, 300);
    EXPECT_FALSE(GetClientRect(nullptr, &r));
    EXPECT_TRUE(DestroyWindow(window));
}

TEST(WinWindow, QuitMessagesWaitUntilRemoved) {
    HWND window = WinCreateWindow("pump test", 64, 64, WS_POPUP);
    ASSERT_NE(window, nullptr);
    MSG msg;
    // Clears whatever is already queued, so that the quit message is the only one the checks below
    // can meet.
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
    }
    // The exit code travels as the message's wParam.
    PostQuitMessage(3);
    // Looked at without removal, so the same message must still be there for the later calls.
    ASSERT_TRUE(PeekMessage(&msg, window, WM_QUIT, WM_QUIT, PM_NOREMOVE));
    EXPECT_EQ(msg.message, WM_QUIT);
    EXPECT_EQ(msg.wParam, 3u);
    // Filtered out by range, still there for the next look.
    EXPECT_FALSE(PeekMessage(&msg, nullptr, WM_KEYDOWN, WM_KEYUP, PM_REMOVE));
    ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_QUIT);
    EXPECT_FALSE(PeekMessage(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    DestroyWindow(window);
}

TEST(WinWindow, ListenersSeeEveryPumpedEventUntilRemoved) {
    HWND window = WinCreateWindow("listener test", 64, 64, 0);
    ASSERT_NE(window, nullptr);
    std::vector<Uint32> seen;
    // Captures nothing, so it can serve as a plain function; the vector reaches it through the
    // context pointer given at registration.
    auto listener = [](const void* event, void* context) {
        static_cast<std::vector<Uint32>*>(context)->push_back(static_cast<const SDL_Event*>(event)->type);
    };
    // Pumps out earlier events before the listener is added, so that they do not land in seen.
    WinPumpEvents();
    WinAddEventListener(listener, &seen);
    SDL_Event e{};
    e.type = SDL_USEREVENT;
    SDL_PushEvent(&e);
    // SDL copies an event as it is pushed, so the same variable can be reused for the key.
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = SDLK_SPACE;
    SDL_PushEvent(&e);
    WinPumpEvents();
    // Searched for rather than compared as a whole list, since the system may add events of its
    // own.
    EXPECT_NE(std::find(seen.begin(), seen.end(), Uint32(SDL_USEREVENT)), seen.end());
    EXPECT_NE(std::find(seen.begin(), seen.end(), Uint32(SDL_KEYDOWN)), seen.end());
    // The pump still turns the key into its message.
    MSG msg;
    ASSERT_TRUE(PeekMessage(&msg, nullptr, WM_KEYDOWN, WM_KEYDOWN, PM_REMOVE));
    EXPECT_EQ(msg.wParam, VK_SPACE);
    // Takes the same function and context as the registration. The listener holds a pointer to
    // seen, so it must be gone before the vector is.
    WinRemoveEventListener(listener, &seen);
    seen.clear();
    SDL_PushEvent(&e);
    WinPumpEvents();
    EXPECT_TRUE(seen.empty());
    // The second key press was pumped too; its message is cleared here rather than left for the
    // next test.
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
    }
    DestroyWindow(window);
}

TEST(WinWindow, PostedMessagesComeOutInOrderFromAnyThread) {
    HWND window = WinCreateWindow("post test", 64, 64, 0);
    ASSERT_NE(window, nullptr);
    MSG msg;
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
    }
    std::thread poster([window] {
        for (UINT i = 0; i < 3; ++i) PostMessage(window, WM_USER + i, i, LPARAM(i) * 10);
    });
    // Joined before the first look, so all three messages are queued ahead of WM_NULL and no peek
    // has to wait.
    poster.join();
    PostMessage(window, WM_NULL, 0, 0);
    for (UINT i = 0; i < 3; ++i) {
        // The range leaves out WM_NULL. For i = 2 the message is WM_USER + 2 with wParam 2 and
        // lParam 20.
        ASSERT_TRUE(PeekMessage(&msg, window, WM_USER, WM_USER + 2, PM_REMOVE));
        EXPECT_EQ(msg.hwnd, window);
        EXPECT_EQ(msg.message, WM_USER + i);
        EXPECT_EQ(msg.wParam, i);
        EXPECT_EQ(msg.lParam, LPARAM(i) * 10);
    }
    // Zero for both bounds means no filter. WM_NULL is itself number 0, yet it must come out as a
    // real message.
    ASSERT_TRUE(PeekMessage(&msg, window, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_NULL);
    // Messages still queued for a destroyed window go with it.
    PostMessage(window, WM_USER, 0, 0);
    DestroyWindow(window);
    EXPECT_FALSE(PeekMessage(&msg, nullptr, WM_USER, WM_USER, PM_REMOVE));
}

TEST(WinWindow, SurfacelessWindowsTakeSentMessagesAndAreToldOfTheirEnd) {
    struct Log {
        std::vector<UINT> messages;
    } log;
    // Finds its log through the window's data, the pointer handed over at creation. The log must
    // outlive the window, because WM_DESTROY is delivered during DestroyWindow.
    auto procedure = [](HWND w, UINT message, WPARAM, LPARAM) -> LRESULT {
        static_cast<Log*>(WinGetWindowData(w))->messages.push_back(message);
        return 7;
    };
    HWND window = WinCreateSurfacelessWindow(procedure, &log);
    ASSERT_NE(window, nullptr);
    EXPECT_FALSE(IsWindowVisible(window));
    // ShowWindow returns whether the window was visible before, not whether the call worked: false
    // here, true when it is hidden again.
    EXPECT_FALSE(ShowWindow(window, SW_SHOWNORMAL));
    EXPECT_TRUE(IsWindowVisible(window));
    EXPECT_TRUE(ShowWindow(window, SW_HIDE));
    EXPECT_FALSE(IsWindowVisible(window));
    // Returns the procedure's own 7. The procedure does not pass WM_CLOSE on, so the window lives
    // until DestroyWindow.
    EXPECT_EQ(SendMessage(window, WM_CLOSE, 0, 0), 7);
    RECT r{1, 1, 1, 1};
    EXPECT_TRUE(GetClientRect(window, &r));
    EXPECT_EQ(r.right, 0);
    EXPECT_TRUE(DestroyWindow(window));
    // The exact list also shows that showing and hiding sent the procedure nothing.
    EXPECT_EQ(log.messages, (std::vector<UINT>{WM_CLOSE, WM_DESTROY}));
}

TEST(WinWindow, GdiCallsKeepTheirAnswers) {
    HWND window = WinCreateWindow("gdi test", 64, 64, 0);
    ASSERT_NE(window, nullptr);
    HDC dc = GetDC(window);
    ASSERT_NE(dc, nullptr);
    RECT r{0, 0, 64, 64};
    EXPECT_NE(FillRect(dc, &r, GetStockObject(BLACK_BRUSH)), 0);
    // Without a brush nothing is filled, and 0 reports the failure.
    EXPECT_EQ(FillRect(dc, &r, nullptr), 0);
    EXPECT_EQ(GetStockObject(99), nullptr);
    EXPECT_EQ(ReleaseDC(nullptr, dc), 0);
    EXPECT_EQ(ReleaseDC(window, dc), 1);
    EXPECT_EQ(GetDC(nullptr), nullptr);
    EXPECT_EQ(GetSystemMetrics(SM_CXBORDER), 1);
    EXPECT_EQ(GetSystemMetrics(SM_CXICON), 32);
    DestroyWindow(window);
}

TEST(WinWindow, DisplayDepthFollowsTheModeSet) {
    // Kept for the last check: setting 0 ends the override, and the depth must return to this
    // value.
    int desktop = WinGetDisplayBitsPerPixel();
    EXPECT_TRUE(desktop == 16 || desktop == 32);
    WinSetDisplayBitsPerPixel(16);
    EXPECT_EQ(WinGetDisplayBitsPerPixel(), 16);
    WinSetDisplayBitsPerPixel(0);
    EXPECT_EQ(WinGetDisplayBitsPerPixel(), desktop);
}

} // namespace
