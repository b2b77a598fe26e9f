// Vertex lighting through the OpenGL back end, read back and compared with
// the colours Direct3D 8's light equations give.
#include "GlFixture.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <vector>

namespace {

constexpr float kDegrees = 3.14159265f / 180.0f;

struct Vec {
    float x, y, z;
};
Vec operator-(Vec a, Vec b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
float dot(Vec a, Vec b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec unit(Vec a) {
    float l = std::sqrt(dot(a, a));
    return {a.x / l, a.y / l, a.z / l};
}
Vec of(const D3DVECTOR& v) { return {v.x, v.y, v.z}; }

// Direct3D 8's diffuse term of one point or spot light on a white material,
// 0-255: nothing beyond the range, attenuation 1 / (a0 + a1 d + a2 d^2), and
// a spot full inside its inner cone, dark outside its outer cone and
// ((rho - cos(phi/2)) / (cos(theta/2) - cos(phi/2)))^falloff between.
float direct3DDiffuse(const D3DLIGHT8& l, Vec p, Vec n) {
    const Vec towards = of(l.Position) - p;
    const float d = std::sqrt(dot(towards, towards));
    if (d > l.Range) return 0.0f;
    const Vec L = unit(towards);
    float amount = std::max(dot(n, L), 0.0f) / (l.Attenuation0 + l.Attenuation1 * d + l.Attenuation2 * d * d);
    if (l.Type == D3DLIGHT_SPOT) {
        const float rho = -dot(unit(of(l.Direction)), L), inner = std::cos(l.Theta / 2), outer = std::cos(l.Phi / 2);
        amount *= rho > inner ? 1.0f : rho <= outer ? 0.0f : std::pow((rho - outer) / (inner - outer), l.Falloff);
    }
    return std::min(255.0f * l.Diffuse.r * amount, 255.0f);
}

class GlLighting : public GlBackend {
protected:
    void SetUp() override {
        GlBackend::SetUp();
        if (HasFatalFailure()) return;
        const D3DMATRIX id{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
        // Near 1, far 10, 90 degrees across.
        const D3DMATRIX proj{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 10.0f / 9, 1}, {0, 0, -10.0f / 9, 0}}};
        device->SetTransform(D3DTS_WORLD, &id);
        device->SetTransform(D3DTS_VIEW, &id);
        device->SetTransform(D3DTS_PROJECTION, &proj);
        device->SetRenderState(D3DRS_LIGHTING, 1);
        device->SetRenderState(D3DRS_AMBIENT, 0);
        D3DMATERIAL8 mat{};
        mat.Diffuse = {1, 1, 1, 1};
        device->SetMaterial(&mat);
        device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
    }

    // A light in slot 0, shining on a square facing the camera at depth z,
    // whose corners (+-a, +-a, z) all see it alike: the square has their colour.
    DWORD litSquare(const D3DLIGHT8& light, float a, float z) {
        EXPECT_EQ(device->SetLight(0, &light), D3D_OK);
        device->LightEnable(0, TRUE);
        device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
        struct V {
            float x, y, z, nx, ny, nz;
        } q[4] = {{-a, -a, z, 0, 0, -1}, {a, -a, z, 0, 0, -1}, {-a, a, z, 0, 0, -1}, {a, a, z, 0, 0, -1}};
        device->SetVertexShader(D3DFVF_XYZ | D3DFVF_NORMAL);
        EXPECT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, q, sizeof(V)), D3D_OK);
        return pixel(W / 2, H / 2);
    }

    static D3DLIGHT8 light(D3DLIGHTTYPE type, Vec position, float diffuse) {
        D3DLIGHT8 l{};
        l.Type = type;
        l.Diffuse = {diffuse, diffuse, diffuse, 1};
        l.Position = {position.x, position.y, position.z};
        l.Range = 100;
        l.Attenuation0 = 1;
        return l;
    }
};

DWORD grey(float level) {
    DWORD c = DWORD(std::lround(level));
    return 0xFF000000 | c << 16 | c << 8 | c;
}

TEST_F(GlLighting, PointLightsReachNoFurtherThanTheirRange) {
    // Corners at distance sqrt(3) from the light, lit at 1 / sqrt(3): 147.
    struct Case {
        float range, a0, a1, a2, diffuse;
    };
    const Case cases[] = {
        {1.5f, 1, 0, 0, 1},     // beyond the range: dark
        {1.7320f, 1, 0, 0, 1},  // just short of the corners
        {1.7321f, 1, 0, 0, 1},  // just reaching them
        {2.0f, 1, 0, 0, 1},     // within it
        {5.0f, 1, 0, 4, 4},     // as the hardware light table sets a light of radius 1
        {10.0f, 0.5f, 0.25f, 0.125f, 1},
    };
    for (const Case& c : cases) {
        D3DLIGHT8 l = light(D3DLIGHT_POINT, {0, 0, 4}, c.diffuse);
        l.Range = c.range;
        l.Attenuation0 = c.a0, l.Attenuation1 = c.a1, l.Attenuation2 = c.a2;
        const float want = direct3DDiffuse(l, {1, 1, 5}, {0, 0, -1});
        SCOPED_TRACE(testing::Message() << "range " << c.range << " attenuation " << c.a0 << " " << c.a1 << " "
                                        << c.a2 << " want " << want);
        expectNear(litSquare(l, 1, 5), grey(want), 1);
    }
    D3DLIGHT8 l = light(D3DLIGHT_POINT, {0, 0, 4}, 1);
    l.Range = 1.5f;
    expectNear(litSquare(l, 1, 5), 0xFF000000, 0);
    l.Range = 2.0f;
    expectNear(litSquare(l, 1, 5), 0xFF939393, 1);
}

TEST_F(GlLighting, SpotLightsFadeFromTheInnerToTheOuterCone) {
    struct Case {
        float inner, outer, falloff, offAxis, diffuse; // full cone angles and the corners' angle, in degrees
    };
    const Case cases[] = {
        {0, 60, 1, 20, 1},       // a soft 30-degree spot, 20 degrees off its axis: 132
        {60, 60, 1, 20, 1},      // the hard one: 240
        {60, 60, 1, 31, 1},      // just outside the hard one
        {40, 80, 1, 10, 1},      // inside the inner cone
        {40, 80, 1, 30, 1},      // between the cones, linear
        {40, 80, 2, 30, 1},      // between the cones, squared
        {40, 80, 1, 45, 1},      // outside the outer cone
        {0, 240, 1, 110, 2},     // cones wider than a half turn light behind the spot
        {0, 240, 0.5f, 100, 4},
        {239.94f, 240, 1, 100, 4}, // a hard wide spot as the hardware light table sets one
        {239.94f, 240, 1, 125, 1},
    };
    for (const Case& c : cases) {
        // The spot at the origin shines along +z onto a square at depth 5,
        // or from depth 2 towards the camera onto one 3 further away.
        const bool behind = c.offAxis > 90;
        D3DLIGHT8 l = light(D3DLIGHT_SPOT, {0, 0, behind ? 2.0f : 0.0f}, c.diffuse);
        l.Direction = {0, 0, behind ? -1.0f : 1.0f};
        l.Theta = c.inner * kDegrees;
        l.Phi = c.outer * kDegrees;
        l.Falloff = c.falloff;
        const float slope = std::tan((behind ? 180 - c.offAxis : c.offAxis) * kDegrees);
        const float a = (behind ? 3 : 5) * slope / std::sqrt(2.0f);
        const float want = direct3DDiffuse(l, {a, a, 5}, {0, 0, -1});
        SCOPED_TRACE(testing::Message() << "cones " << c.inner << "/" << c.outer << " falloff " << c.falloff
                                        << " at " << c.offAxis << " want " << want);
        expectNear(litSquare(l, a, 5), grey(want), 1);
    }
    // The figures for the 30-degree spots worked by hand.
    D3DLIGHT8 l = light(D3DLIGHT_SPOT, {0, 0, 0}, 1);
    l.Direction = {0, 0, 1};
    l.Phi = 60 * kDegrees;
    l.Falloff = 1;
    const float a = 5 * std::tan(20 * kDegrees) / std::sqrt(2.0f);
    expectNear(litSquare(l, a, 5), 0xFF848484, 1);
    l.Theta = l.Phi;
    expectNear(litSquare(l, a, 5), 0xFFF0F0F0, 1);
}

// Highlights: the material's specular colour times the light's and
// (N.H)^power, H halfway between the light and the viewer (infinitely far
// along -z, or at the camera with the local viewer), added after texturing.
TEST_F(GlLighting, SpecularHighlightsFollowTheViewer) {
    device->SetRenderState(D3DRS_SPECULARENABLE, 1);
    D3DMATERIAL8 mat{};
    mat.Diffuse = {0.5f, 0.5f, 0.5f, 1};
    mat.Specular = {1, 1, 1, 1};
    mat.Power = 8;
    device->SetMaterial(&mat);
    D3DLIGHT8 l{};
    l.Type = D3DLIGHT_DIRECTIONAL;
    l.Diffuse = {1, 1, 1, 1};
    l.Specular = {0.25f, 0.25f, 0.25f, 1};
    l.Direction = {0, 0, 1};
    // Seen from infinitely far, N.H is 1 everywhere: 128 + 64.
    device->SetRenderState(D3DRS_LOCALVIEWER, 0);
    expectNear(litSquare(l, 1, 5), 0xFFBFBFBF, 1);
    // From the camera, the corners (+-1, +-1, 5) see it at N.H = n.z of the
    // unit vector halfway between (0, 0, -1) and (-1, -1, -5) / sqrt(27).
    device->SetRenderState(D3DRS_LOCALVIEWER, 1);
    const Vec h = unit(Vec{-1 / std::sqrt(27.0f), -1 / std::sqrt(27.0f), -1 - 5 / std::sqrt(27.0f)});
    expectNear(litSquare(l, 1, 5), grey(127.5f + 255 * 0.25f * std::pow(-h.z, 8.0f)), 1);
}

// A lit draw whose colour is the vertex colour (emissive from it, no lights)
// keeps the unlit path's fog, generated texture coordinates and texture
// transforms: the same pixels come out either way.
TEST_F(GlLighting, LitDrawsKeepFogAndGeneratedTextureCoordinates) {
    IDirect3DTexture8* tex = nullptr;
    ASSERT_EQ(device->CreateTexture(4, 4, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &tex), D3D_OK);
    D3DLOCKED_RECT lr;
    ASSERT_EQ(tex->LockRect(0, &lr, nullptr, 0), D3D_OK);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            const DWORD texel = 0xFF000000 | DWORD(64 * x + 32) << 16 | DWORD(64 * y + 32) << 8 | DWORD(40 * (x ^ y));
            std::memcpy(static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch + x * 4, &texel, 4);
        }
    tex->UnlockRect(0);
    device->SetTexture(0, tex);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    device->SetTextureStageState(0, D3DTSS_ADDRESSU, D3DTADDRESS_WRAP);
    device->SetTextureStageState(0, D3DTSS_ADDRESSV, D3DTADDRESS_WRAP);
    // Coordinates (x, y) / 2 + 0.5 of whatever the stage generates.
    const D3DMATRIX half{{{0.5f, 0, 0, 0}, {0, 0.5f, 0, 0}, {0, 0, 1, 0}, {0.5f, 0.5f, 0, 1}}};
    device->SetTransform(D3DTS_TEXTURE0, &half);
    device->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);
    device->SetRenderState(D3DRS_FOGENABLE, 1);
    device->SetRenderState(D3DRS_FOGTABLEMODE, D3DFOG_LINEAR);
    device->SetRenderState(D3DRS_FOGCOLOR, 0xFF2080C0);
    const float fogStart = 2, fogEnd = 9;
    device->SetRenderState(D3DRS_FOGSTART, std::bit_cast<DWORD>(fogStart));
    device->SetRenderState(D3DRS_FOGEND, std::bit_cast<DWORD>(fogEnd));
    device->SetRenderState(D3DRS_NORMALIZENORMALS, 1);
    device->SetRenderState(D3DRS_COLORVERTEX, 1);
    device->SetRenderState(D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_MATERIAL);
    device->SetRenderState(D3DRS_EMISSIVEMATERIALSOURCE, D3DMCS_COLOR1);
    device->LightEnable(0, FALSE);

    // A square sloping away from the camera, with normals fanning out.
    struct V {
        float x, y, z, nx, ny, nz;
        D3DCOLOR c;
    } q[4] = {{-3, -2, 3, -0.5f, -0.5f, -1, 0xFFFFFFFF},
              {3, -2, 3, 0.5f, -0.5f, -1, 0xFFC0FF80},
              {-3, 2, 8, -0.5f, 0.5f, -1, 0xFF80C0FF},
              {3, 2, 8, 0.5f, 0.5f, -1, 0xFFFFFFFF}};
    const DWORD generated[] = {D3DTSS_TCI_CAMERASPACENORMAL, D3DTSS_TCI_CAMERASPACEPOSITION,
                               D3DTSS_TCI_CAMERASPACEREFLECTIONVECTOR};
    device->SetVertexShader(D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE);
    for (DWORD mode : generated) {
        std::vector<DWORD> frames[2];
        for (DWORD lit : {0u, 1u}) {
            device->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, mode);
            device->SetRenderState(D3DRS_LIGHTING, lit);
            device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
            ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, q, sizeof(V)), D3D_OK);
            frames[lit] = frame();
        }
        int differ = 0, textured = 0;
        for (size_t i = 0; i < frames[0].size(); ++i) {
            differ += frames[0][i] != frames[1][i];
            textured += frames[0][i] != 0xFF000000;
        }
        EXPECT_EQ(differ, 0) << "mode " << std::hex << mode;
        EXPECT_GT(textured, int(frames[0].size() / 4)) << "mode " << std::hex << mode;
    }
    device->SetTexture(0, nullptr);
    tex->Release();
}

} // namespace
