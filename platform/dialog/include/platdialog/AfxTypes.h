#pragma once
// The handles, messages and constants of the dialog framework, with their
// Win32 values. Texts crossing this layer are Windows-1252.
#include <cstdint>

#include "platwin/WinGeometry.h"
#include "platwin/WinMetrics.h"
#include "platwin/WinTypes.h"
#include "platwin/WinWindow.h"

using INT_PTR = intptr_t;

struct SIZE {
    LONG cx;
    LONG cy;
};

// An icon loaded from the program's resources; it lives as long as the program.
struct AfxIcon;
using HICON = AfxIcon*;
using HCURSOR = HICON;
// The device context of a paint in progress.
struct AfxPaintContext;
using HDC = AfxPaintContext*;

constexpr WORD LOWORD(uintptr_t value) { return static_cast<WORD>(value & 0xFFFF); }
constexpr WORD HIWORD(uintptr_t value) { return static_cast<WORD>(value >> 16 & 0xFFFF); }
constexpr WPARAM MAKEWPARAM(WORD low, WORD high) { return static_cast<WPARAM>(low) | static_cast<WPARAM>(high) << 16; }

// Messages (WM_DESTROY and WM_COMMAND come with the window layer).
constexpr UINT WM_PAINT = 0x000F;
constexpr UINT WM_ICONERASEBKGND = 0x0027;
constexpr UINT WM_QUERYDRAGICON = 0x0037;
constexpr UINT WM_INITDIALOG = 0x0110;

// Notification codes of WM_COMMAND.
constexpr UINT BN_CLICKED = 0;
constexpr UINT CBN_SELCHANGE = 1;

// Dialog results and standard command ids.
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDABORT = 3;
constexpr int IDRETRY = 4;
constexpr int IDIGNORE = 5;
constexpr int IDYES = 6;
constexpr int IDNO = 7;
constexpr UINT ID_HELP = 0xE146;

// Message box buttons, icons and default button.
constexpr UINT MB_OK = 0x0000;
constexpr UINT MB_OKCANCEL = 0x0001;
constexpr UINT MB_ABORTRETRYIGNORE = 0x0002;
constexpr UINT MB_YESNOCANCEL = 0x0003;
constexpr UINT MB_YESNO = 0x0004;
constexpr UINT MB_RETRYCANCEL = 0x0005;
constexpr UINT MB_ICONERROR = 0x0010;
constexpr UINT MB_ICONQUESTION = 0x0020;
constexpr UINT MB_ICONWARNING = 0x0030;
constexpr UINT MB_ICONINFORMATION = 0x0040;
constexpr UINT MB_DEFBUTTON2 = 0x0100;
constexpr UINT MB_DEFBUTTON3 = 0x0200;

// Combo box answers.
constexpr int CB_ERR = -1;

