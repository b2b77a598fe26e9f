// A world with a visibility table drawn over OpenGL with culling on: the
// sector render callback asks the plugin, and the sectors hidden from the
// view position's cell read back as background.
#include "BackBufferReadback.h"
#include "OpenGLWindow.h"
#include "ViewCamera.h"
#include "PvsBuild.h"
#include "WorldBuild.h"
#include "WorldPluginsFixture.h"

namespace {

using namespace wt;

constexpr int kSize = 256;
// The floor spans -kHalf to kHalf in x and y at depth kFloor: 16 units a side, between the clip
// planes at 1 and 50.
constexpr RwReal kFloor = 10.0f, kHalf = 8.0f;

// Runs once per sector handed to the render callback. The answer depends on the view position last
// given to the plugin, so that must be set before the frame is drawn.
RpWorldSector *RenderIfVisible(RpWorldSector *sector)
{
    return RpPVSWorldSectorIsVisible(sector) ? RpWorldSectorRenderDefault(sector) : nullptr;
}

// Builds the world, sends it through a stream and renders the copy that was read back, so the
// pixels depend on the stored table and not on the builder's own data.
class PVSRender : public ::testing::Test, protected OpenGLWindow, protected ViewCamera {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(OpenWindow("pvs", kSize, kSize));
        ASSERT_TRUE(StartWorldEngine(RwD3D8GetDevice, window, AttachWorldPlugins));
        ASSERT_TRUE(CreateCamera(kSize, kSize));
        RwCameraSetFarClipPlane(camera, 50.0f);
        RwCameraSetNearClipPlane(camera, 1.0f);
        material = RpMaterialCreate();

        // A white pre-lit floor at z = 10 facing the camera, in four sectors.
        WorldBuildInput in;
        in.flags = rpWORLDPRELIT;
        const int n = (int)(2 * kHalf);
        for (int y = 0; y <= n; ++y)
            for (int x = 0; x <= n; ++x) {
                in.positions.push_back(RwVector3{-kHalf + x, -kHalf + y, kFloor});
                in.preLit.push_back(RwRGBA{255, 255, 255, 255});
            }
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x) {
                // Rows are n + 1 = 17 vertices apart, so the first quad has a = 0, b = 1, c = 17,
                // d = 18. The order a, d, b gives a normal along -z, towards the camera; a, b, d
                // would turn the floor away from it.
                const RwUInt16 a = (RwUInt16)(y * (n + 1) + x), b = (RwUInt16)(a + 1), c = (RwUInt16)(a + n + 1),
                               d = (RwUInt16)(c + 1);
                in.triangles.push_back({{a, d, b}, 0});
                in.triangles.push_back({{a, c, d}, 0});
            }
        in.materials = {material};
        // 16 x 16 quads make 512 triangles; at no more than 128 in a sector the world needs at
        // least four sectors.
        in.maxSectorTriangles = n * n / 2;
        RpWorld *built = WorldBuildCreate(in);
        ASSERT_NE(built, nullptr);
        ASSERT_EQ(PvsBuildSectors(built).size(), 4u);
        // From sector 0 only sectors 0 and 3 are seen; from the others, all.
        ASSERT_TRUE(PvsBuildTable(built, 0.25f, [](const PvsBuildCell &c, RwInt32 target) {
            return c.sector != 0 || target == 0 || target == 3;
        }));
        // The built world can go once its bytes are taken. What follows concerns only the world
        // read from them.
        const Bytes bytes = Written([&](RwStream *s) { RpWorldStreamWrite(built, s); });
        RpWorldDestroy(built);
        Reader reader(bytes, rwID_WORLD);
        world = RpWorldReadFromStream(*reader);
        ASSERT_NE(world, nullptr);
        RpWorldAddCamera(world, camera);
        RpWorldSetSectorRenderCallBack(world, RenderIfVisible);
    }
    void TearDown() override
    {
        // TearDown also runs when an assertion has stopped SetUp early, hence the null checks. The
        // camera leaves the world before either is destroyed, and the engine stops before its
        // window closes.
        if (world != nullptr) {
            RpWorldRemoveCamera(world, camera);
            RpWorldDestroy(world);
        }
        if (material) RpMaterialDestroy(material);
        DestroyCamera();
        StopWorldEngine();
        CloseWindow();
    }

    void Render() { DrawFrame([&] { RpWorldRender(world); }); }

    // Points of each sector, inside its box, read back as white or as background.
    void ExpectSectors(const std::vector<bool> &shown)
    {
        const std::vector<RpWorldSector *> sectors = PvsBuildSectors(world);
        // The flags in shown follow the order of PvsBuildSectors, the same numbering the table's
        // predicate uses.
        for (size_t i = 0; i < sectors.size(); ++i) {
            const RwBBox *b = RpWorldSectorGetBBox(sectors[i]);
            // The fractions keep the points away from the box edges, where a pixel could belong to
            // a neighbouring sector.
            for (RwReal fx : {0.3f, 0.5f, 0.7f})
                for (RwReal fy : {0.3f, 0.6f}) {
                    const RwVector3 p{b->inf.x + fx * (b->sup.x - b->inf.x), b->inf.y + fy * (b->sup.y - b->inf.y), kFloor};
                    RwVector3 v;
                    RwVector3TransformPoints(&v, &p, 1, &camera->viewMatrix);
                    // After the view matrix, x / z and y / z run from 0 to 1 across the image, so
                    // a quotient of 0.5 lands on pixel 128.
                    const int sx = (int)(v.x / v.z * kSize), sy = (int)(v.y / v.z * kSize);
                    ASSERT_TRUE(sx >= 0 && sx < kSize && sy >= 0 && sy < kSize) << sx << "," << sy;
                    ExpectBackBufferPixel(sx, sy, shown[i] ? 0xFFFFFF : 0x000000);
                }
        }
    }

    RpMaterial *material = nullptr;
    RpWorld *world = nullptr;
};

TEST_F(PVSRender, HiddenSectorsAreNotDrawn)
{
    ASSERT_TRUE(RpPVSWorldHasData(world));
    RpPVSEnableCulling(world);
    const std::vector<RpWorldSector *> sectors = PvsBuildSectors(world);
    auto centre = [](RpWorldSector *s) {
        const RwBBox *b = RpWorldSectorGetBBox(s);
        return RwVector3{(b->inf.x + b->sup.x) / 2, (b->inf.y + b->sup.y) / 2, kFloor};
    };
    // Only the plugin's view position moves between the two frames. The camera stays put, so a
    // sector that appears or disappears does so because of the table.
    RwVector3 view = centre(sectors[0]);
    RpPVSSetViewPosition(world, &view);
    Render();
    ExpectSectors({true, false, false, true});
    // Sector 2 sees all four, so sectors 1 and 2 must come back: hiding them in the first frame
    // may not stick.
    view = centre(sectors[2]);
    RpPVSSetViewPosition(world, &view);
    Render();
    ExpectSectors({true, true, true, true});
}

}  // namespace
