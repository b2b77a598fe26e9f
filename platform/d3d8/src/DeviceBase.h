/*
 * Models a Direct3D 8 device as plain members: arrays for states with a small fixed range, maps
 * for sparse keys, and raw pointers for bound resources. Derived classes read these through
 * protected access and override the virtual calls. DeviceHooks is told as resources come and go;
 * the device and its swap chains share ownership of it, so the count can outlive either. A loss
 * moves loss_ away from None through markLost(), and the held bindings bear on whether a reset can
 * follow.
 */
#pragma once
// The device state both back ends keep: states, transforms, lights, bindings,
// resources and the lost/reset life cycle. A back end adds what it draws.
#include "Resources.h"

#include <array>
#include <map>
#include <memory>

namespace d3d8 {

// Counts the default-pool resources alive, which must all be released before
// a device can be reset.
class DeviceHooks : public ResourceHooks {
public:
    // counted() is static and remembers no earlier answer, so an object must reach created() and
    // destroyed() with the same pool, or liveDefault_ drifts and a reset is judged on a wrong
    // count.
    void created(Identified& object, D3DPOOL pool) override;
    void destroyed(Identified& object, D3DPOOL pool) override;
    int liveDefaultPool() const { return liveDefault_; }

private:
    static bool counted(Identified& object, D3DPOOL pool);
    // Atomic, so resources made or released on different threads cannot lose an update.
    std::atomic<int> liveDefault_{0};
};

class DeviceBase;

// Holds its device by plain reference, which does not keep it alive: the device must exist for as
// long as the chain uses device_. backBuffer() dereferences without a null test, so backBuffer_
// must be set before it is called.
class SwapChain final : public Counted<IDirect3DSwapChain8> {
public:
    SwapChain(DeviceBase& device, HWND window, D3DFORMAT format, UINT width, UINT height,
              std::shared_ptr<DeviceHooks> hooks);
    ~SwapChain() override;
    HRESULT Present(const RECT* source, const RECT* dest, HWND overrideWindow, const void* dirtyRegion) override;
    HRESULT GetBackBuffer(UINT index, D3DBACKBUFFER_TYPE type, IDirect3DSurface8** surface) override;
    Surface& backBuffer() { return *backBuffer_; }

private:
    DeviceBase& device_;
    Surface* backBuffer_;
    std::shared_ptr<DeviceHooks> hooks_;
};

class DeviceBase : public Counted<IDirect3DDevice8> {
public:
    DeviceBase(IDirect3D8& owner, const D3DCAPS8& caps, const D3DDISPLAYMODE& desktop,
               const D3DPRESENT_PARAMETERS& params, std::shared_ptr<DeviceHooks> hooks);
    ~DeviceBase() override;

    HRESULT TestCooperativeLevel() override;
    HRESULT ResourceManagerDiscardBytes(DWORD bytes) override;
    HRESULT GetDeviceCaps(D3DCAPS8* caps) override;
    HRESULT GetDisplayMode(D3DDISPLAYMODE* mode) override;
    HRESULT CreateAdditionalSwapChain(D3DPRESENT_PARAMETERS* params, IDirect3DSwapChain8** chain) override;
    HRESULT Reset(D3DPRESENT_PARAMETERS* params) override;
    HRESULT Present(const RECT* source, const RECT* dest, HWND overrideWindow, const void* dirtyRegion) override;
    HRESULT GetBackBuffer(UINT index, D3DBACKBUFFER_TYPE type, IDirect3DSurface8** surface) override;

    HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                          IDirect3DTexture8** texture) override;
    HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                               IDirect3DVertexBuffer8** buffer) override;
    HRESULT CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                              IDirect3DIndexBuffer8** buffer) override;
    HRESULT CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE multiSample,
                                      IDirect3DSurface8** surface) override;
    HRESULT CreateImageSurface(UINT width, UINT height, D3DFORMAT format, IDirect3DSurface8** surface) override;
    HRESULT CopyRects(IDirect3DSurface8* source, const RECT* sourceRects, UINT count, IDirect3DSurface8* dest,
                      const POINT* destPoints) override;

    HRESULT SetRenderTarget(IDirect3DSurface8* target, IDirect3DSurface8* depthStencil) override;
    HRESULT GetRenderTarget(IDirect3DSurface8** target) override;
    HRESULT GetDepthStencilSurface(IDirect3DSurface8** depthStencil) override;
    HRESULT BeginScene() override;
    HRESULT EndScene() override;
    HRESULT Clear(DWORD count, const RECT* rects, DWORD flags, D3DCOLOR colour, float z, DWORD stencil) override;

    HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) override;
    HRESULT GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) override;
    HRESULT SetViewport(const D3DVIEWPORT8* viewport) override;
    HRESULT GetViewport(D3DVIEWPORT8* viewport) override;
    HRESULT SetMaterial(const D3DMATERIAL8* material) override;
    HRESULT GetMaterial(D3DMATERIAL8* material) override;
    HRESULT SetLight(DWORD index, const D3DLIGHT8* light) override;
    HRESULT GetLight(DWORD index, D3DLIGHT8* light) override;
    HRESULT LightEnable(DWORD index, BOOL enable) override;
    HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) override;
    HRESULT GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) override;

    HRESULT SetTexture(DWORD stage, IDirect3DBaseTexture8* texture) override;
    HRESULT GetTexture(DWORD stage, IDirect3DBaseTexture8** texture) override;
    HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) override;
    HRESULT GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value) override;
    HRESULT SetPaletteEntries(UINT paletteNumber, const PALETTEENTRY* entries) override;
    HRESULT GetPaletteEntries(UINT paletteNumber, PALETTEENTRY* entries) override;
    HRESULT SetCurrentTexturePalette(UINT paletteNumber) override;

    HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount) override;
    HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE type, UINT minIndex, UINT vertexCount, UINT startIndex,
                                 UINT primitiveCount) override;
    HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitiveCount, const void* vertices, UINT stride) override;
    HRESULT DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, UINT minIndex, UINT vertexCount, UINT primitiveCount,
                                   const void* indices, D3DFORMAT indexFormat, const void* vertices,
                                   UINT stride) override;

    HRESULT CreateVertexShader(const DWORD* declaration, const DWORD* function, DWORD* handle,
                               DWORD usage) override;
    HRESULT SetVertexShader(DWORD handle) override;
    HRESULT DeleteVertexShader(DWORD handle) override;
    HRESULT SetVertexShaderConstant(DWORD reg, const void* data, DWORD count) override;
    HRESULT CreatePixelShader(const DWORD* function, DWORD* handle) override;
    HRESULT SetPixelShader(DWORD handle) override;
    HRESULT DeletePixelShader(DWORD handle) override;
    HRESULT SetPixelShaderConstant(DWORD reg, const void* data, DWORD count) override;
    HRESULT SetStreamSource(UINT stream, IDirect3DVertexBuffer8* buffer, UINT stride) override;
    HRESULT SetIndices(IDirect3DIndexBuffer8* buffer, UINT baseVertexIndex) override;

    // Called by a swap chain's Present.
    virtual HRESULT presentSwapChain(SwapChain& chain);
    const D3DPRESENT_PARAMETERS& presentParameters() const { return params_; }

protected:
    enum class Loss { None, Lost, NotReset };
    // The device was lost (mode change, focus, injected).
    void markLost() {
        // Moves only from None to Lost. A second loss reported while the state is NotReset leaves
        // it there, so repeated reports do no harm to a loss already in progress.
        if (loss_ == Loss::None) loss_ = Loss::Lost;
    }
    // Whether a lost device may be reset now.
    virtual bool canReset() { return true; }
    // The back buffer size for windowed parameters of width/height 0.
    virtual void windowClientSize(HWND window, UINT& width, UINT& height);
    void setDefaultStates();
    // The count depends on how primitives share vertices. By Direct3D's rules 4 triangles take 12
    // vertices as a list but 6 as a strip or fan, and 4 lines take 8 as a list but 5 as a strip.
    static UINT vertexCount(D3DPRIMITIVETYPE type, UINT primitives);

    IDirect3D8& owner_;
    D3DCAPS8 caps_;
    D3DDISPLAYMODE desktop_;
    D3DPRESENT_PARAMETERS params_;
    std::shared_ptr<DeviceHooks> hooks_;
    Loss loss_ = Loss::None;
    bool inScene_ = false;

    Surface* backBuffer_ = nullptr;
    Surface* autoDepth_ = nullptr;
    Surface* renderTarget_ = nullptr; // held references
    Surface* depthStencil_ = nullptr;

    // Indexed directly by state number. operator[] on std::array does no range check, so a
    // caller's number must be below D3D8_RENDERSTATE_COUNT before it is used here.
    std::array<DWORD, D3D8_RENDERSTATE_COUNT> renderStates_{};
    std::array<std::array<DWORD, D3D8_TEXTURESTAGESTATE_COUNT>, D3D8_TEXTURE_STAGES> stageStates_{};
    std::array<Texture*, D3D8_TEXTURE_STAGES> textures_{}; // held references
    // A map because the keys are sparse: D3DTS_VIEW is 2 while D3DTS_WORLD is 256. Reading an
    // absent key with operator[] would insert an all-zero matrix, not an identity, so a missing
    // entry needs find() or identityMatrix().
    std::map<DWORD, D3DMATRIX> transforms_;
    D3DVIEWPORT8 viewport_{};
    D3DMATERIAL8 material_{};
    std::map<DWORD, D3DLIGHT8> lights_;
    std::map<DWORD, bool> lightEnabled_;
    struct Palette {
        std::array<PALETTEENTRY, 256> entries{};
        uint64_t version = 0;
    };
    std::map<UINT, Palette> palettes_;
    UINT currentPalette_ = 0;
    // One counter beside the version in each palette: numbers drawn from it differ between
    // palettes as well as between changes to one palette, so a version alone can tell two contents
    // apart.
    uint64_t paletteVersions_ = 0;

    DWORD vertexShader_ = 0;
    DWORD pixelShader_ = 0;
    std::map<DWORD, std::vector<DWORD>> vertexShaders_; // handle -> declaration
    std::map<DWORD, std::vector<DWORD>> pixelShaders_;  // handle -> tokens (only when the caps offer them)
    // Starts at 1, which keeps 0 free. pixelShader_ begins at 0, and Direct3D 8 takes a pixel
    // shader handle of 0 to mean that no pixel shader is set.
    DWORD nextShaderHandle_ = 1;
    VertexBuffer* stream_ = nullptr; // held references
    UINT streamStride_ = 0;
    // Streams 1 and up, on caps with more than one; the draws read stream 0.
    std::array<VertexBuffer*, 15> extraStreams_{};
    // Shares its index with extraStreams_, shifted by one from the stream number: stream 1 is at 0
    // and stream 15 at 14. Stream 0 has its own pair, stream_ and streamStride_.
    std::array<UINT, 15> extraStrides_{};
    IndexBuffer* indices_ = nullptr;
    // Direct3D 8 adds this to each index of an indexed draw: with a base of 100, index 5 reads
    // vertex 105.
    UINT baseVertexIndex_ = 0;

private:
    void makeDeviceSurfaces();
    // A bound resource stays alive through the reference held here, even after the application has
    // released its own, so a default-pool resource left bound would keep the live count above
    // zero.
    void releaseBindings();
    // The version word carries a 0xFFFF marker in its high half, which the mask removes.
    // 0xFFFF0101 becomes 0x0101 and passes; 0xFFFF0000 becomes 0 and fails, though unmasked it
    // would compare as larger than 0x0100.
    bool pixelShadersOffered() const { return (caps_.PixelShaderVersion & 0xFFFF) >= 0x0100; }
};

// Identity matrix.
D3DMATRIX identityMatrix();

} // namespace d3d8
