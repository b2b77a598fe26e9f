// The media reader's conversion of decoded frames into the caller's picture.
#include "GraphTestSupport.h"
#include "MediaReader.h"
#include "mediawriter/MediaWriter.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>

using namespace graphtest;

namespace {

TEST(MediaReader, AFrameIsConvertedIntoItsPictureAndNotAByteBeyond) {
    // The converters work in blocks of pixels: rows of 24 and 36 pixels were
    // overrun at their ends, past a picture of exactly the frame's size (the
    // renderer's samples are), top-down or bottom-up.
    ScratchFolder folder;
    media::VideoSettings settings;
    settings.codec = "mjpeg";
    settings.segments = {{24, 8, 1}, {36, 6, 1}, {64, 4, 1}};
    ASSERT_TRUE(media::WriteVideo(folder.File("sizes.avi"), settings,
                                  media::SolidFrames([](int) { return media::Rgb{0, 135, 0}; })));
    dshow::FileInfo info;
    ASSERT_EQ(dshow::ProbeMediaFile(folder.File("sizes.avi"), &info), S_OK);
    ASSERT_EQ(info.streams.size(), 1u);
    dshow::MediaReader reader;
    ASSERT_TRUE(reader.Open(folder.File("sizes.avi"), info.streams[0].index, 2));
    int frames = 0;
    for (; reader.Next(); ++frames) {
        const int width = reader.FrameWidth(), height = reader.FrameHeight(), stride = width * 4;
        const size_t bytes = size_t(stride) * size_t(height);
        for (bool bottomUp : {false, true}) {
            std::vector<BYTE> picture(bytes + 256, 0xCD);
            BYTE* first = bottomUp ? picture.data() + bytes - stride : picture.data();
            ASSERT_TRUE(reader.ConvertVideo(dshow::PixelLayout::Rgb32, first, bottomUp ? -stride : stride));
            for (size_t i = bytes; i < picture.size(); ++i)
                ASSERT_EQ(picture[i], 0xCD) << width << " x " << height << ", byte " << i - bytes << " past";
            // Every pixel is the frame's green (BGRA).
            for (size_t i = 0; i < bytes; i += 4) {
                ASSERT_NEAR(picture[i + 1], 135, 12) << width << " x " << height << " at " << i / 4;
                ASSERT_LT(picture[i], 12);
                ASSERT_LT(picture[i + 2], 12);
            }
        }
    }
    EXPECT_EQ(frames, 3);
}

// What the process writes to its standard error while `run` runs.
template <class Run>
std::string StandardErrorOf(const std::string& scratch, Run run) {
    std::fflush(stderr);
    const int saved = dup(STDERR_FILENO);
    const int file = open(scratch.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(file, STDERR_FILENO);
    close(file);
    run();
    std::fflush(stderr);
    dup2(saved, STDERR_FILENO);
    close(saved);
    std::ifstream in(scratch, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(MediaReader, ADamagedVideoFailsThroughItsResultAndLeavesTheTerminalQuiet) {
    // Pictures without their markers: the JPEG decoder logs each as a fatal
    // error ("No JPEG data found in image") though it only refuses the frame.
    // The probe's result says the file cannot be played.
    ScratchFolder folder;
    media::VideoSettings settings;
    settings.codec = "mjpeg";
    settings.segments = {{16, 16, 3}};
    const std::string path = folder.File("damaged.avi");
    ASSERT_TRUE(media::WriteVideo(path, settings, media::SolidFrames([](int) { return media::Rgb{200, 0, 0}; })));
    std::string bytes;
    {
        std::ifstream in(path, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    const size_t movi = bytes.find("movi"), index = bytes.find("idx1");
    ASSERT_NE(movi, std::string::npos);
    ASSERT_NE(index, std::string::npos);
    for (size_t i = movi; i < index; ++i)
        if (bytes[i] == '\xFF') bytes[i] = 0;
    std::ofstream(path, std::ios::binary) << bytes;

    HRESULT result = S_OK;
    const std::string printed = StandardErrorOf(folder.File("stderr.txt"), [&] {
        dshow::FileInfo info;
        result = dshow::ProbeMediaFile(path, &info);
    });
    EXPECT_EQ(result, VFW_E_INVALID_FILE_FORMAT);
    EXPECT_EQ(printed, "");
}

}  // namespace
