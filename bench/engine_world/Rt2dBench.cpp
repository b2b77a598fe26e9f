// The 2D toolkit on the Direct3D 8 driver's recording back end (the engine's
// and the driver's own work): bitmap glyphs through Rt2dFontShow beside the
// same quads built in a plain loop and sent through immediate mode, Bezier
// segments flattened, and stroke and fill vertices.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "BenchEngine.h"
#include "MemoryFiles.h"
#include "Rt2d.h"
#include "RtPNG.h"
#include "metwriter/MetWriter.h"

namespace {

// One static Toolkit holds the camera, font, brush and text that all the benchmarks draw with. Its
// constructor makes a font page, writes it to a temporary file, reads it back and serves it to the
// font loader from memory. The drawing benchmarks pass their work to Frames(), which wraps it in a
// camera update; the Bezier one needs no camera update and loops by itself. If set-up stops early
// the font stays null, which each benchmark tests before it starts.
constexpr RwInt32 kW = 640, kH = 480;
constexpr int kGlyphs = 256;

struct Toolkit {
    RwCamera *camera = nullptr;
    Rt2dFont *font = nullptr;
    Rt2dBrush *brush = nullptr;
    std::string text, metrics;
    std::vector<RwUInt8> page;

    Toolkit()
    {
        if (!BenchEngineStart()) return;
        camera = RwCameraCreate();
        RwObjectSetFrame(&camera->object, RwFrameCreate());
        camera->frameBuffer = RwRasterCreate(kW, kH, 0, rwRASTERTYPECAMERA);
        // The window has the raster's proportions: 0.5 / 0.375 = 640 / 480.
        const RwVector2 view = {0.5f, 0.375f};
        RwCameraSetViewWindow(camera, &view);
        Rt2dOpen(camera);
        brush = Rt2dBrushCreate();
        const RwRGBA red = {255, 0, 0, 255}, blue = {0, 0, 255, 255};
        Rt2dBrushSetCornerColors(brush, &red, &blue, &blue, &red);

        // A 16 x 16 grid of 16-texel glyphs on one 256 x 256 page.
        met::Metrics1Font metrics1{"bench2d.png", "bench2d.png", 4, {}};
        // Each character gets the cell at column c % 16, row c / 16, and uses 12 of its 16 texels
        // across. Character 65 is in column 1, row 4, so its numbers are 16, 64, 28, 80.
        for (int c = 0; c < 256; ++c)
            metrics1.glyphs.push_back({c, (c % 16) * 16, (c / 16) * 16, (c % 16) * 16 + 12, (c / 16) * 16 + 16});
        metrics = met::Metrics1Text(metrics1);
        RwImage *image = RwImageCreate(256, 256, 32);
        RwImageAllocatePixels(image);
        for (RwInt32 i = 0; i < image->stride * 256; ++i) image->cpPixels[i] = (RwUInt8)(i * 7);
        // Written through the default file functions, then served from memory.
        const RwFileFunctions saved = *RwEngineGetFileFunctions();
        // The table in place was copied just above and is put back after the write, so the default
        // functions serve this one image write.
        RwFileFunctionsInstall();
        char name[] = "/tmp/rt2dbenchXXXXXX.png";
        // The 4 tells mkstemps to leave the ".png" ending alone and replace the X characters
        // before it.
        close(mkstemps(name, 4));
        RtPNGImageWrite(image, name);
        *RwEngineGetFileFunctions() = saved;
        RwImageDestroy(image);
        if (std::FILE *f = std::fopen(name, "rb")) {
            for (int c; (c = std::fgetc(f)) != EOF;) page.push_back((RwUInt8)c);
            std::fclose(f);
        }
        std::remove(name);
        memfiles::Install();
        // Both entries point into members of this object, so metrics and page must keep their
        // contents for as long as the files may be opened.
        memfiles::gNamed["bench2d.met"] = {(const RwUInt8 *)metrics.data(), metrics.size()};
        memfiles::gNamed["bench2d.png"] = {page.data(), page.size()};
        // The metrics name a .png page, so the format is registered before the font is loaded.
        RwImageRegisterFormat("png", RtPNGImageLoad, RtPNGImageWrite);
        font = Rt2dFontLoad("bench2d");
        // Characters run from '!' (33) to 'z' (122) and then start again, so the string holds no
        // zero byte to cut c_str() short.
        for (int i = 0; i < kGlyphs; ++i) text += (char)('!' + i % 90);
    }
};

Toolkit &TheToolkit()
{
    static Toolkit toolkit;
    return toolkit;
}

// Runs `draw` once a camera update, emptying the recording log now and then.
template <class Draw>
void Frames(benchmark::State &state, Draw draw)
{
    Toolkit &t = TheToolkit();
    long frames = 0;
    for (auto _ : state) {
        RwCameraBeginUpdate(t.camera);
        draw();
        RwCameraEndUpdate(t.camera);
        // The log grows with each frame drawn, so it is emptied every 64 frames to bound its
        // memory. This happens inside the timed loop, spread thinly over the frames.
        if (++frames % 64 == 0) d3d8rec::clearCalls();
    }
}

void BM_Rt2dFontShow(benchmark::State &state)
{
    Toolkit &t = TheToolkit();
    if (t.font == nullptr) return state.SkipWithError("no font");
    Rt2dSetViewRect(0, 0, kW, kH);
    Frames(state, [&] {
        // The anchor is passed by address, so a new one is made each frame to start the text at
        // the same place.
        RwVector2 anchor = {0, 100};
        Rt2dFontShow(t.font, t.text.c_str(), 2, &anchor, t.brush);
    });
    state.counters["glyphs/s"] = benchmark::Counter((double)state.iterations() * kGlyphs, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Rt2dFontShow);

// The same glyph quads, coloured the same way, built by hand and drawn in
// batches of 64 through one index table.
void BM_PlainGlyphQuads(benchmark::State &state)
{
    Toolkit &t = TheToolkit();
    if (t.font == nullptr) return state.SkipWithError("no font");
    Rt2dSetViewRect(0, 0, kW, kH);
    std::vector<RxVertexIndex> indices;
    // Four vertices a quad, two triangles: quad 1 gives 4, 6, 7 and 4, 7, 5. The highest index is
    // 4 * 63 + 3 = 255, the last vertex of a batch.
    for (RxVertexIndex k = 0; k < 64; ++k)
        for (RxVertexIndex i : {0, 2, 3, 0, 3, 1}) indices.push_back((RxVertexIndex)(4 * k + i));
    std::vector<RwImm3DVertex> vertices(4 * 64);
    Frames(state, [&] {
        RwMatrix *m = Rt2dGetTransformMatrix();
        // One raster is set for the whole string, which works because all the glyphs lie on the
        // same page.
        RwRenderStateSet(rwRENDERSTATETEXTURERASTER, t.font->glyphs[(int)'!'].raster);
        // The string's width turns x into a fraction from left to right, which drives the colour
        // ramp below.
        const RwReal total = Rt2dFontGetStringWidth(t.font, t.text.c_str(), 1);
        RwReal x = 0;
        // 256 glyphs make four full batches; kGlyphs must stay a multiple of 64, or the inner loop
        // would read past the text.
        for (int first = 0; first < kGlyphs; first += 64) {
            for (int k = 0; k < 64; ++k) {
                // The cast keeps a character from becoming a negative index where char is signed.
                const Rt2dGlyph &g = t.font->glyphs[(RwUInt8)t.text[first + k]];
                RwImm3DVertex *v = &vertices[4 * k];
                const RwReal t0 = x / total, t1 = (x + g.width) / total;
                // Red fades to blue along the string, as the brush's corner colours do. At t0 =
                // 0.25 red is 191 and blue 63, so the colour is 0xFF BF 00 3F. The vertices go
                // left bottom, left top, right bottom, right top, and both on one side share a
                // colour.
                v[0] = {{x, 0, 1}, {0, 0, 0}, 0xFF000000u | (RwUInt32)(255 * (1 - t0)) << 16 | (RwUInt32)(255 * t0), g.uLeft, g.vBottom};
                v[1] = {{x, 1, 1}, {0, 0, 0}, v[0].color, g.uLeft, g.vTop};
                v[2] = {{x + g.width, 0, 1}, {0, 0, 0}, 0xFF000000u | (RwUInt32)(255 * (1 - t1)) << 16 | (RwUInt32)(255 * t1), g.uRight, g.vBottom};
                v[3] = {{x + g.width, 1, 1}, {0, 0, 0}, v[2].color, g.uRight, g.vTop};
                x += g.width;
            }
            // The draw and the matching RwImm3DEnd run only when the transform succeeded.
            if (RwImm3DTransform(vertices.data(), 4 * 64, m, rwIM3D_VERTEXUV | rwIM3D_NOCLIP)) {
                RwImm3DRenderIndexedPrimitive(rwPRIMTYPETRILIST, indices.data(), 6 * 64);
                RwImm3DEnd();
            }
        }
    });
    state.counters["glyphs/s"] = benchmark::Counter((double)state.iterations() * kGlyphs, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PlainGlyphQuads);

void BM_Rt2dFlattenBezier(benchmark::State &state)
{
    Toolkit &t = TheToolkit();
    if (t.font == nullptr) return state.SkipWithError("no toolkit");
    Rt2dSetViewRect(0, 0, kW, kH);
    Rt2dPath *curves = Rt2dPathCreate();
    Rt2dPathMoveto(curves, 10, 10);
    constexpr int kCurves = 64;
    for (int i = 0; i < kCurves; ++i) {
        const RwReal x = 10 + 9.0f * (RwReal)i;
        // Each curve starts where the last one ended: the first runs from x = 10 to 19, the second
        // from 19 to 28, all ending at y = 10.
        Rt2dPathCurveto(curves, x + 3, 300, x + 6, -100, x + 9, 10);
    }
    Rt2dPath *flat = Rt2dPathCreate();
    long points = 0;
    for (auto _ : state) {
        // The output path is reused, so it is emptied first; otherwise the points of earlier
        // passes would pile up.
        Rt2dPathEmpty(flat);
        Rt2dPathFlattenInto(flat, curves);
        // The starting point is left out of the count, since it belongs to no flattened piece.
        points += flat->points->numElements - 1;
    }
    state.counters["segments/s"] = benchmark::Counter((double)state.iterations() * kCurves, benchmark::Counter::kIsRate);
    state.counters["points/s"] = benchmark::Counter((double)points, benchmark::Counter::kIsRate);
    Rt2dPathDestroy(flat);
    Rt2dPathDestroy(curves);
}
BENCHMARK(BM_Rt2dFlattenBezier);

// A closed convex outline of `range` points, stroked or filled each frame.
Rt2dPath *Circle(int points)
{
    Rt2dPath *path = Rt2dPathCreate();
    Rt2dPathMoveto(path, 520, 240);
    for (int i = 1; i < points - 1; ++i) {
        // With 64 points the moveto and i = 1 to 62 give 63 distinct corners, 1/63 of a turn
        // apart. Closing the path returns to the start, which counts as the 64th.
        const double a = 2 * M_PI * i / (points - 1);
        Rt2dPathLineto(path, (RwReal)(320 + 200 * std::cos(a)), (RwReal)(240 + 200 * std::sin(a)));
    }
    Rt2dPathClose(path);
    return path;
}

void BM_Rt2dStroke(benchmark::State &state)
{
    Toolkit &t = TheToolkit();
    if (t.font == nullptr) return state.SkipWithError("no toolkit");
    Rt2dSetViewRect(0, 0, kW, kH);
    Rt2dPath *path = Circle((int)state.range(0));
    // The brush belongs to the shared toolkit, so this value stays set for benchmarks that run
    // later.
    t.brush->halfwidth = 3;
    Frames(state, [&] { Rt2dPathStroke(path, t.brush); });
    // A stroke is counted as two vertices for each outline point, so 64 points give 128 a frame.
    state.counters["vertices/s"] =
        benchmark::Counter((double)state.iterations() * 2 * (double)state.range(0), benchmark::Counter::kIsRate);
    Rt2dPathDestroy(path);
}
BENCHMARK(BM_Rt2dStroke)->Arg(64)->Arg(1024);

void BM_Rt2dFill(benchmark::State &state)
{
    Toolkit &t = TheToolkit();
    if (t.font == nullptr) return state.SkipWithError("no toolkit");
    Rt2dSetViewRect(0, 0, kW, kH);
    Rt2dPath *path = Circle((int)state.range(0));
    Frames(state, [&] { Rt2dPathFill(path, t.brush); });
    // A fill is counted as one vertex for each outline point, half the stroke's figure for the
    // same outline.
    state.counters["vertices/s"] =
        benchmark::Counter((double)state.iterations() * (double)state.range(0), benchmark::Counter::kIsRate);
    Rt2dPathDestroy(path);
}
BENCHMARK(BM_Rt2dFill)->Arg(64)->Arg(1024);

}  // namespace
