// The debug character set: its glyph table, the quads of a string on a device
// that records what it is asked to draw, and a printed line read back from
// the Direct3D 8 driver over OpenGL.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "BackBufferReadback.h"
#include "EngineFixture.h"
#include "OpenGLWindow.h"
#include "ViewCamera.h"
#include "RtCharset.h"

namespace {

constexpr int kW = 640, kH = 480;

struct Drawn {
    std::vector<RwImm2DVertex> vertices;
    std::vector<RwUInt16> indices;
};

// Stands in for a display driver. The engine gets its table through GetDevice and System, after
// which Indexed, Set and Get log the calls instead of drawing. The functions take no object
// argument, so the log is static and outlives a test; SetUp has to clear it.
struct RecordingDevice {
    static inline std::vector<Drawn> draws;
    static inline std::vector<std::pair<RwInt32, void *>> sets;
    static inline std::map<RwInt32, void *> current;
    static inline RwDevice device;
    static RwBool Indexed(RwInt32 type, RwImm2DVertex *v, RwInt32 n, RwUInt16 *i, RwInt32 ni)
    {
        EXPECT_EQ(type, rwPRIMTYPETRILIST);
        // The arrays are copied because the caller may reuse or free its own as soon as the call
        // returns.
        draws.push_back({std::vector<RwImm2DVertex>(v, v + n), std::vector<RwUInt16>(i, i + ni)});
        return TRUE;
    }
    static RwBool Set(RwInt32 state, void *value)
    {
        // The list keeps the order of the calls, repeats included, while the map keeps the latest
        // value for Get to answer with.
        sets.emplace_back(state, value);
        current[state] = value;
        return TRUE;
    }
    // A state that was never set reads as null and still succeeds, so code that saves and restores
    // states works on an empty map.
    static RwBool Get(RwInt32 state, void *value)
    {
        *(void **)value = current.count(state) ? current[state] : nullptr;
        return TRUE;
    }
    static RwBool System(RwInt32 request, void *out, void *inOut, RwInt32 in)
    {
        // Registration is the one request answered here, by copying out the table built in
        // GetDevice; the null device handles the rest.
        if (request != rwDEVICESYSTEMREGISTER) return RwNullSystem(request, out, inOut, in);
        *(RwDevice *)out = device;
        return TRUE;
    }
    static RwDevice *GetDevice()
    {
        // The copy has to come first: it fills in the entries not replaced below, and made later
        // it would wipe out the four overrides.
        device = *RwNullGetDevice();
        device.system = System;
        device.im2DRenderIndexedPrimitive = Indexed;
        device.renderStateSet = Set;
        device.renderStateGet = Get;
        return &device;
    }
};

// RtCharsetCreate takes the glyph colour first and the background second; the rendering test
// relies on this when it reads bright pixels as ink.
const RwRGBA kWhite = {255, 255, 255, 255}, kBlack = {0, 0, 0, 255};

class CharsetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RecordingDevice::draws.clear();
        RecordingDevice::sets.clear();
        RecordingDevice::current.clear();
        // The engine asks this function for its device while starting up, so it has to be in place
        // before the calls below.
        RwEngineSetDeviceGetFunction(RecordingDevice::GetDevice);
        static int window = 0;
        RwEngineOpenParams params{&window};
        ASSERT_TRUE(RwEngineInit(nullptr, 0) && RwEngineOpen(&params) && RwEngineStart());
        camera = RwCameraCreate();
        camera->frameBuffer = RwRasterCreate(kW, kH, 0, rwRASTERTYPECAMERA);
        RwObjectSetFrame(&camera->object, frame = RwFrameCreate());
        // The update stays open until TearDown, so prints in the test bodies have a current
        // camera. Its 640 x 480 raster sets the clipping limits and its near plane the depth of
        // the quads.
        ASSERT_EQ(RwCameraBeginUpdate(camera), camera);
        charset = RtCharsetCreate(&kWhite, &kBlack);
        ASSERT_NE(charset, nullptr);
    }
    void TearDown() override
    {
        // Undoes SetUp from the end backwards: the set goes while the update is still open, and
        // the raster goes before the camera, whose field is needed to reach it.
        RtCharsetDestroy(charset);
        RwCameraEndUpdate(camera);
        RwRasterDestroy(camera->frameBuffer);
        RwCameraDestroy(camera);
        RwFrameDestroy(frame);
        RwEngineStop();
        RwEngineClose();
        RwEngineTerm();
        // The device function is global to the process, so later tests would otherwise start on
        // the recording device.
        RwEngineSetDeviceGetFunction(RwNullGetDevice);
    }
    RwCamera *camera = nullptr;
    RwFrame *frame = nullptr;
    RtCharset *charset = nullptr;
};

TEST_F(CharsetTest, NinetyOneDistinctGlyphsInA128TexelSquare)
{
    RtCharsetDesc desc;
    RwInt32 side = 0;
    const RwUInt8 *table = RtCharsetGetDesc(&desc, &side);
    EXPECT_EQ(side, 128);
    EXPECT_EQ(desc.width, 8);
    EXPECT_EQ(desc.height, 14);
    EXPECT_EQ(desc.count, 91);
    // Sixteen cells of 8 texels fill the 128 columns exactly. Six rows of 14 need 84 texels, so
    // 128 is the smallest power of two that holds both, and the 96 cells leave five unused.
    EXPECT_EQ(desc.tileWidth, 16);
    EXPECT_EQ(desc.tileHeight, 6);
    std::set<std::string> patterns;
    // A glyph is 14 bytes, one for each row of 8 pixels. The length is passed explicitly because a
    // pattern may contain zero bytes, and equal patterns would merge in the set and lower the
    // count.
    for (int g = 0; g < 91; ++g) patterns.insert(std::string((const char *)table + 14 * g, 14));
    EXPECT_EQ(patterns.size(), 91u);
    EXPECT_EQ(patterns.count(std::string(14, '\0')), 1u); // the space
    EXPECT_EQ(charset->width, 128);
}

TEST_F(CharsetTest, QuadsLieAtPixelPositionsAndAreClippedToTheScreen)
{
    ASSERT_EQ(RtCharsetPrint(charset, "A", 0, 0), charset);
    ASSERT_EQ(RecordingDevice::draws.size(), 1u);
    const Drawn &a = RecordingDevice::draws[0];
    ASSERT_EQ(a.vertices.size(), 4u);
    // Two triangles that share the diagonal from corner 0 to corner 2.
    EXPECT_EQ(a.indices, (std::vector<RwUInt16>{0, 1, 2, 0, 2, 3}));
    // Each row is x, y, u, v, with u and v in texels, going top left, bottom left, bottom right,
    // top right. 'A' is code 65, glyph 33 counted from the space: column 33 % 16 = 1 and row 33 /
    // 16 = 2, so its cell starts at texel (8, 28).
    const RwReal want[4][4] = {{0.5f, 0.5f, 8, 28}, {0.5f, 14.5f, 8, 42}, {8.5f, 14.5f, 16, 42}, {8.5f, 0.5f, 16, 28}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(a.vertices[i].x, want[i][0]);
        EXPECT_EQ(a.vertices[i].y, want[i][1]);
        // Dividing by 128, a power of two, is exact in floating point, so these can be compared
        // for equality; the reciprocal of the near plane below gets a tolerance.
        EXPECT_EQ(a.vertices[i].u, want[i][2] / 128);
        EXPECT_EQ(a.vertices[i].v, want[i][3] / 128);
        EXPECT_EQ(a.vertices[i].emissiveColor, 0xFFFFFFFFu);
        EXPECT_FLOAT_EQ(a.vertices[i].recipZ, 1 / camera->nearPlane);
    }

    // Four pixels off the left edge: drawn from 0, four texels into the cell.
    RecordingDevice::draws.clear();
    RtCharsetPrint(charset, "A", -4, 100);
    EXPECT_EQ(RecordingDevice::draws.at(0).vertices[0].x, 0.5f);
    // The cell of 'A' starts at texel 8, and the four clipped columns move the left edge to 12.
    EXPECT_EQ(RecordingDevice::draws.at(0).vertices[0].u, 12.0f / 128);

    // Spaces are drawn; codes without a glyph are not, but keep their place.
    RecordingDevice::draws.clear();
    RtCharsetPrint(charset, "   ", 10, 10);
    EXPECT_EQ(RecordingDevice::draws.at(0).vertices.size(), 12u);
    RecordingDevice::draws.clear();
    // The literal is split before B because B is a hex digit and would otherwise be read as part
    // of the \xe9 escape. The brace is code 123, one past the last glyph, 'z'.
    RtCharsetPrint(charset, "A\x7f{\x01\xe9" "B", 10, 10);
    const auto &mixed = RecordingDevice::draws.at(0).vertices;
    ASSERT_EQ(mixed.size(), 8u);
    // B is the sixth character but the second quad, so its corners start at vertex 4, and the five
    // places before it put it at 10 + 40.
    EXPECT_EQ(mixed[4].x, 10 + 5 * 8 + 0.5f);

    // Nothing on screen: NULL.
    RecordingDevice::draws.clear();
    // Row 480 is the first one below the screen. In the next call two characters of 8 pixels
    // starting at -16 end exactly at column 0, so neither shows.
    EXPECT_EQ(RtCharsetPrint(charset, "A", 0, kH), nullptr);
    EXPECT_EQ(RtCharsetPrint(charset, "AB", -16, 0), nullptr);
    EXPECT_TRUE(RecordingDevice::draws.empty());
    // An empty string counts as success although it draws nothing, unlike text that lies wholly
    // off screen.
    EXPECT_EQ(RtCharsetPrint(charset, "", 0, 0), charset);
}

TEST_F(CharsetTest, DrawingSavesAndRestoresSevenStates)
{
    // Written straight into the map, so these values are not logged as sets. The raster value may
    // be a made-up address because the device just stores it and hands it back.
    RecordingDevice::current[rwRENDERSTATEZTESTENABLE] = (void *)1;
    RecordingDevice::current[rwRENDERSTATETEXTURERASTER] = (void *)0x1234;
    RecordingDevice::sets.clear();
    RtCharsetPrint(charset, "x", 0, 0);
    // Seven sets for drawing, then the same seven states put back, in a different order from the
    // one they were set in.
    const std::vector<RwInt32> setOrder = {6, 8, 9, 1, 10, 11, 20, 6, 8, 10, 11, 1, 9, 20};
    ASSERT_EQ(RecordingDevice::sets.size(), setOrder.size());
    for (size_t i = 0; i < setOrder.size(); ++i) EXPECT_EQ(RecordingDevice::sets[i].first, setOrder[i]) << i;
    // The fourth set, state 1, passes the set itself: a charset is the raster its quads are
    // textured from.
    EXPECT_EQ(RecordingDevice::sets[3].second, charset);
    EXPECT_EQ(RecordingDevice::current[rwRENDERSTATEZTESTENABLE], (void *)1);
    EXPECT_EQ(RecordingDevice::current[rwRENDERSTATETEXTURERASTER], (void *)0x1234);
}

TEST_F(CharsetTest, BadArgumentsAndMemoryShortage)
{
    // Drops an error left over from the set-up, so that the next one read comes from the call
    // under test.
    TakeError();
    EXPECT_EQ(RtCharsetCreate(&kWhite, nullptr), nullptr);
    // Codes common to the engine are stored without the set's plug-in id.
    RwError e = TakeError();
    EXPECT_EQ(e.pluginID, 0u);
    EXPECT_EQ(e.errorCode, (RwInt32)0x80000016);
    EXPECT_FALSE(RtCharsetDestroy(nullptr));
    EXPECT_EQ(TakeError().errorCode, (RwInt32)0x80000016);
    auto malloc = RWSRCGLOBAL(memoryFuncs).rwmalloc;
    // A lambda without captures converts to the plain function pointer the engine keeps. The real
    // allocator goes back right after the print, before other code needs memory.
    RWSRCGLOBAL(memoryFuncs).rwmalloc = [](size_t) -> void * { return nullptr; };
    EXPECT_EQ(RtCharsetPrint(charset, "A", 0, 0), nullptr);
    RWSRCGLOBAL(memoryFuncs).rwmalloc = malloc;
    EXPECT_EQ(TakeError().errorCode, (RwInt32)0x80000013);
    EXPECT_TRUE(RecordingDevice::draws.empty());
}

TEST_F(CharsetTest, TheBufferGathersPrintsOfOneSet)
{
    ASSERT_TRUE(RtCharsetBufferOpen());
    RtCharset *other = RtCharsetCreate(&kBlack, &kWhite);
    RtCharsetPrint(charset, "!", 0, 0); // from an immediate print on, nothing is skipped
    RecordingDevice::draws.clear();
    RtCharsetPrintBuffered(charset, "ab", 0, 0, TRUE);
    RtCharsetPrintBuffered(charset, "c d", 0, 20, TRUE);
    EXPECT_TRUE(RecordingDevice::draws.empty());
    RtCharsetPrintBuffered(other, "e", 0, 40, FALSE); // another set: the first one's text is drawn
    ASSERT_EQ(RecordingDevice::draws.size(), 1u);
    // Two characters and three, the space between c and d included, at four vertices each.
    EXPECT_EQ(RecordingDevice::draws[0].vertices.size(), 4u * 5);
    // A quad takes six indices, so entry 24 opens the fifth quad, whose first vertex is 4 * 4 =
    // 16.
    EXPECT_EQ(RecordingDevice::draws[0].indices[6 * 4], 16); // indices run on across prints
    RtCharsetDestroy(other); // its buffered text is drawn first
    EXPECT_EQ(RecordingDevice::draws.size(), 2u);
    // Only characters on screen take room: 24 + 56 of one string, 80 of the next.
    RtCharsetPrintBuffered(charset, std::string(1500, 'a').c_str(), -8000, 0, FALSE);
    RtCharsetPrintBuffered(charset, std::string(1500, 'a').c_str(), 0, 0, FALSE);
    RtCharsetBufferFlush();
    ASSERT_EQ(RecordingDevice::draws.size(), 3u);
    // The screen is 640 / 8 = 80 characters wide. Starting at -8000, characters 1000 to 1079 land
    // on it; starting at 0, characters 0 to 79 do. The sum of 160 is below the buffer's 1024, so
    // it takes the flush to draw them.
    EXPECT_EQ(RecordingDevice::draws[2].vertices.size(), 4u * 160);
    // A full buffer is drawn, and the string goes on where it stopped.
    for (int row = 0; row < 13; ++row) RtCharsetPrintBuffered(charset, std::string(80, 'a').c_str(), 0, 14 * row, FALSE);
    // Thirteen rows of 80 are 1040 characters. Twelve rows make 960, so the buffer fills after 64
    // characters of the last row and is drawn; the other 16 wait for the flush.
    ASSERT_EQ(RecordingDevice::draws.size(), 4u);
    EXPECT_EQ(RecordingDevice::draws[3].vertices.size(), 4u * 1024);
    RtCharsetBufferFlush();
    ASSERT_EQ(RecordingDevice::draws.size(), 5u);
    ASSERT_EQ(RecordingDevice::draws[4].vertices.size(), 4u * 16);
    // The first character left over is number 64 of row 12, which puts it at 512.5, 168.5.
    EXPECT_EQ(RecordingDevice::draws[4].vertices[0].x, 64 * 8 + 0.5f);
    EXPECT_EQ(RecordingDevice::draws[4].vertices[0].y, 12 * 14 + 0.5f);
    RtCharsetBufferClose();
}

// Prints every glyph on screen and finds each one's own pattern where it was drawn.
TEST(CharsetRender, APrintedLineShowsEachGlyphsPattern)
{
    OpenGLWindow gl;
    ViewCamera view;
    ASSERT_TRUE(gl.OpenWindow("charset", kW, kH));
    RwEngineSetDeviceGetFunction(RwD3D8GetDevice);
    RwEngineOpenParams params{gl.window};
    ASSERT_TRUE(RwEngineInit(nullptr, 0) && RwEngineOpen(&params) && RwEngineStart());
    view.CreateCamera(kW, kH);
    RtCharset *charset = RtCharsetCreate(&kWhite, &kBlack);
    ASSERT_NE(charset, nullptr);

    // Split in two because 91 cells of 8 pixels need 728, more than the 640 of the screen. The
    // first line holds 46 glyphs and the second 45.
    std::string first, second;
    for (int c = 32; c < 78; ++c) first += (char)c;
    for (int c = 78; c <= 122; ++c) second += (char)c;
    view.DrawFrame(
        [&] {
            // A failed ASSERT in here returns from the lambda alone, so the test body still goes
            // on to read the screen.
            ASSERT_EQ(RtCharsetPrint(charset, first.c_str(), 16, 16), charset);
            ASSERT_EQ(RtCharsetPrint(charset, second.c_str(), 16, 48), charset);
        },
        RwRGBA{40, 40, 40, 255});

    // The whole back buffer at once, as 0x00RRGGBB.
    std::vector<DWORD> screen((size_t)kW * kH);
    IDirect3DSurface8 *back = nullptr;
    ASSERT_EQ(RwD3D8GetCurrentD3DDevice()->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
    D3DLOCKED_RECT lr{};
    ASSERT_EQ(back->LockRect(&lr, nullptr, D3DLOCK_READONLY), D3D_OK);
    // Rows are Pitch bytes apart, which may be more than 640 * 4, so each row is addressed through
    // it. The mask drops the top byte, which is not part of the colour.
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            screen[(size_t)y * kW + x] = *(const DWORD *)((const RwUInt8 *)lr.pBits + y * lr.Pitch + x * 4) & 0xFFFFFF;
    back->UnlockRect();
    // GetBackBuffer added a reference, which has to be given back before the device is closed.
    back->Release();

    RtCharsetDesc desc;
    RwInt32 side;
    const RwUInt8 *table = RtCharsetGetDesc(&desc, &side);
    // Direct3D puts pixel centres on whole coordinates, so the half-pixel
    // offset of the corners lands each cell one pixel right of and below its
    // position, with every texel sampled at its centre.
    auto cell = [&](int g) {
        // For 'A', glyph 33, this gives column 33 of the first line: left = 16 + 264 + 1 = 281 and
        // top = 17.
        const int column = g < 46 ? g : g - 46, top = (g < 46 ? 16 : 48) + 1, left = 16 + 8 * column + 1;
        // Rebuilds the glyph in the table's own form, with bit 0 as the leftmost pixel. The low
        // byte is 255 for ink, 0 for the cell background and 40 for the cleared grey, so 128
        // separates ink from both others.
        std::string rows(14, '\0');
        for (int y = 0; y < 14; ++y)
            for (int x = 0; x < 8; ++x)
                if ((screen[(size_t)(top + y) * kW + left + x] & 0xFF) > 128) rows[y] |= (char)(1 << x);
        return rows;
    };
    for (int g = 0; g < 91; ++g) {
        const std::string drawn = cell(g);
        EXPECT_EQ(drawn, std::string((const char *)table + 14 * g, 14)) << "glyph '" << (char)(32 + g) << "'";
        // Only its own pattern matches.
        for (int other = 0; other < 91; ++other) {
            if (other != g) {
                EXPECT_NE(drawn, std::string((const char *)table + 14 * other, 14));
            }
        }
    }
    // The black background of the cells covers the grey.
    EXPECT_EQ(screen[17 * kW + 17], 0x000000u);
    // Pixel (8, 8) lies left of and above the first cell, so it still shows the clear colour: 40
    // is 0x28.
    EXPECT_EQ(screen[8 * kW + 8], 0x282828u);

    // The set and the camera go while the engine still runs, and the window goes last because the
    // driver was opened on it.
    RtCharsetDestroy(charset);
    view.DestroyCamera();
    RwEngineStop();
    RwEngineClose();
    RwEngineTerm();
    RwEngineSetDeviceGetFunction(RwNullGetDevice);
    gl.CloseWindow();
}

}  // namespace
