// Material effects and a particle fountain drawn over OpenGL (a device with
// four blend stages, no pixel shaders and no multiply-add): pixels read back
// match the colours the passes' formulas give.
#include <cmath>

#include "BackBufferReadback.h"
#include "MatFXFixture.h"
#include "OpenGLWindow.h"
#include "RwD3D8Transform.h"

namespace {

using namespace mfx;
using namespace wt;

constexpr int kSize = 128;
constexpr RwUInt32 kGrey = 0x404040;

struct Rgb {
    RwReal r, g, b;
};

Rgb Channels(RwUInt32 argb) { return {(RwReal)(argb >> 16 & 0xFF), (RwReal)(argb >> 8 & 0xFF), (RwReal)(argb & 0xFF)}; }

RwUInt32 Pack(Rgb c)
{
    auto byte = [](RwReal v) { return (RwUInt32)std::lround(std::min(std::max(v, 0.0f), 255.0f)); };
    return byte(c.r) << 16 | byte(c.g) << 8 | byte(c.b);
}

class EffectsDraw : public ::testing::Test, protected OpenGLWindow {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(OpenWindow("effects", kSize, kSize));
        ASSERT_TRUE(StartWorldEngine(RwD3D8GetDevice, window, AttachEffects));
        rig.Create(kSize, 10.0f);
        material = RpMaterialCreate();
    }
    void TearDown() override
    {
        placed.Destroy();
        if (particles != nullptr) {
            RwFrame *frame = RpAtomicGetFrame(particles);
            RpAtomicDestroy(particles);
            RwFrameDestroy(frame);
        }
        if (material != nullptr) RpMaterialDestroy(material);
        for (RwTexture *t : textures) RwTextureDestroy(t);
        if (light != nullptr) {
            RwFrame *frame = RpLightGetFrame(light);
            RpLightDestroy(light);
            RwFrameDestroy(frame);
        }
        rig.Destroy();
        StopWorldEngine();
        CloseWindow();
    }
    RwTexture *Keep(RwTexture *t)
    {
        textures.push_back(t);
        return t;
    }
    // A quad of 6 x 6 facing the camera with the effect switched on.
    void MakeQuad(RwUInt32 format, RwRGBA prelit = {255, 255, 255, 255})
    {
        placed.Destroy();
        placed.Place(Quad(material, format, 0.0f, 3.0f, prelit));
        ASSERT_EQ(RpMatFXAtomicEnable(placed.atomic), placed.atomic);
    }
    void Draw(RpAtomic *atomic)
    {
        rig.DrawFrame([&] { EXPECT_EQ(atomic->renderCallBack(atomic), atomic); }, RwRGBA{0x40, 0x40, 0x40, 255});
    }
    void ExpectPixel(int x, int y, RwUInt32 want, int tolerance, const std::string &what)
    {
        const DWORD got = BackBufferPixel(x, y);
        for (int shift : {16, 8, 0})
            EXPECT_NEAR((int)(got >> shift & 0xFF), (int)(want >> shift & 0xFF), tolerance)
                << what << " at " << x << "," << y << ": " << std::hex << got << " for " << want;
    }
    CameraRig rig;
    RpMaterial *material = nullptr;
    Placed placed;
    RpAtomic *particles = nullptr;
    RpLight *light = nullptr;
    std::vector<RwTexture *> textures;
};

TEST_F(EffectsDraw, AnUnlitObjectWithoutPreLitColoursIsBlack)
{
    RpMaterialSetTexture(material, Keep(Solid("base", 0xFFC0A080)));
    RpMatFXMaterialSetEffects(material, rpMATFXEFFECTENVMAP);
    RpMatFXMaterialSetupEnvMap(material, Keep(Solid("env", 0xFFFFFFFF)), nullptr, FALSE, 1.0f);
    MakeQuad(rpGEOMETRYTEXTURED);
    Draw(placed.atomic);
    ExpectPixel(kSize / 2, kSize / 2, 0x000000, 1, "unlit");
    ExpectPixel(2, 2, kGrey, 1, "background");
}

TEST_F(EffectsDraw, AnEnvironmentMapIsAddedByTheCameraSpaceNormal)
{
    // Sixteen distinct texels: the normal picks one, the whole quad shows it.
    auto texel = [](int x, int y) { return 0xFF000000u | (RwUInt32)(40 + 60 * x) << 16 | (RwUInt32)(30 + 70 * y) << 8 | 90u; };
    RwTexture *env = Keep(MakeTexture("env", 4, 4, texel));
    const RwUInt32 base = 0xFF302010;
    RpMaterialSetTexture(material, Keep(Solid("base", base)));
    RpMatFXMaterialSetEffects(material, rpMATFXEFFECTENVMAP);
    RpMatFXMaterialSetupEnvMap(material, env, nullptr, FALSE, 0.5f);
    const RwVector3 tilts[] = {{0.6f, 0.5f, -0.62f}, {-0.7f, -0.2f, -0.68f}, {0.1f, -0.8f, -0.59f}, {0, 0, -1}};
    for (const RwVector3 &tilt : tilts) {
        MakeQuad(rpGEOMETRYTEXTURED | rpGEOMETRYPRELIT);
        RpGeometry *g = placed.atomic->geometry;
        RpGeometryLock(g, rpGEOMETRYLOCKNORMALS);
        RwVector3 n;
        RwVector3Normalize(&n, &tilt);
        for (int i = 0; i < 4; ++i) g->morphTarget[0].normals[i] = n;
        RpGeometryUnlock(g);
        Draw(placed.atomic);
        // Camera-space normal through the environment matrix: u = 0.5 x + 0.5, v = 0.5 - 0.5 y.
        RwCameraBeginUpdate(rig.camera);
        D3DMATRIX view;
        RwD3D8GetTransform(D3DTS_VIEW, &view);
        RwCameraEndUpdate(rig.camera);
        const RwReal cx = n.x * view.m[0][0] + n.y * view.m[1][0] + n.z * view.m[2][0];
        const RwReal cy = n.x * view.m[0][1] + n.y * view.m[1][1] + n.z * view.m[2][1];
        const int tu = (int)((0.5f * cx + 0.5f) * 4), tv = (int)((0.5f - 0.5f * cy) * 4);
        // The base, plus the environment weighted by 128 in the additive pass.
        const Rgb b = Channels(base), e = Channels(texel(std::min(tu, 3), std::min(tv, 3)));
        const RwReal k = 128.0f / 255.0f;
        ExpectPixel(kSize / 2, kSize / 2, Pack({b.r + e.r * k, b.g + e.g * k, b.b + e.b * k}), 3,
                    "tilt " + std::to_string(tilt.x) + "," + std::to_string(tilt.y));
    }
}

TEST_F(EffectsDraw, DualTexturesBlendByTheirFactors)
{
    const RwUInt32 base = 0xFFC08040, opaque = 0xFF6090F0, translucent = 0x60F04020;
    const RwRGBA vertex{200, 220, 240, 255};
    const Rgb B = Channels(base), D{200, 220, 240};
    auto mul = [](Rgb a, Rgb b) { return Rgb{a.r * b.r / 255, a.g * b.g / 255, a.b * b.b / 255}; };
    struct Pair {
        RwUInt32 src, dst, dual;
        Rgb want;
    };
    const Rgb T = Channels(opaque), U = Channels(translucent);
    const RwReal a = (translucent >> 24) / 255.0f;
    const Pair pairs[] = {
        // Multiplying the frame: the second texture modulates on stage 1.
        {9, 1, opaque, mul(mul(B, D), T)},
        {1, 3, opaque, mul(mul(B, D), T)},
        // The second texture over the first by its alpha, then the colours.
        {5, 6, translucent, mul({U.r * a + B.r * (1 - a), U.g * a + B.g * (1 - a), U.b * a + B.b * (1 - a)}, D)},
        // Added: without multiply-add a second pass adds it over the first.
        {2, 2, opaque, Rgb{mul(B, D).r + mul(T, D).r, mul(B, D).g + mul(T, D).g, mul(B, D).b + mul(T, D).b}},
    };
    RpMaterialSetTexture(material, Keep(Solid("base", base)));
    for (const Pair &p : pairs) {
        RpMatFXMaterialSetEffects(material, rpMATFXEFFECTDUAL);
        RpMatFXMaterialSetupDualTexture(material, Keep(Solid("dual", p.dual)), p.src, p.dst);
        MakeQuad(rpGEOMETRYTEXTURED2 | rpGEOMETRYPRELIT, vertex);
        Draw(placed.atomic);
        ExpectPixel(kSize / 2, kSize / 2, Pack(p.want), 3, "blend " + std::to_string(p.src) + "," + std::to_string(p.dst));
        RpMatFXMaterialSetEffects(material, rpMATFXEFFECTNULL);
    }
}

TEST_F(EffectsDraw, ABumpMapIsLitFromTheSideOfItsLight)
{
    // Heights rise by 25 a texel along u; a coefficient of 2 over 8 texels
    // shifts the second pass by two texels towards the light.
    constexpr int kTexels = 8;
    auto height = [](int x) { return 20 + 25 * std::min(std::max(x, 0), kTexels - 1); };
    RwTexture *own = Keep(Solid("stone", 0xFFC8A078, kTexels));
    own->addressingU = own->addressingV = rwTEXTUREADDRESSCLAMP;
    RpMaterialSetTexture(material, own);
    RwTexture *bump = Keep(MakeTexture("hills", kTexels, kTexels, [&](int x, int) {
        const RwUInt32 h = (RwUInt32)height(x);
        return 0xFF000000u | h << 16 | h << 8 | h;
    }));
    RwFrame *lightFrame = RwFrameCreate();
    light = RpLightCreate(rpLIGHTPOINT);
    RwObjectSetFrame(&light->object, lightFrame);
    RpMatFXMaterialSetEffects(material, rpMATFXEFFECTBUMPMAP);
    ASSERT_EQ(RpMatFXMaterialSetupBumpMap(material, bump, lightFrame, 2.0f), material);
    MakeQuad(rpGEOMETRYTEXTURED | rpGEOMETRYPRELIT);
    // The quad's u runs from its x = -3 edge to its x = +3 edge (the view
    // matrix is the camera's once an update began).
    RwCameraBeginUpdate(rig.camera);
    RwCameraEndUpdate(rig.camera);
    int left = 0, right = 0, row = 0;
    rig.Project({-3, 0, 0}, &left, &row);
    rig.Project({3, 0, 0}, &right, &row);
    const Rgb colour = Channels(0xFFC8A078);
    for (int side : {+1, -1}) {
        const RwVector3 far{1000.0f * side, 0, 0};
        RwFrameTranslate(lightFrame, &far, rwCOMBINEREPLACE);
        Draw(placed.atomic);
        for (int texel = 2; texel < 6; ++texel) {
            const RwReal u = (texel + 0.5f) / kTexels;
            const int x = (int)std::lround(left + u * (right - left) - 0.5f);
            // colour x (1 - h(u)) + colour x h(u shifted towards the light)
            const RwReal h0 = height(texel) / 255.0f, h1 = height(texel + 2 * side) / 255.0f;
            const RwReal k = 1 - h0 + h1;
            ExpectPixel(x, row, Pack({colour.r * k, colour.g * k, colour.b * k}), 4,
                        "light at " + std::to_string(side) + " texel " + std::to_string(texel));
        }
    }
}

// A fountain's still particles start at places of its emitter (6 x 6) that
// the engine's random sequence picks: the same seed draws the same picture,
// another seed other places, and every particle's red quad lies on the
// emitter, none of them over another here (quads of half a unit).
TEST_F(EffectsDraw, AFountainDrawsItsParticlesWhereTheSeededSequencePutsThem)
{
    particles = RpParticlesAtomicCreate(3, material);
    ASSERT_NE(particles, nullptr);
    // Still particles: no speed, no spread, no force; an emitter of 6 x 6.
    RpParticlesAtomicSetEmitterSize(particles, 6.0f, 6.0f);
    RpParticlesAtomicSetEmitterAngle(particles, 0.0f);
    RpParticlesAtomicSetSpeed(particles, 0.0f, 0.0f, 0.0f);
    RpParticlesAtomicSetParticleSize(particles, 1.0f, 1.0f, 1.0f);
    RpParticlesAtomicSetLifeTime(particles, 1.0f);
    const RwVector3 none{0, 0, 0};
    RpParticlesAtomicSetForce(particles, &none);
    const RwRGBA red{255, 0, 0, 255};
    RpParticlesAtomicAdvanceTime(particles, 0.25f);
    // Which pixels of the frame drawn from the seed are the particles' red.
    const auto drawnFrom = [&](RwUInt32 seed) {
        RpParticlesAtomicSetColors(particles, &red, &red);  // start places drawn anew
        RpRandomSetSeed(seed);
        Draw(particles);
        std::vector<bool> lit;
        for (DWORD p : BackBufferPixels(kSize, kSize)) lit.push_back((p & 0xFFFFFF) == 0xFF0000);
        return lit;
    };
    const std::vector<bool> first = drawnFrom(99);
    EXPECT_EQ(drawnFrom(99), first) << "the same seed";
    EXPECT_NE(drawnFrom(7), first) << "another seed";
    // Every red pixel on the emitter, give or take half a quad; three quads' worth.
    int left = 0, top = 0, right = 0, bottom = 0;
    rig.Project({-3.25f, -3.25f, 0}, &left, &top);
    rig.Project({3.25f, 3.25f, 0}, &right, &bottom);
    const double perUnit = std::abs(right - left) / 6.5, quad = 0.25 * perUnit * perUnit;
    int count = 0;
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            if (!first[size_t(y) * kSize + size_t(x)]) continue;
            ++count;
            EXPECT_TRUE(x >= std::min(left, right) && x <= std::max(left, right) && y >= std::min(top, bottom) &&
                        y <= std::max(top, bottom))
                << "red at " << x << "," << y << " off the emitter";
        }
    EXPECT_GT(count, 3 * quad * 0.7) << "a quad is " << quad << " pixels";
    EXPECT_LT(count, 3 * quad * 1.3) << "a quad is " << quad << " pixels";
}

}  // namespace
