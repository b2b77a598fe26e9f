// Material effect records: effect kinds and their slots, the setters and
// getters of each slot type, texture references, the combined bump texture,
// copies, and the enabled flag of atomics and world sectors.
#include <algorithm>

#include "MatFXFixture.h"

namespace {

using namespace mfx;

// Exercises the effect record that the plugin keeps for a material, mostly through its public
// setters and getters. The fixture starts the engine on the recording back end and gives each test
// a fresh material. Setting an effect kind decides which slots exist, and only then can a slot's
// textures, frames and factors be set. Many tests watch texture reference counts: the creator
// holds one and a slot holding the texture adds another. A test that destroys the material itself
// must set the member to null, or TearDown would destroy it again.
class MatFXData : public Recorded {
protected:
    void SetUp() override
    {
        Start();
        material = RpMaterialCreate();
    }
    void TearDown() override
    {
        // The material has to go while the engine still runs, so this comes before the base class
        // stops it.
        if (material != nullptr) RpMaterialDestroy(material);
        Recorded::TearDown();
    }
    RpMaterial *material = nullptr;
};

TEST_F(MatFXData, KindsLayOutTheirSlotsAndOnlyAChangeOfKindEmptiesTheRecord)
{
    EXPECT_EQ(RpMatFXMaterialGetEffects(material), 0u);
    RwTexture *bump = Solid("bump", 0xFF808080);
    RwFrame *frame = RwFrameCreate();
    ASSERT_EQ(RpMatFXMaterialSetEffects(material, rpMATFXEFFECTBUMPMAP), material);
    ASSERT_EQ(RpMatFXMaterialSetupBumpMap(material, bump, frame, 5.0f), material);
    // One reference belongs to this test and one to the slot.
    EXPECT_EQ(bump->refCount, 2);

    // The same kind again keeps everything.
    ASSERT_EQ(RpMatFXMaterialSetEffects(material, rpMATFXEFFECTBUMPMAP), material);
    EXPECT_EQ(RpMatFXMaterialGetBumpMapTexture(material), bump);
    EXPECT_EQ(RpMatFXMaterialGetBumpMapFrame(material), frame);
    EXPECT_EQ(RpMatFXMaterialGetBumpMapCoefficient(material), 5.0f);

    // Another kind gives the textures back and starts from nothing.
    RwTexture *combined = RpMatFXMaterialGetBumpMapBumpedTexture(material);
    ASSERT_NE(combined, nullptr);
    combined->refCount++; // keep it to look at
    // The count is compared with this starting value, so the check covers just the one reference
    // the slot gives back.
    const RwInt32 held = combined->refCount;
    ASSERT_EQ(RpMatFXMaterialSetEffects(material, rpMATFXEFFECTENVMAP), material);
    EXPECT_EQ(bump->refCount, 1);
    EXPECT_EQ(combined->refCount, held - 1);
    EXPECT_EQ(RpMatFXMaterialGetBumpMapTexture(material), nullptr);
    EXPECT_EQ(RpMatFXMaterialGetEnvMapTexture(material), nullptr);
    EXPECT_EQ(RpMatFXMaterialGetEnvMapFrame(material), nullptr);
    // The plugin's space in the material holds a pointer to the record, so it takes a cast and one
    // dereference to reach it. The pointer is used through the rest of the test, which works
    // because changes of kind reuse the record, as the last check confirms.
    const RpMatFXMaterialData *data = *(RpMatFXMaterialData **)(void *)((RwUInt8 *)material +
                                                                        RpMaterialGetPluginOffset(rwID_MATERIALEFFECTSPLUGIN));
    EXPECT_EQ(data->data[0].effectType, (RwUInt32)rpMATFXSLOTENVMAP);
    EXPECT_EQ(data->data[1].effectType, (RwUInt32)rpMATFXSLOTEMPTY);

    // Kind 3 has both slots, kind 4 its blend factors; kind 0 empties the
    // record but keeps it; kinds above 4 are stored with no slot.
    struct Layout {
        RwUInt32 kind, slot0, slot1;
    };
    // No kind follows itself in this list, so each step is a real change and lays the slots out
    // anew. The last step goes from the slotless kind 9 back to kind 1, which shows that a record
    // without slots can be filled again.
    for (const Layout &l : {Layout{3, 1, 2}, Layout{4, 4, 0}, Layout{0, 0, 0}, Layout{9, 0, 0}, Layout{1, 1, 0}}) {
        ASSERT_EQ(RpMatFXMaterialSetEffects(material, l.kind), material) << l.kind;
        EXPECT_EQ(RpMatFXMaterialGetEffects(material), l.kind);
        EXPECT_EQ(data->data[0].effectType, l.slot0) << l.kind;
        EXPECT_EQ(data->data[1].effectType, l.slot1) << l.kind;
        if (l.kind == 4) {
            RwUInt32 src = 0, dst = 0;
            ASSERT_NE(RpMatFXMaterialGetDualBlendModes(material, &src, &dst), nullptr);
            // Nothing has set the blend modes yet, so these are the values a new dual slot starts
            // with.
            EXPECT_EQ(src, 5u);
            EXPECT_EQ(dst, 6u);
        }
    }
    EXPECT_EQ(*(RpMatFXMaterialData **)(void *)((RwUInt8 *)material + RpMaterialGetPluginOffset(rwID_MATERIALEFFECTSPLUGIN)),
              data);
    // Gives back the extra reference taken above.
    RwTextureDestroy(combined);
    RwTextureDestroy(bump);
    RwFrameDestroy(frame);
}

TEST_F(MatFXData, SlotOperationsOfAKindWithoutThatSlotChangeNothing)
{
    RwTexture *texture = Solid("t", 0xFFFFFFFF);
    RwFrame *frame = RwFrameCreate();
    // 77 is a marker: it must still be there at the end, as a refused getter may not write its
    // outputs.
    RwUInt32 src = 77, dst = 77;
    // No record at all, then a record of each kind without the slot tried.
    for (RwUInt32 kind : {0u, 2u, 1u}) {
        if (kind != 0) RpMatFXMaterialSetEffects(material, kind);
        EXPECT_EQ(RpMatFXMaterialSetDualTexture(material, texture), nullptr);
        EXPECT_EQ(RpMatFXMaterialSetDualBlendModes(material, 1, 2), nullptr);
        EXPECT_EQ(RpMatFXMaterialGetDualBlendModes(material, &src, &dst), nullptr);
        EXPECT_EQ(RpMatFXMaterialGetDualTexture(material), nullptr);
        // Kind 2 has the environment slot and kind 1 the bump slot, so each is left out of the
        // checks for the slot it does have.
        if (kind != 2) {
            EXPECT_EQ(RpMatFXMaterialSetupEnvMap(material, texture, frame, TRUE, 0.5f), nullptr);
            EXPECT_EQ(RpMatFXMaterialGetEnvMapCoefficient(material), 0.0f);
            EXPECT_EQ(RpMatFXMaterialGetEnvMapFrameBufferAlpha(material), FALSE);
        }
        if (kind != 1) {
            EXPECT_EQ(RpMatFXMaterialSetupBumpMap(material, texture, frame, 1.0f), nullptr);
            EXPECT_EQ(RpMatFXMaterialSetBumpMapCoefficient(material, 2.0f), nullptr);
            EXPECT_EQ(RpMatFXMaterialGetBumpMapCoefficient(material), 0.0f);
            EXPECT_EQ(RpMatFXMaterialGetBumpMapFrame(material), nullptr);
        }
    }
    EXPECT_EQ(src, 77u);
    EXPECT_EQ(dst, 77u);
    // The refused setters must not have kept a reference either.
    EXPECT_EQ(texture->refCount, 1);
    RwTextureDestroy(texture);
    RwFrameDestroy(frame);
}

TEST_F(MatFXData, EnvironmentAndDualSettersHoldOneReferenceEach)
{
    RwTexture *a = Solid("a", 0xFF112233), *b = Solid("b", 0xFF445566);
    RwFrame *frame = RwFrameCreate();
    RpMatFXMaterialSetEffects(material, rpMATFXEFFECTENVMAP);
    ASSERT_EQ(RpMatFXMaterialSetupEnvMap(material, a, frame, TRUE, 0.5f), material);
    EXPECT_EQ(RpMatFXMaterialGetEnvMapTexture(material), a);
    EXPECT_EQ(RpMatFXMaterialGetEnvMapFrame(material), frame);
    EXPECT_EQ(RpMatFXMaterialGetEnvMapFrameBufferAlpha(material), TRUE);
    EXPECT_EQ(RpMatFXMaterialGetEnvMapCoefficient(material), 0.5f);
    EXPECT_EQ(a->refCount, 2);
    // Setting the held texture again keeps it alive.
    RpMatFXMaterialSetEnvMapTexture(material, a);
    EXPECT_EQ(a->refCount, 2);
    // Replacing the texture releases a and takes a reference on b in its place.
    RpMatFXMaterialSetEnvMapTexture(material, b);
    EXPECT_EQ(a->refCount, 1);
    EXPECT_EQ(b->refCount, 2);

    RpMatFXMaterialSetEffects(material, rpMATFXEFFECTDUAL);
    // The environment slot disappears with the change of kind and gives back its texture.
    EXPECT_EQ(b->refCount, 1);
    ASSERT_EQ(RpMatFXMaterialSetupDualTexture(material, a, 9, 1), material);
    RwUInt32 src = 0, dst = 0;
    RpMatFXMaterialGetDualBlendModes(material, &src, &dst);
    EXPECT_EQ(src, 9u);
    EXPECT_EQ(dst, 1u);
    EXPECT_EQ(RpMatFXMaterialGetDualTexture(material), a);
    EXPECT_EQ(a->refCount, 2);
    // Destroying the material must release the texture of the dual slot, which the count below
    // shows.
    RpMaterialDestroy(material);
    material = nullptr;
    EXPECT_EQ(a->refCount, 1);
    RwTextureDestroy(a);
    RwTextureDestroy(b);
    RwFrameDestroy(frame);
}

// The heights of the bump fixture: red, green and blue vary, the largest wins.
RwUInt32 BumpTexel(int x, int y) { return 0xFF000000u | (RwUInt32)(x * 40) << 16 | (RwUInt32)(y * 50) << 8 | 30u; }

TEST_F(MatFXData, TheCombinedTextureCarriesTheMaterialColoursAndTheBumpHeights)
{
    RwTexture *bump = MakeTexture("xyz", 4, 4, BumpTexel);
    // Clamp and linear differ from the nearest filter that MakeTexture sets by default, so the
    // checks below show that the values were copied from the bump texture.
    bump->addressingU = bump->addressingV = rwTEXTUREADDRESSCLAMP;
    bump->filterMode = rwFILTERLINEAR;
    RpMatFXMaterialSetEffects(material, rpMATFXEFFECTBUMPMAP);

    // Without a texture of its own the material is white.
    ASSERT_EQ(RpMatFXMaterialSetBumpMapTexture(material, bump), material);
    RwTexture *combined = RpMatFXMaterialGetBumpMapBumpedTexture(material);
    ASSERT_NE(combined, nullptr);
    // With no texture of its own on the material, the bump name supplies both halves of the mix.
    EXPECT_STREQ(combined->name, "xxyyzz");
    EXPECT_EQ(combined->raster->width, 4);
    EXPECT_EQ(combined->filterMode, rwFILTERLINEAR);
    EXPECT_EQ(combined->addressingU, rwTEXTUREADDRESSCLAMP);
    EXPECT_EQ(combined->addressingV, rwTEXTUREADDRESSCLAMP);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            // At (1, 2) the channels are 40, 100 and 30, so the height is 100 and the texel
            // 0x64FFFFFF. At (0, 0) blue wins with 30.
            const RwUInt32 height = std::max({(RwUInt32)x * 40, (RwUInt32)y * 50, 30u});
            EXPECT_EQ(Texel(combined, x, y), height << 24 | 0xFFFFFFu) << x << "," << y;
        }
    const RpMatFXMaterialData *data = *(RpMatFXMaterialData **)(void *)((RwUInt8 *)material +
                                                                        RpMaterialGetPluginOffset(rwID_MATERIALEFFECTSPLUGIN));
    // The step is one texel of the combined texture, 1 / 4.
    EXPECT_FLOAT_EQ(data->data[0].data.bumpMap.invBumpWidth, 0.25f);
    // Cleared on a material without a texture of its own: no step, nothing read.
    ASSERT_EQ(RpMatFXMaterialSetBumpMapTexture(material, nullptr), material);
    EXPECT_EQ(data->data[0].data.bumpMap.invBumpWidth, 0.0f);
    EXPECT_EQ(RpMatFXMaterialGetBumpMapBumpedTexture(material), nullptr);

    // With a texture of its own (8 wide: the heights are resampled to it),
    // mixed addressing and the colours of the material's texture.
    RwTexture *own = MakeTexture("abc", 8, 8, [](int x, int y) { return 0xFF000000u | (RwUInt32)(x * 30) << 8 | (RwUInt32)y; });
    own->addressingU = rwTEXTUREADDRESSWRAP;
    own->addressingV = rwTEXTUREADDRESSMIRROR;
    // The bump texture is set again below, after this call, so that the combined texture is built
    // with the new colours and size.
    RpMaterialSetTexture(material, own);
    ASSERT_EQ(RpMatFXMaterialSetBumpMapTexture(material, bump), material);
    combined = RpMatFXMaterialGetBumpMapBumpedTexture(material);
    EXPECT_STREQ(combined->name, "axbycz");
    EXPECT_EQ(combined->raster->width, 8);
    // The filter now comes from the material's own texture, not from the linear bump texture.
    EXPECT_EQ(combined->filterMode, rwFILTERNEAREST);
    // U wraps and V mirrors, and with two different modes the combined texture takes neither.
    EXPECT_EQ(combined->addressingU, 0);
    EXPECT_EQ(combined->addressingV, 0);
    // 5 * 30 = 150 in green and 3 in blue give 0x009603. Alpha is masked off because it holds a
    // resampled height.
    EXPECT_EQ(Texel(combined, 5, 3) & 0xFFFFFF, (RwUInt32)(5 * 30) << 8 | 3u);
    EXPECT_FLOAT_EQ(data->data[0].data.bumpMap.invBumpWidth, 0.125f);
    ASSERT_EQ(RpMatFXMaterialSetBumpMapTexture(material, nullptr), material);
    // Clearing the bump texture still leaves a step here, 1 / 8, because the material's own
    // texture supplies a width.
    EXPECT_FLOAT_EQ(data->data[0].data.bumpMap.invBumpWidth, 0.125f);
    EXPECT_EQ(bump->refCount, 1);
    RwTextureDestroy(bump);
    RwTextureDestroy(own);
}

TEST_F(MatFXData, CombinedNamesTakeTheirCharactersInTurns)
{
    struct Case {
        const char *own, *bump, *want;
    };
    // The material's name goes first, and when one name runs out the rest of the other follows, as
    // in a, w, b, x, y, z. Two names of 20 letters are cut to 31 characters, which with the
    // terminator fills a 32-byte name.
    const Case cases[] = {
        {"abc", "xyz", "axbycz"},
        {"ab", "wxyz", "awbxyz"},
        {"abcdefghijklmnopqrst", "ABCDEFGHIJKLMNOPQRST", "aAbBcCdDeEfFgGhHiIjJkKlLmMnNoOp"},
        {"", "q", "q"},
    };
    RpMatFXMaterialSetEffects(material, rpMATFXEFFECTBUMPMAP);
    for (const Case &c : cases) {
        RwTexture *own = Solid(c.own, 0xFFFFFFFF), *bump = Solid(c.bump, 0xFF000000);
        RpMaterialSetTexture(material, own);
        ASSERT_EQ(RpMatFXMaterialSetBumpMapTexture(material, bump), material);
        EXPECT_STREQ(RpMatFXMaterialGetBumpMapBumpedTexture(material)->name, c.want);
        // The material keeps its own references, so the test can give up both textures at once and
        // reuse the variables.
        RwTextureDestroy(own);
        RwTextureDestroy(bump);
    }
}

TEST_F(MatFXData, ACurrentDictionaryHoldsTheCombinedTextureWithAReferenceOfItsOwn)
{
    RwTextureDictionary *dict = RwTextureDictionaryCreate();
    // The dictionary has to be current before the bump texture is set, as that is when the
    // combined texture is made.
    RwTextureDictionarySetCurrent(dict);
    RwTexture *bump = Solid("hills", 0xFF404040);
    RpMatFXMaterialSetEffects(material, rpMATFXEFFECTBUMPMAP);
    ASSERT_EQ(RpMatFXMaterialSetBumpMapTexture(material, bump), material);
    RwTexture *combined = RpMatFXMaterialGetBumpMapBumpedTexture(material);
    EXPECT_EQ(RwTextureDictionaryFindNamedTexture(dict, "hhiillllss"), combined);
    // One reference is the dictionary's and one the bump slot's.
    EXPECT_EQ(combined->refCount, 2);
    // The dictionary may go first: the material still draws with the texture.
    RwTextureDictionaryDestroy(dict);
    EXPECT_EQ(combined->refCount, 1);
    EXPECT_EQ(RpMatFXMaterialGetBumpMapBumpedTexture(material), combined);
    RwTextureDestroy(bump);
}

TEST_F(MatFXData, ABumpTextureThatCannotBeCombinedLeavesTheSlotEmpty)
{
    // A texture without a raster has no texels to take heights from.
    RwTexture *bare = RwTextureCreate(nullptr);
    RpMatFXMaterialSetEffects(material, rpMATFXEFFECTBUMPMAP);
    EXPECT_EQ(RpMatFXMaterialSetupBumpMap(material, bare, nullptr, 5.0f), nullptr);
    EXPECT_EQ(RpMatFXMaterialGetBumpMapTexture(material), nullptr);
    EXPECT_EQ(RpMatFXMaterialGetBumpMapBumpedTexture(material), nullptr);
    // The failed setup must also give back any reference it took on the way.
    EXPECT_EQ(bare->refCount, 1);
    RwTextureDestroy(bare);
}

TEST_F(MatFXData, ClonedMaterialsShareTexturesAndTakeTheirStepFromTheCombinedTexture)
{
    // The bump texture is 16 wide instead of the usual 4, so the step expected below is 1 / 16.
    RwTexture *bump = Solid("b", 0xFF808080, 16), *env = Solid("e", 0xFF0000FF), *dual = Solid("d", 0x80FF0000);
    RwFrame *frame = RwFrameCreate();
    for (RwUInt32 kind : {1u, 2u, 3u, 4u}) {
        RpMatFXMaterialSetEffects(material, kind);
        // For kinds 1 to 3 the low two bits tell the slots: 1 has bump, 2 has environment and 3
        // has both. Kind 4 has neither bit and is handled by itself.
        if (kind & 1) RpMatFXMaterialSetupBumpMap(material, bump, frame, 3.0f);
        if (kind & 2) RpMatFXMaterialSetupEnvMap(material, env, frame, TRUE, 0.25f);
        if (kind == 4) RpMatFXMaterialSetupDualTexture(material, dual, 2, 2);
        RpMaterial *copy = RpMaterialClone(material);
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(RpMatFXMaterialGetEffects(copy), kind);
        if (kind & 1) {
            EXPECT_EQ(RpMatFXMaterialGetBumpMapTexture(copy), bump);
            // The clone points at the same combined texture and does not build a second one.
            EXPECT_EQ(RpMatFXMaterialGetBumpMapBumpedTexture(copy), RpMatFXMaterialGetBumpMapBumpedTexture(material));
            EXPECT_EQ(RpMatFXMaterialGetBumpMapFrame(copy), frame);
            EXPECT_EQ(RpMatFXMaterialGetBumpMapCoefficient(copy), 3.0f);
            const auto *data = *(RpMatFXMaterialData **)(void *)((RwUInt8 *)copy +
                                                                RpMaterialGetPluginOffset(rwID_MATERIALEFFECTSPLUGIN));
            EXPECT_FLOAT_EQ(data->data[0].data.bumpMap.invBumpWidth, 1.0f / 16);
        }
        if (kind & 2) {
            EXPECT_EQ(RpMatFXMaterialGetEnvMapTexture(copy), env);
            EXPECT_EQ(RpMatFXMaterialGetEnvMapFrame(copy), frame);
            EXPECT_EQ(RpMatFXMaterialGetEnvMapFrameBufferAlpha(copy), TRUE);
            EXPECT_EQ(RpMatFXMaterialGetEnvMapCoefficient(copy), 0.25f);
        }
        if (kind == 4) {
            RwUInt32 src = 0, dst = 0;
            RpMatFXMaterialGetDualBlendModes(copy, &src, &dst);
            EXPECT_EQ(RpMatFXMaterialGetDualTexture(copy), dual);
            EXPECT_EQ(src, 2u);
            EXPECT_EQ(dst, 2u);
        }
        RpMaterialDestroy(copy);
    }
    // Destroyed here and not in TearDown, so that the counts below show whether the material and
    // its clones gave everything back.
    RpMaterialDestroy(material);
    material = nullptr;
    for (RwTexture *t : {bump, env, dual}) {
        EXPECT_EQ(t->refCount, 1) << t->name;
        RwTextureDestroy(t);
    }
    RwFrameDestroy(frame);
}

TEST_F(MatFXData, EnablingSwitchesAtomicsAndSectorsToTheEffectPipelinesOnce)
{
    Placed placed;
    // Place gives up the caller's reference to the geometry, so from here on the atomic keeps it
    // alive.
    placed.Place(Quad(material, 0));
    RpAtomic *atomic = placed.atomic;
    RxPipeline *before = nullptr, *after = nullptr;
    RpAtomicGetPipeline(atomic, &before);
    ASSERT_EQ(RpMatFXAtomicEnable(atomic), atomic);
    RpAtomicGetPipeline(atomic, &after);
    EXPECT_NE(after, before);
    ASSERT_NE(after, nullptr);
    EXPECT_EQ(after->pluginId, (RwUInt32)rwID_MATERIALEFFECTSPLUGIN);
    // The node name tells the effect pipeline for atomics from the one for sectors checked further
    // down.
    EXPECT_STREQ(after->nodes[0].nodeDef->name, "nodeD3D8AtomicAllInOne.csl");
    // Once enabled, enabling again leaves a pipeline set since alone.
    RpAtomicSetPipeline(atomic, before);
    ASSERT_EQ(RpMatFXAtomicEnable(atomic), atomic);
    RxPipeline *kept = nullptr;
    RpAtomicGetPipeline(atomic, &kept);
    EXPECT_EQ(kept, before);
    // Clones of enabled atomics are enabled.
    RpAtomic *clone = RpAtomicClone(atomic);
    RxPipeline *cloned = nullptr;
    RpAtomicGetPipeline(clone, &cloned);
    // The original has its old pipeline at this point, so the clone cannot have got this one by
    // copying the pointer: it comes from the enabled state.
    EXPECT_EQ(cloned, after);
    RpAtomicDestroy(clone);
    // Placed has no destructor, so the atomic and its frame must be destroyed explicitly.
    placed.Destroy();

    // The upper corner comes first in a box, then the lower one.
    const RwBBox box{{10, 10, 10}, {-10, -10, -10}};
    RpWorld *world = RpWorldCreate(&box);
    RpWorldSector *sector = nullptr;
    // The callback stores the sector through the data pointer and returns it, as a null result
    // would stop the walk.
    RpWorldForEachWorldSector(world, [](RpWorldSector *s, void *d) { return *(RpWorldSector **)d = s; }, &sector);
    ASSERT_NE(sector, nullptr);
    ASSERT_EQ(RpMatFXWorldSectorEnable(sector), sector);
    EXPECT_STREQ(sector->pipeline->nodes[0].nodeDef->name, "nodeD3D8WorldSectorAllInOne.csl");
    RpWorldDestroy(world);
}

}  // namespace
