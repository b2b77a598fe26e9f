// Decompresses arbitrary bytes into a datagram-sized output, and checks that
// whatever compresses round-trips.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "Network/LzssCompressor.h"
#include "Network/RunMatchCompressor.h"
#include "Network/SplayTreeCompressor.h"

using namespace netkit;

#if defined(FUZZ_LZSS)
using Kind = LzssCompressor;
#elif defined(FUZZ_RUNMATCH)
using Kind = RunMatchCompressor;
#else
using Kind = SplayTreeCompressor;
#endif

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // One instance serves all inputs, so each call also runs on a compressor that has been used
    // before.
    static Kind compressor;
    const uint32_t ulSize = static_cast<uint32_t>(size);
    std::vector<uint8_t> out(4097);
    const uint32_t n = compressor.Decompress(data, ulSize, out.data(), static_cast<uint32_t>(out.size()));
    // FAILED is an acceptable answer to arbitrary bytes; any other result must fit the 4097-byte
    // output.
    if (n != Compressor::FAILED && n > out.size()) __builtin_trap();

    if (size <= 4097) {
        // At 33 bytes per input byte plus 64, 100 bytes get 3364, so running out of room should be
        // no reason to fail. The spare byte in back lets an output one byte too long show up as a
        // wrong length.
        std::vector<uint8_t> packed(size * 33 + 64), back(size + 1);
        const uint32_t p = compressor.Compress(data, ulSize, packed.data(), static_cast<uint32_t>(packed.size()));
        if (p == Compressor::FAILED) __builtin_trap();
        const uint32_t u = compressor.Decompress(packed.data(), p, back.data(), static_cast<uint32_t>(back.size()));
        if (u != ulSize || std::memcmp(back.data(), data, size) != 0) __builtin_trap();
    }
    return 0;
}
