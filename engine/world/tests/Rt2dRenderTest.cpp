// The 2D toolkit drawn through the Direct3D 8 driver over OpenGL on a
// 640 x 480 view mapped one unit a pixel; pixels are read back from the back
// buffer and compared with the colours the test works out.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "BackBufferReadback.h"
#include "OpenGLWindow.h"
#include "Rt2d.h"
#include "RtPNG.h"
#include "TestDir.h"
#include "ViewCamera.h"
#include "metwriter/MetWriter.h"

namespace {

namespace fs = std::filesystem;
constexpr int kW = 640, kH = 480;

class Rt2dRenderTest : public ::testing::Test, protected OpenGLWindow, protected ViewCamera {
protected:
    void SetUp() override
    {
        fs::create_directory("fonts");
        ASSERT_TRUE(OpenWindow("2d", kW, kH));
        RwEngineSetDeviceGetFunction(RwD3D8GetDevice);
        RwEngineOpenParams params{window};
        ASSERT_TRUE(RwEngineInit(nullptr, 0) && RwEngineOpen(&params) && RwEngineStart());
        RwImageRegisterFormat("png", RtPNGImageLoad, RtPNGImageWrite);
        ASSERT_TRUE(CreateCamera(kW, kH));
        const RwVector2 view = {0.5f, 0.375f};
        RwCameraSetViewWindow(camera, &view);
        ASSERT_TRUE(Rt2dOpen(camera));
        brush = Rt2dBrushCreate();
        ASSERT_NE(brush, nullptr);
    }
    void TearDown() override
    {
        Rt2dFontDestroy(font);
        Rt2dBrushDestroy(brush);
        Rt2dClose();
        DestroyCamera();
        RwEngineStop();
        RwEngineClose();
        RwEngineTerm();
        RwEngineSetDeviceGetFunction(RwNullGetDevice);
        CloseWindow();
    }
    // Starts a frame on black, with the view one unit a pixel, the origin at the bottom left.
    void Begin()
    {
        RwRGBA black{0, 0, 0, 255};
        ASSERT_EQ(RwCameraClear(camera, &black, 3), camera);
        ASSERT_EQ(RwCameraBeginUpdate(camera), camera);
        RwRenderStateSet(rwRENDERSTATEZTESTENABLE, (void *)0);
        RwRenderStateSet(rwRENDERSTATEZWRITEENABLE, (void *)0);
        RwRenderStateSet(rwRENDERSTATECULLMODE, (void *)1);
        Rt2dTransformSetIdentity();
        ASSERT_TRUE(Rt2dSetViewRect(0, 0, kW, kH));
    }
    void End() { ASSERT_EQ(RwCameraEndUpdate(camera), camera); }
    // The back buffer at a 2D point (y up).
    static void Expect(RwReal x, RwReal y, DWORD colour) { ExpectBackBufferPixel((int)x, kH - 1 - (int)y, colour); }
    static DWORD Mix(DWORD a, DWORD b, RwReal t)
    {
        DWORD out = 0;
        for (int shift : {0, 8, 16}) {
            const RwReal ca = (RwReal)((a >> shift) & 0xFF), cb = (RwReal)((b >> shift) & 0xFF);
            out |= (DWORD)(ca + (cb - ca) * t) << shift;
        }
        return out;
    }
    void Colours(RwRGBA c0, RwRGBA c1, RwRGBA c2, RwRGBA c3) { Rt2dBrushSetCornerColors(brush, &c0, &c1, &c2, &c3); }
    // A bitmap font of solid white cells: 'a' square, ' ' half as wide.
    Rt2dFont *SolidFont()
    {
        RwImage *image = RwImageCreate(64, 64, 32);
        RwImageAllocatePixels(image);
        std::memset(image->cpPixels, 0xFF, (size_t)image->stride * 64);
        RtPNGImageWrite(image, "fonts/solid.png");
        RwImageDestroy(image);
        met::SaveMetricText("fonts/solid.met",
                            met::Metrics1Text({"solid.png", "", 0, {{'a', 0, 0, 32, 32}, {' ', 32, 0, 48, 32}}}));
        return Rt2dFontLoad("solid");
    }

    TestDir scratch;
    Rt2dBrush *brush = nullptr;
    Rt2dFont *font = nullptr;
};

constexpr RwRGBA kRed = {255, 0, 0, 255}, kBlue = {0, 0, 255, 255}, kGreen = {0, 255, 0, 255};

TEST_F(Rt2dRenderTest, AGradientFillAndARoundedStroke)
{
    Begin();
    Rt2dPath *rect = Rt2dPathCreate();
    Rt2dPathAddRect(rect, 100, 100, 200, 200);
    Colours(kBlue, kBlue, kRed, kRed); // blue at the bottom, red at the top
    Rt2dPathFill(rect, brush);
    Rt2dPath *round = Rt2dPathCreate();
    Rt2dPathAddRoundRect(round, 350, 100, 200, 150, 20);
    Colours(kGreen, kGreen, kGreen, kGreen);
    brush->halfwidth = 4;
    Rt2dPathStroke(round, brush);
    End();

    for (RwReal y : {110.f, 200.f, 290.f}) Expect(200, y, Mix(0x0000FF, 0xFF0000, (y + 0.5f - 100) / 200));
    Expect(90, 200, 0x000000);
    Expect(310, 200, 0x000000);
    Expect(450, 100, 0x00FF00);                 // the bottom side
    Expect(550, 175, 0x00FF00);                 // the right side
    Expect(370 - 14.14f, 120 - 14.14f, 0x00FF00); // on the bottom-left corner's arc
    Expect(352, 102, 0x000000);                 // the corner is cut off
    Expect(450, 175, 0x000000);                 // inside the outline
    Rt2dPathDestroy(round);
    Rt2dPathDestroy(rect);
}

TEST_F(Rt2dRenderTest, BitmapTextRunsFromRedToBlue)
{
    font = SolidFont();
    ASSERT_NE(font, nullptr);
    Begin();
    Colours(kRed, kBlue, kBlue, kRed);
    RwVector2 anchor = {100, 200};
    ASSERT_EQ(Rt2dFontShow(font, "aaaa", 50, &anchor, brush), font);
    End();
    // Four cells of 50 from x 100 to 300, y 200 to 250.
    for (RwReal x : {105.f, 150.f, 200.f, 295.f}) {
        Expect(x, 210, Mix(0xFF0000, 0x0000FF, (x + 0.5f - 100) / 200));
        Expect(x, 245, Mix(0xFF0000, 0x0000FF, (x + 0.5f - 100) / 200));
    }
    Expect(95, 220, 0x000000);
    Expect(305, 220, 0x000000);
    Expect(200, 255, 0x000000);
    EXPECT_FLOAT_EQ(anchor.x, 300);
}

TEST_F(Rt2dRenderTest, WrappedLinesLieAtTheirHeightsForEachJustification)
{
    font = SolidFont();
    ASSERT_NE(font, nullptr);
    Colours(kGreen, kGreen, kGreen, kGreen);
    // A box 50 wide and 60 high at (200, 200), lines 20 high: "aa" (40 wide),
    // broken at the blank, then "a" (20 wide) on the line below.
    const Rt2dBox box = {200, 200, 50, 60};
    for (auto [justify, shift] : {std::pair{(RwInt32)rt2dJUSTIFYLEFT, 0.f}, {rt2dJUSTIFYCENTER, 0.5f},
                                  {rt2dJUSTIFYRIGHT, 1.f}}) {
        Begin();
        ASSERT_EQ(Rt2dFontShowWrapped(font, "aa a", 20, &box, justify, brush), font);
        End();
        const RwReal first = 200 + 10 * shift, second = 200 + 30 * shift;
        Expect(first + 2, 250, 0x00FF00);
        Expect(first + 38, 250, 0x00FF00);
        Expect(first - 2, 250, 0x000000);
        Expect(first + 42, 250, 0x000000);
        Expect(second + 10, 230, 0x00FF00);
        Expect(second + 22, 230, 0x000000);
        Expect(250, 215, 0x000000); // the third line's place stays empty
        Expect(250, 262, 0x000000); // nothing above the box
    }
}

TEST_F(Rt2dRenderTest, AnOutlineGlyphStrokesWhereItsPathLies)
{
    using C = met::OutlineCommand;
    met::SaveMetricText("fonts/outline.met",
                        met::Metrics3Text("Outline", {{'-', {{C::Moveto, {0.1f, 0.45f}}, {C::Lineto, {0.5f, 0.45f}}}, 0.6f},
                                                      {'o', {{C::Moveto, {0.5f, 0.1f}},
                                                             {C::Curveto, {0.9f, 0.1f, 0.9f, 0.9f, 0.5f, 0.9f}},
                                                             {C::Curveto, {0.1f, 0.9f, 0.1f, 0.1f, 0.5f, 0.1f}},
                                                             {C::Closepath, {}}},
                                                       1.0f}}));
    font = Rt2dFontLoad("outline");
    ASSERT_NE(font, nullptr);
    Begin();
    Colours(kRed, kRed, kRed, kRed);
    brush->halfwidth = 0.03f; // of the height: 3 pixels
    RwVector2 anchor = {100, 200};
    ASSERT_EQ(Rt2dFontShow(font, "-o", 100, &anchor, brush), font);
    End();
    // The minus: from (110, 245) to (150, 245).
    Expect(130, 245, 0xFF0000);
    Expect(112, 245, 0xFF0000);
    Expect(130, 251, 0x000000);
    Expect(155, 245, 0x000000);
    // The ring after the minus's advance: centred on (210, 250), reaching
    // 30 pixels out along its axes.
    Expect(210, 210, 0xFF0000);
    Expect(210, 290, 0xFF0000);
    Expect(240, 250, 0xFF0000);
    Expect(180, 250, 0xFF0000);
    Expect(210, 250, 0x000000);
}

}  // namespace
