#include "platwin/WinMessageBox.h"
#include "platwin/WinDebug.h"
#include "platwin/WinTermination.h"
#include "platwin/WinWindowNative.h"

#include "WindowInternal.h"

#include <SDL.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

// The narrowest screen the game runs on, assumed when no display is open yet.
constexpr int kSmallestScreenWidth = 640;
// More than the average width of a character in the fonts of the boxes.
constexpr int kCharPixels = 10;
// A line of a box takes at most three quarters of the screen, and this many
// characters at the most.
constexpr size_t kMostColumns = 100, kFewestColumns = 32;

bool HasDisplay()
{
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    if (driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0)) return false;
    return std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY");
}

struct Button {
    int id;
    const char* label;
};

// The buttons of a box kind, and the answer given when nobody can press one.
std::vector<Button> ButtonsOf(UINT type, int* unattended)
{
    switch (type & 0xF) {
    case MB_OKCANCEL: *unattended = IDCANCEL; return {{IDOK, "OK"}, {IDCANCEL, "Cancel"}};
    case MB_YESNOCANCEL: *unattended = IDCANCEL; return {{IDYES, "Yes"}, {IDNO, "No"}, {IDCANCEL, "Cancel"}};
    case MB_YESNO: *unattended = IDNO; return {{IDYES, "Yes"}, {IDNO, "No"}};
    case MB_RETRYCANCEL: *unattended = IDCANCEL; return {{IDRETRY, "Retry"}, {IDCANCEL, "Cancel"}};
    default: *unattended = IDOK; return {{IDOK, "OK"}};
    }
}

Uint32 IconOf(UINT type)
{
    switch (type & 0xF0) {
    case MB_ICONERROR: return SDL_MESSAGEBOX_ERROR;
    case MB_ICONWARNING: return SDL_MESSAGEBOX_WARNING;
    default: return SDL_MESSAGEBOX_INFORMATION;
    }
}

// The width of the screen the box shows on.
int ScreenWidth(SDL_Window* owner)
{
    if (!SDL_WasInit(SDL_INIT_VIDEO)) return kSmallestScreenWidth;
    SDL_DisplayMode mode{};
    const int display = owner ? std::max(0, SDL_GetWindowDisplayIndex(owner)) : 0;
    return SDL_GetDesktopDisplayMode(display, &mode) == 0 && mode.w > 0 ? mode.w : kSmallestScreenWidth;
}

// Ends the processes the thread has started (SDL shows a box from a child
// process and waits for it).
void EndChildrenOf(pid_t thread)
{
    std::ifstream children("/proc/self/task/" + std::to_string(thread) + "/children");
    for (pid_t child; children >> child;) kill(child, SIGKILL);
}

// A box shown on a thread of its own.
struct BoxThread {
    const SDL_MessageBoxData* data;
    int* pressed;
    std::atomic<pid_t> id{0};
    std::atomic<bool> done{false};
};

int RunBox(void* context)
{
    auto* box = static_cast<BoxThread*>(context);
    box->id = gettid();
    const int shown = SDL_ShowMessageBox(box->data, box->pressed) == 0;
    box->done = true;
    return shown;
}

// Shows the box on a thread of its own (an SDL thread: SDL frees what it
// keeps for the thread when it ends) while this one watches for a
// termination signal, which the wait inside SDL never sees: the box's process
// is ended and SDL's wait returns. False when the box could not be shown or
// was ended.
bool ShowBox(const SDL_MessageBoxData& data, int* pressed)
{
    BoxThread box{&data, pressed};
    SDL_Thread* thread = SDL_CreateThread(RunBox, "message box", &box);
    if (!thread) return RunBox(&box) != 0;
    while (!box.done) {
        SDL_Delay(20);
        if (WinTerminationRequested() && box.id != 0) EndChildrenOf(box.id);
    }
    int shown = 0;
    SDL_WaitThread(thread, &shown);
    return shown != 0;
}

}  // namespace

std::string WinFitBoxText(const char* text, int screenWidth)
{
    const size_t columns =
        std::clamp(static_cast<size_t>(std::max(screenWidth, 0)) * 3 / 4 / kCharPixels, kFewestColumns, kMostColumns);
    std::string out, line, word;
    // A word goes on the line when it fits, else starts the next one; a word
    // longer than a line is cut.
    const auto addWord = [&] {
        while (word.size() > columns) {
            if (!line.empty()) out += line + "\n";
            line.clear();
            out += word.substr(0, columns) + "\n";
            word.erase(0, columns);
        }
        if (word.empty()) return;
        if (!line.empty() && line.size() + 1 + word.size() > columns) {
            out += line + "\n";
            line.clear();
        }
        line += (line.empty() ? "" : " ") + word;
        word.clear();
    };
    for (const char* c = text; *c; ++c) {
        if (*c == '\r') continue;
        if (*c == ' ' || *c == '\n') addWord();
        if (*c == '\n') {
            out += line + "\n";
            line.clear();
        } else if (*c != ' ') {
            word += *c;
        }
    }
    addWord();
    return out + line;
}

int MessageBoxA(HWND owner, const char* text, const char* caption, UINT type)
{
    if (!text) text = "";
    if (!caption) caption = "Error";
    int unattended = IDOK;
    const std::vector<Button> buttons = ButtonsOf(type, &unattended);
    // A program asked to end shows no more boxes.
    if (HasDisplay() && !WinTerminationRequested()) {
        std::vector<SDL_MessageBoxButtonData> sdlButtons;
        for (const Button& b : buttons) sdlButtons.push_back({0, b.id, b.label});
        sdlButtons.front().flags |= SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
        sdlButtons.back().flags |= SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
        SDL_Window* window = static_cast<SDL_Window*>(owner ? WinWindowNativeHandle(owner) : nullptr);
        // SDL makes the box as wide as the text's longest line.
        const std::string fitted = WinFitBoxText(text, ScreenWidth(window));
        SDL_MessageBoxData data{};
        data.flags = IconOf(type);
        data.window = window;
        data.title = caption;
        data.message = fitted.c_str();
        data.numbuttons = static_cast<int>(sdlButtons.size());
        data.buttons = sdlButtons.data();
        int pressed = 0;
        const bool answered = ShowBox(data, &pressed) && !WinTerminationRequested();
        if (answered) winwindow::ReturnFocusAfterBox(owner);
        if (answered && pressed > 0) return pressed;
    }
    const std::string line = std::string("MessageBox [") + caption + "] " + text + "\n";
    OutputDebugStringA(line.c_str());
    // A box a termination signal took away, or did not let show, has no answer.
    return HasDisplay() && WinTerminationRequested() ? 0 : unattended;
}
