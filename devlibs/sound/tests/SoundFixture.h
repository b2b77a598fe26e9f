#pragma once
// A manager opened on the loopback device, and samples loaded from memory
// through the client call-backs.
#include "LoopbackFixture.h"
#include "sound/SoundManager.h"

#include <atomic>
#include <memory>
#include <string>

namespace soundtest {

// A PCM source in memory behind the loader call-backs; counts their calls.
struct MemorySource {
    std::vector<uint8_t> bytes;
    uint32_t frequency = kRate, bits = 16, channels = 1;
    size_t position = 0;
    int infos = 0, reads = 0, closes = 0;
    bool failInfo = false, failRead = false;

    static int Info(const char*, uint32_t* bytes, uint32_t* frequency, uint32_t* bits, uint32_t* channels,
                    void* user)
    {
        auto* s = static_cast<MemorySource*>(user);
        ++s->infos;
        if (s->failInfo) return 0;
        s->position = 0;
        *bytes = static_cast<uint32_t>(s->bytes.size());
        *frequency = s->frequency;
        *bits = s->bits;
        *channels = s->channels;
        return 1;
    }
    static int Read(void* destination, uint32_t bytes, void* user)
    {
        auto* s = static_cast<MemorySource*>(user);
        ++s->reads;
        if (s->failRead || s->position + bytes > s->bytes.size()) return 0;
        std::memcpy(destination, s->bytes.data() + s->position, bytes);
        s->position += bytes;
        return 1;
    }
    static int Close(void* user)
    {
        ++static_cast<MemorySource*>(user)->closes;
        return 1;
    }
};

constexpr double kTone = 441.0;      // 50 frames a period at 22050 Hz
constexpr DWORD kToneFrames = 2200;  // whole periods: loops are seamless
constexpr double kAmp = 0.5;
constexpr uint32_t kGameFlags = SOUND_OPEN_3D | SOUND_OPEN_KEEP_INSTANCES | SOUND_OPEN_NO_WORKER | SOUND_OPEN_TIMER;

class SoundTest : public testing::Test {
protected:
    explicit SoundTest(uint32_t openFlags = kGameFlags, DSoundLoopbackOptions options = {})
        : m_loopback(options), m_openFlags(openFlags)
    {
    }

    void SetUp() override
    {
        ASSERT_TRUE(sm.Init(SOUND_VERSION, true)) << sm.GetLastErrorString();
        ASSERT_EQ(sm.GetNbDevices(), 1);
        ASSERT_TRUE(sm.Open(FakeWindow(), sm.GetDeviceInfo(0), m_openFlags)) << sm.GetLastErrorString();
    }
    void TearDown() override
    {
        DSoundClearFaults();
        for (auto& s : samples)
            if (s->size == SOUND_SAMPLE_SIZE) sm.FreeSound(s.get());
    }

    // A tone sample of `frames` frames, loaded (or not) with `flags`.
    SoundSample* Load(MemorySource& source, uint32_t flags = 0)
    {
        samples.push_back(std::make_unique<SoundSample>());
        SoundSample* s = samples.back().get();
        EXPECT_TRUE(sm.LoadSoundUser("tone", s, MemorySource::Info, MemorySource::Read, MemorySource::Close, &source,
                                     flags))
            << sm.GetLastErrorString();
        return s;
    }

    static MemorySource ToneSource(DWORD frames = kToneFrames, WORD channels = 1, WORD bits = 16,
                                   double amplitude = kAmp)
    {
        MemorySource m;
        m.bytes = Tone(Pcm(kRate, bits, channels), kTone, frames, amplitude);
        m.channels = channels;
        m.bits = bits;
        return m;
    }

    std::vector<float> RenderFrames(DWORD frames) { return Render(sm.GetDirectSound(), frames); }
    // Renders past gain ramps, then returns what follows.
    std::vector<float> Settled(DWORD frames = 4096)
    {
        RenderFrames(4096);
        return RenderFrames(frames);
    }

    LoopbackScope m_loopback;
    uint32_t m_openFlags;
    SoundManager sm;
    std::vector<std::unique_ptr<SoundSample>> samples;
};

// The gain of a DirectSound volume in hundredths of a decibel.
inline double GainOf(int32_t hundredthsDb) { return hundredthsDb <= -10000 ? 0.0 : std::pow(10.0, hundredthsDb / 2000.0); }

}  // namespace soundtest
