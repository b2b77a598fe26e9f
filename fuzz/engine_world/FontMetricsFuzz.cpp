// The metric-file reader of all three formats: the input is the .met text,
// then, after a zero byte, a page image served under every other name (page
// and mask alike). On the Direct3D 8 driver's recording back end, with small
// textures so that each run stays quick.
#include <cstring>

#include "FuzzEngine.h"
#include "MemoryFiles.h"
#include "Rt2d.h"
#include "RtPNG.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool started = [] {
        if (!fuzzengine::StartRecordedSmallTextures()) return false;
        memfiles::Install();
        RwImageRegisterFormat("png", RtPNGImageLoad, nullptr);
        Rt2dOpen(nullptr);
        return true;
    }();
    if (!started) return 0;
    const uint8_t *split = (const uint8_t *)std::memchr(data, 0, size);
    const size_t textSize = split != nullptr ? (size_t)(split - data) : size;
    memfiles::gNamed["fuzz.met"] = {data, textSize};
    memfiles::gBlock = split != nullptr ? memfiles::Block{split + 1, size - textSize - 1} : memfiles::Block{};
    if (Rt2dFont *font = Rt2dFontLoad("fuzz")) Rt2dFontDestroy(font);
    d3d8rec::clearCalls();
    RwError error;
    RwErrorGet(&error);
    return 0;
}
