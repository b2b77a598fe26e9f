#pragma once
// The program's resources: strings, icons and accelerator tables, looked up by
// number as Win32 finds them in an executable. A program has no resource
// section here: it hands its table to WinSetModuleResources before it loads any.
#include <cstdint>

#include "platwin/WinInstance.h"
#include "platwin/WinWindow.h"

struct HICON__;
using HICON = HICON__*;
struct HCURSOR__;
using HCURSOR = HCURSOR__*;
struct HACCEL__;
using HACCEL = HACCEL__*;

// A resource number in the place of a name, as MAKEINTRESOURCE makes it.
inline const char* MAKEINTRESOURCEA(uintptr_t id) { return reinterpret_cast<const char*>(id); }
// The standard arrow cursor.
inline const char* const IDC_ARROW = MAKEINTRESOURCEA(32512);

// Accelerator flags.
constexpr uint8_t FVIRTKEY = 0x01;

struct ACCEL {
    uint8_t fVirt;
    uint16_t key;
    uint16_t cmd;
};

struct WinStringResource {
    UINT id;
    const char* text;
};

// A square icon drawn by a function: ARGB of the pixel at (x, y), 0 to size - 1.
struct WinIconResource {
    UINT id;
    int size;
    uint32_t (*pixel)(int x, int y, int size);
};

struct WinAcceleratorResource {
    UINT id;
    const ACCEL* entries;
    int count;
};

struct WinResourceTable {
    const WinStringResource* strings;
    int stringCount;
    const WinIconResource* icons;
    int iconCount;
    const WinAcceleratorResource* accelerators;
    int acceleratorCount;
};

// The resources of the program's instance; the table must outlive its use.
void WinSetModuleResources(HINSTANCE instance, const WinResourceTable* table);

// Copies string `id` (at most size - 1 characters and a zero) and returns its
// length; 0 when there is no such string or no room.
int LoadStringA(HINSTANCE instance, UINT id, char* buffer, int size);
// Icon `MAKEINTRESOURCEA(id)` of the program; null when it has none.
HICON LoadIconA(HINSTANCE instance, const char* name);
// A system cursor for a null instance (IDC_ARROW); null otherwise.
HCURSOR LoadCursorA(HINSTANCE instance, const char* name);
// Accelerator table `MAKEINTRESOURCEA(id)`; null when there is none.
HACCEL LoadAcceleratorsA(HINSTANCE instance, const char* name);
// A key-down message of one of the table's virtual keys becomes WM_COMMAND
// (the command in the low word, 1 in the high word) sent to the window's
// procedure; 1 when it did, else 0.
int TranslateAcceleratorA(HWND window, HACCEL table, const MSG* msg);
