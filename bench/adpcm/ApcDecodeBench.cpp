// APC decode throughput against a plain copy of the same 16-bit PCM: the ratio
// of the two samples-per-second figures is what streaming music costs.
#include "adpcm/ApcCodec.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

constexpr uint32_t kRate = 44100;

// The same sound in both forms: 16-bit samples, interleaved when stereo, and their encoding with
// its header in front.
struct Sound {
    std::vector<int16_t> pcm;
    std::vector<uint8_t> apc;
};

// Builds each sound on first use and keeps it for the whole program. The benchmarks call this
// before their timed loop, so encoding is never measured.
const Sound& TestSound(bool stereo)
{
    static Sound sounds[2];
    Sound& s = sounds[stereo];
    if (s.pcm.empty()) {
        Adpcm_Init(ADPCM_VERSION);
        const int channels = stereo ? 2 : 1;
        // The division gives the frame: in stereo, samples 0 and 1 are both frame 0, and the
        // second one's weaker tone is shifted by 2 radians so the channels differ. The peak stays
        // within 12000 + 6000 = 18000, which fits 16 bits.
        for (uint32_t i = 0; i < kRate * channels; ++i)  // one second
            s.pcm.push_back(int16_t(12000 * std::sin(i / channels * 0.0627) +
                                    6000 * std::sin(i / channels * 0.1781 + channels * (i % 2))));
        const uint32_t bytes = uint32_t(s.pcm.size() * 2);
        uint32_t size = 0;
        // The encoded size is asked for first, so that the buffer is large enough before encoding;
        // one second of stereo is 176400 bytes of PCM.
        Adpcm_GetAdpcmSize(bytes, &size, stereo);
        s.apc.resize(size);
        Adpcm_Encode(s.pcm.data(), bytes, s.apc.data(), size, kRate, stereo);
    }
    return s;
}

// Decodes the sound in 2048-byte blocks of codes, the way the game streams music.
void BM_ApcDecodeStream(benchmark::State& state)
{
    const Sound& s = TestSound(state.range(0) == 2);
    std::vector<int16_t> out(s.pcm.size());
    for (auto _ : state) {
        // A fresh stream for each iteration restarts decoding at the first code.
        AdpcmStream stream;
        Adpcm_InitDecodeStream(s.apc.data(), ADPCM_HEADER_SIZE, &stream);
        const uint8_t* codes = s.apc.data() + ADPCM_HEADER_SIZE;
        // A code takes 4 bits, so 2048 bytes hold 4096 samples: 4096 mono frames, or 2048 stereo
        // frames of two samples.
        const uint32_t framesPerBlock = stream.fStereo ? 2048 : 4096;
        void* p = out.data();
        while (stream.nbSamplesRemain > 0) {
            stream.pData = codes;
            stream.dataSize = 2048;
            uint32_t missing;
            Adpcm_DecodeStream(&p, &stream, framesPerBlock, &missing);
            codes += 2048;
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    // Items are single samples over all channels, 88200 per iteration in stereo, the same count as
    // in the copy, so the rates compare directly.
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(s.pcm.size()));
}
BENCHMARK(BM_ApcDecodeStream)->Arg(1)->Arg(2)->ArgName("channels");

// Decodes header and codes in a single call, without the cost of going block by block.
void BM_ApcDecodeWhole(benchmark::State& state)
{
    const Sound& s = TestSound(state.range(0) == 2);
    std::vector<int16_t> out(s.pcm.size());
    for (auto _ : state) {
        Adpcm_Decode(s.apc.data(), uint32_t(s.apc.size()), out.data(), uint32_t(out.size() * 2));
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(s.pcm.size()));
}
BENCHMARK(BM_ApcDecodeWhole)->Arg(1)->Arg(2)->ArgName("channels");

// The baseline: the same PCM already decoded, copied.
void BM_PcmCopy(benchmark::State& state)
{
    const Sound& s = TestSound(state.range(0) == 2);
    std::vector<int16_t> out(s.pcm.size());
    for (auto _ : state) {
        std::memcpy(out.data(), s.pcm.data(), s.pcm.size() * 2);
        // Without this and the clobber the compiler could drop a copy whose result is never read.
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(s.pcm.size()));
}
BENCHMARK(BM_PcmCopy)->Arg(1)->Arg(2)->ArgName("channels");

}  // namespace
