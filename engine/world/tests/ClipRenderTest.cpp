// A prelit square crossing the edges of the view, drawn over OpenGL through
// the generic world-sector pipeline (clipped by the engine's clipper) and
// the Direct3D 8 one (clipped by the device): both show the square's colour
// gradient wherever it is in view and the background elsewhere.
#include <cmath>

#include "BackBufferReadback.h"
#include "OpenGLWindow.h"
#include "ViewCamera.h"
#include "WorldBuild.h"
#include "WorldFixture.h"

namespace {

using namespace wt;

constexpr int kSize = 128;
constexpr RwReal kDepth = 10.0f;

// The square's prelight colours, a gradient in x and y over the plane.
RwRGBA Gradient(RwReal x, RwReal y)
{
    return RwRGBA{(RwUInt8)std::lround(128 + 8 * x), (RwUInt8)std::lround(128 + 8 * y), 64, 255};
}

// A square of the plane z = depth + slope y.
struct Square {
    const char *name;
    RwReal x0, y0, x1, y1, depth, slope;
};

// What a pixel shows of a square: with the camera at the origin looking
// along z, the pixel at (px, py) looks along x = ax + bx px, y = ay + by py
// per unit of z.
struct Rays {
    RwReal ax, bx, ay, by;
    // Whether the pixel sees the square within the near plane, and where.
    bool Hit(const Square &s, RwReal px, RwReal py, RwReal near, RwReal &x, RwReal &y) const
    {
        const RwReal rx = ax + bx * px, ry = ay + by * py, z = s.depth / (1 - s.slope * ry);
        x = rx * z;
        y = ry * z;
        return z >= near && x >= s.x0 && x <= s.x1 && y >= s.y0 && y <= s.y1;
    }
};
class ClipRender : public ::testing::Test, protected OpenGLWindow, protected ViewCamera {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(OpenWindow("clip", kSize, kSize));
        ASSERT_TRUE(StartWorldEngine(RwD3D8GetDevice, window));
        ASSERT_TRUE(CreateCamera(kSize, kSize));
        RwCameraSetNearClipPlane(camera, 1.0f);
        RwCameraSetFarClipPlane(camera, 50.0f);
        material = RpMaterialCreate();
        d3d8 = RpWorldSectorGetDefaultPipeline();
    }
    void TearDown() override
    {
        if (material) RpMaterialDestroy(material);
        DestroyCamera();
        StopWorldEngine();
        CloseWindow();
    }

    // The square drawn through `pipeline`, as the back buffer's pixels.
    std::vector<DWORD> Draw(const Square &s, RxPipeline *pipeline)
    {
        WorldBuildInput in;
        in.flags = rpWORLDPRELIT;
        for (RwReal y : {s.y0, s.y1})
            for (RwReal x : {s.x0, s.x1}) {
                in.positions.push_back(RwVector3{x, y, s.depth + s.slope * y});
                in.preLit.push_back(Gradient(x, y));
            }
        in.triangles = {{{0, 3, 1}, 0}, {{0, 2, 3}, 0}}; // facing the camera
        in.materials = {material};
        RpWorld *world = WorldBuildCreate(in);
        EXPECT_NE(world, nullptr);
        if (world == nullptr) return {};
        RpWorldSectorSetDefaultPipeline(pipeline);
        RpWorldAddCamera(world, camera);
        DrawFrame([&] { RpWorldRender(world); });
        RpWorldRemoveCamera(world, camera);
        RpWorldDestroy(world);
        return BackBufferPixels(kSize, kSize);
    }

    RpMaterial *material = nullptr;
    RxPipeline *d3d8 = nullptr;
};

TEST_F(ClipRender, SquaresCrossingTheViewsEdgesLookTheSameThroughBothPipelines)
{
    const Square squares[] = {
        {"inside", -6, -5, 7, 4, kDepth, 0},
        {"over x = -10", -14, -5, 3, 6, kDepth, 0},
        {"over x = 10", -3, -6, 14, 5, kDepth, 0},
        {"over y = -10", -5, -14, 6, 3, kDepth, 0},
        {"over y = 10", -6, -3, 5, 14, kDepth, 0},
        {"over all four", -14, -13, 13, 14, kDepth, 0},
        {"through the near plane, from behind the camera", -3, -1.5f, 3, 1, 4, 6},
    };
    Rays rays{};
    for (const Square &s : squares) {
        SCOPED_TRACE(s.name);
        const std::vector<DWORD> generic = Draw(s, RpWorldSectorGetGenericPipeline());
        const std::vector<DWORD> device = Draw(s, d3d8);
        ASSERT_EQ(generic.size(), (size_t)kSize * kSize);
        ASSERT_EQ(device.size(), (size_t)kSize * kSize);
        if (rays.bx == 0) {
            // The camera has its view matrix once it has drawn: camera-space
            // x / z of a point (x, y, z) is a x / z + c, and pixels are kSize
            // times camera-space x / z (the same for y).
            const RwVector3 points[3] = {{0, 0, 1}, {1, 0, 1}, {0, 1, 1}};
            RwVector3 v[3];
            RwVector3TransformPoints(v, points, 3, &camera->viewMatrix);
            ASSERT_NEAR(v[0].z, 1.0f, 1e-6f);
            rays = {-v[0].x / (v[1].x - v[0].x), 1 / ((v[1].x - v[0].x) * kSize), -v[0].y / (v[2].y - v[0].y),
                    1 / ((v[2].y - v[0].y) * kSize)};
            ASSERT_NEAR(std::fabs(rays.bx) * kSize, 2.0f, 1e-4f); // the view is 90 degrees across
        }
        int wrong[2] = {0, 0}, apart = 0, shown = 0;
        for (int py = 0; py < kSize; ++py)
            for (int px = 0; px < kSize; ++px) {
                // Pixels by the square's edges go either way.
                RwReal x, y, ex, ey;
                const bool inside = rays.Hit(s, (RwReal)px, (RwReal)py, 1.0f, x, y);
                bool edge = false;
                for (RwReal dy : {-1.5f, 1.5f})
                    for (RwReal dx : {-1.5f, 1.5f}) edge |= rays.Hit(s, px + dx, py + dy, 1.0f, ex, ey) != inside;
                if (edge) continue;
                const RwRGBA c = inside ? Gradient(x, y) : RwRGBA{0, 0, 0, 255};
                const int want[3] = {c.red, c.green, c.blue};
                shown += inside;
                const DWORD got[2] = {generic[(size_t)py * kSize + px], device[(size_t)py * kSize + px]};
                for (int k = 0; k < 3; ++k) {
                    const int shift = 16 - 8 * k;
                    for (int p = 0; p < 2; ++p)
                        if (std::abs((int)((got[p] >> shift) & 0xFF) - want[k]) > 3) {
                            if (wrong[p]++ < 3)
                                ADD_FAILURE() << (p == 0 ? "generic" : "Direct3D 8") << " pixel " << px << "," << py
                                              << " channel " << k << " is " << ((got[p] >> shift) & 0xFF)
                                              << ", not " << want[k];
                        }
                    apart += std::abs((int)((got[0] >> shift) & 0xFF) - (int)((got[1] >> shift) & 0xFF)) > 2;
                }
            }
        EXPECT_EQ(wrong[0], 0) << "generic pipeline";
        EXPECT_EQ(wrong[1], 0) << "Direct3D 8 pipeline";
        EXPECT_EQ(apart, 0);
        EXPECT_GT(shown, kSize * kSize / 8);
    }
}

}  // namespace
