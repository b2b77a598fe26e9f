// Writes the seed corpora of the font fuzz targets with the .met writer, the
// PNG writer and the font chunk writer:
// engine_world_font_seeds <metrics corpus dir> <chunk corpus dir>.
#include <cstdio>
#include <string>
#include <vector>

#include "MemoryFiles.h"
#include "Rt2d.h"
#include "RtPNG.h"
#include "RwD3D8.h"
#include "d3d8/D3D8Backend.h"
#include "metwriter/MetWriter.h"

namespace {

// A file that cannot be opened gives an empty vector, just as an empty file does.
std::vector<RwUInt8> ReadWhole(const std::string &path)
{
    std::vector<RwUInt8> bytes;
    if (std::FILE *f = std::fopen(path.c_str(), "rb")) {
        // Kept as an int so that the end-of-file value stays distinct from a byte of 255.
        int c;
        while ((c = std::fgetc(f)) != EOF) bytes.push_back((RwUInt8)c);
        std::fclose(f);
    }
    return bytes;
}

// Lays the file out as the metric-file target splits it: the text up to the first zero byte, then
// the page image. The text itself must hold no zero byte, or the split would come too early.
// Without an image no zero is written and the whole file is text.
bool Save(const std::string &path, const std::string &text, const std::vector<RwUInt8> &image)
{
    std::FILE *f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    std::fwrite(text.data(), 1, text.size(), f);
    if (!image.empty()) {
        std::fputc(0, f);
        std::fwrite(image.data(), 1, image.size(), f);
    }
    return std::fclose(f) == 0;
}

// A small METRICS2 page, its PNG bytes written to `path`.
std::vector<RwUInt8> CellPage(const std::string &path)
{
    const met::Metrics2Layout layout = met::LayoutMetrics2Page(24, 8, {2, 3, 4, 2});
    RwImage *image = met::MakeMetrics2Image(layout, {255, 0, 0, 255}, {0, 0, 0, 255});
    // The PNG writer works on a file name, so the bytes take a detour over the disk and are read
    // back from there.
    RtPNGImageWrite(image, path.c_str());
    RwImageDestroy(image);
    return ReadWhole(path);
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <metrics corpus dir> <chunk corpus dir>\n", argv[0]);
        return 2;
    }
    const std::string metrics = argv[1], chunks = argv[2];
    // The back end and the device function are chosen before the engine is initialised and opened
    // on them.
    D3D8SelectBackend(D3D8Backend::Recording);
    RwEngineSetDeviceGetFunction(RwD3D8GetDevice);
    RwEngineOpenParams params{nullptr};
    if (!RwEngineInit(nullptr, 0) || !RwEngineOpen(&params) || !RwEngineStart()) return 1;
    // CellPage calls the PNG writer directly; the registration is what lets images be read by
    // their extension later on.
    RwImageRegisterFormat("png", RtPNGImageLoad, RtPNGImageWrite);
    Rt2dOpen(nullptr);

    const std::vector<RwUInt8> page = CellPage(chunks + "/page.png");
    // The page was only a step on the way. Left in the chunk corpus, it would be taken for a seed.
    std::remove((chunks + "/page.png").c_str());
    // The last character code, 300, does not fit in one byte.
    bool ok = Save(metrics + "/metrics1.bin",
                   met::Metrics1Text({"p.png", "", 6, {{'A', 0, 0, 4, 8}, {'B', 4, 0, 9, 8}, {300, 0, 0, 1, 1}}}),
                   page);
    // Two pages, the first with a mask. The one image stored here stands in for all three names
    // when the target reads it.
    ok = ok && Save(metrics + "/metrics2.bin", met::Metrics2Text({{"p.png", "m.png", 5, "abcd"}, {"q.png", "", 5, "xy"}}),
                    page);
    using C = met::OutlineCommand;
    // Outline glyphs need no page, so the image is empty and no zero byte follows the text.
    ok = ok && Save(metrics + "/metrics3.bin",
                    met::Metrics3Text("Seed", {{'-', {{C::Moveto, {0.1f, 0.45f}}, {C::Lineto, {0.5f, 0.45f}}}, 0.6f},
                                               {'o',
                                                {{C::Moveto, {0.5f, 0.1f}},
                                                 {C::Curveto, {0.9f, 0.1f, 0.9f, 0.9f, 0.5f, 0.9f}},
                                                 {C::Closepath, {}}},
                                                1.0f}}),
                    {});

    // The chunk of the METRICS2 font, read back through the memory files.
    const std::string text = met::Metrics2Text({{"p.png", "", 5, "abcd"}});
    // Installed only now, after CellPage has written and read its PNG on disk.
    memfiles::Install();
    // The key is the font name loaded below plus ".met". Both entries are given as a pointer and a
    // length into text and page, which live until main returns.
    memfiles::gNamed["seed.met"] = {(const RwUInt8 *)text.data(), text.size()};
    memfiles::gBlock = {page.data(), page.size()};
    Rt2dFont *font = Rt2dFontLoad("seed");
    ok = ok && font != nullptr;
    if (font != nullptr) {
        RwStream *stream = RwStreamOpen(rwSTREAMMEMORY, rwSTREAMWRITE, nullptr);
        ok = Rt2dFontStreamWrite(font, stream) != nullptr;
        RwMemory memory{};
        RwStreamClose(stream, &memory);
        if (std::FILE *f = std::fopen((chunks + "/bitmap.bin").c_str(), "wb")) {
            std::fwrite(memory.start, 1, memory.length, f);
            ok = std::fclose(f) == 0 && ok;
        }
        RwFree(memory.start);
        Rt2dFontDestroy(font);
    }
    // Shutdown mirrors the start: the 2D library closes first, while the engine under it still
    // runs.
    Rt2dClose();
    RwEngineStop();
    RwEngineClose();
    RwEngineTerm();
    return ok ? 0 : 1;
}
