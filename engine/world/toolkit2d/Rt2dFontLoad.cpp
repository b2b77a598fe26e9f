// Loading fonts from metric files (.met), read line by line through the
// engine's file functions: "METRICS1" bitmap fonts list their glyph
// rectangles on one page, "METRICS2" bitmap fonts find their glyph cells
// between separator pixels on up to four pages, and "METRICS3" outline fonts
// give each glyph as path commands. Page images are read along the image
// path, which a bitmap load points at the font directory.
#include <cstdio>
#include <cstring>

#include "Rt2dFontInternal.h"

namespace {

Rt2dState &S = Rt2dGlobals;

constexpr int kLineSize = 256;
constexpr size_t kFileNameSize = 128;
constexpr size_t kMaxImageName = 78;
constexpr RwInt32 kMaxPages = 4;
// Room for a longest name, the "m" of a default mask name and the zero.
constexpr size_t kNameBuffer = kMaxImageName + 3;

struct MetricFile {
    RwFileFunctions *files;
    void *handle;
    RwChar line[kLineSize];

    bool Next() { return files->gets(line, kLineSize, handle) != nullptr; }
    // One character of a METRICS2 character line.
    bool NextChar(RwUInt8 &c)
    {
        RwChar one[2];
        RwChar got = 0;
        if (files->gets(one, 2, handle) == nullptr || RWSRCGLOBAL(stringFuncs).vecSscanf(one, "%c", &got) != 1)
            return false;
        c = (RwUInt8)got;
        return true;
    }
};

Rt2dFont *Fail(Rt2dFont *font)
{
    Rt2dFontDestroy(font);
    return nullptr;
}

// The image name and the optional mask name of a page line: how many there
// are, or -1 when a name is longer than the format allows.
int ReadNames(const RwChar *line, RwChar (&image)[kNameBuffer], RwChar (&mask)[kNameBuffer])
{
    image[0] = mask[0] = 0;
    const int n = RWSRCGLOBAL(stringFuncs).vecSscanf(line, "%79s %79s", image, mask);
    if (n < 1) return 0;
    if (std::strlen(image) > kMaxImageName || (n > 1 && std::strlen(mask) > kMaxImageName)) return -1;
    return n;
}

RwInt32 ReadBaseline(MetricFile &file)
{
    int baseline = 0;
    if (file.Next()) RWSRCGLOBAL(stringFuncs).vecSscanf(file.line, "%d", &baseline);
    return baseline;
}

// The mask's brightest channel becomes the page's alpha; a mask that cannot
// be read (or does not cover the page) leaves the page unmasked.
void ApplyMask(RwImage *image, const RwChar *maskName)
{
    RwImage *mask = RwImageRead(maskName);
    if (mask == nullptr) return;
    RwImageMakeMask(mask);
    RwImageApplyMask(image, mask);
    RwImageDestroy(mask);
}

// A mip-mapped texture raster of the size the device gives the image: larger
// sizes pad the image, smaller ones make it square at a power of two, which
// the device must then take as it is.
RwRaster *PageRaster(RwImage *image, RwInt32 &rw, RwInt32 &rh)
{
    RwInt32 depth = 0, format = 0;
    const RwInt32 w = image->width, h = image->height;
    if (!RwImageFindRasterFormat(image, rwRASTERTYPETEXTURE, &rw, &rh, &depth, &format)) return nullptr;
    if (rw == w && rh == h) {
    } else if (rw >= w && rh >= h) {
        if (!RwImageResize(image, rw, rh)) return nullptr;
    } else {
        int64_t side = w > h ? w : h;
        int64_t power = 1;
        while (power < side) power <<= 1;
        if (power > 0x40000000) return nullptr;
        side = power;
        if (!RwImageResize(image, (RwInt32)side, (RwInt32)side) ||
            !RwImageFindRasterFormat(image, rwRASTERTYPETEXTURE, &rw, &rh, &depth, &format) || rw != side ||
            rh != side)
            return nullptr;
    }
    RwRaster *raster = RwRasterCreate(rw, rh, depth, format | rwRASTERFORMATMIPMAP | rwRASTERFORMATAUTOMIPMAP);
    if (raster == nullptr) return nullptr;
    if (!RwRasterSetFromImage(raster, image)) {
        RwRasterDestroy(raster);
        return nullptr;
    }
    return raster;
}

// The page's texture, named by its letter, into the font's dictionary; the
// raster is destroyed when no texture can hold it.
bool AddPage(Rt2dFont *font, RwRaster *raster, RwChar letter)
{
    RwTexture *texture = RwTextureCreate(raster);
    if (texture == nullptr) {
        RwRasterDestroy(raster);
        return false;
    }
    const RwChar name[2] = {letter, 0};
    RwTextureSetName(texture, name);
    RwTextureDictionaryAddTexture(font->dict, texture);
    return true;
}

Rt2dFont *ReadMetrics1(Rt2dFont *font, MetricFile &file)
{
    font->kind = rt2dFONTBITMAP;
    font->dict = RwTextureDictionaryCreate();
    if (font->dict == nullptr) return Fail(font);
    RwChar imageName[kNameBuffer], maskName[kNameBuffer];
    if (!file.Next()) return font;
    const int names = ReadNames(file.line, imageName, maskName);
    if (names < 0) return Fail(font);
    if (names == 0) return font;

    RwImage *image = RwImageRead(imageName);
    if (image == nullptr) return Fail(font);
    if (names == 1) {
        // "m" and the image name, which is at most 78 characters long.
        maskName[0] = 'm';
        std::memcpy(maskName + 1, imageName, std::strlen(imageName) + 1);
    }
    ApplyMask(image, maskName);
    RwInt32 rw = 0, rh = 0;
    RwRaster *raster = PageRaster(image, rw, rh);
    RwImageDestroy(image);
    if (raster == nullptr || !AddPage(font, raster, 'a')) return Fail(font);

    const RwInt32 baseline = ReadBaseline(file);
    // Without glyph lines the height stays 1.
    RwReal height = 1.0f;
    while (file.Next()) {
        int c = 0, x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        if (RWSRCGLOBAL(stringFuncs).vecSscanf(file.line, "%i %i %i %i %i\n", &c, &x0, &y0, &x1, &y1) != 5) continue;
        if (c < 0 || c >= rt2dFONTGLYPHS) continue;
        const RwReal w = (RwReal)((int64_t)x1 - x0), h = (RwReal)((int64_t)y1 - y0);
        Rt2dGlyph &glyph = font->glyphs[c];
        glyph.uLeft = (RwReal)x0 / (RwReal)rw;
        glyph.vTop = (RwReal)y0 / (RwReal)rh;
        glyph.uRight = (RwReal)x1 / (RwReal)rw;
        glyph.vBottom = (RwReal)y1 / (RwReal)rh;
        glyph.raster = raster;
        glyph.width = w / h;
        font->pages[c] = 'a';
        height = h;
    }
    font->height = height;
    font->baseline = (RwReal)baseline / height;
    font->spacing = 0.0f;
    font->flags |= rt2dFONTSINGLEPAGE;
    return font;
}

struct Pixels {
    const RwImage *image;
    RwInt32 bytes;

    const RwUInt8 *At(RwInt32 x, RwInt32 y) const
    {
        return image->cpPixels + (size_t)y * (size_t)image->stride + (size_t)x * (size_t)bytes;
    }
    bool Same(RwInt32 x, RwInt32 y, const RwUInt8 *other) const { return std::memcmp(At(x, y), other, (size_t)bytes) == 0; }
};

// Finds the glyph cells of one page: each row of cells starts at a multiple of
// the row pitch, and separator pixels on its top line bound the cells; the
// file's character line names the cells in reading order.
void ReadCells(Rt2dFont *font, MetricFile &file, const Pixels &px, RwInt32 pitch, RwRaster *raster, RwChar letter)
{
    const RwInt32 w = px.image->width, h = px.image->height;
    RwUInt8 separator[4];
    std::memcpy(separator, px.At(0, 0), (size_t)px.bytes);
    for (RwInt32 y0 = 0; y0 < h; y0 += pitch) {
        RwInt32 last = 0;
        for (RwInt32 x = 1; x < w; ++x) {
            if (!px.Same(x, y0, separator)) continue;
            if (x - last == 1) break; // two separators side by side end the row
            RwUInt8 c = 0;
            if (file.NextChar(c)) {
                Rt2dGlyph &glyph = font->glyphs[c];
                glyph.uLeft = (RwReal)(last + 2) / (RwReal)w;
                glyph.vTop = (RwReal)(y0 + 2) / (RwReal)h;
                glyph.uRight = (RwReal)(x - 2) / (RwReal)w;
                glyph.vBottom = (RwReal)(y0 + pitch - 2) / (RwReal)h;
                glyph.raster = raster;
                glyph.width = (RwReal)(x - last - 4) / (RwReal)(pitch - 2);
                font->pages[c] = (RwUInt8)letter;
            }
            last = x;
        }
    }
    RwUInt8 lineEnd;
    file.NextChar(lineEnd);
}

// The first row below the top whose first pixel repeats the separator; 0 when
// none does.
RwInt32 RowPitch(const Pixels &px)
{
    for (RwInt32 y = 1; y < px.image->height; ++y)
        if (px.Same(0, y, px.At(0, 0))) return y;
    return 0;
}

Rt2dFont *ReadMetrics2(Rt2dFont *font, MetricFile &file)
{
    RwInt32 pages = 0;
    for (RwInt32 k = 0; k < kMaxPages; ++k) {
        RwChar imageName[kNameBuffer], maskName[kNameBuffer];
        if (!file.Next()) break;
        const int names = ReadNames(file.line, imageName, maskName);
        if (names < 0) return Fail(font);
        if (names == 0) break;
        if (font->dict == nullptr) {
            font->kind = rt2dFONTBITMAP;
            font->dict = RwTextureDictionaryCreate();
            if (font->dict == nullptr) return Fail(font);
        }
        RwImage *image = RwImageRead(imageName);
        if (image == nullptr) return Fail(font);
        const RwInt32 w = image->width, h = image->height;
        const Pixels px = {image, image->depth / 8};
        RwRaster *raster = RwRasterCreate(w, h, 0, rwRASTERTYPETEXTURE);
        if (raster == nullptr) {
            RwImageDestroy(image);
            return Fail(font);
        }
        const RwInt32 baseline = ReadBaseline(file);
        // Without a pitch above 2 the rows could not be walked nor a cell hold a glyph.
        const RwInt32 pitch = px.bytes > 0 ? RowPitch(px) : 0;
        if (pitch <= 2) {
            RwRasterDestroy(raster);
            RwImageDestroy(image);
            return Fail(font);
        }
        const RwChar letter = (RwChar)('a' + k);
        ReadCells(font, file, px, pitch, raster, letter);

        bool ok = true;
        if (names > 1) {
            RwRasterDestroy(raster);
            ApplyMask(image, maskName);
            RwInt32 rw = 0, rh = 0;
            raster = PageRaster(image, rw, rh);
            ok = raster != nullptr;
            for (RwInt32 c = 0; ok && c < rt2dFONTGLYPHS; ++c) {
                if (font->pages[c] != (RwUInt8)letter) continue;
                Rt2dGlyph &glyph = font->glyphs[c];
                glyph.uLeft *= (RwReal)w / (RwReal)rw;
                glyph.uRight *= (RwReal)w / (RwReal)rw;
                glyph.vTop *= (RwReal)h / (RwReal)rh;
                glyph.vBottom *= (RwReal)h / (RwReal)rh;
                glyph.raster = raster;
            }
        } else if (!RwRasterSetFromImage(raster, image)) {
            RwRasterDestroy(raster);
            ok = false;
        }
        RwImageDestroy(image);
        if (!ok || !AddPage(font, raster, letter)) return Fail(font);
        font->height = (RwReal)pitch - 2.0f;
        font->spacing = 0.0f;
        font->baseline = (RwReal)baseline / (RwReal)(pitch - 2);
        ++pages;
    }
    if (pages == 1) font->flags |= rt2dFONTSINGLEPAGE;
    return font;
}

Rt2dFont *ReadMetrics3(Rt2dFont *font, MetricFile &file)
{
    const RwStringFunctions &str = RWSRCGLOBAL(stringFuncs);
    font->kind = rt2dFONTOUTLINE;
    font->height = 1.0f;
    font->baseline = 0.0f;
    font->spacing = 0.0f;
    font->show = Rt2dOutlineFontShow;
    RwChar title[kLineSize];
    if (!file.Next() || str.vecSscanf(file.line, "%255[^\n]", title) != 1) return font;

    RwInt32 current = 0; // the glyph being defined, 0 for none
    Rt2dPath *glyphPath = nullptr;
    RwReal advance = 0.0f; // first number of the last moveto, lineto or curveto
    while (file.Next()) {
        const RwChar *line = file.line;
        if (current == 0) {
            RwChar c = 0;
            if (str.vecSscanf(line, "'%c'\n", &c) == 1 && c != 0) current = (RwUInt8)c;
            continue;
        }
        if (std::strcmp(line, "begin\n") == 0) {
            // A second begin drops the glyph that was not ended.
            if (glyphPath != nullptr) Rt2dPathDestroy(glyphPath);
            glyphPath = Rt2dPathCreate();
            continue;
        }
        if (std::strcmp(line, "end\n") == 0) {
            Rt2dGlyph &glyph = font->glyphs[current];
            if (glyph.path != nullptr) Rt2dPathDestroy(glyph.path);
            // The lone moveto that carries a glyph's advance goes here.
            glyph.path = glyphPath != nullptr ? Rt2dPathPruneSinglePoints(glyphPath) : nullptr;
            glyph.width = advance;
            current = 0;
            glyphPath = nullptr;
            continue;
        }
        if (glyphPath == nullptr) continue;
        RwReal a[6];
        if (str.vecSscanf(line, "moveto %f %f", &a[0], &a[1]) == 2) {
            Rt2dPathMoveto(glyphPath, a[0], a[1]);
            advance = a[0];
        } else if (str.vecSscanf(line, "lineto %f %f", &a[0], &a[1]) == 2) {
            Rt2dPathLineto(glyphPath, a[0], a[1]);
            advance = a[0];
        } else if (str.vecSscanf(line, "curveto %f %f %f %f %f %f", &a[0], &a[1], &a[2], &a[3], &a[4], &a[5]) == 6) {
            Rt2dPathCurveto(glyphPath, a[0], a[1], a[2], a[3], a[4], a[5]);
            advance = a[0];
        } else if (std::strcmp(line, "closepath\n") == 0) {
            Rt2dPathClose(glyphPath);
        }
        Rt2dPathFlattenInPlace(glyphPath);
    }
    // A glyph still open at the end of the file is dropped.
    if (glyphPath != nullptr) Rt2dPathDestroy(glyphPath);
    return font;
}

}  // namespace

Rt2dFont *Rt2dFontLoad(const RwChar *name)
{
    RwFileFunctions *files = RwEngineGetFileFunctions();
    if (files == nullptr || files->open == nullptr || files->gets == nullptr || files->close == nullptr)
        return nullptr;
    Rt2dFont *font = Rt2dFontCreateRecord();
    if (font == nullptr) return nullptr;
    RwChar fileName[kFileNameSize];
    const int length = std::snprintf(fileName, sizeof(fileName), "%s%s.met", S.fontPath, name);
    if (length < 0 || (size_t)length >= sizeof(fileName)) return Fail(font);
    void *handle = files->open(fileName, "r");
    if (handle == nullptr) return Fail(font);

    MetricFile file{files, handle, {}};
    Rt2dFont *result = font;
    if (file.Next()) {
        // A first line that names no format leaves an empty font.
        const bool bitmap1 = std::strcmp(file.line, "METRICS1\n") == 0;
        const bool bitmap2 = std::strcmp(file.line, "METRICS2\n") == 0;
        if (bitmap1 || bitmap2) RwImageSetPath(S.fontPath);
        if (bitmap1)
            result = ReadMetrics1(font, file);
        else if (bitmap2)
            result = ReadMetrics2(font, file);
        else if (std::strcmp(file.line, "METRICS3\n") == 0)
            result = ReadMetrics3(font, file);
    }
    files->close(handle);
    return result;
}
