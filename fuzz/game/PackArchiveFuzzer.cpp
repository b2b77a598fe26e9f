// Feeds arbitrary bytes to the .BFZ reader as an archive file: the directory,
// every member it lists, and line reads and seeks over what opens.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <new>
#include <string>

#include "game/pack/TPackArchive.h"
#include "game/pack/TPackFile.h"

namespace {

// The archive reader takes a path: each input goes through one scratch file,
// removed when the fuzzer exits.
struct ScratchFile {
    std::string path = std::string("/tmp/kv_pack_fuzz_") + std::to_string(::getpid()) + ".bfz";
    ~ScratchFile() { std::remove(path.c_str()); }
};

const std::string& ArchivePath()
{
    static const ScratchFile file;
    return file.path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FILE* f = std::fopen(ArchivePath().c_str(), "wb");
    if (!f) return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);

    TPackArchive archive;
    if (!archive.Open(ArchivePath().c_str())) return 0;
    for (const auto& [key, entry] : archive.directory) {
        if (!archive.Fits(&entry)) continue;
        TPackFile member{};
        member.size = entry.size;
        std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[((entry.size >> 11) + 1) * size_t{2048}]);
        if (!buffer) continue;
        member.data = buffer.get();
        if (!archive.ReadEntry(&entry, member.data)) continue;

        char line[64];
        while (PackMemGets(line, sizeof line, &member)) {}
        PackMemSeek(&member, static_cast<long>(key & 0xFFFF) - 0x8000, static_cast<int>(key >> 16 & 3));
        uint8_t chunk[16];
        PackMemRead(chunk, sizeof chunk, &member);
        PackMemEof(&member);
    }
    return 0;
}
