/*
 * Turns 4-bit ADPCM codes behind an APC header back into 16-bit little-endian PCM, a whole buffer
 * at once or block by block. Both ways read the header, let StartStream fill an AdpcmStream from
 * it and run DecodeFrames, which works on local Channel copies and stores them back at the end.
 * The stream carries predictors, indexes and a half-used byte from call to call, so it must be
 * initialised before the first block; the caller may then point pData and dataSize at new codes
 * between blocks.
 */
#include "ApcCore.h"
#include "adpcm/ApcCodec.h"

namespace {

struct Channel {
    int32_t predictor;
    int32_t index;
    int32_t step;

    // The predictor runs unclamped in 32 bits (wrapping, as the format expects of
    // data it did not encode itself); the sample is its low 16 bits.
    void Decode(unsigned code, uint8_t*& out)
    {
        // Unsigned addition wraps where signed overflow would be undefined. The step used here was
        // chosen by the previous code; index and step then move on for the next one.
        predictor = int32_t(uint32_t(predictor) + uint32_t(apc::Reconstruct(code, step)));
        index = apc::NextIndex(index, code);
        step = apc::kStepTable[index];
        *out++ = uint8_t(predictor);
        *out++ = uint8_t(uint32_t(predictor) >> 8);
    }
};

// Decodes up to n frames while codes last; returns the frames decoded.
uint32_t DecodeFrames(AdpcmStream& s, uint8_t*& out, uint32_t n)
{
    // Steps always follow from the stored indexes.
    Channel left{s.predictorL, s.indexL, apc::kStepTable[s.indexL]};
    Channel right{s.predictorR, s.indexR, apc::kStepTable[s.indexR]};
    uint32_t done = 0;
    if (s.fStereo) {
        // A stereo frame is one byte, left code in the high nibble, so dataSize is also the number
        // of frames available.
        const uint32_t frames = n < s.dataSize ? n : s.dataSize;
        const uint8_t* in = s.pData;
        for (; done < frames; ++done) {
            const unsigned byte = *in++;
            left.Decode(byte >> 4, out);
            right.Decode(byte & 15, out);
        }
        s.pData = in;
        s.dataSize -= frames;
    } else {
        for (; done < n; ++done) {
            // A nibble left over from an earlier byte goes first and needs no new data, so a mono
            // block can end between two codes: one frame from byte 0x3A decodes 3, and the next
            // call starts with 10.
            if (s.fHalfByte) {
                left.Decode(s.savedByte & 15, out);
                s.fHalfByte = 0;
            } else {
                if (s.dataSize == 0) break;
                s.savedByte = *s.pData++;
                --s.dataSize;
                left.Decode(s.savedByte >> 4, out);
                s.fHalfByte = 1;
            }
        }
    }
    s.predictorL = left.predictor;
    s.indexL = left.index;
    s.stepL = left.step;
    s.predictorR = right.predictor;
    s.indexR = right.index;
    s.stepR = right.step;
    return done;
}

void StartStream(AdpcmStream& s, const apc::Header& h, const uint8_t* codes, uint32_t codeBytes)
{
    s = AdpcmStream{};
    s.fStereo = (h.flags & apc::kFlagStereo) != 0;
    s.pData = codes;
    s.dataSize = codeBytes;
    s.frequency = h.frequency;
    s.nbSamples = h.samples;
    s.nbSamplesRemain = h.samples;
    s.predictorL = h.predictorL;
    s.predictorR = h.predictorR;
    s.stepL = s.stepR = apc::kStepTable[0];
}

}  // namespace

int Adpcm_Decode(const void* adpcmBuf, uint32_t adpcmSize, void* pcmBuf, uint32_t pcmSize)
{
    if (!apc::IsInitialised()) return ADPCM_ERR_NOT_INIT;
    if (!adpcmBuf) return ADPCM_ERR_ADPCMBUF_NULL;
    if (!pcmBuf) return ADPCM_ERR_PCMBUF_NULL;
    if (adpcmSize < ADPCM_HEADER_SIZE) return ADPCM_ERR_ADPCM_TOO_SHORT;
    const auto* bytes = static_cast<const uint8_t*>(adpcmBuf);
    apc::Header h;
    if (int err = apc::ReadHeader(bytes, h)) return err;

    const bool stereo = h.flags & apc::kFlagStereo;
    // Mono packs two samples to a byte, rounded up: 3 samples need 2 bytes. The 64-bit sums cannot
    // overflow on a huge sample count from the header.
    const uint64_t codeBytes = stereo ? uint64_t(h.samples) : (uint64_t(h.samples) + 1) / 2;
    if (codeBytes > adpcmSize - ADPCM_HEADER_SIZE) return ADPCM_ERR_ADPCM_TOO_SHORT;
    if (uint64_t(h.samples) * (stereo ? 4 : 2) > pcmSize) return ADPCM_ERR_PCM_TOO_SHORT;

    AdpcmStream s;
    StartStream(s, h, bytes + ADPCM_HEADER_SIZE, adpcmSize - ADPCM_HEADER_SIZE);
    uint8_t* out = static_cast<uint8_t*>(pcmBuf);
    DecodeFrames(s, out, h.samples);
    return ADPCM_OK;
}

int Adpcm_InitDecodeStream(const void* adpcmBuf, uint32_t adpcmSize, AdpcmStream* stream)
{
    if (!apc::IsInitialised()) return ADPCM_ERR_NOT_INIT;
    if (!adpcmBuf) return ADPCM_ERR_ADPCMBUF_NULL;
    if (!stream) return ADPCM_ERR_STREAM_NULL;
    if (adpcmSize < ADPCM_HEADER_SIZE) return ADPCM_ERR_ADPCM_TOO_SHORT;
    const auto* bytes = static_cast<const uint8_t*>(adpcmBuf);
    apc::Header h;
    if (int err = apc::ReadHeader(bytes, h)) return err;
    StartStream(*stream, h, bytes + ADPCM_HEADER_SIZE, adpcmSize - ADPCM_HEADER_SIZE);
    return ADPCM_OK;
}

int Adpcm_DecodeStream(void** ppPcm, AdpcmStream* stream, uint32_t nbFrames,
                       uint32_t* nbFramesMissing)
{
    if (!apc::IsInitialised()) return ADPCM_ERR_NOT_INIT;
    if (!ppPcm || !*ppPcm) return ADPCM_ERR_PCMBUF_NULL;
    if (!stream) return ADPCM_ERR_ADPCMBUF_NULL;
    // The header's frame count caps the output, so a padding nibble is not decoded as a sample.
    // Running out of codes is no error: the shortfall goes to nbFramesMissing and *ppPcm moves
    // past what was written.
    const uint32_t n = nbFrames < stream->nbSamplesRemain ? nbFrames : stream->nbSamplesRemain;
    uint8_t* out = static_cast<uint8_t*>(*ppPcm);
    const uint32_t done = n ? DecodeFrames(*stream, out, n) : 0;
    stream->nbSamplesRemain -= done;
    if (nbFramesMissing) *nbFramesMissing = nbFrames - done;
    *ppPcm = out;
    return ADPCM_OK;
}
