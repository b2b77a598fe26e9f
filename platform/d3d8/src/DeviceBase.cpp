/*
 * Holds the state of a Direct3D 8 device and checks the calls that change it; nothing here draws a
 * pixel. Set calls validate their arguments and store them, Get calls answer from the stored copy,
 * and draws, Clear and Present just report whether the call would be valid. Bound objects sit in
 * reference-counted slots, while the shared DeviceHooks count the live default-pool resources that
 * block a Reset. The constructor makes no surfaces, so setDefaultStates has to run before calls
 * that use the render target. Reset runs it again to return bindings and states to their defaults.
 */
#include "DeviceBase.h"

#include "Formats.h"

#include <cstring>

namespace d3d8 {

// The braces zero the whole matrix, so setting the diagonal is enough. GetTransform answers with
// this for a transform that was not set.
D3DMATRIX identityMatrix() {
    D3DMATRIX m{};
    for (int i = 0; i < 4; ++i) m.m[i][i] = 1.0f;
    return m;
}

namespace {

// Render states are stored as DWORDs, so float states travel as their bit pattern: 1.0f becomes
// 0x3F800000, not 1. Copying the bytes avoids reading a float through a DWORD pointer.
DWORD floatBits(float f) {
    DWORD d;
    std::memcpy(&d, &f, sizeof d);
    return d;
}

// Puts a value in a binding slot that owns one reference to what it holds; null empties the slot.
// Callers spell out T because it cannot be deduced from nullptr.
template <class T>
void hold(T*& slot, T* value) {
    // The new reference is taken before the old one is dropped. If both are the same object and
    // the slot has its last reference, the other order would destroy it before it is stored again.
    if (value) value->AddRef();
    if (slot) slot->Release();
    slot = value;
}

} // namespace

// Decides whether an object must be gone before a Reset. Back buffers and the automatic depth
// surface are left out because the caller does not own them: the device resizes its own in place,
// and a swap chain's goes with the chain.
bool DeviceHooks::counted(Identified& object, D3DPOOL pool) {
    if (pool != D3DPOOL_DEFAULT) return false;
    // The cast gives null for textures, buffers and swap chains, which then count whenever they
    // are in the default pool.
    auto* surface = dynamic_cast<Surface*>(&object);
    return !surface || (surface->kind() != Surface::Kind::BackBuffer &&
                        surface->kind() != Surface::Kind::AutoDepthStencil);
}

// Must be matched by one destroyed call with the same pool for the same object. A missed one
// leaves the count above zero and Reset refused for good.
void DeviceHooks::created(Identified& object, D3DPOOL pool) {
    if (counted(object, pool)) ++liveDefault_;
}

void DeviceHooks::destroyed(Identified& object, D3DPOOL pool) {
    if (counted(object, pool)) --liveDefault_;
}

// The back buffer is made first and the chain then reports itself to the hooks, as its surface is
// of a kind that counted leaves out.
SwapChain::SwapChain(DeviceBase& device, HWND window, D3DFORMAT format, UINT width, UINT height,
                     std::shared_ptr<DeviceHooks> hooks)
    : device_(device), hooks_(std::move(hooks)) {
    backBuffer_ = new Surface(Surface::Kind::BackBuffer, width, height, format, D3DUSAGE_RENDERTARGET,
                              D3DPOOL_DEFAULT, hooks_);
    backBuffer_->window = window;
    // The chain itself is what must be released before a reset.
    hooks_->created(*this, D3DPOOL_DEFAULT);
    // The chain keeps a plain reference to the device, so it holds a count on it to keep it alive
    // as long as the chain.
    device_.AddRef();
}

// The device is released last, since that may destroy it. The hooks are shared, so they stay valid
// whichever of the two goes first.
SwapChain::~SwapChain() {
    hooks_->destroyed(*this, D3DPOOL_DEFAULT);
    backBuffer_->Release();
    device_.Release();
}

// The rectangles, window and dirty region are ignored; the device answers because it knows whether
// it is lost.
HRESULT SwapChain::Present(const RECT*, const RECT*, HWND, const void*) {
    return device_.presentSwapChain(*this);
}

HRESULT SwapChain::GetBackBuffer(UINT index, D3DBACKBUFFER_TYPE, IDirect3DSurface8** surface) {
    if (index != 0 || !surface) return D3DERR_INVALIDCALL;
    backBuffer_->AddRef();
    *surface = backBuffer_;
    return D3D_OK;
}

// Takes a reference on the owner but leaves the back buffer and the bindings to setDefaultStates.
DeviceBase::DeviceBase(IDirect3D8& owner, const D3DCAPS8& caps, const D3DDISPLAYMODE& desktop,
                       const D3DPRESENT_PARAMETERS& params, std::shared_ptr<DeviceHooks> hooks)
    : owner_(owner), caps_(caps), desktop_(desktop), params_(params), hooks_(std::move(hooks)) {
    owner_.AddRef();
}

// The back buffer can have two references here, one from creation and one from the render target
// slot, so both the slot and the member are released. The owner goes last.
DeviceBase::~DeviceBase() {
    releaseBindings();
    if (backBuffer_) backBuffer_->Release();
    if (autoDepth_) autoDepth_->Release();
    owner_.Release();
}

// Emptying a slot twice is harmless, because hold skips a null one.
void DeviceBase::releaseBindings() {
    for (auto& t : textures_) hold<Texture>(t, nullptr);
    hold<VertexBuffer>(stream_, nullptr);
    for (auto& b : extraStreams_) hold<VertexBuffer>(b, nullptr);
    hold<IndexBuffer>(indices_, nullptr);
    hold<Surface>(renderTarget_, nullptr);
    hold<Surface>(depthStencil_, nullptr);
}

// Leaves width and height as they were when there is no window or the query fails, so callers set
// them beforehand. A client rectangle starts at 0,0, which makes right and bottom its size.
void DeviceBase::windowClientSize(HWND window, UINT& width, UINT& height) {
    RECT r{};
    if (window && GetClientRect(window, &r)) {
        width = UINT(r.right);
        height = UINT(r.bottom);
    }
}

// Completes params_ and makes or resizes the device's own surfaces from it. The filled-in values
// stay in params_, from where Reset hands them back to the caller.
void DeviceBase::makeDeviceSurfaces() {
    // In a window a zero size means the client area, taken for each side alone: a request of 0 by
    // 480 over a client area of 800 by 600 becomes 800 by 480.
    if (params_.Windowed && (params_.BackBufferWidth == 0 || params_.BackBufferHeight == 0)) {
        UINT w = params_.BackBufferWidth, h = params_.BackBufferHeight;
        windowClientSize(params_.hDeviceWindow, w, h);
        if (params_.BackBufferWidth == 0) params_.BackBufferWidth = w;
        if (params_.BackBufferHeight == 0) params_.BackBufferHeight = h;
    }
    if (params_.BackBufferFormat == D3DFMT_UNKNOWN) params_.BackBufferFormat = desktop_.Format;
    UINT w = params_.BackBufferWidth, h = params_.BackBufferHeight;
    // An existing back buffer is resized rather than replaced, so a pointer the caller got from
    // GetBackBuffer still names the device's back buffer after a Reset.
    if (!backBuffer_) {
        backBuffer_ = new Surface(Surface::Kind::BackBuffer, w, h, params_.BackBufferFormat, D3DUSAGE_RENDERTARGET,
                                  D3DPOOL_DEFAULT, hooks_);
        backBuffer_->window = params_.hDeviceWindow;
    } else {
        backBuffer_->resize(w, h, params_.BackBufferFormat);
    }
    // When a Reset turns automatic depth off, the old surface is kept but not bound; a later Reset
    // that turns it on again resizes it.
    if (params_.EnableAutoDepthStencil) {
        if (!autoDepth_)
            autoDepth_ = new Surface(Surface::Kind::AutoDepthStencil, w, h, params_.AutoDepthStencilFormat,
                                     D3DUSAGE_DEPTHSTENCIL, D3DPOOL_DEFAULT, hooks_);
        else
            autoDepth_->resize(w, h, params_.AutoDepthStencilFormat);
    }
    hold<Surface>(renderTarget_, backBuffer_);
    hold<Surface>(depthStencil_, params_.EnableAutoDepthStencil ? autoDepth_ : nullptr);
    // Covers the whole back buffer with the full depth range; it has to follow the size worked out
    // above.
    viewport_ = D3DVIEWPORT8{0, 0, w, h, 0.0f, 1.0f};
}

// Brings the device to its starting state. Shader tables and palettes are not touched, so their
// handles and numbers stay valid across a Reset.
void DeviceBase::setDefaultStates() {
    makeDeviceSurfaces();
    // States not listed below start at 0, whatever was set before.
    renderStates_.fill(0);
    auto rs = [this](D3DRENDERSTATETYPE s, DWORD v) { renderStates_[s] = v; };
    // Depth testing starts on when the device has an automatic depth surface, and off otherwise.
    rs(D3DRS_ZENABLE, params_.EnableAutoDepthStencil ? 1 : 0);
    rs(D3DRS_FILLMODE, D3DFILL_SOLID);
    rs(D3DRS_SHADEMODE, D3DSHADE_GOURAUD);
    rs(D3DRS_ZWRITEENABLE, 1);
    rs(D3DRS_LASTPIXEL, 1);
    rs(D3DRS_SRCBLEND, D3DBLEND_ONE);
    rs(D3DRS_DESTBLEND, D3DBLEND_ZERO);
    rs(D3DRS_CULLMODE, D3DCULL_CCW);
    rs(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
    rs(D3DRS_ALPHAFUNC, D3DCMP_ALWAYS);
    // Fog end, fog density and point size are float states, so they go in as bit patterns.
    rs(D3DRS_FOGEND, floatBits(1.0f));
    rs(D3DRS_FOGDENSITY, floatBits(1.0f));
    rs(D3DRS_STENCILFAIL, D3DSTENCILOP_KEEP);
    rs(D3DRS_STENCILZFAIL, D3DSTENCILOP_KEEP);
    rs(D3DRS_STENCILPASS, D3DSTENCILOP_KEEP);
    rs(D3DRS_STENCILFUNC, D3DCMP_ALWAYS);
    rs(D3DRS_STENCILMASK, 0xFFFFFFFF);
    rs(D3DRS_STENCILWRITEMASK, 0xFFFFFFFF);
    rs(D3DRS_TEXTUREFACTOR, 0xFFFFFFFF);
    rs(D3DRS_CLIPPING, 1);
    rs(D3DRS_LIGHTING, 1);
    rs(D3DRS_COLORVERTEX, 1);
    rs(D3DRS_LOCALVIEWER, 1);
    rs(D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_COLOR1);
    rs(D3DRS_SPECULARMATERIALSOURCE, D3DMCS_COLOR2);
    rs(D3DRS_POINTSIZE, floatBits(1.0f));
    rs(D3DRS_COLORWRITEENABLE, 0xF);
    rs(D3DRS_BLENDOP, 1);
    // Stage 0 starts out multiplying the texture with the current colour and the stages after it
    // are disabled, so one bound texture works without further setup. Each stage reads the
    // coordinate set of its own number.
    for (DWORD stage = 0; stage < D3D8_TEXTURE_STAGES; ++stage) {
        auto& s = stageStates_[stage];
        s.fill(0);
        s[D3DTSS_COLOROP] = stage == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE;
        s[D3DTSS_COLORARG1] = D3DTA_TEXTURE;
        s[D3DTSS_COLORARG2] = D3DTA_CURRENT;
        s[D3DTSS_ALPHAOP] = stage == 0 ? D3DTOP_SELECTARG1 : D3DTOP_DISABLE;
        s[D3DTSS_ALPHAARG1] = D3DTA_TEXTURE;
        s[D3DTSS_ALPHAARG2] = D3DTA_CURRENT;
        s[D3DTSS_TEXCOORDINDEX] = stage;
        s[D3DTSS_ADDRESSU] = D3DTADDRESS_WRAP;
        s[D3DTSS_ADDRESSV] = D3DTADDRESS_WRAP;
        s[D3DTSS_MAGFILTER] = D3DTEXF_POINT;
        s[D3DTSS_MINFILTER] = D3DTEXF_POINT;
        s[D3DTSS_MIPFILTER] = D3DTEXF_NONE;
        s[D3DTSS_MAXANISOTROPY] = 1;
        hold<Texture>(textures_[stage], nullptr);
    }
    // An empty table makes GetTransform answer the identity for each transform.
    transforms_.clear();
    material_ = D3DMATERIAL8{};
    lights_.clear();
    lightEnabled_.clear();
    // Zero means no shader is selected; the shaders themselves remain in their tables.
    vertexShader_ = 0;
    pixelShader_ = 0;
    // With the stream empty and its stride 0, DrawPrimitive is refused until SetStreamSource binds
    // a buffer.
    hold<VertexBuffer>(stream_, nullptr);
    streamStride_ = 0;
    for (auto& b : extraStreams_) hold<VertexBuffer>(b, nullptr);
    extraStrides_.fill(0);
    hold<IndexBuffer>(indices_, nullptr);
    baseVertexIndex_ = 0;
}

// Walks a lost device towards its reset. Once canReset agrees, the first call still answers
// D3DERR_DEVICELOST, the next ones D3DERR_DEVICENOTRESET, and after a successful Reset the answer
// is D3D_OK. Until canReset agrees the state stays Lost.
HRESULT DeviceBase::TestCooperativeLevel() {
    if (loss_ == Loss::Lost && canReset()) {
        // Report the loss once; from then on the device waits for its reset.
        loss_ = Loss::NotReset;
        return D3DERR_DEVICELOST;
    }
    if (loss_ == Loss::Lost) return D3DERR_DEVICELOST;
    if (loss_ == Loss::NotReset) return D3DERR_DEVICENOTRESET;
    return D3D_OK;
}

// Accepted and ignored, as this class has nothing to discard.
HRESULT DeviceBase::ResourceManagerDiscardBytes(DWORD) {
    return D3D_OK;
}

HRESULT DeviceBase::GetDeviceCaps(D3DCAPS8* caps) {
    if (!caps) return D3DERR_INVALIDCALL;
    *caps = caps_;
    return D3D_OK;
}

// A windowed device shows the desktop's mode; a full-screen one has its mode put together from the
// back buffer's size and format and the requested refresh rate.
HRESULT DeviceBase::GetDisplayMode(D3DDISPLAYMODE* mode) {
    if (!mode) return D3DERR_INVALIDCALL;
    if (params_.Windowed)
        *mode = desktop_;
    else
        *mode = D3DDISPLAYMODE{params_.BackBufferWidth, params_.BackBufferHeight,
                               params_.FullScreen_RefreshRateInHz, params_.BackBufferFormat};
    return D3D_OK;
}

// Extra chains exist for windows only, so a full-screen request or a missing window is refused.
// The chain shares the device's hooks and so enters the same count that Reset checks.
HRESULT DeviceBase::CreateAdditionalSwapChain(D3DPRESENT_PARAMETERS* params, IDirect3DSwapChain8** chain) {
    if (!params || !chain || !params->Windowed || !params->hDeviceWindow) return D3DERR_INVALIDCALL;
    UINT w = params->BackBufferWidth, h = params->BackBufferHeight;
    if (w == 0 || h == 0) windowClientSize(params->hDeviceWindow, w, h);
    // An unknown format falls back to the desktop's, as it does for the device's own back buffer.
    D3DFORMAT format = params->BackBufferFormat == D3DFMT_UNKNOWN ? desktop_.Format : params->BackBufferFormat;
    *chain = new SwapChain(*this, params->hDeviceWindow, format, w, h, hooks_);
    return D3D_OK;
}

// Refuses while the loss state is Lost, so a caller has to poll TestCooperativeLevel until it
// moves on. A device that was not lost may be reset too, for example to change its size.
HRESULT DeviceBase::Reset(D3DPRESENT_PARAMETERS* params) {
    if (!params) return D3DERR_INVALIDCALL;
    // As in Direct3D 8: every default-pool resource must be gone.
    if (hooks_->liveDefaultPool() > 0) return D3DERR_INVALIDCALL;
    if (loss_ == Loss::Lost) return D3DERR_DEVICELOST;
    params_ = *params;
    // Reads the params just stored and fills in their gaps, so the copy back to the caller must
    // come after it. Bindings are dropped here, but after the count was checked: a default-pool
    // texture still bound to a stage is kept alive by that slot and blocks the Reset.
    setDefaultStates();
    *params = params_;
    loss_ = Loss::None;
    // A scene left open does not carry over, so the next BeginScene succeeds.
    inScene_ = false;
    return D3D_OK;
}

// Reports D3DERR_DEVICELOST in both loss states; telling them apart is left to
// TestCooperativeLevel.
HRESULT DeviceBase::Present(const RECT*, const RECT*, HWND, const void*) {
    return loss_ == Loss::None ? D3D_OK : D3DERR_DEVICELOST;
}

HRESULT DeviceBase::presentSwapChain(SwapChain&) {
    return loss_ == Loss::None ? D3D_OK : D3DERR_DEVICELOST;
}

HRESULT DeviceBase::GetBackBuffer(UINT index, D3DBACKBUFFER_TYPE, IDirect3DSurface8** surface) {
    if (index != 0 || !surface) return D3DERR_INVALIDCALL;
    backBuffer_->AddRef();
    *surface = backBuffer_;
    return D3D_OK;
}

HRESULT DeviceBase::CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
                                  D3DPOOL pool, IDirect3DTexture8** texture) {
    // A format is usable when it has a size per pixel or is compressed. Depth formats belong to
    // CreateDepthStencilSurface.
    if (!texture || width == 0 || height == 0 || (bytesPerPixel(format) == 0 && !isCompressed(format)) ||
        isDepthFormat(format))
        return D3DERR_INVALIDCALL;
    // Keeping render targets in the default pool means each of them is counted and has to be
    // released before a Reset.
    if ((usage & D3DUSAGE_RENDERTARGET) && pool != D3DPOOL_DEFAULT) return D3DERR_INVALIDCALL;
    *texture = new Texture(width, height, levels, usage, format, pool, hooks_);
    return D3D_OK;
}

HRESULT DeviceBase::CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                                       IDirect3DVertexBuffer8** buffer) {
    // An empty buffer is refused. A new one gets the shared hooks, which stay valid for it even if
    // it outlives the device.
    if (!buffer || length == 0) return D3DERR_INVALIDCALL;
    *buffer = new VertexBuffer(length, usage, fvf, pool, hooks_);
    return D3D_OK;
}

HRESULT DeviceBase::CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                      IDirect3DIndexBuffer8** buffer) {
    // Limiting the format to these two lets DrawIndexedPrimitive treat whatever is not 32-bit as 2
    // bytes an index.
    if (!buffer || length == 0 || (format != D3DFMT_INDEX16 && format != D3DFMT_INDEX32)) return D3DERR_INVALIDCALL;
    *buffer = new IndexBuffer(length, usage, format, pool, hooks_);
    return D3D_OK;
}

// The multisample type is ignored. The surface lies in the default pool and is of a counted kind,
// unlike the automatic depth surface.
HRESULT DeviceBase::CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE,
                                              IDirect3DSurface8** surface) {
    if (!surface || width == 0 || height == 0 || !isDepthFormat(format)) return D3DERR_INVALIDCALL;
    *surface = new Surface(Surface::Kind::DepthStencil, width, height, format, D3DUSAGE_DEPTHSTENCIL,
                           D3DPOOL_DEFAULT, hooks_);
    return D3D_OK;
}

HRESULT DeviceBase::CreateImageSurface(UINT width, UINT height, D3DFORMAT format, IDirect3DSurface8** surface) {
    if (!surface || width == 0 || height == 0 || (bytesPerPixel(format) == 0 && !isCompressed(format)))
        return D3DERR_INVALIDCALL;
    *surface = new Surface(Surface::Kind::Image, width, height, format, 0, D3DPOOL_SYSTEMMEM, hooks_);
    return D3D_OK;
}

// Copies row by row without scaling or converting, hence the demand for one format. Copying a
// surface onto itself is refused, as is an object that is not this layer's Surface.
HRESULT DeviceBase::CopyRects(IDirect3DSurface8* source, const RECT* sourceRects, UINT count,
                              IDirect3DSurface8* dest, const POINT* destPoints) {
    auto* src = dynamic_cast<Surface*>(source);
    auto* dst = dynamic_cast<Surface*>(dest);
    if (!src || !dst || src == dst || src->format() != dst->format()) return D3DERR_INVALIDCALL;
    RECT whole{0, 0, LONG(src->width()), LONG(src->height())};
    // Without rectangles the whole source is copied once, whatever count was passed.
    if (!sourceRects) count = 1;
    D3DFORMAT format = src->format();
    for (UINT i = 0; i < count; ++i) {
        RECT r = sourceRects ? sourceRects[i] : whole;
        // Without points each rectangle lands at the place it has in the source.
        POINT p = destPoints ? destPoints[i] : POINT{r.left, r.top};
        // The destination takes the size of the source rectangle: 10,20 to 30,40 copied to the
        // point 5,5 fills 5,5 to 25,25.
        RECT d{p.x, p.y, p.x + (r.right - r.left), p.y + (r.bottom - r.top)};
        D3DLOCKED_RECT from{}, to{};
        // Rectangles are handled one at a time, so a failed lock leaves the earlier ones copied.
        if (FAILED(src->LockRect(&from, &r, D3DLOCK_READONLY))) return D3DERR_INVALIDCALL;
        if (FAILED(dst->LockRect(&to, &d, 0))) {
            // The source is already locked at this point and must not stay so after the error.
            src->UnlockRect();
            return D3DERR_INVALIDCALL;
        }
        // The length copied comes from the rectangle's width and not from a pitch, because the two
        // surfaces may have different pitches and a row may be followed by pixels outside the
        // rectangle.
        UINT rowBytes = rowPitch(format, UINT(r.right - r.left));
        UINT rows = storageRows(format, UINT(r.bottom - r.top));
        for (UINT y = 0; y < rows; ++y)
            std::memcpy(static_cast<uint8_t*>(to.pBits) + size_t(y) * to.Pitch,
                        static_cast<const uint8_t*>(from.pBits) + size_t(y) * from.Pitch, rowBytes);
        dst->UnlockRect();
        src->UnlockRect();
    }
    return D3D_OK;
}

// Both surfaces are checked before either is bound, so a refused call changes nothing.
HRESULT DeviceBase::SetRenderTarget(IDirect3DSurface8* target, IDirect3DSurface8* depthStencil) {
    auto* t = dynamic_cast<Surface*>(target);
    auto* d = dynamic_cast<Surface*>(depthStencil);
    // A non-null pointer whose cast fails is an object of another class; testing both tells it
    // from a null target, which is allowed.
    if (target && (!t || !(t->usage() & D3DUSAGE_RENDERTARGET))) return D3DERR_INVALIDCALL;
    if (depthStencil && (!d || !(d->usage() & D3DUSAGE_DEPTHSTENCIL))) return D3DERR_INVALIDCALL;
    // A null target keeps the current one.
    if (t) hold<Surface>(renderTarget_, t);
    // Unlike the target, a null depth surface is bound as null, which makes later depth and
    // stencil clears fail.
    hold<Surface>(depthStencil_, d);
    // Uses the target now in the slot, so it must follow the binding above. It also runs when the
    // target was null, so a viewport set earlier is lost.
    viewport_ = D3DVIEWPORT8{0, 0, renderTarget_->width(), renderTarget_->height(), 0.0f, 1.0f};
    return D3D_OK;
}

HRESULT DeviceBase::GetRenderTarget(IDirect3DSurface8** target) {
    if (!target) return D3DERR_INVALIDCALL;
    renderTarget_->AddRef();
    *target = renderTarget_;
    return D3D_OK;
}

// The out pointer is written before the test, so it holds null when the answer is D3DERR_NOTFOUND.
HRESULT DeviceBase::GetDepthStencilSurface(IDirect3DSurface8** depthStencil) {
    if (!depthStencil) return D3DERR_INVALIDCALL;
    *depthStencil = depthStencil_;
    if (!depthStencil_) return D3DERR_NOTFOUND;
    depthStencil_->AddRef();
    return D3D_OK;
}

// Scenes do not nest: a second BeginScene without an EndScene between them is refused.
HRESULT DeviceBase::BeginScene() {
    if (inScene_) return D3DERR_INVALIDCALL;
    inScene_ = true;
    return D3D_OK;
}

HRESULT DeviceBase::EndScene() {
    if (!inScene_) return D3DERR_INVALIDCALL;
    inScene_ = false;
    return D3D_OK;
}

// Checks the arguments alone; colour and stencil value are unnamed because nothing is written
// here. A count without rectangles, no flags, or a depth outside 0 to 1 is refused.
HRESULT DeviceBase::Clear(DWORD count, const RECT* rects, DWORD flags, D3DCOLOR, float z, DWORD) {
    if ((count && !rects) || flags == 0 || z < 0.0f || z > 1.0f) return D3DERR_INVALIDCALL;
    // Clearing depth or stencil needs a bound depth surface, so a caller who unbound it must leave
    // these flags out.
    if ((flags & (D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) && !depthStencil_) return D3DERR_INVALIDCALL;
    return D3D_OK;
}

HRESULT DeviceBase::SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) {
    // The same bound guards the getter, so a state that can be stored can also be read.
    if (!matrix || state >= 512) return D3DERR_INVALIDCALL;
    transforms_[state] = *matrix;
    return D3D_OK;
}

HRESULT DeviceBase::GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) {
    if (!matrix || state >= 512) return D3DERR_INVALIDCALL;
    auto it = transforms_.find(state);
    *matrix = it == transforms_.end() ? identityMatrix() : it->second;
    return D3D_OK;
}

// The far edges may touch the target's but not pass them: on a target 640 wide, X 600 with width
// 40 is accepted and width 41 is refused.
HRESULT DeviceBase::SetViewport(const D3DVIEWPORT8* viewport) {
    if (!viewport || viewport->X + viewport->Width > renderTarget_->width() ||
        viewport->Y + viewport->Height > renderTarget_->height())
        return D3DERR_INVALIDCALL;
    viewport_ = *viewport;
    return D3D_OK;
}

HRESULT DeviceBase::GetViewport(D3DVIEWPORT8* viewport) {
    if (!viewport) return D3DERR_INVALIDCALL;
    *viewport = viewport_;
    return D3D_OK;
}

HRESULT DeviceBase::SetMaterial(const D3DMATERIAL8* material) {
    if (!material) return D3DERR_INVALIDCALL;
    material_ = *material;
    return D3D_OK;
}

HRESULT DeviceBase::GetMaterial(D3DMATERIAL8* material) {
    if (!material) return D3DERR_INVALIDCALL;
    *material = material_;
    return D3D_OK;
}

// The type test relies on point, spot and directional being consecutive values. A refused light
// leaves the one stored before in place.
HRESULT DeviceBase::SetLight(DWORD index, const D3DLIGHT8* light) {
    if (!light || light->Type < D3DLIGHT_POINT || light->Type > D3DLIGHT_DIRECTIONAL) return D3DERR_INVALIDCALL;
    lights_[index] = *light;
    return D3D_OK;
}

// An index is known once SetLight or LightEnable has touched it; others are refused.
HRESULT DeviceBase::GetLight(DWORD index, D3DLIGHT8* light) {
    auto it = lights_.find(index);
    if (!light || it == lights_.end()) return D3DERR_INVALIDCALL;
    *light = it->second;
    return D3D_OK;
}

// Turning off an unknown index also creates its default light, so GetLight succeeds afterwards.
HRESULT DeviceBase::LightEnable(DWORD index, BOOL enable) {
    if (!lights_.count(index)) {
        // Enabling a light never set gives the default directional white light.
        D3DLIGHT8 light{};
        light.Type = D3DLIGHT_DIRECTIONAL;
        light.Diffuse = D3DCOLORVALUE{1, 1, 1, 0};
        light.Direction = D3DVECTOR{0, 0, 1};
        lights_[index] = light;
    }
    // A BOOL may hold any non-zero value for true, so it is reduced to a plain flag.
    lightEnabled_[index] = enable != FALSE;
    return D3D_OK;
}

// Just the state number is checked. The value is kept as given and read back unchanged.
HRESULT DeviceBase::SetRenderState(D3DRENDERSTATETYPE state, DWORD value) {
    if (state >= D3D8_RENDERSTATE_COUNT) return D3DERR_INVALIDCALL;
    renderStates_[state] = value;
    return D3D_OK;
}

HRESULT DeviceBase::GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) {
    if (!value || state >= D3D8_RENDERSTATE_COUNT) return D3DERR_INVALIDCALL;
    *value = renderStates_[state];
    return D3D_OK;
}

// A non-null texture that fails the cast is refused, as binding the null result would silently
// empty the stage.
HRESULT DeviceBase::SetTexture(DWORD stage, IDirect3DBaseTexture8* texture) {
    auto* t = dynamic_cast<Texture*>(texture);
    if (stage >= D3D8_TEXTURE_STAGES || (texture && !t)) return D3DERR_INVALIDCALL;
    hold<Texture>(textures_[stage], t);
    return D3D_OK;
}

HRESULT DeviceBase::GetTexture(DWORD stage, IDirect3DBaseTexture8** texture) {
    if (!texture || stage >= D3D8_TEXTURE_STAGES) return D3DERR_INVALIDCALL;
    *texture = textures_[stage];
    // An empty stage gives null with no reference to add.
    if (*texture) (*texture)->AddRef();
    return D3D_OK;
}

HRESULT DeviceBase::SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) {
    if (stage >= D3D8_TEXTURE_STAGES || type >= D3D8_TEXTURESTAGESTATE_COUNT) return D3DERR_INVALIDCALL;
    stageStates_[stage][type] = value;
    return D3D_OK;
}

HRESULT DeviceBase::GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value) {
    if (!value || stage >= D3D8_TEXTURE_STAGES || type >= D3D8_TEXTURESTAGESTATE_COUNT) return D3DERR_INVALIDCALL;
    *value = stageStates_[stage][type];
    return D3D_OK;
}

// Makes the palette on first use and replaces it after that, copying a full 256 entries.
HRESULT DeviceBase::SetPaletteEntries(UINT paletteNumber, const PALETTEENTRY* entries) {
    if (!entries) return D3DERR_INVALIDCALL;
    Palette& p = palettes_[paletteNumber];
    std::memcpy(p.entries.data(), entries, sizeof(PALETTEENTRY) * 256);
    // One counter serves all palettes, so no two writes share a version. With the counter at 4,
    // writing palette 3 gives it 5, writing palette 7 gives that 6, and writing palette 3 again
    // gives it 7; a changed version therefore shows changed entries.
    p.version = ++paletteVersions_;
    return D3D_OK;
}

HRESULT DeviceBase::GetPaletteEntries(UINT paletteNumber, PALETTEENTRY* entries) {
    auto it = palettes_.find(paletteNumber);
    if (!entries || it == palettes_.end()) return D3DERR_INVALIDCALL;
    std::memcpy(entries, it->second.entries.data(), sizeof(PALETTEENTRY) * 256);
    return D3D_OK;
}

// The palette must have been filled by SetPaletteEntries first, so the current number set here
// refers to stored entries.
HRESULT DeviceBase::SetCurrentTexturePalette(UINT paletteNumber) {
    if (!palettes_.count(paletteNumber)) return D3DERR_INVALIDCALL;
    currentPalette_ = paletteNumber;
    return D3D_OK;
}

// Gives the number of vertices, or indices, a draw reads. Strips and fans share vertices: 10
// triangles take 12, but none take 0 and not 2. An unknown type gives 0, so the draws check the
// type themselves before calling.
UINT DeviceBase::vertexCount(D3DPRIMITIVETYPE type, UINT primitives) {
    switch (type) {
    case D3DPT_POINTLIST: return primitives;
    case D3DPT_LINELIST: return primitives * 2;
    case D3DPT_LINESTRIP: return primitives ? primitives + 1 : 0;
    case D3DPT_TRIANGLELIST: return primitives * 3;
    case D3DPT_TRIANGLESTRIP:
    case D3DPT_TRIANGLEFAN: return primitives ? primitives + 2 : 0;
    }
    return 0;
}

HRESULT DeviceBase::DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount) {
    if (type < D3DPT_POINTLIST || type > D3DPT_TRIANGLEFAN || !stream_ || streamStride_ == 0) return D3DERR_INVALIDCALL;
    // Finds the byte where reading ends: from vertex 4, two listed triangles at stride 32 end at
    // (4 + 6) * 32 = 320. A buffer of exactly that size passes. The 64-bit sum keeps a large start
    // vertex from wrapping to a small, acceptable end.
    uint64_t end = (uint64_t(startVertex) + vertexCount(type, primitiveCount)) * streamStride_;
    return end <= stream_->size() ? D3D_OK : D3DERR_INVALIDCALL;
}

// Checks the range read from the index buffer, not the vertices the indices point to; the unnamed
// arguments are unused.
HRESULT DeviceBase::DrawIndexedPrimitive(D3DPRIMITIVETYPE type, UINT, UINT, UINT startIndex, UINT primitiveCount) {
    if (type < D3DPT_POINTLIST || type > D3DPT_TRIANGLEFAN || !stream_ || !indices_ || streamStride_ == 0)
        return D3DERR_INVALIDCALL;
    UINT indexSize = indices_->format() == D3DFMT_INDEX32 ? 4 : 2;
    // From index 30, ten listed triangles of 16-bit indices end at (30 + 30) * 2 = 120 bytes.
    uint64_t end = (uint64_t(startIndex) + vertexCount(type, primitiveCount)) * indexSize;
    return end <= indices_->size() ? D3D_OK : D3DERR_INVALIDCALL;
}

HRESULT DeviceBase::DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT, const void* vertices, UINT stride) {
    if (type < D3DPT_POINTLIST || type > D3DPT_TRIANGLEFAN || !vertices || stride == 0) return D3DERR_INVALIDCALL;
    // Drawing from memory unbinds the stream, as Direct3D 8 does.
    hold<VertexBuffer>(stream_, nullptr);
    // A zero stride goes with the empty slot. Streams above 0 keep their buffers.
    streamStride_ = 0;
    return D3D_OK;
}

// Checks everything before it unbinds, so a refused call leaves the bindings alone.
HRESULT DeviceBase::DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, UINT, UINT, UINT, const void* indices,
                                           D3DFORMAT indexFormat, const void* vertices, UINT stride) {
    if (type < D3DPT_POINTLIST || type > D3DPT_TRIANGLEFAN || !indices || !vertices || stride == 0 ||
        (indexFormat != D3DFMT_INDEX16 && indexFormat != D3DFMT_INDEX32))
        return D3DERR_INVALIDCALL;
    hold<VertexBuffer>(stream_, nullptr);
    streamStride_ = 0;
    // The indices came from memory too, so the index buffer and its base are dropped along with
    // the stream.
    hold<IndexBuffer>(indices_, nullptr);
    baseVertexIndex_ = 0;
    return D3D_OK;
}

HRESULT DeviceBase::CreateVertexShader(const DWORD* declaration, const DWORD* function, DWORD* handle, DWORD) {
    // No programmable vertex shading yet: only declarations for fixed function.
    if (!declaration || function || !handle) return D3DERR_INVALIDCALL;
    // The declaration is copied up to and including its end token, so the caller's array need not
    // outlive the call.
    std::vector<DWORD> decl;
    for (const DWORD* p = declaration; decl.size() < 256; ++p) {
        decl.push_back(*p);
        if (*p == 0xFFFFFFFF) break;
    }
    // The low bit marks a created handle: counter value 5 gives 11. That keeps it apart from a
    // vertex format, which is even.
    DWORD h = (nextShaderHandle_++ << 1) | 1;
    vertexShaders_[h] = std::move(decl);
    *handle = h;
    return D3D_OK;
}

// An even handle is a vertex format and is taken without a lookup; an odd one must still be in the
// table.
HRESULT DeviceBase::SetVertexShader(DWORD handle) {
    if ((handle & 1) && !vertexShaders_.count(handle)) return D3DERR_INVALIDCALL;
    vertexShader_ = handle;
    return D3D_OK;
}

HRESULT DeviceBase::DeleteVertexShader(DWORD handle) {
    if (!vertexShaders_.erase(handle)) return D3DERR_INVALIDCALL;
    // Deleting the selected shader also deselects it, so the current handle does not name an
    // erased entry.
    if (vertexShader_ == handle) vertexShader_ = 0;
    return D3D_OK;
}

// Constants are accepted and dropped, since no vertex shader program can be created here.
HRESULT DeviceBase::SetVertexShaderConstant(DWORD, const void* data, DWORD) {
    return data ? D3D_OK : D3DERR_INVALIDCALL;
}

HRESULT DeviceBase::CreatePixelShader(const DWORD* function, DWORD* handle) {
    // Caps without pixel shaders (version 0) have none; otherwise a token
    // stream of version 1.x up to the caps' own, ended by the end token, is
    // kept as given (nothing here runs it).
    if (!pixelShadersOffered() || !function || !handle) return D3DERR_INVALIDCALL;
    const DWORD version = function[0];
    // The high half must mark a pixel shader and the next byte a major version of 1. With caps of
    // version 1.1, 0xFFFF0101 is accepted and 0xFFFF0104 refused.
    if ((version & 0xFFFF0000) != 0xFFFF0000 || (version & 0xFF00) != 0x0100 ||
        (version & 0xFFFF) > (caps_.PixelShaderVersion & 0xFFFF))
        return D3DERR_INVALIDCALL;
    constexpr size_t kMaxTokens = 4096;
    std::vector<DWORD> tokens;
    // Stops at the end token or at the limit, so a stream without an end is not read on and on.
    for (const DWORD* p = function; tokens.size() < kMaxTokens; ++p) {
        tokens.push_back(*p);
        if (*p == 0x0000FFFF) break;
    }
    // The loop ran to its limit without meeting the end token; such a stream is refused before a
    // handle is used up.
    if (tokens.back() != 0x0000FFFF) return D3DERR_INVALIDCALL;
    // Draws on the same counter as vertex shaders but leaves the low bit clear: counter value 6
    // gives 12.
    DWORD h = nextShaderHandle_++ << 1;
    pixelShaders_[h] = std::move(tokens);
    *handle = h;
    return D3D_OK;
}

HRESULT DeviceBase::SetPixelShader(DWORD handle) {
    // Zero needs no table entry, as it selects no shader.
    if (handle != 0 && !pixelShaders_.count(handle)) return D3DERR_INVALIDCALL;
    pixelShader_ = handle;
    return D3D_OK;
}

HRESULT DeviceBase::DeletePixelShader(DWORD handle) {
    if (!pixelShaders_.erase(handle)) return D3DERR_INVALIDCALL;
    if (pixelShader_ == handle) pixelShader_ = 0;
    return D3D_OK;
}

HRESULT DeviceBase::SetPixelShaderConstant(DWORD reg, const void* data, DWORD count) {
    // Version 1.x shaders have eight constant registers.
    if (!pixelShadersOffered() || !data || reg > 8 || count > 8 - reg) return D3DERR_INVALIDCALL;
    return D3D_OK;
}

// Stream 0 has a slot of its own, the one the draw checks read; stream n above it is kept at place
// n - 1 of the extra arrays. A null buffer empties the slot.
HRESULT DeviceBase::SetStreamSource(UINT stream, IDirect3DVertexBuffer8* buffer, UINT stride) {
    auto* b = dynamic_cast<VertexBuffer*>(buffer);
    // The stream must be within what the caps offer and also have a slot here. The second test
    // allows a stream equal to the array's size, because the index used is one less.
    if (stream >= caps_.MaxStreams || stream > extraStreams_.size() || (buffer && !b)) return D3DERR_INVALIDCALL;
    if (stream > 0) {
        hold<VertexBuffer>(extraStreams_[stream - 1], b);
        extraStrides_[stream - 1] = stride;
        return D3D_OK;
    }
    hold<VertexBuffer>(stream_, b);
    streamStride_ = stride;
    return D3D_OK;
}

// Replaces the buffer and its base together; a refused buffer leaves both as they were.
HRESULT DeviceBase::SetIndices(IDirect3DIndexBuffer8* buffer, UINT baseVertexIndex) {
    auto* b = dynamic_cast<IndexBuffer*>(buffer);
    if (buffer && !b) return D3DERR_INVALIDCALL;
    hold<IndexBuffer>(indices_, b);
    baseVertexIndex_ = baseVertexIndex;
    return D3D_OK;
}

} // namespace d3d8
