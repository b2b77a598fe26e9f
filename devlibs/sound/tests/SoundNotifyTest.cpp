// Position notifications in thread and timer mode, and by polling: each
// fires once as the test renders past it, in position order; call-backs that
// stop their own buffer, and stops while a call-back runs, end cleanly.
#include "SoundFixture.h"

#include "platwin/WinTime.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

namespace {

using namespace soundtest;

// How long a test waits for a worker before it fails: long enough for a
// machine under heavy load, and a bound, so that a case fails rather than hangs.
constexpr auto kPatience = std::chrono::seconds(10);

// Waits for `done` to hold, sleeping a millisecond at a time, up to kPatience.
template <typename Done>
bool WaitFor(Done done)
{
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        Sleep(1);
    }
    return true;
}

// What the call-backs saw; one recorder at a time.
struct Recorder {
    std::mutex lock;
    std::vector<int32_t> fired;
    std::atomic<bool> inside{false}, finished{false}, stopOwn{false};
    // A slow call-back first waits for the test to have seen it inside (or
    // for kPatience): a test descheduled for a while cannot miss it.
    std::atomic<bool> seen{false};
    std::atomic<int> slowMs{0};
    std::atomic<int> stopResult{-1};

    std::vector<int32_t> Fired()
    {
        std::lock_guard l(lock);
        return fired;
    }
};
Recorder* gRecorder = nullptr;

void Record(SoundManager* manager, SoundBuffer* buffer, int32_t value)
{
    Recorder& r = *gRecorder;
    r.inside = true;
    {
        std::lock_guard l(r.lock);
        r.fired.push_back(value);
    }
    if (r.slowMs) {
        WaitFor([&] { return r.seen.load(); });
        std::this_thread::sleep_for(std::chrono::milliseconds(r.slowMs.load()));
    }
    if (r.stopOwn) r.stopResult = manager->StopBuffer(buffer);
    r.finished = true;
    r.inside = false;
}

// Waits for the worker to have fired `count` call-backs.
bool WaitFired(Recorder& r, size_t count)
{
    return WaitFor([&] { return r.Fired().size() >= count; });
}

// Waits for a slow call-back to be running, and lets it go on.
bool WaitInside(Recorder& r)
{
    if (!WaitFor([&] { return r.inside.load(); })) return false;
    r.seen = true;
    return true;
}

// Several worker turns with nothing due must fire nothing.
void Idle() { Sleep(25); }

// Waits until a worker has removed the buffer's notifications; the flag is
// cleared last, so the other fields can be read once it is.
bool WaitRemoved(const SoundBuffer* b)
{
    return WaitFor([&] { return !(b->flags & SOUND_BUFFER_NOTIFY); });
}

struct Mode {
    const char* name;
    uint32_t flags;
};

class SoundNotify : public SoundTest, public testing::WithParamInterface<Mode> {
protected:
    SoundNotify() : SoundTest(GetParam().flags) {}

    void SetUp() override
    {
        SoundTest::SetUp();
        sm.SetWorkerPeriod(2);
        gRecorder = &recorder;
    }
    void TearDown() override
    {
        if (sm.GetPoolSize()) sm.Close();  // ends every worker before the recorder goes
        gRecorder = nullptr;
        SoundTest::TearDown();
    }

    // A notification buffer holding the tone, not attached to any sample.
    SoundBuffer* RawTone()
    {
        const std::vector<uint8_t> tone = Tone(Pcm(kRate, 16, 1), kTone, kToneFrames, kAmp);
        SoundBuffer* b = sm.CreateRawBuffer(static_cast<int32_t>(tone.size()), kRate, 16, 1,
                                            SOUND_KIND_2D | SOUND_KIND_NOTIFY);
        EXPECT_NE(b, nullptr) << sm.GetLastErrorString();
        if (b) {
            EXPECT_TRUE(sm.CopyToBuffer(b, 0, static_cast<uint32_t>(tone.size()), tone.data()));
        }
        return b;
    }

    static SoundNotification Bytes(int32_t position) { return {SOUND_NOTIFY_BYTES, position, Record, nullptr, 0}; }

    // Renders until the cursor has passed `bytes` (16-bit mono: 2 a frame).
    void RenderTo(SoundBuffer* b, uint32_t bytes)
    {
        uint32_t at = 0;
        ASSERT_TRUE(sm.GetBufferPosition(b, &at));
        if (bytes > at) RenderFrames((bytes - at) / 2);
    }

    Recorder recorder;
};

TEST_P(SoundNotify, FireOnceEachInPositionOrder)
{
    SoundBuffer* b = RawTone();
    ASSERT_NE(b, nullptr);
    SoundNotification entries[] = {Bytes(3000), Bytes(1000), Bytes(2000)};
    ASSERT_TRUE(sm.SetNotifications(b, 3, entries));
    EXPECT_EQ(entries[0].position, 1000);  // the caller's array is sorted too
    EXPECT_EQ(b->notificationCount, 3);
    ASSERT_TRUE(sm.StartBuffer(b, 0, 0));
    Idle();
    RenderTo(b, 800);
    Idle();
    EXPECT_TRUE(recorder.Fired().empty());
    for (int32_t position : {1000, 2000, 3000}) {
        RenderTo(b, uint32_t(position) + 20);
        ASSERT_TRUE(WaitFired(recorder, size_t(position / 1000)));
    }
    Idle();
    EXPECT_EQ(recorder.Fired(), (std::vector<int32_t>{1000, 2000, 3000}));
    // After the last entry of a buffer that does not loop, nothing more.
    RenderFrames(kToneFrames);
    Idle();
    EXPECT_EQ(recorder.Fired().size(), 3u);
    if (GetParam().flags & SOUND_OPEN_TIMER) {
        // The tick that reached the end removed the table and its timer.
        ASSERT_TRUE(WaitRemoved(b));
        EXPECT_EQ(b->notifying, 0);
        EXPECT_EQ(b->timer, 0u);
    }
    EXPECT_TRUE(sm.StopBuffer(b));
    EXPECT_EQ(b->notifying, 0);
}

TEST_P(SoundNotify, LoopingBufferFiresEveryPassPausedNever)
{
    SoundBuffer* b = RawTone();
    SoundNotification entries[] = {Bytes(1000), Bytes(3000)};
    ASSERT_TRUE(sm.SetNotifications(b, 2, entries));
    ASSERT_TRUE(sm.StartBuffer(b, SOUND_PLAY_LOOP, 0));
    size_t expected = 0;
    for (int pass = 0; pass < 3; ++pass) {
        for (uint32_t position : {1000u, 3000u}) {
            RenderTo(b, position + 20);
            ASSERT_TRUE(WaitFired(recorder, ++expected)) << "pass " << pass;
        }
        RenderFrames(kToneFrames - 1510);  // round to the next pass
    }
    EXPECT_EQ(recorder.Fired(), (std::vector<int32_t>{1000, 3000, 1000, 3000, 1000, 3000}));

    ASSERT_TRUE(sm.PauseBuffer(b));
    Idle();
    RenderFrames(kToneFrames);
    Idle();
    EXPECT_EQ(recorder.Fired().size(), 6u);
    ASSERT_TRUE(sm.ContinueBuffer(b));
    // A step short of the last position seen, so that the worker finds the
    // cursor wrapped however few of its turns the machine gave it meanwhile.
    RenderTo(b, 1020);
    ASSERT_TRUE(WaitFired(recorder, 7));
    RenderTo(b, 3020);
    ASSERT_TRUE(WaitFired(recorder, 8));
    EXPECT_EQ(recorder.Fired().back(), 3000);
}

TEST_P(SoundNotify, ALoopingTableStartsOverOnlyAfterTheCursorWraps)
{
    // Past its last entry the cursor lies beyond every position until it wraps
    // round the end: the first entry must wait for that, even with the cursor
    // standing still.
    SoundBuffer* b = RawTone();
    SoundNotification entries[] = {Bytes(1000), Bytes(3000)};
    ASSERT_TRUE(sm.SetNotifications(b, 2, entries));
    ASSERT_TRUE(sm.StartBuffer(b, SOUND_PLAY_LOOP, 0));
    RenderTo(b, 3020);
    ASSERT_TRUE(WaitFired(recorder, 2));
    ASSERT_TRUE(sm.PauseBuffer(b));
    Idle();
    EXPECT_EQ(recorder.Fired().size(), 2u);
    ASSERT_TRUE(sm.ContinueBuffer(b));
    RenderFrames(kToneFrames - 1510 - 10);  // to just short of the end
    Idle();
    EXPECT_EQ(recorder.Fired().size(), 2u);
    RenderFrames(10 + 510);  // wrapped, and past 1000 of the next pass
    EXPECT_TRUE(WaitFired(recorder, 3));
}

TEST_P(SoundNotify, PercentagesNeedTheSample)
{
    SoundBuffer* raw = RawTone();
    SoundNotification percent[] = {{SOUND_NOTIFY_PERCENT, 50, Record, nullptr, 0}};
    EXPECT_FALSE(sm.SetNotifications(raw, 1, percent));
    EXPECT_EQ(sm.GetLastError(), SOUND_ERR_PERCENT);
    EXPECT_EQ(raw->notifying, 0);
    EXPECT_FALSE(sm.SetNotifications(raw, 0, percent));
    EXPECT_EQ(sm.GetLastErrorDetail(), 2u);
    EXPECT_FALSE(sm.SetNotifications(raw, 1, nullptr));
    EXPECT_EQ(sm.GetLastErrorDetail(), 3u);

    MemorySource m = ToneSource();
    SoundSample* s = Load(m);
    SoundBuffer* b = sm.AcquireBuffer(s, SOUND_KIND_2D | SOUND_KIND_NOTIFY);
    ASSERT_NE(b, nullptr);
    SoundNotification entries[] = {{SOUND_NOTIFY_PERCENT | SOUND_NOTIFY_BYTES, 100, Record, nullptr, 0},
                                   {SOUND_NOTIFY_PERCENT, 50, Record, nullptr, 0}};
    ASSERT_TRUE(sm.SetNotifications(b, 2, entries));
    EXPECT_EQ(b->notifications[0].position, 2200 - 2);  // a block before the middle
    EXPECT_EQ(b->notifications[1].position, 4400 - 2);  // a block before the end
    EXPECT_EQ(b->notifications[1].value, 100);
    EXPECT_EQ(b->notifications[1].flags, SOUND_NOTIFY_PERCENT);
    ASSERT_TRUE(sm.StartBuffer(b, 0, 0));
    RenderTo(b, 2200);
    ASSERT_TRUE(WaitFired(recorder, 1));
    RenderFrames(kToneFrames);  // to the end, where the buffer stops
    ASSERT_TRUE(WaitFired(recorder, 2));
    EXPECT_EQ(recorder.Fired(), (std::vector<int32_t>{50, 100}));
}

TEST_P(SoundNotify, CallbackStopsItsOwnBuffer)
{
    SoundBuffer* b = RawTone();
    SoundNotification entries[] = {Bytes(1000), Bytes(2000)};
    ASSERT_TRUE(sm.SetNotifications(b, 2, entries));
    recorder.stopOwn = true;
    ASSERT_TRUE(sm.StartBuffer(b, SOUND_PLAY_LOOP, 0));
    RenderTo(b, 1020);
    ASSERT_TRUE(WaitFired(recorder, 1));
    ASSERT_TRUE(WaitRemoved(b));
    EXPECT_EQ(recorder.stopResult, 1);
    EXPECT_EQ(b->notifying, 0);
    EXPECT_EQ(b->notifications, nullptr);
    EXPECT_FALSE(sm.IsBufferPlaying(b));
    RenderFrames(2 * kToneFrames);
    Idle();
    EXPECT_EQ(recorder.Fired().size(), 1u);
    // The buffer takes a new table afterwards.
    recorder.stopOwn = false;
    SoundNotification again[] = {Bytes(500)};
    ASSERT_TRUE(sm.SetNotifications(b, 1, again));
    ASSERT_TRUE(sm.SetBufferPosition(b, 0));
    ASSERT_TRUE(sm.ContinueBuffer(b) || sm.StartBuffer(b, 0, 0));
    RenderTo(b, 520);
    EXPECT_TRUE(WaitFired(recorder, 2));
}

TEST_P(SoundNotify, StoppingWaitsForARunningCallback)
{
    SoundBuffer* b = RawTone();
    SoundNotification entries[] = {Bytes(1000), Bytes(2000)};
    ASSERT_TRUE(sm.SetNotifications(b, 2, entries));
    recorder.slowMs = 40;
    ASSERT_TRUE(sm.StartBuffer(b, SOUND_PLAY_LOOP, 0));
    RenderTo(b, 1020);
    ASSERT_TRUE(WaitInside(recorder));
    EXPECT_TRUE(sm.StopBuffer(b));
    EXPECT_TRUE(recorder.finished);  // the call-back returned before the stop did
    EXPECT_EQ(b->notifying, 0);
    // Releasing the buffer while another call-back runs is as clean.
    recorder.finished = false;
    recorder.seen = false;
    SoundNotification again[] = {Bytes(500)};
    ASSERT_TRUE(sm.SetNotifications(b, 1, again));
    ASSERT_TRUE(sm.SetBufferPosition(b, 0));
    ASSERT_TRUE(sm.StartBuffer(b, SOUND_PLAY_LOOP, 0));
    RenderTo(b, 520);
    ASSERT_TRUE(WaitInside(recorder));
    EXPECT_TRUE(sm.ReleaseBuffer(b));
    EXPECT_TRUE(recorder.finished);
}

INSTANTIATE_TEST_SUITE_P(Workers, SoundNotify,
                         testing::Values(Mode{"Thread", SOUND_OPEN_3D | SOUND_OPEN_KEEP_INSTANCES},
                                         Mode{"Timer", kGameFlags}),
                         [](const testing::TestParamInfo<Mode>& info) { return info.param.name; });

// Without thread or timer the caller polls.
class SoundNotifyPolled : public SoundTest {
protected:
    SoundNotifyPolled() : SoundTest(SOUND_OPEN_2D | SOUND_OPEN_NO_WORKER) {}
};

TEST_F(SoundNotifyPolled, UpdateNotificationsFiresOnTheCallersThread)
{
    Recorder recorder;
    gRecorder = &recorder;
    sm.SetWorkerPeriod(0);
    const std::vector<uint8_t> tone = Tone(Pcm(kRate, 16, 1), kTone, kToneFrames, kAmp);
    SoundBuffer* b = sm.CreateRawBuffer(4400, kRate, 16, 1, SOUND_KIND_2D | SOUND_KIND_NOTIFY);
    ASSERT_NE(b, nullptr);
    SoundNotification entries[] = {{SOUND_NOTIFY_BYTES, 1000, Record, nullptr, 0}};
    ASSERT_TRUE(sm.SetNotifications(b, 1, entries));
    EXPECT_EQ(b->thread, nullptr);
    EXPECT_EQ(b->timer, 0u);
    ASSERT_TRUE(sm.StartBuffer(b, 0, 0));
    RenderFrames(520);
    for (int i = 0; i < 3 && recorder.Fired().empty(); ++i) {
        Sleep(2);
        ASSERT_TRUE(sm.UpdateNotifications());
    }
    EXPECT_EQ(recorder.Fired(), std::vector<int32_t>{1000});
    EXPECT_EQ(b->notifying, 0);  // the last entry of a buffer that does not loop
    gRecorder = nullptr;
}

}  // namespace
