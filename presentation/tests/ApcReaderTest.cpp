// The APC reading call-backs, driven as the sound library drives them: read
// sizes of any parity, the loop back to the data start, seeks, and damaged or
// short files.
#include <numeric>

#include "SoundManagerFixture.h"
#include "presentation/sound/ApcReader.h"

namespace {

using namespace soundtest;

class ApcReaderTest : public SoundManagerTest {
protected:
    void TearDown() override
    {
        ReadWavDatas(&reader);
        SoundManagerTest::TearDown();
    }
    // Reads `frames` frames; empty when the call fails.
    std::vector<int16_t> Read(uint32_t frames)
    {
        std::vector<int16_t> out(frames * uint32_t(reader.channels));
        if (!ReadWavDatas::Adpcm_InitDecodeStream(out.data(), uint32_t(out.size() * 2), &reader)) return {};
        return out;
    }
    int Info(const char* path)
    {
        uint32_t bytes = 0, rate = 0, bits = 0, channels = 0;
        return ReadWavInfo(path, &bytes, &rate, &bits, &channels, &reader);
    }
    TApcReader reader;
};

TEST_F(ApcReaderTest, ReadsOfAnySizeDecodeAsTheWholeFileDoesAndLoopFromTheHeader)
{
    struct Case {
        size_t frames;
        bool stereo;
        std::vector<uint32_t> reads;  // frames a read; the last repeats until the end
    };
    const Case cases[] = {
        {30001, false, {30001}},
        {30001, false, {1, 1, 3, 690}},
        {30001, false, {331, 359, 690, 7}},
        {30000, false, {2, 5}},
        {12001, true, {1, 345, 690}},
    };
    for (const Case& c : cases) {
        const std::string apc = ApcFile(NoiseSamples(c.frames * (c.stereo ? 2 : 1), 4), kRate, c.stereo);
        Write("MUSIQUES/r.apc", apc);
        uint32_t bytes = 0, rate = 0, bits = 0, channels = 0;
        ASSERT_EQ(ReadWavInfo("MUSIQUES\\r.apc", &bytes, &rate, &bits, &channels, &reader), 1);
        EXPECT_EQ(bytes, c.frames * (c.stereo ? 4 : 2));
        EXPECT_EQ(rate, kRate);
        EXPECT_EQ(bits, 16u);
        EXPECT_EQ(channels, c.stereo ? 2u : 1u);
        EXPECT_EQ(ReadWavSeek(0, 2, &reader), 32);  // where the data starts

        // Twice through, as a looping stream reads it: the second pass after a
        // seek back to the data start.
        const std::vector<int16_t> whole = Decoded(apc);
        for (int pass = 0; pass < 2; ++pass) {
            std::vector<int16_t> got;
            size_t read = 0, next = 0;
            while (read < c.frames) {
                const uint32_t n = uint32_t(std::min<size_t>(c.reads[std::min(next++, c.reads.size() - 1)],
                                                             c.frames - read));
                const std::vector<int16_t> part = Read(n);
                ASSERT_FALSE(part.empty()) << c.frames << " frames, pass " << pass << " at " << read;
                got.insert(got.end(), part.begin(), part.end());
                read += n;
            }
            EXPECT_EQ(got, whole) << c.frames << " frames, pass " << pass;
            EXPECT_EQ(reader.restart, 1);
            EXPECT_EQ(ReadWavSeek(32, 1, &reader), 32);
        }
        EXPECT_EQ(ReadWavDatas(&reader), 1);
        EXPECT_EQ(reader.file, nullptr);
        EXPECT_EQ(reader.buffer, nullptr);
    }
}

TEST_F(ApcReaderTest, SeeksTakeTheLibrarysOrigins)
{
    const std::string apc = ApcFile(NoiseSamples(1000));
    Write("SONS/s.apc", apc);
    EXPECT_EQ(ReadWavSeek(0, 1, &reader), -1);  // nothing open
    ASSERT_EQ(Info("SONS\\s.apc"), 1);
    EXPECT_EQ(ReadWavSeek(0, 4, &reader), int32_t(apc.size()));
    EXPECT_EQ(ReadWavSeek(-10, 2, &reader), int32_t(apc.size()) - 10);
    EXPECT_EQ(ReadWavSeek(100, 1, &reader), 100);
    for (uint32_t origin : {0u, 3u, 8u}) EXPECT_EQ(ReadWavSeek(0, origin, &reader), -1) << origin;
}

TEST_F(ApcReaderTest, DamagedFilesAndShortReadsFail)
{
    const std::string apc = ApcFile(NoiseSamples(1001));
    std::string badVersion = apc;
    badVersion[9] = '3';
    const std::pair<const char*, std::string> refused[] = {
        {"missing", ""},
        {"empty", "x"},
        {"tag", "NOT_APC_" + apc.substr(8)},
        {"version", badVersion},
        {"cut", apc.substr(0, apc.size() - 2)},  // fewer codes than its header says
    };
    for (const auto& [name, bytes] : refused) {
        if (std::string(name) != "missing") Write(std::string("SONS/") + name + ".apc", bytes);
        EXPECT_EQ(Info((std::string("SONS\\") + name + ".apc").c_str()), 0) << name;
        EXPECT_EQ(reader.file, nullptr) << name;
    }

    // More than the file holds: the short read fails rather than decode garbage.
    Write("SONS/s.apc", apc);
    ASSERT_EQ(Info("SONS\\s.apc"), 1);
    EXPECT_TRUE(Read(2000).empty());
}

TEST_F(ApcReaderTest, ALargeReadLeavesTheSmallBufferBehind)
{
    Write("SONS/s.apc", ApcFile(NoiseSamples(80000)));
    ASSERT_EQ(Info("SONS\\s.apc"), 1);
    EXPECT_EQ(reader.capacity, 2048);
    ASSERT_FALSE(Read(4000).empty());
    EXPECT_EQ(reader.capacity, 2048);
    ASSERT_FALSE(Read(70000).empty());  // 35000 bytes of codes
    EXPECT_EQ(reader.capacity, 2048);
    ASSERT_FALSE(Read(6000).empty());
    EXPECT_EQ(reader.capacity, 3000);
}

}  // namespace
