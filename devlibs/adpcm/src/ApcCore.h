#pragma once
// Shared pieces of the encoder and decoder: the IMA ADPCM tables and per-code
// arithmetic, the header layout and the library's initialised flag.
#include <cstdint>

namespace apc {

extern const int32_t kStepTable[89];
extern const int32_t kIndexTable[8];

bool IsInitialised();

// Signed difference the code stands for at this step (arithmetic shifts).
inline int32_t Reconstruct(unsigned code, int32_t step)
{
    int32_t delta = step >> 3;
    if (code & 4) delta += step;
    if (code & 2) delta += step >> 1;
    if (code & 1) delta += step >> 2;
    return (code & 8) ? -delta : delta;
}

inline int32_t NextIndex(int32_t index, unsigned code)
{
    index += kIndexTable[code & 7];
    return index < 0 ? 0 : (index > 88 ? 88 : index);
}

struct Header {
    uint32_t samples;  // per channel
    uint32_t frequency;
    int32_t predictorL, predictorR;
    uint32_t flags;
};
constexpr uint32_t kFlagStereo = 1;

// 0, ADPCM_ERR_NOT_APC or ADPCM_ERR_APC_VERSION.
int ReadHeader(const uint8_t* bytes, Header& header);
void WriteHeader(uint8_t* bytes, const Header& header);

inline uint32_t LoadU32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline void StoreU32(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

}  // namespace apc
