/*
 * Tests the media writer by writing small files and reading their bytes back. Each test works in a
 * scratch directory named after the process and removes it at the end. The first compares a WAV
 * file's header fields and samples with what was given, the second tries bad settings one at a
 * time and then a good video.
 */
#include "mediawriter/MediaWriter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>

namespace {

// Creates only the directory itself, not folders inside the given name; the missing/dir case
// depends on that.
std::string scratch(const std::string& name) {
    auto dir = std::filesystem::temp_directory_path() / ("kv-mediawriter-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    return (dir / name).string();
}

std::vector<uint8_t> readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

uint32_t le32(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

TEST(MediaWriter, WavHoldsTheSamplesAsPcm) {
    const std::string path = scratch("tone.wav");
    const std::vector<int16_t> samples = media::Tone(11025, 2, 0.25, 500, 10000);
    ASSERT_TRUE(media::WriteWav(path, 11025, 2, samples));
    std::vector<uint8_t> bytes = readAll(path);
    // 44 bytes cover the fixed offsets read below.
    ASSERT_GE(bytes.size(), 44u);
    EXPECT_EQ(std::memcmp(bytes.data(), "RIFF", 4), 0);
    EXPECT_EQ(std::memcmp(bytes.data() + 8, "WAVEfmt ", 8), 0);
    EXPECT_EQ(le32(bytes, 24), 11025u);                  // sample rate
    EXPECT_EQ(bytes[22], 2);                             // channels
    EXPECT_EQ(bytes[34], 16);                            // bits per sample
    // The samples end the file, as they were given.
    const size_t data = samples.size() * 2;
    ASSERT_GE(bytes.size(), data);
    // Compared from the end of the file, so extra chunks before the samples do not matter.
    EXPECT_EQ(std::memcmp(bytes.data() + bytes.size() - data, samples.data(), data), 0);
    std::filesystem::remove_all(std::filesystem::path(path).parent_path());
}

TEST(MediaWriter, RefusesWhatItCannotWrite) {
    auto solid = media::SolidFrames([](int) { return media::Rgb{1, 2, 3}; });
    const std::string path = scratch("bad.wmv");
    // Each refused call breaks one thing: no segments, an unknown encoder, a zero frame rate, a
    // zero width.
    EXPECT_FALSE(media::WriteVideo(path, {"wmv2", 25, {}, 2}, solid));
    EXPECT_FALSE(media::WriteVideo(path, {"no-such-codec", 25, {{64, 48, 2}}, 2}, solid));
    EXPECT_FALSE(media::WriteVideo(path, {"wmv2", 0, {{64, 48, 2}}, 2}, solid));
    EXPECT_FALSE(media::WriteVideo(path, {"wmv2", 25, {{0, 48, 2}}, 2}, solid));
    EXPECT_FALSE(media::WriteVideo(scratch("missing/dir/x.wmv"), {"wmv2", 25, {{64, 48, 2}}, 2}, solid));
    EXPECT_FALSE(media::WriteWav(scratch("odd.wav"), 8000, 2, std::vector<int16_t>(3)));
    EXPECT_FALSE(media::WriteWav(scratch("rate.wav"), 0, 1, std::vector<int16_t>(4)));
    // Same path and painter with valid settings, so the refusals above come from the changed
    // values. It also overwrites what a refused call left there.
    EXPECT_TRUE(media::WriteVideo(path, {"wmv2", 25, {{64, 48, 2}}, 2}, solid));
    std::vector<uint8_t> bytes = readAll(path);
    // An ASF file starts with the header object's identifier.
    const uint8_t asfHeader[4] = {0x30, 0x26, 0xB2, 0x75};
    ASSERT_GE(bytes.size(), 4u);
    EXPECT_EQ(std::memcmp(bytes.data(), asfHeader, 4), 0);
    std::filesystem::remove_all(std::filesystem::path(path).parent_path());
}

} // namespace
