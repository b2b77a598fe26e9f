// A skinned bar of two bones drawn over OpenGL through the Direct3D 8
// pipeline: bent by an animation as the game plays it, the pixels where the
// bent half lies are covered and those where the straight bar lay are not.
#include "BackBufferReadback.h"
#include "OpenGLWindow.h"
#include "ViewCamera.h"
#include "SkinFixture.h"

namespace {

using namespace at;

constexpr int kSize = 256;
constexpr RwReal kWidth = 0.4f;

class SkinRender : public ::testing::Test, protected OpenGLWindow, protected ViewCamera {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(OpenWindow("skin", kSize, kSize));
        ASSERT_TRUE(StartWorldEngine(RwD3D8GetDevice, window, AttachAnimation));
        ASSERT_TRUE(CreateCamera(kSize, kSize));
        RwCameraSetNearClipPlane(camera, 0.5f);
        RwCameraSetFarClipPlane(camera, 20.0f);
        material = RpMaterialCreate();
        bar = AnimBuildSkinnedBar(16, kWidth, material, true);
        // The bar 3 in front of the camera, its bend near the middle of the view.
        const RwVector3 place{-1.0f, -0.5f, 3.0f};
        RwFrameTranslate(RpClumpGetFrame(bar.clump), &place, rwCOMBINEREPLACE);
        animation = AnimBuildBend(90.0f);
        ASSERT_TRUE(RpHAnimHierarchySetAnimation(bar.hierarchy, animation));
        RpHAnimHierarchyBindFrames(bar.hierarchy);
    }
    void TearDown() override
    {
        if (bar.clump) RpClumpDestroy(bar.clump);
        if (animation) RpHAnimAnimationDestroy(animation);
        if (material) RpMaterialDestroy(material);
        DestroyCamera();
        StopWorldEngine();
        CloseWindow();
    }
    void Render() { DrawFrame([&] { RpClumpRender(bar.clump); }); }
    // Whether the pixel showing a point of the bar's own space is covered.
    bool Covered(RwVector3 local)
    {
        const RwVector3 p{local.x - 1.0f, local.y - 0.5f, local.z + 3.0f};
        RwVector3 v;
        RwVector3TransformPoints(&v, &p, 1, &camera->viewMatrix);
        const int sx = (int)(v.x / v.z * kSize), sy = (int)(v.y / v.z * kSize);
        EXPECT_TRUE(sx >= 0 && sx < kSize && sy >= 0 && sy < kSize) << sx << "," << sy;
        const DWORD pixel = BackBufferPixel(sx, sy);
        // Covered pixels are white, the rest the black it was cleared to.
        const int green = (pixel >> 8) & 0xFF;
        EXPECT_TRUE(green > 240 || green < 15) << std::hex << pixel;
        return green > 128;
    }

    RpMaterial *material = nullptr;
    SkinnedBar bar;
    RpHAnimAnimation *animation = nullptr;
};

TEST_F(SkinRender, TheAnimationBendsTheBarAtItsSecondBone)
{
    ASSERT_EQ(RpAtomicGetDefaultPipeline(), RpAtomicSetDefaultPipeline(nullptr)); // the Direct3D 8 pipeline
    RpHAnimHierarchyUpdateMatrices(bar.hierarchy);
    Render();
    EXPECT_TRUE(Covered({0.4f, 0, 0}));
    EXPECT_TRUE(Covered({1.7f, 0, 0})); // straight at the start
    EXPECT_FALSE(Covered({1.0f, 0.7f, 0}));

    // A frame's advance to the end of the animation turns bone 1 by 90
    // degrees about z: its half of the bar now points along +y from x = 1.
    RpHAnimHierarchyAdvanceTime(bar.hierarchy, 1.0f);
    RpHAnimHierarchyUpdateMatrices(bar.hierarchy);
    Render();
    EXPECT_TRUE(Covered({0.4f, 0, 0}));
    EXPECT_TRUE(Covered({1.0f, 0.7f, 0}));
    EXPECT_TRUE(Covered({1.0f + kWidth / 4, 0.9f, 0}));
    EXPECT_FALSE(Covered({1.7f, 0, 0}));
    EXPECT_FALSE(Covered({1.0f + kWidth, 0.7f, 0}));
    EXPECT_FALSE(Covered({0.4f, 0.7f, 0}));
}

}  // namespace
