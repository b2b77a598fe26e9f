/*
 * Gives a test its own window and OpenGL-backed device, and turns what was drawn into plain
 * numbers it can compare. SetUp builds window, Direct3D object and device in that order. A test
 * then clears and draws, for instance with quad(), and reads the result through frame() or
 * pixel(), which lock the back buffer. expectNear() compares such pixels with a small allowance
 * for rounding.
 */
#pragma once
// A window and an OpenGL back-end device of W x H, with the pixels read back.
#include "d3d8/D3D8Backend.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

constexpr UINT W = 64, H = 48;

struct ScreenVertex {
    float x, y, z, rhw;
    D3DCOLOR colour;
    float u, v;
};
constexpr DWORD ScreenFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;

class GlBackend : public ::testing::Test {
protected:
    void SetUp() override {
        D3D8SelectBackend(D3D8Backend::OpenGL);
        window = WinCreateWindow("d3d8 test", int(W), int(H), 0);
        ASSERT_NE(window, nullptr);
        d3d = Direct3DCreate8(D3D_SDK_VERSION);
        ASSERT_NE(d3d, nullptr);
        D3DDISPLAYMODE desktop;
        ASSERT_EQ(d3d->GetAdapterDisplayMode(0, &desktop), D3D_OK);
        // The back buffer size stays 0, which in windowed mode means the size of the window's
        // client area; frame() counts on that being W x H.
        D3DPRESENT_PARAMETERS p{};
        p.BackBufferFormat = desktop.Format;
        p.BackBufferCount = 1;
        p.SwapEffect = D3DSWAPEFFECT_COPY;
        p.hDeviceWindow = window;
        p.Windowed = TRUE;
        p.EnableAutoDepthStencil = TRUE;
        p.AutoDepthStencilFormat = D3DFMT_D24S8;
        params = p;
        ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, window, D3DCREATE_HARDWARE_VERTEXPROCESSING, &p, &device),
                  D3D_OK);
        device->SetRenderState(D3DRS_LIGHTING, 0);
        device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        // Depth testing starts on when there is an automatic depth buffer. With it off, later
        // draws cover earlier ones whatever their z, so a test may clear the colour target alone.
        device->SetRenderState(D3DRS_ZENABLE, 0);
    }
    void TearDown() override {
        // TearDown runs even when an ASSERT ended SetUp early, so whatever was not reached is
        // still null here.
        if (device) device->Release();
        if (d3d) d3d->Release();
        if (window) DestroyWindow(window);
    }

    // The back buffer's pixels as 0xAARRGGBB (alpha 0xFF), rows from the top.
    std::vector<DWORD> frame() {
        std::vector<DWORD> pixels(size_t(W) * H);
        IDirect3DSurface8* back = nullptr;
        EXPECT_EQ(device->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
        D3DLOCKED_RECT lr{};
        EXPECT_EQ(back->LockRect(&lr, nullptr, D3DLOCK_READONLY), D3D_OK);
        for (UINT y = 0; y < H; ++y) {
            // Rows are copied one by one because Pitch may be larger than W * 4.
            std::memcpy(&pixels[size_t(y) * W], static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch, W * 4);
            for (UINT x = 0; x < W; ++x) pixels[size_t(y) * W + x] |= 0xFF000000;
        }
        back->UnlockRect();
        back->Release();
        return pixels;
    }
    // The back buffer pixel at (x, y), rows from the top, as 0xAARRGGBB.
    DWORD pixel(UINT x, UINT y) { return frame()[size_t(y) * W + x]; }

    // Corners are in pixels and go in strip order: top left, top right, bottom left, bottom right.
    // quad(0, 0, 64, 48) fills the target, with the texture stretched once across it.
    void quad(float x0, float y0, float x1, float y1, D3DCOLOR colour = 0xFFFFFFFF) {
        ScreenVertex v[4] = {{x0, y0, 0.5f, 1, colour, 0, 0},
                             {x1, y0, 0.5f, 1, colour, 1, 0},
                             {x0, y1, 0.5f, 1, colour, 0, 1},
                             {x1, y1, 0.5f, 1, colour, 1, 1}};
        device->SetVertexShader(ScreenFvf);
        ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(ScreenVertex)), D3D_OK);
    }

    HWND window = nullptr;
    IDirect3D8* d3d = nullptr;
    IDirect3DDevice8* device = nullptr;
    D3DPRESENT_PARAMETERS params{};
};

// Compares blue, green and red separately and ignores alpha: 0x939393 against 0x949291 differs by
// 1, 1 and 2, and passes at the default 3.
inline void expectNear(DWORD got, DWORD want, int tolerance = 3) {
    for (int shift : {0, 8, 16}) {
        int g = int((got >> shift) & 0xFF), w = int((want >> shift) & 0xFF);
        EXPECT_NEAR(g, w, tolerance) << std::hex << "got " << got << " want " << want;
    }
}
