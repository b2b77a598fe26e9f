// Untrusted bytes as a sample and as a music: loaded by the sound manager
// (as SONS\fuzz.apc from a memory file, and as SONS\fuzz.wav from the disk
// when that fails) and played, then read as MUSIQUES\fuzz.apc through the
// reading call-backs in the pieces and with the seeks a looping stream makes.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>

#include "SoundWorld.h"
#include "dsound/DSoundLoopback.h"
#include "game/pack/PackFileFunctions.h"
#include "presentation/sound/ApcReader.h"
#include "presentation/sound/TSoundManager.h"

namespace {

// The input as the only file the game's file functions can open.
struct MemoryFile {
    size_t position;
};
const uint8_t* gData = nullptr;
size_t gSize = 0;

bool IsInput(const char* name)
{
    return std::strcmp(name, "SONS\\fuzz.apc") == 0 || std::strcmp(name, "MUSIQUES\\fuzz.apc") == 0;
}

RwBool Exists(const char* name) { return IsInput(name); }
void* Open(const char* name, const char*) { return IsInput(name) ? new MemoryFile{0} : nullptr; }
int Close(void* handle)
{
    delete static_cast<MemoryFile*>(handle);
    return 0;
}
size_t Read(void* buffer, size_t size, size_t count, void* handle)
{
    auto* f = static_cast<MemoryFile*>(handle);
    if (size == 0) return 0;
    const size_t n = std::min(count, (gSize - std::min(f->position, gSize)) / size);
    std::memcpy(buffer, gData + f->position, n * size);
    f->position += n * size;
    return n;
}
size_t Write(const void*, size_t, size_t, void*) { return 0; }
char* Gets(char*, int, void*) { return nullptr; }
int Puts(const char*, void*) { return EOF; }
int Eof(void* handle) { return static_cast<MemoryFile*>(handle)->position >= gSize; }
int Seek(void* handle, long offset, int origin)
{
    auto* f = static_cast<MemoryFile*>(handle);
    const long base = origin == SEEK_SET ? 0 : origin == SEEK_CUR ? long(f->position) : long(gSize);
    if (offset < -base || base + offset > long(gSize)) return -1;
    f->position = size_t(base + offset);
    return 0;
}
int Flush(void*) { return 0; }
long Tell(void* handle) { return long(static_cast<MemoryFile*>(handle)->position); }

RwFileFunctions gMemoryFiles = {Exists, Open, Close, Read, Write, Gets, Puts, Eof, Seek, Flush, Tell};

struct Game {
    Game()
    {
        setenv("ALSOFT_DRIVERS", "null", 0);
        char dir[] = "/tmp/kv_sound_fuzz_XXXXXX";
        folder = ::mkdtemp(dir);
        std::filesystem::create_directories(folder + "/SONS");
        std::filesystem::current_path(folder);
        gFileInterface = &gMemoryFiles;
        DSoundLoopbackOptions options;
        DSoundUseLoopback(&options);
        sm = new TSoundManager;
        sm->InitSoundManager();
    }
    ~Game()
    {
        delete sm;
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    std::string folder;
    TSoundManager* sm;
};

// A looping stream's reads: chunks of 1380 bytes, with odd remainders at the
// loop point, then the seek back to the data start.
void ReadAsAStream(uint32_t pcmBytes, TApcReader& reader)
{
    const int32_t start = ReadWavSeek(0, 2, &reader);
    static const uint32_t kPieces[] = {1380, 662, 718, 2, 4096};
    std::vector<uint8_t> pcm(4096);
    uint32_t read = 0;
    for (int i = 0; i < 64; ++i) {
        uint32_t n = std::min(kPieces[i % 5], pcmBytes - read);
        if (n == 0) {
            if (ReadWavSeek(start, 1, &reader) < 0) return;
            read = 0;
            continue;
        }
        if (!ReadWavDatas::Adpcm_InitDecodeStream(pcm.data(), n, &reader)) return;
        read += n;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Game game;
    gData = data;
    gSize = size;
    FILE* f = std::fopen("SONS/fuzz.wav", "wb");
    if (!f) return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);

    TSoundManager& sm = *game.sm;
    if (sm.LoadSound("fuzz", 0)) {
        sm.Play2DSound("fuzz", "a", 0, 50);
        std::vector<float> mix(2 * 64);
        DSoundRenderLoopback(sm.soundManager->GetDirectSound(), mix.data(), 64);
        sm.ClearAll();
    }

    TApcReader reader;
    uint32_t pcmBytes = 0, frequency = 0, bits = 0, channels = 0;
    if (ReadWavInfo("MUSIQUES\\fuzz.apc", &pcmBytes, &frequency, &bits, &channels, &reader))
        ReadAsAStream(pcmBytes, reader);
    ReadWavDatas(&reader);
    return 0;
}
