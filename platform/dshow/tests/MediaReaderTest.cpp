// The media reader's conversion of decoded frames into the caller's picture.
#include "GraphTestSupport.h"
#include "MediaReader.h"
#include "mediawriter/MediaWriter.h"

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

}  // namespace
