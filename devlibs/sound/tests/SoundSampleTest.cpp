// Samples: the client loaders and what a sample's buffers are filled with.
#include "SoundFixture.h"

namespace {

using namespace soundtest;

class SoundSamples : public SoundTest {};

TEST_F(SoundSamples, LoaderFailuresCloseWhatTheyOpened)
{
    MemorySource m = ToneSource();
    SoundSample s{};
    // Each call gets one bad argument, and the detail is its position: the close call-back is the
    // fifth, the name the first, the info call-back the third.
    EXPECT_FALSE(sm.LoadSoundUser("x", &s, MemorySource::Info, MemorySource::Read, nullptr, &m, 0));
    EXPECT_EQ(sm.GetLastError(), SOUND_ERR_PARAM);
    EXPECT_EQ(sm.GetLastErrorDetail(), 5u);
    EXPECT_FALSE(sm.LoadSoundUser(nullptr, &s, MemorySource::Info, MemorySource::Read, MemorySource::Close, &m, 0));
    EXPECT_EQ(sm.GetLastErrorDetail(), 1u);
    EXPECT_FALSE(sm.LoadSoundUser("x", &s, nullptr, MemorySource::Read, MemorySource::Close, &m, 0));
    EXPECT_EQ(sm.GetLastErrorDetail(), 3u);
    // The arguments are checked before any call-back runs, so the refused loads have not touched
    // the source.
    EXPECT_EQ(m.infos + m.reads + m.closes, 0);

    m.failInfo = true;
    EXPECT_FALSE(sm.LoadSoundUser("x", &s, MemorySource::Info, MemorySource::Read, MemorySource::Close, &m, 0));
    EXPECT_EQ(sm.GetLastError(), SOUND_ERR_USER_INFO);
    // A failed info call means that nothing was opened, so there is nothing to close. Once info
    // has succeeded, as in the next case, a failure must be followed by exactly one close.
    EXPECT_EQ(m.closes, 0);
    EXPECT_EQ(s.size, 0u);

    m.failInfo = false;
    m.failRead = true;
    EXPECT_FALSE(sm.LoadSoundUser("x", &s, MemorySource::Info, MemorySource::Read, MemorySource::Close, &m, 0));
    EXPECT_EQ(sm.GetLastError(), SOUND_ERR_USER_READ);
    EXPECT_EQ(sm.GetLastErrorDetail(), 2u);
    EXPECT_EQ(m.closes, 1);
    EXPECT_EQ(s.size, 0u);  // invalid, and owning nothing (ASan)
    EXPECT_EQ(s.name, nullptr);
}

TEST_F(SoundSamples, DescriptionFollowsTheFormat)
{
    // `align` is the bytes in one frame, bits / 8 * channels: 16-bit stereo gives 2 * 2 = 4, 8-bit
    // mono gives 1.
    const struct {
        uint32_t bits, channels, align;
    } cases[] = {{8, 2, 2}, {16, 1, 2}, {16, 2, 4}, {8, 1, 1}};
    for (const auto& c : cases) {
        MemorySource m = ToneSource(100, static_cast<WORD>(c.channels), static_cast<WORD>(c.bits));
        SoundSample* s = Load(m);
        ASSERT_EQ(s->size, SOUND_SAMPLE_SIZE);
        EXPECT_STREQ(s->name, "tone");
        EXPECT_EQ(s->desc.dwSize, 36u);
        EXPECT_EQ(s->desc.dwFlags, 0x100E2u);
        EXPECT_EQ(s->desc.dwBufferBytes, m.bytes.size());
        EXPECT_EQ(s->desc.lpwfxFormat->nBlockAlign, c.align);
        EXPECT_EQ(s->desc.lpwfxFormat->nAvgBytesPerSec, c.align * kRate);
        EXPECT_EQ(m.infos, 1);
        EXPECT_EQ(m.reads, 1);
        EXPECT_EQ(m.closes, 1);
        EXPECT_EQ(std::memcmp(s->data, m.bytes.data(), m.bytes.size()), 0);
    }
}

TEST_F(SoundSamples, DataOnDemandIsReadForEveryNewBuffer)
{
    MemorySource m = ToneSource();
    // Loading on demand asks for the format and closes the source again; no data is read until a
    // buffer needs it.
    SoundSample* s = Load(m, SOUND_SAMPLE_ON_DEMAND);
    EXPECT_EQ(s->data, nullptr);
    EXPECT_EQ(m.infos, 1);
    EXPECT_EQ(m.reads, 0);
    EXPECT_EQ(m.closes, 1);
    int32_t first = 0, second = 0;
    ASSERT_TRUE(sm.Create2DInstance(s, SOUND_PLAY_LOOP, &first));
    // The new buffer opens the source a second time, reads it straight through and closes it. The
    // sample itself still keeps no data, so the next new buffer has to do the same.
    EXPECT_EQ(m.infos, 2);
    EXPECT_EQ(m.reads, 1);
    EXPECT_EQ(m.closes, 2);
    EXPECT_EQ(s->data, nullptr);
    ASSERT_TRUE(sm.Create2DInstance(s, SOUND_PLAY_LOOP, &second));  // the first still plays: a new buffer
    EXPECT_EQ(m.reads, 2);
    EXPECT_NEAR(Rms(Settled(), 0), 2 * SineRms(kAmp), 0.02);  // both heard, in phase

    ASSERT_TRUE(sm.StopInstance(first));
    ASSERT_TRUE(sm.ReleaseInstance(first));
    int32_t third = 0;
    ASSERT_TRUE(sm.Create2DInstance(s, 0, &third));  // the idle buffer keeps its data
    EXPECT_EQ(third & 0xFFFFF, first & 0xFFFFF);
    EXPECT_EQ(m.reads, 2);
}

TEST_F(SoundSamples, DecodedLoaderFillsEachBufferThroughTheDecoder)
{
    // The source holds one byte per sample; the decoder widens it to 16 bits.
    struct Source {
        std::vector<uint8_t> bytes;
        int decodes = 0;
    } src;
    const std::vector<uint8_t> pcm = Tone(Pcm(kRate, 8, 1), kTone, kToneFrames, kAmp);
    src.bytes = pcm;
    // Reports both sizes: 2200 source bytes become 4400 bytes of PCM. The sample's buffers are
    // sized by the PCM figure, while the source figure says how much there is to read.
    auto info = [](const char*, uint32_t* pcmBytes, uint32_t* sourceBytes, uint32_t* f, uint32_t* b, uint32_t* c,
                   void* user) {
        auto* s = static_cast<Source*>(user);
        *sourceBytes = static_cast<uint32_t>(s->bytes.size());
        *pcmBytes = *sourceBytes * 2;
        *f = kRate;
        *b = 16;
        *c = 1;
        return 1;
    };
    // Copies from the start of the source and keeps no position, so it suits a loader that asks
    // for the whole source in one call.
    auto read = [](void* d, uint32_t n, void* user) {
        std::memcpy(d, static_cast<Source*>(user)->bytes.data(), n);
        return 1;
    };
    auto close = [](void*) { return 1; };
    // `bytes` counts the PCM to write, not the source, hence half as many samples. 8-bit PCM is
    // unsigned with its zero at 128, so 128 becomes 0, 0 becomes -32768 and 255 becomes 32512.
    auto decode = [](void* d, const void* source, uint32_t bytes, void* user) {
        ++static_cast<Source*>(user)->decodes;
        auto* out = static_cast<int16_t*>(d);
        auto* in = static_cast<const uint8_t*>(source);
        for (uint32_t i = 0; i < bytes / 2; ++i) out[i] = static_cast<int16_t>((int(in[i]) - 128) * 256);
    };
    SoundSample s{};
    EXPECT_FALSE(sm.LoadSoundUserDecoded("d", &s, info, read, close, nullptr, &src, 0));
    EXPECT_EQ(sm.GetLastErrorDetail(), 6u);
    ASSERT_TRUE(sm.LoadSoundUserDecoded("d", &s, info, read, close, decode, &src, SOUND_SAMPLE_ON_DEMAND));
    // The comparison is exact: the on-demand flag passed to the loader does not show up in the
    // sample's own flags.
    EXPECT_EQ(s.flags, SOUND_SAMPLE_DECODED);
    EXPECT_EQ(s.desc.dwBufferBytes, kToneFrames * 2);
    // The decoder runs when a buffer is filled, not at loading time; the count goes to 1 with the
    // first instance.
    EXPECT_EQ(src.decodes, 0);
    int32_t instance;
    ASSERT_TRUE(sm.Create2DInstance(&s, SOUND_PLAY_LOOP, &instance));
    EXPECT_EQ(src.decodes, 1);
    EXPECT_NEAR(Rms(Settled(), 0), SineRms(kAmp), 0.01);
    // The sample is a local variable and its instance is still looping, so it has to be freed
    // before it goes out of scope.
    EXPECT_TRUE(sm.FreeSound(&s));
}

TEST_F(SoundSamples, FreedSampleIsRefusedEverywhere)
{
    MemorySource m = ToneSource();
    SoundSample* s = Load(m);
    int32_t instance;
    ASSERT_TRUE(sm.Create2DInstance(s, SOUND_PLAY_LOOP, &instance));
    const int32_t bytes = sm.GetBufferBytes();
    EXPECT_GT(bytes, 0);
    ASSERT_TRUE(sm.FreeSound(s));  // while it plays
    // A size of 0 marks the sample as invalid. The struct can still be read after the call, and it
    // is this mark that the calls below are refused by.
    EXPECT_EQ(s->size, 0u);
    EXPECT_EQ(sm.GetBufferBytes(), 0);
    EXPECT_LT(Rms(Settled(), 0), 1e-6);
    // All the calls are made while the table is built, in order, so the error checked after the
    // loop belongs to the last of them, FreeSampleData.
    const struct {
        const char* what;
        int result;
    } calls[] = {
        {"Play2D", sm.Play2D(s, 0)},
        {"FreeSound", sm.FreeSound(s)},
        {"StopSound", sm.StopSound(s)},
        {"SetSoundVolume", sm.SetSoundVolume(s, 50)},
        {"IsSoundPlaying", sm.IsSoundPlaying(s)},
        {"ReadSampleData", sm.ReadSampleData(s, true)},
        {"FreeSampleData", sm.FreeSampleData(s)},
    };
    for (const auto& c : calls) EXPECT_EQ(c.result, 0) << c.what;
    EXPECT_EQ(sm.GetLastError(), SOUND_ERR_PARAM);
    EXPECT_EQ(sm.GetLastErrorDetail(), 1u);
    // The freed instance's slot is empty now.
    EXPECT_FALSE(sm.StopInstance(instance));
    // An empty slot makes the call return 0 without recording an error, unlike a slot that has a
    // new owner, where the number is reported as gone.
    EXPECT_EQ(sm.GetLastError(), 0);
}

}  // namespace
