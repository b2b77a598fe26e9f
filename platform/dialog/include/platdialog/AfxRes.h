#pragma once
// The program's resources: dialog templates, icons and bitmaps, registered by
// id before the program runs (a resource file's contents, as tables in code).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platdialog/AfxTypes.h"

enum class AfxControlKind {
    DefPushButton,  // the default push button: Enter presses it
    PushButton,
    DropDownList,   // its height is that of the list when opened
    RightText,      // static text, right-aligned
    LeftText,       // static text
    Bitmap,         // picture of a bitmap resource, sized to the bitmap
};

// Positions and sizes are dialog units: a quarter of the dialog font's
// average character width across, an eighth of its height down.
struct AfxDialogItem {
    AfxControlKind kind;
    const char* text;  // Windows-1252; "&" marks the mnemonic
    int id;
    short x, y, cx, cy;
    UINT bitmapId;     // for Bitmap
};

struct AfxDialogTemplate {
    const char* caption;
    const char* fontName;
    int pointSize;
    short cx, cy;  // the client area
    const AfxDialogItem* items;
    size_t itemCount;
};

// Pixels row by row, each 0xAARRGGBB.
struct AfxImage {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;
};

void AfxRegisterDialog(UINT id, const AfxDialogTemplate* dialog);
void AfxRegisterIcon(UINT id, AfxImage (*draw)());
void AfxRegisterBitmap(UINT id, AfxImage (*draw)());
const AfxDialogTemplate* AfxFindDialog(UINT id);
