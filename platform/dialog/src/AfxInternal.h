#pragma once
// The GTK side of the dialog framework; nothing here leaves the layer.
#include <gtk/gtk.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platdialog/AfxRes.h"
#include "platdialog/AfxWnd.h"

struct AfxDialogState;

struct AfxIcon {
    GdkPixbuf* pixbuf;
};

// A window on screen: the dialog itself or one of its controls.
struct AfxWindow {
    AfxDialogState* dialog = nullptr;
    GtkWidget* widget = nullptr;     // the toplevel for the dialog, else the control
    AfxControlKind kind = AfxControlKind::LeftText;
    bool isDialog = false;
    int id = 0;
    CWnd* attached = nullptr;        // the object its messages go to
    std::unique_ptr<CWnd> temporary;  // GetDlgItem's object while no member is attached
    std::string text;                // Windows-1252
    std::vector<std::string> lines;  // a list's lines, Windows-1252
    gulong changedHandler = 0;

    // Runs the window procedure of the object (the framework's handling
    // when no object is attached).
    static LRESULT Send(CWnd* target, UINT message, WPARAM wParam, LPARAM lParam);
    static void Attach(CWnd& object, AfxWindow* window);
    static void Detach(CWnd& object);
};

struct AfxDialogState {
    CDialog* owner = nullptr;
    const AfxDialogTemplate* dialogTemplate = nullptr;
    AfxWindow self;
    std::vector<std::unique_ptr<AfxWindow>> controls;
    GtkWidget* fixed = nullptr;
    GtkCssProvider* css = nullptr;
    SIZE baseUnits{0, 0};
    GMainLoop* loop = nullptr;
    bool ended = false;
    int result = 0;
    HICON bigIcon = nullptr;
    HICON smallIcon = nullptr;
    AfxWindow* defaultButton = nullptr;
    // During WM_PAINT: the paint's context, and whether the framework paints.
    cairo_t* paint = nullptr;
    bool frameworkPaints = false;
    bool shownMinimised = false;

    AfxWindow* Find(int id) const;
};

// Windows-1252 to UTF-8 and back (characters outside the code page become "?").
std::string AnsiToUtf8(std::string_view text);
std::string Utf8ToAnsi(std::string_view text);
// A Windows control text ("&" before the mnemonic, "&&" for "&") in GTK's form.
std::string MnemonicToGtk(std::string_view utf8);

// Dialog units to pixels, rounded as the framework does.
int AfxMulDiv(int number, int numerator, int denominator);

GdkPixbuf* AfxBitmapPixbuf(UINT id);  // owned by the resource table
void AfxEraseIconBackground(AfxDialogState* dialog, cairo_t* cr);

// The button a message box of this type answers with when Enter is pressed.
int AfxDefaultButton(UINT type);
