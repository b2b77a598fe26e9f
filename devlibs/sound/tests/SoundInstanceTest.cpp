// Instances: what an instance sounds like with the volume, pan and frequency
// asked, and the life of an instance from creation to release.
#include "SoundFixture.h"

namespace {

using namespace soundtest;

// Checks what instances do by listening: a tone is played through the loopback device and its
// level, crossing rate or cursor is compared with a computed value. Volumes become hundredths of a
// decibel, which GainOf turns back into the factor expected in the output. Other tests follow an
// instance through pause, continue, stop and release, with and without SOUND_OPEN_KEEP_INSTANCES.
// Device time advances through rendering, so a test renders frames to let a sound move on or
// finish.
TEST(SoundScales, VolumeAndPanToDecibels)
{
    // With a minimum of 0 the result is 2000 * log10(value / maximum): 50 of 100 gives -602, 10
    // gives -2000 and 1 gives -4000. Values above the maximum give 0 and those at or below zero
    // give -10000.
    const struct {
        int32_t minimum, maximum, value, db;
    } cases[] = {
        {0, 100, 50, -602},  {0, 100, 10, -2000}, {0, 100, 1, -4000},    {0, 100, 0, -10000}, {0, 100, 100, 0},
        {0, 100, 150, 0},    {0, 100, -5, -10000}, {-50, 100, 0, -3397}, {-100, 100, 0, 10000}, {-50, 100, -25, -10000},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SoundManager::VolumeToDb(c.minimum, c.maximum, c.value), c.db)
            << c.minimum << ".." << c.maximum << " " << c.value;
}

class SoundInstances : public SoundTest {};

TEST_F(SoundInstances, PlaysAtTheVolumePanAndFrequencyAsked)
{
    MemorySource m = ToneSource();
    SoundSample* s = Load(m);
    int32_t i;
    ASSERT_TRUE(sm.Create2DInstance(s, SOUND_PLAY_LOOP, &i));
    // Panning lowers the far side and leaves the near side alone: pan -50 keeps the left at 1 and
    // gives the right -602, a factor of about 0.5.
    const struct {
        int32_t volume, pan;
        double left, right;
    } cases[] = {
        {100, 0, 1, 1},
        {50, 0, GainOf(-602), GainOf(-602)},
        {10, 0, 0.1, 0.1},
        {100, -100, 1, 0},
        {100, -50, 1, GainOf(-602)},
        {100, 50, GainOf(-602), 1},
        {100, 100, 0, 1},
        {0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(sm.SetInstanceVolume(i, c.volume));
        ASSERT_TRUE(sm.SetInstancePan(i, c.pan));
        // Volume and pan changes are ramped, so the first 4096 frames are dropped before
        // measuring.
        const std::vector<float> out = Settled();
        EXPECT_NEAR(Rms(out, 0), SineRms(kAmp) * c.left, 0.005) << c.volume << " " << c.pan;
        EXPECT_NEAR(Rms(out, 1), SineRms(kAmp) * c.right, 0.005) << c.volume << " " << c.pan;
    }
    sm.SetSwapStereo(1);  // mirrors every later pan
    ASSERT_TRUE(sm.SetInstancePan(i, 100));
    // Pan 100 silenced channel 0 in the table above; with the sides swapped it silences channel 1.
    EXPECT_LT(Rms(Settled(), 1), 1e-4);
    sm.SetSwapStereo(0);

    // The swap acts when a pan is set, so the pan is set again now that the swap is off.
    ASSERT_TRUE(sm.SetInstancePan(i, 0));
    ASSERT_TRUE(sm.SetInstanceVolume(i, 100));
    ASSERT_TRUE(sm.SetInstanceFrequency(i, 2 * kRate));
    // Twice the rate turns 441 Hz into 882 Hz, and a sine crosses zero twice a period: 4 * 441 =
    // 1764 crossings a second, within 2 percent.
    EXPECT_NEAR(CrossingRate(Settled(8800), 0), 4 * kTone, 0.02 * 4 * kTone);
    EXPECT_FALSE(sm.SetInstancePan(i, 101));
    // The detail is the position of the refused argument, here the second.
    EXPECT_EQ(sm.GetLastErrorDetail(), 2u);
    EXPECT_FALSE(sm.SetInstanceVolume(i, 101));
    EXPECT_EQ(sm.GetLastErrorDetail(), 2u);
}

TEST_F(SoundInstances, GlobalVolumeScalesEveryVolume)
{
    MemorySource m = ToneSource();
    SoundSample* s = Load(m);
    ASSERT_TRUE(sm.SetGlobalVolume(50));
    ASSERT_TRUE(sm.Play2D(s, SOUND_PLAY_LOOP));
    EXPECT_NEAR(Rms(Settled(), 0), SineRms(kAmp) * GainOf(-602), 0.005);
    ASSERT_TRUE(sm.SetSoundVolume(s, 50));
    // Both halves add up in decibels: -602 and -602 make -1204, a quarter of the full level.
    EXPECT_NEAR(Rms(Settled(), 0), SineRms(kAmp) * GainOf(-1204), 0.005);
    ASSERT_TRUE(sm.SetGlobalVolume(0));
    ASSERT_TRUE(sm.SetSoundVolume(s, 100));
    // A global volume of 0 silences the sound even though its own volume is 100.
    EXPECT_LT(Rms(Settled(), 0), 1e-4);
}

TEST_F(SoundInstances, StoredPlayParametersAreAppliedOnlyWhenAsked)
{
    MemorySource m = ToneSource();
    SoundSample* s = Load(m);
    // Pan hard left and volume 50: the left is then expected at -602 and the right silent.
    ASSERT_TRUE(sm.SetPlayParams(-100, 50, 0, 0));
    int32_t i;
    ASSERT_TRUE(sm.Create2DInstance(s, SOUND_PLAY_LOOP | SOUND_PLAY_PARAMS, &i));
    std::vector<float> out = Settled();
    EXPECT_NEAR(Rms(out, 0), SineRms(kAmp) * GainOf(-602), 0.005);
    EXPECT_LT(Rms(out, 1), 1e-4);
    ASSERT_TRUE(sm.StopInstance(i));
    // Released so that its buffer can be used again; the next instance must not inherit the old
    // pan and volume.
    ASSERT_TRUE(sm.ReleaseInstance(i));
    ASSERT_TRUE(sm.Create2DInstance(s, SOUND_PLAY_LOOP, &i));  // defaults: full volume, centred
    out = Settled();
    EXPECT_NEAR(Rms(out, 0), SineRms(kAmp), 0.005);
    EXPECT_NEAR(Rms(out, 1), SineRms(kAmp), 0.005);
    ASSERT_TRUE(sm.ResetPlayParams());
}

TEST_F(SoundInstances, FrequencyAndPositionLimits)
{
    MemorySource m = ToneSource(kRate);  // one second
    SoundSample* s = Load(m);
    const uint32_t size = kRate * 2;
    int32_t i;
    ASSERT_TRUE(sm.Create2DInstance(s, SOUND_PLAY_LOOP, &i));
    // 2205 frames last a tenth of a second. 50 is raised to 100 Hz, which plays 10 frames or 20
    // bytes; 0 means the sample's own rate, 2205 frames or 4410 bytes; 200000 is held to 100000
    // Hz, 10000 frames or 20000 bytes.
    const struct {
        int32_t asked;
        uint32_t cursorBytes;  // after 2205 frames rendered from the start
    } cases[] = {{50, 20}, {100, 20}, {0, 4410}, {200000, 20000}};
    for (const auto& c : cases) {
        ASSERT_TRUE(sm.SetInstanceFrequency(i, c.asked));
        // ContinueInstance refuses an instance that is not paused, and pausing also keeps the
        // cursor at 0 until rendering starts.
        ASSERT_TRUE(sm.PauseInstance(i));
        ASSERT_TRUE(sm.SetInstancePosition(i, 0));
        ASSERT_TRUE(sm.ContinueInstance(i));
        RenderFrames(2205);
        uint32_t cursor = 0;
        ASSERT_TRUE(sm.GetInstancePosition(i, &cursor));
        EXPECT_NEAR(double(cursor), double(c.cursorBytes), 4.0) << c.asked;
    }
    ASSERT_TRUE(sm.PauseInstance(i));
    ASSERT_TRUE(sm.SetInstancePosition(i, size + 100));  // beyond: from the last byte
    uint32_t cursor = 0;
    ASSERT_TRUE(sm.GetInstancePosition(i, &cursor));
    // The last byte is 44099, and the cursor is reported at the start of its two-byte frame,
    // 44098.
    EXPECT_EQ(cursor, size - 2);
    EXPECT_FALSE(sm.SetInstancePosition(i, size));  // the size itself passes unchanged
    EXPECT_EQ(sm.GetLastError(), SOUND_ERR_SET_POSITION);
    SoundBufferInfo info;
    ASSERT_TRUE(sm.GetInstanceInfo(i, &info));
    // The format still gives the sample's rate, not the frequency last asked for.
    EXPECT_EQ(info.format.nSamplesPerSec, kRate);
    EXPECT_EQ(info.format.nBlockAlign, 2);
    EXPECT_EQ(info.caps.dwSize, 20u);
    EXPECT_EQ(info.caps.dwBufferBytes, size);
}

TEST_F(SoundInstances, LoopingPauseAndContinue)
{
    MemorySource m = ToneSource();
    SoundSample* s = Load(m);
    int32_t loop, once;
    ASSERT_TRUE(sm.Create2DInstance(s, SOUND_PLAY_LOOP, &loop));
    ASSERT_TRUE(sm.Create2DInstance(s, 0, &once));
    // Three times the length of the tone, so the single play has ended while the loop goes on.
    RenderFrames(3 * kToneFrames);
    EXPECT_TRUE(sm.IsInstancePlaying(loop));
    EXPECT_FALSE(sm.IsInstancePlaying(once));
    EXPECT_EQ(sm.GetLastError(), 0);  // kept: still valid
    EXPECT_TRUE(sm.IsSoundPlaying(s));

    EXPECT_FALSE(sm.ContinueInstance(loop));
    EXPECT_EQ(sm.GetLastError(), SOUND_ERR_CONTINUE);
    ASSERT_TRUE(sm.PauseInstance(loop));
    uint32_t at = 0, later = 0;
    ASSERT_TRUE(sm.GetInstancePosition(loop, &at));
    EXPECT_LT(Rms(RenderFrames(1000), 0, 64), 1e-6);
    ASSERT_TRUE(sm.GetInstancePosition(loop, &later));
    EXPECT_EQ(at, later);
    // The loop is paused and the other instance has ended, so nothing of this sample plays.
    EXPECT_FALSE(sm.IsSoundPlaying(s));
    ASSERT_TRUE(sm.ContinueInstance(loop));
    RenderFrames(100);
    ASSERT_TRUE(sm.GetInstancePosition(loop, &later));
    // 100 frames are 200 bytes, wrapped at the 4400 bytes of the loop: from 4300 the cursor would
    // come to 100.
    EXPECT_EQ(later, (at + 200) % (kToneFrames * 2));
    EXPECT_TRUE(sm.PauseInstance(once));  // kept instances stay usable once finished
}

TEST_F(SoundInstances, FreeAllInstacesReleasesStoppedHeldInstances)
{
    MemorySource m = ToneSource();
    SoundSample* s = Load(m);
    int32_t a, b, c, playing;
    for (int32_t* i : {&a, &b, &c}) {
        ASSERT_TRUE(sm.Create2DInstance(s, 0, i));
        ASSERT_TRUE(sm.StopInstance(*i));
    }
    ASSERT_TRUE(sm.Create2DInstance(s, SOUND_PLAY_LOOP, &playing));
    // Room for two of the three stopped instances, so a second call is needed for the last.
    int32_t freed[2] = {-1, -1};
    int32_t count = -1;
    EXPECT_FALSE(sm.FreeAllInstaces(nullptr, &count, 2));
    EXPECT_EQ(sm.GetLastErrorDetail(), 1u);
    ASSERT_TRUE(sm.FreeAllInstaces(freed, &count, 2));
    EXPECT_EQ(count, 2);
    EXPECT_EQ(freed[0], a);
    EXPECT_EQ(freed[1], b);
    ASSERT_TRUE(sm.FreeAllInstaces(freed, &count, 2));  // c was left held for want of room
    EXPECT_EQ(count, 1);
    EXPECT_EQ(freed[0], c);
    // An instance that is still playing is passed over.
    EXPECT_TRUE(sm.IsInstancePlaying(playing));
}

// Without keep-instances, a finished instance goes at the caller's next use.
class SoundInstancesNotKept : public SoundTest {
protected:
    // Opening with SOUND_OPEN_2D alone leaves out the keep-instances flag that the default flags
    // carry.
    SoundInstancesNotKept() : SoundTest(SOUND_OPEN_2D) {}
};

TEST_F(SoundInstancesNotKept, FinishedInstancesAreReleased)
{
    MemorySource m = ToneSource();
    SoundSample* s = Load(m);
    int32_t a, b, paused;
    ASSERT_TRUE(sm.Create2DInstance(s, 0, &a));
    ASSERT_TRUE(sm.Create2DInstance(s, 0, &b));
    ASSERT_TRUE(sm.Create2DInstance(s, SOUND_PLAY_LOOP, &paused));
    ASSERT_TRUE(sm.PauseInstance(paused));
    // Twice the length of the tone, so a and b have run out.
    RenderFrames(2 * kToneFrames);
    EXPECT_FALSE(sm.PauseInstance(a));
    EXPECT_EQ(sm.GetLastError(), SOUND_ERR_INSTANCE_GONE);
    EXPECT_FALSE(sm.IsInstancePlaying(b));
    EXPECT_EQ(sm.GetLastError(), SOUND_ERR_INSTANCE_GONE);
    EXPECT_TRUE(sm.ContinueInstance(paused));  // paused is not finished
    // Starts at 9 to show that the count is written even when the call finds nothing to free and
    // returns false.
    int32_t count = 9, freed[4];
    EXPECT_FALSE(sm.FreeAllInstaces(freed, &count, 4));
    EXPECT_EQ(count, 0);
    // Both released buffers are idle and ready for the sample again.
    int32_t c, d;
    ASSERT_TRUE(sm.Create2DInstance(s, 0, &c));
    ASSERT_TRUE(sm.Create2DInstance(s, 0, &d));
    // c and d took the buffers of a and b, and the third belongs to the paused instance; without
    // reuse there would be five.
    EXPECT_EQ(sm.GetPoolSize(), 3);
}

}  // namespace
