/*
 * Writes images to memory streams, reads them back, and checks both the exact layout and the
 * refusal of damaged data. Write returns the bytes of a whole image chunk; Read finds the chunk
 * header in such bytes and then parses the image. Tests pass bytes from one to the other, either
 * untouched, with a field overwritten by Put32, or cut short. One test builds its bytes by hand to
 * get a row length the writer would not produce.
 */
#include <cstring>
#include <vector>

#include "EngineFixture.h"

namespace {

class ImageStreamTest : public StartedEngine {
protected:
    std::vector<RwUInt8> Write(const RwImage *image)
    {
        RwStream *s = RwStreamOpen(rwSTREAMMEMORY, rwSTREAMWRITE, nullptr);
        EXPECT_NE(RwImageStreamWrite(image, s), nullptr);
        RwMemory mem{};
        // Closing a memory stream opened for writing hands its buffer to the caller, so it is
        // copied and then freed here.
        RwStreamClose(s, &mem);
        std::vector<RwUInt8> bytes(mem.start, mem.start + mem.length);
        RwFree(mem.start);
        return bytes;
    }
    // Reads an image chunk from `bytes` the way its callers do: header first.
    RwImage *Read(std::vector<RwUInt8> bytes)
    {
        // The stream reads from the parameter, which is this function's own copy and lives until
        // the stream is closed.
        RwMemory mem{bytes.data(), (RwUInt32)bytes.size()};
        RwStream *s = RwStreamOpen(rwSTREAMMEMORY, rwSTREAMREAD, &mem);
        RwImage *image = nullptr;
        if (RwStreamFindChunk(s, rwID_IMAGE, nullptr, nullptr)) image = RwImageStreamRead(s);
        RwStreamClose(s, nullptr);
        return image;
    }
    // Stores the value lowest byte first, the stream's byte order.
    static void Put32(std::vector<RwUInt8> &b, size_t at, RwUInt32 v)
    {
        for (int i = 0; i < 4; ++i) b[at + i] = (RwUInt8)(v >> (8 * i));
    }
};

RwImage *Pattern(RwInt32 w, RwInt32 h, RwInt32 depth)
{
    RwImage *image = RwImageCreate(w, h, depth);
    RwImageAllocatePixels(image);
    // Pixels at depth 4 take a byte each but must stay below 16, the size of their palette. Row
    // padding is filled too, so whole rows can be compared later.
    for (RwInt32 i = 0; i < image->stride * h; ++i) image->cpPixels[i] = (RwUInt8)(depth == 4 ? i % 16 : i * 7);
    if (image->palette)
        for (RwInt32 i = 0; i < (1 << depth); ++i) image->palette[i] = {(RwUInt8)i, 1, 2, (RwUInt8)(255 - i)};
    return image;
}

TEST_F(ImageStreamTest, RoundTripsEveryDepthWithItsLayout)
{
    for (RwInt32 depth : {4, 8, 32}) {
        RwImage *image = Pattern(5, 3, depth);
        const std::vector<RwUInt8> bytes = Write(image);
        // Four bytes for each of the 2^depth entries: 64 bytes at depth 4 and 1024 at depth 8.
        const RwUInt32 palette = depth <= 8 ? 4u << depth : 0;
        // The 28 is an inner chunk header of 12 bytes plus four 32-bit fields. The outer header is
        // not part of the size, hence the extra 12 below.
        EXPECT_EQ(RwImageStreamGetSize(image), 28 + 3 * (RwUInt32)image->stride + palette);
        ASSERT_EQ(bytes.size(), 12 + RwImageStreamGetSize(image));
        const RwUInt32 head[] = {0x18, RwImageStreamGetSize(image), 0x310, 1, 16, 0x310, 5, 3,
                                 (RwUInt32)depth, (RwUInt32)image->stride};
        for (size_t i = 0; i < 10; ++i) {
            RwUInt32 v;
            std::memcpy(&v, &bytes[4 * i], 4);
            EXPECT_EQ(v, head[i]) << "depth " << depth << " word " << i;
        }
        RwImage *back = Read(bytes);
        ASSERT_NE(back, nullptr) << depth;
        EXPECT_EQ(back->stride, image->stride);
        // One comparison covers pixels and palette, which relies on the palette lying directly
        // behind the last row.
        EXPECT_EQ(std::memcmp(back->cpPixels, image->cpPixels, (size_t)image->stride * 3 + palette), 0);
        RwImageDestroy(back);
        RwImageDestroy(image);
    }
}

TEST_F(ImageStreamTest, StoredStrideOtherThanTheImagesIsConverted)
{
    // A 2 x 2 32-bit image is stored with 12-byte rows, then with 8-byte rows
    // for a 1-pixel-wide image whose own rows are 4 bytes.
    struct Case {
        // The bytes count up from 1, so each value tells its offset: with 12-byte rows the second
        // row starts at 13, with 8-byte rows at 9. What lies beyond 4 * width in a stored row must
        // be skipped.
        RwInt32 width, storedStride;
        std::vector<RwUInt8> firstRow, secondRow;
    } cases[] = {{2, 12, {1, 2, 3, 4, 5, 6, 7, 8}, {13, 14, 15, 16, 17, 18, 19, 20}},
                 {1, 8, {1, 2, 3, 4}, {9, 10, 11, 12}}};
    for (const Case &c : cases) {
        // Ten header words of four bytes; the pixel rows are appended behind them.
        std::vector<RwUInt8> bytes(40);
        const RwUInt32 words[] = {0x18, 28 + 2 * (RwUInt32)c.storedStride, 0x310, 1, 16, 0x310,
                                  (RwUInt32)c.width, 2, 32, (RwUInt32)c.storedStride};
        for (size_t i = 0; i < 10; ++i) Put32(bytes, 4 * i, words[i]);
        for (RwInt32 i = 0; i < 2 * c.storedStride; ++i) bytes.push_back((RwUInt8)(i + 1));
        RwImage *back = Read(bytes);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(std::vector<RwUInt8>(back->cpPixels, back->cpPixels + 4 * c.width), c.firstRow);
        EXPECT_EQ(std::vector<RwUInt8>(back->cpPixels + back->stride, back->cpPixels + back->stride + 4 * c.width),
                  c.secondRow);
        RwImageDestroy(back);
    }
}

TEST_F(ImageStreamTest, InconsistentFieldsAreRefused)
{
    RwImage *image = Pattern(4, 4, 8);
    const std::vector<RwUInt8> good = Write(image);
    RwImageDestroy(image);
    struct Case {
        // Byte offset in the stream: 16 is the size of the inner chunk, 24 the width, 28 the
        // height, 32 the depth and 36 the stride. The good image is 4 x 4 at depth 8, so a stride
        // of 3 is shorter than a row, and 0x7FFFFFFF rows of 4 bytes overflow a 32-bit size.
        size_t at;
        RwUInt32 value;
    } cases[] = {
        {16, 20},          {24, 0},          {24, (RwUInt32)-4}, {28, 0},
        {32, 16},          {32, 1},          {36, 3},            {28, 0x7FFFFFFF},
        {36, 0x7FFFFFFF},  {24, 0x40000000},
    };
    for (const Case &c : cases) {
        // Each case starts from the good bytes, so exactly one field is wrong at a time.
        std::vector<RwUInt8> bytes = good;
        Put32(bytes, c.at, c.value);
        TakeError();
        EXPECT_EQ(Read(bytes), nullptr) << c.at << " " << c.value;
        EXPECT_NE(TakeError().errorCode, E_RW_NOERROR) << c.at;
    }
}

TEST_F(ImageStreamTest, FourBitIndicesBeyondThePaletteAreRefused)
{
    RwImage *image = Pattern(3, 2, 4);
    // A palette of 16 entries ends at index 15. The writer lets this pixel through; it is the
    // reader that refuses it.
    image->cpPixels[image->stride + 1] = 16;
    const std::vector<RwUInt8> bytes = Write(image);
    RwImageDestroy(image);
    EXPECT_EQ(Read(bytes), nullptr);
    EXPECT_EQ(TakeError().errorCode, E_RW_READ);
}

TEST_F(ImageStreamTest, EveryTruncationFailsCleanly)
{
    RwImage *image = Pattern(3, 3, 4);
    const std::vector<RwUInt8> bytes = Write(image);
    RwImageDestroy(image);
    // Takes each shorter prefix, from no bytes at all to all but the last, so the cut falls in the
    // headers as well as in the image data.
    for (size_t n = 0; n < bytes.size(); ++n)
        EXPECT_EQ(Read(std::vector<RwUInt8>(bytes.begin(), bytes.begin() + (long)n)), nullptr) << n;
}

}  // namespace
