// One-shot sounds: played once, then freed on the caller's thread once they
// have ended, never inside the notification that reported the end.
#include "StreamSource.h"

#include "wavwriter/WavWriter.h"

#include <unistd.h>

#include <filesystem>

namespace {

using namespace soundtest;

// One way of running the library's worker: `flags` goes to the fixture's constructor, and `name`
// becomes the suffix of the generated test names, so it must be unique and hold no spaces.
struct Mode {
    const char* name;
    uint32_t flags;
};

class SoundOneShots : public SoundTest, public testing::WithParamInterface<Mode> {
protected:
    SoundOneShots() : SoundTest(GetParam().flags) {}
    void SetUp() override
    {
        SoundTest::SetUp();
        sm.SetWorkerPeriod(1);
    }
};

TEST_P(SoundOneShots, EachPlaysOnceAndIsFreedAfterItEnded)
{
    MemorySource tone = ToneSource();
    for (int i = 0; i < 4; ++i) {
        // The library gets `&tone` as the user pointer, so `tone` has to stay alive until the last
        // one-shot has been closed.
        ASSERT_TRUE(sm.PlayOneShotUser("tone", MemorySource::Info, MemorySource::Read, MemorySource::Close, &tone))
            << sm.GetLastErrorString();
        // Renders 500 frames more than the tone holds: a sound that looped or started again would
        // show up in that tail.
        const std::vector<float> out = RenderFrames(kToneFrames + 500);
        EXPECT_NEAR(Rms(out, 0, 0, kToneFrames), SineRms(kAmp), 0.01);
        EXPECT_EQ(Rms(out, 0, kToneFrames), 0.0);  // once only
        Sleep(20);  // the worker notices the end
    }
    // Each new one-shot frees those that have ended; none holds a buffer for long.
    EXPECT_LE(sm.GetPoolSize(), 2);
    // One close for each of the four plays: the source is not kept open from one one-shot to the
    // next.
    EXPECT_EQ(tone.closes, 4);
    // One still playing is freed by Close (the leak check sees to it).
    ASSERT_TRUE(sm.PlayOneShotUser("tone", MemorySource::Info, MemorySource::Read, MemorySource::Close, &tone));
    RenderFrames(100);
    EXPECT_TRUE(sm.Close());
}

INSTANTIATE_TEST_SUITE_P(Workers, SoundOneShots,
                         testing::Values(Mode{"Thread", SOUND_OPEN_3D | SOUND_OPEN_KEEP_INSTANCES},
                                         Mode{"Timer", kGameFlags}),
                         [](const testing::TestParamInfo<Mode>& info) { return info.param.name; });

TEST_F(SoundTest, OneShotArgumentsAndFiles)
{
    MemorySource tone = ToneSource();
    const auto I = MemorySource::Info;
    const auto R = MemorySource::Read;
    const auto C = MemorySource::Close;
    // Each row leaves out one argument; `detail` is the 1-based position of that argument, which
    // the error detail must name.
    const struct {
        const char* name;
        SoundInfoCallback info;
        SoundReadCallback read;
        SoundCloseCallback close;
        uint32_t detail;
    } bad[] = {{nullptr, I, R, C, 1}, {"t", nullptr, R, C, 2}, {"t", I, nullptr, C, 3}, {"t", I, R, nullptr, 4}};
    for (const auto& b : bad) {
        EXPECT_FALSE(sm.PlayOneShotUser(b.name, b.info, b.read, b.close, &tone));
        EXPECT_EQ(sm.GetLastError(), SOUND_ERR_PARAM);
        EXPECT_EQ(sm.GetLastErrorDetail(), b.detail);
    }
    tone.failRead = true;
    EXPECT_FALSE(sm.PlayOneShotUser("t", I, R, C, &tone));
    EXPECT_EQ(sm.GetLastError(), SOUND_ERR_USER_READ);
    // The failure is armed while `failRead` is still set, but `failRead` must be cleared before
    // the next call: otherwise the read would fail first and the play error would never be
    // reached.
    DSoundFailNext(DSoundOp::Play, DSERR_GENERIC);
    tone.failRead = false;
    EXPECT_FALSE(sm.PlayOneShotUser("t", I, R, C, &tone));
    EXPECT_EQ(sm.GetLastError(), SOUND_ERR_PLAY);

    // The process id in the name keeps test processes that run at the same time from writing or
    // removing each other's file.
    const std::string path = "/tmp/kv_oneshot_" + std::to_string(getpid()) + ".wav";
    ASSERT_TRUE(wav::Save(path, wav::Build(wav::Format{}, tone.bytes)));
    EXPECT_TRUE(sm.PlayOneShotFile(path.c_str())) << sm.GetLastErrorString();
    EXPECT_NEAR(Rms(RenderFrames(kToneFrames), 0), SineRms(kAmp), 0.01);
    std::filesystem::remove(path);
    // With the file gone the call fails at the step that asks for the sound's format, hence the
    // user-info error rather than a read error.
    EXPECT_FALSE(sm.PlayOneShotFile(path.c_str()));
    EXPECT_EQ(sm.GetLastError(), SOUND_ERR_USER_INFO);
}

}  // namespace
