// Progress bars drawn by the menu frame through the Direct3D 8 driver over
// OpenGL and read back: the background, the first colour up to half the bar
// and the gradient to the second colour beyond it.
#include <vector>

#include "MenuFixture.h"
#include "RwD3D8.h"

namespace {

constexpr int kW = 640, kH = 480;
constexpr RwRGBA kRed = {255, 0, 0, 255}, kBlue = {0, 0, 255, 255}, kGreen = {0, 255, 0, 255};

struct Rgb {
    int r, g, b;
};

// The back buffer, addressed in the 640 x 480 screen units of the bars (y up).
class Picture {
public:
    Picture()
    {
        IDirect3DSurface8* back = nullptr;
        EXPECT_EQ(RwD3D8GetCurrentD3DDevice()->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
        D3DLOCKED_RECT lr{};
        EXPECT_EQ(back->LockRect(&lr, nullptr, D3DLOCK_READONLY), D3D_OK);
        pixels_.resize(kW * kH);
        for (int y = 0; y < kH; ++y)
            std::memcpy(&pixels_[y * kW], static_cast<const RwUInt8*>(lr.pBits) + y * lr.Pitch, kW * 4);
        back->UnlockRect();
        back->Release();
    }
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

}  // namespace
