#pragma once
// Reading back the Direct3D 8 device's back buffer, for the rendering tests.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "RwD3D8.h"

// The back buffer pixel at (x, y) as 0x00RRGGBB.
inline DWORD BackBufferPixel(int x, int y)
{
    IDirect3DSurface8 *back = nullptr;
    EXPECT_EQ(RwD3D8GetCurrentD3DDevice()->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
    D3DLOCKED_RECT lr{};
    EXPECT_EQ(back->LockRect(&lr, nullptr, D3DLOCK_READONLY), D3D_OK);
    DWORD p;
    std::memcpy(&p, (const RwUInt8 *)lr.pBits + y * lr.Pitch + x * 4, 4);
    back->UnlockRect();
    back->Release();
    return p & 0xFFFFFF;
}

// The top-left width x height pixels of the back buffer at once, row by row
// from the top, as 0xAARRGGBB.
inline std::vector<DWORD> BackBufferPixels(int width, int height)
{
    std::vector<DWORD> pixels(size_t(width) * height);
    IDirect3DSurface8 *back = nullptr;
    EXPECT_EQ(RwD3D8GetCurrentD3DDevice()->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
    D3DLOCKED_RECT lr{};
    EXPECT_EQ(back->LockRect(&lr, nullptr, D3DLOCK_READONLY), D3D_OK);
    for (int y = 0; y < height; ++y)
        std::memcpy(&pixels[size_t(y) * width], (const RwUInt8 *)lr.pBits + y * lr.Pitch, size_t(width) * 4);
    back->UnlockRect();
    back->Release();
    return pixels;
}

// Each channel of the pixel at (x, y) within 3 of `want`'s.
inline void ExpectBackBufferPixel(int x, int y, DWORD want)
{
    DWORD got = BackBufferPixel(x, y);
    for (int shift : {0, 8, 16})
        EXPECT_NEAR((int)((got >> shift) & 0xFF), (int)((want >> shift) & 0xFF), 3)
            << "pixel " << x << "," << y << " is " << std::hex << got;
}
