// Effect modifiers on a test clump, and scripted clump effects built from
// descriptions the tests write: sequences, loops, children's start frames,
// texture animation, end frames and clones.
#include <filesystem>

#include "SFXFixture.h"
#include "presentation/effects/TSFX_Modifier.h"

namespace {

class ModifierTest : public SFXTest {
protected:
    void SetUp() override
    {
        SFXTest::SetUp();
        clump = MakeClump({{"a"}, {"b"}});
    }
    void TearDown() override
    {
        RpClumpDestroy(clump);
        SFXTest::TearDown();
    }
    // Runs a key of its duration towards the next, applying every frame as the
    // scripted effect does; the value after each frame.
    template <class Read>
    static std::vector<int> Play(TSFX_Modifier& key, TSFX_Modifier* next, Read read)
    {
        std::vector<int> seen;
        for (int i = 0; i < key.duration; ++i) {
            key.Step(static_cast<uint32_t>(i), next);
            key.Apply();
            seen.push_back(read());
        }
        return seen;
    }
    RpClump* clump = nullptr;
};

TEST_F(ModifierTest, KeysStepTowardsTheNextAndApplyToTheirAtomics)
{
    RpAtomic* a = Atomic(clump, "a");
    RpAtomic* b = Atomic(clump, "b");

    // Colours run from the key towards the next one over the key's duration.
    TSFX_AmbientModifier ambient(kSFXAllAtomics), next(kSFXAllAtomics);
    ambient.duration = 4;
    const uint8_t from[3] = {200, 100, 0}, to[3] = {0, 100, 200};
    std::copy(from, from + 3, ambient.keyColour);
    std::copy(to, to + 3, next.keyColour);
    ambient.AttachToClump(clump);
    EXPECT_EQ(Play(ambient, &next, [&] { return Colour(b).red * 1000 + Colour(b).blue; }),
              (std::vector<int>{200000, 150050, 100100, 50150}));
    EXPECT_EQ(a->geometry->matList.materials[0]->surfaceProps.ambient, 1.0f);
    // Without a next key it holds its own colour.
    ambient.Step(0, nullptr);
    EXPECT_EQ(ambient.currentColour[0], 200);

    TSFX_AlphaModifier opaque("a"), clear("a");
    opaque.duration = 2;
    opaque.keyAlpha = 1.0f;
    clear.keyAlpha = 0.0f;
    opaque.AttachToClump(clump);
    EXPECT_EQ(Play(opaque, &clear, [&] { return int(Colour(a).alpha); }), (std::vector<int>{255, 127}));
    EXPECT_EQ(Colour(b).alpha, 255);  // only the named atomic
    EXPECT_TRUE(RpGeometryGetFlags(a->geometry) & rpGEOMETRYMODULATEMATERIALCOLOR);

    // A name no atomic bears: the diffuse key colours every atomic, the ambient key none.
    TSFX_DiffuseModifier diffuse("nobody");
    TSFX_AmbientModifier ambientNobody("nobody");
    diffuse.duration = ambientNobody.duration = 1;
    diffuse.keyColour[1] = 7;
    ambientNobody.keyColour[1] = 9;
    diffuse.AttachToClump(clump);
    ambientNobody.AttachToClump(clump);
    Play(diffuse, nullptr, [] { return 0; });
    Play(ambientNobody, nullptr, [] { return 0; });
    EXPECT_EQ(Colour(a).green, 7);
    EXPECT_EQ(Colour(b).green, 7);
}

TEST_F(ModifierTest, ScaleStartsFromTheAtomicAndTextureShiftsAdd)
{
    RpAtomic* a = Atomic(clump, "a");
    RpAtomicSetExtInfosScale(a, 2, 2, 2);
    TSFX_ScaleModifier grow("a");
    grow.duration = 3;
    grow.rate[0] = grow.rate[1] = grow.rate[2] = 1.1f;
    grow.AttachToClump(clump);
    std::vector<float> seen;
    for (int i = 0; i < 3; ++i) {
        grow.Step(static_cast<uint32_t>(i), nullptr);
        grow.Apply();
        seen.push_back(RpAtomicGetExtInfosScale(a)->x);
    }
    EXPECT_FLOAT_EQ(seen[0], 2.0f);
    EXPECT_FLOAT_EQ(seen[1], 2.2f);
    EXPECT_NEAR(seen[2], 2.42f, 1e-5f);
    EXPECT_FLOAT_EQ(RpAtomicGetExtInfosScale(Atomic(clump, "b"))->x, 1.0f);

    TSFX_UVModifier slide(kSFXAllAtomics);
    slide.duration = 100;
    slide.rate[0] = 0.01f;
    slide.AttachToClump(clump);
    const float u0 = a->geometry->texCoords[0][1].u;
    for (int i = 0; i < 100; ++i) {
        slide.Step(static_cast<uint32_t>(i), nullptr);
        slide.Apply();
    }
    EXPECT_NEAR(a->geometry->texCoords[0][1].u - u0, 1.0f, 1e-4f);
    EXPECT_EQ(slide.pending[0], 0.0f);
    // Without a clump nothing is applied and the shift is dropped.
    TSFX_UVModifier loose(kSFXAllAtomics);
    loose.rate[0] = 1;
    loose.Step(0, nullptr);
    loose.Apply();
    EXPECT_EQ(loose.pending[0], 0.0f);
}

class ScriptedEffectTest : public SFXTest {};

TEST_F(ScriptedEffectTest, SequencesPlayFrameByFrameAndTheEffectEndsAtItsLastFrame)
{
    Clump("ball.dff", {{"core"}, {"halo", {0, 1, 0}}});
    Description("sfx_ball",
                "frameRate(16) mesh('ball.dff') objet('core') renderMode('additive') sprite(0) scale(2, 2, 2)"
                " ambiante(10, 0, 0, 0) ambiante(20, 100, 0, 0) terminate(40)");
    TSFX_Script* effect = Load("ball", "sfx_ball");
    ASSERT_NE(effect, nullptr);
    RpClump* clump = effect->GetClump();
    ASSERT_NE(clump, nullptr);
    RpAtomic* core = Atomic(clump, "core");
    const RpAtomicExtInfos* ext = RpAtomicGetExtInfos(core);
    EXPECT_EQ(ext->blendKind, 1);
    EXPECT_EQ(ext->facing, 1);
    EXPECT_EQ(ext->scale.x, 2.0f);
    EXPECT_EQ(ext->renderMode, 4);
    EXPECT_EQ(ext->owner, effect);
    EXPECT_EQ(RpAtomicGetExtInfos(Atomic(clump, "halo"))->blendKind, 0);  // "all_atomics" has no settings

    // Frames run one tick after they are due: tick n + 1 applies frame n.
    std::vector<int> reds;
    for (int tick = 0; tick < 32; ++tick) {
        Tick();
        reds.push_back(Colour(core).red);
    }
    EXPECT_EQ(reds[1], 0);    // frame 0 of the first key
    EXPECT_EQ(reds[6], 50);   // frame 5: half way to 100
    EXPECT_EQ(reds[11], 100); // the second key starts on its own value
    EXPECT_EQ(reds[31], 100); // and holds it with nothing after it
    EXPECT_TRUE(effect->active);
    Tick(8);
    EXPECT_FALSE(effect->active);  // clock 40 reached
}

TEST_F(ScriptedEffectTest, LoopBlocksRepeatUntilTheirLastCountIsSpent)
{
    Clump("ball.dff", {{"core"}});
    Description("sfx_loop",
                "frameRate(16) mesh('ball.dff') objet('core') begin_loop(2) ambiante(1, 10, 0, 0) ambiante(1, 20, 0, 0)"
                " end_loop(0) ambiante(1, 99, 0, 0) terminate(0)");
    TSFX_Script* effect = Load("loop", "sfx_loop");
    ASSERT_NE(effect, nullptr);
    RpAtomic* core = Atomic(effect->GetClump(), "core");
    std::vector<int> reds;
    for (int tick = 0; tick < 16; ++tick) {
        Tick();
        reds.push_back(Colour(core).red);
    }
    // 10 20 | 10 20 | 10 20: each jump back lowers the block's last count;
    // once it is spent the first key closes the block and loops on itself
    // while its own count runs out, then the sequence goes past the block.
    const std::vector<int> expected = {255, 10, 20, 10, 20, 10, 10, 10, 20, 99, 99, 99, 99, 99, 99, 99};
    EXPECT_EQ(reds, expected);
    EXPECT_TRUE(effect->active);  // end frame 0: never ends by itself
}

TEST_F(ScriptedEffectTest, ChildrenStartAtTheirFramesEvenWithoutAClump)
{
    Description("sfx_parent", "frameRate(16) script(3, 'sfx_child') script(0, 'sfx_child2') terminate(-1)");
    Description("sfx_child", "frameRate(16) terminate(2)");
    Description("sfx_child2", "frameRate(16)");
    TSFX_Script* parent = Load("parent", "sfx_parent");
    ASSERT_NE(parent, nullptr);
    EXPECT_EQ(parent->GetClump(), nullptr);
    const auto& children = parent->Children();
    ASSERT_EQ(children.size(), 2u);
    // Sorted by start frame; named after the effect and their number.
    EXPECT_STREQ(children[0].effect->GetName(), "parent_sfx_child21");
    EXPECT_STREQ(children[1].effect->GetName(), "parent_sfx_child0");
    // Not at Start: on the first update with a whole frame due.
    std::vector<int> states;
    for (int tick = 0; tick < 6; ++tick) {
        states.push_back(int(children[0].effect->active) * 10 + int(children[1].effect->active));
        Tick();
    }
    // The second starts when the clock reaches frame 3 and ends at its own last frame.
    EXPECT_EQ(states, (std::vector<int>{0, 0, 10, 10, 11, 10}));
}

TEST_F(ScriptedEffectTest, TextureAnimationStopsOnItsLastTextureOrWraps)
{
    std::filesystem::create_directories("SFX/TEXTURES");
    for (int i = 0; i < 4; ++i) {
        RwImage* image = RwImageCreate(2, 2, 32);
        RwImageAllocatePixels(image);
        std::memset(image->cpPixels, 40 * i, 16);
        char name[32];
        std::snprintf(name, sizeof name, "SFX/TEXTURES/fire%02d.png", i);
        ASSERT_NE(RtPNGImageWrite(image, name), nullptr);
        RwImageDestroy(image);
        ASSERT_TRUE(std::filesystem::exists(name)) << name;
    }
    Clump("ball.dff", {{"core"}, {"rest"}});
    for (int loop = 0; loop < 2; ++loop) {
        SCOPED_TRACE(loop);
        Description("sfx_fire", "frameRate(16) mesh('ball.dff') objet('core') mapAnim('fire', 4, " + std::to_string(loop) + ")");
        const std::string name = "fire" + std::to_string(loop);
        TSFX_Script* effect = Load(name.c_str(), "sfx_fire");
        ASSERT_NE(effect, nullptr);
        ASSERT_EQ(effect->textureFrameCount, 4);
        ASSERT_NE(effect->textureFrames[3], nullptr);
        RpAtomic* core = Atomic(effect->GetClump(), "core");
        std::vector<std::string> shown;
        for (int tick = 0; tick < 7; ++tick) {
            Tick();
            gTSFXManager->Render(RwFrameCreate());
            RwTexture* t = core->geometry->matList.materials[0]->texture;
            shown.push_back(t ? t->name : "-");
        }
        const std::vector<std::string> once = {"fire00", "fire01", "fire02", "fire03", "fire03", "fire03", "fire03"};
        const std::vector<std::string> looped = {"fire00", "fire01", "fire02", "fire03", "fire00", "fire01", "fire02"};
        EXPECT_EQ(shown, loop ? looped : once);
        EXPECT_EQ(Atomic(effect->GetClump(), "rest")->geometry->matList.materials[0]->texture, nullptr);
    }
}

TEST_F(ScriptedEffectTest, FailuresLeaveTheEffectOutAndDescriptionFunctionsIdle)
{
    EXPECT_EQ(Load("none", "sfx_missing"), nullptr);  // no description
    Description("sfx_nofile", "mesh('nothing.dff')");
    EXPECT_EQ(Load("nofile", "sfx_nofile"), nullptr);
    Entity("host", {{"arm"}});
    Clump("ball.dff", {{"core"}});
    // A description that does not run to its end describes no effect, not
    // the part of one it got to.
    Description("sfx_garbled", "mesh('ball.dff') terminate(");
    EXPECT_EQ(Load("garbled", "sfx_garbled"), nullptr);
    Description("sfx_halfway", "mesh('ball.dff') terminate(5) error('broken on purpose')");
    EXPECT_EQ(Load("halfway", "sfx_halfway"), nullptr);
    Description("sfx_hang", "child_mesh('ball.dff', 'leg') entity('host')");
    EXPECT_EQ(Load("hang", "sfx_hang"), nullptr);
    Description("sfx_hung", "child_mesh('ball.dff', 'arm') entity('host')");
    TSFX_Script* hung = Load("hung", "sfx_hung");
    ASSERT_NE(hung, nullptr);
    EXPECT_EQ(RwFrameGetParent(RpClumpGetFrame(hung->GetClump())),
              RpAtomicGetFrame(Atomic(entities_[0]->clump, "arm")));

    // Outside a description the functions do nothing, even after the last
    // described effect is gone.
    gTSFXManager->DeleteAll();
    EXPECT_EQ(gCurrentSFXScript, nullptr);
    luaL_dostring(gTScriptHost->State(), "terminate(5) mesh('x') ambiante(1, 2, 3, 4) mapAnim('fire', 120, 1)");
}

TEST_F(ScriptedEffectTest, LoadSFXClonesUnderANumberedNameAndStopOnlyHidesClones)
{
    Entity("e1", {{"body"}});
    Entity("e2", {{"body"}}, {5, 0, 0});
    Clump("ball.dff", {{"core"}});
    Description("sfx_ball", "mesh('ball.dff') ambiante(2, 10, 20, 30)");
    lua_State* L = gTScriptHost->State();
    ASSERT_EQ(luaL_dostring(L, "a = loadSFX('e1', 'glow', 'sfx_ball') b = loadSFX('e2', 'glow', 'sfx_ball')"
                               " c = loadSFX('nobody', 'glow', 'sfx_ball')"
                               " d = loadSFX('e1', string.rep('n', 35), 'sfx_ball')"),
              0);
    auto global = [L](const char* name) {
        lua_getglobal(L, name);
        std::string text = lua_isnil(L, -1) ? "nil" : lua_tostring(L, -1);
        lua_pop(L, 1);
        return text;
    };
    EXPECT_EQ(global("a"), "glow");
    EXPECT_EQ(global("b"), "glow2");
    EXPECT_EQ(global("c"), "nil");
    EXPECT_EQ(global("d"), "nil");
    TSFX* first = gTSFXManager->Find("glow");
    TSFX* clone = gTSFXManager->Find("glow2");
    ASSERT_TRUE(first && clone);
    EXPECT_EQ(clone->owner, first);
    EXPECT_FALSE(first->active);  // loaded, not started
    luaL_dostring(L, "startSFX('glow') startSFX('glow2')");
    EXPECT_TRUE(first->active && clone->active);
    // The clone shows a copy of the owner's clump on its own entity.
    ASSERT_NE(clone->GetClump(), nullptr);
    EXPECT_NE(clone->GetClump(), first->GetClump());
    luaL_dostring(L, "stopSFX('glow') stopSFX('glow2')");
    EXPECT_TRUE(first->active && clone->active);
    EXPECT_FALSE(first->visible || clone->visible);
    // Shown and restarted when started again while hidden.
    luaL_dostring(L, "startSFX('glow')");
    EXPECT_TRUE(first->visible);
}

}  // namespace
