// A lit world with a clump in it, drawn over OpenGL through the generic world
// pipelines (lighting in software) and the Direct3D 8 ones (hardware lights);
// pixels read back match the colours each one's light equations give.
#include <cmath>

#include "BackBufferReadback.h"
#include "OpenGLWindow.h"
#include "ViewCamera.h"
#include "WorldBuild.h"
#include "WorldFixture.h"

namespace {

using namespace wt;

// The window and the camera share this size, and ExpectCell scales projected coordinates by it to
// find a pixel.
constexpr int kSize = 256;
// The floor runs from -8 to 8 in steps of 0.5, which makes 32 x 32 cells.
constexpr RwReal kFloor = 10.0f, kCell = 0.5f, kHalf = 8.0f;

// One row drives both the light AddLight creates and the term the two expectation functions add,
// so the scene and the expected colours cannot drift apart. The cone is a half angle, measured
// from the spot's axis.
struct Light {
    RpLightType type;
    RwVector3 position, at;
    RwReal radius, coneDegrees;
    RwRGBAReal colour;
};

// Eight hardware lights besides the ambient one.
const Light kLights[] = {
    {rpLIGHTAMBIENT, {}, {}, 0, 0, {0.1f, 0.1f, 0.1f, 1}},
    {rpLIGHTDIRECTIONAL, {}, {0, 0, 1}, 0, 0, {0.25f, 0, 0, 1}},
    {rpLIGHTDIRECTIONAL, {}, {0.70710678f, 0, 0.70710678f}, 0, 0, {0, 0, 0.1f, 1}},
    {rpLIGHTDIRECTIONAL, {}, {0, 0.70710678f, 0.70710678f}, 0, 0, {0, 0.05f, 0, 1}},
    {rpLIGHTPOINT, {-4, -4, 6}, {0, 0, 1}, 24, 0, {0, 0.6f, 0, 1}},
    {rpLIGHTPOINT, {4, -4, 7}, {0, 0, 1}, 20, 0, {0.5f, 0.3f, 0, 1}},
    {rpLIGHTPOINT, {0, 5, 8}, {0, 0, 1}, 16, 0, {0.2f, 0.2f, 0.5f, 1}},
    {rpLIGHTSPOT, {-4, 4, 6}, {0, 0, 1}, 24, 30, {0, 0, 0.7f, 1}},
    {rpLIGHTSPOT, {4, 4, 6}, {0, 0, 1}, 24, 20, {0.6f, 0, 0.6f, 1}},
};

RwVector3 Sub(RwVector3 a, RwVector3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
RwReal Dot(RwVector3 a, RwVector3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// The software lighting nodes' equations: colour 0-255 of a vertex of unit
// normal n with ambient and diffuse coefficients of 1.
RwVector3 SoftwareLit(RwVector3 p, RwVector3 n)
{
    RwVector3 c{0, 0, 0};
    auto add = [&c](const RwRGBAReal &k, RwReal amount) {
        c.x += amount * k.red;
        c.y += amount * k.green;
        c.z += amount * k.blue;
    };
    for (const Light &l : kLights) {
        if (l.type == rpLIGHTAMBIENT) {
            add(l.colour, 255);
        } else if (l.type == rpLIGHTDIRECTIONAL) {
            const RwReal s = -Dot(n, l.at);
            // A light shines along its at vector, so a surface facing it has a negative dot
            // product. The first directional light meets the floor with s = 1 and adds 63.75 red.
            if (s > 0) add(l.colour, 255 * s);
        } else {
            // D is left at full length, so s is e times the cosine and the amount below equals
            // cosine * (1 - e / radius), falling linearly to zero at the radius. The point light
            // at (-4, -4, 6) is 4 from the floor vertex beneath it: (1/4 - 1/24) * 4 = 0.833, or
            // 127.5 green.
            const RwVector3 D = Sub(l.position, p);
            const RwReal s = Dot(n, D), e = std::sqrt(Dot(D, D));
            // A vertex at the light itself has s = 0 and leaves here, before the division by e.
            if (s <= 0 || e >= l.radius) continue;
            // D points from the vertex to the light, against the axis, so being inside the cone
            // means a dot product below minus the cosine.
            if (l.type == rpLIGHTSPOT && !(Dot(D, l.at) < e * -std::cos(l.coneDegrees * 0.01745329f))) continue;
            add(l.colour, (1 / e - 1 / l.radius) * s * 255);
        }
    }
    // Each vertex saturates before colours are interpolated, so the clamp belongs here and not
    // after the averaging in ExpectCell.
    return {std::min(std::round(c.x), 255.0f), std::min(std::round(c.y), 255.0f), std::min(std::round(c.z), 255.0f)};
}

// Direct3D 8's equations for the records the hardware light table makes:
// attenuation 1 / (1 + 4 d² / r²), spots full inside their cone.
RwVector3 HardwareLit(RwVector3 p, RwVector3 n)
{
    RwVector3 c{0, 0, 0};
    for (const Light &l : kLights) {
        RwReal amount = 0;
        if (l.type == rpLIGHTAMBIENT) {
            amount = 1;
        } else if (l.type == rpLIGHTDIRECTIONAL) {
            amount = std::max(-Dot(n, l.at), 0.0f);
        } else {
            const RwVector3 D = Sub(l.position, p);
            const RwReal d = std::sqrt(Dot(D, D));
            if (l.type == rpLIGHTSPOT && -Dot(D, l.at) / d < std::cos(l.coneDegrees * 0.01745329f)) continue;
            // Nothing cuts the light off at its radius, where a fifth of it remains; the sampled
            // corners all lie nearer than that. The vertex 4 away from the point light of radius
            // 24 gets 1 / (1 + 64 / 576) = 0.9, against 0.833 in software.
            amount = std::max(Dot(n, D) / d, 0.0f) / (1 + 4 * d * d / (l.radius * l.radius));
        }
        c.x += 255 * amount * l.colour.red;
        c.y += 255 * amount * l.colour.green;
        c.z += 255 * amount * l.colour.blue;
    }
    return {std::min(c.x, 255.0f), std::min(c.y, 255.0f), std::min(c.z, 255.0f)};
}

class WorldRender : public ::testing::Test, protected OpenGLWindow, protected ViewCamera {
protected:
    void SetUp() override
    {
        // The window has to exist first because the device is started on it, and the engine has to
        // run before a camera or material can be created.
        ASSERT_TRUE(OpenWindow("world", kSize, kSize));
        ASSERT_TRUE(StartWorldEngine(RwD3D8GetDevice, window));
        ASSERT_TRUE(CreateCamera(kSize, kSize));
        RwCameraSetFarClipPlane(camera, 50.0f);
        RwCameraSetNearClipPlane(camera, 1.0f);
        material = RpMaterialCreate();
        BuildFloor();
        BuildClump();
        for (const Light &l : kLights) AddLight(l);
        RpWorldAddCamera(world, camera);
    }
    void TearDown() override
    {
        // A null world means SetUp stopped early, so there is no scene to take apart. Otherwise
        // objects leave the world before they are destroyed, and the engine and window go last.
        if (world != nullptr) {
            RpWorldRemoveCamera(world, camera);
            for (RpLight *l : lights) {
                RpWorldRemoveLight(world, l);
                // The frame is fetched while the light still exists. The ambient light was given
                // none, hence the check below.
                RwFrame *f = RpLightGetFrame(l);
                RpLightDestroy(l);
                if (f) RwFrameDestroy(f);
            }
            RpWorldRemoveClump(world, clump);
            RpClumpDestroy(clump);
            RpWorldDestroy(world);
        }
        if (material) RpMaterialDestroy(material);
        DestroyCamera();
        StopWorldEngine();
        CloseWindow();
    }

    // The floor: a grid at z = 10 facing the camera, in sectors of 256 triangles.
    void BuildFloor()
    {
        WorldBuildInput in;
        in.flags = rpWORLDLIGHT | rpWORLDNORMALS;
        in.maxSectorTriangles = 256;
        // n is 32, so there are 33 x 33 = 1089 vertices, which 16-bit indices can address, and
        // 2048 triangles.
        const int n = (int)(2 * kHalf / kCell);
        for (int y = 0; y <= n; ++y)
            for (int x = 0; x <= n; ++x) {
                in.positions.push_back(RwVector3{-kHalf + kCell * x, -kHalf + kCell * y, kFloor});
                in.normals.push_back(RwVector3{0, 0, -1});
            }
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x) {
                // Vertices were pushed row by row, so the one above a is n + 1 further on: cell
                // (1, 2) has a = 67, b = 68, c = 100, d = 101. Both triangles share the diagonal
                // a-d, which ExpectCell depends on.
                const RwUInt16 a = (RwUInt16)(y * (n + 1) + x), b = (RwUInt16)(a + 1), c = (RwUInt16)(a + n + 1),
                               d = (RwUInt16)(c + 1);
                in.triangles.push_back({{a, d, b}, 0});
                in.triangles.push_back({{a, c, d}, 0});
            }
        in.materials = {material};
        world = WorldBuildCreate(in);
        ASSERT_NE(world, nullptr);
    }

    // The clump: one atomic, a 2 x 2 square of 8 x 8 cells at z = 9.
    void BuildClump()
    {
        RpGeometry *g = MakeGrid(8, rpGEOMETRYLIGHT | rpGEOMETRYNORMALS, material, 2.0f);
        for (RwInt32 i = 0; i < g->numVertices; ++i) {
            g->morphTarget[0].normals[i] = RwVector3{0, 0, -1};
            g->morphTarget[0].verts[i].z = 9.0f;
        }
        for (RwInt32 t = 0; t < g->numTriangles; ++t) { // wound to face the camera, as the floor is
            RwUInt16 *v = g->triangles[t].vertIndex;
            std::swap(v[1], v[2]);
        }
        // The vertices were moved by hand, so the sphere MakeGrid left no longer fits them.
        RpMorphTargetCalcBoundingSphere(&g->morphTarget[0], &g->morphTarget[0].boundingSphere);
        // Unlocking with the polygon flag rebuilds the meshes from the rewound triangles.
        RpGeometryLock(g, rpGEOMETRYLOCKPOLYGONS);
        RpGeometryUnlock(g);
        clump = RpClumpCreate();
        RwFrame *frame = RwFrameCreate();
        RpClumpSetFrame(clump, frame);
        RpAtomic *a = RpAtomicCreate();
        RpAtomicSetGeometry(a, g, 0);
        // The atomic holds its own reference to the geometry, so this gives up only the local one.
        RpGeometryDestroy(g);
        RpAtomicSetFrame(a, frame);
        RpClumpAddAtomic(clump, a);
        RpWorldAddClump(world, clump);
    }

    void AddLight(const Light &l)
    {
        RpLight *light = RpLightCreate(l.type);
        RpLightSetColor(light, &l.colour);
        if (l.type != rpLIGHTAMBIENT) {
            RwFrame *f = RwFrameCreate();
            // A frame whose at vector is the light's direction.
            const RwVector3 z{0, 0, 1};
            // The cross product of z and the direction; its length is the sine of the angle
            // between them. For (0.707, 0, 0.707) it is (0, 0.707, 0), a turn of 45 degrees about
            // y. The arcsine stops at 90 degrees, so table directions need a z that is not
            // negative.
            RwVector3 axis{z.y * l.at.z - z.z * l.at.y, z.z * l.at.x - z.x * l.at.z, z.x * l.at.y - z.y * l.at.x};
            const RwReal sine = std::sqrt(Dot(axis, axis));
            if (sine > 0) RwFrameRotate(f, &axis, std::asin(sine) * 57.29578f, rwCOMBINEREPLACE);
            // Applied after the rotation, so the position itself is not turned.
            RwFrameTranslate(f, &l.position, rwCOMBINEPOSTCONCAT);
            RwObjectSetFrame(&light->object, f);
        }
        RpLightSetRadius(light, l.radius);
        light->minusCosAngle = -std::cos(l.coneDegrees * 0.01745329f);
        RpWorldAddLight(world, light);
        lights.push_back(light);
    }

    void Render() { DrawFrame([&] { RpWorldRender(world); }); }

    // The colour of the centre of the grid cell whose corners are p and p + (cell, cell):
    // on a plane facing the camera, the mean of the two corners on its diagonal.
    void ExpectCell(RwVector3 p, RwReal cell, bool hardware)
    {
        // The cell's centre lies on the edge its two triangles share, so only the corners p and q
        // contribute to its colour. p must be a vertex of the grid.
        const RwVector3 q{p.x + cell, p.y + cell, p.z}, n{0, 0, -1};
        const RwVector3 a = hardware ? HardwareLit(p, n) : SoftwareLit(p, n);
        const RwVector3 b = hardware ? HardwareLit(q, n) : SoftwareLit(q, n);
        const RwVector3 centre{(p.x + q.x) / 2, (p.y + q.y) / 2, p.z};
        RwVector3 v;
        // Dividing by z gives coordinates from 0 to 1 across the view, which kSize turns into
        // pixels.
        RwVector3TransformPoints(&v, &centre, 1, &camera->viewMatrix);
        const int sx = (int)(v.x / v.z * kSize), sy = (int)(v.y / v.z * kSize);
        const DWORD got = BackBufferPixel(sx, sy);
        const RwReal want[3] = {(a.x + b.x) / 2, (a.y + b.y) / 2, (a.z + b.z) / 2};
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR((got >> (16 - 8 * c)) & 0xFF, want[c], 4.0f)
                << (hardware ? "hardware" : "software") << " cell " << p.x << "," << p.y << "," << p.z << " channel "
                << c << " pixel " << sx << "," << sy << " got " << std::hex << got << std::dec;
    }

    void ExpectScene(bool hardware)
    {
        // Spots are sampled on their axis or outside their cone: the device
        // may fade them inside it.
        for (RwReal y : {-7.0f, -4.0f, -1.5f, 1.0f, 4.0f, 6.5f})
            for (RwReal x : {-7.0f, -4.0f, -1.5f, 1.0f, 4.0f, 6.5f}) ExpectCell(RwVector3{x, y, kFloor}, kCell, hardware);
        // The square ends at -1 and 1, exactly where the innermost floor cells sampled above
        // begin.
        for (RwReal y : {-1.0f, -0.25f, 0.5f})
            for (RwReal x : {-1.0f, 0.0f, 0.75f}) ExpectCell(RwVector3{x, y, 9.0f}, 0.25f, hardware);
    }

    RpMaterial *material = nullptr;
    RpWorld *world = nullptr;
    RpClump *clump = nullptr;
    std::vector<RpLight *> lights;
};

TEST_F(WorldRender, TheGenericPipelinesLightInSoftware)
{
    // Both defaults must be replaced before drawing: the floor is drawn by the sector pipeline and
    // the clump by the atomic one.
    RpAtomicSetDefaultPipeline(RpAtomicGetGenericPipeline());
    RpWorldSectorSetDefaultPipeline(RpWorldSectorGetGenericPipeline());
    Render();
    ExpectScene(false);
}

TEST_F(WorldRender, TheDirect3D8PipelinesUseEightHardwareLights)
{
    ASSERT_EQ(RpAtomicGetDefaultPipeline(), RpAtomicSetDefaultPipeline(nullptr));
    Render();
    ExpectScene(true);
    // The eight lights other than the ambient one should fill records 0 to 7; Direct3D light types
    // start at 1, so zero marks an unfilled record.
    for (int i = 0; i < 8; ++i) EXPECT_NE(RpD3D8LightTableGetRecord(i)->Type, 0) << i;
}

}  // namespace
