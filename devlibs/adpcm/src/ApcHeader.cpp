/*
 * Reads and writes the 32-byte APC header and answers the two size questions a caller has before
 * allocating: how large the APC data for some PCM must be, and how much PCM an APC header
 * announces. The encoder and decoder share ReadHeader and WriteHeader, so the field offsets in the
 * two must stay the same.
 */
#include "ApcCore.h"
#include "adpcm/ApcCodec.h"

#include <cstring>

namespace apc {

namespace {
constexpr char kTag[8] = {'Q', 'U', 'R', 'O', '_', 'A', 'P', 'C'};
constexpr char kVersion[4] = {'1', '.', '2', '0'};
}  // namespace

// Takes no length, so the caller must make sure 32 bytes are readable. The tag is compared before
// the version, and on either error the header struct is left unfilled.
int ReadHeader(const uint8_t* bytes, Header& header)
{
    if (std::memcmp(bytes, kTag, sizeof kTag) != 0) return ADPCM_ERR_NOT_APC;
    if (std::memcmp(bytes + 8, kVersion, sizeof kVersion) != 0) return ADPCM_ERR_APC_VERSION;
    header.samples = LoadU32(bytes + 12);
    header.frequency = LoadU32(bytes + 16);
    header.predictorL = int32_t(LoadU32(bytes + 20));
    header.predictorR = int32_t(LoadU32(bytes + 24));
    header.flags = LoadU32(bytes + 28);
    return ADPCM_OK;
}

void WriteHeader(uint8_t* bytes, const Header& header)
{
    std::memcpy(bytes, kTag, sizeof kTag);
    std::memcpy(bytes + 8, kVersion, sizeof kVersion);
    StoreU32(bytes + 12, header.samples);
    StoreU32(bytes + 16, header.frequency);
    StoreU32(bytes + 20, uint32_t(header.predictorL));
    StoreU32(bytes + 24, uint32_t(header.predictorR));
    StoreU32(bytes + 28, header.flags);
}

}  // namespace apc

// The 33 is the 32-byte header plus one byte for rounding. Three mono samples (6 bytes) need 2
// code bytes: 6 / 4 + 33 = 34, just enough. With an even mono count, or in stereo, the last byte
// stays unused.
int Adpcm_GetAdpcmSize(uint32_t pcmSize, uint32_t* adpcmSize, int fStereo)
{
    if (!apc::IsInitialised()) return ADPCM_ERR_NOT_INIT;
    if (pcmSize == 0) return ADPCM_ERR_PCMSIZE_ZERO;
    if (fStereo && pcmSize % 4 != 0) return ADPCM_ERR_PCMSIZE_ODD;
    if (!adpcmSize) return ADPCM_ERR_ADPCMSIZE_NULL;
    *adpcmSize = pcmSize / 4 + 33;
    return ADPCM_OK;
}

int Adpcm_GetPcmSize(const void* header, uint32_t* pcmSize, uint32_t* frequency, int* fStereo)
{
    if (!apc::IsInitialised()) return ADPCM_ERR_NOT_INIT;
    if (!header) return ADPCM_ERR_ADPCMBUF_NULL;
    if (!pcmSize) return ADPCM_ERR_PCMSIZE_NULL;
    if (!frequency) return ADPCM_ERR_FREQUENCY_NULL;
    if (!fStereo) return ADPCM_ERR_STEREO_NULL;
    apc::Header h;
    if (int err = apc::ReadHeader(static_cast<const uint8_t*>(header), h)) return err;
    const bool stereo = h.flags & apc::kFlagStereo;
    // A sample count whose PCM size does not fit the 32-bit answer cannot be a real file.
    const uint64_t bytes = uint64_t(h.samples) * (stereo ? 4 : 2);
    if (bytes > UINT32_MAX) return ADPCM_ERR_NOT_APC;
    *fStereo = stereo;
    *pcmSize = uint32_t(bytes);
    *frequency = h.frequency;
    return ADPCM_OK;
}
