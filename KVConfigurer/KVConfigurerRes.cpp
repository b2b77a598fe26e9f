// The program's resources: dialog template 102 and the pictures it shows
// (icon 128, bitmap 132), drawn here rather than loaded from files.
#include <cmath>
#include <cstdint>
#include <iterator>

#include "platdialog/AfxRes.h"
#include "resource.h"

namespace {

const AfxDialogItem kDialogItems[] = {
    {AfxControlKind::DefPushButton, "OK", IDOK, 95, 54, 50, 14, 0},
    {AfxControlKind::PushButton, "Cancel", IDCANCEL, 208, 54, 50, 14, 0},
    {AfxControlKind::DropDownList, "", IDC_DEVICE, 153, 5, 178, 42, 0},
    {AfxControlKind::RightText, "Device :", IDC_DEVICE_LABEL, 18, 5, 128, 12, 0},
    {AfxControlKind::DropDownList, "", IDC_VIDEOMODE, 241, 29, 90, 103, 0},
    {AfxControlKind::RightText, "Sreen Resolution and color depth :", IDC_VIDEOMODE_LABEL, 19, 29, 216, 12, 0},
    {AfxControlKind::Bitmap, nullptr, IDC_PICTURE_RIGHT, 300, 44, 43, 39, IDB_PICTURE},
    {AfxControlKind::Bitmap, nullptr, IDC_PICTURE_LEFT, 7, 44, 43, 39, IDB_PICTURE},
};

const AfxDialogTemplate kDialog = {"KVConfigurer", "MS Sans Serif", 8, 350, 90, kDialogItems, std::size(kDialogItems)};

uint32_t Argb(int a, int r, int g, int b)
{
    return static_cast<uint32_t>(a) << 24 | static_cast<uint32_t>(r) << 16 | static_cast<uint32_t>(g) << 8 |
           static_cast<uint32_t>(b);
}

// Inside the ellipse of centre (cx, cy) and radii (rx, ry).
bool InEllipse(double x, double y, double cx, double cy, double rx, double ry)
{
    double dx = (x - cx) / rx, dy = (y - cy) / ry;
    return dx * dx + dy * dy <= 1.0;
}

// A hover pod seen from the side: red hull, pale cockpit, cyan glow beneath.
// Coordinates are in a unit square scaled to the picture. Zero when outside.
uint32_t Pod(double u, double v)
{
    if (InEllipse(u, v, 0.50, 0.44, 0.26, 0.09)) return Argb(255, 200, 60, 20);
    if (InEllipse(u, v, 0.56, 0.36, 0.10, 0.06)) return Argb(255, 230, 230, 170);
    if (InEllipse(u, v, 0.50, 0.56, 0.20, 0.035)) return Argb(255, 90, 230, 255);
    return 0;
}

// Bitmap 132: the pod hovering over a track at dusk.
AfxImage DrawPicture()
{
    AfxImage image;
    image.width = 64;
    image.height = 64;
    image.pixels.resize(64 * 64);
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
            double u = (x + 0.5) / 64.0, v = (y + 0.5) / 64.0;
            uint32_t c;
            if (v > 0.62) {
                // The track narrows toward the horizon; stripes give it speed.
                bool stripe = std::fmod((v - 0.62) * 40.0, 2.0) < 1.0 && std::fabs(u - 0.5) < 0.03;
                c = stripe ? Argb(255, 240, 200, 40) : Argb(255, 70, 70, 80);
            } else {
                int shade = static_cast<int>(40 + 120 * v);
                c = Argb(255, shade / 3, shade / 4, shade);
            }
            if (uint32_t pod = Pod(u, v)) c = pod;
            image.pixels[static_cast<size_t>(y) * 64 + x] = c;
        }
    }
    return image;
}

// Icon 128: the pod in front of a screen, on a transparent ground.
AfxImage DrawIcon()
{
    AfxImage image;
    image.width = 32;
    image.height = 32;
    image.pixels.resize(32 * 32);
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            double u = (x + 0.5) / 32.0, v = (y + 0.5) / 32.0;
            uint32_t c = 0;
            if (u > 0.06 && u < 0.94 && v > 0.12 && v < 0.78) c = Argb(255, 30, 30, 40);           // frame
            if (u > 0.12 && u < 0.88 && v > 0.18 && v < 0.72) c = Argb(255, 40, 60, 150);          // screen
            if (u > 0.40 && u < 0.60 && v >= 0.78 && v < 0.90) c = Argb(255, 30, 30, 40);          // stand
            if (uint32_t pod = Pod(u, v); pod && u > 0.12 && u < 0.88) c = pod;
            image.pixels[static_cast<size_t>(y) * 32 + x] = c;
        }
    }
    return image;
}

const bool kRegistered = [] {
    AfxRegisterDialog(IDD_KVCONFIGURER_DIALOG, &kDialog);
    AfxRegisterIcon(IDR_MAINFRAME, DrawIcon);
    AfxRegisterBitmap(IDB_PICTURE, DrawPicture);
    return true;
}();

}  // namespace
