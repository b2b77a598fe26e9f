// Texture dictionaries of native textures, plain, palettised, mip-mapped and
// DXT-compressed, on the recording back end.
#include <cstring>
#include <vector>

#include "D3D8Fixture.h"
#include "DxtNativeTexture.h"

namespace {

// Checks that native textures and texture dictionaries are measured, written and read back
// consistently by the driver. SetUp opens and starts the engine before each test. Texture builds a
// raster with a known pattern in its levels, Write turns a dictionary into bytes, and Read turns
// bytes into a new dictionary or gives null when they are refused. Tests either chain these into
// round trips or feed the reader altered chunks and cut-off bytes.
class D3D8Native : public D3D8Driver {
protected:
    void SetUp() override
    {
        D3D8Driver::SetUp();
        // A fatal failure in SetUp keeps the test body from running, so the tests can rely on a
        // started engine.
        ASSERT_TRUE(OpenAndStart());
    }
    static RwImage *Pattern(RwInt32 w, RwInt32 h, RwInt32 depth, RwUInt8 seed)
    {
        RwImage *image = RwImageCreate(w, h, depth);
        RwImageAllocatePixels(image);
        // Neighbouring bytes differ by 7 and wrap at 256, so a shifted or swapped byte shows in a
        // comparison. With seed 1 the row starts 1, 8, 15. The loop runs over the stride and so
        // fills row padding too.
        for (RwInt32 i = 0; i < image->stride * h; ++i) image->cpPixels[i] = (RwUInt8)(seed + i * 7);
        // Writes 256 entries, which fits the depth of 8 that the palettised callers pass; a
        // shorter palette would be overrun.
        if (image->palette)
            for (RwInt32 i = 0; i < 256; ++i) image->palette[i] = {(RwUInt8)i, seed, 9, 255};
        return image;
    }
    static RwTexture *Texture(const char *name, RwInt32 w, RwInt32 h, RwInt32 format, RwInt32 imageDepth)
    {
        RwRaster *raster = RwRasterCreate(w, h, 0, (RwInt32)rwRASTERTYPETEXTURE | format);
        EXPECT_NE(raster, nullptr) << name;
        const RwInt32 levels = RwRasterGetNumLevels(raster);
        // While a level is locked the raster's width and height are those of that level, so the
        // image must be made after the lock. Each level gets its own seed, 1, 41, 81 and so on, to
        // tell the levels apart.
        for (RwInt32 i = 0; i < levels; ++i) {
            RwRasterLock(raster, (RwUInt8)i, 5);
            RwImage *image = Pattern(raster->width, raster->height, imageDepth, (RwUInt8)(i * 40 + 1));
            RwRasterSetFromImage(raster, image);
            RwRasterUnlock(raster);
            RwImageDestroy(image);
        }
        RwTexture *texture = RwTextureCreate(raster);
        RwTextureSetName(texture, name);
        // The mask name and the filter mode are looked at again after a round trip in
        // DictionaryRewritesByteForByte.
        RwTextureSetMaskName(texture, "mask");
        texture->filterMode = rwFILTERLINEARMIPLINEAR;
        texture->addressingU = rwTEXTUREADDRESSCLAMP;
        return texture;
    }
    static std::vector<RwUInt8> Write(const RwTextureDictionary *dict)
    {
        RwStream *s = RwStreamOpen(rwSTREAMMEMORY, rwSTREAMWRITE, nullptr);
        EXPECT_NE(RwTextureDictionaryStreamWrite(dict, s), nullptr);
        RwMemory mem{};
        // Closing hands the stream's buffer over to mem. The bytes are copied out before RwFree
        // gives it back.
        RwStreamClose(s, &mem);
        std::vector<RwUInt8> bytes(mem.start, mem.start + mem.length);
        RwFree(mem.start);
        return bytes;
    }
    // Taken by value: the stream reads straight from this copy, which lives until after the stream
    // is closed.
    static RwTextureDictionary *Read(std::vector<RwUInt8> bytes)
    {
        RwMemory mem{bytes.data(), (RwUInt32)bytes.size()};
        RwStream *s = RwStreamOpen(rwSTREAMMEMORY, rwSTREAMREAD, &mem);
        RwTextureDictionary *dict = nullptr;
        // A missing dictionary header leaves dict null, so callers see one result for it and for a
        // dictionary whose reading fails.
        if (RwStreamFindChunk(s, rwID_TEXDICTIONARY, nullptr, nullptr)) dict = RwTextureDictionaryStreamRead(s);
        RwStreamClose(s, nullptr);
        return dict;
    }
};

TEST_F(D3D8Native, SizesFollowTheStoredLayout)
{
    RwTexture *bare = RwTextureCreate(nullptr);
    RwInt32 size = 0;
    RWSRCGLOBAL(stdFunc).slot[rwSTANDARDNATIVETEXTUREGETSIZE](&size, bare, 0);
    EXPECT_EQ(size, 84);
    RwTexture *pal = Texture("pal", 4, 4, rwRASTERFORMATPAL8 | rwRASTERFORMAT888, 8);
    RWSRCGLOBAL(stdFunc).slot[rwSTANDARDNATIVETEXTUREGETSIZE](&size, pal, 0);
    // A fixed part of 100 bytes, 256 palette entries of 4 bytes, then 4 bytes and 4 x 4 one-byte
    // pixels for the single level: 1144 in all.
    EXPECT_EQ(size, 100 + 1024 + 4 + 16);
    RwTexture *mip = Texture("mip", 256, 256, rwRASTERFORMAT8888 | rwRASTERFORMATMIPMAP, 32);
    ASSERT_EQ(RwRasterGetNumLevels(mip->raster), 9);
    RWSRCGLOBAL(stdFunc).slot[rwSTANDARDNATIVETEXTUREGETSIZE](&size, mip, 0);
    RwInt32 levels = 0;
    // Sides 256 down to 1 give nine levels, each with 4 bytes ahead of its pixels: 349524 bytes of
    // pixels and 36 more.
    for (RwInt32 side = 256; side; side /= 2) levels += 4 + side * side * 4;
    EXPECT_EQ(size, 100 + levels);
    for (RwTexture *t : {bare, pal, mip}) RwTextureDestroy(t);
}

TEST_F(D3D8Native, DictionaryRewritesByteForByte)
{
    RwTextureDictionary *dict = RwTextureDictionaryCreate();
    RwTextureDictionaryAddTexture(dict, Texture("plain", 3, 2, rwRASTERFORMAT888, 32));
    RwTextureDictionaryAddTexture(dict, Texture("alpha16", 4, 4, rwRASTERFORMAT4444, 32));
    RwTextureDictionaryAddTexture(dict, Texture("palette", 4, 2, rwRASTERFORMATPAL8 | rwRASTERFORMAT8888, 8));
    RwTextureDictionaryAddTexture(dict, Texture("mipped", 8, 4, rwRASTERFORMAT8888 | rwRASTERFORMATMIPMAP, 32));
    // The name, filter mode and addressing expected below come from the defaults of the DXT
    // descriptor.
    RwTexture *dxt = ReadNativeTexture(DxtChunk({}));
    ASSERT_NE(dxt, nullptr);
    EXPECT_STREQ(dxt->name, "blocks");
    EXPECT_EQ(dxt->filterMode, 2);
    EXPECT_EQ(dxt->addressingV, 1);
    RwTextureDictionaryAddTexture(dict, dxt);

    const std::vector<RwUInt8> first = Write(dict);
    // The stream size leaves out the dictionary's own 12-byte chunk header.
    EXPECT_EQ(first.size(), 12 + RwTextureDictionaryStreamGetSize(dict));
    RwTextureDictionary *back = Read(first);
    ASSERT_NE(back, nullptr);
    // The capitals are deliberate: the lookup by name ignores case.
    RwTexture *mipped = RwTextureDictionaryFindNamedTexture(back, "MIPPED");
    ASSERT_NE(mipped, nullptr);
    EXPECT_EQ(mipped->filterMode, rwFILTERLINEARMIPLINEAR);
    EXPECT_STREQ(mipped->mask, "mask");
    // 8 x 4, 4 x 2, 2 x 1 and 1 x 1.
    EXPECT_EQ(RwRasterGetNumLevels(mipped->raster), 4);
    // Reading puts each texture at the head of its dictionary, so each read
    // reverses the order: a second round trip gives back the same bytes.
    const std::vector<RwUInt8> second = Write(back);
    EXPECT_EQ(second.size(), first.size());
    RwTextureDictionary *again = Read(second);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(Write(again), first);
    RwTextureDictionaryDestroy(again);
    RwTextureDictionaryDestroy(back);
    RwTextureDictionaryDestroy(dict);
}

// Block-compressed textures carry the alpha mark of their format: DXT1 by its
// stored pixel format (one-bit alpha in 1555), DXT2 to DXT5 always. It decides
// blending, and a rewrite stores it as the has-alpha word.
TEST_F(D3D8Native, CompressedTexturesKeepTheAlphaMarkOfTheirFormat)
{
    struct Case {
        const char *name;
        RwUInt8 compression;
        RwUInt32 format;
        size_t levelBytes;  // of an 8 x 8 level
        RwBool alpha;
    };
    // The first two rows differ only in the stored pixel format, and the last pairs DXT5 with a
    // format that has no alpha bits yet still expects the mark.
    const Case cases[] = {
        {"dxt1", 1, rwRASTERFORMAT565, 32, FALSE},
        {"dxt1 alpha", 1, rwRASTERFORMAT1555, 32, TRUE},
        {"dxt3", 3, rwRASTERFORMAT4444, 64, TRUE},
        {"dxt5", 5, rwRASTERFORMAT8888, 64, TRUE},
        {"dxt5 as 565", 5, rwRASTERFORMAT565, 64, TRUE},
    };
    RwTextureDictionary *dict = RwTextureDictionaryCreate();
    for (const Case &c : cases) {
        DxtNativeTexture stored;
        stored.name = c.name;
        stored.compression = c.compression;
        stored.format = c.format;
        // An 8 x 8 level is four 4 x 4 blocks, at 8 bytes each for DXT1 and 16 for DXT3 and DXT5,
        // hence 32 and 64.
        stored.level.assign(c.levelBytes, 0x5A);
        RwTexture *texture = ReadNativeTexture(DxtChunk(stored));
        ASSERT_NE(texture, nullptr) << c.name;
        RwTextureDictionaryAddTexture(dict, texture);
    }
    // The marks are checked on textures that were read, written and read again, so both directions
    // must keep them.
    RwTextureDictionary *back = Read(Write(dict));
    ASSERT_NE(back, nullptr);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        RwTexture *texture = RwTextureDictionaryFindNamedTexture(back, c.name);
        ASSERT_NE(texture, nullptr);
        EXPECT_EQ(RwD3D8TextureHasAlpha(texture), c.alpha);
        RwStream *s = RwStreamOpen(rwSTREAMMEMORY, rwSTREAMWRITE, nullptr);
        ASSERT_TRUE(RWSRCGLOBAL(stdFunc).slot[rwSTANDARDNATIVETEXTUREWRITE](s, texture, 0));
        RwMemory mem{};
        RwStreamClose(s, &mem);
        // Guards the read at byte 88 below.
        ASSERT_GT(mem.length, 12u + 80u);
        EXPECT_EQ(mem.start[12 + 76], c.alpha ? 1 : 0);  // has alpha, after the struct chunk header
        RwFree(mem.start);
    }
    RwTextureDictionaryDestroy(back);
    RwTextureDictionaryDestroy(dict);
}

TEST_F(D3D8Native, InconsistentNativeTexturesAreRefused)
{
    // Each descriptor departs from the defaults in one field. The defaults themselves are accepted
    // in DictionaryRewritesByteForByte, so that one field is the reason for the refusal.
    DxtNativeTexture otherPlatform, unknownCompression, levelTooLarge, typeBitsInFormat;
    otherPlatform.platform = 9;
    unknownCompression.compression = 6;
    typeBitsInFormat.format = rwRASTERFORMAT565 | rwRASTERTYPECAMERA;
    levelTooLarge.level.assign(64, 0);  // an 8 x 8 DXT1 level has 32 bytes
    EXPECT_EQ(ReadNativeTexture(DxtChunk(otherPlatform)), nullptr);
    EXPECT_EQ(ReadNativeTexture(DxtChunk(unknownCompression)), nullptr);
    // A camera raster would never release the texture the blocks were read into.
    EXPECT_EQ(ReadNativeTexture(DxtChunk(typeBitsInFormat)), nullptr);
    // Drops what the refusals above recorded, so the code checked next belongs to the oversized
    // level.
    TakeError();
    EXPECT_EQ(ReadNativeTexture(DxtChunk(levelTooLarge)), nullptr);
    EXPECT_EQ(TakeError().errorCode, E_RW_READ);
    std::vector<RwUInt8> tooManyLevels = DxtChunk({});
    // Raises the count in place without adding data for a second level.
    tooManyLevels[12 + 85] = 2;
    EXPECT_EQ(ReadNativeTexture(tooManyLevels), nullptr);
    // Wider than the engine takes a texture, though its level is all there.
    DxtNativeTexture wide;
    wide.compression = 0;
    wide.height = 1;
    for (RwUInt16 width : {4096, 4097}) {
        wide.width = width;
        // Two bytes per pixel in a single row: 8192 bytes for 4096 pixels and 8194 for 4097, so
        // the level's size gives no ground for refusal.
        wide.level.assign(width * 2u, 0);
        RwTexture *texture = ReadNativeTexture(DxtChunk(wide));
        EXPECT_EQ(texture != nullptr, width <= rwIMAGEMAXSIDE) << width;
        if (texture) RwTextureDestroy(texture);
    }
    EXPECT_EQ(TakeError().errorCode, E_RW_READ);
}

TEST_F(D3D8Native, TruncatedDictionariesAreRefused)
{
    RwTextureDictionary *dict = RwTextureDictionaryCreate();
    RwTextureDictionaryAddTexture(dict, Texture("a", 2, 2, rwRASTERFORMAT888, 32));
    RwTextureDictionaryAddTexture(dict, Texture("b", 2, 2, rwRASTERFORMATPAL8 | rwRASTERFORMAT888, 8));
    const std::vector<RwUInt8> bytes = Write(dict);
    RwTextureDictionaryDestroy(dict);
    // Cuts at 0, 9, 18, 27 and so on fall at every offset within a 4-byte word. The full length is
    // never tried, since n stays below it.
    for (size_t n = 0; n < bytes.size(); n += 9) {
        RwTextureDictionary *got = Read(std::vector<RwUInt8>(bytes.begin(), bytes.begin() + (long)n));
        // A cut inside the second texture must refuse the whole dictionary, even though the first
        // one could be read.
        EXPECT_EQ(got, nullptr) << n;
        if (got) RwTextureDictionaryDestroy(got);
    }
}

}  // namespace
