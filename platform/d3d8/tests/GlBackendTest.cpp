// Renders through the OpenGL back end and reads the pixels back.
#include "GlFixture.h"

#include <thread>

namespace {

// The counts are asserted first because adapter 0 and its mode 0 are read right after. The
// capabilities describe a fixed-function device: hardware transform and lighting, no pixel
// shaders, and four texture stages, which is what callers use to choose their drawing path.
TEST_F(GlBackend, AdaptersAreTheDisplaysWithTheirModes) {
    ASSERT_GE(d3d->GetAdapterCount(), 1u);
    ASSERT_GE(d3d->GetAdapterModeCount(0), 1u);
    D3DDISPLAYMODE m;
    ASSERT_EQ(d3d->EnumAdapterModes(0, 0, &m), D3D_OK);
    EXPECT_GT(m.Width, 0u);
    D3DCAPS8 caps;
    ASSERT_EQ(d3d->GetDeviceCaps(0, D3DDEVTYPE_HAL, &caps), D3D_OK);
    EXPECT_TRUE(caps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT);
    EXPECT_EQ(caps.PixelShaderVersion, 0u);
    EXPECT_EQ(caps.MaxTextureBlendStages, 4u);
}

// A windowed device takes its back buffer size from the window, so the surface description must
// give the client area's W by H.
TEST_F(GlBackend, WindowedBackBufferFollowsTheClientArea) {
    IDirect3DSurface8* back = nullptr;
    ASSERT_EQ(device->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
    D3DSURFACE_DESC d;
    back->GetDesc(&d);
    EXPECT_EQ(d.Width, W);
    EXPECT_EQ(d.Height, H);
    // GetBackBuffer hands out a reference of its own, which has to be given back or the surface
    // would outlive the test.
    back->Release();
}

// Checks the three extents a clear can have: the whole target, a list of rectangles, and the
// viewport when no rectangle is given.
TEST_F(GlBackend, ClearFillsTheViewportAndRectangles) {
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF2040C0, 1.0f, 0), D3D_OK);
    expectNear(pixel(0, 0), 0xFF2040C0);
    expectNear(pixel(W - 1, H - 1), 0xFF2040C0);
    // Right and bottom are exclusive: {4, 2, 10, 6} covers x 4 to 9 and y 2 to 5. So (9, 5) is the
    // last pixel cleared, while (10, 5) and (4, 6) keep the first colour.
    RECT r{4, 2, 10, 6};
    ASSERT_EQ(device->Clear(1, &r, D3DCLEAR_TARGET, 0xFFFF0000, 1.0f, 0), D3D_OK);
    expectNear(pixel(4, 2), 0xFFFF0000);
    expectNear(pixel(9, 5), 0xFFFF0000);
    expectNear(pixel(10, 5), 0xFF2040C0);
    expectNear(pixel(4, 6), 0xFF2040C0);
    // Without rectangles a clear stops at the viewport. This one begins at x 20, so (20, 10) turns
    // green and its left neighbour (19, 10) does not.
    D3DVIEWPORT8 vp{20, 10, 8, 8, 0, 1};
    ASSERT_EQ(device->SetViewport(&vp), D3D_OK);
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF00FF00, 1.0f, 0), D3D_OK);
    expectNear(pixel(20, 10), 0xFF00FF00);
    expectNear(pixel(19, 10), 0xFF2040C0);
    EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
}

// Pins the rasteriser to the exact pixel. The quad from (8, 4) to (16, 12) must fill x 8 to 15 and
// y 4 to 11: left and top edges belong to it, right and bottom edges do not. A half-pixel error in
// the mapping to OpenGL would move one of these borders.
TEST_F(GlBackend, ScreenSpaceQuadsLandOnTheirPixels) {
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    // Selecting the second argument, here the diffuse colour, takes textures out of the result, so
    // the pixels show the vertex colour alone.
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
    device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    quad(8, 4, 16, 12, 0xFF00FF00);
    expectNear(pixel(8, 4), 0xFF00FF00);
    expectNear(pixel(15, 11), 0xFF00FF00);
    expectNear(pixel(16, 11), 0xFF000000);
    expectNear(pixel(8, 12), 0xFF000000);
    expectNear(pixel(7, 4), 0xFF000000);
}

// A texture of each layout drawn one texel per pixel comes back as its colours.
TEST_F(GlBackend, TextureFormatsUploadTheirPixelLayouts) {
    // The expected colours are in the order of the texels: top left, top right, bottom left,
    // bottom right.
    struct Case {
        D3DFORMAT format;
        std::vector<uint8_t> texels; // 2x2, rows top first
        DWORD expect[4];
    };
    const Case cases[] = {
        {D3DFMT_A8R8G8B8,
         {0x00, 0x00, 0xFF, 0xFF, 0x00, 0xFF, 0x00, 0xFF, 0xFF, 0x00, 0x00, 0xFF, 0x80, 0x80, 0x80, 0xFF},
         {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFF808080}},
        {D3DFMT_R5G6B5, {0x00, 0xF8, 0xE0, 0x07, 0x1F, 0x00, 0xFF, 0xFF}, {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF}},
        {D3DFMT_X1R5G5B5, {0x00, 0x7C, 0xE0, 0x03, 0x1F, 0x00, 0x00, 0x00}, {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFF000000}},
        {D3DFMT_A4R4G4B4, {0x00, 0xFF, 0xF0, 0xF0, 0x0F, 0xF0, 0xFF, 0xFF}, {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF}},
        {D3DFMT_L8, {0x00, 0x40, 0x80, 0xFF}, {0xFF000000, 0xFF404040, 0xFF808080, 0xFFFFFFFF}},
    };
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        IDirect3DTexture8* tex = nullptr;
        ASSERT_EQ(device->CreateTexture(2, 2, 1, 0, c.format, D3DPOOL_MANAGED, &tex), D3D_OK);
        D3DLOCKED_RECT lr;
        ASSERT_EQ(tex->LockRect(0, &lr, nullptr, 0), D3D_OK);
        // The texel size follows from the data, so one loop serves all the formats: 16 bytes make
        // rows of 8, 8 bytes rows of 4, and the 4 bytes of D3DFMT_L8 rows of 2.
        size_t row = c.texels.size() / 2;
        // Copies row by row because the pitch of a locked level may be larger than the bytes in a
        // row; one copy of the whole block would then misplace the second row.
        for (int y = 0; y < 2; ++y)
            std::memcpy(static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch, c.texels.data() + y * row, row);
        tex->UnlockRect(0);
        device->SetTexture(0, tex);
        // Two texels over two pixels each way, so each pixel shows one texel and a swapped row or
        // column is caught.
        quad(0, 0, 2, 2);
        // The texture is unbound before its last reference goes, so the next case starts with an
        // empty stage. The pixels are already drawn and can be read afterwards.
        device->SetTexture(0, nullptr);
        tex->Release();
        // The tolerance of 8 leaves room for the rounding when 4, 5 or 6 bits a channel are
        // widened to 8.
        expectNear(pixel(0, 0), c.expect[0], 8);
        expectNear(pixel(1, 0), c.expect[1], 8);
        expectNear(pixel(0, 1), c.expect[2], 8);
        expectNear(pixel(1, 1), c.expect[3], 8);
    }
}

// The two texels hold the palette indices 3 and 7, so their colours come only from the entries set
// under palette number 5, which is then made current.
TEST_F(GlBackend, PalettisedTexturesFollowTheCurrentPalette) {
    IDirect3DTexture8* tex = nullptr;
    ASSERT_EQ(device->CreateTexture(2, 1, 1, 0, D3DFMT_P8, D3DPOOL_MANAGED, &tex), D3D_OK);
    D3DLOCKED_RECT lr;
    tex->LockRect(0, &lr, nullptr, 0);
    static_cast<uint8_t*>(lr.pBits)[0] = 3;
    static_cast<uint8_t*>(lr.pBits)[1] = 7;
    tex->UnlockRect(0);
    // Entries are in the order red, green, blue, flags, unlike the blue-first bytes of a 32-bit
    // texel. Entry 3 is therefore red and entry 7 blue.
    PALETTEENTRY pal[256] = {};
    pal[3] = {0xFF, 0x00, 0x00, 0xFF};
    pal[7] = {0x00, 0x00, 0xFF, 0xFF};
    device->SetPaletteEntries(5, pal);
    device->SetCurrentTexturePalette(5);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device->SetTexture(0, tex);
    quad(0, 0, 2, 1);
    expectNear(pixel(0, 0), 0xFFFF0000);
    expectNear(pixel(1, 0), 0xFF0000FF);
    // New entries under the same number show at the next draw.
    pal[3] = {0x00, 0xFF, 0x00, 0xFF};
    // Neither the texture nor the palette number changes here, only the entries. A converted copy
    // of the texture kept under the number 5 alone would go on showing red.
    device->SetPaletteEntries(5, pal);
    quad(0, 0, 2, 1);
    expectNear(pixel(0, 0), 0xFF00FF00);
    device->SetTexture(0, nullptr);
    tex->Release();
}

// Sends one DXT1 block through the public interface, from the lock to the drawn pixel.
TEST_F(GlBackend, CompressedTexturesDecode) {
    IDirect3DTexture8* tex = nullptr;
    ASSERT_EQ(device->CreateTexture(4, 4, 1, 0, D3DFMT_DXT1, D3DPOOL_MANAGED, &tex), D3D_OK);
    D3DLOCKED_RECT lr;
    ASSERT_EQ(tex->LockRect(0, &lr, nullptr, 0), D3D_OK);
    // The pitch of a compressed level counts a row of blocks, not of texels: four texels across
    // are one DXT1 block, which takes 8 bytes.
    EXPECT_EQ(lr.Pitch, 8);
    // One block: colour 0 pure red (565), colour 1 black, every index 0.
    const uint8_t block[8] = {0x00, 0xF8, 0x00, 0x00, 0, 0, 0, 0};
    std::memcpy(lr.pBits, block, 8);
    tex->UnlockRect(0);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device->SetTexture(0, tex);
    quad(0, 0, 4, 4);
    // The corner opposite the origin, so the block must have filled the whole 4x4 square and not
    // just its first texel.
    expectNear(pixel(3, 3), 0xFFFF0000);
    device->SetTexture(0, nullptr);
    tex->Release();
}

// Row-vector matrices, a left-handed view looking down +z and depth 0..1.
TEST_F(GlBackend, TransformsFollowDirect3DConventions) {
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    // Depth testing has to be on, because the nearer quad is drawn first and only the depth buffer
    // can keep it in front.
    device->SetRenderState(D3DRS_ZENABLE, 1);
    struct V {
        float x, y, z;
        D3DCOLOR c;
    };
    // With row vectors a translation sits in the fourth row. Read the other way round, the 0.5
    // would end up in w instead of moving x.
    D3DMATRIX world{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0.5f, 0, 0, 1}}}; // moved right by 0.5
    D3DMATRIX view{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
    const float n = 1.0f, f = 10.0f;
    // Maps z 1 to depth 0 and z 10 to depth 1, with w taking the view-space z. At z 2 the depth is
    // (20/9 - 10/9) / 2, about 0.56; at z 5 it is (50/9 - 10/9) / 5, about 0.89.
    D3DMATRIX proj{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, f / (f - n), 1}, {0, 0, -n * f / (f - n), 0}}};
    device->SetTransform(D3DTS_WORLD, &world);
    device->SetTransform(D3DTS_VIEW, &view);
    device->SetTransform(D3DTS_PROJECTION, &proj);
    device->SetVertexShader(D3DFVF_XYZ | D3DFVF_DIFFUSE);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
    // A far blue quad, then a nearer red one over the right half only.
    V far[4] = {{-20, -20, 5, 0xFF0000FF}, {20, -20, 5, 0xFF0000FF}, {-20, 20, 5, 0xFF0000FF}, {20, 20, 5, 0xFF0000FF}};
    // The world matrix moves the left edge from -0.5 to 0, which projects to the middle of the
    // window. The right edge becomes 2.5 / 2 = 1.25, beyond the window's border.
    V nearq[4] = {{-0.5f, -2, 2, 0xFFFF0000}, {2, -2, 2, 0xFFFF0000}, {-0.5f, 2, 2, 0xFFFF0000}, {2, 2, 2, 0xFFFF0000}};
    device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, nearq, sizeof(V));
    // Covers the whole window but at the greater depth, so it may show only in the left half,
    // where the red quad wrote nothing.
    device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, far, sizeof(V));
    // The near quad spans x >= 0 in view space: the right half of the window.
    expectNear(pixel(W - 4, H / 2), 0xFFFF0000);
    expectNear(pixel(4, H / 2), 0xFF0000FF);
    // +y is up on the screen: a quad above the axis lands in the top rows.
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    // At z 5 the lower edge projects to 0.5 / 5 = 0.1, just above the middle, and the upper edge
    // to 5 / 5 = 1, the top of the window. An upside-down picture would swap the two pixels read
    // below.
    V top[4] = {{-2, 0.5f, 5, 0xFF00FF00}, {2, 0.5f, 5, 0xFF00FF00}, {-2, 5, 5, 0xFF00FF00}, {2, 5, 5, 0xFF00FF00}};
    device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, top, sizeof(V));
    expectNear(pixel(W / 2, 2), 0xFF00FF00);
    expectNear(pixel(W / 2, H - 2), 0xFF000000);
}

// Each draw takes the transforms, viewport and vertex kind in force, however
// little changed since the draw before.
TEST_F(GlBackend, EachDrawTakesTheTransformsAndViewportInForce) {
    struct V {
        float x, y, z;
        D3DCOLOR c;
    };
    // Builds a scale with a translation in the fourth row, which is all the cases need; with w
    // left at 1 there is no perspective.
    auto matrix = [](float sx, float sy, float x, float y) {
        return D3DMATRIX{{{sx, 0, 0, 0}, {0, sy, 0, 0}, {0, 0, 1, 0}, {x, y, 0, 1}}};
    };
    const D3DVIEWPORT8 whole{0, 0, W, H, 0, 1}, leftHalf{0, 0, W / 2, H, 0, 1};
    // Each case after the first changes one thing, or puts one back while changing another: world,
    // view, projection, viewport. The expected centres fit a window of 64 by 48. For world x 0.5,
    // (0.5 + 1) / 2 * 64 = 48; halved by the projection, (0.25 + 1) / 2 * 64 = 40; in the left
    // half's 32 pixels, 24.
    struct Case {
        D3DMATRIX world, view, projection;
        D3DVIEWPORT8 viewport;
        UINT x, y; // where the square's centre lands
    } cases[] = {
        {matrix(1, 1, -0.5f, 0), matrix(1, 1, 0, 0), matrix(1, 1, 0, 0), whole, 16, 24},
        {matrix(1, 1, 0.5f, 0), matrix(1, 1, 0, 0), matrix(1, 1, 0, 0), whole, 48, 24},
        {matrix(1, 1, 0.5f, 0), matrix(1, 1, 0, 0.5f), matrix(1, 1, 0, 0), whole, 48, 12},
        {matrix(1, 1, 0.5f, 0), matrix(1, 1, 0, 0), matrix(0.5f, 0.5f, 0, 0), whole, 40, 24},
        {matrix(1, 1, 0.5f, 0), matrix(1, 1, 0, 0), matrix(1, 1, 0, 0), leftHalf, 24, 24},
        {matrix(1, 1, 0.5f, 0), matrix(1, 1, 0, 0), matrix(1, 1, 0, 0), whole, 48, 24},
    };
    // A small square, 0.1 to each side of the origin, or about three pixels in the whole viewport.
    // It covers its expected centre but none of the places the other cases use.
    const V square[4] = {{-0.1f, -0.1f, 0.5f, 0xFFFFFFFF},
                         {0.1f, -0.1f, 0.5f, 0xFFFFFFFF},
                         {-0.1f, 0.1f, 0.5f, 0xFFFFFFFF},
                         {0.1f, 0.1f, 0.5f, 0xFFFFFFFF}};
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
    UINT lastX = 0, lastY = 0;
    for (const Case& c : cases) {
        // The whole viewport comes back before the clear, since a clear without rectangles stops
        // at the viewport and would leave the right half uncleared after the left-half case.
        device->SetViewport(&whole);
        device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
        // A screen-space draw between two others loads matrices of its own.
        quad(0, 0, 2, 2, 0xFF000000);
        device->SetTransform(D3DTS_WORLD, &c.world);
        device->SetTransform(D3DTS_VIEW, &c.view);
        device->SetTransform(D3DTS_PROJECTION, &c.projection);
        device->SetViewport(&c.viewport);
        device->SetVertexShader(D3DFVF_XYZ | D3DFVF_DIFFUSE);
        // Drawn twice with nothing changed between, so the second draw takes the path where all
        // the state is already in place; it must land on the same pixels.
        ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, square, sizeof(V)), D3D_OK);
        device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, square, sizeof(V));
        SCOPED_TRACE(testing::Message() << "square expected at " << c.x << ", " << c.y);
        expectNear(pixel(c.x, c.y), 0xFFFFFFFF);
        // The place of the previous case must be black again, which shows that neither of the two
        // draws used the old matrices. The first case has no predecessor, and lastX is still 0
        // then.
        if (lastX && (lastX != c.x || lastY != c.y)) expectNear(pixel(lastX, lastY), 0xFF000000);
        lastX = c.x, lastY = c.y;
    }
    device->SetViewport(&whole);
}

// A texture transform of two coordinates, its translation in the third row,
// moves them and divides them by nothing; a stage whose transform goes off or
// on between draws follows.
TEST_F(GlBackend, TextureTransformsMoveTwoCoordinatesWithoutDividingThem) {
    const D3DMATRIX identity{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
    // With all three matrices at identity, positions from -1 to 1 fill the window and only the
    // texture transform matters.
    for (D3DTRANSFORMSTATETYPE t : {D3DTS_WORLD, D3DTS_VIEW, D3DTS_PROJECTION}) device->SetTransform(t, &identity);
    IDirect3DTexture8* tex = nullptr;
    ASSERT_EQ(device->CreateTexture(2, 1, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &tex), D3D_OK);
    D3DLOCKED_RECT lr;
    tex->LockRect(0, &lr, nullptr, 0);
    const DWORD texels[2] = {0xFFFF0000, 0xFF00FF00};
    std::memcpy(lr.pBits, texels, sizeof texels);
    tex->UnlockRect(0);
    device->SetTexture(0, tex);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    // Point sampling keeps the two texels apart; with linear filtering a slightly wrong coordinate
    // would give a mixed colour.
    device->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_POINT);
    device->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_POINT);
    // Two coordinates enter the matrix as (u, v, 1), so the third row is the translation. It turns
    // u 0.25 into 0.75.
    const D3DMATRIX shift{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0.5f, 0, 1, 0}, {0, 0, 0, 1}}};
    device->SetTransform(D3DTS_TEXTURE0, &shift);
    // All four vertices carry the same coordinates, so the whole square shows one texel: u 0.25 is
    // the middle of the red one, u 0.75 the middle of the green one.
    struct T {
        float x, y, z;
        float u, v;
    } v[4] = {{-1, -1, 0.5f, 0.25f, 0.5f}, {1, -1, 0.5f, 0.25f, 0.5f}, {-1, 1, 0.5f, 0.25f, 0.5f}, {1, 1, 0.5f, 0.25f, 0.5f}};
    device->SetVertexShader(D3DFVF_XYZ | D3DFVF_TEX1);
    // Off, on and off again with the matrix left in place: the flags alone must decide whether it
    // applies, and the last pass shows that it does not linger.
    for (DWORD flags : {DWORD(D3DTTFF_DISABLE), DWORD(D3DTTFF_COUNT2), DWORD(D3DTTFF_DISABLE)}) {
        device->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, flags);
        device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(T));
        expectNear(pixel(W / 2, H / 2), flags == D3DTTFF_DISABLE ? 0xFFFF0000 : 0xFF00FF00);
    }
    // The stage goes back to its untransformed state and lets go of the texture before the last
    // reference is released.
    device->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
    device->SetTexture(0, nullptr);
    tex->Release();
}

// OpenGL counts framebuffer rows from the bottom and Direct3D from the top. The target is
// therefore checked in both ways it can be read, by a lock and as a texture, since one flip too
// many or too few could hide in either.
TEST_F(GlBackend, RenderTargetTexturesKeepTopRowsFirst) {
    IDirect3DTexture8* target = nullptr;
    ASSERT_EQ(device->CreateTexture(16, 16, 1, D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT, &target),
              D3D_OK);
    IDirect3DSurface8 *surface = nullptr, *back = nullptr, *depth = nullptr;
    target->GetSurfaceLevel(0, &surface);
    // The current target and depth buffer are fetched with a reference each, so that they can be
    // put back later and stay alive while the texture is the target.
    device->GetRenderTarget(&back);
    device->GetDepthStencilSurface(&depth);
    ASSERT_EQ(device->SetRenderTarget(surface, nullptr), D3D_OK);
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    // Yellow fills rows 0 to 3, the quad below puts cyan in the opposite corner, and the middle
    // stays black. Three different places make a vertical flip visible.
    RECT topRows{0, 0, 16, 4};
    device->Clear(1, &topRows, D3DCLEAR_TARGET, 0xFFFFFF00, 1.0f, 0);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
    quad(12, 12, 16, 16, 0xFF00FFFF);
    D3DLOCKED_RECT lr;
    ASSERT_EQ(target->LockRect(0, &lr, nullptr, D3DLOCK_READONLY), D3D_OK);
    // Steps by the pitch for rows and by 4 bytes for the pixels of X8R8G8B8. It reads through lr,
    // so it may be called only until the level is unlocked.
    auto at = [&](int x, int y) {
        DWORD p;
        std::memcpy(&p, static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch + x * 4, 4);
        return p;
    };
    expectNear(at(0, 0), 0xFFFFFF00);
    expectNear(at(0, 8), 0xFF000000);
    expectNear(at(15, 15), 0xFF00FFFF);
    target->UnlockRect(0);
    // Drawn as a texture on the back buffer, the top rows come out on top.
    ASSERT_EQ(device->SetRenderTarget(back, depth), D3D_OK);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device->SetTexture(0, target);
    // Sixteen texels over sixteen pixels: row 1 must show the yellow band and row 8 the black
    // below it.
    quad(0, 0, 16, 16);
    expectNear(pixel(1, 1), 0xFFFFFF00);
    expectNear(pixel(1, 8), 0xFF000000);
    device->SetTexture(0, nullptr);
    // The surfaces from GetSurfaceLevel, GetRenderTarget and GetDepthStencilSurface each hold a
    // reference of their own, besides the texture's.
    surface->Release();
    back->Release();
    depth->Release();
    target->Release();
}

// Copies an 8x8 block from the back buffer and checks both that it arrived and that the rest of
// the texture stayed untouched.
TEST_F(GlBackend, CopyRectsMovesBackBufferPixelsIntoTextures) {
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    RECT r{16, 16, 24, 24};
    device->Clear(1, &r, D3DCLEAR_TARGET, 0xFFFF00FF, 1.0f, 0);
    IDirect3DTexture8* tex = nullptr;
    D3DDISPLAYMODE desktop;
    // CopyRects does not convert between formats, so the texture takes the display's format, which
    // the windowed back buffer is to share.
    d3d->GetAdapterDisplayMode(0, &desktop);
    ASSERT_EQ(device->CreateTexture(32, 32, 1, 0, desktop.Format, D3DPOOL_MANAGED, &tex), D3D_OK);
    IDirect3DSurface8 *back = nullptr, *level = nullptr;
    device->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back);
    tex->GetSurfaceLevel(0, &level);
    // Gives the top left corner of the copy in the destination. The source's x and y 16 to 23 land
    // on the same coordinates, so (20, 20) is inside the block and (8, 8) is outside.
    POINT at{16, 16};
    ASSERT_EQ(device->CopyRects(back, &r, 1, level, &at), D3D_OK);
    D3DLOCKED_RECT lr;
    tex->LockRect(0, &lr, nullptr, D3DLOCK_READONLY);
    DWORD p;
    std::memcpy(&p, static_cast<uint8_t*>(lr.pBits) + 20 * lr.Pitch + 20 * 4, 4);
    expectNear(p, 0xFFFF00FF);
    std::memcpy(&p, static_cast<uint8_t*>(lr.pBits) + 8 * lr.Pitch + 8 * 4, 4);
    // Only the colour bits are compared, since the top byte may be an unused channel with no
    // defined content.
    EXPECT_EQ(p & 0xFFFFFF, 0u);
    tex->UnlockRect(0);
    level->Release();
    back->Release();
    tex->Release();
}

// A lock and unlock on another thread are uploaded at the next draw here.
TEST_F(GlBackend, TexturesWrittenOnAnotherThreadUploadOnNextUse) {
    IDirect3DTexture8* tex = nullptr;
    ASSERT_EQ(device->CreateTexture(1, 1, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &tex), D3D_OK);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device->SetTexture(0, tex);
    // Draws once before the write, so the texture has already been uploaded when the other thread
    // changes it. Without this the later draw would be a first upload and prove nothing.
    quad(0, 0, 1, 1);
    std::thread writer([tex] {
        D3DLOCKED_RECT lr;
        // A failed ASSERT_EQ returns from the lambda only; the test itself goes on to the join.
        ASSERT_EQ(tex->LockRect(0, &lr, nullptr, 0), D3D_OK);
        const uint8_t bgra[4] = {0x00, 0x80, 0xFF, 0xFF};
        std::memcpy(lr.pBits, bgra, 4);
        tex->UnlockRect(0);
    });
    // The join orders the write before the draw, so the thread that owns the device does all the
    // drawing and never meets a half-written texture.
    writer.join();
    quad(0, 0, 1, 1);
    expectNear(pixel(0, 0), 0xFFFF8000);
    device->SetTexture(0, nullptr);
    tex->Release();
}

// A surface facing the light squarely must show the light's diffuse colour times the material's,
// with no other term added.
TEST_F(GlBackend, LightingUsesWorldSpaceLightsAndTheMaterial) {
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    D3DMATRIX id{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
    D3DMATRIX proj{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1.0f / 9, 1}, {0, 0, -1.0f / 9, 0}}};
    device->SetTransform(D3DTS_WORLD, &id);
    device->SetTransform(D3DTS_VIEW, &id);
    device->SetTransform(D3DTS_PROJECTION, &proj);
    device->SetRenderState(D3DRS_LIGHTING, 1);
    // Ambient light is 0 and the material is zeroed but for its diffuse part, so the directional
    // light is the only source of colour.
    device->SetRenderState(D3DRS_AMBIENT, 0);
    D3DMATERIAL8 mat{};
    mat.Diffuse = {1, 1, 1, 1};
    device->SetMaterial(&mat);
    D3DLIGHT8 light{};
    light.Type = D3DLIGHT_DIRECTIONAL;
    light.Diffuse = {0.5f, 0.25f, 1.0f, 1};
    light.Direction = {0, 0, 1}; // shining away from the viewer, onto faces that look back at it
    device->SetLight(0, &light);
    device->LightEnable(0, TRUE);
    struct V {
        float x, y, z, nx, ny, nz;
    };
    // The normals point along -z, against the light's direction of +z, so the cosine is 1 and the
    // diffuse colour arrives whole: 0.5, 0.25 and 1.0 become 0x80, 0x40 and 0xFF.
    V q[4] = {{-2, -2, 5, 0, 0, -1}, {2, -2, 5, 0, 0, -1}, {-2, 2, 5, 0, 0, -1}, {2, 2, 5, 0, 0, -1}};
    device->SetVertexShader(D3DFVF_XYZ | D3DFVF_NORMAL);
    // The lit colour reaches the first stage as the diffuse argument, so selecting it shows the
    // lighting result unchanged.
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
    device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, q, sizeof(V));
    expectNear(pixel(W / 2, H / 2), 0xFF8040FF);
}

// Shows that the base vertex is added to the indices and that the sum, not the raw index, is what
// must stay within the buffer.
TEST_F(GlBackend, IndexedDrawsReadBuffersFromTheBaseVertex) {
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    struct V {
        float x, y, z, rhw;
        D3DCOLOR c;
    };
    IDirect3DVertexBuffer8* vb = nullptr;
    IDirect3DIndexBuffer8* ib = nullptr;
    ASSERT_EQ(device->CreateVertexBuffer(8 * sizeof(V), D3DUSAGE_WRITEONLY, D3DFVF_XYZRHW | D3DFVF_DIFFUSE,
                                         D3DPOOL_DEFAULT, &vb),
              D3D_OK);
    ASSERT_EQ(device->CreateIndexBuffer(6 * 2, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_DEFAULT, &ib), D3D_OK);
    BYTE* data = nullptr;
    // A size of 0 locks the whole buffer.
    ASSERT_EQ(vb->Lock(0, 0, &data, 0), D3D_OK);
    V* v = reinterpret_cast<V*>(data);
    // Four unused vertices, then a quad at (20, 10)-(30, 20) in yellow.
    for (int i = 0; i < 4; ++i) v[i] = V{0, 0, 0.5f, 1, 0xFFFF0000};
    v[4] = V{20, 10, 0.5f, 1, 0xFFFFFF00};
    v[5] = V{30, 10, 0.5f, 1, 0xFFFFFF00};
    v[6] = V{20, 20, 0.5f, 1, 0xFFFFFF00};
    v[7] = V{30, 20, 0.5f, 1, 0xFFFFFF00};
    vb->Unlock();
    ASSERT_EQ(ib->Lock(0, 0, &data, 0), D3D_OK);
    // Two triangles with the same winding that share the edge from vertex 1 to 2. With base vertex
    // 4, the indices 0 to 3 name the vertices 4 to 7.
    const uint16_t idx[6] = {0, 1, 2, 2, 1, 3};
    std::memcpy(data, idx, sizeof idx);
    ib->Unlock();
    device->SetVertexShader(D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
    device->SetStreamSource(0, vb, sizeof(V));
    device->SetIndices(ib, 4);
    // The arguments are the lowest index, the range of 4 vertices, the first index and 2
    // triangles, which use all six indices. Without the base the draw would take the red vertices,
    // which lie on one point and cover nothing.
    ASSERT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 4, 0, 2), D3D_OK);
    expectNear(pixel(25, 15), 0xFFFFFF00);
    expectNear(pixel(5, 5), 0xFF000000);
    // An index naming a vertex past the buffer is refused, not read.
    device->SetIndices(ib, 6);
    // From base 6 the index 2 already means vertex 8, one past the last of the 8 in the buffer.
    EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 4, 0, 2), D3DERR_INVALIDCALL);
    // The device lets go of both buffers before the test releases them, so no later draw finds
    // them bound.
    device->SetStreamSource(0, nullptr, 0);
    device->SetIndices(nullptr, 0);
    vb->Release();
    ib->Release();
}

// Covers the two uses of alpha in turn: first as a weight for blending, then as a test that drops
// the fragment.
TEST_F(GlBackend, AlphaBlendAndAlphaTestFollowTheirStates) {
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0000FF, 1.0f, 0);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG2);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    quad(0, 0, 8, 8, 0x80FF0000); // half red over blue
    // Alpha 0x80 is 128 / 255, so red keeps 128, or 0x80, and blue keeps 255 - 128 = 127, or 0x7F.
    expectNear(pixel(4, 4), 0xFF80007F, 4);
    device->SetRenderState(D3DRS_ALPHATESTENABLE, 1);
    device->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATER);
    // With the comparison at greater than 0, a fragment of alpha 0 fails and any other passes.
    device->SetRenderState(D3DRS_ALPHAREF, 0);
    quad(10, 0, 18, 8, 0x00FF0000); // fully transparent: not drawn at all
    expectNear(pixel(14, 4), 0xFF0000FF);
}

// Blending by source alpha and the alpha test are left out where every pixel's
// alpha is 1: what is drawn must not change, and any alpha below 1 (from a
// texel, a vertex, the texture factor or a texture rewritten since) blends.
// The alpha test's dropped fragments leave no depth and no stencil behind,
// and blended ones of alpha 0 leave the picture as it was.
TEST_F(GlBackend, FragmentsTheAlphaTestDropsLeaveNoTrace) {
    // Draws an 8x8 square at a chosen depth, with its colour and alpha taken from the vertices.
    // The depth matters here, so the fixture's quad will not do.
    auto at = [&](float z, D3DCOLOR colour) {
        ScreenVertex v[4] = {{0, 0, z, 1, colour, 0, 0}, {8, 0, z, 1, colour, 1, 0},
                             {0, 8, z, 1, colour, 0, 1}, {8, 8, z, 1, colour, 1, 1}};
        device->SetVertexShader(ScreenFvf);
        ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(ScreenVertex)), D3D_OK);
    };
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG2);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    device->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATER);
    device->SetRenderState(D3DRS_ALPHAREF, 0);
    device->SetRenderState(D3DRS_ZENABLE, 1);
    device->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
    // The stencil works as a trace: a fragment passes only where the value is 0 and then raises it
    // to 1, so a transparent square that counted would shut out the one drawn after it.
    device->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_EQUAL);
    device->SetRenderState(D3DRS_STENCILREF, 0);
    device->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_INCR);
    struct Case {
        DWORD zWrite, stencil;
    };
    // The first case leaves neither depth nor stencil behind and serves as the baseline; the
    // others turn on one kind of trace each, so a failure names its cause.
    for (const Case c : {Case{0, 0}, Case{1, 0}, Case{0, 1}}) {
        SCOPED_TRACE(testing::Message() << "z write " << c.zWrite << " stencil " << c.stencil);
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0xFF3C7A19, 1.0f, 0);
        device->SetRenderState(D3DRS_ZWRITEENABLE, c.zWrite);
        device->SetRenderState(D3DRS_STENCILENABLE, c.stencil);
        device->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
        device->SetRenderState(D3DRS_ALPHATESTENABLE, 1);
        // If this square wrote its depth of 0.2, the opaque one at 0.5 would fail the
        // less-or-equal test and the green would be missing.
        at(0.2f, 0x00FF0000); // transparent, in front
        // A tolerance of 0: the background must be the very value of the clear, not one that went
        // through a blend and was rounded.
        expectNear(pixel(4, 4), 0xFF3C7A19, 0);
        // Behind it, opaque: only drawn where nothing was left in the way.
        device->SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
        device->SetRenderState(D3DRS_ALPHATESTENABLE, 0);
        at(0.5f, 0xFF00FF00);
        expectNear(pixel(4, 4), 0xFF00FF00, 0);
    }
    // Depth and stencil tests are turned off again after the last case.
    device->SetRenderState(D3DRS_STENCILENABLE, 0);
    device->SetRenderState(D3DRS_ZENABLE, 0);
}

// Varies the place a translucent alpha can come from. The colour is always the texture's red, so
// the result tells only which alpha reached the blend: red alone for 1, a mix with the blue
// background for 0x80.
TEST_F(GlBackend, SourceAlphaBlendsWhereverAnyAlphaIsBelowOne) {
    struct Case {
        const char* name;
        BYTE texelAlpha;     // of the second texel; the first is opaque
        D3DCOLOR diffuse;
        DWORD alphaArg;      // the stage's alpha: this argument alone
        DWORD factor;        // the texture factor
        DWORD expect;        // red at 0x80 over blue, or red alone
    };
    const DWORD blended = 0xFF80007F, opaque = 0xFFFF0000;
    const Case cases[] = {
        {"opaque texels", 0xFF, 0xFFFFFFFF, D3DTA_TEXTURE, 0xFFFFFFFF, opaque},
        {"a translucent texel", 0x80, 0xFFFFFFFF, D3DTA_TEXTURE, 0xFFFFFFFF, blended},
        {"translucent vertices", 0xFF, 0x80FFFFFF, D3DTA_DIFFUSE, 0xFFFFFFFF, blended},
        {"texture alpha not used", 0x00, 0xFFFFFFFF, D3DTA_DIFFUSE, 0xFFFFFFFF, opaque},
        {"translucent factor", 0xFF, 0xFFFFFFFF, D3DTA_TFACTOR, 0x80FFFFFF, blended},
    };
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    device->SetRenderState(D3DRS_ALPHATESTENABLE, 1);
    device->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATER);
    device->SetRenderState(D3DRS_ALPHAREF, 0);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_POINT);
    device->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_POINT);
    IDirect3DTexture8* tex = nullptr;
    ASSERT_EQ(device->CreateTexture(2, 1, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &tex), D3D_OK);
    device->SetTexture(0, tex);
    // Rewrites the same texture for each case, both texels red and only the second one's alpha
    // chosen. Anything remembered about the texture being opaque has to be worked out anew after
    // each unlock.
    auto texels = [&](BYTE alpha) {
        D3DLOCKED_RECT lr;
        ASSERT_EQ(tex->LockRect(0, &lr, nullptr, 0), D3D_OK);
        const uint8_t bgra[8] = {0, 0, 0xFF, 0xFF, 0, 0, 0xFF, alpha};
        std::memcpy(lr.pBits, bgra, sizeof bgra);
        tex->UnlockRect(0);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        texels(c.texelAlpha);
        device->SetTextureStageState(0, D3DTSS_ALPHAARG1, c.alphaArg);
        // The factor is set in every case but counts only where the stage's alpha argument names
        // it.
        device->SetRenderState(D3DRS_TEXTUREFACTOR, c.factor);
        device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0000FF, 1.0f, 0);
        quad(0, 0, 8, 8, c.diffuse);
        // The texel at a quarter of the width is the first, at three quarters the second.
        const bool texelAlphaShows = c.alphaArg == D3DTA_TEXTURE;
        expectNear(pixel(1, 4), texelAlphaShows ? opaque : c.expect, 4);
        expectNear(pixel(6, 4), c.expect, 4);
    }
    // A texture drawn opaque, then rewritten translucent, blends.
    texels(0xFF);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    // This draw meets the texture while it is opaque, so the rewrite to 0x80 that follows must
    // overturn what was found here.
    quad(0, 0, 8, 8);
    texels(0x80);
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0000FF, 1.0f, 0);
    quad(0, 0, 8, 8);
    expectNear(pixel(6, 4), blended, 4);
    device->SetTexture(0, nullptr);
    tex->Release();
}

// Only a source-alpha blend is left out for opaque pixels: blends that read
// the destination whatever the alpha (adding glows, multiplying shadows) apply
// to opaque pixels as to any others, with the alpha test on as well.
TEST_F(GlBackend, BlendsThatDoNotWeighBySourceAlphaApplyToOpaquePixels) {
    struct Case {
        const char* name;
        DWORD source, dest;
        DWORD expect; // the quad's 0xFF806040 over 0xFF204080
    };
    // Adding gives 0x80 + 0x20 = 0xA0, 0x60 + 0x40 = 0xA0 and 0x40 + 0x80 = 0xC0. Multiplying
    // gives 0x20 * 0x80 / 0xFF, about 0x10, and likewise 0x18 and 0x20. The third case has the
    // usual source factor but adds the whole destination, so the source factor alone cannot decide
    // that a blend may be left out.
    const Case cases[] = {
        {"adding", D3DBLEND_ONE, D3DBLEND_ONE, 0xFFA0A0C0},
        {"multiplying", D3DBLEND_ZERO, D3DBLEND_SRCCOLOR, 0xFF101820},
        {"adding by source alpha", D3DBLEND_SRCALPHA, D3DBLEND_ONE, 0xFFA0A0C0},
    };
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG2);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
    device->SetRenderState(D3DRS_ALPHATESTENABLE, 1);
    device->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATER);
    device->SetRenderState(D3DRS_ALPHAREF, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        device->SetRenderState(D3DRS_SRCBLEND, c.source);
        device->SetRenderState(D3DRS_DESTBLEND, c.dest);
        device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF204080, 1.0f, 0);
        quad(0, 0, 8, 8, 0xFF806040);
        expectNear(pixel(4, 4), c.expect, 4);
    }
}

// A first stage that hands the diffuse colour on unchanged, and a second that
// modulates it with the texture: the second stage still applies.
TEST_F(GlBackend, AStagePassingItsInputOnKeepsTheNextStage) {
    IDirect3DTexture8* tex = nullptr;
    ASSERT_EQ(device->CreateTexture(1, 1, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &tex), D3D_OK);
    D3DLOCKED_RECT lr;
    tex->LockRect(0, &lr, nullptr, 0);
    const uint8_t bgra[4] = {0xFF, 0x80, 0x40, 0x00}; // r 0x40, g 0x80, b 0xFF
    std::memcpy(lr.pBits, bgra, 4);
    tex->UnlockRect(0);
    device->SetTexture(1, tex);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
    device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    // Only the alpha operation is disabled. The stage's colour operation still runs, and so the
    // chain goes on to the second stage.
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_MODULATE);
    device->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(1, D3DTSS_COLORARG2, D3DTA_CURRENT);
    // The screen vertices carry one set of coordinates, while stage 1 would read set 1 by default;
    // this points it at set 0.
    device->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, 0);
    quad(0, 0, 4, 4, 0xFF808080);
    // Half of the texel's colour: 0x40, 0x80 and 0xFF times 0x80 / 0xFF give about 0x20, 0x40 and
    // 0x80. If the second stage were dropped, the grey 0x808080 would come out.
    expectNear(pixel(2, 2), 0xFF204080, 3);
    device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    device->SetTexture(1, nullptr);
    tex->Release();
}

// Modulates in the first stage, then adds a second stage that reads no texture at all, so the
// chain must not depend on one being bound there.
TEST_F(GlBackend, TextureStagesModulateWithTheDiffuseColour) {
    IDirect3DTexture8* tex = nullptr;
    ASSERT_EQ(device->CreateTexture(1, 1, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &tex), D3D_OK);
    D3DLOCKED_RECT lr;
    tex->LockRect(0, &lr, nullptr, 0);
    const uint8_t bgra[4] = {0xFF, 0x80, 0x40, 0x00}; // r 0x40, g 0x80, b 0xFF
    std::memcpy(lr.pBits, bgra, 4);
    tex->UnlockRect(0);
    device->SetTexture(0, tex);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    quad(0, 0, 4, 4, 0xFF808080);
    expectNear(pixel(2, 2), 0xFF204080, 3);
    // A second stage adding the texture factor.
    device->SetRenderState(D3DRS_TEXTUREFACTOR, 0xFF100000);
    device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_ADD);
    device->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_CURRENT);
    device->SetTextureStageState(1, D3DTSS_COLORARG2, D3DTA_TFACTOR);
    quad(0, 0, 4, 4, 0xFF808080);
    // The factor's red 0x10 is added to the 0x20 from the first stage, which makes 0x30; green and
    // blue gain nothing.
    expectNear(pixel(2, 2), 0xFF304080, 3);
    device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    device->SetTexture(0, nullptr);
    tex->Release();
}

// A stage without a texture reads white, in its alpha as in its colour, with
// the texture factor in the same stage or not. The quads' diffuse alpha is 0
// and they blend by source alpha over black: a wrong alpha shows as black.
TEST_F(GlBackend, StagesWithoutATextureReadWhite) {
    struct Case {
        const char* name;
        DWORD op, arg1, arg2;
        D3DCOLOR diffuse, want;
    };
    // With white for the texture, modulating returns the other argument, the complement adds 0,
    // and blending by its alpha of 1 returns the first argument. Subtracting gives 0xFF - 0x40 =
    // 0xBF, 0xFF - 0x60 = 0x9F and 0xFF - 0x80 = 0x7F.
    const Case cases[] = {
        {"modulated with the diffuse", D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE, 0x00806040, 0xFF806040},
        {"modulated with the factor", D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_TFACTOR, 0x00806040, 0xFF204060},
        {"its complement added", D3DTOP_ADD, D3DTA_TEXTURE | D3DTA_COMPLEMENT, D3DTA_DIFFUSE, 0x00806040, 0xFF806040},
        {"blending by its alpha", D3DTOP_BLENDTEXTUREALPHA, D3DTA_DIFFUSE, D3DTA_TFACTOR, 0x00806040, 0xFF806040},
        {"the diffuse taken from it", D3DTOP_SUBTRACT, D3DTA_TEXTURE, D3DTA_DIFFUSE, 0x00406080, 0xFFBF9F7F},
    };
    device->SetRenderState(D3DRS_TEXTUREFACTOR, 0x00204060);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    // The stage's alpha comes from the absent texture alone, so it must be 1 for the source-alpha
    // blend to show the colour in full.
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
        device->SetTextureStageState(0, D3DTSS_COLOROP, c.op);
        device->SetTextureStageState(0, D3DTSS_COLORARG1, c.arg1);
        device->SetTextureStageState(0, D3DTSS_COLORARG2, c.arg2);
        quad(0, 0, 4, 4, c.diffuse);
        expectNear(pixel(2, 2), c.want, 0);
    }
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
}

// Each draw takes only the arrays its vertex format has: between coloured
// vertices, vertices without a colour are white.
TEST_F(GlBackend, DrawsWithoutAnElementTakeItsDefault) {
    struct PlainVertex {
        float x, y, z, rhw;
    };
    // Sends positions only. The vertex format is set just before the draw because quad sets a
    // format of its own.
    auto plainQuad = [&](float x0, float x1) {
        const PlainVertex v[4] = {{x0, 0, 0.5f, 1}, {x1, 0, 0.5f, 1}, {x0, 4, 0.5f, 1}, {x1, 4, 0.5f, 1}};
        device->SetVertexShader(D3DFVF_XYZRHW);
        ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(PlainVertex)), D3D_OK);
    };
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    // The three quads lie side by side. The middle one has no colour and must come out white,
    // neither in the colour left by the first nor as a read of its missing array; the third shows
    // that coloured vertices work again afterwards.
    quad(0, 0, 4, 4, 0xFF204080);
    plainQuad(4, 8);
    quad(8, 0, 12, 4, 0xFF408020);
    expectNear(pixel(2, 2), 0xFF204080);
    expectNear(pixel(6, 2), 0xFFFFFFFF);
    expectNear(pixel(10, 2), 0xFF408020);
}

// Textures of one colour throughout draw from a stand-in of one pixel; what
// the full texture would show still shows: another colour in a smaller level,
// the border colour, pixels written later.
TEST_F(GlBackend, TexturesOfOneColourShowWhatTheirLevelsAndBordersHold) {
    // Fills a whole level with one colour, row by row along the pitch. It assumes 4 bytes a texel,
    // which holds for the A8R8G8B8 texture used below.
    auto fill = [](IDirect3DTexture8* tex, UINT level, DWORD colour) {
        D3DSURFACE_DESC desc;
        tex->GetLevelDesc(level, &desc);
        D3DLOCKED_RECT lr;
        ASSERT_EQ(tex->LockRect(level, &lr, nullptr, 0), D3D_OK);
        for (UINT y = 0; y < desc.Height; ++y)
            for (UINT x = 0; x < desc.Width; ++x)
                std::memcpy(static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch + x * 4, &colour, 4);
        tex->UnlockRect(level);
    };
    // A square of 16 pixels taking the texture's coordinates 0..reach.
    auto draw = [&](IDirect3DTexture8* tex, float size, float reach) {
        device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
        ScreenVertex v[4] = {{0, 0, 0.5f, 1, 0xFFFFFFFF, 0, 0},
                             {size, 0, 0.5f, 1, 0xFFFFFFFF, reach, 0},
                             {0, size, 0.5f, 1, 0xFFFFFFFF, 0, reach},
                             {size, size, 0.5f, 1, 0xFFFFFFFF, reach, reach}};
        device->SetTexture(0, tex);
        device->SetVertexShader(ScreenFvf);
        ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(ScreenVertex)), D3D_OK);
        device->SetTexture(0, nullptr);
    };
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    // Each filter has a fresh texture, so what one pass learned about its contents does not carry
    // over to the other.
    for (DWORD filter : {D3DTEXF_POINT, D3DTEXF_LINEAR}) {
        SCOPED_TRACE(filter);
        device->SetTextureStageState(0, D3DTSS_MINFILTER, filter);
        device->SetTextureStageState(0, D3DTSS_MAGFILTER, filter);
        device->SetTextureStageState(0, D3DTSS_MIPFILTER, filter);
        IDirect3DTexture8* tex = nullptr;
        // A level count of 0 asks for the full chain: 32, 16, 8, 4, 2 and 1, six levels in all.
        ASSERT_EQ(device->CreateTexture(32, 32, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &tex), D3D_OK);
        for (UINT level = 0; level < tex->GetLevelCount(); ++level) fill(tex, level, 0xFFFF4020);
        draw(tex, 16, 1);
        expectNear(pixel(8, 8), 0xFFFF4020);
        // Level 2 and below blue: 32 texels over 4 pixels read level 3.
        for (UINT level = 2; level < tex->GetLevelCount(); ++level) fill(tex, level, 0xFF0000FF);
        // Each pixel steps over 8 texels, and 2 to the power of 3 is 8, hence level 3. The first
        // two levels still hold the old colour, so judging the texture by its first level alone
        // would show that instead.
        draw(tex, 4, 1);
        expectNear(pixel(2, 2), 0xFF0000FF);
        // One colour again, then a border outside the texture's first repeat.
        for (UINT level = 0; level < tex->GetLevelCount(); ++level) fill(tex, level, 0xFFFF4020);
        device->SetTextureStageState(0, D3DTSS_ADDRESSU, D3DTADDRESS_BORDER);
        device->SetTextureStageState(0, D3DTSS_ADDRESSV, D3DTADDRESS_BORDER);
        device->SetTextureStageState(0, D3DTSS_BORDERCOLOR, 0xFF00FF00);
        // Coordinates 0 to 2 over 32 pixels put the texture's edge at pixel 16. Pixel 4 is at
        // about 0.25, inside; pixel 28 is at about 1.75, outside, and takes the border's green.
        draw(tex, 32, 2);
        expectNear(pixel(4, 4), 0xFFFF4020);
        expectNear(pixel(28, 28), 0xFF00FF00);
        device->SetTextureStageState(0, D3DTSS_ADDRESSU, D3DTADDRESS_WRAP);
        device->SetTextureStageState(0, D3DTSS_ADDRESSV, D3DTADDRESS_WRAP);
        // The same coordinates with wrapping: the border colour is still set but must no longer
        // show.
        draw(tex, 32, 2);
        expectNear(pixel(28, 28), 0xFFFF4020);
        // One pixel written over the first level.
        D3DLOCKED_RECT lr;
        // Locks a single texel, so the write touches only a small part of the level, yet the
        // texture is no longer of one colour.
        RECT corner{0, 0, 1, 1};
        ASSERT_EQ(tex->LockRect(0, &lr, &corner, 0), D3D_OK);
        const DWORD white = 0xFFFFFFFF;
        std::memcpy(lr.pBits, &white, 4);
        tex->UnlockRect(0);
        draw(tex, 32, 1);
        // The fill's blue is only 0x20, so a blue above 0x50 can come only from the white texel,
        // even when linear filtering mixes it with its neighbours.
        EXPECT_GT(pixel(0, 0) & 0xFF, 0x50u) << "the white pixel shows (blended with its neighbours when linear)";
        expectNear(pixel(20, 20), 0xFFFF4020);
        tex->Release();
    }
    // Turns mipmapping off again after the last pass.
    device->SetTextureStageState(0, D3DTSS_MIPFILTER, D3DTEXF_NONE);
}

// Takes a device through both ways of showing a picture: created full screen in a mode the adapter
// lists, then reset to the window.
TEST_F(GlBackend, FullScreenDeviceTakesTheModeAndResetsToAWindow) {
    // The fixture's windowed device goes first, so that the new one has the window to itself. The
    // pointer is cleared so that it does not name a released device if an assertion ends the test
    // before CreateDevice fills it.
    device->Release();
    device = nullptr;
    D3DDISPLAYMODE mode;
    ASSERT_EQ(d3d->EnumAdapterModes(0, 0, &mode), D3D_OK);
    D3DPRESENT_PARAMETERS p = params;
    p.Windowed = FALSE;
    // A full-screen back buffer must match a display mode, so size and format are copied from one
    // the adapter has just listed.
    p.BackBufferWidth = mode.Width;
    p.BackBufferHeight = mode.Height;
    p.BackBufferFormat = mode.Format;
    p.SwapEffect = D3DSWAPEFFECT_FLIP;
    ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, window, D3DCREATE_HARDWARE_VERTEXPROCESSING, &p, &device), D3D_OK);
    EXPECT_EQ(device->TestCooperativeLevel(), D3D_OK);
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF00FF00, 1.0f, 0), D3D_OK);
    EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    // Starts again from the fixture's windowed parameters, not from the full-screen copy, since
    // the structure passed to Reset describes the whole new setup.
    D3DPRESENT_PARAMETERS w = params;
    ASSERT_EQ(device->Reset(&w), D3D_OK);
    RECT client;
    GetClientRect(window, &client);
    // Reset reports the width it chose through the same structure, and for a window that is the
    // client area's. The cast is there because RECT holds signed values.
    EXPECT_EQ(w.BackBufferWidth, UINT(client.right));
}

} // namespace
