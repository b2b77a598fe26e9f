#include "metwriter/MetWriter.h"

#include <charconv>
#include <cstdio>

namespace met {

namespace {

// The shortest text that reads back as the same float.
std::string Number(float value)
{
    char text[32];
    const auto end = std::to_chars(text, text + sizeof(text), value).ptr;
    return std::string(text, end);
}

std::string PageLine(const std::string &image, const std::string &mask)
{
    return mask.empty() ? image + "\n" : image + " " + mask + "\n";
}

}  // namespace

std::string Metrics1Text(const Metrics1Font &font)
{
    std::string text = "METRICS1\n" + PageLine(font.image, font.mask) + std::to_string(font.baseline) + "\n";
    for (const Metrics1Glyph &g : font.glyphs)
        text += std::to_string(g.code) + " " + std::to_string(g.left) + " " + std::to_string(g.top) + " " +
                std::to_string(g.right) + " " + std::to_string(g.bottom) + "\n";
    return text;
}

std::string Metrics2Text(const std::vector<Metrics2Page> &pages)
{
    std::string text = "METRICS2\n";
    for (const Metrics2Page &page : pages)
        text += PageLine(page.image, page.mask) + std::to_string(page.baseline) + "\n" + page.characters + "\n";
    return text;
}

std::string Metrics3Text(const std::string &title, const std::vector<Metrics3Glyph> &glyphs)
{
    static const char *const kNames[] = {"moveto", "lineto", "curveto", "closepath"};
    static const int kCounts[] = {2, 2, 6, 0};
    std::string text = "METRICS3\n" + title + "\n";
    for (const Metrics3Glyph &glyph : glyphs) {
        text += std::string("'") + (char)glyph.character + "'\nbegin\n";
        for (const OutlineCommand &command : glyph.commands) {
            text += kNames[command.kind];
            for (int i = 0; i < kCounts[command.kind]; ++i) text += " " + Number(command.values[i]);
            text += "\n";
        }
        // A lone moveto carries the advance: the reader takes its x and drops the point.
        text += "moveto " + Number(glyph.advance) + " 0\nend\n";
    }
    return text;
}

bool SaveMetricText(const std::string &path, const std::string &text, bool crlf)
{
    std::FILE *file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    bool ok = true;
    for (char c : text) {
        if (c == '\n' && crlf) ok = ok && std::fputc('\r', file) != EOF;
        ok = ok && std::fputc(c, file) != EOF;
    }
    return std::fclose(file) == 0 && ok;
}

Metrics2Layout LayoutMetrics2Page(int pageWidth, int pitch, const std::vector<int> &glyphWidths)
{
    Metrics2Layout layout;
    if (pitch < 3 || pageWidth < 2) return layout;
    layout.width = pageWidth;
    layout.pitch = pitch;
    int row = 0, last = 0;
    layout.separators.push_back({0, 0});
    // Two separators side by side end a row that does not reach the edge.
    auto closeRow = [&] {
        if (last + 1 < pageWidth) layout.separators.push_back({last + 1, row * pitch});
    };
    for (int width : glyphWidths) {
        // A cell runs between two separators, with two margin pixels inside each.
        int end = last + width + 4;
        if (end > pageWidth - 1) {
            closeRow();
            ++row;
            last = 0;
            layout.separators.push_back({0, row * pitch});
            end = width + 4;
            if (end > pageWidth - 1) return Metrics2Layout{};
        }
        layout.cells.push_back({last + 2, row * pitch + 2, width, pitch - 4});
        layout.separators.push_back({end, row * pitch});
        last = end;
    }
    closeRow();
    // The reader finds the pitch from the separator that starts the next row,
    // so one more line follows the last row: a row that ends at once.
    layout.height = (row + 1) * pitch + 1;
    layout.separators.push_back({0, layout.height - 1});
    layout.separators.push_back({1, layout.height - 1});
    return layout;
}

RwImage *MakeMetrics2Image(const Metrics2Layout &layout, RwRGBA separator, RwRGBA background)
{
    if (layout.width <= 0 || layout.height <= 0) return nullptr;
    RwImage *image = RwImageCreate(layout.width, layout.height, 32);
    if (image == nullptr) return nullptr;
    if (RwImageAllocatePixels(image) == nullptr) {
        RwImageDestroy(image);
        return nullptr;
    }
    auto pixel = [&](int x, int y) { return (RwRGBA *)(void *)(image->cpPixels + (size_t)y * image->stride) + x; };
    for (int y = 0; y < layout.height; ++y)
        for (int x = 0; x < layout.width; ++x) *pixel(x, y) = background;
    for (const PixelMark &mark : layout.separators) *pixel(mark.x, mark.y) = separator;
    return image;
}

}  // namespace met
