// The buffer pool: new buffers, reuse, duplicates, the memory budget and
// instance numbers that outlive their instance.
#include "SoundFixture.h"

#include "platwin/WinTime.h"

namespace {

using namespace soundtest;

// The low 20 bits of an instance number are the slot in the pool. The bits above them change when
// the slot gets a new owner, so numbers are compared under this mask when only the slot matters.
constexpr int32_t kIndexMask = 0xFFFFF;

class SoundPool : public SoundTest {
protected:
    // The buffer bytes of one tone sample.
    static constexpr int32_t kToneBytes = kToneFrames * 2;
};

TEST_F(SoundPool, NewBuffersWhilePlayingThenReuse)
{
    MemorySource m = ToneSource();
    SoundSample* s = Load(m);
    int32_t a, b;
    ASSERT_TRUE(sm.Create2DInstance(s, SOUND_PLAY_LOOP, &a));
    ASSERT_TRUE(sm.Create2DInstance(s, SOUND_PLAY_LOOP, &b));
    EXPECT_NE(a & kIndexMask, b & kIndexMask);
    EXPECT_EQ(sm.GetPoolSize(), 2);
    // Both instances are playing, so each needs a buffer of its own: 2 * 4400 = 8800 bytes.
    EXPECT_EQ(sm.GetBufferBytes(), 2 * kToneBytes);
    EXPECT_EQ(s->instanceCount, 2);
    // Stopping does not give up the caller's hold on a and b. That is why c below needs a third
    // buffer although two have stopped.
    ASSERT_TRUE(sm.StopSound(s));
    // Held instances are not reused, stopped or not.
    int32_t c;
    ASSERT_TRUE(sm.Create2DInstance(s, 0, &c));
    EXPECT_EQ(sm.GetPoolSize(), 3);
    // c must be stopped as well as released: a slot can be reused once its buffer is neither
    // playing nor held.
    ASSERT_TRUE(sm.StopInstance(c));
    for (int32_t i : {a, b, c}) ASSERT_TRUE(sm.ReleaseInstance(i));
    int32_t d;
    ASSERT_TRUE(sm.Create2DInstance(s, 0, &d));
    EXPECT_EQ(d & kIndexMask, a & kIndexMask);  // the first idle one of the sample
    EXPECT_EQ(sm.GetPoolSize(), 3);
    // The buffers are filled from the sample's copy in memory, so three buffers cost one read of
    // the source.
    EXPECT_EQ(m.reads, 1);
}

TEST_F(SoundPool, FreedSlotIsTakenFirstAndBytesFollowBuffers)
{
    MemorySource m = ToneSource();
    std::vector<SoundSample*> s;
    // Five separate samples, so that each takes its own slot, 0 to 4, and none can reuse the
    // buffer of another.
    for (int i = 0; i < 5; ++i) {
        s.push_back(Load(m));
        ASSERT_TRUE(sm.Play2D(s.back(), 0));
    }
    EXPECT_EQ(sm.GetPoolSize(), 5);
    EXPECT_EQ(sm.GetBufferBytes(), 5 * kToneBytes);
    // Freeing the sample releases its buffer at once but leaves a hole at slot 3. The next new
    // buffer fills that hole, so the pool still counts 5 slots afterwards instead of growing to 6.
    ASSERT_TRUE(sm.FreeSound(s[3]));
    EXPECT_EQ(sm.GetBufferBytes(), 4 * kToneBytes);
    SoundSample* next = Load(m);
    ASSERT_TRUE(sm.Play2D(next, 0));
    EXPECT_EQ(sm.GetLastInstance() & kIndexMask, 3);
    EXPECT_EQ(sm.GetPoolSize(), 5);
    EXPECT_EQ(sm.GetBufferBytes(), 5 * kToneBytes);
}

TEST_F(SoundPool, AtTheBudgetTheBufferIdleLongestIsTakenOver)
{
    *sm.GetMemoryBudget() = 3 * kToneBytes;
    MemorySource m = ToneSource();
    SoundSample* a = Load(m);
    SoundSample* b = Load(m);
    SoundSample* held = Load(m);
    SoundSample* c = Load(m);
    Sound3DParams p;
    ASSERT_TRUE(sm.Init3DParams(&p));
    ASSERT_TRUE(sm.Play3D(a, &p, 0));  // a 3D buffer, taken over below for 2D
    const int32_t oldest = sm.GetLastInstance() & kIndexMask;
    // The pauses keep the times of the plays apart, so that a's buffer is clearly the older one; a
    // and b are then stopped one straight after the other, a first.
    Sleep(2);
    ASSERT_TRUE(sm.Play2D(b, 0));
    int32_t h;
    ASSERT_TRUE(sm.Create2DInstance(held, 0, &h));  // held, never taken over
    ASSERT_TRUE(sm.StopInstance(h));
    Sleep(2);
    EXPECT_EQ(sm.GetBufferBytes(), 3 * kToneBytes);
    for (SoundSample* s : {a, b}) ASSERT_TRUE(sm.StopSound(s));

    // The budget of 3 * 4400 bytes is used up, so c cannot have a new buffer. The held one is
    // stopped too but is passed over, which leaves a's and b's, and a's has been idle longer.
    ASSERT_TRUE(sm.Play2D(c, SOUND_PLAY_LOOP));
    EXPECT_EQ(sm.GetLastInstance() & kIndexMask, oldest);
    EXPECT_EQ(sm.GetPoolSize(), 3);
    EXPECT_EQ(sm.GetBufferBytes(), 3 * kToneBytes);
    // Taking a buffer over removes the instance from its old sample, so a's next play has to find
    // a buffer again.
    EXPECT_EQ(a->instanceCount, 0);
    EXPECT_EQ(c->instanceCount, 1);
    EXPECT_NEAR(Rms(Settled(), 1), SineRms(kAmp), 0.01);  // really 2D now: both sides
    // Nothing idle any more: a new buffer beyond the budget.
    ASSERT_TRUE(sm.Play2D(a, SOUND_PLAY_LOOP));
    EXPECT_EQ(sm.GetPoolSize(), 3);  // b's idle buffer
    // b lost its buffer to a just above, and of the three left two are looping and one is held.
    // The budget yields in that case: the pool grows to 4 buffers rather than refuse the sound.
    ASSERT_TRUE(sm.Play2D(b, SOUND_PLAY_LOOP));
    EXPECT_EQ(sm.GetPoolSize(), 4);
}

TEST_F(SoundPool, StaleInstanceNumbersAreRefused)
{
    *sm.GetMemoryBudget() = 0;  // every new buffer takes over an idle one
    MemorySource m = ToneSource();
    SoundSample* first = Load(m);
    SoundSample* second = Load(m);
    int32_t old;
    ASSERT_TRUE(sm.Create2DInstance(first, 0, &old));
    ASSERT_TRUE(sm.StopInstance(old));
    ASSERT_TRUE(sm.ReleaseInstance(old));
    // Lets the buffer stand idle for a moment before the next instance looks for one to take over.
    Sleep(2);
    int32_t now;
    ASSERT_TRUE(sm.Create2DInstance(second, SOUND_PLAY_LOOP, &now));
    ASSERT_EQ(now & kIndexMask, old & kIndexMask);
    EXPECT_NE(now, old);
    // The calls run while the table is being built, in the order written. The loop only looks at
    // their results, and the error read after it is the one left by the last call, PauseInstance.
    const struct {
        const char* what;
        int result;
    } calls[] = {{"StopInstance", sm.StopInstance(old)},         {"ReleaseInstance", sm.ReleaseInstance(old)},
                 {"SetInstanceVolume", sm.SetInstanceVolume(old, 0)}, {"IsInstancePlaying", sm.IsInstancePlaying(old)},
                 {"PauseInstance", sm.PauseInstance(old)}};
    for (const auto& c : calls) EXPECT_EQ(c.result, 0) << c.what;
    EXPECT_EQ(sm.GetLastError(), SOUND_ERR_INSTANCE_GONE);
    EXPECT_TRUE(sm.IsInstancePlaying(now));  // the new owner is untouched
    EXPECT_NEAR(Rms(Settled(), 0), SineRms(kAmp), 0.01);

    // Slots count from 0, so the pool size is the first index out of range. Such a number is a bad
    // parameter, which is a different error from a valid slot that has changed hands.
    EXPECT_FALSE(sm.StopInstance(sm.GetPoolSize()));
    EXPECT_EQ(sm.GetLastError(), SOUND_ERR_PARAM);
    EXPECT_EQ(sm.GetLastErrorDetail(), 1u);
    EXPECT_FALSE(sm.StopInstance(-1));
    EXPECT_EQ(sm.GetLastErrorDetail(), 1u);
}

class SoundPoolSoftware : public SoundTest {
protected:
    SoundPoolSoftware() : SoundTest(kGameFlags, DSoundLoopbackOptions{kRate, 2, TRUE}) {}
};

TEST_F(SoundPoolSoftware, SimilarBuffersAreDuplicatedAndShareData)
{
    MemorySource m = ToneSource();
    SoundSample* s = Load(m);
    int32_t b;
    ASSERT_TRUE(sm.Play2D(s, SOUND_PLAY_LOOP));  // not held: the similar buffer
    ASSERT_TRUE(sm.Create2DInstance(s, SOUND_PLAY_LOOP, &b));
    EXPECT_EQ(sm.GetPoolSize(), 2);
    EXPECT_EQ(sm.GetBufferBytes(), kToneFrames * 2);  // the duplicate adds nothing
    EXPECT_EQ(m.reads, 1);
    // Nothing is rendered between the two starts, so both loops run in phase and their amplitudes
    // add: the level is twice that of one tone, where two tones out of step would give less.
    EXPECT_NEAR(Rms(Settled(), 0), 2 * SineRms(kAmp), 0.02);
    SoundBufferInfo info;
    ASSERT_TRUE(sm.GetInstanceInfo(b, &info));
    EXPECT_TRUE(info.caps.dwFlags & DSBCAPS_LOCSOFTWARE);
    EXPECT_FALSE(info.caps.dwFlags & DSBCAPS_STATIC);
    // Releasing the original and the duplicate leaves nothing counted.
    ASSERT_TRUE(sm.FreeSound(s));
    EXPECT_EQ(sm.GetBufferBytes(), 0);
}

}  // namespace
