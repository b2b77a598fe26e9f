#include "GlDevice.h"

#include "Formats.h"
#include "platwin/WinDisplay.h"
#include "platwin/WinWindowNative.h"

#include <cstring>

namespace d3d8 {

void GlHooks::attach(GlDevice* device) {
    std::lock_guard<std::mutex> hold(lock_);
    device_ = device;
    owner_ = std::this_thread::get_id();
}

bool GlHooks::onOwner() {
    return device_ && std::this_thread::get_id() == owner_;
}

void GlHooks::destroyed(Identified& object, D3DPOOL pool) {
    DeviceHooks::destroyed(object, pool);
    std::lock_guard<std::mutex> hold(lock_);
    if (auto* t = dynamic_cast<Texture*>(&object)) {
        if (t->glName) deadTextures_.push_back(t->glName);
        if (t->glFlatName) deadTextures_.push_back(t->glFlatName);
    }
    if (auto* s = dynamic_cast<Surface*>(&object); s && s->glName) deadRenderbuffers_.push_back(s->glName);
}

void GlHooks::takeDead(std::vector<GLuint>& textures, std::vector<GLuint>& renderbuffers) {
    std::lock_guard<std::mutex> hold(lock_);
    textures.swap(deadTextures_);
    renderbuffers.swap(deadRenderbuffers_);
}

void GlHooks::syncToMemory(Texture& texture, UINT level) {
    // Another thread reads the memory copy as it is; video memory is the owner's.
    if (texture.glNewer && onOwner()) device_->readTexture(texture, level);
}

void GlHooks::syncToMemory(Surface& surface) {
    if (onOwner()) device_->readBackBuffer(surface);
}

void GlHooks::surfaceWritten(Surface& surface) {
    if (onOwner()) device_->writeBackBuffer(surface);
}

HRESULT GlDevice::create(IDirect3D8& owner, const D3D8FakeAdapter& adapter, UINT adapterIndex, HWND window,
                         D3DPRESENT_PARAMETERS* params, IDirect3DDevice8** device) {
    auto* sdl = static_cast<SDL_Window*>(WinWindowNativeHandle(window));
    if (!sdl) return D3DERR_INVALIDCALL;
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GLContext context = SDL_GL_CreateContext(sdl);
    if (!context) return D3DERR_NOTAVAILABLE;
    // Depth 0..1 as Direct3D has it; needs 4.5 or the clip-control extension.
    if (epoxy_gl_version() < 45 && !epoxy_has_gl_extension("GL_ARB_clip_control")) {
        SDL_GL_DeleteContext(context);
        return D3DERR_NOTAVAILABLE;
    }
    D3DPRESENT_PARAMETERS p = *params;
    p.hDeviceWindow = window;
    auto hooks = std::make_shared<GlHooks>();
    auto* d = new GlDevice(owner, adapter, adapterIndex, p, hooks, sdl, context);
    *params = d->presentParameters();
    *device = d;
    return D3D_OK;
}

GlDevice::GlDevice(IDirect3D8& owner, const D3D8FakeAdapter& adapter, UINT adapterIndex,
                   const D3DPRESENT_PARAMETERS& params, std::shared_ptr<GlHooks> hooks, SDL_Window* window,
                   SDL_GLContext context)
    : DeviceBase(owner, adapter.caps, adapter.desktop, params, hooks), adapter_(adapterIndex),
      glHooks_(std::move(hooks)), window_(window), context_(context) {
    glHooks_->attach(this);
    applyDisplayMode();
    setDefaultStates();
    makeCurrent(window_);
    glClipControl(GL_LOWER_LEFT, GL_ZERO_TO_ONE);
    glProvokingVertex(GL_FIRST_VERTEX_CONVENTION);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGenFramebuffers(1, &framebuffer_);
    glGenSamplers(D3D8_TEXTURE_STAGES, samplers_);
    glGenTextures(1, &whiteTexture_);
    glBindTexture(GL_TEXTURE_2D, whiteTexture_);
    const uint8_t white[4] = {255, 255, 255, 255};
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    modulateAdd_ = epoxy_has_gl_extension("GL_ATI_texture_env_combine3");
    // What a draw without normals or colours takes (see draw).
    glNormal3f(0.0f, 0.0f, 0.0f);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    hadFocus_ = (SDL_GetWindowFlags(window_) & SDL_WINDOW_INPUT_FOCUS) != 0;
}

GlDevice::~GlDevice() {
    glHooks_->attach(nullptr);
    if (waitFrame_) {
        makeCurrent(window_);
        glFinish();
        for (GLsync sync : {heldFrames_[0], heldFrames_[1], waitFrame_})
            if (sync) glDeleteSync(sync);
    }
    // The context takes its objects with it; resources released later only queue names.
    SDL_GL_MakeCurrent(window_, nullptr);
    SDL_GL_DeleteContext(context_);
    if (!presentParameters().Windowed) {
        SDL_SetWindowFullscreen(window_, 0);
        WinSetDisplayBitsPerPixel(0);
    }
}

void GlDevice::applyDisplayMode() {
    if (params_.Windowed) {
        SDL_SetWindowFullscreen(window_, 0);
        WinSetDisplayBitsPerPixel(0);
        return;
    }
    SDL_DisplayMode want{0, int(params_.BackBufferWidth), int(params_.BackBufferHeight),
                         int(params_.FullScreen_RefreshRateInHz), nullptr};
    SDL_DisplayMode got;
    if (SDL_GetClosestDisplayMode(int(adapter_), &want, &got)) SDL_SetWindowDisplayMode(window_, &got);
    SDL_SetWindowSize(window_, int(params_.BackBufferWidth), int(params_.BackBufferHeight));
    SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN);
    // Exclusive mode takes the screen with its focus window, shown or not.
    SDL_ShowWindow(window_);
    // The video layer accepts frames of the depth the screen now shows.
    WinSetDisplayBitsPerPixel(int(bytesPerPixel(params_.BackBufferFormat)) * 8);
}

void GlDevice::makeCurrent(SDL_Window* window) {
    if (SDL_GL_GetCurrentContext() != context_ || SDL_GL_GetCurrentWindow() != window)
        SDL_GL_MakeCurrent(window, context_);
}

void GlDevice::collectGarbage() {
    std::vector<GLuint> textures, renderbuffers;
    glHooks_->takeDead(textures, renderbuffers);
    if (!textures.empty()) glDeleteTextures(GLsizei(textures.size()), textures.data());
    if (!renderbuffers.empty()) glDeleteRenderbuffers(GLsizei(renderbuffers.size()), renderbuffers.data());
}

// A full-screen window that lost the focus, or a changed desktop mode under a
// windowed device, loses the device as Direct3D 8 does.
void GlDevice::noticeLoss() {
    Uint32 flags = SDL_GetWindowFlags(window_);
    bool focus = (flags & SDL_WINDOW_INPUT_FOCUS) != 0;
    if (!params_.Windowed && ((hadFocus_ && !focus) || (flags & SDL_WINDOW_MINIMIZED))) markLost();
    hadFocus_ = focus;
    if (params_.Windowed) {
        SDL_DisplayMode m;
        if (SDL_GetDesktopDisplayMode(int(adapter_), &m) == 0 &&
            (UINT(m.w) != desktop_.Width || UINT(m.h) != desktop_.Height)) {
            desktop_.Width = UINT(m.w);
            desktop_.Height = UINT(m.h);
            markLost();
        }
    }
}

bool GlDevice::canReset() {
    if (params_.Windowed) return true;
    Uint32 flags = SDL_GetWindowFlags(window_);
    return (flags & SDL_WINDOW_MINIMIZED) == 0 && (flags & SDL_WINDOW_INPUT_FOCUS) != 0;
}

HRESULT GlDevice::TestCooperativeLevel() {
    noticeLoss();
    return DeviceBase::TestCooperativeLevel();
}

HRESULT GlDevice::Reset(D3DPRESENT_PARAMETERS* params) {
    if (params) params->hDeviceWindow = params->hDeviceWindow ? params->hDeviceWindow : params_.hDeviceWindow;
    D3DPRESENT_PARAMETERS before = params_;
    HRESULT hr = DeviceBase::Reset(params);
    if (FAILED(hr)) return hr;
    if (before.Windowed != params_.Windowed || before.BackBufferWidth != params_.BackBufferWidth ||
        before.BackBufferHeight != params_.BackBufferHeight)
        applyDisplayMode();
    hadFocus_ = (SDL_GetWindowFlags(window_) & SDL_WINDOW_INPUT_FOCUS) != 0;
    return D3D_OK;
}

HRESULT GlDevice::Present(const RECT*, const RECT*, HWND, const void*) {
    noticeLoss();
    if (loss_ != Loss::None) return D3DERR_DEVICELOST;
    makeCurrent(window_);
    finishFrame();
    SDL_GL_SwapWindow(window_);
    return D3D_OK;
}

// Mesa's llvmpipe (22.3) may free a frame's fence as soon as it reads as
// signalled, when the reference dropped is the last one, while the rasteriser
// thread that signalled it last is still inside the signal (waking waiters,
// unlocking the fence's mutex): a write into freed memory. Every wait drops
// its reference that way (a sync object's wait, glFinish, the swap's own), so
// each frame's fence is held by a sync object nobody waits on, and a second
// sync object on the same fence (nothing is queued between the two) is the
// one waited on. The held reference goes once the frame after it is drawn:
// each rasteriser thread signals its frames' fences in order, so by then none
// is still signalling the old one. The drawing thread waits for the previous
// frame, not this one: the rasteriser threads draw this frame while the next
// is prepared, one frame ahead at most.
void GlDevice::finishFrame() {
    GLsync held = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    GLsync wait = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    if (waitFrame_) {
        glClientWaitSync(waitFrame_, 0, GL_TIMEOUT_IGNORED);
        glDeleteSync(waitFrame_);
        // The previous frame is drawn, so every thread has left the one before it.
        if (heldFrames_[0]) glDeleteSync(heldFrames_[0]);
        heldFrames_[0] = heldFrames_[1];
    }
    heldFrames_[1] = held;
    waitFrame_ = wait;
}

HRESULT GlDevice::presentSwapChain(SwapChain& chain) {
    noticeLoss();
    if (loss_ != Loss::None) return D3DERR_DEVICELOST;
    auto* sdl = static_cast<SDL_Window*>(WinWindowNativeHandle(chain.backBuffer().window));
    if (!sdl) return D3DERR_INVALIDCALL;
    makeCurrent(sdl);
    finishFrame();
    SDL_GL_SwapWindow(sdl);
    return D3D_OK;
}

UINT GlDevice::targetHeight() const {
    return renderTarget_->height();
}

bool GlDevice::bindTarget() {
    Surface& target = *renderTarget_;
    if (target.kind() == Surface::Kind::BackBuffer) {
        auto* sdl = static_cast<SDL_Window*>(WinWindowNativeHandle(target.window));
        makeCurrent(sdl ? sdl : window_);
        collectGarbage();
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDrawBuffer(GL_BACK);
        flipY_ = false;
        return true;
    }
    makeCurrent(window_);
    collectGarbage();
    Texture* texture = target.container();
    if (!texture) return false;
    GLuint name = upload(*texture);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, name, GLint(target.level()));
    GLuint depth = 0;
    if (depthStencil_ && depthStencil_->kind() == Surface::Kind::DepthStencil &&
        depthStencil_->width() >= target.width() && depthStencil_->height() >= target.height()) {
        if (!depthStencil_->glName) {
            glGenRenderbuffers(1, &depthStencil_->glName);
            glBindRenderbuffer(GL_RENDERBUFFER, depthStencil_->glName);
            glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, GLsizei(depthStencil_->width()),
                                  GLsizei(depthStencil_->height()));
        }
        depth = depthStencil_->glName;
    } else if (depthStencil_) {
        // The window's own depth buffer cannot serve a texture: a scratch one stands in.
        if (scratchDepthW_ < target.width() || scratchDepthH_ < target.height()) {
            if (!scratchDepth_) glGenRenderbuffers(1, &scratchDepth_);
            scratchDepthW_ = std::max(scratchDepthW_, target.width());
            scratchDepthH_ = std::max(scratchDepthH_, target.height());
            glBindRenderbuffer(GL_RENDERBUFFER, scratchDepth_);
            glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, GLsizei(scratchDepthW_),
                                  GLsizei(scratchDepthH_));
        }
        depth = scratchDepth_;
    }
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depth);
    glDrawBuffer(GL_COLOR_ATTACHMENT0);
    flipY_ = true;
    texture->glNewer = true;
    return glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
}

void GlDevice::setViewport() {
    const D3DVIEWPORT8& v = viewport_;
    GLint y = flipY_ ? GLint(v.Y) : GLint(targetHeight()) - GLint(v.Y + v.Height);
    glViewport(GLint(v.X), y, GLsizei(v.Width), GLsizei(v.Height));
    glDepthRange(v.MinZ, v.MaxZ);
}

HRESULT GlDevice::Clear(DWORD count, const RECT* rects, DWORD flags, D3DCOLOR colour, float z, DWORD stencil) {
    HRESULT hr = DeviceBase::Clear(count, rects, flags, colour, z, stencil);
    if (FAILED(hr)) return hr;
    if (!bindTarget()) return D3DERR_INVALIDCALL;
    GLbitfield mask = 0;
    if (flags & D3DCLEAR_TARGET) mask |= GL_COLOR_BUFFER_BIT;
    if (flags & D3DCLEAR_ZBUFFER) mask |= GL_DEPTH_BUFFER_BIT;
    if (flags & D3DCLEAR_STENCIL) mask |= GL_STENCIL_BUFFER_BIT;
    glClearColor(float((colour >> 16) & 0xFF) / 255.0f, float((colour >> 8) & 0xFF) / 255.0f,
                 float(colour & 0xFF) / 255.0f, float(colour >> 24) / 255.0f);
    glClearDepth(z);
    glClearStencil(GLint(stencil));
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDepthMask(GL_TRUE);
    glStencilMask(0xFFFFFFFF);
    glEnable(GL_SCISSOR_TEST);
    // Clears stay inside the viewport, and inside each rectangle given.
    const D3DVIEWPORT8& v = viewport_;
    RECT whole{LONG(v.X), LONG(v.Y), LONG(v.X + v.Width), LONG(v.Y + v.Height)};
    DWORD n = count ? count : 1;
    for (DWORD i = 0; i < n; ++i) {
        RECT r = count ? rects[i] : whole;
        r.left = std::max(r.left, whole.left);
        r.top = std::max(r.top, whole.top);
        r.right = std::min(r.right, whole.right);
        r.bottom = std::min(r.bottom, whole.bottom);
        if (r.right <= r.left || r.bottom <= r.top) continue;
        GLint y = flipY_ ? r.top : GLint(targetHeight()) - r.bottom;
        glScissor(r.left, y, r.right - r.left, r.bottom - r.top);
        glClear(mask);
    }
    glDisable(GL_SCISSOR_TEST);
    return D3D_OK;
}

// Pixels of the target read as BGRA bytes, top row first, then stored in the
// surface's own format.
void GlDevice::readBackBuffer(Surface& surface) {
    auto* sdl = static_cast<SDL_Window*>(WinWindowNativeHandle(surface.window));
    makeCurrent(sdl ? sdl : window_);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glReadBuffer(GL_BACK);
    Level& level = surface.pixels();
    UINT w = level.width, h = level.height;
    std::vector<uint8_t> rgba(size_t(w) * h * 4);
    glReadPixels(0, 0, GLsizei(w), GLsizei(h), GL_BGRA, GL_UNSIGNED_BYTE, rgba.data());
    for (UINT y = 0; y < h; ++y) {
        const uint8_t* src = rgba.data() + size_t(h - 1 - y) * w * 4;
        uint8_t* dst = level.bytes.data() + size_t(y) * level.pitch;
        for (UINT x = 0; x < w; ++x, src += 4) {
            uint8_t b = src[0], g = src[1], r = src[2], a = src[3];
            switch (surface.format()) {
            case D3DFMT_R5G6B5: {
                uint16_t p = uint16_t(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
                std::memcpy(dst + x * 2, &p, 2);
                break;
            }
            case D3DFMT_X1R5G5B5:
            case D3DFMT_A1R5G5B5: {
                uint16_t p = uint16_t(0x8000 | ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3));
                std::memcpy(dst + x * 2, &p, 2);
                break;
            }
            default:
                dst[x * 4 + 0] = b;
                dst[x * 4 + 1] = g;
                dst[x * 4 + 2] = r;
                dst[x * 4 + 3] = surface.format() == D3DFMT_A8R8G8B8 ? a : 0xFF;
                break;
            }
        }
    }
}

void GlDevice::writeBackBuffer(Surface& surface) {
    auto* sdl = static_cast<SDL_Window*>(WinWindowNativeHandle(surface.window));
    makeCurrent(sdl ? sdl : window_);
    Level& level = surface.pixels();
    UINT w = level.width, h = level.height;
    std::vector<uint8_t> rgba(size_t(w) * h * 4);
    for (UINT y = 0; y < h; ++y) {
        const uint8_t* src = level.bytes.data() + size_t(y) * level.pitch;
        uint8_t* dst = rgba.data() + size_t(h - 1 - y) * w * 4;
        for (UINT x = 0; x < w; ++x, dst += 4) {
            if (bytesPerPixel(surface.format()) == 4) {
                std::memcpy(dst, src + x * 4, 4);
                continue;
            }
            uint16_t p;
            std::memcpy(&p, src + x * 2, 2);
            if (surface.format() == D3DFMT_R5G6B5) {
                dst[2] = uint8_t((p >> 11) << 3), dst[1] = uint8_t(((p >> 5) & 0x3F) << 2), dst[0] = uint8_t(p << 3);
            } else {
                dst[2] = uint8_t(((p >> 10) & 0x1F) << 3), dst[1] = uint8_t(((p >> 5) & 0x1F) << 3),
                dst[0] = uint8_t(p << 3);
            }
            dst[3] = 0xFF;
        }
    }
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glDrawBuffer(GL_BACK);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_STENCIL_TEST);
    glDisable(GL_BLEND);
    glDisable(GL_ALPHA_TEST);
    glDisable(GL_FOG);
    glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glWindowPos2i(0, 0);
    glDrawPixels(GLsizei(w), GLsizei(h), GL_BGRA, GL_UNSIGNED_BYTE, rgba.data());
}

} // namespace d3d8
