// Material effects in streams: materials of every kind, atomics and world
// sectors written by the engine's writers read back and rewrite byte for
// byte; the payload's layout; hand-made payloads that must be refused.
#include "MatFXFixture.h"
#include "WorldBuild.h"

namespace {

using namespace mfx;
using namespace wt;

// Tests build a material with WithEffects, write it to bytes, read it back and compare both the
// values and a second writing. The textures belong to the dictionary and the frame to the fixture;
// materials, clumps and worlds are destroyed by the test that made them.
class MatFXStream : public Recorded {
protected:
    void SetUp() override
    {
        Start();
        // Reading finds textures by name in the current dictionary; combined
        // textures built while it is current land there too.
        dict = RwTextureDictionaryCreate();
        RwTextureDictionarySetCurrent(dict);
        // The textures differ in content and name, so a reader that mixed up two slots would
        // return a visibly wrong pointer.
        base = Hold(MakeTexture("base", 8, 8, [](int x, int y) { return 0xFF000000u | (RwUInt32)(x * 20 + y); }));
        bump = Hold(MakeTexture("bump", 8, 8, [](int x, int) { return 0xFF000000u | (RwUInt32)(x * 30) << 16; }));
        env = Hold(Solid("env", 0xFF2040A0));
        dual = Hold(Solid("dual", 0x80FFFFFF));
        frame = RwFrameCreate();
    }
    // The dictionary takes its textures with it, including combined ones added while it was
    // current, so there is no separate texture list to release.
    void TearDown() override
    {
        RwFrameDestroy(frame);
        RwTextureDictionaryDestroy(dict);
        Recorded::TearDown();
    }
    RwTexture *Hold(RwTexture *texture)
    {
        RwTextureDictionaryAddTexture(dict, texture);
        return texture;
    }
    // A textured material with effects of `kind`.
    RpMaterial *WithEffects(RwUInt32 kind)
    {
        RpMaterial *m = RpMaterialCreate();
        RpMaterialSetTexture(m, base);
        RpMatFXMaterialSetEffects(m, kind);
        // The kind is tested as bits: 1 is a bump map, 2 an environment map, and 3 has both. 4 is
        // a kind of its own that sets neither bit, so it is compared whole.
        if (kind & 1) RpMatFXMaterialSetupBumpMap(m, bump, frame, 5.0f);
        if (kind & 2) RpMatFXMaterialSetupEnvMap(m, env, frame, TRUE, 0.5f);
        if (kind == 4) RpMatFXMaterialSetupDualTexture(m, dual, 9, 1);
        return m;
    }
    static Bytes Write(const RpMaterial *m)
    {
        return Written([m](RwStream *s) { RpMaterialStreamWrite(m, s); });
    }
    // Gives null both when no material chunk is found and when the reader refuses its contents.
    // The caller owns the result.
    static RpMaterial *Read(const Bytes &bytes)
    {
        Reader in(bytes, rwID_MATERIAL);
        return in.found() ? RpMaterialStreamRead(*in) : nullptr;
    }
    // The material's extension data of the plugin: the sub-chunk's payload.
    static Bytes Payload(const Bytes &bytes)
    {
        // Skips the 12-byte chunk header, whose second word is the payload size. An absent chunk
        // gives an empty payload.
        const size_t at = FindHeader(bytes, rwID_MATERIALEFFECTSPLUGIN);
        if (at == SIZE_MAX) return {};
        return Bytes(bytes.begin() + (long)at + 12, bytes.begin() + (long)at + 12 + Get32(bytes, at + 4));
    }
    RwTextureDictionary *dict = nullptr;
    RwTexture *base = nullptr, *bump = nullptr, *env = nullptr, *dual = nullptr;
    RwFrame *frame = nullptr;
};

TEST_F(MatFXStream, MaterialsOfEveryKindReadBackAndRewriteByteForByte)
{
    for (RwUInt32 kind : {1u, 2u, 3u, 4u}) {
        RpMaterial *m = WithEffects(kind);
        const Bytes bytes = Write(m);
        // The size in a header does not count the header's own 12 bytes, so adding them must give
        // exactly what was written.
        ASSERT_EQ(Get32(bytes, 4) + 12, bytes.size());
        RpMaterial *read = Read(bytes);
        ASSERT_NE(read, nullptr) << kind;
        EXPECT_EQ(RpMatFXMaterialGetEffects(read), kind);
        if (kind & 1) {
            EXPECT_EQ(RpMatFXMaterialGetBumpMapTexture(read), bump);
            // The same pointer is expected, not an equal copy: the combined texture is found by
            // name in the current dictionary.
            EXPECT_EQ(RpMatFXMaterialGetBumpMapBumpedTexture(read), RpMatFXMaterialGetBumpMapBumpedTexture(m));
            EXPECT_EQ(RpMatFXMaterialGetBumpMapCoefficient(read), 5.0f);
            // Drawn with the combined texture's step, as the setter gives it.
            const auto *data = *(RpMatFXMaterialData **)(void *)((RwUInt8 *)read +
                                                                RpMaterialGetPluginOffset(rwID_MATERIALEFFECTSPLUGIN));
            // The step is one over the combined texture's width of 8. The payload has no field for
            // it, so reading has to work it out again.
            EXPECT_FLOAT_EQ(data->data[0].data.bumpMap.invBumpWidth, 1.0f / 8);
        }
        if (kind & 2) {
            EXPECT_EQ(RpMatFXMaterialGetEnvMapTexture(read), env);
            EXPECT_EQ(RpMatFXMaterialGetEnvMapCoefficient(read), 0.5f);
            EXPECT_EQ(RpMatFXMaterialGetEnvMapFrameBufferAlpha(read), TRUE);
        }
        if (kind == 4) {
            RwUInt32 src = 0, dst = 0;
            RpMatFXMaterialGetDualBlendModes(read, &src, &dst);
            EXPECT_EQ(RpMatFXMaterialGetDualTexture(read), dual);
            EXPECT_EQ(src, 9u);
            EXPECT_EQ(dst, 1u);
        }
        EXPECT_TRUE(SameBytes(Write(read), bytes)) << kind;
        RpMaterialDestroy(read);
        RpMaterialDestroy(m);
    }
    // Only the dictionary's reference is left once the materials are gone. A higher count would
    // mean that reading or destroying a material had leaked one.
    EXPECT_EQ(bump->refCount, 1);
    EXPECT_EQ(env->refCount, 1);
}

TEST_F(MatFXStream, ThePayloadHoldsTheKindSlotTypesAndTextureRecords)
{
    RpMaterial *m = WithEffects(rpMATFXEFFECTBUMPENVMAP);
    const Bytes payload = Payload(Write(m));
    RwTexture *combined = RpMatFXMaterialGetBumpMapBumpedTexture(m);
    // A texture record is a 4-byte presence flag, a 12-byte chunk header and the texture's own
    // size, hence the 16.
    const RwUInt32 t1 = 16 + RwTextureStreamGetSize(combined), t2 = 16 + RwTextureStreamGetSize(bump),
                   t3 = 16 + RwTextureStreamGetSize(env);
    // The kind comes first, then the bump slot with type, coefficient and two textures, then the
    // environment slot with type, coefficient, frame-buffer alpha and one texture.
    ASSERT_EQ(payload.size(), 4 + (4 + 4 + t1 + t2) + (4 + 8 + t3));
    size_t at = 0;
    // Returns the word at the cursor and moves past it, so the order of the calls below is the
    // order of the stream.
    auto next = [&] {
        at += 4;
        return Get32(payload, at - 4);
    };
    EXPECT_EQ(next(), 3u);
    EXPECT_EQ(next(), 1u);
    RwReal coef;
    const RwUInt32 bits = next();
    std::memcpy(&coef, &bits, 4);
    EXPECT_EQ(coef, 5.0f);
    EXPECT_EQ(next(), 1u); // the combined texture: present, then its chunk
    EXPECT_EQ(next(), (RwUInt32)rwID_TEXTURE);
    // The flag and the chunk's type, 8 bytes of the record, have been read already; the rest is
    // skipped to reach the next record.
    at += t1 - 8;
    EXPECT_EQ(next(), 1u);
    EXPECT_EQ(next(), (RwUInt32)rwID_TEXTURE);
    at += t2 - 8;
    EXPECT_EQ(next(), 2u);
    const RwUInt32 envBits = next();
    std::memcpy(&coef, &envBits, 4);
    EXPECT_EQ(coef, 0.5f);
    EXPECT_EQ(next(), 1u); // frame-buffer alpha
    EXPECT_EQ(next(), 1u);
    EXPECT_EQ(next(), (RwUInt32)rwID_TEXTURE);
    RpMaterialDestroy(m);

    // Without effects (no record, or a record of kind 0) there is no payload.
    RpMaterial *plain = RpMaterialCreate();
    EXPECT_EQ(FindHeader(Write(plain), rwID_MATERIALEFFECTSPLUGIN), SIZE_MAX);
    RpMatFXMaterialSetEffects(plain, rpMATFXEFFECTNULL);
    EXPECT_EQ(FindHeader(Write(plain), rwID_MATERIALEFFECTSPLUGIN), SIZE_MAX);
    RpMaterialDestroy(plain);
}

TEST_F(MatFXStream, ABumpMapStoredWithoutItsCombinedTextureIsRebuiltFromItsSource)
{
    RpMaterial *m = WithEffects(rpMATFXEFFECTBUMPMAP);
    // Drop the combined texture, as a writer of only the source would store it.
    auto *data = *(RpMatFXMaterialData **)(void *)((RwUInt8 *)m + RpMaterialGetPluginOffset(rwID_MATERIALEFFECTSPLUGIN));
    RwTexture *combined = data->data[0].data.bumpMap.bumpedTexture;
    // Writing now stores the combined texture as absent. The pointer is put back right after, so
    // that destroying the material still releases its reference.
    data->data[0].data.bumpMap.bumpedTexture = nullptr;
    const Bytes bytes = Write(m);
    data->data[0].data.bumpMap.bumpedTexture = combined;
    RpMaterial *read = Read(bytes);
    ASSERT_NE(read, nullptr);
    RwTexture *rebuilt = RpMatFXMaterialGetBumpMapBumpedTexture(read);
    ASSERT_NE(rebuilt, nullptr);
    EXPECT_STREQ(rebuilt->name, "bbausmep");
    // The texels are compared as well, so a rebuilt texture with the right name but wrong contents
    // does not pass.
    EXPECT_EQ(Texel(rebuilt, 3, 5), Texel(combined, 3, 5));
    EXPECT_EQ(RpMatFXMaterialGetBumpMapTexture(read), bump);
    EXPECT_EQ(bump->refCount, 3); // the dictionary's and the two materials'
    RpMaterialDestroy(read);
    RpMaterialDestroy(m);
}

// A material chunk of an untextured material whose extension holds one
// material-effects sub-chunk with `payload`.
Bytes MaterialWith(const Bytes &payload)
{
    Bytes b;
    // Counts what follows the material's own header: the struct chunk of 12 + 28 bytes, the
    // extension header, the plugin header and the payload. The nested sizes must agree, so that a
    // refusal comes from the payload and not from the wrapping.
    PutHeader(b, rwID_MATERIAL, 12 + 28 + 12 + 12 + (RwUInt32)payload.size());
    PutHeader(b, rwID_STRUCT, 28);
    // Seven words make up the 28 bytes announced above; 0x3F800000 is 1.0 as a float.
    for (RwUInt32 w : {0u, 0xFFFFFFFFu, 0u, 0u, 0x3F800000u, 0x3F800000u, 0x3F800000u}) Put32(b, w);
    PutHeader(b, rwCHUNKEXTENSION, 12 + (RwUInt32)payload.size());
    PutHeader(b, rwID_MATERIALEFFECTSPLUGIN, (RwUInt32)payload.size());
    b.insert(b.end(), payload.begin(), payload.end());
    return b;
}

Bytes Words(std::initializer_list<RwUInt32> words)
{
    Bytes b;
    for (RwUInt32 w : words) Put32(b, w);
    return b;
}

TEST_F(MatFXStream, PayloadsThatDoNotFitTheirKindAreRefused)
{
    struct Case {
        const char *what;
        Bytes payload;
        bool reads;
    };
    // An environment slot with coefficient 0.5 that announces a texture. The header added next
    // claims 400 bytes, but the payload ends right after it.
    Bytes textureRunsOn = Words({2, 2, 0x3F000000, 0, 1});
    PutHeader(textureRunsOn, rwID_TEXTURE, 400);
    // A payload is the kind followed by two slots, each opening with its type, where 0 means
    // empty. The last row reads as kind 2, slot type 2, coefficient 0.5, no frame-buffer alpha, no
    // texture, then an empty slot. The two accepted rows keep the reader from becoming too strict.
    const Case cases[] = {
        {"kind 0", Words({0, 0, 0}), false},
        {"a bump slot where the kind has an environment map", Words({2, 1, 0, 0, 0}), false},
        {"the second slot of kind 3 left empty", Words({3, 1, 0x40A00000, 0, 0, 0}), false},
        {"a dual slot cut short", Words({4, 4, 5, 6}), false},
        {"a texture chunk running past the payload", textureRunsOn, false},
        {"a kind above 4 with empty slots", Words({7, 0, 0}), true},
        {"an environment map without texture", Words({2, 2, 0x3F000000, 0, 0, 0}), true},
    };
    for (const Case &c : cases) {
        RpMaterial *read = Read(MaterialWith(c.payload));
        EXPECT_EQ(read != nullptr, c.reads) << c.what;
        if (read != nullptr) RpMaterialDestroy(read);
        TakeError();
    }
}

TEST_F(MatFXStream, EnabledAtomicsAndSectorsReadBackEnabled)
{
    RpMaterial *m = WithEffects(rpMATFXEFFECTENVMAP);
    // The disabled round matters too: a reader that enabled the effect on every atomic would pass
    // the first one.
    for (bool enabled : {true, false}) {
        RpClump *clump = RpClumpCreate();
        RwFrame *root = RwFrameCreate();
        const RwVector3 away{1, 2, 3};
        RwFrameTranslate(root, &away, rwCOMBINEREPLACE); // a frame read back keeps no identity mark
        RpClumpSetFrame(clump, root);
        RpAtomic *a = RpAtomicCreate();
        RpGeometry *g = Quad(m, rpGEOMETRYTEXTURED);
        RpAtomicSetGeometry(a, g, 0);
        // Drops only the creator's reference; the atomic holds the geometry from here on.
        RpGeometryDestroy(g);
        RpAtomicSetFrame(a, root);
        RpClumpAddAtomic(clump, a);
        if (enabled) RpMatFXAtomicEnable(a);
        const Bytes bytes = Written([clump](RwStream *s) { RpClumpStreamWrite(clump, s); });
        Reader in(bytes, rwID_CLUMP);
        RpClump *read = RpClumpReadFromStream(*in);
        ASSERT_NE(read, nullptr);
        RxPipeline *pipeline = nullptr;
        // The pipeline stays null for an atomic with default rendering, so a non-null one shows
        // that the enabled mark came through the stream.
        RpClumpForEachAtomic(
            read,
            [](RpAtomic *atomic, void *d) { return RpAtomicGetPipeline(atomic, (RxPipeline **)d); },
            &pipeline);
        EXPECT_EQ(pipeline != nullptr, enabled);
        EXPECT_TRUE(SameBytes(Written([read](RwStream *s) { RpClumpStreamWrite(read, s); }), bytes));
        RpClumpDestroy(read);
        RpClumpDestroy(clump);
    }

    WorldBuildInput input;
    input.flags = rpWORLDTEXTURED | rpWORLDNORMALS;
    for (int i = 0; i < 4; ++i) {
        input.positions.push_back(RwVector3{(RwReal)(i % 2), (RwReal)(i / 2), 0});
        input.normals.push_back(RwVector3{0, 0, -1});
        input.texCoords[0].push_back(RwTexCoords{(RwReal)(i % 2), (RwReal)(i / 2)});
    }
    // Two triangles over vertices 0 to 3 that share the edge from 1 to 2, with the fixture's
    // material at index 0.
    input.triangles = {{{0, 1, 2}, 0}, {{1, 3, 2}, 0}};
    input.materials = {m};
    RpWorld *world = WorldBuildCreate(input);
    ASSERT_NE(world, nullptr);
    RpWorldForEachWorldSector(world, [](RpWorldSector *s, void *) { return RpMatFXWorldSectorEnable(s); }, nullptr);
    const Bytes worldBytes = Written([world](RwStream *s) { RpWorldStreamWrite(world, s); });
    Reader worldIn(worldBytes, rwID_WORLD);
    RpWorld *readWorld = RpWorldReadFromStream(*worldIn);
    ASSERT_NE(readWorld, nullptr);
    // The callback returns the sector so that the walk goes on; a null return would end it early.
    RpWorldForEachWorldSector(
        readWorld,
        [](RpWorldSector *s, void *) {
            EXPECT_NE(s->pipeline, nullptr);
            return s;
        },
        nullptr);
    EXPECT_TRUE(SameBytes(Written([readWorld](RwStream *s) { RpWorldStreamWrite(readWorld, s); }), worldBytes));
    // Both worlds go before the material, whose creator's reference the test still holds.
    RpWorldDestroy(readWorld);
    RpWorldDestroy(world);
    RpMaterialDestroy(m);
}

}  // namespace
