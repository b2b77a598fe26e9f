// Opening and reading a whole archive member through the pack file functions,
// against fopen/fread/fclose of the same bytes in a plain file.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bfzpack/BfzWriter.h"
#include "game/pack/PackFileFunctions.h"
#include "game/pack/TPackFileSystem.h"

namespace {

// Writes one payload per size three times over, as a plain file, a stored member and a compressed
// member, and times opening, reading and closing each. Prepare builds Setup on its first call, and
// the benchmarks share the result through gTPackFileSystem and the current folder. File and member
// names are the size in decimal, so each Arg at the end must also be in this list, or there is no
// file of that name to open.
const int kSizes[] = {4 << 10, 64 << 10, 1 << 20};

// Text-like bytes: compressible about as well as the game's parameter files.
std::vector<uint8_t> Payload(size_t n)
{
    static const char* words[] = {"Volume ", "80\r\n", "Speed ", "1.5e2\r\n", "# comment\r\n", "Pod ", "vul ", "\"Big Red\"\r\n"};
    std::vector<uint8_t> out;
    // A fixed seed gives the same bytes on every run. The word is picked from the higher bits,
    // because the low bits of such a generator repeat after a few steps.
    uint32_t seed = 12345;
    while (out.size() < n) {
        seed = seed * 1103515245 + 12345;
        const char* w = words[(seed >> 16) % 8];
        out.insert(out.end(), w, w + std::char_traits<char>::length(w));
    }
    // The last word may run past n, so the tail is cut off, if need be in mid-word.
    out.resize(n);
    return out;
}

struct Setup {
    std::filesystem::path dir;
    Setup()
    {
        char tmpl[] = "/tmp/kv_game_bench_XXXXXX";
        // mkdtemp writes the final name into the array, which is why it is not a constant string.
        dir = ::mkdtemp(tmpl);
        std::filesystem::current_path(dir);
        bfz::BfzWriter writer;
        for (int size : kSizes) {
            std::vector<uint8_t> data = Payload(static_cast<size_t>(size));
            std::string n = std::to_string(size);
            writer.Add("STORED\\" + n, data, bfz::Storage::Stored);
            writer.Add("PACKED\\" + n, data, bfz::Storage::Compressed);
            FILE* f = std::fopen(("plain" + n).c_str(), "wb");
            std::fwrite(data.data(), 1, data.size(), f);
            std::fclose(f);
        }
        // The archive has to be on disk before AddArchive is given its name.
        writer.WriteFile("bench.bfz");
        gTPackFileSystem = new TPackFileSystem;
        gTPackFileSystem->AddArchive("bench.bfz", 0);
    }
    ~Setup() { std::filesystem::remove_all(dir); }
};

void Prepare()
{
    static Setup setup;
}

void ReadWhole(benchmark::State& state, const std::string& path)
{
    Prepare();
    // Allocated once, outside the loop, and large enough to take the member in a single read.
    std::vector<char> buffer(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        void* f = PackFileOpen(path.c_str(), "rb");
        size_t got = PackFileRead(buffer.data(), 1, buffer.size(), f);
        PackFileClose(f);
        benchmark::DoNotOptimize(got);
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

// Members were added in capitals and are asked for in lower case, so finding them relies on a
// lookup that ignores case.
void BM_PackStoredMember(benchmark::State& state) { ReadWhole(state, std::string("stored\\") + std::to_string(state.range(0))); }
void BM_PackCompressedMember(benchmark::State& state) { ReadWhole(state, std::string("packed\\") + std::to_string(state.range(0))); }

void BM_PlainFile(benchmark::State& state)
{
    Prepare();
    std::string path = std::string("plain") + std::to_string(state.range(0));
    std::vector<char> buffer(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        FILE* f = std::fopen(path.c_str(), "rb");
        size_t got = std::fread(buffer.data(), 1, buffer.size(), f);
        std::fclose(f);
        benchmark::DoNotOptimize(got);
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

}  // namespace

BENCHMARK(BM_PlainFile)->Arg(4 << 10)->Arg(64 << 10)->Arg(1 << 20);
BENCHMARK(BM_PackStoredMember)->Arg(4 << 10)->Arg(64 << 10)->Arg(1 << 20);
BENCHMARK(BM_PackCompressedMember)->Arg(4 << 10)->Arg(64 << 10)->Arg(1 << 20);
