// PNG decode throughput of the engine's reader against libpng alone on the same
// file held in memory; the ratio of the two is the cost of the engine's streams,
// memory functions and image set-up.
#include <benchmark/benchmark.h>
#include <png.h>

#include <unistd.h>

#include <cstring>
#include <vector>

#include "BenchEngine.h"
#include "MemoryFiles.h"
#include "RtPNG.h"

namespace {

// A 512 x 512 test picture is written to a PNG once, read back into memory, and then decoded over
// and over by two benchmarks that share those bytes. TheEngine() builds the shared state on first
// use, so both call it before their loops. Both report the decoded size, 512 * 512 * 4 = 1048576
// bytes a pass, so their rates compare directly.
constexpr RwInt32 kSide = 512;

struct Engine {
    std::vector<RwUInt8> file;
    Engine()
    {
        BenchEngineStart();
        // A photo-like gradient with noise: neither trivial nor incompressible.
        RwImage *image = RwImageCreate(kSide, kSide, 32);
        RwImageAllocatePixels(image);
        RwUInt32 seed = 1;
        for (RwInt32 y = 0; y < kSide; ++y)
            for (RwInt32 x = 0; x < kSide; ++x) {
                // Unsigned arithmetic wraps modulo 2^32, so the sequence is the same on every run.
                // The top three bits add 0 to 7 to red: the first pixel's seed becomes 1015568748,
                // which adds 1.
                seed = seed * 1664525u + 1013904223u;
                RwUInt8 *p = image->cpPixels + y * image->stride + 4 * x;
                p[0] = (RwUInt8)(x / 2 + (seed >> 29));
                p[1] = (RwUInt8)(y / 2);
                p[2] = (RwUInt8)((x + y) / 4);
                p[3] = 255;
            }
        char name[] = "/tmp/pngbenchXXXXXX";
        const int fd = mkstemp(name);
        close(fd);
        // The temporary file is written before memfiles::Install(), while the engine's file
        // functions still reach the disk.
        RtPNGImageWrite(image, name);
        RwImageDestroy(image);
        FILE *fp = std::fopen(name, "rb");
        std::fseek(fp, 0, SEEK_END);
        file.resize((size_t)std::ftell(fp));
        std::fseek(fp, 0, SEEK_SET);
        if (std::fread(file.data(), 1, file.size(), fp) != file.size()) file.clear();
        std::fclose(fp);
        std::remove(name);
        memfiles::Install();
        // The block points into `file` without owning it, so the vector must not be resized from
        // here on.
        memfiles::gBlock = {file.data(), file.size()};
    }
};

Engine &TheEngine()
{
    static Engine engine;
    return engine;
}

void BM_EnginePngLoad(benchmark::State &state)
{
    TheEngine();
    for (auto _ : state) {
        // Allocating and destroying the image is timed too, unlike the reused buffer in the libpng
        // benchmark.
        RwImage *image = RtPNGImageLoad("bench.png");
        benchmark::DoNotOptimize(image);
        RwImageDestroy(image);
    }
    state.SetBytesProcessed(state.iterations() * kSide * kSide * 4);
}
BENCHMARK(BM_EnginePngLoad)->Unit(benchmark::kMillisecond);

struct Cursor {
    const RwUInt8 *data;
    size_t size, position;
};

void ReadFromCursor(png_structp png, png_bytep out, png_size_t length)
{
    Cursor *c = (Cursor *)png_get_io_ptr(png);
    // position never passes size, so the subtraction cannot wrap. png_error does not return: it
    // jumps back to the setjmp in BM_LibpngAlone.
    if (length > c->size - c->position) png_error(png, "short");
    std::memcpy(out, c->data + c->position, length);
    c->position += length;
}

// libpng with the same transformations, into a buffer allocated once.
void BM_LibpngAlone(benchmark::State &state)
{
    const std::vector<RwUInt8> &file = TheEngine().file;
    std::vector<RwUInt8> pixels((size_t)kSide * kSide * 4);
    std::vector<png_bytep> rows(kSide);
    for (RwInt32 y = 0; y < kSide; ++y) rows[y] = pixels.data() + (size_t)y * kSide * 4;
    for (auto _ : state) {
        Cursor cursor{file.data(), file.size(), 0};
        png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        // A decoding error lands here with a non-zero value, skips the block and still reaches the
        // destroy call below.
        if (setjmp(png_jmpbuf(png)) == 0) {
            png_set_read_fn(png, &cursor, ReadFromCursor);
            png_read_info(png, info);
            png_set_strip_16(png);
            png_set_interlace_handling(png);
            // The transformations take effect here, so they must be requested before this call and
            // the rows read after it.
            png_read_update_info(png, info);
            png_read_image(png, rows.data());
            png_read_end(png, nullptr);
        }
        png_destroy_read_struct(&png, &info, nullptr);
        benchmark::DoNotOptimize(pixels.data());
    }
    state.SetBytesProcessed(state.iterations() * kSide * kSide * 4);
}
BENCHMARK(BM_LibpngAlone)->Unit(benchmark::kMillisecond);

}  // namespace
