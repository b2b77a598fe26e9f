// Untrusted APC data through the header reader, the whole decoder and the
// stream decoder fed in blocks, with the output buffers sized from the header.
#include "adpcm/ApcCodec.h"

#include <cstdint>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Adpcm_Init(ADPCM_VERSION);
    if (size < ADPCM_HEADER_SIZE || size > (1u << 20)) return 0;
    const uint32_t n = uint32_t(size);

    uint32_t pcmSize = 0, frequency = 0;
    int stereo = 0;
    if (Adpcm_GetPcmSize(data, &pcmSize, &frequency, &stereo) != ADPCM_OK) return 0;

    // Whole: with an output cut to what the input could ever fill, and one too small.
    const uint32_t cap = (n - ADPCM_HEADER_SIZE) * 4 + 4;
    std::vector<uint8_t> pcm(pcmSize < cap ? pcmSize : cap);
    Adpcm_Decode(data, n, pcm.data(), uint32_t(pcm.size()));
    Adpcm_Decode(data, n, pcm.data(), uint32_t(pcm.size() / 2));

    // Streamed: blocks of 7 code bytes asking for more frames than they hold.
    AdpcmStream stream;
    if (Adpcm_InitDecodeStream(data, ADPCM_HEADER_SIZE, &stream) != ADPCM_OK) __builtin_trap();
    std::vector<uint8_t> out(64 * 4);
    const uint8_t* codes = data + ADPCM_HEADER_SIZE;
    const uint8_t* end = data + size;
    while (stream.nbSamplesRemain > 0 && codes < end) {
        stream.pData = codes;
        stream.dataSize = uint32_t(end - codes < 7 ? end - codes : 7);
        void* p = out.data();
        uint32_t missing = 0;
        Adpcm_DecodeStream(&p, &stream, 64, &missing);
        if (static_cast<uint8_t*>(p) > out.data() + out.size()) __builtin_trap();
        codes = stream.pData;
    }
    return 0;
}
