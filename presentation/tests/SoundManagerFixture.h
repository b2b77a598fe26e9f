#pragma once
// A sound manager opened as the game opens it, on the loopback device, inside
// a temporary directory with the pack file system installed, over the small
// game of SoundWorld. Samples and musics are APC files the test encodes.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "LoopbackFixture.h"
#include "SoundWorld.h"
#include "TestDir.h"
#include "adpcm/ApcCodec.h"
#include "presentation/sound/TSoundManager.h"

namespace soundtest {

inline std::vector<int16_t> ToneSamples(double hz, size_t frames, double amplitude = 0.5, uint32_t rate = kRate)
{
    std::vector<int16_t> out(frames);
    for (size_t i = 0; i < frames; ++i)
        out[i] = static_cast<int16_t>(std::lround(amplitude * 32767.0 * std::sin(2.0 * M_PI * hz * double(i) / rate)));
    return out;
}

// Noise from a fixed seed, at half scale.
inline std::vector<int16_t> NoiseSamples(size_t samples, uint32_t seed = 1)
{
    std::vector<int16_t> out(samples);
    for (int16_t& s : out) {
        seed = seed * 1664525u + 1013904223u;
        s = static_cast<int16_t>((int32_t(seed >> 16) - 32768) / 2);
    }
    return out;
}

// The APC file of 16-bit PCM (interleaved when stereo).
inline std::string ApcFile(const std::vector<int16_t>& pcm, uint32_t rate = kRate, bool stereo = false)
{
    Adpcm_Init(ADPCM_VERSION);
    const uint32_t bytes = uint32_t(pcm.size() * 2);
    uint32_t size = 0;
    Adpcm_GetAdpcmSize(bytes, &size, stereo);
    std::string apc(size, '\0');
    EXPECT_EQ(Adpcm_Encode(pcm.data(), bytes, apc.data(), size, rate, stereo), ADPCM_OK);
    return apc;
}

// What the whole file decodes to: the sound the game must play.
inline std::vector<int16_t> Decoded(const std::string& apc)
{
    uint32_t pcmBytes = 0, rate = 0;
    int stereo = 0;
    Adpcm_GetPcmSize(apc.data(), &pcmBytes, &rate, &stereo);
    std::vector<int16_t> pcm(pcmBytes / 2);
    EXPECT_EQ(Adpcm_Decode(apc.data(), uint32_t(apc.size()), pcm.data(), pcmBytes), ADPCM_OK);
    return pcm;
}

class SoundManagerTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(soundworld::Start());
        gGameState = 2;
    }
    void TearDown() override
    {
        delete sm;
        sm = nullptr;
        soundworld::Stop();
    }

    // A manager as the game makes it; the settings an earlier test's manager
    // left behind are set back to a new manager's.
    TSoundManager* NewManager()
    {
        sm = new TSoundManager;
        EXPECT_EQ(sm->InitSoundManager(), 1);
        sm->soundVolume = sm->musicVolume = 100;
        sm->musicOff = sm->soundOff = sm->voiceOff = 0;
        return sm;
    }

    static void Write(const std::string& path, const std::string& bytes) { TestDir::Write(path, bytes); }
    // SONS/<name>.apc with its parameter file when `ini` is given.
    static void Sample(const std::string& name, const std::vector<int16_t>& pcm, const std::string& ini = "",
                       const std::string& folder = "SONS")
    {
        Write(folder + "/" + name + ".apc", ApcFile(pcm));
        if (!ini.empty()) Write(folder + "/" + name + ".ini", ini);
    }

    std::vector<float> RenderFrames(DWORD frames) { return Render(sm->soundManager->GetDirectSound(), frames); }
    // Renders past the mixer's gain ramps, then returns what follows.
    std::vector<float> Settled(DWORD frames = 4410)
    {
        RenderFrames(1024);
        return RenderFrames(frames);
    }
    // Renders `frames` frames in steps of a game frame, updating after each.
    void Run(DWORD frames, DWORD step = 441)
    {
        for (DWORD done = 0; done < frames; done += step) {
            RenderFrames(step);
            sm->Update();
        }
    }
    static void SleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

    TestDir dir;
    LoopbackScope loopback;
    TSoundManager* sm = nullptr;
};

}  // namespace soundtest
