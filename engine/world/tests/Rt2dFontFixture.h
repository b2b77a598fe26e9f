#pragma once
// The 2D toolkit fixture in a scratch folder with a "Fonts" folder, where
// tests write metric files with the .met writer and page images with the PNG
// writer.
#include <filesystem>
#include <functional>
#include <string>

#include "Rt2dFixture.h"
#include "RtPNG.h"
#include "TestDir.h"
#include "metwriter/MetWriter.h"

namespace fs = std::filesystem;

constexpr RwRGBA kSeparator = {255, 0, 255, 255}, kPaper = {0, 0, 0, 255}, kInk = {255, 255, 255, 255};

class Rt2dFontFiles : public Rt2dTest {
protected:
    void SetUp() override
    {
        fs::create_directory("Fonts");
        Rt2dTest::SetUp();
        RwImageRegisterFormat("png", RtPNGImageLoad, RtPNGImageWrite);
    }
    void TearDown() override
    {
        Rt2dFontDestroy(font);
        Rt2dTest::TearDown();
    }
    // A 32-bit page image, each pixel from `colour`, written under Fonts/.
    static void Page(const std::string &name, RwInt32 w, RwInt32 h,
                     const std::function<RwRGBA(RwInt32, RwInt32)> &colour)
    {
        RwImage *image = RwImageCreate(w, h, 32);
        ASSERT_TRUE(image && RwImageAllocatePixels(image));
        for (RwInt32 y = 0; y < h; ++y)
            for (RwInt32 x = 0; x < w; ++x) ((RwRGBA *)(void *)(image->cpPixels + y * image->stride))[x] = colour(x, y);
        ASSERT_NE(RtPNGImageWrite(image, ("Fonts/" + name).c_str()), nullptr);
        RwImageDestroy(image);
    }
    static void Image(const std::string &name, RwImage *image)
    {
        ASSERT_NE(image, nullptr);
        ASSERT_NE(RtPNGImageWrite(image, ("Fonts/" + name).c_str()), nullptr);
        RwImageDestroy(image);
    }
    static void Met(const std::string &name, const std::string &text, bool crlf = true)
    {
        ASSERT_TRUE(met::SaveMetricText("Fonts/" + name + ".met", text, crlf));
    }
    static RwRGBA Flat(RwInt32, RwInt32) { return kInk; }
    static RwTexture *Texture(const Rt2dFont *f, const char *name)
    {
        return RwTextureDictionaryFindNamedTexture(f->dict, name);
    }
    TestDir scratch;
    Rt2dFont *font = nullptr;
};
