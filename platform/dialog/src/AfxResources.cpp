/*
 * Keeps the program's dialog templates, icons and bitmaps by id. Pictures are registered as
 * drawing functions, drawn and converted to a pixbuf at the first request, then shared from the
 * table, so callers must not release them.
 */
#include <map>

#include "AfxInternal.h"
#include "platdialog/AfxApp.h"

namespace {

struct Resources {
    std::map<UINT, const AfxDialogTemplate*> dialogs;
    std::map<UINT, AfxImage (*)()> icons;
    std::map<UINT, AfxImage (*)()> bitmaps;
    // Made on first use and kept for the program's life, as loaded resources are.
    std::map<UINT, AfxIcon> loadedIcons;
    std::map<UINT, GdkPixbuf*> loadedBitmaps;
};

// Registration runs during static initialisation, in any order.
Resources& Table()
{
    // Built at the first call, so a registration from another file's static initialiser finds the
    // table ready.
    static Resources table;
    return table;
}

GdkPixbuf* ToPixbuf(const AfxImage& image)
{
    // The copy below reads without further checks, so the count must match exactly: 16 by 16 needs
    // 256 pixels.
    if (image.width <= 0 || image.height <= 0 ||
        image.pixels.size() != static_cast<size_t>(image.width) * static_cast<size_t>(image.height))
        return nullptr;
    GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, image.width, image.height);
    if (!pixbuf) return nullptr;
    guchar* rows = gdk_pixbuf_get_pixels(pixbuf);
    int stride = gdk_pixbuf_get_rowstride(pixbuf);
    for (int y = 0; y < image.height; ++y) {
        // Rows may be padded, so each one starts at a multiple of the stride, not of width * 4.
        guchar* p = rows + static_cast<ptrdiff_t>(y) * stride;
        for (int x = 0; x < image.width; ++x, p += 4) {
            // The pixbuf wants the bytes as red, green, blue, alpha: 0x80FF4020 is stored as FF 40
            // 20 80.
            uint32_t argb = image.pixels[static_cast<size_t>(y) * image.width + x];
            p[0] = static_cast<guchar>(argb >> 16);
            p[1] = static_cast<guchar>(argb >> 8);
            p[2] = static_cast<guchar>(argb);
            p[3] = static_cast<guchar>(argb >> 24);
        }
    }
    return pixbuf;
}

}  // namespace

void AfxRegisterDialog(UINT id, const AfxDialogTemplate* dialog) { Table().dialogs[id] = dialog; }
void AfxRegisterIcon(UINT id, AfxImage (*draw)()) { Table().icons[id] = draw; }
void AfxRegisterBitmap(UINT id, AfxImage (*draw)()) { Table().bitmaps[id] = draw; }

const AfxDialogTemplate* AfxFindDialog(UINT id)
{
    auto found = Table().dialogs.find(id);
    return found == Table().dialogs.end() ? nullptr : found->second;
}

GdkPixbuf* AfxBitmapPixbuf(UINT id)
{
    Resources& t = Table();
    auto loaded = t.loadedBitmaps.find(id);
    if (loaded != t.loadedBitmaps.end()) return loaded->second;
    auto draw = t.bitmaps.find(id);
    if (draw == t.bitmaps.end()) return nullptr;
    GdkPixbuf* pixbuf = ToPixbuf(draw->second());
    // A failed conversion is not remembered, so the next request draws again.
    if (pixbuf) t.loadedBitmaps[id] = pixbuf;
    return pixbuf;
}

HICON CWinApp::LoadIcon(UINT id) const
{
    Resources& t = Table();
    auto loaded = t.loadedIcons.find(id);
    if (loaded != t.loadedIcons.end()) return &loaded->second;
    auto draw = t.icons.find(id);
    if (draw == t.icons.end()) return nullptr;
    GdkPixbuf* pixbuf = ToPixbuf(draw->second());
    if (!pixbuf) return nullptr;
    // A map does not move its entries, so this address stays valid as an icon handle while more
    // icons are loaded.
    return &(t.loadedIcons[id] = AfxIcon{pixbuf});
}
