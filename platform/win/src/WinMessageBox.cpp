#include "platwin/WinMessageBox.h"
#include "platwin/WinDebug.h"
#include "platwin/WinWindowNative.h"

#include <SDL.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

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

}  // namespace

int MessageBoxA(HWND owner, const char* text, const char* caption, UINT type)
{
    if (!text) text = "";
    if (!caption) caption = "Error";
    int unattended = IDOK;
    const std::vector<Button> buttons = ButtonsOf(type, &unattended);
    if (HasDisplay()) {
        std::vector<SDL_MessageBoxButtonData> sdlButtons;
        for (const Button& b : buttons) sdlButtons.push_back({0, b.id, b.label});
        sdlButtons.front().flags |= SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
        sdlButtons.back().flags |= SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
        SDL_MessageBoxData data{};
        data.flags = IconOf(type);
        data.window = static_cast<SDL_Window*>(owner ? WinWindowNativeHandle(owner) : nullptr);
        data.title = caption;
        data.message = text;
        data.numbuttons = static_cast<int>(sdlButtons.size());
        data.buttons = sdlButtons.data();
        int pressed = 0;
        if (SDL_ShowMessageBox(&data, &pressed) == 0 && pressed > 0) return pressed;
    }
    const std::string line = std::string("MessageBox [") + caption + "] " + text + "\n";
    OutputDebugStringA(line.c_str());
    return unattended;
}
