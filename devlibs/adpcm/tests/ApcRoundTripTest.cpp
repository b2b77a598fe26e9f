/*
 * Encodes test signals, decodes them again and checks both the exact bytes and the sound quality.
 * The parameterised test takes a tone made by sox through the whole-buffer and the streaming calls
 * and demands identical results from both. The smaller tests cover the edges: full-scale input, an
 * odd mono count, a request beyond the end and a block that runs out of codes.
 */
#include "ApcTestSignals.h"
#include "adpcm/ApcCodec.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// 4-bit IMA ADPCM keeps a clean two-tone signal well above this.
constexpr double kSnrFloorDb = 25.0;

// The parameter is the sample rate and the channel count.
class ApcRoundTrip : public ::testing::TestWithParam<std::pair<uint32_t, int>> {
protected:
    void SetUp() override { ASSERT_EQ(Adpcm_Init(ADPCM_VERSION), ADPCM_OK); }
};

// The 0xEE fill marks bytes the encoder does not write. The stream encoder's buffer below gets the
// same fill, so that the unused last byte compares equal too. A function returning a value can use
// EXPECT but not ASSERT.
std::vector<uint8_t> Encode(const apctest::Pcm& pcm)
{
    const uint32_t pcmBytes = uint32_t(pcm.samples.size() * 2);
    uint32_t size = 0;
    EXPECT_EQ(Adpcm_GetAdpcmSize(pcmBytes, &size, pcm.channels == 2), ADPCM_OK);
    std::vector<uint8_t> apc(size, 0xEE);
    EXPECT_EQ(Adpcm_Encode(pcm.samples.data(), pcmBytes, apc.data(), size, pcm.rate, pcm.channels == 2),
              ADPCM_OK);
    return apc;
}

TEST_P(ApcRoundTrip, SoxToneSurvivesWholeAndStreamed)
{
    const auto [rate, channels] = GetParam();
    const apctest::Pcm pcm = apctest::SoxTone(rate, channels, 0.5);
    // When sox is absent or fails, SoxTone returns an empty Pcm with rate 0, and the test stops
    // here.
    ASSERT_EQ(pcm.rate, rate) << "sox did not make the fixture";
    ASSERT_EQ(pcm.channels, channels);
    const uint32_t frames = uint32_t(pcm.samples.size() / channels);
    const uint32_t pcmBytes = uint32_t(pcm.samples.size() * 2);

    const std::vector<uint8_t> apc = Encode(pcm);
    // The exact header: tag, version, frames, rate, first samples, stereo flag.
    uint8_t expect[32] = {'Q', 'U', 'R', 'O', '_', 'A', 'P', 'C', '1', '.', '2', '0'};
    auto put = [&](int at, uint32_t v) {
        for (int i = 0; i < 4; ++i) expect[at + i] = uint8_t(v >> (8 * i));
    };
    put(12, frames);
    put(16, rate);
    put(20, uint32_t(int32_t(pcm.samples[0])));
    put(24, channels == 2 ? uint32_t(int32_t(pcm.samples[1])) : 0);
    put(28, channels == 2 ? 1 : 0);
    EXPECT_EQ(std::memcmp(apc.data(), expect, 32), 0);
    // Bytes really filled, which can be one less than the buffer: 11025 mono frames take 32 +
    // 5513.
    const size_t used = 32 + (channels == 2 ? frames : (frames + 1) / 2);
    ASSERT_LE(used, apc.size());

    uint32_t size = 0, freq = 0;
    int stereo = -1;
    ASSERT_EQ(Adpcm_GetPcmSize(apc.data(), &size, &freq, &stereo), ADPCM_OK);
    EXPECT_EQ(size, pcmBytes);
    EXPECT_EQ(freq, rate);
    EXPECT_EQ(stereo, channels == 2);

    std::vector<int16_t> whole(pcm.samples.size());
    // Passing used instead of the buffer size shows that the decoder does not need the spare byte.
    ASSERT_EQ(Adpcm_Decode(apc.data(), uint32_t(used), whole.data(), pcmBytes), ADPCM_OK);
    EXPECT_GE(apctest::SnrDb(pcm.samples.data(), whole.data(), whole.size()), kSnrFloorDb);

    // The game's way: header first, then blocks of codes of odd sizes.
    AdpcmStream stream;
    // With just the header given, the stream starts with no codes; the loop supplies them.
    ASSERT_EQ(Adpcm_InitDecodeStream(apc.data(), 32, &stream), ADPCM_OK);
    std::vector<int16_t> streamed(pcm.samples.size());
    void* out = streamed.data();
    const uint8_t* codes = apc.data() + 32;
    const uint8_t* end = apc.data() + used;
    // Blocks of 1, 4, 13, 40... frames make mono calls start and stop in the middle of a byte.
    for (uint32_t block = 1; stream.nbSamplesRemain > 0; block = block * 3 + 1) {
        const uint32_t want = block;  // frames
        const uint32_t bytes = channels == 2 ? want : (want + 1) / 2;
        stream.pData = codes;
        stream.dataSize = uint32_t(std::min<ptrdiff_t>(bytes, end - codes));
        uint32_t missing = 0;
        ASSERT_EQ(Adpcm_DecodeStream(&out, &stream, want, &missing), ADPCM_OK);
        // Mono rounding can offer a byte too many. The third block offers 7 bytes for 13 frames,
        // but one nibble was still saved, so 6 are used; continuing from pData offers the seventh
        // again.
        codes = stream.pData;
        // Before the end each block must be filled completely. This also ends the loop if the
        // codes run out early; the last block may ask for more frames than are left.
        if (stream.nbSamplesRemain > 0) {
            ASSERT_EQ(missing, 0u);
        }
    }
    EXPECT_EQ(static_cast<int16_t*>(out), streamed.data() + streamed.size());
    EXPECT_EQ(streamed, whole);

    // The stream encoder writes the same bytes as the whole-buffer one.
    std::vector<uint8_t> apc2(apc.size(), 0xEE);
    AdpcmEncStream enc;
    ASSERT_EQ(Adpcm_InitEncodeStream(&enc, pcm.samples.data(), pcmBytes, apc2.data(), rate, channels == 2),
              ADPCM_OK);
    ASSERT_EQ(Adpcm_EncodeStream(&enc, pcm.samples.data()), ADPCM_OK);
    // The write position ends behind the last code byte, not at the end of the buffer.
    EXPECT_EQ(enc.pWrite, apc2.data() + used);
    EXPECT_EQ(apc2, apc);
}

INSTANTIATE_TEST_SUITE_P(MonoStereo, ApcRoundTrip,
                         ::testing::Values(std::pair<uint32_t, int>{22050, 1},
                                           std::pair<uint32_t, int>{44100, 1},
                                           std::pair<uint32_t, int>{22050, 2},
                                           std::pair<uint32_t, int>{44100, 2}));

TEST(ApcCodec, FullScaleSquareNeverWraps)
{
    ASSERT_EQ(Adpcm_Init(ADPCM_VERSION), ADPCM_OK);
    apctest::Pcm pcm{22050, 1, {}};
    // The signal jumps between the two extremes every 50 samples, which drives the predictor
    // against the 16-bit limits.
    for (int i = 0; i < 4000; ++i) pcm.samples.push_back((i / 50) % 2 ? 32767 : -32768);
    const std::vector<uint8_t> apc = Encode(pcm);
    std::vector<int16_t> out(pcm.samples.size());
    ASSERT_EQ(Adpcm_Decode(apc.data(), uint32_t(apc.size()), out.data(), uint32_t(out.size() * 2)), ADPCM_OK);
    // A wrap would flip a full-scale sample to the other rail.
    for (size_t i = 0; i < out.size(); ++i)
        if (i % 50 > 10) {
            // The first 11 samples after each jump are skipped while the step size grows. After
            // that, a positive product means input and output have the same sign.
            ASSERT_GT(out[i] * pcm.samples[i], 0) << "sample " << i;
        }
}

TEST(ApcCodec, OddMonoEndsWithPaddedNibble)
{
    ASSERT_EQ(Adpcm_Init(ADPCM_VERSION), ADPCM_OK);
    const int16_t pcm[3] = {1000, 3000, -2000};
    uint32_t size = 0;
    ASSERT_EQ(Adpcm_GetAdpcmSize(6, &size, 0), ADPCM_OK);
    EXPECT_EQ(size, 34u);
    std::vector<uint8_t> apc(size + 4, 0xFF);
    ASSERT_EQ(Adpcm_Encode(pcm, 6, apc.data(), size, 8000, 0), ADPCM_OK);
    // The third code sits in the high nibble of byte 33, and the low nibble must be zero although
    // the buffer was filled with 0xFF.
    EXPECT_EQ(apc[33] & 0x0F, 0);
    EXPECT_EQ(apc[34], 0xFF);  // nothing past 32 + 2 bytes
}

TEST(ApcCodec, StreamReportsMissingFramesAtTheEnd)
{
    ASSERT_EQ(Adpcm_Init(ADPCM_VERSION), ADPCM_OK);
    std::vector<int16_t> pcm(40);
    for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = int16_t(i * 500);
    std::vector<uint8_t> apc(40 * 2 / 4 + 33);
    ASSERT_EQ(Adpcm_Encode(pcm.data(), 80, apc.data(), uint32_t(apc.size()), 8000, 0), ADPCM_OK);

    AdpcmStream s;
    ASSERT_EQ(Adpcm_InitDecodeStream(apc.data(), uint32_t(apc.size()), &s), ADPCM_OK);
    // The fill value shows whether decoding writes past the 40 real samples.
    std::vector<int16_t> out(100, 0x5555);
    void* p = out.data();
    uint32_t missing = 0;
    ASSERT_EQ(Adpcm_DecodeStream(&p, &s, 100, &missing), ADPCM_OK);
    EXPECT_EQ(missing, 60u);
    EXPECT_EQ(s.nbSamplesRemain, 0u);
    EXPECT_EQ(static_cast<int16_t*>(p), out.data() + 40);
    EXPECT_EQ(out[40], 0x5555);
    // A finished stream still returns ADPCM_OK: the whole request is missing and the output
    // pointer stays put.
    ASSERT_EQ(Adpcm_DecodeStream(&p, &s, 100, &missing), ADPCM_OK);
    EXPECT_EQ(missing, 100u);
    EXPECT_EQ(static_cast<int16_t*>(p), out.data() + 40);

    // One frame at a time gives what one call gives, across half bytes.
    std::vector<int16_t> whole(40), single(40);
    ASSERT_EQ(Adpcm_Decode(apc.data(), uint32_t(apc.size()), whole.data(), 80), ADPCM_OK);
    ASSERT_EQ(Adpcm_InitDecodeStream(apc.data(), uint32_t(apc.size()), &s), ADPCM_OK);
    p = single.data();
    // Each second call has to take its code from the saved byte, without reading a new one.
    for (int i = 0; i < 40; ++i) ASSERT_EQ(Adpcm_DecodeStream(&p, &s, 1, &missing), ADPCM_OK);
    EXPECT_EQ(single, whole);
}

TEST(ApcCodec, StreamStopsWhereTheBlockEnds)
{
    ASSERT_EQ(Adpcm_Init(ADPCM_VERSION), ADPCM_OK);
    std::vector<int16_t> pcm(40, 100);  // 20 stereo frames
    std::vector<uint8_t> apc(20 * 4 / 4 + 33);
    ASSERT_EQ(Adpcm_Encode(pcm.data(), 80, apc.data(), uint32_t(apc.size()), 8000, 1), ADPCM_OK);
    AdpcmStream s;
    // The header announces 20 frames, but 3 code bytes hold 3 stereo frames. Of the 10 requested,
    // 7 are missing and 17 stay in the stream for a later block.
    ASSERT_EQ(Adpcm_InitDecodeStream(apc.data(), 32 + 3, &s), ADPCM_OK);  // 3 stereo frames given
    std::vector<int16_t> out(20 * 2);
    void* p = out.data();
    uint32_t missing = 0;
    ASSERT_EQ(Adpcm_DecodeStream(&p, &s, 10, &missing), ADPCM_OK);
    EXPECT_EQ(missing, 7u);
    EXPECT_EQ(s.nbSamplesRemain, 17u);
    EXPECT_EQ(static_cast<int16_t*>(p), out.data() + 6);
}

}  // namespace
