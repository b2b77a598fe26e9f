// A race frame's texts drawn through the Direct3D 8 driver over OpenGL and
// read back: table texts at their 640 x 480 positions and colours, fade texts
// at the alpha their clocks give, and the popup queue over the print queue.
#include <filesystem>

#include "BackBufferReadback.h"
#include "OpenGLWindow.h"
#include "RaceDouble.h"
#include "RtPNG.h"
#include "TestDir.h"
#include "ViewCamera.h"
#include "game/calls/Presentation.h"
#include "metwriter/MetWriter.h"
#include "presentation/interface/TInterfaceGame.h"
#include "presentation/interface/TText.h"

namespace {

namespace fs = std::filesystem;
constexpr int kW = 640, kH = 480;
constexpr RwRGBA kGreen = {0, 255, 0, 255}, kRed = {255, 0, 0, 255}, kWhite = {255, 255, 255, 255};

class TextRenderTest : public ::testing::Test, protected OpenGLWindow, protected ViewCamera {
protected:
    void SetUp() override
    {
        // "AB16": 'A' and 'B' solid square cells, the blank half as wide.
        fs::create_directories("TEXTES/FONTS");
        RwImage* page = nullptr;
        ASSERT_TRUE(OpenWindow("texts", kW, kH));
        RwEngineSetDeviceGetFunction(RwD3D8GetDevice);
        RwEngineOpenParams params{window};
        ASSERT_TRUE(RwEngineInit(nullptr, 0) && RwEngineOpen(&params) && RwEngineStart());
        RwImageRegisterFormat("png", RtPNGImageLoad, RtPNGImageWrite);
        page = RwImageCreate(64, 64, 32);
        RwImageAllocatePixels(page);
        std::memset(page->cpPixels, 0xFF, static_cast<size_t>(page->stride) * 64);
        RtPNGImageWrite(page, "TEXTES/FONTS/ab16.png");
        RwImageDestroy(page);
        ASSERT_TRUE(met::SaveMetricText(
            "TEXTES/FONTS/AB16.met",
            met::Metrics1Text({"ab16.png", "", 0, {{'A', 0, 0, 32, 32}, {'B', 0, 32, 32, 64}, {' ', 32, 0, 48, 32}}})));
        TestDir::Write("TEXTES/Textes.txt", "1\tAB\r\n2\tA\r\n# 3\tcomment\r\n");
        ASSERT_TRUE(CreateCamera(kW, kH));
        const RwVector2 view = {0.5f, 0.375f};
        RwCameraSetViewWindow(camera, &view);
        ASSERT_TRUE(Rt2dOpen(camera));
        text = new TText;
        gTText = text;
        ASSERT_EQ(text->Init(), 1);
        ASSERT_EQ(text->LoadTextTable(), 1);
    }
    void TearDown() override
    {
        delete text;
        gTText = nullptr;
        Rt2dClose();
        DestroyCamera();
        RwEngineStop();
        RwEngineClose();
        RwEngineTerm();
        RwEngineSetDeviceGetFunction(RwNullGetDevice);
        CloseWindow();
    }
    // Draws one frame: what `draw` queues, then the print and popup queues.
    template <class F> void Frame(F draw)
    {
        DrawFrame([&] {
            RwRenderStateSet(rwRENDERSTATEZTESTENABLE, (void*)0);
            RwRenderStateSet(rwRENDERSTATEZWRITEENABLE, (void*)0);
            RwRenderStateSet(rwRENDERSTATEVERTEXALPHAENABLE, (void*)1);
            RwRenderStateSet(rwRENDERSTATESRCBLEND, (void*)rwBLENDSRCALPHA);
            RwRenderStateSet(rwRENDERSTATEDESTBLEND, (void*)rwBLENDINVSRCALPHA);
            draw();
            text->PrintTextOnCamera(camera);
            text->PrintPopupTextOnCamera(camera);
        });
    }
    // The back buffer at a point of the 640 x 480 screen, y from the bottom.
    static void Expect(int x, int y, DWORD colour) { ExpectBackBufferPixel(x, kH - 1 - y, colour); }

    TestDir scratch;
    TText* text = nullptr;
};

TEST_F(TextRenderTest, TableTextsAndStringsLieInTheirGlyphBoxes)
{
    Frame([&] {
        // "AB" at (100, 100), 48 high: two 48-pixel cells from x 100 to 196.
        ASSERT_EQ(text->PrintText(1, "AB16", 48, 0, kGreen, kGreen, {100, 100}, nullptr), 1);
        ASSERT_EQ(text->PrintString("A", "AB16", 24, 0, kRed, kRed, {400, 50}, nullptr), 1);
        EXPECT_EQ(text->PrintText(3, "AB16", 48, 0, kGreen, kGreen, {10, 10}, nullptr), 0);
        EXPECT_EQ(text->PrintText(1, "XX99", 48, 0, kGreen, kGreen, {10, 10}, nullptr), 0);
    });
    for (int x : {102, 146, 150, 193}) Expect(x, 124, 0x00FF00);
    Expect(124, 102, 0x00FF00);
    Expect(124, 145, 0x00FF00);
    Expect(97, 124, 0x000000);
    Expect(199, 124, 0x000000);
    Expect(124, 151, 0x000000);
    Expect(412, 62, 0xFF0000);
    Expect(427, 62, 0x000000);
    EXPECT_TRUE(text->printQueue.empty());
}

TEST_F(TextRenderTest, PopupTextsDrawLast)
{
    Frame([&] {
        ASSERT_EQ(text->PrintText(2, "AB16", 48, 0, kRed, kRed, {300, 300}, nullptr), 1);
        // A popup is open: the next print joins the popup queue.
        ASSERT_EQ(text->PrintText(2, "AB16", 48, 0, kGreen, kGreen, {300, 300}, nullptr), 1);
        text->popupQueue.push_back(text->printQueue.back());
        text->printQueue.pop_back();
        ASSERT_EQ(text->PrintText(2, "AB16", 48, 0, kRed, kRed, {300, 300}, nullptr), 1);
    });
    Expect(320, 320, 0x00FF00);
}

TEST_F(TextRenderTest, FadeTextsFollowTheirClocks)
{
    TInterfaceGame game;
    ASSERT_NE(game.font, nullptr);
    EXPECT_FLOAT_EQ(game.screen.h, 1.0f);
    ASSERT_EQ(game.SetFadeText(2, 48, kWhite, 1000, 0, 0, 100, 300, 1), 1);
    ASSERT_EQ(game.SetFadeText(1, 48, kWhite, 0, 1000, 1000, 300, 100, 0), 1);
    // Clocks held still: half-way through the first fade-in, a quarter into
    // the second's fade-out.
    auto hold = [](TClock& clock, uint32_t ms) {
        clock.paused = 1;
        clock.elapsed = ms;
    };
    hold(game.fadeTexts.front().clock, 500);
    game.fadeTexts.back().state = 2;
    hold(game.fadeTexts.back().clock, 250);
    Frame([&] { game.UpdateFadeTexts(); });
    Expect(120, 320, 0x7F7F7F);  // 255 x 500 / 1000
    Expect(320, 120, 0xC0C0C0);  // 255 - 255 x 250 / 1000
    Expect(90, 320, 0x000000);
    // Fade-out over: the text ends and leaves the list.
    hold(game.fadeTexts.back().clock, 1001);
    Frame([&] { game.UpdateFadeTexts(); });
    Expect(320, 120, 0x000000);
    EXPECT_EQ(game.fadeTexts.size(), 1u);
}

}  // namespace
