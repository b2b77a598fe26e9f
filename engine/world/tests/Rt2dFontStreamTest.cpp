// The font chunk of a bitmap font with its texture dictionary of native
// textures, on the Direct3D 8 driver's recording back end.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <vector>

#include "Rt2d.h"
#include "RtPNG.h"
#include "RwD3D8.h"
#include "TestDir.h"
#include "d3d8/D3D8Backend.h"
#include "metwriter/MetWriter.h"

namespace {

namespace fs = std::filesystem;

// Loads a two-page bitmap font from files it has just written, streams it to memory and back, and
// compares bytes and fields. Write turns a font into bytes, Read turns bytes into a font, and Word
// looks at single fields of the chunk in between. A test destroys the fonts Read gives it, while
// TearDown destroys the member font before it closes the toolkit and the engine.
class Rt2dFontStreamTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directories("fonts");
        D3D8SelectBackend(D3D8Backend::Recording);
        d3d8rec::reset();
        RwEngineSetDeviceGetFunction(RwD3D8GetDevice);
        RwEngineOpenParams params{nullptr};
        ASSERT_TRUE(RwEngineInit(nullptr, 0) && RwEngineOpen(&params) && RwEngineStart());
        RwImageRegisterFormat("png", RtPNGImageLoad, RtPNGImageWrite);
        Rt2dOpen(nullptr); // fonts need no camera until they are drawn
        font = TwoPages();
        ASSERT_NE(font, nullptr);
    }
    void TearDown() override
    {
        // The font goes first, while the engine that holds its textures still runs; the device and
        // back end are switched last, for tests that follow in the same process.
        Rt2dFontDestroy(font);
        Rt2dClose();
        RwEngineStop();
        RwEngineClose();
        RwEngineTerm();
        RwEngineSetDeviceGetFunction(RwNullGetDevice);
        D3D8SelectBackend(D3D8Backend::OpenGL);
    }
    static void Png(const std::string &name, RwImage *image)
    {
        ASSERT_NE(image, nullptr);
        ASSERT_NE(RtPNGImageWrite(image, ("fonts/" + name).c_str()), nullptr);
        RwImageDestroy(image);
    }
    // Two masked pages of cells: "AB" on page a and "x" on page b.
    static Rt2dFont *TwoPages()
    {
        const RwRGBA separator = {255, 0, 0, 255}, paper = {0, 0, 0, 255}, white = {255, 255, 255, 255};
        const met::Metrics2Layout one = met::LayoutMetrics2Page(32, 12, {5, 7});
        const met::Metrics2Layout two = met::LayoutMetrics2Page(16, 12, {6});
        Png("one.png", met::MakeMetrics2Image(one, separator, paper));
        Png("two.png", met::MakeMetrics2Image(two, separator, paper));
        Png("mask.png", met::MakeMetrics2Image(met::LayoutMetrics2Page(32, 32, {}), white, white));
        if (!met::SaveMetricText("fonts/menu.met",
                                 met::Metrics2Text({{"one.png", "mask.png", 3, "AB"}, {"two.png", "mask.png", 3, "x"}})))
            return nullptr;
        return Rt2dFontLoad("menu");
    }
    static std::vector<RwUInt8> Write(const Rt2dFont *f)
    {
        RwStream *stream = RwStreamOpen(rwSTREAMMEMORY, rwSTREAMWRITE, nullptr);
        const bool ok = Rt2dFontStreamWrite(f, stream) != nullptr;
        RwMemory memory{};
        RwStreamClose(stream, &memory);
        // Closing the stream hands its buffer over, so the bytes are copied out and the buffer is
        // freed here, also when the write failed.
        std::vector<RwUInt8> bytes(memory.start, memory.start + memory.length);
        RwFree(memory.start);
        return ok ? bytes : std::vector<RwUInt8>{};
    }
    static Rt2dFont *Read(std::vector<RwUInt8> bytes)
    {
        // The stream reads from this copy of the bytes, so the vector must live until the stream
        // is closed.
        RwMemory memory{bytes.data(), (RwUInt32)bytes.size()};
        RwStream *stream = RwStreamOpen(rwSTREAMMEMORY, rwSTREAMREAD, &memory);
        Rt2dFont *f = nullptr;
        RwUInt32 length = 0;
        // Finding the chunk consumes its 12-byte header, so the reader starts at the record;
        // without the chunk the result stays null.
        if (RwStreamFindChunk(stream, rwID_2DFONT, &length, nullptr)) f = Rt2dFontStreamRead(stream);
        RwStreamClose(stream, nullptr);
        return f;
    }
    static RwUInt32 Word(const std::vector<RwUInt8> &b, size_t at)
    {
        RwUInt32 v;
        std::memcpy(&v, &b[at], 4);
        return v;
    }
    TestDir scratch;
    Rt2dFont *font = nullptr;
};

TEST_F(Rt2dFontStreamTest, ABitmapFontReadsBackAndRewritesByteForByte)
{
    const std::vector<RwUInt8> first = Write(font);
    ASSERT_EQ(first.size(), 12 + Rt2dFontStreamGetSize(font));
    EXPECT_EQ(Word(first, 0), 0x199u);
    EXPECT_EQ(Word(first, 12), 1u);
    // The record has a 12-byte header of its own, so it takes 12 + 7460 = 7472 bytes and its data
    // starts at byte 24.
    EXPECT_EQ(Word(first, 16), 7460u);
    // Glyphs start 24 bytes into the data and take 28 bytes each: for 'A' (65) the word is at 48 +
    // 1820 + 4 = 1872.
    EXPECT_EQ(Word(first, 12 + 12 + 24 + 28 * 'A' + 4), 1u); // a glyph with a page
    EXPECT_EQ(Word(first, 12 + 12 + 24 + 28 * 'z' + 4), 0u);
    EXPECT_EQ(Word(first, 12 + 12 + 20), 0u);                 // the dictionary word
    EXPECT_EQ(Word(first, 12 + 7472), 0x16u);                 // the dictionary follows

    Rt2dFont *back = Read(first);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->kind, (RwUInt32)rt2dFONTBITMAP);
    EXPECT_EQ(back->height, font->height);
    EXPECT_EQ(back->baseline, font->baseline);
    EXPECT_EQ(back->flags, font->flags);
    EXPECT_EQ(back->show, Rt2dBitmapFontShow);
    EXPECT_EQ(back->pages[(int)'x'], 'b');
    // Rasters are found again through the page letter, which is also the texture's name in the
    // dictionary.
    EXPECT_EQ(back->glyphs[(int)'x'].raster, RwTextureDictionaryFindNamedTexture(back->dict, "b")->raster);
    EXPECT_EQ(back->glyphs[(int)'B'].raster, RwTextureDictionaryFindNamedTexture(back->dict, "a")->raster);
    EXPECT_EQ(std::memcmp(&back->glyphs[(int)'B'].uLeft, &font->glyphs[(int)'B'].uLeft, 4 * sizeof(RwReal)), 0);
    EXPECT_EQ(back->glyphs[(int)'q'].raster, nullptr);
    // Reading puts each texture at the head of its dictionary, so a read
    // reverses the order of the pages: two round trips give the same bytes.
    const std::vector<RwUInt8> second = Write(back);
    ASSERT_EQ(second.size(), first.size());
    // The 7484 bytes before the dictionary do not depend on the page order, so they match after
    // one trip.
    EXPECT_TRUE(std::equal(first.begin(), first.begin() + 12 + 7472, second.begin()));
    Rt2dFont *again = Read(second);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(Write(again), first);
    Rt2dFontDestroy(again);
    Rt2dFontDestroy(back);
}

TEST_F(Rt2dFontStreamTest, OnlyBitmapFontsAreWrittenAndBadChunksAreRefused)
{
    EXPECT_EQ(Rt2dFontStreamGetSize(nullptr), 0u);
    EXPECT_EQ(Rt2dFontStreamWrite(nullptr, nullptr), nullptr);
    const std::vector<RwUInt8> good = Write(font);
    struct Case {
        const char *what;
        size_t at;
        RwUInt32 value;
    };
    // The length is 4 short of 7460, 'q' names a page without a texture, and 0x15 replaces the
    // dictionary's 0x16.
    for (const Case &c : {Case{"outline kind", 24, 1}, Case{"record length", 16, 7456},
                          Case{"page letter", 12 + 12 + 7192 + 'A', 'q'}, Case{"dictionary chunk", 12 + 7472, 0x15}}) {
        std::vector<RwUInt8> bad = good;
        // Page letters fill the 256 bytes from 7216, one byte each; a whole word written there
        // would also change the letters of the next three codes.
        if (c.at >= 12 + 7192 + 12 && c.at < 12 + 7192 + 12 + 256)
            bad[c.at] = (RwUInt8)c.value;
        else
            std::memcpy(&bad[c.at], &c.value, 4);
        EXPECT_EQ(Read(bad), nullptr) << c.what;
    }
    // The cuts fall in the record's header (bytes 12 to 23), in the glyph table (48 to 7215) and
    // 40 bytes into the dictionary.
    for (size_t cut : {20u, 12u + 7000u, 12u + 7472u + 40u}) {
        RwError error;
        // Getting the error also clears it, so the second call sees only what this read raised.
        RwErrorGet(&error);
        EXPECT_EQ(Read(std::vector<RwUInt8>(good.begin(), good.begin() + cut)), nullptr) << cut;
        RwErrorGet(&error);
        EXPECT_NE(error.errorCode, (RwInt32)0x80000000) << cut; // the stream's own error
    }

    // Without pages the record stands alone; outline fonts are not stored.
    RwTextureDictionaryDestroy(font->dict);
    // TearDown still destroys this font, so it must not keep a pointer to the destroyed
    // dictionary, nor its glyphs the rasters that went with it.
    font->dict = nullptr;
    for (Rt2dGlyph &g : font->glyphs) g.raster = nullptr;
    EXPECT_EQ(Rt2dFontStreamGetSize(font), 7472u);
    EXPECT_EQ(Write(font).size(), 12u + 7472u);
    font->kind = rt2dFONTOUTLINE;
    EXPECT_EQ(Rt2dFontStreamGetSize(font), 0u);
    EXPECT_TRUE(Write(font).empty());
}

}  // namespace
