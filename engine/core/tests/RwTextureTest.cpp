/*
 * Checks texture names, dictionaries, reference counts, mip level names and the stream chunk of a
 * texture. TextureTest installs FakeLoader::Read as the read call-back: RwTextureRead looks in the
 * dictionaries first and reaches the loader only on a miss. The loader makes a 4x4 raster and logs
 * the request in asked, which tests compare to see whether a load took place. The chunk tests
 * write to a memory stream and inspect the bytes, and the last one also feeds them back, whole and
 * cut short.
 */
#include <cstdio>
#include <string>
#include <vector>

#include "EngineFixture.h"

namespace {

// Textures whose rasters the null device holds; the read call-back makes them
// by name and records what it was asked.
struct FakeLoader {
    // Static because the call-back is a plain function without an object to hold state; SetUp
    // empties it so that one test's requests do not show up in the next.
    static std::vector<std::string> asked;
    static RwTexture *Read(const RwChar *name, const RwChar *mask)
    {
        // A null mask is spelled out, as building a std::string from a null pointer is undefined.
        asked.push_back(std::string(name) + "|" + (mask ? mask : "(null)"));
        // With start position 0, rfind matches only at the beginning, so a name starting with
        // "missing" fails to load.
        if (std::string(name).rfind("missing", 0) == 0) return nullptr;
        RwRaster *raster = RwRasterCreate(4, 4, 0, rwRASTERTYPETEXTURE);
        // cFormat holds the format flags shifted down by 8 bits, hence the shift.
        raster->cFormat = (rwRASTERFORMAT888 | rwRASTERFORMATMIPMAP) >> 8;  // what a driver would settle
        RwTexture *texture = RwTextureCreate(raster);
        RwTextureSetName(texture, name);
        return texture;
    }
};
std::vector<std::string> FakeLoader::asked;

class TextureTest : public StartedEngine {
protected:
    void SetUp() override
    {
        StartedEngine::SetUp();
        FakeLoader::asked.clear();
        RwTextureSetReadCallBack(FakeLoader::Read);
    }
    // The texture has no raster and belongs to no dictionary until a test adds it to one.
    static RwTexture *Named(const char *name)
    {
        RwTexture *texture = RwTextureCreate(nullptr);
        RwTextureSetName(texture, name);
        return texture;
    }
};

TEST_F(TextureTest, NamesAreBoundedToThirtyOneCharacters)
{
    RwTexture *texture = RwTextureCreate(nullptr);
    // With the terminator, 31 characters fill a 32-byte name exactly. One more is cut off and
    // reported, not refused.
    const std::string fits(31, 'a'), tooLong(32, 'b');
    RwTextureSetName(texture, fits.c_str());
    EXPECT_EQ(texture->name, fits);
    EXPECT_EQ(TakeError().errorCode, E_RW_NOERROR);
    RwTextureSetMaskName(texture, tooLong.c_str());
    EXPECT_EQ(texture->mask, std::string(31, 'b'));
    EXPECT_EQ(TakeError().errorCode, E_RW_NAMETOOLONG);
    EXPECT_EQ(texture->refCount, 1);
    EXPECT_EQ(texture->filterMode, rwFILTERNEAREST);
    RwTextureDestroy(texture);
}

TEST_F(TextureTest, FindingFoldsLetterCaseOnly)
{
    RwTextureDictionary *dict = RwTextureDictionaryGetCurrent();
    ASSERT_NE(dict, nullptr);
    RwTexture *texture = RwTextureDictionaryAddTexture(dict, Named("Road_01"));
    EXPECT_EQ(RwTextureDictionaryFindNamedTexture(dict, "ROAD_01"), texture);
    EXPECT_EQ(RwTextureDictionaryFindNamedTexture(dict, "road_01"), texture);
    // A name must match over its full length, so neither a prefix nor a longer name finds the
    // texture.
    EXPECT_EQ(RwTextureDictionaryFindNamedTexture(dict, "road"), nullptr);
    EXPECT_EQ(RwTextureDictionaryFindNamedTexture(dict, "road_01x"), nullptr);
}

TEST_F(TextureTest, ReadingCountsReferencesAndLoadsOnce)
{
    RwTexture *first = RwTextureRead("grass", nullptr);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->dict, RwTextureDictionaryGetCurrent());
    // The dictionary already has the name, ignoring case, so the count rises to 2. The loader is
    // not asked again and the new mask plays no part.
    RwTexture *again = RwTextureRead("GRASS", "mask");
    EXPECT_EQ(again, first);
    EXPECT_EQ(first->refCount, 2);
    EXPECT_EQ(FakeLoader::asked, (std::vector<std::string>{"grass|(null)"}));
    // This gives up one of the two references, so the texture lives on and stays in the
    // dictionary.
    RwTextureDestroy(first);
    EXPECT_EQ(RwTextureDictionaryFindNamedTexture(RwTextureDictionaryGetCurrent(), "grass"), first);

    EXPECT_EQ(RwTextureRead("missing", nullptr), nullptr);
    const RwError e = TakeError();
    EXPECT_EQ(e.pluginID, 1u);
    EXPECT_EQ(e.errorCode, E_RW_TEXTURENOTFOUND);
}

TEST_F(TextureTest, WithoutCurrentDictionaryEveryDictionaryIsSearched)
{
    RwTextureDictionary *a = RwTextureDictionaryCreate();
    RwTextureDictionary *b = RwTextureDictionaryCreate();
    RwTexture *inA = RwTextureDictionaryAddTexture(a, Named("stone"));
    // A texture is in one dictionary at a time: adding it to b takes it out of a.
    RwTextureDictionaryAddTexture(b, inA);
    EXPECT_EQ(inA->dict, b);
    EXPECT_EQ(RwTextureDictionaryFindNamedTexture(a, "stone"), nullptr);

    RwTextureDictionarySetCurrent(nullptr);
    EXPECT_EQ(RwTextureRead("stone", nullptr), inA);
    RwTexture *loaded = RwTextureRead("sand", nullptr);
    ASSERT_NE(loaded, nullptr);
    // With no current dictionary a newly loaded texture joins none, so no dictionary will release
    // it and the test has to.
    EXPECT_EQ(loaded->dict, nullptr);
    RwTextureDestroy(loaded);
    RwTextureDictionaryDestroy(a);
    RwTextureDictionaryDestroy(b);
}

TEST_F(TextureTest, TextureOutlivingItsDictionaryForgetsIt)
{
    RwTextureDictionary *dict = RwTextureDictionaryCreate();
    RwTextureDictionarySetCurrent(dict);
    RwTexture *kept = RwTextureRead("kept", nullptr);
    RwTextureRead("kept", nullptr);  // a second reference, held elsewhere
    RwTextureRead("dropped", nullptr);
    // The dictionary gives up one reference per texture: "kept" drops from 2 to 1 and survives
    // with its link cleared, while "dropped" had just one. Being the current dictionary, it is
    // also unset.
    RwTextureDictionaryDestroy(dict);
    EXPECT_EQ(RwTextureDictionaryGetCurrent(), nullptr);
    EXPECT_EQ(kept->dict, nullptr);
    EXPECT_EQ(kept->refCount, 1);
    RwTextureDictionaryAddTexture(RwTextureDictionaryCreate(), kept);  // still usable
    RwTextureDictionaryRemoveTexture(kept);
    RwTextureDestroy(kept);
}

TEST_F(TextureTest, ForEachStopsWhenTheCallBackSaysSo)
{
    RwTextureDictionary *dict = RwTextureDictionaryCreate();
    for (const char *n : {"a", "b", "c"}) RwTextureDictionaryAddTexture(dict, Named(n));
    std::string order;
    RwTextureDictionaryForEachTexture(
        dict,
        [](RwTexture *t, void *data) -> RwTexture * {
            *(std::string *)data += t->name;
            return t->name[0] == 'b' ? nullptr : t;
        },
        &order);
    // Textures are visited newest first. The name is appended before the decision to stop, so b is
    // recorded and a is never reached.
    EXPECT_EQ(order, "cb");
    // The callback may destroy what it visits.
    RwTextureDictionaryForEachTexture(
        dict, [](RwTexture *t, void *) { RwTextureDestroy(t); return t; }, nullptr);
    EXPECT_EQ(RwTextureDictionaryFindNamedTexture(dict, "a"), nullptr);
    RwInt32 dictionaries = 0;
    RwTextureDictionaryForEach([](RwTextureDictionary *d, void *n) { ++*(RwInt32 *)n; return d; }, &dictionaries);
    // One is the dictionary already current when the test starts, the other is dict.
    EXPECT_EQ(dictionaries, 2);
}

TEST_F(TextureTest, DefaultMipLevelNamesUseOneHexDigit)
{
    struct Case {
        // Level 0 adds nothing; later ones append m and a hex digit, so 10 gives "ma". Level 16
        // does not fit one digit and leaves both names alone, and an empty mask stays empty.
        RwUInt8 level;
        const char *mask, *name, *maskOut;
    } cases[] = {{0, "", "road", ""},     {1, "", "roadm1", ""},        {10, "rm", "roadma", "rmma"},
                 {15, "", "roadmf", ""},  {16, "rm", "road", "rm"}};
    for (const Case &c : cases) {
        // The suffix is written in place, so the buffers need room beyond the name.
        RwChar name[256] = "road", mask[256];
        std::snprintf(mask, sizeof(mask), "%s", c.mask);
        EXPECT_TRUE(RwTextureGenerateMipmapName(name, mask, c.level, 0x8004));
        EXPECT_STREQ(name, c.name) << (int)c.level;
        EXPECT_STREQ(mask, c.maskOut) << (int)c.level;
    }
}

TEST_F(TextureTest, ATextureChunkStoresTheAutomaticMipLevelsItsRasterWasMadeWith)
{
    // The word's bit 16 says "no automatic mip levels"; on the null device too
    // it follows the raster's creation flags, whatever memory the raster reuses.
    for (int round = 0; round < 3; ++round) {
        // Switching the setting on every pass means a raster reusing the previous one's memory
        // would find the opposite flag there.
        for (bool automatic : {true, false}) {
            const RwInt32 flags =
                rwRASTERTYPETEXTURE | rwRASTERFORMATMIPMAP | (automatic ? rwRASTERFORMATAUTOMIPMAP : 0);
            RwRaster *raster = RwRasterCreate(4, 4, 0, flags);
            ASSERT_NE(raster, nullptr);
            EXPECT_EQ(raster->cType, rwRASTERTYPETEXTURE);
            EXPECT_EQ(raster->cFormat << 8, flags & rwRASTERFORMATMASK);
            RwTexture *texture = RwTextureCreate(raster);
            RwStream *s = RwStreamOpen(rwSTREAMMEMORY, rwSTREAMWRITE, nullptr);
            ASSERT_NE(RwTextureStreamWrite(texture, s), nullptr);
            RwMemory mem{};
            // Closing a memory stream opened for writing hands its buffer to the caller, who frees
            // it with RwFree.
            RwStreamClose(s, &mem);
            // The word starts at byte 24, after two 12-byte chunk headers, and is stored low byte
            // first, so bit 16 is the lowest bit of byte 26.
            EXPECT_EQ(mem.start[26] & 1, automatic ? 0 : 1) << round;
            RwFree(mem.start);
            RwTextureDestroy(texture);
        }
    }
}

TEST_F(TextureTest, TextureChunkNamesTheTextureAndItsModes)
{
    RwTexture *texture = RwTextureRead("brick", nullptr);
    RwTextureSetMaskName(texture, "brickm");
    texture->filterMode = rwFILTERLINEARMIPLINEAR;
    texture->addressingU = rwTEXTUREADDRESSCLAMP;
    texture->addressingV = rwTEXTUREADDRESSMIRROR;
    RwStream *s = RwStreamOpen(rwSTREAMMEMORY, rwSTREAMWRITE, nullptr);
    ASSERT_NE(RwTextureStreamWrite(texture, s), nullptr);
    RwMemory mem{};
    RwStreamClose(s, &mem);
    std::vector<RwUInt8> bytes(mem.start, mem.start + mem.length);
    RwFree(mem.start);
    EXPECT_EQ(bytes.size(), 12 + RwTextureStreamGetSize(texture));
    // Each string is stored with its terminator and padded to a multiple of 4: "brick" takes 6
    // bytes and "brickm" 7, so both occupy 8. The size leaves out the chunk's own 12-byte header.
    EXPECT_EQ(RwTextureStreamGetSize(texture), 52u + 8 + 8);
    // The second byte is 0x23, with U in the low nibble and V in the high one.
    const RwUInt32 word = bytes[24] | bytes[25] << 8 | bytes[26] << 16;
    EXPECT_EQ(word, 0x12306u);  // filter 6, U 3, V 2, the raster's format lacks auto mip levels

    // Read back into a fresh dictionary: the loader is asked for the name and
    // mask, and the new texture takes the stored modes; V 0 reads as U.
    RwTextureDictionarySetCurrent(RwTextureDictionaryCreate());
    bytes[25] = 0x03;  // U 3, V 0
    RwMemory in{bytes.data(), (RwUInt32)bytes.size()};
    s = RwStreamOpen(rwSTREAMMEMORY, rwSTREAMREAD, &in);
    // Finding the chunk consumes its header; the reader expects the stream to stand right behind
    // it.
    ASSERT_TRUE(RwStreamFindChunk(s, rwID_TEXTURE, nullptr, nullptr));
    RwTexture *back = RwTextureStreamRead(s);
    RwStreamClose(s, nullptr);
    ASSERT_NE(back, nullptr);
    // In the fresh dictionary the name is not found, so this has to be a newly loaded texture.
    EXPECT_NE(back, texture);
    EXPECT_EQ(FakeLoader::asked.back(), "brick|brickm");
    EXPECT_EQ(back->filterMode, rwFILTERLINEARMIPLINEAR);
    EXPECT_EQ(back->addressingV, rwTEXTUREADDRESSCLAMP);
    EXPECT_FALSE(RwTextureGetMipmapping());  // the settings are restored

    // Truncated chunks fail without touching the mip-mapping settings.
    for (size_t n = 12; n < bytes.size(); n += 3) {
        RwMemory cut{bytes.data(), (RwUInt32)n};
        s = RwStreamOpen(rwSTREAMMEMORY, rwSTREAMREAD, &cut);
        RwStreamFindChunk(s, rwID_TEXTURE, nullptr, nullptr);
        RwTexture *got = RwTextureStreamRead(s);
        RwStreamClose(s, nullptr);
        // Either outcome is accepted for a cut chunk; if a texture does come back, its reference
        // is given up here.
        if (got) RwTextureDestroy(got);
        EXPECT_FALSE(RwTextureGetMipmapping()) << n;
    }
}

}  // namespace
