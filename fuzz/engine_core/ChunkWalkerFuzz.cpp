// Walks untrusted bytes as nested chunks: headers read, complex bodies entered,
// other bodies skipped; then searches them for a chunk type.
#include <cstddef>
#include <cstdint>

#include "FuzzEngine.h"

namespace {

// Walks `length` bytes of chunks; false when a header or skip fails.
bool Walk(RwStream *stream, RwUInt32 length, int depth)
{
    while (length >= rwCHUNKHEADERSIZE) {
        RwChunkHeaderInfo info;
        if (!RwStreamReadChunkHeaderInfo(stream, &info)) return false;
        length -= rwCHUNKHEADERSIZE;
        if (info.length > length) return false;
        if (info.isComplex && depth < 16) {
            if (!Walk(stream, info.length, depth + 1)) return false;
        } else if (!RwStreamSkip(stream, info.length)) {
            return false;
        }
        length -= info.length;
    }
    return length == 0 || RwStreamSkip(stream, length) != nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzzengine::Start();
    if (size > 1 << 20) return 0;
    RwMemory mem{const_cast<RwUInt8 *>(data), (RwUInt32)size};
    RwStream *stream = RwStreamOpen(rwSTREAMMEMORY, rwSTREAMREAD, &mem);
    Walk(stream, (RwUInt32)size, 0);
    RwStreamClose(stream, nullptr);

    stream = RwStreamOpen(rwSTREAMMEMORY, rwSTREAMREAD, &mem);
    RwUInt32 length = 0;
    while (RwStreamFindChunk(stream, rwID_STRUCT, &length, nullptr))
        if (!RwStreamSkip(stream, length)) break;
    RwStreamClose(stream, nullptr);
    RwError error;
    RwErrorGet(&error);
    return 0;
}
