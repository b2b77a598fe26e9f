#pragma once
// An X screen of a test's own (Xvfb, on the first free display number, of the
// size the test needs) and what a player sees on it: the windows by title,
// with their place and size, the Return key pressed in one of them, and the
// keyboard as a person uses it: the focus given to the window the person
// picks, and keys pressed, which the server hands to the window with the focus.
// Without a window manager the programs' windows are the root's children.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

namespace e2e {

struct ScreenWindow {
    Window id;
    std::string title;
    int x, y, width, height;
};

class VirtualScreen {
public:
    VirtualScreen(int width, int height) : width_(width), height_(height)
    {
        int ready[2];
        if (pipe(ready) != 0) return;
        const std::string size = std::to_string(width) + "x" + std::to_string(height) + "x24";
        const std::string fd = std::to_string(ready[1]);
        pid_ = fork();
        if (pid_ == 0) {
            close(ready[0]);
            const int null = ::open("/dev/null", O_WRONLY);
            dup2(null, STDOUT_FILENO);
            dup2(null, STDERR_FILENO);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", size.c_str(), "-nolisten", "tcp",
                   static_cast<char*>(nullptr));
            _exit(127);
        }
        close(ready[1]);
        // Xvfb writes its display number once it takes connections.
        std::string number;
        char c;
        while (read(ready[0], &c, 1) == 1 && c != '\n') number += c;
        close(ready[0]);
        if (number.empty()) return;
        name_ = ":" + number;
        display_ = XOpenDisplay(name_.c_str());
        // The programs' windows come and go while they are read: a window
        // gone between the list and a read of its title is skipped, where
        // Xlib's own handler would end the test program.
        XSetErrorHandler(IgnoreError);
    }
    ~VirtualScreen()
    {
        if (display_) XCloseDisplay(display_);
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    VirtualScreen(const VirtualScreen&) = delete;
    VirtualScreen& operator=(const VirtualScreen&) = delete;

    // The DISPLAY value; empty when the server did not start.
    const std::string& Name() const { return name_; }
    bool Up() const { return display_ != nullptr; }
    int Width() const { return width_; }
    int Height() const { return height_; }

    std::vector<ScreenWindow> Windows() const
    {
        std::vector<ScreenWindow> found;
        if (!display_) return found;
        Window root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(display_, DefaultRootWindow(display_), &root, &parent, &children, &count)) return found;
        for (unsigned i = 0; i < count; ++i) {
            // The title as its bytes, whatever their encoding (SDL's boxes name theirs in UTF-8).
            XTextProperty title{};
            XWindowAttributes at{};
            if (!XGetWMName(display_, children[i], &title) || !title.value) continue;
            if (XGetWindowAttributes(display_, children[i], &at) && at.map_state == IsViewable)
                found.push_back({children[i], std::string(reinterpret_cast<const char*>(title.value), title.nitems),
                                 at.x, at.y, at.width, at.height});
            XFree(title.value);
        }
        if (children) XFree(children);
        return found;
    }
    std::optional<ScreenWindow> Find(const std::string& title) const
    {
        for (const ScreenWindow& window : Windows())
            if (window.title == title) return window;
        return std::nullopt;
    }

    // Return pressed and let go in the window.
    void PressReturn(const ScreenWindow& window) const
    {
        XEvent key{};
        key.xkey.display = display_;
        key.xkey.window = window.id;
        key.xkey.root = DefaultRootWindow(display_);
        key.xkey.same_screen = True;
        key.xkey.keycode = XKeysymToKeycode(display_, XK_Return);
        for (int type : {KeyPress, KeyRelease}) {
            key.type = type;
            XSendEvent(display_, window.id, True, type == KeyPress ? KeyPressMask : KeyReleaseMask, &key);
        }
        XFlush(display_);
    }

    // The keyboard's focus given to the window as a window manager gives it to
    // the window a person picks: once the window is gone, the focus goes to
    // its parent, the root.
    void Focus(const ScreenWindow& window) const
    {
        XSetInputFocus(display_, window.id, RevertToParent, CurrentTime);
        XFlush(display_);
    }

    // A key of the keyboard pressed down or let go.
    void Key(KeySym key, bool down) const
    {
        XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, key), down ? True : False, CurrentTime);
        XFlush(display_);
    }

private:
    static int IgnoreError(Display*, XErrorEvent*) { return 0; }

    int width_, height_;
    pid_t pid_ = -1;
    std::string name_;
    Display* display_ = nullptr;
};

}  // namespace e2e
