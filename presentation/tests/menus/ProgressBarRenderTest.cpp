// Progress bars and a script's text drawn by the menu frame through the
// Direct3D 8 driver over OpenGL and read back: the bar's background, its first
// colour up to half the bar and the gradient to the second colour beyond it;
// the text's glyph cell in its colour.
#include <vector>

#include <filesystem>

#include "BackBufferReadback.h"
#include "MenuFixture.h"
#include "RtPNG.h"
#include "RwD3D8.h"
#include "metwriter/MetWriter.h"
#include "presentation/interface/TText.h"

namespace {

constexpr int kW = 640, kH = 480;
constexpr RwRGBA kRed = {255, 0, 0, 255}, kBlue = {0, 0, 255, 255}, kGreen = {0, 255, 0, 255};

struct Rgb {
    int r, g, b;
};

// The back buffer, addressed in the 640 x 480 screen units of the bars (y up).
class Picture {
public:
    Picture() : pixels_(BackBufferPixels(kW, kH)) {}
    Rgb At(int x, int y) const
    {
        const DWORD p = pixels_[(kH - 1 - y) * kW + x];
        return Rgb{int(p >> 16 & 0xFF), int(p >> 8 & 0xFF), int(p & 0xFF)};
    }

private:
    std::vector<DWORD> pixels_;
};

class ProgressBarRender : public MenuTest {
protected:
    void SetUp() override { Start(gt::Device::OpenGL); }
};

TEST_F(ProgressBarRender, ABarOfSeventyFiveShowsColourOneThenTheGradient)
{
    ASSERT_NE(menu->brush, nullptr);
    ASSERT_NE(menu->path, nullptr);
    // 200 units wide from x 100, 40 high from y 200: colour 1 over 100 units,
    // the gradient over the next 50, the background over the last 50.
    ASSERT_EQ(menu->AddProgressBar(nullptr, 75, 100, 200, 200, 40, kRed, kBlue, kGreen), 1);
    ASSERT_EQ(menu->AddProgressBar(nullptr, 101, 100, 300, 200, 40, kRed, kBlue, kGreen), 1);
    gTEngine->RenderInterfaceFrame();
    EXPECT_EQ(menu->progressBars.count, 0u) << "drawn once";
    const Picture picture;
    const int y = 220;
    for (int x : {104, 150, 196}) {
        const Rgb p = picture.At(x, y);
        EXPECT_TRUE(p.r > 200 && p.g < 40 && p.b < 40) << x << ": " << p.r << "," << p.g << "," << p.b;
    }
    const Rgb nearStart = picture.At(205, y), nearEnd = picture.At(245, y);
    EXPECT_GT(nearStart.r, nearStart.b) << "the gradient starts at colour 1";
    EXPECT_GT(nearEnd.b, nearEnd.r) << "and ends at colour 2";
    EXPECT_GT(nearEnd.b, 150);
    for (int x : {255, 296}) {
        const Rgb p = picture.At(x, y);
        EXPECT_TRUE(p.g > 200 && p.r < 40 && p.b < 40) << x;
    }
    for (int x : {90, 305}) EXPECT_LT(picture.At(x, y).g + picture.At(x, y).r, 40) << x;
    // A value above 100 draws nothing at all.
    for (int x : {150, 275}) {
        const Rgb p = picture.At(x, 320);
        EXPECT_LT(p.r + p.g + p.b, 40) << x;
    }
}

TEST_F(ProgressBarRender, AScriptsTextShowsInTheMenuFrame)
{
    // "AB16": 'A' a solid square cell.
    std::filesystem::create_directories("TEXTES/FONTS");
    RwImageRegisterFormat("png", RtPNGImageLoad, RtPNGImageWrite);
    RwImage* page = RwImageCreate(64, 64, 32);
    RwImageAllocatePixels(page);
    std::memset(page->cpPixels, 0xFF, static_cast<size_t>(page->stride) * 64);
    RtPNGImageWrite(page, "TEXTES/FONTS/ab16.png");
    RwImageDestroy(page);
    ASSERT_TRUE(met::SaveMetricText("TEXTES/FONTS/AB16.met",
                                    met::Metrics1Text({"ab16.png", "", 0, {{'A', 0, 0, 32, 32}}})));
    ASSERT_EQ(gTText->Init(), 1);
    ASSERT_EQ(Lua("return PrintStringAt(400, 100, 'A', 'AB16', 48, 0, 0, 255, 255, 0, 0, 255, 255)"), "1");
    ASSERT_EQ(Lua("return PrintProgressBar(50, 100, 200, 200, 40, 255, 0, 0, 255, 0, 0, 255, 255, 0, 255, 0, 255)"),
              "1");
    gTEngine->RenderInterfaceFrame();
    const Picture picture;
    // The cell covers 48 x 48 units from (400, 100).
    for (const auto& [x, y] : {std::pair{404, 104}, std::pair{424, 124}, std::pair{444, 144}}) {
        const Rgb p = picture.At(x, y);
        EXPECT_TRUE(p.b > 200 && p.r < 40 && p.g < 40) << x << "," << y << ": " << p.r << "," << p.g << "," << p.b;
    }
    EXPECT_LT(picture.At(396, 124).b, 40);
    EXPECT_LT(picture.At(452, 124).b, 40);
    // The bar of 50: colour 1 over its first half, the background beyond.
    EXPECT_GT(picture.At(150, 220).r, 200);
    EXPECT_GT(picture.At(250, 220).g, 200);
}

}  // namespace
