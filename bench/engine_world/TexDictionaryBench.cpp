// Loading a texture dictionary of mip-mapped native textures from memory, on
// the Direct3D 8 driver's recording back end (so the figure is the engine's
// work, not a GPU upload).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

#include "BenchEngine.h"

namespace {

// MakeDictionary() builds 16 textures, writes them to a memory stream and returns the bytes, and
// the benchmark reads that block back on every pass. The bytes are made once and kept in a static,
// because the library may call a benchmark function several times. Timing covers opening the
// stream, finding the chunk, reading and closing; clean-up is paused out.
constexpr RwInt32 kTextures = 16;
constexpr RwInt32 kSide = 128;

std::vector<RwUInt8> MakeDictionary()
{
    if (!BenchEngineStart()) return {};
    RwTextureDictionary *dict = RwTextureDictionaryCreate();
    for (RwInt32 t = 0; t < kTextures; ++t) {
        RwRaster *raster = RwRasterCreate(kSide, kSide, 0,
                                          (RwInt32)rwRASTERTYPETEXTURE | rwRASTERFORMAT8888 | rwRASTERFORMATMIPMAP);
        for (RwInt32 level = 0; level < RwRasterGetNumLevels(raster); ++level) {
            RwUInt8 *pixels = RwRasterLock(raster, (RwUInt8)level, rwRASTERLOCKWRITE);
            // Stride and height are read while the level is locked, since the loop relies on them
            // describing that level. Adding t makes each texture's bytes differ.
            for (RwInt32 i = 0; i < raster->stride * raster->height; ++i) pixels[i] = (RwUInt8)(i * 31 + t);
            RwRasterUnlock(raster);
        }
        RwTexture *texture = RwTextureCreate(raster);
        RwChar name[16];
        std::snprintf(name, sizeof(name), "tex%02d", (int)t);
        RwTextureSetName(texture, name);
        RwTextureDictionaryAddTexture(dict, texture);
    }
    RwStream *stream = RwStreamOpen(rwSTREAMMEMORY, rwSTREAMWRITE, nullptr);
    RwTextureDictionaryStreamWrite(dict, stream);
    RwMemory memory{};
    // Closing a memory stream opened for writing hands its buffer to the caller, so it is copied
    // and then released with RwFree.
    RwStreamClose(stream, &memory);
    std::vector<RwUInt8> bytes(memory.start, memory.start + memory.length);
    RwFree(memory.start);
    RwTextureDictionaryDestroy(dict);
    return bytes;
}

void BM_TexDictionaryLoad(benchmark::State &state)
{
    static std::vector<RwUInt8> bytes = MakeDictionary();
    for (auto _ : state) {
        RwMemory memory{bytes.data(), (RwUInt32)bytes.size()};
        RwStream *stream = RwStreamOpen(rwSTREAMMEMORY, rwSTREAMREAD, &memory);
        // This leaves the stream just past the chunk's header, where the dictionary reader expects
        // to begin.
        RwStreamFindChunk(stream, rwID_TEXDICTIONARY, nullptr, nullptr);
        RwTextureDictionary *dict = RwTextureDictionaryStreamRead(stream);
        RwStreamClose(stream, nullptr);
        state.PauseTiming();
        if (dict == nullptr) state.SkipWithError("dictionary did not load");
        else RwTextureDictionaryDestroy(dict);
        // Each load records driver calls, so the log is emptied on every pass, outside the timed
        // part.
        d3d8rec::clearCalls();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * (int64_t)bytes.size());
}
BENCHMARK(BM_TexDictionaryLoad)->Unit(benchmark::kMicrosecond);

}  // namespace
