#pragma once
// Font metric files (.met) in their three formats, and the page layout of
// "METRICS2" fonts, whose glyph cells are marked by separator pixels in the
// page image. The text uses "\n" line ends; SaveMetricText writes the CR LF
// files the game reads.
#include <string>
#include <vector>

#include "rwcore.h"

namespace met {

// "METRICS1": one page (image, optional mask) and the glyph rectangles on it
// in texels, left and top inclusive.
struct Metrics1Glyph {
    int code;
    int left, top, right, bottom;
};
struct Metrics1Font {
    std::string image;
    std::string mask; // empty: the reader tries "m" + image
    int baseline = 0; // texels above the bottom of a cell
    std::vector<Metrics1Glyph> glyphs;
};
std::string Metrics1Text(const Metrics1Font &font);

// "METRICS2": up to four pages, each naming its glyph cells' characters in
// reading order (no line ends among them).
struct Metrics2Page {
    std::string image;
    std::string mask; // empty: no mask
    int baseline = 0;
    std::string characters;
};
std::string Metrics2Text(const std::vector<Metrics2Page> &pages);

// "METRICS3": outline glyphs as path commands in units of the font height.
struct OutlineCommand {
    enum Kind { Moveto, Lineto, Curveto, Closepath } kind;
    float values[6];
};
struct Metrics3Glyph {
    unsigned char character; // 1 to 255
    std::vector<OutlineCommand> commands;
    float advance; // stored as a closing lone moveto
};
std::string Metrics3Text(const std::string &title, const std::vector<Metrics3Glyph> &glyphs);

// Writes metric text to a file, with CR LF line ends unless told otherwise.
bool SaveMetricText(const std::string &path, const std::string &text, bool crlf = true);

// Where each glyph of a METRICS2 page goes: cells of the given pixel widths
// placed in reading order in rows `pitch` pixels apart; a glyph may draw in
// its cell's box, which leaves the two-pixel margins the reader takes off.
struct CellBox {
    int x, y, width, height;
};
struct PixelMark {
    int x, y;
};
struct Metrics2Layout {
    int width = 0, height = 0, pitch = 0;
    std::vector<CellBox> cells;
    std::vector<PixelMark> separators;
};
// An empty layout when a glyph is wider than a row or the pitch is below 3.
Metrics2Layout LayoutMetrics2Page(int pageWidth, int pitch, const std::vector<int> &glyphWidths);
// A 32-bit page image of the layout: background, with the separator pixels
// that mark rows and cells; the caller then draws the glyphs into the boxes.
RwImage *MakeMetrics2Image(const Metrics2Layout &layout, RwRGBA separator, RwRGBA background);

}  // namespace met
