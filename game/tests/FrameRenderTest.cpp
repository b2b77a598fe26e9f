// The menu frame and the loading screen drawn over OpenGL through the
// Direct3D 8 driver; pixels read back at the places the test computes.
#include <filesystem>
#include <vector>

#include "BackBufferReadback.h"
#include "EngineFixture.h"
#include "RtPNG.h"
#include "RwD3D8.h"
#include "TestDir.h"
#include "game/calls/Presentation.h"

namespace {

using namespace gt;

constexpr int kW = 640, kH = 480;

// A square image of one colour, written as a PNG file.
void WritePng(const char* path, RwRGBA colour)
{
    RwImage* image = RwImageCreate(8, 8, 32);
    ASSERT_NE(RwImageAllocatePixels(image), nullptr);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) reinterpret_cast<RwRGBA*>(image->cpPixels + y * image->stride)[x] = colour;
    ASSERT_NE(RtPNGImageWrite(image, path), nullptr);
    RwImageDestroy(image);
}

struct Rgb {
    int r, g, b;
};

// The whole back buffer at once, as 0x00RRGGBB per pixel.
class Frame {
public:
    Frame() : pixels_(BackBufferPixels(kW, kH)) {}
    Rgb operator()(int x, int y) const
    {
        const DWORD p = pixels_[y * kW + x];
        return Rgb{int(p >> 16 & 0xFF), int(p >> 8 & 0xFF), int(p & 0xFF)};
    }
    // Lit pixels of one colour kind in a box.
    int Count(int x0, int y0, int w, int h, bool red) const
    {
        int n = 0;
        for (int y = y0; y < y0 + h; ++y)
            for (int x = x0; x < x0 + w; ++x) {
                const Rgb p = (*this)(x, y);
                if (red ? (p.r > 60 && p.g < 20 && p.b < 20) : (p.r > 60 && p.g > 60 && p.b > 60)) ++n;
            }
        return n;
    }

private:
    std::vector<DWORD> pixels_;
};

class FrameRender : public EngineTest {
protected:
    void SetUp() override
    {
        StartEngine(Device::OpenGL);
        ASSERT_EQ(gTEngine->CreateInterfaceWorld(), 1);
        // The pictures below are worked out for a 0.5 x 0.375 view window.
        const RwVector2 window = {0.5f, 0.375f};
        RwCameraSetViewWindow(CameraGetEngineCamera(gTEngine->interfaceCamera), &window);
    }
    TestDir dir_;
};

TEST_F(FrameRender, TheLoadingBarGrowsFromItsLeftEdgeWithThePercentage)
{
    std::filesystem::create_directories("INTERFACES/TEXTURES");
    WritePng("INTERFACES/TEXTURES/INTERFACE_chargement.png", RwRGBA{255, 0, 0, 255});
    WritePng("INTERFACES/TEXTURES/loading.png", RwRGBA{0, 255, 0, 255});
    // The bar: from 8.125 % of the width, 84.375 % of it long at 100 %; its
    // bottom 6.25 % of the height above the screen's bottom, 4.375 % high.
    const int left = int(kW * 0.08125), full = int(kW * 0.84375);
    const int y = kH - int(kH * 0.0625) - int(kH * 0.04375) / 2;
    struct Case {
        int percent;
        int greenUpTo;  // pixels past the bar's left edge that show it
    } cases[] = {{0, 0}, {50, full / 2}, {100, full}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.percent);
        gTEngine->DrawLoadingScreen(c.percent);
        const Frame Pixel;
        for (int x : {left + 4, left + full / 2 - 4, left + full / 2 + 4, left + full - 4}) {
            const bool bar = x - left < c.greenUpTo;
            const Rgb p = Pixel(x, y);
            EXPECT_EQ(p.r > 200, !bar) << x;
            EXPECT_EQ(p.g > 200, bar) << x;
        }
        EXPECT_GT(Pixel(left - 4, y).r, 200);
        EXPECT_GT(Pixel(kW / 2, y - 40).r, 200);
        EXPECT_GT(Pixel(5, 5).r, 200);
    }
    // Both textures went into the engine object's dictionary once.
    EXPECT_NE(RwTextureDictionaryFindNamedTexture(gTEngine->textureDictionary, "loading"), nullptr);
    EXPECT_NE(RwTextureDictionaryFindNamedTexture(gTEngine->textureDictionary, "INTERFACE_chargement"), nullptr);
}

TEST_F(FrameRender, DebugLinesShowInTheNextMenuFrameInTheirColourOnly)
{
    gGameState = 1;
    gDisplayInfo = 1;
    gTEngine->AddDebugText("MMMM", 100, 200, 0);
    gTEngine->AddDebugText("MMMM", 300, 200, 1);
    gTEngine->AddDebugText("MMMM", 500, 200, 7);  // no such colour: not drawn
    gTEngine->RenderInterfaceFrame();
    const Frame first;
    // Four 8 x 14 cells from each line's top-left corner.
    EXPECT_GT(first.Count(100, 200, 32, 14, false), 40);
    EXPECT_EQ(first.Count(100, 200, 32, 14, true), 0);
    EXPECT_GT(first.Count(300, 200, 32, 14, true), 40);
    EXPECT_EQ(first.Count(500, 200, 32, 14, false) + first.Count(500, 200, 32, 14, true), 0);
    EXPECT_EQ(first.Count(100, 230, 32, 14, false), 0);
    // Drawn once: the next frame is clear.
    gTEngine->RenderInterfaceFrame();
    const Frame second;
    EXPECT_EQ(second.Count(100, 200, 32, 14, false), 0);
    EXPECT_EQ(second.Count(300, 200, 32, 14, true), 0);
}

TEST_F(FrameRender, TransparentAtomicsBlendFromTheFarthestToTheNearest)
{
    gGameState = 1;
    const RwVector3& o = gTEngine->interfaceOrigin;
    for (bool nearFirst : {true, false}) {
        SCOPED_TRACE(nearFirst);
        RpAtomic* farSquare = MakeSquare(200, RwRGBA{255, 0, 0, 128}, RwVector3{o.x, o.y, o.z});
        RpAtomic* nearSquare = MakeSquare(100, RwRGBA{0, 0, 255, 128}, RwVector3{o.x, o.y, o.z + 100});
        for (RpAtomic* a : nearFirst ? std::vector{nearSquare, farSquare} : std::vector{farSquare, nearSquare}) {
            InstallAtomicRenderCallbackChecked(a, kRenderPlain);
            ASSERT_EQ(RpAtomicGetExtInfos(a)->renderMode, kRenderTransparent);
            RpWorldAddAtomic(gTEngine->interfaceWorld, a);
        }
        gTEngine->RenderInterfaceFrame();
        const Frame Pixel;
        // Red at half strength over black, then blue at half over that.
        const Rgb both = Pixel(kW / 2, kH / 2);
        EXPECT_NEAR(both.r, 64, 6);
        EXPECT_NEAR(both.g, 0, 3);
        EXPECT_NEAR(both.b, 128, 6);
        const Rgb farOnly = Pixel(kW / 2 + 115, kH / 2);
        EXPECT_NEAR(farOnly.r, 128, 6);
        EXPECT_NEAR(farOnly.b, 0, 3);
        EXPECT_EQ(gSortedAtomics.size(), 2u);
        for (RpAtomic* a : {farSquare, nearSquare}) RpWorldRemoveAtomic(gTEngine->interfaceWorld, a);
    }
}

}  // namespace
