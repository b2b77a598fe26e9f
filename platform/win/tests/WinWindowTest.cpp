#include "platwin/WinWindow.h"
#include "platwin/WinWindowNative.h"

#include <SDL.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

TEST(WinWindow, ClientAreaFollowsCreationAndResize) {
    HWND window = WinCreateWindow("window test", 320, 200, 0);
    ASSERT_NE(window, nullptr);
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
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
    }
    PostQuitMessage(3);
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
    auto listener = [](const void* event, void* context) {
        static_cast<std::vector<Uint32>*>(context)->push_back(static_cast<const SDL_Event*>(event)->type);
    };
    WinPumpEvents();
    WinAddEventListener(listener, &seen);
    SDL_Event e{};
    e.type = SDL_USEREVENT;
    SDL_PushEvent(&e);
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = SDLK_SPACE;
    SDL_PushEvent(&e);
    WinPumpEvents();
    EXPECT_NE(std::find(seen.begin(), seen.end(), Uint32(SDL_USEREVENT)), seen.end());
    EXPECT_NE(std::find(seen.begin(), seen.end(), Uint32(SDL_KEYDOWN)), seen.end());
    // The pump still turns the key into its message.
    MSG msg;
    ASSERT_TRUE(PeekMessage(&msg, nullptr, WM_KEYDOWN, WM_KEYDOWN, PM_REMOVE));
    EXPECT_EQ(msg.wParam, VK_SPACE);
    WinRemoveEventListener(listener, &seen);
    seen.clear();
    SDL_PushEvent(&e);
    WinPumpEvents();
    EXPECT_TRUE(seen.empty());
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
    }
    DestroyWindow(window);
}

} // namespace
