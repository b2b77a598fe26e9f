/*
 * Compresses 16-bit PCM into an APC header followed by 4-bit codes, in one call or through an
 * AdpcmEncStream. StartStream writes the header and seeds each predictor with the first sample of
 * its channel; EncodeFrames then runs EncodeSample per sample and packs the codes. The stream
 * keeps the write position and frame count, so the init call must come before Adpcm_EncodeStream,
 * which encodes the whole remaining count in one go.
 */
#include "ApcCore.h"
#include "adpcm/ApcCodec.h"

namespace {

// Replacement codes for a code whose reconstruction would leave the 16-bit range,
// so that the decoder's unclamped predictor never has to wrap.
constexpr uint8_t kTooHigh[16] = {9, 0, 1, 2, 3, 4, 5, 6, 9, 10, 11, 12, 13, 14, 15, 15};
constexpr uint8_t kTooLow[16] = {1, 2, 3, 4, 5, 6, 7, 7, 1, 0, 9, 10, 11, 12, 13, 14};

struct ChannelRefs {
    int32_t& predictor;
    int32_t& index;
    int32_t& step;
    int32_t& diff;
    uint8_t& code;
};

// Quantises the distance from the predictor to the sample, then updates the predictor with the
// reconstructed value, not the true sample, so that encoder and decoder stay in step. On return
// the predictor is within 16 bits.
unsigned EncodeSample(int32_t sample, ChannelRefs ch)
{
    int32_t d = sample - ch.predictor;
    d = d < -32768 ? -32768 : (d > 32767 ? 32767 : d);
    ch.diff = d;

    const int32_t step = ch.step;
    unsigned c = 0;
    if (d < 0) {
        c = 8;
        d = -d;
    }
    // Bits 4, 2 and 1 stand for a whole, a half and a quarter step, and 8 is the sign. With step 7
    // and d = -10: 8 for the sign, 10 >= 7 adds 4 and leaves 3, 3 >= 3 adds 2 and leaves 0, giving
    // code 14.
    if (d >= step) {
        c |= 4;
        d -= step;
    }
    if (d >= step >> 1) {
        c |= 2;
        d -= step >> 1;
    }
    if (d >= step >> 2) c |= 1;

    int32_t p;
    for (;;) {
        p = ch.predictor + apc::Reconstruct(c, step);
        if (p < -32768)
            c = kTooLow[c];
        else if (p > 32767)
            c = kTooHigh[c];
        else
            break;
    }
    ch.predictor = p;
    ch.code = uint8_t(c);
    ch.index = apc::NextIndex(ch.index, c);
    ch.step = apc::kStepTable[ch.index];
    return c;
}

void FlushHalfByte(AdpcmEncStream& s)
{
    if (!s.fHalfByte) return;
    *s.pWrite++ = s.pendingByte;
    s.fHalfByte = 0;
}

// Encodes every frame still counted in the stream from pcm, then the pending nibble.
void EncodeFrames(AdpcmEncStream& s, const int16_t* pcm)
{
    // The refs point into the stream, so channel state needs no copying back. A second call finds
    // the count at zero and writes nothing.
    ChannelRefs left{s.predictorL, s.indexL, s.stepL, s.diffL, s.codeL};
    ChannelRefs right{s.predictorR, s.indexR, s.stepR, s.diffR, s.codeR};
    for (; s.nbSamplesRemain > 0; --s.nbSamplesRemain) {
        if (s.fStereo) {
            const unsigned l = EncodeSample(*pcm++, left);
            const unsigned r = EncodeSample(*pcm++, right);
            *s.pWrite++ = uint8_t(l << 4 | r);
        } else if (!s.fHalfByte) {
            s.pendingByte = uint8_t(EncodeSample(*pcm++, left) << 4);
            s.fHalfByte = 1;
        } else {
            *s.pWrite++ = uint8_t(s.pendingByte | EncodeSample(*pcm++, left));
            s.fHalfByte = 0;
        }
    }
    // An odd mono count leaves its last code in the high nibble; it goes out with a zero low
    // nibble.
    FlushHalfByte(s);
}

void StartStream(AdpcmEncStream& s, const int16_t* pcm, uint32_t pcmSize, uint8_t* out,
                 uint32_t frequency, bool stereo)
{
    apc::Header h{};
    h.samples = stereo ? pcmSize / 4 : pcmSize / 2;
    h.frequency = frequency;
    // A mono pcmSize of 1 holds no whole sample, so pcm[0] must not be read.
    if (h.samples > 0) {
        h.predictorL = pcm[0];
        h.predictorR = stereo ? pcm[1] : 0;
    }
    h.flags = stereo ? apc::kFlagStereo : 0;
    apc::WriteHeader(out, h);

    s = AdpcmEncStream{};
    s.fStereo = stereo;
    s.pWrite = out + ADPCM_HEADER_SIZE;
    s.frequency = frequency;
    s.nbSamplesRemain = h.samples;
    s.predictorL = h.predictorL;
    s.predictorR = h.predictorR;
    s.stepL = s.stepR = apc::kStepTable[0];
}

}  // namespace

int Adpcm_Encode(const int16_t* pcm, uint32_t pcmSize, void* adpcmBuf, uint32_t adpcmSize,
                 uint32_t frequency, int fStereo)
{
    if (!apc::IsInitialised()) return ADPCM_ERR_NOT_INIT;
    if (!pcm) return ADPCM_ERR_PCMDATA_NULL;
    if (pcmSize == 0) return ADPCM_ERR_PCMSIZE_ZERO;
    if (!adpcmBuf) return ADPCM_ERR_ADPCMBUF_NULL;
    // The size must match Adpcm_GetAdpcmSize exactly; a larger buffer is refused too. For 8 PCM
    // bytes that is 8 / 4 + 33 = 35.
    if (adpcmSize == 0 || adpcmSize != pcmSize / 4 + 33) return ADPCM_ERR_ADPCMSIZE_BAD;
    if (fStereo && pcmSize % 4 != 0) return ADPCM_ERR_PCMSIZE_ODD;
    AdpcmEncStream s;
    StartStream(s, pcm, pcmSize, static_cast<uint8_t*>(adpcmBuf), frequency, fStereo != 0);
    EncodeFrames(s, pcm);
    return ADPCM_OK;
}

int Adpcm_InitEncodeStream(AdpcmEncStream* stream, const int16_t* pcm, uint32_t pcmSize,
                           void* adpcmBuf, uint32_t frequency, int fStereo)
{
    if (!apc::IsInitialised()) return ADPCM_ERR_NOT_INIT;
    if (!stream) return ADPCM_ERR_STREAM_NULL;
    if (!pcm) return ADPCM_ERR_PCMDATA_NULL;
    if (pcmSize == 0) return ADPCM_ERR_PCMSIZE_ZERO;
    if (!adpcmBuf) return ADPCM_ERR_ADPCMBUF_NULL;
    if (fStereo && pcmSize % 4 != 0) return ADPCM_ERR_PCMSIZE_ODD;
    StartStream(*stream, pcm, pcmSize, static_cast<uint8_t*>(adpcmBuf), frequency, fStereo != 0);
    return ADPCM_OK;
}

int Adpcm_EncodeStream(AdpcmEncStream* stream, const int16_t* pcm)
{
    if (!apc::IsInitialised()) return ADPCM_ERR_NOT_INIT;
    if (!stream) return ADPCM_ERR_STREAM_NULL;
    if (!pcm) return ADPCM_ERR_PCMDATA_NULL;
    EncodeFrames(*stream, pcm);
    return ADPCM_OK;
}
