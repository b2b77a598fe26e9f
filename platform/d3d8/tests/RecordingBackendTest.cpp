/*
 * Checks the recording back end through the ordinary Direct3D 8 interfaces, with no window
 * involved. The d3d8rec functions steer it from outside the device: they set the adapters, stage
 * failures, inject a device loss and hand back the log of calls. That state is shared by the whole
 * program, so the fixture resets it before each test. Adapters are set before creating the
 * Direct3D object that is to list them, and a device is made only once its adapter is in place.
 */
#include "d3d8/D3D8Backend.h"

#include <gtest/gtest.h>

namespace {

class RecordingBackend : public ::testing::Test {
protected:
    void SetUp() override {
        D3D8SelectBackend(D3D8Backend::Recording);
        // Clears what an earlier test may have set, such as adapters or a staged failure, before
        // the object below is created.
        d3d8rec::reset();
        d3d = Direct3DCreate8(D3D_SDK_VERSION);
        ASSERT_NE(d3d, nullptr);
    }
    void TearDown() override {
        // Several tests never create a device, so the pointer may still be null.
        if (device) device->Release();
        d3d->Release();
        // The choice of back end outlives the test, so it is put back for whatever runs next in
        // the same program.
        D3D8SelectBackend(D3D8Backend::OpenGL);
    }
    // The size is given outright because there is no window to take it from. The same parameters
    // serve CreateDevice and Reset.
    D3DPRESENT_PARAMETERS windowed() {
        D3DPRESENT_PARAMETERS p{};
        p.BackBufferWidth = 320;
        p.BackBufferHeight = 240;
        p.BackBufferFormat = D3DFMT_X8R8G8B8;
        p.BackBufferCount = 1;
        p.SwapEffect = D3DSWAPEFFECT_COPY;
        p.Windowed = TRUE;
        p.EnableAutoDepthStencil = TRUE;
        p.AutoDepthStencilFormat = D3DFMT_D24S8;
        return p;
    }
    // Kept out of SetUp so that a test can do without a device or change the adapters first.
    // TearDown releases the device made here, so call it once per test.
    void createDevice() {
        D3DPRESENT_PARAMETERS p = windowed();
        ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &p, &device),
                  D3D_OK);
    }
    IDirect3D8* d3d = nullptr;
    IDirect3DDevice8* device = nullptr;
};

TEST_F(RecordingBackend, WrongSdkVersionCreatesNothing) {
    EXPECT_EQ(Direct3DCreate8(D3D_SDK_VERSION + 1), nullptr);
}

TEST_F(RecordingBackend, FakeAdaptersAreListedAsSet) {
    D3D8FakeAdapter a = d3d8rec::defaultAdapter();
    a.description = "Second";
    // The modes differ only in refresh rate, so reading 85 below shows that index 1 really picked
    // the second one.
    a.modes = {{640, 480, 60, D3DFMT_R5G6B5}, {640, 480, 85, D3DFMT_R5G6B5}};
    // Among other bits this clears D3DCAPS2_CANRENDERWINDOWED, on which the CreateDevice at the
    // end of the test depends.
    a.caps.Caps2 = 0;
    d3d8rec::setAdapters({d3d8rec::defaultAdapter(), a});
    // A second object, created after the adapters were set. TearDown knows only d3d, so the test
    // releases this one itself.
    IDirect3D8* two = Direct3DCreate8(D3D_SDK_VERSION);
    ASSERT_EQ(two->GetAdapterCount(), 2u);
    D3DADAPTER_IDENTIFIER8 id;
    ASSERT_EQ(two->GetAdapterIdentifier(1, 0, &id), D3D_OK);
    EXPECT_STREQ(id.Description, "Second");
    EXPECT_EQ(two->GetAdapterModeCount(1), 2u);
    D3DDISPLAYMODE m;
    ASSERT_EQ(two->EnumAdapterModes(1, 1, &m), D3D_OK);
    EXPECT_EQ(m.RefreshRate, 85u);
    // Indices count from 0: with two modes and two adapters, index 2 is the first one past the end
    // in both calls.
    EXPECT_EQ(two->EnumAdapterModes(1, 2, &m), D3DERR_INVALIDCALL);
    EXPECT_EQ(two->GetAdapterIdentifier(2, 0, &id), D3DERR_INVALIDCALL);
    // A windowed-only device on an adapter that cannot render in a window fails.
    D3DPRESENT_PARAMETERS p = windowed();
    IDirect3DDevice8* dev = nullptr;
    EXPECT_EQ(two->CreateDevice(1, D3DDEVTYPE_HAL, nullptr, 0, &p, &dev), D3DERR_NOTAVAILABLE);
    two->Release();
}

TEST_F(RecordingBackend, FormatChecksFollowTheAdapterLists) {
    D3D8FakeAdapter a = d3d8rec::defaultAdapter();
    a.depthFormats = {D3DFMT_D16};
    a.textureFormats = {D3DFMT_A4R4G4B4};
    d3d8rec::setAdapters({a});
    IDirect3D8* limited = Direct3DCreate8(D3D_SDK_VERSION);
    // The usage and resource type decide which list is asked: a depth-stencil surface is looked up
    // in depthFormats, a plain texture in textureFormats. Each list holds a single format here, so
    // D24S8 and A8R8G8B8 are refused while D16 passes.
    EXPECT_EQ(limited->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE,
                                         D3DFMT_D24S8),
              D3DERR_NOTAVAILABLE);
    EXPECT_EQ(limited->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE,
                                         D3DFMT_D16),
              D3D_OK);
    EXPECT_EQ(limited->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, 0, D3DRTYPE_TEXTURE, D3DFMT_A8R8G8B8),
              D3DERR_NOTAVAILABLE);
    EXPECT_EQ(limited->CheckDepthStencilMatch(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_D16),
              D3D_OK);
    limited->Release();
}

TEST_F(RecordingBackend, CallsAreLoggedWithArgumentsAndResults) {
    createDevice();
    // Drops the calls logged while the device was created, so the two made below are entries 0 and
    // 1.
    d3d8rec::clearCalls();
    EXPECT_EQ(device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE), D3D_OK);
    IDirect3DTexture8* tex = nullptr;
    ASSERT_EQ(device->CreateTexture(8, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &tex), D3D_OK);
    auto calls = d3d8rec::calls();
    // Fatal on a mismatch, since the lines below index both entries.
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].method, "SetRenderState");
    EXPECT_EQ(calls[0].args, (std::vector<uint64_t>{D3DRS_CULLMODE, D3DCULL_NONE, 0}));
    EXPECT_EQ(calls[1].method, "CreateTexture");
    // Width, height, levels, usage, format and pool take places 0 to 5. Place 6 stands for the
    // returned texture, logged as its recording id.
    EXPECT_EQ(calls[1].args[6], D3D8RecordingId(tex));
    tex->Release();
}

TEST_F(RecordingBackend, StagedFailuresAnswerInsteadOfRunning) {
    createDevice();
    // The count of 2 covers the next two CreateTexture calls; the third runs normally and returns
    // a texture.
    d3d8rec::failNext("CreateTexture", D3DERR_OUTOFVIDEOMEMORY, 2);
    IDirect3DTexture8* tex = nullptr;
    EXPECT_EQ(device->CreateTexture(8, 8, 1, D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT, &tex),
              D3DERR_OUTOFVIDEOMEMORY);
    EXPECT_EQ(device->CreateTexture(8, 8, 1, D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT, &tex),
              D3DERR_OUTOFVIDEOMEMORY);
    ASSERT_EQ(device->CreateTexture(8, 8, 1, D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT, &tex), D3D_OK);
    // The count is 1 with a device alive, so the device's own back buffer and depth buffer are not
    // part of it. The two failed calls added nothing either.
    EXPECT_EQ(d3d8rec::liveDefaultPoolResources(), 1);
    tex->Release();
    EXPECT_EQ(d3d8rec::liveDefaultPoolResources(), 0);
    d3d8rec::failNext("CreateDevice", E_FAIL);
    IDirect3DDevice8* second = nullptr;
    D3DPRESENT_PARAMETERS p = windowed();
    EXPECT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, 0, &p, &second), E_FAIL);
}

TEST_F(RecordingBackend, InjectedLossReportsLostThenNotResetUntilReset) {
    createDevice();
    D3DPRESENT_PARAMETERS p = windowed();
    IDirect3DVertexBuffer8* vb = nullptr;
    // Made before the loss and in the default pool, so that it stands in the way of the first
    // Reset.
    ASSERT_EQ(device->CreateVertexBuffer(64, D3DUSAGE_WRITEONLY, 0, D3DPOOL_DEFAULT, &vb), D3D_OK);
    d3d8rec::injectDeviceLost();
    EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
    // Nothing happens between these two queries, yet the answers differ: the first still says
    // lost, the next says the device is ready to be reset.
    EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICELOST);
    EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
    // A default-pool buffer still alive makes the reset fail, as in Direct3D 8.
    EXPECT_EQ(device->Reset(&p), D3DERR_INVALIDCALL);
    vb->Release();
    // The refused Reset did no lasting harm: once the buffer is released, the same call succeeds
    // and Present works again.
    EXPECT_EQ(device->Reset(&p), D3D_OK);
    EXPECT_EQ(device->TestCooperativeLevel(), D3D_OK);
    EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
}

} // namespace

namespace {

// Caps offering version 1.1 pixel shaders and two vertex streams.
class ShaderCapsBackend : public RecordingBackend {
protected:
    // The base SetUp has already created an object for the default adapter. It is released and
    // replaced after the new caps are set, so TearDown still has one object to release. The device
    // is created here too, so tests of this class do not call createDevice().
    void SetUp() override {
        RecordingBackend::SetUp();
        D3D8FakeAdapter a = d3d8rec::defaultAdapter();
        a.caps.PixelShaderVersion = 0xFFFF0101;
        a.caps.MaxStreams = 2;
        d3d8rec::setAdapters({a});
        d3d->Release();
        d3d = Direct3DCreate8(D3D_SDK_VERSION);
        createDevice();
    }
};

TEST_F(ShaderCapsBackend, PixelShadersUpToTheCapsVersionAreKept) {
    // The first token carries the version, 1.0 here, which is below the 1.1 of the caps.
    const DWORD shader[] = {0xFFFF0100, 0x00000042, 0xB00F0000, 0x00000001, 0x800F0000, 0xB0E40000, 0x0000FFFF};
    DWORD handle = 0;
    ASSERT_EQ(device->CreatePixelShader(shader, &handle), D3D_OK);
    EXPECT_NE(handle, 0u);
    EXPECT_EQ(device->SetPixelShader(handle), D3D_OK);
    const float c[4] = {1, 1, 1, 1};
    // Version 1.x pixel shaders have eight constants, 0 to 7. One constant starting at 7 just
    // fits; two would run on to 8 and are refused.
    EXPECT_EQ(device->SetPixelShaderConstant(7, c, 1), D3D_OK);
    EXPECT_EQ(device->SetPixelShaderConstant(7, c, 2), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->DeletePixelShader(handle), D3D_OK);
    // A deleted handle can no longer be set, even though it was the current shader a moment ago.
    EXPECT_EQ(device->SetPixelShader(handle), D3DERR_INVALIDCALL);
    // Version 1.4 is above the 1.1 of the caps, so creation fails.
    const DWORD newer[] = {0xFFFF0104, 0x0000FFFF};
    EXPECT_EQ(device->CreatePixelShader(newer, &handle), D3DERR_INVALIDCALL);
}

TEST_F(ShaderCapsBackend, SecondStreamLeavesStreamZeroBound) {
    IDirect3DVertexBuffer8 *positions = nullptr, *uvs = nullptr;
    // Both buffers hold four vertices: 48 bytes at 12 each and 32 bytes at 8 each. The single
    // triangle drawn below needs three.
    ASSERT_EQ(device->CreateVertexBuffer(48, 0, D3DFVF_XYZ, D3DPOOL_MANAGED, &positions), D3D_OK);
    ASSERT_EQ(device->CreateVertexBuffer(32, 0, 0, D3DPOOL_MANAGED, &uvs), D3D_OK);
    ASSERT_EQ(device->SetStreamSource(0, positions, 12), D3D_OK);
    ASSERT_EQ(device->SetStreamSource(1, uvs, 8), D3D_OK);
    // MaxStreams is 2, so streams 0 and 1 exist and 2 is out of range.
    EXPECT_EQ(device->SetStreamSource(2, uvs, 8), D3DERR_INVALIDCALL);
    // Unbinds stream 1 alone; the draw below succeeds because the positions are still on stream 0.
    ASSERT_EQ(device->SetStreamSource(1, nullptr, 0), D3D_OK);
    EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1), D3D_OK);
    positions->Release();
    uvs->Release();
}

// Uses the plain fixture, whose default adapter offers no pixel shaders, so even version 1.0 is
// refused.
TEST_F(RecordingBackend, PixelShadersAreRefusedWithoutCaps) {
    createDevice();
    const DWORD shader[] = {0xFFFF0100, 0x0000FFFF};
    DWORD handle = 0;
    EXPECT_EQ(device->CreatePixelShader(shader, &handle), D3DERR_INVALIDCALL);
    // No shader was created, so 2 is an unknown handle. Handle 0 means no pixel shader and is
    // accepted even without the caps.
    EXPECT_EQ(device->SetPixelShader(2), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->SetPixelShader(0), D3D_OK);
}

} // namespace
