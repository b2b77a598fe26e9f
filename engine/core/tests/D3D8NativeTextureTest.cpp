// Texture dictionaries of native textures, plain, palettised, mip-mapped and
// DXT-compressed, on the recording back end.
#include <cstring>
#include <vector>

#include "D3D8Fixture.h"

namespace {

class D3D8Native : public D3D8Driver {
protected:
    void SetUp() override
    {
        D3D8Driver::SetUp();
        ASSERT_TRUE(OpenAndStart());
    }
    static RwImage *Pattern(RwInt32 w, RwInt32 h, RwInt32 depth, RwUInt8 seed)
    {
        RwImage *image = RwImageCreate(w, h, depth);
        RwImageAllocatePixels(image);
        for (RwInt32 i = 0; i < image->stride * h; ++i) image->cpPixels[i] = (RwUInt8)(seed + i * 7);
        if (image->palette)
            for (RwInt32 i = 0; i < 256; ++i) image->palette[i] = {(RwUInt8)i, seed, 9, 255};
        return image;
    }
    static RwTexture *Texture(const char *name, RwInt32 w, RwInt32 h, RwInt32 format, RwInt32 imageDepth)
    {
        RwRaster *raster = RwRasterCreate(w, h, 0, (RwInt32)rwRASTERTYPETEXTURE | format);
        EXPECT_NE(raster, nullptr) << name;
        const RwInt32 levels = RwRasterGetNumLevels(raster);
        for (RwInt32 i = 0; i < levels; ++i) {
            RwRasterLock(raster, (RwUInt8)i, 5);
            RwImage *image = Pattern(raster->width, raster->height, imageDepth, (RwUInt8)(i * 40 + 1));
            RwRasterSetFromImage(raster, image);
            RwRasterUnlock(raster);
            RwImageDestroy(image);
        }
        RwTexture *texture = RwTextureCreate(raster);
        RwTextureSetName(texture, name);
        RwTextureSetMaskName(texture, "mask");
        texture->filterMode = rwFILTERLINEARMIPLINEAR;
        texture->addressingU = rwTEXTUREADDRESSCLAMP;
        return texture;
    }
    // A native texture chunk of an 8 x 8 DXT1 texture, as another tool would store it.
    static std::vector<RwUInt8> DxtChunk(RwUInt32 platform = 8, RwUInt8 compression = 1, RwUInt32 levelSize = 32)
    {
        std::vector<RwUInt8> body(88);
        auto put = [&](size_t at, RwUInt32 v) {
            for (int i = 0; i < 4; ++i) body[at + i] = (RwUInt8)(v >> (8 * i));
        };
        put(0, platform);
        put(4, 0x1102);
        std::memcpy(&body[8], "blocks", 6);
        put(72, rwRASTERFORMAT565);
        body[80] = 8;
        body[82] = 8;
        body[84] = 16;
        body[85] = 1;
        body[86] = rwRASTERTYPETEXTURE;
        body[87] = compression;
        body.resize(92 + levelSize);
        put(88, levelSize);
        for (RwUInt32 i = 0; i < levelSize; ++i) body[92 + i] = (RwUInt8)(i * 13);
        std::vector<RwUInt8> chunk(12);
        const RwUInt32 head[3] = {1, (RwUInt32)body.size(), 0x310};
        for (int w = 0; w < 3; ++w)
            for (int i = 0; i < 4; ++i) chunk[4 * w + i] = (RwUInt8)(head[w] >> (8 * i));
        chunk.insert(chunk.end(), body.begin(), body.end());
        return chunk;
    }
    static RwTexture *ReadNative(std::vector<RwUInt8> chunk)
    {
        RwMemory mem{chunk.data(), (RwUInt32)chunk.size()};
        RwStream *s = RwStreamOpen(rwSTREAMMEMORY, rwSTREAMREAD, &mem);
        RwTexture *texture = nullptr;
        if (!RWSRCGLOBAL(stdFunc).slot[rwSTANDARDNATIVETEXTUREREAD](s, &texture, (RwInt32)chunk.size()))
            texture = nullptr;
        RwStreamClose(s, nullptr);
        return texture;
    }
    static std::vector<RwUInt8> Write(const RwTextureDictionary *dict)
    {
        RwStream *s = RwStreamOpen(rwSTREAMMEMORY, rwSTREAMWRITE, nullptr);
        EXPECT_NE(RwTextureDictionaryStreamWrite(dict, s), nullptr);
        RwMemory mem{};
        RwStreamClose(s, &mem);
        std::vector<RwUInt8> bytes(mem.start, mem.start + mem.length);
        RwFree(mem.start);
        return bytes;
    }
    static RwTextureDictionary *Read(std::vector<RwUInt8> bytes)
    {
        RwMemory mem{bytes.data(), (RwUInt32)bytes.size()};
        RwStream *s = RwStreamOpen(rwSTREAMMEMORY, rwSTREAMREAD, &mem);
        RwTextureDictionary *dict = nullptr;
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
    EXPECT_EQ(size, 100 + 1024 + 4 + 16);
    RwTexture *mip = Texture("mip", 256, 256, rwRASTERFORMAT8888 | rwRASTERFORMATMIPMAP, 32);
    ASSERT_EQ(RwRasterGetNumLevels(mip->raster), 9);
    RWSRCGLOBAL(stdFunc).slot[rwSTANDARDNATIVETEXTUREGETSIZE](&size, mip, 0);
    RwInt32 levels = 0;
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
    RwTexture *dxt = ReadNative(DxtChunk());
    ASSERT_NE(dxt, nullptr);
    EXPECT_STREQ(dxt->name, "blocks");
    EXPECT_EQ(dxt->filterMode, 2);
    EXPECT_EQ(dxt->addressingV, 1);
    RwTextureDictionaryAddTexture(dict, dxt);

    const std::vector<RwUInt8> first = Write(dict);
    EXPECT_EQ(first.size(), 12 + RwTextureDictionaryStreamGetSize(dict));
    RwTextureDictionary *back = Read(first);
    ASSERT_NE(back, nullptr);
    RwTexture *mipped = RwTextureDictionaryFindNamedTexture(back, "MIPPED");
    ASSERT_NE(mipped, nullptr);
    EXPECT_EQ(mipped->filterMode, rwFILTERLINEARMIPLINEAR);
    EXPECT_STREQ(mipped->mask, "mask");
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

TEST_F(D3D8Native, InconsistentNativeTexturesAreRefused)
{
    EXPECT_EQ(ReadNative(DxtChunk(9)), nullptr);     // another platform
    EXPECT_EQ(ReadNative(DxtChunk(8, 6)), nullptr);  // no such compression
    TakeError();
    EXPECT_EQ(ReadNative(DxtChunk(8, 1, 64)), nullptr);  // a level larger than the texture's
    EXPECT_EQ(TakeError().errorCode, E_RW_READ);
    std::vector<RwUInt8> tooManyLevels = DxtChunk();
    tooManyLevels[12 + 85] = 2;
    EXPECT_EQ(ReadNative(tooManyLevels), nullptr);
}

TEST_F(D3D8Native, TruncatedDictionariesAreRefused)
{
    RwTextureDictionary *dict = RwTextureDictionaryCreate();
    RwTextureDictionaryAddTexture(dict, Texture("a", 2, 2, rwRASTERFORMAT888, 32));
    RwTextureDictionaryAddTexture(dict, Texture("b", 2, 2, rwRASTERFORMATPAL8 | rwRASTERFORMAT888, 8));
    const std::vector<RwUInt8> bytes = Write(dict);
    RwTextureDictionaryDestroy(dict);
    for (size_t n = 0; n < bytes.size(); n += 9) {
        RwTextureDictionary *got = Read(std::vector<RwUInt8>(bytes.begin(), bytes.begin() + (long)n));
        EXPECT_EQ(got, nullptr) << n;
        if (got) RwTextureDictionaryDestroy(got);
    }
}

}  // namespace
