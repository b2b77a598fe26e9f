#pragma once
// Modal message boxes with the shape of the Win32 call. Without a display (or
// under the offscreen and dummy video drivers) the box is written to the debug
// output and answered as Cancel or No would be, so that nothing waits for a person.
// A termination signal (WinTermination.h) takes a box that is up away, and
// the call answers 0; once one has come, no box shows.
#include <string>

#include "platwin/WinWindow.h"

constexpr UINT MB_OK = 0x0;
constexpr UINT MB_OKCANCEL = 0x1;
constexpr UINT MB_YESNOCANCEL = 0x3;
constexpr UINT MB_YESNO = 0x4;
constexpr UINT MB_RETRYCANCEL = 0x5;
constexpr UINT MB_ICONERROR = 0x10;
constexpr UINT MB_ICONQUESTION = 0x20;
constexpr UINT MB_ICONWARNING = 0x30;
constexpr UINT MB_ICONINFORMATION = 0x40;
constexpr UINT MB_ICONSTOP = MB_ICONERROR;
constexpr UINT MB_ICONEXCLAMATION = MB_ICONWARNING;
// Modality flags change nothing here: every box is modal to the whole program.
constexpr UINT MB_SYSTEMMODAL = 0x1000;

constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDRETRY = 4;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

int MessageBoxA(HWND owner, const char* text, const char* caption, UINT type);

// The text broken into lines at spaces (a word longer than a line is cut) so
// that a box, as wide as its longest line, fits a screen of that width in
// pixels; line feeds stay, carriage returns go.
std::string WinFitBoxText(const char* text, int screenWidth);
