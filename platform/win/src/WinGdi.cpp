#include "platwin/WinGdi.h"

// A device context names the window it was taken for.
struct HDC__ {
    HWND window;
};

namespace {

// The stock brushes are fixed objects; only their identity matters here.
char gStockBrushes[BLACK_BRUSH + 1];

bool isStockBrush(HBRUSH brush) {
    return brush >= static_cast<void*>(gStockBrushes) && brush <= static_cast<void*>(gStockBrushes + BLACK_BRUSH);
}

} // namespace

HDC GetDC(HWND window) {
    return window ? new HDC__{window} : nullptr;
}

int ReleaseDC(HWND window, HDC dc) {
    if (!dc || dc->window != window) return 0;
    delete dc;
    return 1;
}

HGDIOBJ GetStockObject(int object) {
    return object >= WHITE_BRUSH && object <= BLACK_BRUSH ? gStockBrushes + object : nullptr;
}

int FillRect(HDC dc, const RECT* rect, HBRUSH brush) {
    return dc && rect && isStockBrush(brush) ? 1 : 0;
}

int GetSystemMetrics(int index) {
    switch (index) {
    case SM_CXBORDER:
    case SM_CYBORDER: return 1;
    case SM_CXICON:
    case SM_CYICON: return 32;
    default: return 0;
    }
}
