/*
 * Keeps a table of registered window classes and creates, frames and drives windows from it on top
 * of SDL. A class must be registered first, because creation looks it up by name and takes the
 * window procedure from it; messages fetched with PeekMessage then reach that procedure through
 * DispatchMessageA. Callers give outer rectangles while SDL sizes the client area, so creation,
 * moving and AdjustWindowRect share one set of frame margins, chosen by style.
 */
#include "platwin/WinWindowClass.h"

#include <SDL.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <string>

#include "WindowInternal.h"

namespace {

constexpr int kBorder = 3;
constexpr int kCaption = 19;

std::mutex& classLock() {
    static std::mutex lock;
    return lock;
}

std::map<std::string, WNDCLASSA>& classes() {
    static std::map<std::string, WNDCLASSA> registered;
    return registered;
}

// The outer rectangle's margins around the client area for a style.
RECT frameOf(DWORD style) {
    const int border = (style & (WS_BORDER | WS_DLGFRAME | WS_THICKFRAME)) ? kBorder : 0;
    // WS_CAPTION is made of more than one bit, so all of them must be set: WS_BORDER alone gives
    // the 3-pixel border without a caption.
    const int caption = (style & WS_CAPTION) == WS_CAPTION ? kCaption : 0;
    return RECT{border, border + caption, border, border};
}

int cursorCount = 0;

}  // namespace

ATOM RegisterClassA(const WNDCLASSA* windowClass) {
    if (!windowClass || !windowClass->lpszClassName || !windowClass->lpfnWndProc) return 0;
    std::lock_guard<std::mutex> hold(classLock());
    auto [it, added] = classes().emplace(windowClass->lpszClassName, *windowClass);
    if (!added) return 0;
    // The caller's name may not outlive the call, so the stored copy points at the map's own key,
    // which stays put until the class is erased.
    it->second.lpszClassName = it->first.c_str();
    return static_cast<ATOM>(classes().size());
}

BOOL UnregisterClassA(const char* className, HINSTANCE) {
    if (!className) return FALSE;
    std::lock_guard<std::mutex> hold(classLock());
    return classes().erase(className) ? TRUE : FALSE;
}

HWND CreateWindowExA(DWORD, const char* className, const char* title, DWORD style, int x, int y, int width,
                     int height, HWND, HMENU, HINSTANCE, void*) {
    WNDCLASSA windowClass;
    {
        std::lock_guard<std::mutex> hold(classLock());
        auto it = className ? classes().find(className) : classes().end();
        if (it == classes().end()) return nullptr;
        // Copied so that the lock is free before the window procedure runs: a procedure that
        // registers a class during WM_CREATE would otherwise lock the same mutex twice.
        windowClass = it->second;
    }
    // Overlapped windows always have a caption and a border.
    if (!(style & (WS_POPUP | WS_CHILD))) style |= WS_CAPTION | WS_CLIPSIBLINGS;
    const RECT frame = frameOf(style);
    // An overlapped window asked for at 646 by 505 gets a 640 by 480 client area: 3 pixels go on
    // each side, 22 at the top and 3 at the bottom.
    const int clientWidth = width == CW_USEDEFAULT ? 640 : std::max(1, width - frame.left - frame.right);
    const int clientHeight = height == CW_USEDEFAULT ? 480 : std::max(1, height - frame.top - frame.bottom);
    const int sdlX = x == CW_USEDEFAULT ? int(SDL_WINDOWPOS_UNDEFINED) : x + frame.left;
    const int sdlY = y == CW_USEDEFAULT ? int(SDL_WINDOWPOS_UNDEFINED) : y + frame.top;
    Uint32 flags = (style & WS_VISIBLE) ? SDL_WINDOW_SHOWN : SDL_WINDOW_HIDDEN;
    if ((style & WS_POPUP) && !(style & WS_CAPTION)) flags |= SDL_WINDOW_BORDERLESS;
    HWND window = winwindow::CreateSdlWindow(title ? title : "", sdlX, sdlY, clientWidth, clientHeight, flags);
    if (!window) return nullptr;
    window->style = style;
    if (SDL_Surface* icon = winresources::IconSurface(windowClass.hIcon)) {
        SDL_SetWindowIcon(window->sdl, icon);
        SDL_FreeSurface(icon);
    }
    window->procedure = windowClass.lpfnWndProc;
    if (window->procedure(window, WM_CREATE, 0, 0) == -1) {
        // With the procedure cleared, DestroyWindow frees the window without sending WM_DESTROY to
        // a procedure that refused it.
        window->procedure = nullptr;
        DestroyWindow(window);
        return nullptr;
    }
    winwindow::TrackClassWindow(window);
    return window;
}

LRESULT DefWindowProcA(HWND window, UINT message, WPARAM, LPARAM) {
    // DestroyWindow calls the procedure again with WM_DESTROY and then deletes the record, so the
    // handle is dead once this returns.
    if (message == WM_CLOSE) DestroyWindow(window);
    return 0;
}

LRESULT DispatchMessageA(const MSG* msg) {
    if (!msg || !msg->hwnd || !msg->hwnd->procedure) return 0;
    return msg->hwnd->procedure(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

BOOL TranslateMessage(const MSG* msg) {
    return msg && (msg->message == WM_KEYDOWN || msg->message == WM_KEYUP) ? TRUE : FALSE;
}

BOOL WaitMessage() {
    MSG msg;
    // Peeking leaves the found message queued for the caller, and the queue's lock is free between
    // rounds so that another thread can post.
    while (!PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
        // Posted messages do not wake SDL, so the wait is sliced.
        if (SDL_WasInit(SDL_INIT_VIDEO))
            SDL_WaitEventTimeout(nullptr, 10);
        else
            SDL_Delay(10);
    }
    return TRUE;
}

LONG GetWindowLongA(HWND window, int index) {
    if (!window || index != GWL_STYLE) return 0;
    return static_cast<LONG>(window->style);
}

LONG SetWindowLongA(HWND window, int index, LONG value) {
    if (!window || index != GWL_STYLE) return 0;
    const LONG old = static_cast<LONG>(window->style);
    window->style = static_cast<DWORD>(value);
    return old;
}

BOOL SetWindowPos(HWND window, HWND, int x, int y, int width, int height, UINT flags) {
    if (!window || !window->sdl) return FALSE;
    // SetWindowLongA only stores the style; the SDL border follows it here.
    if (flags & SWP_FRAMECHANGED)
        SDL_SetWindowBordered(window->sdl, (window->style & WS_POPUP) && !(window->style & WS_CAPTION) ? SDL_FALSE : SDL_TRUE);
    const RECT frame = frameOf(window->style);
    if (!(flags & SWP_NOSIZE))
        SDL_SetWindowSize(window->sdl, std::max(1, int(width - frame.left - frame.right)),
                          std::max(1, int(height - frame.top - frame.bottom)));
    if (!(flags & SWP_NOMOVE)) SDL_SetWindowPosition(window->sdl, x + frame.left, y + frame.top);
    return TRUE;
}

BOOL AdjustWindowRect(RECT* rect, DWORD style, BOOL) {
    if (!rect) return FALSE;
    // The frame CreateWindowEx gives the style: an overlapped window has a
    // caption even when its style does not ask for one.
    if (!(style & (WS_POPUP | WS_CHILD))) style |= WS_CAPTION;
    const RECT frame = frameOf(style);
    rect->left -= frame.left;
    rect->top -= frame.top;
    rect->right += frame.right;
    rect->bottom += frame.bottom;
    return TRUE;
}

BOOL UpdateWindow(HWND window) { return window ? TRUE : FALSE; }

int ShowCursor(BOOL show) {
    // Calls are counted: after two hides the count is -2, and the cursor shows again only once two
    // shows bring it back to 0.
    cursorCount += show ? 1 : -1;
    if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_ShowCursor(cursorCount >= 0 ? SDL_ENABLE : SDL_DISABLE);
    return cursorCount;
}
