// Frames of a grid of n x n cells filling a 640 x 480 window through the
// OpenGL back end, textured and fogged, unlit or lit by a directional light
// alone or with point and spot lights: the per-vertex cost of lighting shows
// at 128 x 128 cells, the per-pixel cost at 4 x 4.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "d3d8/D3D8Backend.h"
#include "platwin/WinWindow.h"

namespace {

constexpr UINT kWidth = 640, kHeight = 480;

// The field order is the one kFvf declares: position, normal, diffuse colour, then one texture
// coordinate pair. The nine members pack into 36 bytes (24 + 4 + 8), and sizeof(Vertex) is the
// stride given to the draw call, so a change here needs the matching change in kFvf.
struct Vertex {
    float x, y, z, nx, ny, nz;
    D3DCOLOR colour;
    float u, v;
};
constexpr DWORD kFvf = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_TEX1;

// SetRenderState takes a DWORD even for float states, so the bit pattern is passed and not a
// converted integer: Bits(6) gives 0x40C00000, where a cast would give 6.
DWORD Bits(float f)
{
    DWORD d;
    std::memcpy(&d, &f, 4);
    return d;
}

class Device {
public:
    Device()
    {
        D3D8SelectBackend(D3D8Backend::OpenGL);
        window_ = WinCreateWindow("d3d8 bench", int(kWidth), int(kHeight), 0);
        d3d_ = Direct3DCreate8(D3D_SDK_VERSION);
        // Each early return leaves device_ null, so Ready() answers false, and the destructor
        // tests each handle because setup may have stopped at any of these points.
        if (!window_ || !d3d_) return;
        D3DDISPLAYMODE desktop;
        d3d_->GetAdapterDisplayMode(0, &desktop);
        D3DPRESENT_PARAMETERS p{};
        // A windowed Direct3D 8 device needs a back buffer in the desktop's format. Width and
        // height stay zero, which makes the device take them from the window.
        p.BackBufferFormat = desktop.Format;
        p.BackBufferCount = 1;
        p.SwapEffect = D3DSWAPEFFECT_DISCARD;
        p.hDeviceWindow = window_;
        p.Windowed = TRUE;
        p.EnableAutoDepthStencil = TRUE;
        p.AutoDepthStencilFormat = D3DFMT_D24S8;
        if (d3d_->CreateDevice(0, D3DDEVTYPE_HAL, window_, D3DCREATE_HARDWARE_VERTEXPROCESSING, &p, &device_) != D3D_OK)
            device_ = nullptr;
        if (!device_) return;
        device_->CreateTexture(64, 64, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &texture_);
        D3DLOCKED_RECT lr;
        texture_->LockRect(0, &lr, nullptr, 0);
        for (UINT y = 0; y < 64; ++y)
            for (UINT x = 0; x < 64; ++x) {
                // Red rises with x and green with y in steps of 4, and blue is a one-texel
                // checkerboard. Texel (3, 2) becomes 0xFF0C08FF.
                const DWORD texel = 0xFF000000 | (x * 4) << 16 | (y * 4) << 8 | ((x ^ y) & 1) * 0xFF;
                // Rows are stepped by the locked pitch, since the driver may make a row longer
                // than 64 * 4 bytes.
                std::memcpy(static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch + x * 4, &texel, 4);
            }
        texture_->UnlockRect(0);
    }
    ~Device()
    {
        if (texture_) texture_->Release();
        if (device_) device_->Release();
        if (d3d_) d3d_->Release();
        if (window_) DestroyWindow(window_);
    }
    IDirect3DDevice8* operator->() const { return device_; }
    bool Ready() const { return device_ != nullptr; }
    IDirect3DTexture8* texture() const { return texture_; }

private:
    HWND window_ = nullptr;
    IDirect3D8* d3d_ = nullptr;
    IDirect3DDevice8* device_ = nullptr;
    IDirect3DTexture8* texture_ = nullptr;
};

Device& TheDevice()
{
    // Built on first use and shared by the benchmarks, so render states and lights outlive a run.
    // That is why Draw sets its states afresh each time.
    static Device device;
    return device;
}

// A grid over the view at depth 5..10, facing the camera.
void Grid(int n, std::vector<Vertex>& vertices, std::vector<uint16_t>& indices)
{
    // This appends (n + 1) * (n + 1) vertices row by row. The indices have 16 bits, so n may be at
    // most 255, where the last vertex is number 65535; 128 gives 16641 vertices.
    for (int y = 0; y <= n; ++y)
        for (int x = 0; x <= n; ++x) {
            // Multiplying x and y by z undoes the perspective divide, so the receding grid still
            // fills the window. The corner fx = fy = 1 is (10, 7.5, 10); the projection scales y
            // by 1.333 and divides by 10, which lands at about (1, 1).
            const float fx = float(x) / float(n), fy = float(y) / float(n), z = 5 + 5 * fy;
            vertices.push_back({(2 * fx - 1) * z, (2 * fy - 1) * z * 0.75f, z, 0, -0.3f, -1, 0xFFC0A080, 4 * fx, 4 * fy});
        }
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            // Corners a and b lie on row y, c and d on the next row, and the two triangles share
            // the edge a-d. With n = 4, cell (1, 2) has a = 11, b = 12, c = 16, d = 17.
            const uint16_t a = uint16_t(y * (n + 1) + x), b = uint16_t(a + 1), c = uint16_t(a + n + 1), d = uint16_t(c + 1);
            indices.insert(indices.end(), {a, b, d, a, d, c});
        }
}

enum Lights { kUnlit, kDirectional, kLocal };

void Draw(benchmark::State& state, Lights lights)
{
    Device& device = TheDevice();
    if (!device.Ready()) {
        state.SkipWithError("no OpenGL device");
        return;
    }
    const int n = int(state.range(0));
    std::vector<Vertex> vertices;
    std::vector<uint16_t> indices;
    Grid(n, vertices, indices);
    const D3DMATRIX id{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
    // Depth 0.1 maps to 0 and depth 100 to 1, and the 1 in the third row copies view depth into w
    // for the divide.
    const D3DMATRIX proj{{{1, 0, 0, 0}, {0, 1.333f, 0, 0}, {0, 0, 100.0f / 99.9f, 1}, {0, 0, -10.0f / 99.9f, 0}}};
    device->SetTransform(D3DTS_WORLD, &id);
    device->SetTransform(D3DTS_VIEW, &id);
    device->SetTransform(D3DTS_PROJECTION, &proj);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device->SetRenderState(D3DRS_ZENABLE, 1);
    device->SetRenderState(D3DRS_FOGENABLE, 1);
    device->SetRenderState(D3DRS_FOGTABLEMODE, D3DFOG_LINEAR);
    // The grid spans depths 5 to 10, so its near edge is clear of fog, while at depth 10 the fog
    // has a weight of (10 - 6) / (12 - 6), two thirds.
    device->SetRenderState(D3DRS_FOGSTART, Bits(6));
    device->SetRenderState(D3DRS_FOGEND, Bits(12));
    device->SetRenderState(D3DRS_FOGCOLOR, 0xFF8090A0);
    device->SetTexture(0, device.texture());
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_LINEAR);
    device->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
    device->SetRenderState(D3DRS_LIGHTING, lights != kUnlit);
    device->SetRenderState(D3DRS_AMBIENT, 0xFF202020);
    device->SetRenderState(D3DRS_COLORVERTEX, 1);
    // The vertex colour enters as emission and the white material takes the diffuse light, so a
    // lit vertex starts from its own colour and the lights add to it.
    device->SetRenderState(D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_MATERIAL);
    device->SetRenderState(D3DRS_EMISSIVEMATERIALSOURCE, D3DMCS_COLOR1);
    D3DMATERIAL8 material{};
    material.Diffuse = material.Ambient = {1, 1, 1, 1};
    device->SetMaterial(&material);
    D3DLIGHT8 light{};
    light.Type = D3DLIGHT_DIRECTIONAL;
    light.Diffuse = {0.6f, 0.6f, 0.5f, 1};
    light.Direction = {0.3f, -0.5f, 1};
    device->SetLight(0, &light);
    device->LightEnable(0, TRUE);
    // Lights 1 and 2 are points and light 3 is a spot, at x = -2, 0 and 2 and depth 4, just in
    // front of the grid.
    for (DWORD i = 1; i < 4; ++i) {
        D3DLIGHT8 local{};
        local.Type = i == 3 ? D3DLIGHT_SPOT : D3DLIGHT_POINT;
        local.Diffuse = {0.5f, 0.3f * float(i), 0.2f, 1};
        local.Position = {float(i) * 2 - 4, 0, 4};
        local.Direction = {0, 0, 1};
        local.Range = 8;
        local.Attenuation0 = 1;
        local.Attenuation2 = 0.1f;
        local.Theta = 0.5f;
        local.Phi = 1.2f;
        local.Falloff = 1;
        device->SetLight(i, &local);
        // The FALSE matters as much as the TRUE: it turns off lights that an earlier kLocal run
        // left enabled on the shared device.
        device->LightEnable(i, lights == kLocal);
    }
    // In Direct3D 8 a vertex format code passed here selects the fixed-function pipeline, which
    // does the lighting being measured.
    device->SetVertexShader(kFvf);
    for (auto _ : state) {
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
        // The vertices and indices are handed over from system memory on each call, so their
        // transfer is part of the measured time. At n = 128 that is 32768 triangles.
        device->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, UINT(vertices.size()), UINT(indices.size() / 3),
                                       indices.data(), D3DFMT_INDEX16, vertices.data(), sizeof(Vertex));
        device->Present(nullptr, nullptr, nullptr, nullptr);
    }
    // The total counts the distinct vertices of the grid, 25 a frame at n = 4, not the 96 indices
    // that refer to them.
    state.counters["vertices/s"] =
        benchmark::Counter(double(state.iterations()) * double(vertices.size()), benchmark::Counter::kIsRate);
}

void BM_Unlit(benchmark::State& state) { Draw(state, kUnlit); }
void BM_Directional(benchmark::State& state) { Draw(state, kDirectional); }
void BM_DirectionalPointsSpot(benchmark::State& state) { Draw(state, kLocal); }

BENCHMARK(BM_Unlit)->Arg(4)->Arg(128)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Directional)->Arg(4)->Arg(128)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DirectionalPointsSpot)->Arg(4)->Arg(128)->Unit(benchmark::kMillisecond);

}  // namespace
