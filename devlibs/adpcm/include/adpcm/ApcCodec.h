#pragma once
// The APC codec: 16-bit PCM <-> 4-bit IMA ADPCM behind a 32-byte header, whole
// or as a stream. Every call returns 0 or one of the ADPCM_ERR_ codes below, and
// every call but Adpcm_Init refuses to run until Adpcm_Init(ADPCM_VERSION) has.
#include <cstddef>
#include <cstdint>

constexpr int ADPCM_VERSION = 180;
constexpr uint32_t ADPCM_HEADER_SIZE = 32;

enum AdpcmErrorCode : int {
    ADPCM_OK = 0,
    ADPCM_ERR_VERSION = 1,
    ADPCM_ERR_NOT_INIT = 2,
    ADPCM_ERR_PCMSIZE_ODD = 3,
    ADPCM_ERR_PCMSIZE_ZERO = 4,
    ADPCM_ERR_PCMSIZE_NULL = 5,
    ADPCM_ERR_PCMDATA_NULL = 6,
    ADPCM_ERR_FREQUENCY_NULL = 7,
    ADPCM_ERR_ADPCMSIZE_BAD = 8,
    ADPCM_ERR_ADPCMSIZE_NULL = 9,
    ADPCM_ERR_ADPCMBUF_NULL = 10,
    ADPCM_ERR_STEREO_NULL = 11,
    ADPCM_ERR_STREAM_NULL = 12,
    ADPCM_ERR_NOT_APC = 13,
    ADPCM_ERR_APC_VERSION = 14,
    ADPCM_ERR_UNKNOWN_CODE = 15,
    ADPCM_ERR_OUTSTR_NULL = 16,
    // The decoder's own checks of the buffers it is handed.
    ADPCM_ERR_PCMBUF_NULL = 17,
    ADPCM_ERR_ADPCM_TOO_SHORT = 18,
    ADPCM_ERR_PCM_TOO_SHORT = 19,
};
constexpr int ADPCM_LAST_ERROR = ADPCM_ERR_PCM_TOO_SHORT;

// Decoder state, owned by the caller. Between calls the caller may point pData
// at the next block of codes; dataSize says how many bytes are readable there.
struct AdpcmStream {
    int32_t fStereo;
    const uint8_t* pData;
    uint32_t dataSize;
    int32_t fHalfByte;         // the low nibble of savedByte is still to decode
    uint32_t frequency;
    uint32_t nbSamples;        // per channel
    uint32_t nbSamplesRemain;  // per channel
    int32_t predictorL, predictorR;
    int32_t indexL, indexR;
    int32_t stepL, stepR;
    uint8_t savedByte;
};

// Encoder state, owned by the caller.
struct AdpcmEncStream {
    int32_t fStereo;
    uint8_t* pWrite;
    int32_t fHalfByte;         // pendingByte holds a high nibble not yet written
    uint32_t frequency;
    uint32_t nbSamplesRemain;  // per channel
    int32_t diffL, diffR;      // last clamped differences
    int32_t predictorL, predictorR;
    int32_t indexL, indexR;
    int32_t stepL, stepR;
    uint8_t codeL, codeR;
    uint8_t pendingByte;
};

int Adpcm_Init(int version);

// Largest APC size of pcmSize bytes of PCM: pcmSize / 4 + 33.
int Adpcm_GetAdpcmSize(uint32_t pcmSize, uint32_t* adpcmSize, int fStereo);
// Encodes a whole buffer; adpcmSize must be exactly Adpcm_GetAdpcmSize's value.
int Adpcm_Encode(const int16_t* pcm, uint32_t pcmSize, void* adpcmBuf, uint32_t adpcmSize,
                 uint32_t frequency, int fStereo);
// Writes the header to adpcmBuf, which must hold Adpcm_GetAdpcmSize's bytes.
int Adpcm_InitEncodeStream(AdpcmEncStream* stream, const int16_t* pcm, uint32_t pcmSize,
                           void* adpcmBuf, uint32_t frequency, int fStereo);
int Adpcm_EncodeStream(AdpcmEncStream* stream, const int16_t* pcm);

// Reads a 32-byte header.
int Adpcm_GetPcmSize(const void* header, uint32_t* pcmSize, uint32_t* frequency, int* fStereo);
// Decodes a whole APC buffer of adpcmSize bytes into pcmSize bytes of PCM.
int Adpcm_Decode(const void* adpcmBuf, uint32_t adpcmSize, void* pcmBuf, uint32_t pcmSize);
// Starts a stream from an APC buffer of adpcmSize bytes (at least the header);
// the codes after the header, if any, are the first block.
int Adpcm_InitDecodeStream(const void* adpcmBuf, uint32_t adpcmSize, AdpcmStream* stream);
// Decodes up to nbFrames frames at *ppPcm (little-endian 16-bit) and advances it.
// Frames that could not be decoded, because the sound ended or the block ran
// out of codes, are reported in *nbFramesMissing.
int Adpcm_DecodeStream(void** ppPcm, AdpcmStream* stream, uint32_t nbFrames,
                       uint32_t* nbFramesMissing);

// Writes "Adpcm Error : <text>" into szOutStr, cut to outSize bytes.
int Adpcm_GetErrorString(int errorCode, char* szOutStr, size_t outSize);
