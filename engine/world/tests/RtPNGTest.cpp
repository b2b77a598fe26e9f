#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "EngineFixture.h"
#include "LargestAllocation.h"
#include "RtPNG.h"
#include "TestDir.h"

namespace {

namespace fs = std::filesystem;

// A PNG as its chunks, for files the engine's writer does not produce.
struct RawPng {
    std::vector<RwUInt8> bytes{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    void Chunk(const char *type, const std::vector<RwUInt8> &data)
    {
        const RwUInt32 n = (RwUInt32)data.size();
        for (int s = 24; s >= 0; s -= 8) bytes.push_back((RwUInt8)(n >> s));
        std::vector<RwUInt8> body(type, type + 4);
        body.insert(body.end(), data.begin(), data.end());
        bytes.insert(bytes.end(), body.begin(), body.end());
        const uLong crc = crc32(0, body.data(), (uInt)body.size());
        for (int s = 24; s >= 0; s -= 8) bytes.push_back((RwUInt8)(crc >> s));
    }
    void Header(RwUInt32 w, RwUInt32 h, RwUInt8 bitDepth, RwUInt8 colourType)
    {
        std::vector<RwUInt8> ihdr;
        for (RwUInt32 v : {w, h})
            for (int s = 24; s >= 0; s -= 8) ihdr.push_back((RwUInt8)(v >> s));
        ihdr.insert(ihdr.end(), {bitDepth, colourType, 0, 0, 0});
        Chunk("IHDR", ihdr);
    }
    RawPng() = default;
    // IHDR, the optional PLTE and tRNS, the rows (each with filter byte 0) and IEND.
    RawPng(RwUInt32 w, RwUInt32 h, RwUInt8 bitDepth, RwUInt8 colourType, const std::vector<RwUInt8> &plte,
           const std::vector<RwUInt8> &trns, const std::vector<RwUInt8> &rows)
    {
        Header(w, h, bitDepth, colourType);
        if (!plte.empty()) Chunk("PLTE", plte);
        if (!trns.empty()) Chunk("tRNS", trns);
        Rows(rows);
    }
    void Rows(const std::vector<RwUInt8> &rows)
    {
        std::vector<RwUInt8> packed(compressBound((uLong)rows.size()));
        uLongf size = (uLongf)packed.size();
        compress(packed.data(), &size, rows.data(), (uLong)rows.size());
        packed.resize(size);
        Chunk("IDAT", packed);
        Chunk("IEND", {});
    }
};

// Deflate, one bit at a time from the low end of each byte.
struct Bits {
    std::vector<RwUInt8> bytes;
    int used = 8;
    void Put(RwUInt32 value, int count)  // a value's low bits, lowest first
    {
        for (int i = 0; i < count; ++i) {
            if (used == 8) bytes.push_back(0), used = 0;
            bytes.back() |= (RwUInt8)(((value >> i) & 1) << used++);
        }
    }
    void Code(const char *code)  // a Huffman code, first bit first
    {
        for (; *code; ++code) Put(*code == '1', 1);
    }
    void Zeros(uint64_t count)
    {
        for (; count > 0 && used < 8; --count) Put(0, 1);
        bytes.insert(bytes.end(), count / 8, 0);
        Put(0, (int)(count % 8));
    }
};

// A zlib stream of `size` zero bytes in one dynamic block whose 258-byte
// match from one byte back takes a 1-bit length code and a 1-bit distance
// code: two zero bits for each 258 bytes, so that all but the stream's head
// and tail is zero bytes, deflate at its best.
std::vector<RwUInt8> ZeroStream(uint64_t size)
{
    Bits b;
    b.Put(1, 1);   // the last block
    b.Put(2, 2);   // dynamic codes
    b.Put(29, 5);  // literals and lengths 0-285
    b.Put(0, 5);   // one distance code
    b.Put(14, 4);  // 18 code-length code lengths, in their order 16 17 18 0 8 7 9 6 10 5 11 4 12 3 13 2 14 1
    for (RwUInt32 length : {0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 2}) b.Put(length, 3);
    // Code lengths (codes: 18 "0", 1 "10", 2 "11"): literal 0 and the end
    // take 2 bits, length 285 (258) and distance 0 (one back) 1 bit.
    b.Code("11");
    b.Code("0"), b.Put(127, 7);  // 138 unused literals
    b.Code("0"), b.Put(106, 7);  // 117 more
    b.Code("11");                // the end of the block
    b.Code("0"), b.Put(17, 7);   // 28 unused lengths
    b.Code("10");                // length 258
    b.Code("10");                // distance 1
    // Data (codes: 285 "0", literal 0 "10", end "11", distance 0 "0").
    b.Code("10");
    b.Zeros((size - 1) / 258 * 2);
    for (uint64_t i = 0; i < (size - 1) % 258; ++i) b.Code("10");
    b.Code("11");
    std::vector<RwUInt8> stream = {0x78, 0x01};
    stream.insert(stream.end(), b.bytes.begin(), b.bytes.end());
    const RwUInt32 adler = (RwUInt32)(size % 65521) << 16 | 1;
    for (int s = 24; s >= 0; s -= 8) stream.push_back((RwUInt8)(adler >> s));
    return stream;
}

// Images need no display: the null device.
class PngTest : public StartedEngine {
protected:
    static void Save(const std::string &name, const std::vector<RwUInt8> &bytes)
    {
        fs::create_directories(fs::path(name).parent_path().empty() ? "." : fs::path(name).parent_path());
        std::ofstream(name, std::ios::binary).write((const char *)bytes.data(), (std::streamsize)bytes.size());
    }
    static std::vector<RwUInt8> Load(const std::string &name)
    {
        std::ifstream in(name, std::ios::binary);
        return std::vector<RwUInt8>(std::istreambuf_iterator<char>(in), {});
    }
    static const RwUInt8 *Row(const RwImage *image, RwInt32 y) { return image->cpPixels + y * image->stride; }
    TestDir scratch;
};

struct DecodeCase {
    const char *what;
    RawPng png;
    RwInt32 depth;
    std::vector<RwUInt8> firstPixel;  // pixel bytes, or for 4/8-bit its palette entry
    std::vector<RwUInt8> lastPaletteEntry;
};

TEST_F(PngTest, EveryColourTypeLoadsAtItsEngineDepth)
{
    const std::vector<DecodeCase> cases = {
        {"2-bit palette, 3 entries", RawPng(3, 1, 2, 3, {10, 20, 30, 40, 50, 60, 70, 80, 90}, {}, {0, 0b10010000}),
         4, {70, 80, 90, 255}, {15, 15, 15, 255}},
        {"8-bit palette, 2 alphas", RawPng(1, 1, 8, 3, std::vector<RwUInt8>(768, 9), {0, 128}, {0, 1}), 8,
         {9, 9, 9, 128}, {9, 9, 9, 255}},
        {"8-bit grey", RawPng(1, 1, 8, 0, {}, {}, {0, 77}), 8, {77, 77, 77, 255}, {255, 255, 255, 255}},
        {"4-bit grey", RawPng(2, 1, 4, 0, {}, {}, {0, 0x3F}), 8, {0x33, 0x33, 0x33, 255}, {255, 255, 255, 255}},
        {"grey with transparency", RawPng(1, 1, 2, 0, {}, {0, 1}, {0, 0x40}), 8, {0x55, 0x55, 0x55, 255},
         {255, 255, 255, 255}},
        {"16-bit colour", RawPng(1, 1, 16, 2, {}, {}, {0, 1, 2, 3, 4, 5, 6}), 32, {1, 3, 5, 255}, {}},
        {"grey with alpha", RawPng(1, 1, 8, 4, {}, {}, {0, 90, 33}), 32, {90, 90, 90, 33}, {}},
        {"colour with alpha", RawPng(1, 1, 8, 6, {}, {}, {0, 1, 2, 3, 4}), 32, {1, 2, 3, 4}, {}},
        {"1-bit palette, oversized tables",
         RawPng(2, 1, 1, 3, std::vector<RwUInt8>(60, 200), std::vector<RwUInt8>(20, 7), {0, 0b01000000}), 4,
         {200, 200, 200, 255}, {15, 15, 15, 255}},
    };
    for (const DecodeCase &c : cases) {
        Save("case.png", c.png.bytes);
        RwImage *image = RtPNGImageLoad("case.png");
        ASSERT_NE(image, nullptr) << c.what;
        EXPECT_EQ(image->depth, c.depth) << c.what;
        const RwUInt8 *p = Row(image, 0);
        if (c.depth <= 8) {
            const RwRGBA e = image->palette[p[0]];
            EXPECT_EQ((std::vector<RwUInt8>{e.red, e.green, e.blue, e.alpha}), c.firstPixel) << c.what;
            const RwRGBA l = image->palette[(1 << c.depth) - 1];
            EXPECT_EQ((std::vector<RwUInt8>{l.red, l.green, l.blue, l.alpha}), c.lastPaletteEntry) << c.what;
        } else {
            EXPECT_EQ(std::vector<RwUInt8>(p, p + 4), c.firstPixel) << c.what;
        }
        RwImageDestroy(image);
    }
}

TEST_F(PngTest, EngineImagesRoundTripThroughTheWriter)
{
    for (RwInt32 depth : {4, 8, 32}) {
        RwImage *image = RwImageCreate(7, 5, depth);
        RwImageAllocatePixels(image);
        for (RwInt32 y = 0; y < 5; ++y)
            for (RwInt32 x = 0; x < image->stride; ++x)
                image->cpPixels[y * image->stride + x] = (RwUInt8)(depth == 4 ? (x + y) % 16 : x * 31 + y);
        if (image->palette)
            for (RwInt32 i = 0; i < (1 << depth); ++i)
                image->palette[i] = {(RwUInt8)i, (RwUInt8)(i * 3), 7, (RwUInt8)(255 - i)};
        ASSERT_EQ(RtPNGImageWrite(image, "round.png"), image) << depth;
        RwImage *back = RtPNGImageLoad("round.png");
        ASSERT_NE(back, nullptr) << depth;
        EXPECT_EQ(back->depth, depth);
        for (RwInt32 y = 0; y < 5; ++y) {
            EXPECT_EQ(std::memcmp(Row(back, y), Row(image, y), (size_t)7 * (depth / 8 ? depth / 8 : 1)), 0)
                << depth << " row " << y;
        }
        if (image->palette) {
            EXPECT_EQ(std::memcmp(back->palette, image->palette, (size_t)4 << depth), 0) << depth;
        }
        RwImageDestroy(back);
        RwImageDestroy(image);
    }
    RwImage *odd = RwImageCreate(2, 2, 16);
    RwImageAllocatePixels(odd);
    EXPECT_EQ(RtPNGImageWrite(odd, "odd.png"), nullptr);
    EXPECT_EQ(RtPNGImageWrite(nullptr, "odd.png"), nullptr);
    RwImageDestroy(odd);
}

TEST_F(PngTest, MissingOrNullNamesGiveNull)
{
    EXPECT_EQ(RtPNGImageLoad("absent.png"), nullptr);
    TakeError();
    EXPECT_EQ(RtPNGImageLoad(nullptr), nullptr);
    EXPECT_EQ(TakeError().errorCode, E_RW_NULLP);
    EXPECT_EQ(RtPNGImageLoadReportingError("absent.png"), nullptr);
    EXPECT_EQ(TakeError().errorCode, (RwInt32)0x8000001b);
}

TEST_F(PngTest, TruncatedAndCorruptFilesAreRefused)
{
    RwImage *image = RwImageCreate(16, 16, 32);
    RwImageAllocatePixels(image);
    for (RwInt32 i = 0; i < 16 * 16 * 4; ++i) image->cpPixels[i] = (RwUInt8)(i * 13);
    ASSERT_NE(RtPNGImageWrite(image, "whole.png"), nullptr);
    RwImageDestroy(image);
    const std::vector<RwUInt8> whole = Load("whole.png");
    for (size_t n = 0; n < whole.size(); n += 7) {
        Save("cut.png", std::vector<RwUInt8>(whole.begin(), whole.begin() + (long)n));
        EXPECT_EQ(RtPNGImageLoad("cut.png"), nullptr) << n;
    }
    // A flipped byte anywhere either fails a check or still yields a whole image.
    for (size_t at = 8; at < whole.size(); at += 5) {
        std::vector<RwUInt8> bytes = whole;
        bytes[at] ^= 0x5A;
        Save("flip.png", bytes);
        if (RwImage *got = RtPNGImageLoad("flip.png")) RwImageDestroy(got);
    }
}

// Sizes a file claims are not taken on trust: a header beyond the largest
// texture, a chunk longer than the file, rows the file could not hold, and a
// file whose data truly holds 2 GB of rows are refused before their memory
// is asked for; a file that holds its rows at deflate's best still loads, and
// so does one with a long chunk the reader has no use for.
TEST_F(PngTest, ClaimedSizesAreRefusedBeforeTheirMemoryIsAskedFor)
{
    RawPng longChunk;
    longChunk.Header(1, 1, 8, 0);
    const char text[] = "\x24\x00\x00\x30tEXtComment\0a few words";
    longChunk.bytes.insert(longChunk.bytes.end(), text, text + sizeof text - 1);
    RawPng longText;  // a whole chunk longer than anything the reader keeps
    longText.Header(1, 1, 8, 0);
    std::vector<RwUInt8> words(100000, 'w');
    words[7] = 0;
    longText.Chunk("tEXt", words);
    longText.Rows({0, 0});
    RawPng zeros;
    zeros.Header(23000, 23000, 8, 6);
    zeros.Chunk("IDAT", ZeroStream(23000 * (23000 * 4 + 1ull)));
    zeros.Chunk("IEND", {});
    const struct {
        const char *what;
        std::vector<RwUInt8> bytes;
        bool loads;
    } cases[] = {
        {"a header claiming 23000 x 23000", RawPng(23000, 23000, 8, 6, {}, {}, {0}).bytes, false},
        {"a text chunk claiming 603979824 bytes", longChunk.bytes, false},
        {"a zero-filled 2 MB file of 23000 x 23000", zeros.bytes, false},
        {"4096 x 4096 colours in a few bytes", RawPng(4096, 4096, 8, 6, {}, {}, {0}).bytes, false},
        {"a text chunk of 100000 bytes, skipped", longText.bytes, true},
        {"1024 x 1024 grey zeros at deflate's best",
         RawPng(1024, 1024, 8, 0, {}, {}, std::vector<RwUInt8>(1024 * 1025)).bytes, true},
    };
    for (const auto &c : cases) {
        Save("claims.png", c.bytes);
        LargestAllocation watch(64u << 20);
        RwImage *image = RtPNGImageLoad("claims.png");
        EXPECT_EQ(image != nullptr, c.loads) << c.what << " (" << c.bytes.size() << " bytes)";
        if (image) RwImageDestroy(image);
        EXPECT_LT(LargestAllocation::Peak(), 8u << 20) << c.what;
        EXPECT_LT(LargestAllocation::Largest(), 8u << 20) << c.what;
    }
}

TEST_F(PngTest, RegisteredFormatFindsFilesInAnyCaseWithTheirMasks)
{
    ASSERT_TRUE(RwImageRegisterFormat("png", RtPNGImageLoad, RtPNGImageWrite));
    RwImage *colour = RwImageCreate(2, 1, 32);
    RwImageAllocatePixels(colour);
    std::memcpy(colour->cpPixels, "\x10\x20\x30\xFF\x40\x50\x60\xFF", 8);
    fs::create_directories("TEXTURES");
    ASSERT_NE(RwImageWrite(colour, "TEXTURES\\TREE.PNG"), nullptr);
    std::memcpy(colour->cpPixels, "\xFF\x00\x00\x00\x00\x00\x00\x00", 8);
    ASSERT_NE(RwImageWrite(colour, "TEXTURES\\TREEM.PNG"), nullptr);
    RwImageDestroy(colour);

    RwImageSetPath("missing\\;textures\\");
    RwImage *image = RwImageReadMasked("Tree.png", "treem.png");
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(std::vector<RwUInt8>(image->cpPixels, image->cpPixels + 8),
              (std::vector<RwUInt8>{0x10, 0x20, 0x30, 0xFF, 0x40, 0x50, 0x60, 0x00}));
    RwImageDestroy(image);
    EXPECT_STREQ(RwImageFindFileFormat("tree"), ".png");
}

}  // namespace
