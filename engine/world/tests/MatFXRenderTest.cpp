// Material effects drawn on the recording back end: which passes, pixel
// shaders, stage states and draws each capability set gets for each effect,
// the states every pass puts back, unlit objects, the bump vertices and the
// environment's texture matrix.
#include <algorithm>
#include <array>
#include <cmath>

#include "MatFXFixture.h"
#include "RwD3D8Draw.h"
#include "WorldBuild.h"
#include "RwD3D8Transform.h"

namespace {

using namespace mfx;
using namespace wt;

using Call = std::vector<uint64_t>;

// Whether the log holds a call of `method` whose arguments start with `args`.
bool Logged(const std::string &method, const Call &args)
{
    // A logged call with fewer arguments than `args` is skipped before the comparison, so
    // std::equal stays inside c.args. Trailing arguments that `args` leaves out are ignored: {0,
    // D3DTSS_TEXCOORDINDEX} alone would match whatever value was set.
    for (const D3D8Call &c : d3d8rec::callsOf(method))
        if (c.args.size() >= args.size() && std::equal(args.begin(), args.end(), c.args.begin())) return true;
    return false;
}

// Asks the device rather than the engine's cache, so a state the cache still holds back shows its
// old value here. Draw flushes the cache for that reason.
DWORD DeviceState(D3DRENDERSTATETYPE state)
{
    DWORD v = 0;
    RwD3D8GetCurrentD3DDevice()->GetRenderState(state, &v);
    return v;
}

DWORD DeviceStage(DWORD stage, D3DTEXTURESTAGESTATETYPE type)
{
    DWORD v = 0;
    RwD3D8GetCurrentD3DDevice()->GetTextureStageState(stage, type, &v);
    return v;
}

// GetTexture hands out a counted reference, which is released at once; afterwards the pointer is
// only compared with null, not followed.
bool StageTextured(DWORD stage)
{
    IDirect3DBaseTexture8 *t = nullptr;
    RwD3D8GetCurrentD3DDevice()->GetTexture(stage, &t);
    if (t != nullptr) t->Release();
    return t != nullptr;
}

// kEnv, kEnvAlpha and kEnvBright are one effect with different inputs: an opaque map, a
// half-transparent map, and a map at full strength without a base texture. The digits of the kDual
// names are the source and destination blend modes that Prepare passes on.
enum Effect { kBump, kBumpEnv, kEnv, kEnvAlpha, kEnvBright, kDual22, kDual56, kDual91 };
// The values from 0 up are positions in the order of the CreatePixelShader calls made by Start, so
// reordering those calls means renumbering here.
enum Shader { kNoShader = -1, kBumpShader = 0, kEnvBaseShader = 1, kEnvAloneShader = 2, kBumpEnvShader = 3 };

// The sets differ in pixel shaders, multiply-add and, in the last place, the number of texture
// stages. kFixed takes the defaults of Caps, which must offer at least three stages, as the "dual
// alpha blend on three stages" row draws once with kFixed and sets states on stage 2.
const Caps kFixed{}, kShaders{true, false, 1, 4}, kMad{false, true, 1, 4}, kAll{true, true, 2, 4},
    kTwoStages{false, false, 1, 2}, kOneStage{false, false, 1, 1};

struct Row {
    const char *name;
    Caps caps;
    Effect effect;
    // Expected DrawIndexedPrimitive calls for the object's single mesh, which makes it the number
    // of passes.
    size_t draws;
    // The one shader the draw may set, as an index into the created shaders, or kNoShader if none
    // may be set.
    int shader;
    bool blendAfter;     // the texture left on stage 0 has alpha
    // Each entry is stage, state and value, searched for anywhere in the log. Order is not
    // checked, and an empty list only means that nothing further is looked for.
    std::vector<Call> stageStates; // set on the way
};

// blendAfter follows from the texture of the last pass. With kEnvAlpha in two passes the
// half-transparent "glass" stays on stage 0, so blending is left on; with its shader the opaque
// base is on stage 0 and blending is off. Coordinate index 1 selects the second coordinate set,
// which holds the shifted coordinates for a bump map and the geometry's own second set for a dual
// texture.
const Row kRows[] = {
    {"bump in two passes", kFixed, kBump, 2, kNoShader, true, {{0, D3DTSS_TEXCOORDINDEX, 1}}},
    {"bump with its shader", kShaders, kBump, 1, kBumpShader, true, {}},
    {"bump with every capability", kAll, kBump, 1, kBumpShader, true, {}},
    {"bump and environment in three passes", kFixed, kBumpEnv, 3, kNoShader, false,
     {{0, D3DTSS_TEXCOORDINDEX, 1}, {0, D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_CAMERASPACENORMAL}}},
    {"bump and environment with their shader", kShaders, kBumpEnv, 1, kBumpEnvShader, true,
     {{2, D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_CAMERASPACENORMAL}, {2, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2}}},
    {"bump and environment on multiply-add alone", kMad, kBumpEnv, 3, kNoShader, false, {}},
    {"environment over a base in two passes", kFixed, kEnv, 2, kNoShader, false,
     {{0, D3DTSS_COLOROP, D3DTOP_MODULATE}, {0, D3DTSS_COLORARG2, D3DTA_TFACTOR}}},
    {"environment by multiply-add", kMad, kEnv, 1, kNoShader, false,
     {{1, D3DTSS_COLOROP, D3DTOP_MULTIPLYADD},
      {1, D3DTSS_COLORARG0, D3DTA_CURRENT},
      {1, D3DTSS_COLORARG1, D3DTA_TEXTURE},
      {1, D3DTSS_COLORARG2, D3DTA_TFACTOR},
      {1, D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_CAMERASPACENORMAL}}},
    {"environment without alpha ignores shaders", kShaders, kEnv, 2, kNoShader, false, {}},
    {"environment with alpha by its shader", kShaders, kEnvAlpha, 1, kEnvBaseShader, false,
     {{1, D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_CAMERASPACENORMAL}}},
    {"environment with alpha in two passes", kFixed, kEnvAlpha, 2, kNoShader, true, {}},
    {"full environment alone added in one pass", kFixed, kEnvBright, 1, kNoShader, false,
     {{0, D3DTSS_COLOROP, D3DTOP_ADD}}},
    {"dual one-one in two passes", kFixed, kDual22, 2, kNoShader, false, {{0, D3DTSS_TEXCOORDINDEX, 1}}},
    {"dual one-one by multiply-add", kMad, kDual22, 1, kNoShader, false,
     {{1, D3DTSS_COLOROP, D3DTOP_MULTIPLYADD},
      {1, D3DTSS_COLORARG0, D3DTA_CURRENT},
      {1, D3DTSS_COLORARG1, D3DTA_TEXTURE},
      {1, D3DTSS_COLORARG2, D3DTA_DIFFUSE}}},
    {"dual alpha blend on three stages", kFixed, kDual56, 1, kNoShader, false,
     {{0, D3DTSS_COLOROP, D3DTOP_SELECTARG1},
      {1, D3DTSS_COLOROP, D3DTOP_BLENDTEXTUREALPHA},
      {2, D3DTSS_COLOROP, D3DTOP_MODULATE},
      {2, D3DTSS_COLORARG1, D3DTA_DIFFUSE}}},
    {"dual alpha blend on two stages", kTwoStages, kDual56, 2, kNoShader, false, {}},
    {"dual multiply on one stage", kOneStage, kDual91, 2, kNoShader, false, {}},
    {"dual multiply on two stages", kTwoStages, kDual91, 1, kNoShader, false, {{1, D3DTSS_COLOROP, D3DTOP_MODULATE}}},
};

// Tests call Start with a capability set, then Prepare, MakeObject and Draw, in that order:
// Prepare creates textures and a material, which need a running engine, and MakeObject builds its
// quad from that material. Afterwards they read the call log and the device's final state.
class MatFXRender : public Recorded {
protected:
    // Releases go from user to used: the object, then its material, then the textures. The base
    // class comes last because these releases still go through the engine.
    void TearDown() override
    {
        placed.Destroy();
        if (material != nullptr) RpMaterialDestroy(material);
        for (RwTexture *t : textures) RwTextureDestroy(t);
        Recorded::TearDown();
    }
    // The fixture keeps the creator's reference until TearDown. Materials hold references of their
    // own, so destroying a material does not invalidate the list.
    RwTexture *Keep(RwTexture *t)
    {
        textures.push_back(t);
        return t;
    }
    // A pre-lit, unlit quad of `material` with the effect switched on.
    void MakeObject(RwUInt32 format = rpGEOMETRYTEXTURED2 | rpGEOMETRYPRELIT)
    {
        // The default format has two coordinate sets because the second pass of a dual texture
        // reads set 1. Leaving out the light flag keeps D3DRS_LIGHTING at 0, which ExpectPutBack
        // relies on.
        placed.Place(Quad(material, format));
        ASSERT_EQ(RpMatFXAtomicEnable(placed.atomic), placed.atomic);
    }
    void Draw()
    {
        // Clearing here drops the calls made by start-up and by building the object, so counts
        // taken afterwards belong to this draw alone. Whatever a test needs from the start-up log
        // must be read earlier.
        d3d8rec::clearCalls();
        ASSERT_EQ(RwCameraBeginUpdate(rig.camera), rig.camera);
        // The render callback is called directly, so the atomic needs neither a clump nor a world.
        EXPECT_EQ(placed.atomic->renderCallBack(placed.atomic), placed.atomic);
        // Pushes states still waiting in the engine's cache to the device. Without it,
        // ExpectPutBack could read values that the cache has already replaced.
        RwD3D8RenderStateFlush();
        RwCameraEndUpdate(rig.camera);
    }
    void Prepare(Effect effect)
    {
        material = RpMaterialCreate();
        RpMaterialSetTexture(material, Keep(Solid("base", 0xFF808080)));
        // Green rises by 60 per column (0, 60, 120, 180) and is constant down each column, which
        // gives a height slope along u only. The width of 4 also sets the size of the shifts that
        // BumpVertices expects.
        RwTexture *bump = Keep(MakeTexture("bump", 4, 4, [](int x, int) { return 0xFF000000u | (RwUInt32)(60 * x) << 8; }));
        // Only the alpha byte matters to the choice of passes: 0x80 makes the map count as having
        // alpha, 0xFF as opaque.
        RwTexture *env = Keep(Solid(effect == kEnvAlpha ? "glass" : "sky", effect == kEnvAlpha ? 0x80406080 : 0xFF406080));
        RwTexture *dual = Keep(Solid("dual", 0xFF20A020));
        switch (effect) {
        case kBump:
            RpMatFXMaterialSetEffects(material, rpMATFXEFFECTBUMPMAP);
            RpMatFXMaterialSetupBumpMap(material, bump, nullptr, 5.0f);
            break;
        case kBumpEnv:
            RpMatFXMaterialSetEffects(material, rpMATFXEFFECTBUMPENVMAP);
            RpMatFXMaterialSetupBumpMap(material, bump, nullptr, 5.0f);
            RpMatFXMaterialSetupEnvMap(material, env, nullptr, FALSE, 0.5f);
            break;
        // Without a base texture and at coefficient 1 there is nothing to weigh or lay underneath,
        // which is why the table expects one pass. The fall-through then sets up the environment
        // map as for the other two.
        case kEnvBright:
            RpMaterialSetTexture(material, nullptr);
            [[fallthrough]];
        case kEnv:
        case kEnvAlpha:
            RpMatFXMaterialSetEffects(material, rpMATFXEFFECTENVMAP);
            RpMatFXMaterialSetupEnvMap(material, env, nullptr, FALSE, effect == kEnvBright ? 1.0f : 0.5f);
            break;
        case kDual22:
        case kDual56:
        case kDual91: {
            RpMatFXMaterialSetEffects(material, rpMATFXEFFECTDUAL);
            // Source and destination modes are 2 and 2, 5 and 6, or 9 and 1; the table calls these
            // pairs one-one, alpha blend and multiply.
            const RwUInt32 src = effect == kDual22 ? 2 : effect == kDual56 ? 5 : 9;
            const RwUInt32 dst = effect == kDual22 ? 2 : effect == kDual56 ? 6 : 1;
            RpMatFXMaterialSetupDualTexture(material, dual, src, dst);
            break;
        }
        }
    }
    // What every pass puts back: z-write, lighting, coordinate sources and
    // transforms of the stages, stages 1 and 2 off and empty, stage 0
    // modulating its texture, and blending and alpha test as the engine's
    // cache keeps them for the texture left on stage 0.
    void ExpectPutBack(bool blend, bool stage0Textured, const char *name)
    {
        SCOPED_TRACE(name);
        EXPECT_EQ(DeviceState(D3DRS_ZWRITEENABLE), 1u);
        EXPECT_EQ(DeviceState(D3DRS_LIGHTING), 0u);
        // Alpha test is expected to go on and off together with blending, since both follow from
        // whether the texture left on stage 0 has alpha.
        EXPECT_EQ(DeviceState(D3DRS_ALPHABLENDENABLE), blend ? 1u : 0u);
        EXPECT_EQ(DeviceState(D3DRS_ALPHATESTENABLE), blend ? 1u : 0u);
        if (blend) { // the factors matter only while blending
            EXPECT_EQ(DeviceState(D3DRS_SRCBLEND), (DWORD)D3DBLEND_SRCALPHA);
            EXPECT_EQ(DeviceState(D3DRS_DESTBLEND), (DWORD)D3DBLEND_INVSRCALPHA);
        }
        // Stage n must read coordinate set n again, untransformed. A camera-space normal source or
        // a texture matrix left behind would distort the next ordinary draw.
        for (DWORD stage = 0; stage < 3; ++stage) {
            EXPECT_EQ(DeviceStage(stage, D3DTSS_TEXCOORDINDEX), stage) << stage;
            EXPECT_EQ(DeviceStage(stage, D3DTSS_TEXTURETRANSFORMFLAGS), 0u) << stage;
        }
        for (DWORD stage = 1; stage < 3; ++stage) {
            EXPECT_EQ(DeviceStage(stage, D3DTSS_COLOROP), (DWORD)D3DTOP_DISABLE) << stage;
            EXPECT_FALSE(StageTextured(stage)) << stage;
        }
        EXPECT_EQ(DeviceStage(2, D3DTSS_ALPHAOP), (DWORD)D3DTOP_DISABLE);
        // Without a texture stage 0 has nothing to modulate, so it passes on its second argument,
        // the diffuse colour.
        EXPECT_EQ(DeviceStage(0, D3DTSS_COLOROP), (DWORD)(stage0Textured ? D3DTOP_MODULATE : D3DTOP_SELECTARG2));
        EXPECT_EQ(DeviceStage(0, D3DTSS_COLORARG2), (DWORD)D3DTA_DIFFUSE);
    }
    Placed placed;
    // Owned by the fixture. A test that destroys it early must set it to null, or TearDown
    // destroys it a second time.
    RpMaterial *material = nullptr;
    std::vector<RwTexture *> textures;
};

// Each row runs in an engine of its own, because the capability set is given to Start. That is why
// the loop repeats the work of TearDown at its end.
TEST_F(MatFXRender, EachCapabilitySetGetsThePassesItsEffectsNeed)
{
    for (const Row &row : kRows) {
        SCOPED_TRACE(row.name);
        Start(row.caps);
        std::vector<uint64_t> shaders;
        // The handles have to be collected before Draw, which clears the log that Start filled.
        // Their order gives the Shader enumerators their meaning.
        for (const D3D8Call &c : d3d8rec::callsOf("CreatePixelShader")) shaders.push_back(c.args[1]);
        ASSERT_EQ(shaders.size(), row.caps.pixelShaders ? 4u : 0u);
        Prepare(row.effect);
        MakeObject();
        Draw();
        EXPECT_EQ(d3d8rec::count("DrawIndexedPrimitive"), row.draws);
        size_t shaderSets = 0;
        // A zero handle switches shaders off again and is not counted. If a row with kNoShader
        // sets a shader after all, the index of -1 becomes a huge size_t and at() throws, which
        // also fails the test.
        for (const D3D8Call &c : d3d8rec::callsOf("SetPixelShader"))
            if (c.args[0] != 0) {
                ++shaderSets;
                EXPECT_EQ(c.args[0], shaders.at((size_t)row.shader));
            }
        EXPECT_EQ(shaderSets, row.shader == kNoShader ? 0u : 1u);
        // Shaders that weigh the environment get its coefficient in c0.
        const bool constant = row.shader == kEnvBaseShader || row.shader == kBumpEnvShader;
        EXPECT_EQ(d3d8rec::count("SetPixelShaderConstant"), constant ? 1u : 0u);
        for (const Call &state : row.stageStates)
            EXPECT_TRUE(Logged("SetTextureStageState", state)) << state[0] << " " << state[1] << " " << state[2];
        // A coefficient of 0.5 weighs the environment by 128 (rounded).
        if (row.effect == kEnv) {
            // 128 is 0x80, repeated in the four bytes of the factor, so colour and alpha are
            // weighed alike.
            EXPECT_TRUE(Logged("SetRenderState", {D3DRS_TEXTUREFACTOR, 0x80808080}));
        }
        // kEnvBright is the effect for which Prepare removes the base texture, hence the one that
        // leaves stage 0 untextured.
        ExpectPutBack(row.blendAfter, row.effect != kEnvBright, row.name);
        // Same order as TearDown: object, material, textures, then the rig and the engine.
        // Clearing the pointer and the list keeps the next row and TearDown from releasing
        // anything twice.
        placed.Destroy();
        RpMaterialDestroy(material);
        material = nullptr;
        for (RwTexture *t : textures) RwTextureDestroy(t);
        textures.clear();
        rig.Destroy();
        StopWorldEngine();
    }
}

// Both halves set an environment map up and then weigh it with 0, so the pass choice must look at
// the coefficient and not just at the effect kind.
TEST_F(MatFXRender, ACoefficientOfZeroDrawsTheBaseAlone)
{
    Start(kShaders);
    Prepare(kBumpEnv);
    RpMatFXMaterialSetEnvMapCoefficient(material, 0.0f);
    MakeObject();
    Draw();
    // The bump shader alone: no environment stage, no constant.
    EXPECT_EQ(d3d8rec::count("DrawIndexedPrimitive"), 1u);
    // With the environment at 0.5 the same capabilities would use kBumpEnvShader, which takes its
    // coefficient as a constant. No constant therefore shows that the combined shader was not
    // chosen.
    EXPECT_EQ(d3d8rec::count("SetPixelShaderConstant"), 0u);
    EXPECT_FALSE(Logged("SetTextureStageState", {2, D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_CAMERASPACENORMAL}));
    // Only the object and the material are replaced. The first set of textures stays in the list
    // and is destroyed by TearDown along with the second.
    placed.Destroy();
    RpMaterialDestroy(material);
    material = nullptr;

    // An environment map of coefficient 0 draws the plain mesh.
    Prepare(kEnv);
    RpMatFXMaterialSetEnvMapCoefficient(material, 0.0f);
    MakeObject();
    Draw();
    EXPECT_EQ(d3d8rec::count("DrawIndexedPrimitive"), 1u);
    EXPECT_FALSE(Logged("SetTextureStageState", {0, D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_CAMERASPACENORMAL}));
}

// kAll would offer the bump shader, so one draw without a shader constant is not enough proof on
// its own. The zero texture factor as second colour argument is what shows the black path.
TEST_F(MatFXRender, AnUnlitObjectWithoutColoursIsDrawnBlackWhateverItsEffects)
{
    Start(kAll);
    Prepare(kBump);
    MakeObject(rpGEOMETRYTEXTURED);
    Draw();
    EXPECT_EQ(d3d8rec::count("DrawIndexedPrimitive"), 1u);
    EXPECT_TRUE(Logged("SetRenderState", {D3DRS_TEXTUREFACTOR, 0}));
    EXPECT_TRUE(Logged("SetTextureStageState", {0, D3DTSS_COLORARG2, D3DTA_TFACTOR}));
    EXPECT_EQ(d3d8rec::count("SetPixelShaderConstant"), 0u);
    // Black was made by pointing the second argument at the texture factor. It has to point at
    // diffuse again, or later pre-lit meshes would come out black too.
    EXPECT_EQ(DeviceStage(0, D3DTSS_COLORARG2), (DWORD)D3DTA_DIFFUSE);
    EXPECT_FALSE(StageTextured(0));
}

TEST_F(MatFXRender, WorldSectorsSwitchedToTheEffectPipelineDrawTheirMeshesByEffect)
{
    Start(kFixed);
    Prepare(kEnv);
    WorldBuildInput in;
    in.flags = rpWORLDTEXTURED | rpWORLDNORMALS | rpWORLDPRELIT;
    // The grid has 4 x 4 cells of two triangles, 32 in total, so a limit of 8 per sector forces
    // the builder to split the world.
    in.maxSectorTriangles = 8;
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 5; ++x) {
            in.positions.push_back(RwVector3{(RwReal)x - 2, (RwReal)y - 2, 0});
            in.normals.push_back(RwVector3{0, 0, -1});
            in.preLit.push_back(RwRGBA{255, 255, 255, 255});
            in.texCoords[0].push_back(RwTexCoords{(RwReal)x / 4, (RwReal)y / 4});
        }
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            // `a` is the cell's first corner in rows of five vertices. For x = 1 and y = 2 it is
            // 11, giving the triangles 11, 12, 16 and 12, 17, 16, which share the edge from 12 to
            // 16.
            const auto a = (RwUInt16)(y * 5 + x);
            in.triangles.push_back({{a, (RwUInt16)(a + 1), (RwUInt16)(a + 5)}, 0});
            in.triangles.push_back({{(RwUInt16)(a + 1), (RwUInt16)(a + 6), (RwUInt16)(a + 5)}, 0});
        }
    in.materials = {material};
    RpWorld *world = WorldBuildCreate(in);
    ASSERT_NE(world, nullptr);
    RwInt32 sectors = 0;
    // One walk both counts the sectors and enables the effect on them; the count becomes the
    // expected number of meshes below. That works because the world has a single material, so a
    // sector has one mesh.
    RpWorldForEachWorldSector(
        world,
        [](RpWorldSector *s, void *n) {
            ++*(RwInt32 *)n;
            return RpMatFXWorldSectorEnable(s);
        },
        &sectors);
    // With a single sector the test could not tell whether the effect reaches sectors beyond the
    // first.
    ASSERT_GT(sectors, 1);
    RpWorldAddCamera(world, rig.camera);
    d3d8rec::clearCalls();
    ASSERT_EQ(RwCameraBeginUpdate(rig.camera), rig.camera);
    RpWorldRender(world);
    RwCameraEndUpdate(rig.camera);
    // Every sector's mesh: the base, then the environment added over it.
    EXPECT_EQ(d3d8rec::count("DrawIndexedPrimitive"), 2u * (size_t)sectors);
    EXPECT_TRUE(Logged("SetTextureStageState", {0, D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_CAMERASPACENORMAL}));
    RpWorldRemoveCamera(world, rig.camera);
    RpWorldDestroy(world);
}

// A 1 x 1 quad in the plane z = 0 of object space, u along +x and v along
// +y, drawn from its own buffers as an instanced mesh of the bump material.
class BumpVertices : public MatFXRender {
protected:
    // Builds by hand what instancing would deliver, a vertex buffer, an index buffer and a mesh
    // record, so that the vertex builder can be called without drawing. kFixed is the set that
    // draws bump maps in two passes from such vertices.
    void SetUp() override
    {
        Start(kFixed);
        Prepare(kBump);
        // Coefficient 2 over a combined texture 4 wide: shifts of half a texture.
        RpMatFXMaterialSetBumpMapCoefficient(material, 2.0f);
        IDirect3DDevice8 *device = RwD3D8GetCurrentD3DDevice();
        // A vertex takes 32 bytes: 12 for the position, 12 for the normal and 8 for one coordinate
        // pair.
        ASSERT_EQ(device->CreateVertexBuffer(4 * 32, 0, D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1, D3DPOOL_MANAGED, &vb),
                  D3D_OK);
        BYTE *p = nullptr;
        vb->Lock(0, 0, &p, 0);
        for (int i = 0; i < 4; ++i) {
            // Vertex i lies at x = i % 2 and y = i / 2 with its normal along +z, and its
            // coordinates equal its position. Vertex 3 is at (1, 1) with coordinates (1, 1), so
            // expected values can be computed from the index.
            const float v[8] = {(float)(i % 2), (float)(i / 2), 0, 0, 0, 1, (float)(i % 2), (float)(i / 2)};
            std::memcpy(p + 32 * i, v, 32);
        }
        vb->Unlock();
        ASSERT_TRUE(RwD3D8CreateIndexBuffer(6, &ib));
        // The index count and primitive type given here are placeholders; Build overwrites both
        // before each use.
        mesh = RpD3D8MeshInstance{0, 32, 4, 0, material, D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1, D3DPT_TRIANGLELIST,
                                  ib, vb, 0, 0, 0};
        // Object space is a thousand times the world: far lights are at a
        // thousand units.
        world = RwMatrixCreate();
        const RwVector3 small{0.001f, 0.001f, 0.001f};
        RwMatrixScale(world, &small, rwCOMBINEREPLACE);
        frame = RwFrameCreate();
    }
    void TearDown() override
    {
        // The light is detached from the frame before either is destroyed. It is null in tests
        // that use the camera or a bare frame.
        if (light != nullptr) {
            RwObjectSetFrame(&light->object, nullptr);
            RpLightDestroy(light);
        }
        RwFrameDestroy(frame);
        RwMatrixDestroy(world);
        vb->Release();
        ib->Release();
        MatFXRender::TearDown();
    }
    // The shifted coordinates of vertices 0 to 3 (NaN for those no index names).
    std::array<RwTexCoords, 4> Build(std::vector<RxVertexIndex> indices, RwUInt32 primType = D3DPT_TRIANGLELIST)
    {
        // Takes at most six indices, the size of the index buffer, and only values 0 to 3, since
        // `out` has room for four vertices.
        BYTE *p = nullptr;
        ib->Lock(0, 0, &p, 0);
        std::memcpy(p, indices.data(), 2 * indices.size());
        ib->Unlock();
        mesh.numIndices = (RwUInt32)indices.size();
        mesh.primType = primType;
        RwUInt8 out[4 * 44];
        // Four bytes of 0xFF read as a NaN float, which marks the vertices that the builder did
        // not write.
        std::memset(out, 0xFF, sizeof out);
        // The builder needs a current camera because the camera stands in as the light when the
        // material has no frame. The world matrix is set inside the update so that it is the one
        // used to bring the light into object space.
        RwCameraBeginUpdate(rig.camera);
        RwD3D8SetTransformWorld(world);
        RpMatFXBumpMapVerticesBuild(&mesh, out);
        RwCameraEndUpdate(rig.camera);
        std::array<RwTexCoords, 4> uv;
        for (int i = 0; i < 4; ++i) {
            // An output vertex is 44 bytes long, with the original coordinates at byte 28 and the
            // shifted ones at byte 36. The original pair must come through unchanged wherever a
            // vertex was written.
            std::memcpy(&uv[i], out + 44 * i + 36, 8);
            RwTexCoords uv0;
            std::memcpy(&uv0, out + 44 * i + 28, 8);
            if (!std::isnan(uv0.u)) {
                EXPECT_EQ(uv0.u, (float)(i % 2)) << i;
            }
        }
        return uv;
    }
    // An earlier light must be detached and destroyed before this is called, since the pointer is
    // overwritten. The material gets only the frame; the light is found through it.
    void Light(RpLightType type, RwVector3 at, RwVector3 position)
    {
        light = RpLightCreate(type);
        frame->modelling.at = at;
        frame->modelling.pos = position;
        // at and pos are written straight into the matrix, and an at of (-1, 0, 0) beside an
        // untouched right axis is no longer orthonormal. The flags are therefore worked out again,
        // and the frame is marked dirty so that its world matrix follows.
        RwMatrixUpdateFlags(&frame->modelling, 0.001f);
        RwFrameMarkDirty(frame);
        RwObjectSetFrame(&light->object, frame);
        RpMatFXMaterialSetBumpMapFrame(material, frame);
    }
    void ExpectShift(const std::array<RwTexCoords, 4> &uv, RwReal du, RwReal dv, std::initializer_list<int> shifted,
                     const char *what, int named = 4)
    {
        // Only the first `named` vertices are compared, because the NaN of an unwritten one would
        // fail EXPECT_NEAR. The tolerance covers the vertices' own offsets: one unit sideways
        // against a light 1000 units away changes a shift of 0.5 by about 0.0005.
        for (int i = 0; i < named; ++i) {
            const bool moves = std::find(shifted.begin(), shifted.end(), i) != shifted.end();
            EXPECT_NEAR(uv[i].u, (RwReal)(i % 2) + (moves ? du : 0), 2e-3f) << what << " vertex " << i;
            EXPECT_NEAR(uv[i].v, (RwReal)(i / 2) + (moves ? dv : 0), 2e-3f) << what << " vertex " << i;
        }
    }
    IDirect3DVertexBuffer8 *vb = nullptr;
    IDirect3DIndexBuffer8 *ib = nullptr;
    RpD3D8MeshInstance mesh{};
    RwMatrix *world = nullptr;
    RwFrame *frame = nullptr;
    RpLight *light = nullptr;
};

// The shift is the coefficient over the texture width, 2 / 4 = 0.5, times the light's unit
// direction along the surface. u follows the light's x while v runs against its y, so a light at
// +y gives -0.5 and one at -y gives +0.5.
TEST_F(BumpVertices, CoordinatesShiftTowardsTheLight)
{
    const std::vector<RxVertexIndex> quad = {0, 1, 2, 1, 3, 2};
    Light(rpLIGHTPOINT, {0, 0, 1}, {1, 0, 0}); // world (1, 0, 0): object (1000, 0, 0)
    ExpectShift(Build(quad), 0.5f, 0, {0, 1, 2, 3}, "a point light along +x");
    frame->modelling.pos = {0, 1, 0};
    RwFrameMarkDirty(frame);
    ExpectShift(Build(quad), 0, -0.5f, {0, 1, 2, 3}, "a point light along +y");
    // A directional light shines along its frame's at vector: from -at.
    RwObjectSetFrame(&light->object, nullptr);
    RpLightDestroy(light);
    Light(rpLIGHTDIRECTIONAL, {-1, 0, 0}, {0, 0, 0});
    ExpectShift(Build(quad), 0.5f, 0, {0, 1, 2, 3}, "a directional light from +x");
    // A frame without a light is a light at the frame's place.
    RwObjectSetFrame(&light->object, nullptr);
    RpLightDestroy(light);
    light = nullptr;
    frame->modelling.pos = {0, -1, 0};
    RwFrameMarkDirty(frame);
    ExpectShift(Build(quad), 0, 0.5f, {0, 1, 2, 3}, "a frame alone below");
}

// The light is mostly in front of the surface here, and only the sideways part of its direction
// shifts anything: 1000 / 10050 is about 0.0995, times 0.5 gives a du of about 0.05.
TEST_F(BumpVertices, WithoutAFrameTheCameraIsTheLight)
{
    // The camera at world (1, 0, -10): object (1000, 0, -10000).
    RwFrame *cameraFrame = RwCameraGetFrame(rig.camera);
    const RwVector3 to{1, 0, -10};
    RwFrameTranslate(cameraFrame, &to, rwCOMBINEREPLACE);
    const RwReal du = 0.5f * 1000.0f / std::sqrt(1000.0f * 1000.0f + 10000.0f * 10000.0f);
    ExpectShift(Build({0, 1, 2, 1, 3, 2}), du, 0, {0, 1, 2, 3}, "camera");
}

TEST_F(BumpVertices, IndicesThatMakeNoWholeTrianglesShiftNothing)
{
    Light(rpLIGHTPOINT, {0, 0, 1}, {1, 0, 0});
    // Four indices are not a multiple of three, so even the complete triangle 0, 1, 2 shifts
    // nothing. The vertices are still written, with plain coordinates.
    ExpectShift(Build({0, 1, 2, 3}), 0.5f, 0, {}, "a list of four indices");
    // Vertices 2 and 3 are not indexed and stay NaN, hence the limit of 2.
    ExpectShift(Build({0, 1}, D3DPT_TRIANGLESTRIP), 0.5f, 0, {}, "a strip of two", 2);
    // In a strip of three the second vertex's neighbour would lie past the end.
    const std::array<RwTexCoords, 4> strip = Build({0, 1, 2}, D3DPT_TRIANGLESTRIP);
    ExpectShift(strip, 0.5f, 0, {0, 2}, "a strip of three", 3);
}

// Reads the matrix back from the engine for two cases: no frame, and a frame turned like the
// camera.
TEST_F(MatFXRender, TheEnvironmentMatrixFollowsItsFrameRelativeToTheCamera)
{
    Start(kFixed);
    auto texture = [] {
        D3DMATRIX m;
        RwD3D8GetTransform(D3DTS_TEXTURE0, &m);
        return m;
    };
    RwCameraBeginUpdate(rig.camera);
    RpMatFXEnvMapSetTextureTransform(D3DTS_TEXTURE0, nullptr);
    D3DMATRIX e = texture();
    // Maps a normal from -1..1 to texture space 0..1 with v pointing down: u = 0.5x + 0.5 and v =
    // 0.5 - 0.5y. The normal (0, 1) lands at (0.5, 0), the top centre. The offsets sit in the last
    // row because vectors are rows.
    const float plain[4][4] = {{0.5f, 0, 0, 0}, {0, -0.5f, 0, 0}, {0, 0, 1, 0}, {0.5f, 0.5f, 0, 1}};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_EQ(e.m[r][c], plain[r][c]) << r << c;
    // A frame that looks as the camera does: the camera's axes in the frame's
    // space are the identity, right flipped, position dropped.
    RwFrame *frame = RwFrameCreate();
    // The offset is there to show that it has no effect: 3, 4 and 5 must not turn up in the
    // expected matrix.
    const RwVector3 somewhere{3, 4, 5};
    RwFrameTranslate(frame, &somewhere, rwCOMBINEREPLACE);
    RpMatFXEnvMapSetTextureTransform(D3DTS_TEXTURE0, frame);
    e = texture();
    // The flipped right axis changes only the sign of the u scale, so a normal with x = 1 now
    // lands at u = 0 instead of 1.
    const float mirrored[4][4] = {{-0.5f, 0, 0, 0}, {0, -0.5f, 0, 0}, {0, 0, 1, 0}, {0.5f, 0.5f, 0, 1}};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_NEAR(e.m[r][c], mirrored[r][c], 1e-6f) << r << c;
    RwCameraEndUpdate(rig.camera);
    RwFrameDestroy(frame);
}

}  // namespace
