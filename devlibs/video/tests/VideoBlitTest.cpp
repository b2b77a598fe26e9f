// The frame copies against a nearest-neighbour magnification worked out here
// from the same fixed-point steps.
#include "video/VideoBlit.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

namespace {

// The step is the 32-bit fraction of source over dest: 320 to 640 gives 0x80000000, half a source
// pixel per output pixel. Equal sizes would give 1 << 32, which truncates to 0, so the largest
// 32-bit step is used instead. dest must not be 0.
uint32_t stepFor(uint32_t source, uint32_t dest) {
    if (source == dest) return 0xFFFFFFFFu;
    return uint32_t((uint64_t(source) << 32) / dest);
}

// Source pixel index for destination index i: the carries of i additions.
uint32_t nearest(uint32_t i, uint32_t step) {
    // The product is widened to 64 bits before the shift; with step 0x80000000, index 3 gives 1.
    return uint32_t((uint64_t(i) * step) >> 32);
}

struct Case {
    uint32_t srcW, srcH, dstW, dstH;
};

// Blits a random picture with extra room after the rows on both sides, then recomputes which
// source pixel belongs at each output position.
template <class Pixel>
void checkMagnification(const Case& k) {
    SCOPED_TRACE(::testing::Message() << sizeof(Pixel) * 8 << "-bit " << k.srcW << "x" << k.srcH << " to " << k.dstW
                                      << "x" << k.dstH);
    const uint32_t srcStride = k.srcW + 3;  // pixels, with padding the copy must skip
    std::vector<Pixel> source(size_t(srcStride) * k.srcH);
    // Seeded from the two widths, so a failing case repeats with the same pixels.
    std::mt19937 random(k.srcW * 131 + k.dstW);
    for (Pixel& p : source) p = Pixel(random());
    const uint32_t pitch = k.dstW * sizeof(Pixel) + 8;  // bytes, with a tail left alone
    std::vector<uint8_t> dest(size_t(pitch) * k.dstH, 0xAB);
    const uint32_t xStep = stepFor(k.srcW, k.dstW), yStep = stepFor(k.srcH, k.dstH);
    // The top image row is the last one in memory.
    const Pixel* top = source.data() + size_t(k.srcH - 1) * srcStride;
    // The two depths take different units. The 16-bit setup wants the source stride in pixels and
    // its row copy the source address divided by two; the 32-bit pair wants a stride in bytes and
    // a plain pointer.
    if constexpr (sizeof(Pixel) == 2) {
        ASSERT_TRUE(VideoBlitSetup16(k.dstH, k.dstW, srcStride, pitch, xStep, yStep));
        VideoBlitRows16(reinterpret_cast<uintptr_t>(top) / 2, dest.data());
    } else {
        ASSERT_TRUE(VideoBlitSetup32(k.dstH, k.dstW, srcStride * 4, pitch, xStep, yStep));
        VideoBlitRows32(reinterpret_cast<const uint8_t*>(top), dest.data());
    }
    for (uint32_t r = 0; r < k.dstH; ++r) {
        // Output rows go down while source rows go back through memory: for 2 rows to 4, rows 0
        // and 1 read the last source row, rows 2 and 3 the one before it.
        const Pixel* row = top - size_t(nearest(r, yStep)) * srcStride;
        for (uint32_t c = 0; c < k.dstW; ++c) {
            Pixel got;
            std::memcpy(&got, dest.data() + size_t(r) * pitch + c * sizeof(Pixel), sizeof(Pixel));
            ASSERT_EQ(got, row[nearest(c, xStep)]) << "row " << r << " column " << c;
        }
        for (uint32_t b = k.dstW * sizeof(Pixel); b < pitch; ++b) ASSERT_EQ(dest[size_t(r) * pitch + b], 0xAB);
    }
}

// No case shrinks the picture, because a ratio above one does not fit the 32-bit step.
const Case kCases[] = {
    {2, 2, 4, 4}, {320, 240, 640, 480}, {320, 180, 640, 360}, {640, 480, 640, 480},
    {3, 5, 7, 11}, {1, 1, 9, 3}, {176, 144, 640, 523},
};

TEST(VideoBlit, MagnifiesLikeNearestNeighbourAndTurnsThePictureUpright) {
    for (const Case& k : kCases) {
        checkMagnification<uint16_t>(k);
        checkMagnification<uint32_t>(k);
    }
}

TEST(VideoBlit, HalfStepsMakeTwoByTwoBlocksWithTheLastRowInMemoryOnTop) {
    // Memory order: bottom row {1, 2}, then top row {3, 4}.
    const uint32_t source[4] = {1, 2, 3, 4};
    uint32_t dest[16] = {};
    // The strides are bytes: 8 for two source pixels, 16 for four output pixels.
    ASSERT_TRUE(VideoBlitSetup32(4, 4, 8, 16, 0x80000000u, 0x80000000u));
    VideoBlitRows32(reinterpret_cast<const uint8_t*>(source + 2), reinterpret_cast<uint8_t*>(dest));
    const uint32_t expected[16] = {3, 3, 4, 4, 3, 3, 4, 4, 1, 1, 2, 2, 1, 1, 2, 2};
    for (int i = 0; i < 16; ++i) EXPECT_EQ(dest[i], expected[i]) << i;
}

TEST(VideoBlit, EmptyGeometryIsRefusedAndCopiesNothing) {
    const uint16_t source[4] = {1, 2, 3, 4};
    uint16_t dest[4] = {9, 9, 9, 9};
    // The row copies take no sizes and depend on the preceding setup, so after a refused one they
    // must write nothing.
    for (auto [rows, columns] : {std::pair<uint32_t, uint32_t>{0, 4}, {4, 0}}) {
        EXPECT_FALSE(VideoBlitSetup16(rows, columns, 2, 4, 0xFFFFFFFFu, 0xFFFFFFFFu));
        VideoBlitRows16(reinterpret_cast<uintptr_t>(source) / 2, reinterpret_cast<uint8_t*>(dest));
        EXPECT_FALSE(VideoBlitSetup32(rows, columns, 8, 8, 0xFFFFFFFFu, 0xFFFFFFFFu));
        VideoBlitRows32(reinterpret_cast<const uint8_t*>(source), reinterpret_cast<uint8_t*>(dest));
    }
    for (uint16_t v : dest) EXPECT_EQ(v, 9);
}

TEST(VideoBlit, BlockCopyTakesWholeSixteenByteBlocks) {
    std::vector<uint8_t> source(128), dest(128, 0);
    for (size_t i = 0; i < source.size(); ++i) source[i] = uint8_t(i + 1);
    // 100 bytes hold six whole blocks, so copying ends at 96; 15 bytes hold none. The source bytes
    // run from 1 to 128, so a 0 means untouched.
    VideoCopyBlocks16(dest.data(), source.data(), 100);
    for (size_t i = 0; i < 96; ++i) ASSERT_EQ(dest[i], source[i]);
    for (size_t i = 96; i < dest.size(); ++i) ASSERT_EQ(dest[i], 0) << i;
    std::fill(dest.begin(), dest.end(), 0);
    VideoCopyBlocks16(dest.data(), source.data(), 15);
    EXPECT_EQ(dest[0], 0);
}

} // namespace
