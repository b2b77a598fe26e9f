#include "platwin/WinWindow.h"
#include "platwin/WinWindowNative.h"

#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "WindowInternal.h"

namespace {

struct Listener {
    WinEventListener call;
    void* context;
};

// The process's message queue: SDL events already translated, oldest first,
// and the layers that watch the raw events go by.
struct MessageQueue {
    std::mutex lock;
    std::deque<MSG> messages;
    std::vector<Listener> listeners;
    std::vector<HWND> classWindows;  // windows of registered classes, oldest first
    // A session end's close requests are queued and not yet handed out.
    bool sessionEndPending = false;
    // The termination signals already turned into close requests.
    unsigned signalsTaken = 0;
    // A box has closed and its owner (null: none) is to have the focus back.
    bool focusBack = false;
    HWND focusOwner = nullptr;
};

MessageQueue& queue() {
    static MessageQueue q;
    return q;
}

bool& glLibraryLoaded() {
    static bool loaded = false;
    return loaded;
}

HWND handleOf(SDL_Window* sdl) {
    return sdl ? static_cast<HWND>(SDL_GetWindowData(sdl, "hwnd")) : nullptr;
}

WPARAM virtualKey(SDL_Keycode key) {
    if (key >= SDLK_a && key <= SDLK_z) return 'A' + (key - SDLK_a);
    if (key >= SDLK_0 && key <= SDLK_9) return '0' + (key - SDLK_0);
    if (key >= SDLK_F1 && key <= SDLK_F12) return VK_F1 + (key - SDLK_F1);
    switch (key) {
    case SDLK_BACKSPACE: return VK_BACK;
    case SDLK_TAB: return VK_TAB;
    case SDLK_RETURN: return VK_RETURN;
    case SDLK_PAUSE: return VK_PAUSE;
    case SDLK_ESCAPE: return VK_ESCAPE;
    case SDLK_SPACE: return VK_SPACE;
    case SDLK_LEFT: return VK_LEFT;
    case SDLK_UP: return VK_UP;
    case SDLK_RIGHT: return VK_RIGHT;
    case SDLK_DOWN: return VK_DOWN;
    default: return 0;
    }
}

void post(std::deque<MSG>& out, HWND window, UINT message, WPARAM w, LPARAM l, DWORD time) {
    out.push_back(MSG{window, message, w, l, time, POINT{0, 0}});
}

// Asks each window of a registered class to close, as logging off does.
void askToClose(MessageQueue& q, DWORD time) {
    for (HWND window : q.classWindows) post(q.messages, window, WM_CLOSE, 0, 0, time);
    if (!q.classWindows.empty()) q.sessionEndPending = true;
}

// Raises the window that is to have the focus after a box, and gives it the
// input focus: with a window manager the raise asks it to activate the
// window, without one the focus is set directly. The server then tells the
// window, and its procedure hears WM_ACTIVATE and WM_SETFOCUS. A hidden or
// minimised window is left alone: its showing takes the focus.
void returnFocus(MessageQueue& q) {
    q.focusBack = false;
    if (q.classWindows.empty()) return;
    const bool owned = std::find(q.classWindows.begin(), q.classWindows.end(), q.focusOwner) != q.classWindows.end();
    SDL_Window* sdl = (owned ? q.focusOwner : q.classWindows.back())->sdl;
    if (!sdl || (SDL_GetWindowFlags(sdl) & (SDL_WINDOW_HIDDEN | SDL_WINDOW_MINIMIZED))) return;
    SDL_RaiseWindow(sdl);
    SDL_SetWindowInputFocus(sdl);
}

// Turns the pending SDL events, and a termination signal once there is a
// window to close, into window messages.
void pumpEvents(MessageQueue& q) {
    const unsigned signals = winwindow::TerminationSignals();
    if (signals != q.signalsTaken && !q.classWindows.empty()) {
        q.signalsTaken = signals;
        askToClose(q, SDL_GetTicks());
    }
    if (!SDL_WasInit(SDL_INIT_VIDEO)) return;
    if (q.focusBack) returnFocus(q);
    std::deque<MSG>& out = q.messages;
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        for (const Listener& l : q.listeners) l.call(&e, l.context);
        if (e.type == SDL_WINDOWEVENT) {
            HWND window = handleOf(SDL_GetWindowFromID(e.window.windowID));
            if (!window) continue;
            DWORD t = e.window.timestamp;
            switch (e.window.event) {
            case SDL_WINDOWEVENT_FOCUS_GAINED:
                post(out, window, WM_ACTIVATE, WA_ACTIVE, 0, t);
                post(out, window, WM_SETFOCUS, 0, 0, t);
                break;
            case SDL_WINDOWEVENT_FOCUS_LOST:
                post(out, window, WM_ACTIVATE, WA_INACTIVE, 0, t);
                post(out, window, WM_KILLFOCUS, 0, 0, t);
                break;
            case SDL_WINDOWEVENT_SIZE_CHANGED:
                post(out, window, WM_SIZE, 0,
                     static_cast<LPARAM>((e.window.data1 & 0xFFFF) | ((e.window.data2 & 0xFFFF) << 16)), t);
                break;
            case SDL_WINDOWEVENT_MINIMIZED:
                post(out, window, WM_SIZE, 1 /* SIZE_MINIMIZED */, 0, t);
                break;
            case SDL_WINDOWEVENT_CLOSE:
                post(out, window, WM_CLOSE, 0, 0, t);
                break;
            default:
                break;
            }
        } else if (e.type == SDL_QUIT) {
            // A request to end the session (the last window closed, or a
            // signal SDL caught in a program that does not catch them itself).
            askToClose(q, e.quit.timestamp);
        } else if (e.type == SDL_KEYDOWN || e.type == SDL_KEYUP) {
            HWND window = handleOf(SDL_GetWindowFromID(e.key.windowID));
            WPARAM vk = virtualKey(e.key.keysym.sym);
            if (vk == 0) continue;
            // Scan code in bits 16-23, the repeat flag in bit 30, as key messages carry them.
            LPARAM l = 1 | (static_cast<LPARAM>(e.key.keysym.scancode & 0xFF) << 16);
            if (e.key.repeat) l |= LPARAM(1) << 30;
            post(out, window, e.type == SDL_KEYDOWN ? WM_KEYDOWN : WM_KEYUP, vk, l, e.key.timestamp);
        }
    }
}

bool matches(const MSG& m, HWND window, UINT lo, UINT hi) {
    if (window && m.hwnd != window && m.message != WM_QUIT) return false;
    if (lo == 0 && hi == 0) return true;
    return m.message >= lo && m.message <= hi;
}

std::string& windowFailure() {
    static std::string failure;
    return failure;
}

bool named(const char* text, const char* name) { return text && std::strcmp(text, name) == 0; }

// Opens the display. SDL falls back on its offscreen driver when the display
// the environment names cannot be reached (or none is named), and the program
// would run on unseen: that driver is taken only when asked for by name.
bool openDisplay() {
    if (SDL_WasInit(SDL_INIT_VIDEO)) return true;
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        windowFailure() = std::string("the display cannot be opened: ") + SDL_GetError();
        return false;
    }
    const char* driver = SDL_GetCurrentVideoDriver();
    const char* asked = std::getenv("SDL_VIDEODRIVER");
    if ((named(driver, "offscreen") || named(driver, "dummy")) && !(asked && std::strstr(asked, driver))) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        const char* display = std::getenv("DISPLAY");
        const char* wayland = std::getenv("WAYLAND_DISPLAY");
        if (display || wayland)
            windowFailure() = std::string("the display ") + (display ? display : wayland) + " cannot be reached";
        else
            windowFailure() = "there is no display (DISPLAY and WAYLAND_DISPLAY are not set)";
        return false;
    }
    return true;
}

} // namespace

namespace winwindow {

HWND CreateSdlWindow(const char* title, int x, int y, int clientWidth, int clientHeight, Uint32 flags) {
    if (!openDisplay()) return nullptr;
    // The GL library stays loaded until the display closes, not reloaded with each window.
    if (!glLibraryLoaded()) glLibraryLoaded() = SDL_GL_LoadLibrary(nullptr) == 0;
    // The Direct3D layer draws with a depth-stencil buffer of its own format.
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_Window* sdl = SDL_CreateWindow(title, x, y, clientWidth, clientHeight, flags | SDL_WINDOW_OPENGL);
    if (!sdl) {
        windowFailure() = SDL_GetError();
        return nullptr;
    }
    HWND window = new HWND__{sdl};
    SDL_SetWindowData(sdl, "hwnd", window);
    return window;
}

void TrackClassWindow(HWND window) {
    std::lock_guard<std::mutex> hold(queue().lock);
    queue().classWindows.push_back(window);
}

void ReturnFocusAfterBox(HWND owner) {
    std::lock_guard<std::mutex> hold(queue().lock);
    queue().focusBack = true;
    queue().focusOwner = owner;
}

}  // namespace winwindow

HWND WinCreateWindow(const char* title, int clientWidth, int clientHeight, DWORD style) {
    Uint32 flags = SDL_WINDOW_SHOWN;
    flags |= (style & WS_POPUP) ? SDL_WINDOW_BORDERLESS : SDL_WINDOW_RESIZABLE;
    return winwindow::CreateSdlWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, clientWidth,
                                      clientHeight, flags);
}

BOOL DestroyWindow(HWND window) {
    if (!window) return FALSE;
    // The procedure hears of its end while the window still stands.
    if (window->procedure) window->procedure(window, WM_DESTROY, 0, 0);
    {
        std::lock_guard<std::mutex> hold(queue().lock);
        std::erase_if(queue().messages, [window](const MSG& m) { return m.hwnd == window; });
        std::erase(queue().classWindows, window);
    }
    if (window->sdl) SDL_DestroyWindow(window->sdl);
    delete window;
    return TRUE;
}

HWND WinCreateSurfacelessWindow(WNDPROC procedure, void* data) {
    return new HWND__{nullptr, procedure, data, false};
}

void* WinGetWindowData(HWND window) {
    return window ? window->data : nullptr;
}

LRESULT SendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (!window || !window->procedure) return 0;
    return window->procedure(window, message, wParam, lParam);
}

BOOL IsWindowVisible(HWND window) {
    if (!window) return FALSE;
    if (!window->sdl) return window->visible ? TRUE : FALSE;
    return (SDL_GetWindowFlags(window->sdl) & SDL_WINDOW_SHOWN) ? TRUE : FALSE;
}

BOOL ShowWindow(HWND window, int command) {
    if (!window) return FALSE;
    BOOL was = IsWindowVisible(window);
    bool show = command != SW_HIDE;
    if (!window->sdl) {
        window->visible = show;
        return was;
    }
    if (!show) {
        SDL_HideWindow(window->sdl);
        return was;
    }
    SDL_ShowWindow(window->sdl);
    // SW_SHOWNORMAL also brings a minimised or maximised window back to its size.
    if (command == SW_SHOWNORMAL && (SDL_GetWindowFlags(window->sdl) & (SDL_WINDOW_MINIMIZED | SDL_WINDOW_MAXIMIZED)))
        SDL_RestoreWindow(window->sdl);
    return was;
}

void WinCloseDisplay() {
    if (!SDL_WasInit(SDL_INIT_VIDEO)) return;
    {
        std::lock_guard<std::mutex> hold(queue().lock);
        queue().messages.clear();
    }
    if (glLibraryLoaded()) SDL_GL_UnloadLibrary();
    glLibraryLoaded() = false;
    SDL_Quit();
}

BOOL GetClientRect(HWND window, RECT* rect) {
    if (!window || !rect) return FALSE;
    int w = 0, h = 0;
    if (window->sdl) SDL_GetWindowSize(window->sdl, &w, &h);
    *rect = RECT{0, 0, w, h};
    return TRUE;
}

BOOL IsIconic(HWND window) {
    return window && window->sdl && (SDL_GetWindowFlags(window->sdl) & SDL_WINDOW_MINIMIZED) ? TRUE : FALSE;
}

BOOL WinSetClientSize(HWND window, int clientWidth, int clientHeight) {
    if (!window || !window->sdl || clientWidth < 0 || clientHeight < 0) return FALSE;
    SDL_SetWindowSize(window->sdl, clientWidth, clientHeight);
    return TRUE;
}

BOOL PeekMessage(MSG* msg, HWND window, UINT filterMin, UINT filterMax, UINT removeFlags) {
    if (!msg) return FALSE;
    std::lock_guard<std::mutex> hold(queue().lock);
    pumpEvents(queue());
    auto& messages = queue().messages;
    for (auto it = messages.begin(); it != messages.end(); ++it) {
        if (!matches(*it, window, filterMin, filterMax)) continue;
        *msg = *it;
        if (removeFlags & PM_REMOVE) {
            messages.erase(it);
            if (msg->message == WM_CLOSE) queue().sessionEndPending = false;
        }
        return TRUE;
    }
    return FALSE;
}

void WinPumpEvents() {
    std::lock_guard<std::mutex> hold(queue().lock);
    pumpEvents(queue());
}

BOOL WinSessionEndPending() {
    std::lock_guard<std::mutex> hold(queue().lock);
    pumpEvents(queue());
    return queue().sessionEndPending ? TRUE : FALSE;
}

void WinAddEventListener(WinEventListener listener, void* context) {
    if (!listener) return;
    std::lock_guard<std::mutex> hold(queue().lock);
    queue().listeners.push_back(Listener{listener, context});
}

void WinRemoveEventListener(WinEventListener listener, void* context) {
    std::lock_guard<std::mutex> hold(queue().lock);
    std::erase_if(queue().listeners,
                  [&](const Listener& l) { return l.call == listener && l.context == context; });
}

void PostQuitMessage(int exitCode) {
    std::lock_guard<std::mutex> hold(queue().lock);
    queue().messages.push_back(MSG{nullptr, WM_QUIT, static_cast<WPARAM>(exitCode), 0, SDL_GetTicks(), POINT{0, 0}});
}

BOOL PostMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    std::lock_guard<std::mutex> hold(queue().lock);
    queue().messages.push_back(MSG{window, message, wParam, lParam, SDL_GetTicks(), POINT{0, 0}});
    return TRUE;
}

const char* WinWindowFailure() {
    return windowFailure().c_str();
}

void* WinWindowNativeHandle(HWND window) {
    return window ? window->sdl : nullptr;
}

HWND WinWindowFromNative(void* sdlWindow) {
    return handleOf(static_cast<SDL_Window*>(sdlWindow));
}
