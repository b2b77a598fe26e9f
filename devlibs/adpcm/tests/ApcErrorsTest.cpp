/*
 * Checks the error results of the codec's public calls: before initialisation, for bad arguments
 * and damaged headers, and for the error text itself. The tests share one small valid APC buffer
 * from ValidApc and break it or misstate its size as needed. Because a successful Adpcm_Init is
 * never undone within a process, the uninitialised case runs in a child process, while the others
 * initialise first.
 */
#include "adpcm/ApcCodec.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

// Four mono samples give 32 header bytes, 2 code bytes and 1 spare byte, 35 in all. The cases
// below rely on these numbers: 34 bytes are enough to decode, 33 are not, and the PCM takes 8
// bytes.
std::vector<uint8_t> ValidApc()
{
    const int16_t pcm[4] = {10, 20, 30, 40};
    std::vector<uint8_t> apc(8 / 4 + 33);
    EXPECT_EQ(Adpcm_Encode(pcm, 8, apc.data(), uint32_t(apc.size()), 11025, 0), ADPCM_OK);
    return apc;
}

// Each call made in a fresh process, before Adpcm_Init has ever succeeded.
TEST(ApcErrors, NothingRunsBeforeInit)
{
    // The threadsafe style runs the test binary again for the child instead of just forking, so
    // the initialised flag starts out false there even if another test has already set it here.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Adpcm_Init(179) comes first to show that a refused version leaves the library uninitialised.
    // The streams can stay unset because the flag is checked before any argument is touched. One
    // wrong result ends the && chain and makes the child exit with 1.
    EXPECT_EXIT(
        {
            uint8_t buf[64] = {};
            int16_t pcm[4] = {};
            uint32_t size;
            int stereo;
            char text[64];
            AdpcmStream ds;
            AdpcmEncStream es;
            void* out = pcm;
            const bool ok = Adpcm_Init(179) == ADPCM_ERR_VERSION &&
                            Adpcm_GetAdpcmSize(8, &size, 0) == ADPCM_ERR_NOT_INIT &&
                            Adpcm_Encode(pcm, 8, buf, 35, 8000, 0) == ADPCM_ERR_NOT_INIT &&
                            Adpcm_InitEncodeStream(&es, pcm, 8, buf, 8000, 0) == ADPCM_ERR_NOT_INIT &&
                            Adpcm_EncodeStream(&es, pcm) == ADPCM_ERR_NOT_INIT &&
                            Adpcm_GetPcmSize(buf, &size, &size, &stereo) == ADPCM_ERR_NOT_INIT &&
                            Adpcm_Decode(buf, 64, pcm, 8) == ADPCM_ERR_NOT_INIT &&
                            Adpcm_InitDecodeStream(buf, 64, &ds) == ADPCM_ERR_NOT_INIT &&
                            Adpcm_DecodeStream(&out, &ds, 1, &size) == ADPCM_ERR_NOT_INIT &&
                            Adpcm_GetErrorString(0, text, sizeof text) == ADPCM_ERR_NOT_INIT;
            std::exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// Calls each entry point with one thing wrong at a time and compares the returned code. The last
// case is a decode with exactly sufficient sizes, which must succeed.
TEST(ApcErrors, EveryCodeHasItsCase)
{
    ASSERT_EQ(Adpcm_Init(ADPCM_VERSION), ADPCM_OK);
    std::vector<uint8_t> apc = ValidApc();
    std::vector<uint8_t> badTag = apc, badVersion = apc;
    // One changed byte at the very end of the tag, and below at the end of the version (1.20
    // becomes 1.21), shows that both fields are compared over their full length.
    badTag[7] = 'c';
    badVersion[11] = '1';
    int16_t pcm[8] = {};
    uint8_t out[64];
    uint32_t size;
    int stereo;
    char text[80];
    AdpcmStream ds;
    AdpcmEncStream es;
    void* nullOut = nullptr;

    // The other arguments of a case must pass the checks that run before the expected one. The odd
    // stereo encode, for example, passes 34 as the buffer size because 6 / 4 + 33 = 34; any other
    // value would return ADPCM_ERR_ADPCMSIZE_BAD first. Likewise a PCM size of 7 needs 34 APC
    // bytes to get as far as ADPCM_ERR_PCM_TOO_SHORT. The lambdas capture by reference, so they
    // use the locals above when the loop runs them.
    const struct {
        int code;
        std::function<int()> call;
    } cases[] = {
        {ADPCM_ERR_VERSION, [] { return Adpcm_Init(181); }},
        {ADPCM_ERR_PCMSIZE_ODD, [&] { return Adpcm_GetAdpcmSize(6, &size, 1); }},
        {ADPCM_ERR_PCMSIZE_ODD, [&] { return Adpcm_Encode(pcm, 6, out, 34, 8000, 1); }},
        {ADPCM_ERR_PCMSIZE_ODD, [&] { return Adpcm_InitEncodeStream(&es, pcm, 6, out, 8000, 1); }},
        {ADPCM_ERR_PCMSIZE_ZERO, [&] { return Adpcm_GetAdpcmSize(0, &size, 0); }},
        {ADPCM_ERR_PCMSIZE_ZERO, [&] { return Adpcm_Encode(pcm, 0, out, 33, 8000, 0); }},
        {ADPCM_ERR_PCMSIZE_ZERO, [&] { return Adpcm_InitEncodeStream(&es, pcm, 0, out, 8000, 0); }},
        {ADPCM_ERR_PCMSIZE_NULL, [&] { return Adpcm_GetPcmSize(apc.data(), nullptr, &size, &stereo); }},
        {ADPCM_ERR_PCMDATA_NULL, [&] { return Adpcm_Encode(nullptr, 8, out, 35, 8000, 0); }},
        {ADPCM_ERR_PCMDATA_NULL, [&] { return Adpcm_InitEncodeStream(&es, nullptr, 8, out, 8000, 0); }},
        {ADPCM_ERR_PCMDATA_NULL, [&] { return Adpcm_EncodeStream(&es, nullptr); }},
        {ADPCM_ERR_FREQUENCY_NULL, [&] { return Adpcm_GetPcmSize(apc.data(), &size, nullptr, &stereo); }},
        {ADPCM_ERR_ADPCMSIZE_BAD, [&] { return Adpcm_Encode(pcm, 8, out, 0, 8000, 0); }},
        {ADPCM_ERR_ADPCMSIZE_BAD, [&] { return Adpcm_Encode(pcm, 8, out, 36, 8000, 0); }},
        {ADPCM_ERR_ADPCMSIZE_NULL, [&] { return Adpcm_GetAdpcmSize(8, nullptr, 0); }},
        {ADPCM_ERR_ADPCMBUF_NULL, [&] { return Adpcm_Encode(pcm, 8, nullptr, 35, 8000, 0); }},
        {ADPCM_ERR_ADPCMBUF_NULL, [&] { return Adpcm_InitEncodeStream(&es, pcm, 8, nullptr, 8000, 0); }},
        {ADPCM_ERR_ADPCMBUF_NULL, [&] { return Adpcm_GetPcmSize(nullptr, &size, &size, &stereo); }},
        {ADPCM_ERR_ADPCMBUF_NULL, [&] { return Adpcm_Decode(nullptr, 35, pcm, 16); }},
        {ADPCM_ERR_ADPCMBUF_NULL, [&] { return Adpcm_InitDecodeStream(nullptr, 35, &ds); }},
        {ADPCM_ERR_ADPCMBUF_NULL, [&] { void* p = pcm; return Adpcm_DecodeStream(&p, nullptr, 1, &size); }},
        {ADPCM_ERR_STEREO_NULL, [&] { return Adpcm_GetPcmSize(apc.data(), &size, &size, nullptr); }},
        {ADPCM_ERR_STREAM_NULL, [&] { return Adpcm_InitEncodeStream(nullptr, pcm, 8, out, 8000, 0); }},
        {ADPCM_ERR_STREAM_NULL, [&] { return Adpcm_EncodeStream(nullptr, pcm); }},
        {ADPCM_ERR_STREAM_NULL, [&] { return Adpcm_InitDecodeStream(apc.data(), 35, nullptr); }},
        {ADPCM_ERR_NOT_APC, [&] { return Adpcm_GetPcmSize(badTag.data(), &size, &size, &stereo); }},
        {ADPCM_ERR_NOT_APC, [&] { return Adpcm_InitDecodeStream(badTag.data(), 35, &ds); }},
        {ADPCM_ERR_NOT_APC, [&] { return Adpcm_Decode(badTag.data(), 35, pcm, 16); }},
        {ADPCM_ERR_APC_VERSION, [&] { return Adpcm_GetPcmSize(badVersion.data(), &size, &size, &stereo); }},
        {ADPCM_ERR_APC_VERSION, [&] { return Adpcm_InitDecodeStream(badVersion.data(), 35, &ds); }},
        {ADPCM_ERR_UNKNOWN_CODE, [&] { return Adpcm_GetErrorString(-1, text, sizeof text); }},
        {ADPCM_ERR_UNKNOWN_CODE, [&] { return Adpcm_GetErrorString(ADPCM_LAST_ERROR + 1, text, sizeof text); }},
        {ADPCM_ERR_OUTSTR_NULL, [&] { return Adpcm_GetErrorString(0, nullptr, 80); }},
        {ADPCM_ERR_PCMBUF_NULL, [&] { return Adpcm_Decode(apc.data(), 35, nullptr, 16); }},
        {ADPCM_ERR_PCMBUF_NULL, [&] { return Adpcm_DecodeStream(nullptr, &ds, 1, &size); }},
        {ADPCM_ERR_PCMBUF_NULL, [&] { return Adpcm_DecodeStream(&nullOut, &ds, 1, &size); }},
        {ADPCM_ERR_ADPCM_TOO_SHORT, [&] { return Adpcm_Decode(apc.data(), 31, pcm, 16); }},
        {ADPCM_ERR_ADPCM_TOO_SHORT, [&] { return Adpcm_Decode(apc.data(), 33, pcm, 16); }},
        {ADPCM_ERR_ADPCM_TOO_SHORT, [&] { return Adpcm_InitDecodeStream(apc.data(), 31, &ds); }},
        {ADPCM_ERR_PCM_TOO_SHORT, [&] { return Adpcm_Decode(apc.data(), 34, pcm, 7); }},
        {ADPCM_OK, [&] { return Adpcm_Decode(apc.data(), 34, pcm, 8); }},
    };
    // EXPECT rather than ASSERT lets the remaining cases run after a failure; the message names
    // the expected code, since the line number is the same for all.
    for (const auto& c : cases) EXPECT_EQ(c.call(), c.code) << "case for code " << c.code;
}

TEST(ApcErrors, HugeSampleCountIsNotAnApcFile)
{
    ASSERT_EQ(Adpcm_Init(ADPCM_VERSION), ADPCM_OK);
    std::vector<uint8_t> apc = ValidApc();
    // Bytes 12 to 15 hold the sample count, low byte first, so this makes it 0x80FFFFFF.
    apc[12] = apc[13] = apc[14] = 0xFF;
    apc[15] = 0x80;  // over 2^31 frames: their mono PCM size does not fit 32 bits
    uint32_t size, freq;
    int stereo;
    EXPECT_EQ(Adpcm_GetPcmSize(apc.data(), &size, &freq, &stereo), ADPCM_ERR_NOT_APC);
    int16_t pcm[8];
    // Decoding fails on the code bytes instead: the count asks for 0x40800000 of them and 3 are
    // there. The call must return before it writes to the small pcm array.
    EXPECT_EQ(Adpcm_Decode(apc.data(), uint32_t(apc.size()), pcm, sizeof pcm), ADPCM_ERR_ADPCM_TOO_SHORT);
}

TEST(ApcErrors, ErrorStringIsFormattedAndBounded)
{
    ASSERT_EQ(Adpcm_Init(ADPCM_VERSION), ADPCM_OK);
    char text[80];
    ASSERT_EQ(Adpcm_GetErrorString(ADPCM_ERR_NOT_APC, text, sizeof text), ADPCM_OK);
    EXPECT_STREQ(text, "Adpcm Error : File is not a valid APC file.");
    // The buffer is larger than the size passed, so a write beyond the limit would show up as a
    // changed 'x'.
    char small[12];
    std::memset(small, 'x', sizeof small);
    ASSERT_EQ(Adpcm_GetErrorString(ADPCM_ERR_NOT_APC, small, 8), ADPCM_OK);
    // A size of 8 leaves room for 7 characters and the terminator.
    EXPECT_STREQ(small, "Adpcm E");
    EXPECT_EQ(small[8], 'x');
    // A size of zero has no room even for the terminator and is reported like a null buffer.
    EXPECT_EQ(Adpcm_GetErrorString(0, small, 0), ADPCM_ERR_OUTSTR_NULL);
}

}  // namespace
