// The track and a pod drawn over OpenGL as read from the archives: the road
// and the pod's hull show in the colours the builders painted them, so their
// faces turn toward the camera that looks at them, and the hull takes a light
// from above as the pod's own light gives it in a race.
#include <cmath>

#include "BackBufferReadback.h"
#include "DemoFixture.h"
#include "ViewCamera.h"
#include "demodata/Pods.h"
#include "demodata/Track.h"

namespace {

using namespace demotest;

constexpr int kW = 320, kH = 240;

class DemoRender : public DemoFiles, protected ViewCamera {
protected:
    DemoRender() { openGL_ = true; }
    void TearDown() override
    {
        if (world_ && camera) RpWorldRemoveCamera(world_, camera);
        DestroyCamera();
        if (pod_) RpClumpDestroy(pod_);
        if (world_) RpWorldDestroy(world_);
        DemoFiles::TearDown();
    }

    // Where a world point shows on the camera's raster.
    std::pair<int, int> Pixel(RwVector3 p) const
    {
        RwVector3 v;
        RwVector3TransformPoints(&v, &p, 1, &camera->viewMatrix);
        return {int(v.x / v.z * kW), int(v.y / v.z * kH)};
    }

    RpWorld* world_ = nullptr;
    RpClump* pod_ = nullptr;
};

RwMatrix Looking(RwVector3 from, RwVector3 at)
{
    RwVector3 f{at.x - from.x, at.y - from.y, at.z - from.z};
    const float n = std::sqrt(f.x * f.x + f.y * f.y + f.z * f.z);
    f = {f.x / n, f.y / n, f.z / n};
    RwVector3 right{f.z, 0, -f.x};  // up x at, the world's up held
    const float r = std::sqrt(right.x * right.x + right.z * right.z);
    right = {right.x / r, 0, right.z / r};
    const RwVector3 up{f.y * right.z - f.z * right.y, f.z * right.x - f.x * right.z, f.x * right.y - f.y * right.x};
    RwMatrix m{};
    m.right = right, m.up = up, m.at = f, m.pos = from;
    m.flags = rwMATRIXTYPEORTHONORMAL;
    return m;
}

TEST_F(DemoRender, TheRoadAndAPodShowInTheirBuildersColours)
{
    RwImageSetPath("CIRCUITS\\TEXTURES\\");
    world_ = ReadChunk("CIRCUITS\\DEMO1\\DEMO1bsp.bsp", rwID_WORLD, RpWorldReadFromStream);
    ASSERT_NE(world_, nullptr);
    const demo::PodSpec& spec = demo::kPods[0];
    RwImageSetPath((std::string("PODS\\") + spec.name + "\\TEXTURES\\").c_str());
    pod_ = ReadChunk(std::string("PODS\\") + spec.name + "\\" + spec.name + ".dff", rwID_CLUMP, RpClumpReadFromStream);
    ASSERT_NE(pod_, nullptr);

    // The pod hovers over the start straight facing along it (its nose is its
    // -y, its top its +z); the camera sits behind it and above.
    const demo::Station s = demo::TrackStations()[2];
    const RwVector3 podAt{s.centre.x + 12, 2, s.centre.z};
    RwMatrix pose{};
    pose.right = {s.forward.z, 0, -s.forward.x};
    pose.up = {-s.forward.x, 0, -s.forward.z};
    pose.at = {0, 1, 0};
    pose.pos = podAt;
    pose.flags = rwMATRIXTYPEORTHONORMAL;
    RwFrameTransform(RpClumpGetFrame(pod_), &pose, rwCOMBINEREPLACE);

    ASSERT_TRUE(CreateCamera(kW, kH));
    const RwVector2 window{0.5f, 0.375f};
    RwCameraSetViewWindow(camera, &window);
    RwCameraSetNearClipPlane(camera, 0.1f);
    RwCameraSetFarClipPlane(camera, 800);
    RwMatrix eye = Looking({s.centre.x, 4, s.centre.z}, podAt);
    RwFrameTransform(frame, &eye, rwCOMBINEREPLACE);
    RpWorldAddCamera(world_, camera);
    DrawFrame([&] {
        RwRenderStateSet(rwRENDERSTATEFOGENABLE, reinterpret_cast<void*>(FALSE));
        RpWorldRender(world_);
        RpClumpRender(pod_);
    });

    // The top of the hull behind the cockpit, beside the fin: the pod's colour.
    const auto [hx, hy] = Pixel({podAt.x - 0.8f, podAt.y + 0.15f, podAt.z + 0.4f});
    const DWORD hull = BackBufferPixel(hx, hy);
    const int r = int(hull >> 16 & 0xFF), g = int(hull >> 8 & 0xFF), b = int(hull & 0xFF);
    EXPECT_GT(r, 100) << std::hex << hull;
    EXPECT_LT(g, r / 2) << std::hex << hull;
    EXPECT_LT(b, r / 2) << std::hex << hull;
    // A light from above, as the race's pod light shines on its pod (the
    // white of the road five times over): the hull's top takes it.
    RpLight* light = RpLightCreate(rpLIGHTDIRECTIONAL);
    ASSERT_NE(light, nullptr);
    const RwRGBAReal fiveWhites{5, 5, 5, 1};
    RpLightSetColor(light, &fiveWhites);
    RwFrame* lightFrame = RwFrameCreate();
    RwMatrix down{};
    down.right = {1, 0, 0}, down.up = {0, 0, 1}, down.at = {0, -1, 0};
    down.flags = rwMATRIXTYPEORTHONORMAL;
    RwFrameTransform(lightFrame, &down, rwCOMBINEREPLACE);
    RwObjectSetFrame(&light->object, lightFrame);
    light->object.object.flags = rpLIGHTLIGHTATOMICS;
    RpWorldAddLight(world_, light);
    DrawFrame([&] {
        RwRenderStateSet(rwRENDERSTATEFOGENABLE, reinterpret_cast<void*>(FALSE));
        RpWorldRender(world_);
        RpClumpRender(pod_);
    });
    const DWORD lit = BackBufferPixel(hx, hy);
    RpWorldRemoveLight(world_, light);
    RwObjectSetFrame(&light->object, nullptr);
    RwFrameDestroy(lightFrame);
    RpLightDestroy(light);
    EXPECT_GT(int(lit >> 16 & 0xFF), r + 40) << std::hex << hull << " unlit, " << lit << " lit";
    EXPECT_LT(int(lit >> 8 & 0xFF), int(lit >> 16 & 0xFF) / 2) << std::hex << lit;

    // The road between the camera and the pod, off its centre line: asphalt.
    const auto [rx, ry] = Pixel({s.centre.x + 10, 0, s.centre.z + 2});
    const DWORD road = BackBufferPixel(rx, ry);
    for (int shift : {16, 8, 0}) {
        const int c = int(road >> shift & 0xFF);
        const int want = shift == 16 ? demo::kAsphaltColour.red : shift == 8 ? demo::kAsphaltColour.green
                                                                               : demo::kAsphaltColour.blue;
        EXPECT_NEAR(c, want, 14) << std::hex << road << " at " << std::dec << rx << "," << ry;
    }
    // Out beyond the outer wall: grass.
    const auto [gx, gy] = Pixel({s.centre.x + 60, -0.3f, s.centre.z - 25});
    const DWORD grass = BackBufferPixel(gx, gy);
    EXPECT_GT(int(grass >> 8 & 0xFF), int(grass >> 16 & 0xFF) + 30) << std::hex << grass;
}

}  // namespace
