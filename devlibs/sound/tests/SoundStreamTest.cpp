// Streams on the loopback device, with the worker as a thread and as the
// multimedia timer: the test renders a chunk at a time and waits for the
// refill it calls for, so the mix is exactly what the stream wrote.
#include "StreamSource.h"

#include "adpcm/ApcCodec.h"

namespace {

using namespace soundtest;

// 22050 Hz 16-bit mono: 32 chunks of 1380 bytes (690 frames).
constexpr uint32_t kMonoChunkFrames = 690;
// 22080 frames or 44160 bytes. At 22050 Hz that is 1001 ms, the buffer length the streams below
// report.
constexpr uint32_t kMonoBufferFrames = 32 * kMonoChunkFrames;
constexpr double kTolerance = 1.0;  // in 16-bit steps

// One way of running the worker that refills the streams: the flags open the device, the name
// labels the test.
struct Mode {
    const char* name;
    uint32_t flags;
};

class SoundStreams : public SoundTest, public testing::WithParamInterface<Mode> {
protected:
    SoundStreams() : SoundTest(GetParam().flags) {}

    void SetUp() override
    {
        SoundTest::SetUp();
        sm.SetWorkerPeriod(1);
    }

    // Returns null, with the failure already recorded, if the stream does not open, so callers
    // check the result before using it. The source is passed on by address and is called from the
    // worker, so it must outlive the stream.
    SoundStream* Open(PcmSource& source, uint32_t flags)
    {
        SoundStream* s = nullptr;
        EXPECT_TRUE(sm.OpenStreamWithEvents(&PcmSource::kEvents, "stream", flags, &s, PcmSource::Info,
                                            PcmSource::Read, PcmSource::Seek, PcmSource::Close, &source))
            << sm.GetLastErrorString();
        return s;
    }

    // Renders `chunks` chunks, each followed by the refill its end calls for.
    std::vector<float> Play(SoundStream* s, const std::atomic<int>& refills, int chunks, uint32_t frameBytes = 2)
    {
        std::vector<float> out;
        // The chunk size is in bytes, and `frameBytes` is that of the source: 1380 / 2 for mono
        // and 2760 / 4 for stereo are both 690 frames.
        const DWORD frames = static_cast<DWORD>(s->chunkBytes) / frameBytes;
        for (int i = 0; i < chunks; ++i) {
            // Read before rendering, because the worker may refill while the frames are still
            // being rendered. A count taken afterwards could already include that refill, and the
            // wait would then be for one that never comes.
            const int before = refills;
            const std::vector<float> part = RenderFrames(frames);
            out.insert(out.end(), part.begin(), part.end());
            // Rendering on without the refill would play old data and fail every later comparison,
            // so the loop ends at the first one missing and returns what it has.
            if (!WaitAtLeast(refills, before + 1)) {
                ADD_FAILURE() << "no refill after chunk " << i;
                break;
            }
        }
        return out;
    }

    static void Append(std::vector<float>& out, const std::vector<float>& more)
    {
        out.insert(out.end(), more.begin(), more.end());
    }
};

TEST_P(SoundStreams, EndsOnTheThirdPassAtTheRemainderThenSilence)
{
    PcmSource source;
    // 55200 frames, two and a half buffers: the sound ends on the third pass, in the middle of the
    // buffer.
    const std::vector<int16_t> pcm = Noise(kMonoBufferFrames * 5 / 2);
    source.bytes = Bytes(pcm);
    SoundStream* s = Open(source, 0);
    ASSERT_NE(s, nullptr);
    ASSERT_NE(s->buffer, nullptr);
    EXPECT_EQ(s->chunkCount, 32);
    EXPECT_EQ(s->chunkBytes, 1380);
    // The end lies 110400 bytes in. That is two whole buffers of 44160 bytes, the laps counted
    // here, and a remainder of 22080 bytes at which the third pass has to stop.
    EXPECT_EQ(s->lapsLeft, 2);
    EXPECT_EQ(s->bufferMs, 1001u);
    EXPECT_EQ(s->buffer->flags & (SOUND_BUFFER_CIRCULAR | SOUND_BUFFER_HELD_BIT | SOUND_BUFFER_LOOP),
              SOUND_BUFFER_CIRCULAR | SOUND_BUFFER_HELD_BIT | SOUND_BUFFER_LOOP);

    // 80 * 690 = 55200 frames is exactly the length of the sound. The end position has been
    // reached but not passed, so the end must not have been reported yet.
    std::vector<float> out = Play(s, source.chunks, 80);  // two and a half buffers
    EXPECT_EQ(source.ends, 0);
    EXPECT_TRUE(sm.IsStreamPlaying(s));
    Append(out, RenderFrames(1));  // just past the end position
    ASSERT_TRUE(WaitAtLeast(source.ends, 1));
    EXPECT_FALSE(sm.IsStreamPlaying(s));
    uint32_t cursor = 0;
    ASSERT_TRUE(sm.GetBufferPosition(s->buffer, &cursor));
    // The remainder of 22080 bytes plus the 2 bytes of the one extra frame.
    EXPECT_EQ(cursor, uint32_t(source.bytes.size() % (kMonoBufferFrames * 2)) + 2);
    Append(out, RenderFrames(3000));
    // The cursor has not moved although 3000 frames were rendered, so the buffer has really
    // stopped and is not just playing silence.
    ASSERT_TRUE(sm.GetBufferPosition(s->buffer, &cursor));
    EXPECT_EQ(cursor, uint32_t(source.bytes.size() % (kMonoBufferFrames * 2)) + 2);

    // The source in order, then nothing.
    EXPECT_LE(MaxError(out, pcm, 1), kTolerance);
    EXPECT_EQ(Rms(out, 0, pcm.size()), 0.0);
    int32_t read = 0;
    ASSERT_TRUE(sm.GetStreamReadBytes(s, &read));
    EXPECT_EQ(read, int32_t(source.bytes.size()));
    EXPECT_TRUE(sm.CloseStream(s));
    EXPECT_EQ(source.closes, 1);
    EXPECT_EQ(source.loops, 0);
}

TEST_P(SoundStreams, LoopingStreamCrossesItsLoopPointsWithoutGapOrRepeat)
{
    PcmSource source;
    // 28704 frames, or 41.6 chunks: the first loop point comes 414 frames into a chunk, so one
    // refill has to take the end of the source and its beginning together.
    const size_t length = kMonoBufferFrames * 13 / 10;  // the loop falls inside a chunk
    const std::vector<int16_t> pcm = Noise(length, 7);
    source.bytes = Bytes(pcm);
    SoundStream* s = Open(source, SOUND_STREAM_LOOP);
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(s->flags & SOUND_STREAM_LOOPING);

    // 128 chunks are four buffers, 88320 frames. With the one read ahead that makes 110400 frames,
    // and 110400 / 28704 = 3.8, so the source has been rewound three times.
    const std::vector<float> out = Play(s, source.chunks, 4 * 32);
    // Reading runs a buffer ahead of the cursor: 5 buffers read, 3 loops.
    EXPECT_EQ(source.loops, 3);
    // The expected output is the source repeated end to end. The rendered output is stereo, hence
    // the division by 2 to get frames to compare with the mono source.
    std::vector<int16_t> looped;
    while (looped.size() < out.size() / 2) looped.insert(looped.end(), pcm.begin(), pcm.end());
    EXPECT_LE(MaxError(out, looped, 1), kTolerance);
    // Each window of 600 frames starts 300 before a loop point, at 28704, 57408 and 86112, and so
    // lies across the seam. Any best lag other than 0 would mean frames dropped or repeated there.
    for (size_t loop = 1; loop * length < out.size() / 2; ++loop)
        EXPECT_EQ(BestLag(out, looped, 1, loop * length - 300, 600, loop * length - 300, 40), 0) << "loop " << loop;
    EXPECT_TRUE(sm.IsStreamPlaying(s));
    EXPECT_TRUE(sm.CloseStream(s));
    EXPECT_EQ(source.closes, 1);
}

TEST_P(SoundStreams, SoundShorterThanTheBufferPlaysAsASample)
{
    PcmSource source;
    // 1000 frames are far less than the 22080 of the circular buffer, so no such buffer is made:
    // the stream holds a sample instead, and has no worker refills to wait for.
    const std::vector<int16_t> pcm = Noise(1000, 3);
    source.bytes = Bytes(pcm);
    SoundStream* s = Open(source, 0);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->buffer, nullptr);
    ASSERT_NE(s->sample, nullptr);
    EXPECT_TRUE(sm.IsStreamPlaying(s));
    // Renders past the end of the sound, so that the stream can be seen to have stopped by itself.
    const std::vector<float> out = RenderFrames(1500);
    EXPECT_LE(MaxError(out, pcm, 1), kTolerance);
    EXPECT_FALSE(sm.IsStreamPlaying(s));
    EXPECT_EQ(source.infos, 2);  // the opener, then the loader
    EXPECT_EQ(source.closes, 2);
    EXPECT_TRUE(sm.CloseStream(s));
}

TEST_P(SoundStreams, LateWorkerPutsTheCursorBackWhereTheRefillBelongs)
{
    // Four chunks of 1000 bytes make 2000 frames, 90.7 ms at 22050 Hz. The short buffer lets the
    // test fall a whole buffer behind with a brief sleep.
    ASSERT_TRUE(sm.SetStreamChunking(4, 1000));  // a buffer of 90 ms
    PcmSource source;
    source.bytes = Bytes(Noise(12 * 500));
    SoundStream* s = Open(source, SOUND_STREAM_CHUNKING);
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->bufferMs, 90u);
    Play(s, source.chunks, 1);
    // One chunk of 500 frames has played, so this takes the cursor to frame 999, byte 1998: one
    // byte short of the notification at 1999.
    RenderFrames(499);  // a frame before the next chunk's end
    // Longer than the 90 ms buffer. By the clock, the next refill now comes more than a whole
    // buffer late.
    Sleep(150);
    // Carries the cursor over the notification to byte 2018. The late refill then has to move it
    // back to where the chunk ended.
    RenderFrames(10);
    ASSERT_TRUE(WaitAtLeast(source.chunks, 2));
    ASSERT_TRUE(WaitAtLeast(source.reads, 3));  // the refill has moved the cursor first
    uint32_t cursor = 0;
    ASSERT_TRUE(sm.GetBufferPosition(s->buffer, &cursor));
    EXPECT_EQ(cursor, 1998u);  // 1999, the notification, rounded down to a frame
    EXPECT_TRUE(sm.CloseStream(s));
}

TEST_P(SoundStreams, ContinuingAfterAPauseLongerThanTheBufferRepeatsNothing)
{
    // The game pauses its music with the race; a pause is no worker falling
    // a buffer behind, so the cursor stays where it was.
    PcmSource source;
    // Noise rather than a tone: any frame repeated or left out gives an error far beyond the
    // tolerance, where a tone might hide it.
    const std::vector<int16_t> pcm = Noise(kMonoBufferFrames * 2, 9);
    source.bytes = Bytes(pcm);
    SoundStream* s = Open(source, 0);
    ASSERT_NE(s, nullptr);
    std::vector<float> out = Play(s, source.chunks, 3);
    ASSERT_TRUE(sm.PauseStream(s));
    // By the clock, more than a buffer's length now passes between two refills, just as with a
    // late worker. Were the pause counted as lateness, the cursor would be put back and the frames
    // after it heard twice.
    Sleep(s->bufferMs + 200);
    ASSERT_TRUE(sm.ContinueStream(s));
    Append(out, Play(s, source.chunks, 4));
    EXPECT_LE(MaxError(out, pcm, 1), kTolerance) << "a frame played twice, or one left out";
    EXPECT_TRUE(sm.CloseStream(s));
}

// An APC file streamed through call-backs that decode it chunk by chunk.
struct ApcSource {
    std::vector<uint8_t> apc;
    // The decoder's running state. Each chunk continues from where the last one left it, so reads
    // must come in order; only Info and Seek start it over.
    AdpcmStream stream{};
    // The place in the decoded sound, in PCM bytes, which Seek reports when asked for the current
    // position.
    uint32_t position = 0;
    // Counted up on the worker's side while the test waits on it, hence atomic.
    std::atomic<int> chunks{0};

    // Takes the PCM size and format from the APC header and sets the decoder to the start, so that
    // an opening read needs no seek first. Returns 0 if either step fails.
    static int Info(const char*, uint32_t* bytes, uint32_t* frequency, uint32_t* bits, uint32_t* channels,
                    void* user)
    {
        auto* a = static_cast<ApcSource*>(user);
        int stereo = 0;
        if (Adpcm_GetPcmSize(a->apc.data(), bytes, frequency, &stereo) != ADPCM_OK) return 0;
        *bits = 16;
        *channels = stereo ? 2 : 1;
        a->position = 0;
        return Adpcm_InitDecodeStream(a->apc.data(), uint32_t(a->apc.size()), &a->stream) == ADPCM_OK;
    }
    static int Read(void* destination, uint32_t bytes, void* user)
    {
        auto* a = static_cast<ApcSource*>(user);
        // The stream asks in bytes but the decoder counts frames: a stereo chunk of 2760 bytes is
        // 690 frames.
        const uint32_t frameBytes = a->stream.fStereo ? 4 : 2;
        uint32_t missing = 0;
        void* out = destination;
        // Frames missing at the end count as a failure and are not filled with silence. A refill
        // that crosses the loop point therefore has to be split: read up to the end, seek to 0,
        // read the rest.
        if (Adpcm_DecodeStream(&out, &a->stream, bytes / frameBytes, &missing) != ADPCM_OK || missing) return 0;
        a->position += bytes;
        return 1;
    }
    // Serves two requests, telling the current position and going back to the start, and answers
    // -1 to others. ADPCM codes each sample relative to those before it, so a jump into the middle
    // would leave the decoder without its state.
    static int32_t Seek(int32_t offset, uint32_t origin, void* user)
    {
        auto* a = static_cast<ApcSource*>(user);
        if (origin == SOUND_SEEK_CUR && offset == 0) return int32_t(a->position);
        if (origin != SOUND_SEEK_SET || offset != 0) return -1;
        a->position = 0;
        // Going back needs a fresh decoder state as well as position 0; with the old state the
        // second pass would not match the first.
        return Adpcm_InitDecodeStream(a->apc.data(), uint32_t(a->apc.size()), &a->stream) == ADPCM_OK ? 0 : -1;
    }
    // The data lies in memory owned by the test, so there is nothing to close.
    static int Close(void*) { return 1; }
    static void OnChunk(SoundManager*, SoundStream*, void* user) { ++static_cast<ApcSource*>(user)->chunks; }
};

TEST_P(SoundStreams, ApcMusicMatchesAWholeDecodeAcrossItsLoop)
{
    ASSERT_EQ(Adpcm_Init(ADPCM_VERSION), ADPCM_OK);
    // A stereo piece of a buffer and a half: two voices and a little noise.
    const size_t frames = 22080 * 3 / 2;
    // Two samples for each frame, one a channel.
    const std::vector<int16_t> noise = Noise(frames * 2, 11);
    std::vector<int16_t> pcm(frames * 2);
    for (size_t i = 0; i < frames; ++i) {
        const double t = double(i) / kRate;
        // The noise is at most 4096 after the division, so the sum stays within 13096 and cannot
        // overflow 16 bits. The other channel gets a different tone and different noise, so that
        // swapped channels would be noticed.
        pcm[2 * i] = int16_t(9000 * std::sin(2 * M_PI * 220 * t) + noise[2 * i] / 8);
        pcm[2 * i + 1] = int16_t(7000 * std::sin(2 * M_PI * 331 * t + 1.0) + noise[2 * i + 1] / 8);
    }
    ApcSource source;
    uint32_t apcBytes = 0;
    ASSERT_EQ(Adpcm_GetAdpcmSize(uint32_t(pcm.size() * 2), &apcBytes, 1), ADPCM_OK);
    source.apc.resize(apcBytes);
    ASSERT_EQ(Adpcm_Encode(pcm.data(), uint32_t(pcm.size() * 2), source.apc.data(), apcBytes, kRate, 1), ADPCM_OK);
    // ADPCM loses detail, so the stream is compared with one decode of the whole file and not with
    // the PCM that went into the encoder.
    std::vector<int16_t> decoded(pcm.size());
    ASSERT_EQ(Adpcm_Decode(source.apc.data(), apcBytes, decoded.data(), uint32_t(decoded.size() * 2)), ADPCM_OK);

    const SoundStreamEvents events{nullptr, nullptr, ApcSource::OnChunk};
    SoundStream* s = nullptr;
    ASSERT_TRUE(sm.OpenStreamWithEvents(&events, "music.apc", SOUND_STREAM_LOOPING | SOUND_STREAM_PARAMS, &s,
                                        ApcSource::Info, ApcSource::Read, ApcSource::Seek, ApcSource::Close,
                                        &source))
        << sm.GetLastErrorString();
    EXPECT_EQ(s->chunkBytes, 2760);
    // 96 chunks are 66240 frames, exactly twice the 33120 of the piece, so the output holds one
    // seam, in the middle.
    const std::vector<float> out = Play(s, source.chunks, 3 * 32, 4);
    std::vector<int16_t> looped;
    while (looped.size() < out.size()) looped.insert(looped.end(), decoded.begin(), decoded.end());
    // Both sides are interleaved stereo here, so sizes and samples compare directly, without the
    // halving the mono tests need.
    EXPECT_LE(MaxError(out, looped, 2), kTolerance);
    EXPECT_EQ(BestLag(out, looped, 2, frames - 300, 600, frames - 300, 40), 0);
    EXPECT_TRUE(sm.CloseStream(s));
}

TEST_P(SoundStreams, ClosingWaitsForARefillInProgress)
{
    PcmSource source;
    source.bytes = Bytes(Noise(kMonoBufferFrames * 3));
    SoundStream* s = Open(source, SOUND_STREAM_LOOP);
    ASSERT_NE(s, nullptr);
    // Set after opening, so that the read which fills the first buffer is quick and the next one,
    // the refill, is slow.
    source.slowReadMs = 60;
    // One chunk's worth, enough to call for a single refill. Play is not used because it would
    // wait for that refill, and the close below has to come in the middle of it.
    RenderFrames(kMonoChunkFrames);
    // The wait is bounded, so that a worker that never starts the read makes the test fail instead
    // of hang.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!source.inRead && std::chrono::steady_clock::now() < until) Sleep(1);
    ASSERT_TRUE(source.inRead);
    source.readSeen = true;
    EXPECT_TRUE(sm.CloseStream(s));
    // Checked straight after the close: had it not waited, the read would still be running here,
    // and would go on to use a source that is about to be destroyed.
    EXPECT_TRUE(source.readDone);
    EXPECT_FALSE(source.inRead);
    EXPECT_EQ(source.closes, 1);
}

TEST_P(SoundStreams, FailedRefillStopsTheStream)
{
    PcmSource source;
    source.bytes = Bytes(Noise(kMonoBufferFrames * 3));
    SoundStream* s = Open(source, SOUND_STREAM_LOOP);
    ASSERT_NE(s, nullptr);
    // Opening has made one read, so this picks the fourth: two refills succeed and the third
    // fails.
    source.failReadAt = source.reads + 3;
    Play(s, source.chunks, 3);
    // Play counts chunk reports, not successful reads, so the failed refill may still be in
    // progress here. This waits until the worker has taken the notifications off the buffer, for
    // at most 5000 sleeps of a millisecond.
    for (int i = 0; i < 5000 && (s->buffer->flags & SOUND_BUFFER_NOTIFY); ++i) Sleep(1);
    EXPECT_FALSE(s->buffer->flags & SOUND_BUFFER_NOTIFY);
    EXPECT_FALSE(sm.IsStreamPlaying(s));
    const std::vector<float> after = RenderFrames(2000);
    EXPECT_EQ(Rms(after, 0), 0.0);
    // The read at opening and three refills, the last being the one that failed.
    EXPECT_EQ(source.reads, 4);  // nothing more is read
    EXPECT_TRUE(sm.CloseStream(s));
    // The failure stops the stream but leaves the source to CloseStream, which closes it once.
    EXPECT_EQ(source.closes, 1);
}

INSTANTIATE_TEST_SUITE_P(Workers, SoundStreams,
                         testing::Values(Mode{"Thread", SOUND_OPEN_3D | SOUND_OPEN_KEEP_INSTANCES},
                                         Mode{"Timer", kGameFlags}),
                         [](const testing::TestParamInfo<Mode>& info) { return info.param.name; });

// Opening and addressing streams: errors, 3D, and streams outliving Close.
class SoundStreamCalls : public SoundTest {
protected:
    SoundStream* Open(PcmSource& source, uint32_t flags = 0)
    {
        SoundStream* s = nullptr;
        EXPECT_TRUE(sm.OpenStream("stream", flags, &s, PcmSource::Info, PcmSource::Read, PcmSource::Seek,
                                  PcmSource::Close, &source))
            << sm.GetLastErrorString();
        return s;
    }
};

TEST_F(SoundStreamCalls, OpenReportsEachFailureAndKeepsNothing)
{
    PcmSource source;
    source.bytes = Bytes(Noise(kMonoBufferFrames * 2));
    // A pointer that is neither null nor usable, so that the check for null below proves that a
    // failed open writes to it.
    SoundStream* s = reinterpret_cast<SoundStream*>(1);
    const auto I = PcmSource::Info;
    const auto R = PcmSource::Read;
    const auto S = PcmSource::Seek;
    const auto C = PcmSource::Close;
    EXPECT_FALSE(sm.OpenStream(nullptr, 0, &s, I, R, S, C, &source));
    EXPECT_EQ(sm.GetLastErrorDetail(), 1u);
    EXPECT_FALSE(sm.OpenStream("x", 0, &s, I, R, nullptr, C, &source));
    // The seek call-back is the sixth argument, yet the detail is 4: here the details are not
    // simply argument positions.
    EXPECT_EQ(sm.GetLastErrorDetail(), 4u);
    EXPECT_FALSE(sm.OpenStream("x", 0, nullptr, I, R, S, C, &source));
    EXPECT_EQ(sm.GetLastErrorDetail(), 3u);
    EXPECT_EQ(sm.GetLastError(), SOUND_ERR_PARAM);

    source.failInfo = true;
    EXPECT_FALSE(sm.OpenStream("x", 0, &s, I, R, S, C, &source));
    EXPECT_EQ(sm.GetLastError(), SOUND_ERR_USER_INFO);
    EXPECT_EQ(s, nullptr);
    // Info failed, so the source never counted as open and must not be closed.
    EXPECT_EQ(source.closes, 0);
    source.failInfo = false;

    // This is the number of the read to fail, not a switch. The next opening makes read 2, so it
    // gets past this point without the field being cleared.
    source.failReadAt = 1;  // the first buffer's worth
    EXPECT_FALSE(sm.OpenStream("x", 0, &s, I, R, S, C, &source));
    EXPECT_EQ(sm.GetLastError(), SOUND_ERR_READ_FILE);
    EXPECT_EQ(source.closes, 1);
    EXPECT_EQ(sm.GetBufferBytes(), 0);  // the circular buffer went too

    // Fails the last step, when the buffer has been created and filled. Both have to be undone:
    // the source is closed and the buffer's bytes are no longer counted.
    DSoundFailNext(DSoundOp::Play, DSERR_GENERIC);
    EXPECT_FALSE(sm.OpenStream("x", 0, &s, I, R, S, C, &source));
    EXPECT_EQ(sm.GetLastError(), SOUND_ERR_PLAY);
    EXPECT_EQ(source.closes, 2);
    EXPECT_EQ(sm.GetBufferBytes(), 0);

    // The info call-back itself succeeds this time, so the source is open when the format is
    // refused. The error is the same as for a failed info call, but here a close must follow.
    source.bits = 0;  // a format no size can be worked out from
    EXPECT_FALSE(sm.OpenStream("x", 0, &s, I, R, S, C, &source));
    EXPECT_EQ(sm.GetLastError(), SOUND_ERR_USER_INFO);
    EXPECT_EQ(source.closes, 3);

    EXPECT_FALSE(sm.SetStreamChunking(0, 100));
    // 65536 * 65536 is 2^32, which a 32-bit size cannot hold.
    EXPECT_FALSE(sm.SetStreamChunking(1 << 16, 1 << 16));
    EXPECT_TRUE(sm.ResetStreamChunking());
}

TEST_F(SoundStreamCalls, OperationsRefuseStreamsTheyDoNotKnow)
{
    PcmSource source;
    source.bytes = Bytes(Noise(kMonoBufferFrames * 2));
    SoundStream* s = Open(source);
    ASSERT_NE(s, nullptr);
    int32_t total = 0;
    EXPECT_TRUE(sm.GetStreamTotalBytes(s, &total));
    EXPECT_EQ(total, int32_t(source.bytes.size()));
    EXPECT_FALSE(sm.GetStreamTotalBytes(s, nullptr));
    EXPECT_EQ(sm.GetLastErrorDetail(), 2u);
    SoundBufferInfo info{};
    EXPECT_TRUE(sm.GetStreamInfo(s, &info));
    EXPECT_EQ(info.format.nSamplesPerSec, kRate);
    EXPECT_EQ(info.caps.dwBufferBytes, 32u * 1380);
    EXPECT_TRUE(sm.SetStreamVolume(s, 50));
    EXPECT_FALSE(sm.SetStreamPan(s, 101));
    EXPECT_TRUE(sm.PauseStream(s));
    EXPECT_FALSE(sm.IsStreamPlaying(s));
    EXPECT_TRUE(sm.ContinueStream(s));
    EXPECT_TRUE(sm.IsStreamPlaying(s));

    SoundStream stranger;
    for (SoundStream* bad : {static_cast<SoundStream*>(nullptr), &stranger}) {
        EXPECT_FALSE(sm.StopStream(bad));
        EXPECT_EQ(sm.GetLastError(), SOUND_ERR_PARAM);
        EXPECT_FALSE(sm.SetStreamVolume(bad, 10));
        EXPECT_FALSE(sm.CloseStream(bad));
        EXPECT_EQ(sm.GetLastErrorDetail(), 1u);
    }

    // Another source takes over: the stream reads and closes it from now on.
    PcmSource next;
    next.bytes = Bytes(Noise(kMonoBufferFrames * 2, 2));
    SoundStreamSource source2{0, int32_t(next.bytes.size()), 0, PcmSource::Info, PcmSource::Read, PcmSource::Seek,
                              PcmSource::Close, nullptr, nullptr, nullptr, &next};
    // A source without a read call-back is refused, and the stream stays usable: the same call
    // succeeds once the pointer is back.
    source2.read = nullptr;
    EXPECT_FALSE(sm.SetStreamSource(s, &source2));
    EXPECT_EQ(sm.GetLastErrorDetail(), 2u);
    source2.read = PcmSource::Read;
    ASSERT_TRUE(sm.SetStreamSource(s, &source2));
    int32_t read = -1;
    EXPECT_TRUE(sm.GetStreamReadBytes(s, &read));
    // The count starts again with the new source instead of going on from the bytes read of the
    // old one.
    EXPECT_EQ(read, 0);
    EXPECT_TRUE(sm.CloseStream(s));
    EXPECT_FALSE(sm.CloseStream(s));  // once only
    // The replaced source is not closed by the stream, neither at the change nor at the end: it
    // stays with the caller.
    EXPECT_EQ(source.closes, 0);
    EXPECT_EQ(next.closes, 1);
}

TEST_F(SoundStreamCalls, StreamsOutliveCloseUntilTheCallerClosesThem)
{
    PcmSource longer, shorter;
    longer.bytes = Bytes(Noise(kMonoBufferFrames * 2));
    // 100 frames, short enough to be played as a sample, so that both kinds of stream are open
    // when the device closes.
    shorter.bytes = Bytes(Noise(100));
    SoundStream* streamed = Open(longer);
    SoundStream* whole = Open(shorter);
    ASSERT_NE(streamed, nullptr);
    ASSERT_NE(whole, nullptr);
    ASSERT_TRUE(sm.Close());
    // Close takes the buffer away but leaves the stream's own record readable, so the caller's
    // pointer stays valid until CloseStream.
    EXPECT_EQ(streamed->buffer, nullptr);
    EXPECT_FALSE(sm.IsStreamPlaying(streamed));
    EXPECT_EQ(sm.GetLastError(), SOUND_ERR_NOT_OPENED);
    // Opening the device again does not revive the old streams: operations on them are refused,
    // and closing them is what remains.
    ASSERT_TRUE(sm.Open(FakeWindow(), sm.GetDeviceInfo(0), kGameFlags));
    EXPECT_FALSE(sm.StopStream(streamed));
    EXPECT_EQ(sm.GetLastError(), SOUND_ERR_PARAM);
    EXPECT_TRUE(sm.CloseStream(streamed));
    EXPECT_TRUE(sm.CloseStream(whole));
    EXPECT_EQ(longer.closes, 1);
    // One close by the opener and one by the loader, as with any stream played as a sample;
    // CloseStream adds no third.
    EXPECT_EQ(shorter.closes, 2);
}

// 3D streams on 3D buffers, and on 2D buffers the library pans itself.
class SoundStream3D : public SoundTest, public testing::WithParamInterface<uint32_t> {
protected:
    SoundStream3D() : SoundTest(GetParam()) {}
};

TEST_P(SoundStream3D, PlacedByTheir3DRecord)
{
    const bool emulated = GetParam() & SOUND_OPEN_EMULATE_3D;
    PcmSource source;
    source.bytes = Bytes(Noise(kMonoBufferFrames * 2));
    Sound3DParams params{};
    SoundStream* s = nullptr;
    const auto I = PcmSource::Info;
    const auto R = PcmSource::Read;
    const auto S = PcmSource::Seek;
    const auto C = PcmSource::Close;
    // The record is all zeros because Init3DParams has not run on it, and it is refused as the
    // second argument. It has to be initialised before a position is set or a stream opened with
    // it.
    EXPECT_FALSE(sm.Open3DStream("x", &params, 0, &s, I, R, S, C, &source));
    EXPECT_EQ(sm.GetLastErrorDetail(), 2u);
    ASSERT_TRUE(sm.Init3DParams(&params));
    ASSERT_TRUE(sm.Set3DPosition(&params, 2.0f, 0.0f, 0.0f));
    ASSERT_TRUE(sm.Open3DStream("x", &params, 0, &s, I, R, S, C, &source)) << sm.GetLastErrorString();
    ASSERT_NE(s->buffer, nullptr);
    EXPECT_TRUE(sm.Is3DCapable(s->buffer));
    // With emulation the buffer has no 3D interface although it counts as 3D capable, so code that
    // uses `buffer3D` must allow for null.
    EXPECT_EQ(s->buffer->buffer3D == nullptr, emulated);
    EXPECT_TRUE(sm.ApplyStream3DParams(s, &params));
    const std::vector<float> out = Settled();
    // The source stands 2 units along positive x, so channel 1, the right, must be more than twice
    // as loud as channel 0, whether the device or the library does the panning.
    EXPECT_GT(Rms(out, 1), 2 * Rms(out, 0));  // to the right of the listener
    EXPECT_TRUE(sm.CloseStream(s));
}

INSTANTIATE_TEST_SUITE_P(Buffers, SoundStream3D, testing::Values(kGameFlags, kGameFlags | SOUND_OPEN_EMULATE_3D),
                         [](const testing::TestParamInfo<uint32_t>& info) {
                             return info.param & SOUND_OPEN_EMULATE_3D ? "Emulated" : "Native";
                         });

}  // namespace
