// The refill of one stream chunk (the notification worker's whole job each
// 31 ms): from PCM in memory, and from an APC file decoded as it is read,
// beside a plain memcpy of the same bytes.
#include "adpcm/ApcCodec.h"
#include "dsound/DSoundLoopback.h"
#include "sound/SoundManager.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr uint32_t kRate = 22050;
// 88200 frames of four bytes, 352800 bytes in all.
constexpr uint32_t kFrames = kRate * 4;  // four seconds of stereo music
// 2760 bytes are 690 frames, about 31.3 ms at this rate.
constexpr uint32_t kChunkBytes = 2760;   // a chunk of 22050 Hz 16-bit stereo

std::vector<int16_t> Music()
{
    std::vector<int16_t> pcm(kFrames * 2);
    for (uint32_t i = 0; i < kFrames; ++i) {
        const double t = double(i) / kRate;
        // The two partials peak at 12000 together, well inside 16 bits; left and right samples
        // alternate.
        pcm[2 * i] = int16_t(9000 * std::sin(2 * M_PI * 220 * t) + 3000 * std::sin(2 * M_PI * 1375 * t));
        pcm[2 * i + 1] = int16_t(8000 * std::sin(2 * M_PI * 330 * t + 0.5));
    }
    return pcm;
}

// Stream callbacks over plain PCM; the read position lives here between refills.
struct PcmSource {
    std::vector<uint8_t> bytes;
    size_t at = 0;
    static int Info(const char*, uint32_t* bytes, uint32_t* frequency, uint32_t* bits, uint32_t* channels, void* u)
    {
        auto* s = static_cast<PcmSource*>(u);
        s->at = 0;
        *bytes = uint32_t(s->bytes.size());
        *frequency = kRate;
        *bits = 16;
        *channels = 2;
        return 1;
    }
    static int Read(void* destination, uint32_t bytes, void* u)
    {
        auto* s = static_cast<PcmSource*>(u);
        // A request that crosses the end copies nothing and fails. The music is 127 whole chunks
        // and 2280 bytes, so a looping reader has to take the remainder and then seek back to the
        // start.
        if (s->at + bytes > s->bytes.size()) return 0;
        std::memcpy(destination, s->bytes.data() + s->at, bytes);
        s->at += bytes;
        return 1;
    }
    static int32_t Seek(int32_t offset, uint32_t origin, void* u)
    {
        auto* s = static_cast<PcmSource*>(u);
        // Only a seek from the start moves the position; with another origin the call just reports
        // it.
        if (origin == SOUND_SEEK_SET) s->at = size_t(offset);
        return int32_t(s->at);
    }
    static int Close(void*) { return 1; }
};

// The same callbacks over an encoded buffer. The decoder state is kept between reads, so each
// refill continues where the last one stopped.
struct ApcSource {
    std::vector<uint8_t> apc;
    AdpcmStream stream{};
    static int Info(const char*, uint32_t* bytes, uint32_t* frequency, uint32_t* bits, uint32_t* channels, void* u)
    {
        auto* a = static_cast<ApcSource*>(u);
        int stereo = 0;
        // The size reported is that of the decoded PCM, taken from the header, not the size of the
        // APC data.
        Adpcm_GetPcmSize(a->apc.data(), bytes, frequency, &stereo);
        *bits = 16;
        *channels = stereo ? 2 : 1;
        // The codec returns 0 for success while the callbacks return 1, hence the comparison.
        return Adpcm_InitDecodeStream(a->apc.data(), uint32_t(a->apc.size()), &a->stream) == ADPCM_OK;
    }
    static int Read(void* destination, uint32_t bytes, void* u)
    {
        auto* a = static_cast<ApcSource*>(u);
        uint32_t missing = 0;
        void* out = destination;
        // Requests are in bytes and the decoder counts frames: 2760 / 4 = 690 stereo frames. The
        // decoder advances the pointer it is given, so it gets a local copy, and a single missing
        // frame fails the read.
        return Adpcm_DecodeStream(&out, &a->stream, bytes / 4, &missing) == ADPCM_OK && missing == 0;
    }
    static int32_t Seek(int32_t, uint32_t origin, void* u)
    {
        auto* a = static_cast<ApcSource*>(u);
        // Predictor and step depend on all the codes before them, so rewinding means starting the
        // decoder again from the header; the offset plays no part.
        if (origin == SOUND_SEEK_SET) Adpcm_InitDecodeStream(a->apc.data(), uint32_t(a->apc.size()), &a->stream);
        return 0;
    }
    static int Close(void*) { return 1; }
};

// A looping stream on a manager whose notifications nobody drives: the
// benchmark calls the refill itself, chunk after chunk round the buffer.
template <typename Source>
void RefillChunks(benchmark::State& state, Source& source)
{
    setenv("ALSOFT_DRIVERS", "null", 0);
    DSoundLoopbackOptions options;
    DSoundUseLoopback(&options);
    {
        // The inner scope destroys the manager before the loopback is deselected below.
        SoundManager sm;
        sm.Init(SOUND_VERSION, false);
        sm.Open(reinterpret_cast<HWND>(uintptr_t(1)), sm.GetDeviceInfo(0), SOUND_OPEN_2D | SOUND_OPEN_NO_WORKER);
        SoundStream* stream = nullptr;
        // The chunk size is checked as well because the throughput below is counted in
        // kChunkBytes.
        if (!sm.OpenStream("music", SOUND_STREAM_LOOP, &stream, Source::Info, Source::Read, Source::Seek,
                           Source::Close, &source) ||
            stream->chunkBytes != int32_t(kChunkBytes)) {
            state.SkipWithError("the stream did not open");
        } else {
            int32_t chunk = 0;
            for (auto _ : state) {
                // The refill is told the offset of a chunk's last byte: 2759 for chunk 0, 5519 for
                // chunk 1. After the last chunk the count wraps to 0, as a play cursor would.
                StreamRefillNotify(&sm, stream->buffer, (chunk + 1) * stream->chunkBytes - 1);
                chunk = (chunk + 1) % stream->chunkCount;
            }
            state.SetBytesProcessed(int64_t(state.iterations()) * kChunkBytes);
            sm.CloseStream(stream);
        }
        sm.Close();
    }
    DSoundUseLoopback(nullptr);
}

void BM_RefillPcmChunk(benchmark::State& state)
{
    PcmSource source;
    const std::vector<int16_t> pcm = Music();
    source.bytes.resize(pcm.size() * 2);
    std::memcpy(source.bytes.data(), pcm.data(), source.bytes.size());
    RefillChunks(state, source);
}
BENCHMARK(BM_RefillPcmChunk);

void BM_RefillApcChunk(benchmark::State& state)
{
    // Has to come first: the other codec calls refuse to run before it.
    Adpcm_Init(ADPCM_VERSION);
    ApcSource source;
    const std::vector<int16_t> pcm = Music();
    uint32_t bytes = 0;
    // 352800 bytes of PCM give 352800 / 4 + 33 = 88233, and the encoder accepts exactly this size.
    Adpcm_GetAdpcmSize(uint32_t(pcm.size() * 2), &bytes, 1);
    source.apc.resize(bytes);
    Adpcm_Encode(pcm.data(), uint32_t(pcm.size() * 2), source.apc.data(), bytes, kRate, 1);
    RefillChunks(state, source);
}
BENCHMARK(BM_RefillApcChunk);

void BM_MemcpyChunk(benchmark::State& state)
{
    std::vector<uint8_t> from(kChunkBytes, 7), to(kChunkBytes);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), kChunkBytes);
        // Together with the clobber this makes the copied bytes count as used, so the compiler
        // cannot drop the memcpy.
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kChunkBytes);
}
BENCHMARK(BM_MemcpyChunk);

}  // namespace
