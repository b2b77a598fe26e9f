#pragma once
// What tests use to drive a dialog as a user would and to read back what the
// display shows (the library plat_dialog_testing; no program links it).
// Message boxes are always recorded; in automatic mode they answer their
// default button at once instead of waiting for a person.
#include <functional>
#include <string>
#include <vector>

#include "platdialog/AfxWnd.h"

namespace dlgtest {

struct MessageBoxRecord {
    std::string text;     // Windows-1252, as given
    std::string caption;
    UINT type;
    bool owned;           // shown by a window rather than with no owner
};

void SetAutomaticMessageBoxes(bool automatic);
const std::vector<MessageBoxRecord>& MessageBoxes();
void ClearMessageBoxes();

// Runs once inside the next dialog's modal loop, after the dialog has been
// drawn on screen; when it returns with the dialog still open, the dialog
// ends with IDABORT.
void OnNextModalShown(std::function<void(CDialog&)> hook);

// The user clicks the control (a push button).
void Click(CDialog& dialog, int id);
// The user picks a line of a drop-down list.
void Select(CDialog& dialog, int id, int line);
// The user presses Escape, or closes the window from its frame.
void PressEscape(CDialog& dialog);
void CloseFromFrame(CDialog& dialog);

// A control's or the dialog's text (Windows-1252) and a list's lines.
std::string Text(CDialog& dialog, int id = 0);
std::vector<std::string> Lines(CDialog& dialog, int id);
bool IsOpen(const CDialog& dialog);

// The dialog's base units: its font's average character width and height in
// pixels, as dialog units are converted.
SIZE BaseUnits(const CDialog& dialog);
// A control's rectangle in the dialog's client area, read back from the display.
RECT ControlRect(CDialog& dialog, int id);

// Makes the dialog report itself minimised; it stays on screen, so that what
// its paint handler then draws can be read back.
void ShowAsMinimised(CDialog& dialog, bool minimised);
// The colour 0xRRGGBB of a pixel of the dialog as it paints itself now.
uint32_t ClientPixel(CDialog& dialog, int x, int y);

}  // namespace dlgtest
