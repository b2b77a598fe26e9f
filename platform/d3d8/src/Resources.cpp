/*
 * Keeps the memory copies of textures and surfaces behind the Direct3D 8 interfaces and hands out
 * pointers into them while they are locked. A surface either owns its pixels or is a view of one
 * texture level, taking its size, pixels, locking and reference count from that texture. Both
 * kinds lock through lockLevel and unlockLevel, and a writable lock raises the level's version,
 * which the GL upload compares with the last one it sent. Hooks, when given, hear of creation and
 * destruction and are called to sync memory before a texture or back buffer is locked.
 */
#include "Resources.h"

#include "Formats.h"

namespace d3d8 {

namespace {
std::atomic<uint64_t> nextId{1};
}

// The atomic counter starts at 1, so objects made on different threads get distinct ids and 0 is
// not handed out first.
Identified::Identified() : id(nextId++) {}

void Level::allocate(D3DFORMAT format, UINT w, UINT h) {
    width = w;
    height = h;
    pitch = rowPitch(format, w);
    bytes.assign(size_t(pitch) * storageRows(format, h), 0);
}

HRESULT lockLevel(Level& level, D3DFORMAT format, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) {
    if (!locked) return D3DERR_INVALIDCALL;
    RECT r = rect ? *rect : RECT{0, 0, LONG(level.width), LONG(level.height)};
    // An empty rectangle passes, but one reaching outside the level does not: on a 64 wide level,
    // right = 64 is accepted and 65 refused.
    if (r.left < 0 || r.top < 0 || r.right > LONG(level.width) || r.bottom > LONG(level.height) ||
        r.left > r.right || r.top > r.bottom)
        return D3DERR_INVALIDCALL;
    bool expected = false;
    // Claiming the flag before the mutex makes a second lock of the same level fail at once
    // instead of blocking. The wait on the guard is then for an upload that is reading the bytes.
    if (!level.locked.compare_exchange_strong(expected, true)) return D3DERR_INVALIDCALL;
    level.guard.lock();
    level.lockWrites = (flags & D3DLOCK_READONLY) == 0;
    locked->Pitch = int(level.pitch);
    // The pointer starts at the rectangle's corner while the pitch remains that of the whole
    // level, so callers step rows by Pitch and not by the rectangle's width.
    locked->pBits = level.bytes.data() + pixelOffset(format, level.pitch, r.left, r.top);
    return D3D_OK;
}

HRESULT unlockLevel(Level& level) {
    if (!level.locked.load()) return D3DERR_INVALIDCALL;
    // Raised while the guard is still held, so an upload that gets the guard records the version
    // belonging to the bytes it sent.
    if (level.lockWrites) ++level.version;
    level.guard.unlock();
    level.locked = false;
    return D3D_OK;
}

Surface::Surface(Texture& container, UINT level)
    : kind_(Kind::TextureLevel), container_(&container), level_(level), format_(container.format()),
      usage_(container.usage()), pool_(container.pool()) {}

Surface::Surface(Kind kind, UINT width, UINT height, D3DFORMAT format, DWORD usage, D3DPOOL pool,
                 std::shared_ptr<ResourceHooks> hooks)
    : kind_(kind), format_(format), usage_(usage), pool_(pool), hooks_(std::move(hooks)) {
    // Depth surfaces are never locked: they keep no memory copy.
    resize(width, height, format);
    if (hooks_) hooks_->created(*this, pool_);
}

Surface::~Surface() {
    if (hooks_) hooks_->destroyed(*this, pool_);
}

ULONG Surface::AddRef() {
    // A level's surface has no lifetime of its own: a reference to it keeps the whole texture
    // alive.
    if (container_) return container_->AddRef();
    return ++refs_;
}

ULONG Surface::Release() {
    if (container_) return container_->Release();
    // The count is copied first because the member is gone after the delete.
    ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
}

UINT Surface::width() const {
    return container_ ? container_->levels_[level_]->width : own_.width;
}

UINT Surface::height() const {
    return container_ ? container_->levels_[level_]->height : own_.height;
}

Level& Surface::pixels() {
    return container_ ? container_->level(level_) : own_;
}

void Surface::resize(UINT width, UINT height, D3DFORMAT format) {
    format_ = format;
    bool depth = kind_ == Kind::DepthStencil || kind_ == Kind::AutoDepthStencil;
    // Depth surfaces allocate 0x0, then get their real size back below so that width() and
    // height() still report it.
    own_.allocate(format, depth ? 0 : width, depth ? 0 : height);
    own_.width = width;
    own_.height = height;
}

HRESULT Surface::GetDesc(D3DSURFACE_DESC* desc) {
    if (!desc) return D3DERR_INVALIDCALL;
    *desc = D3DSURFACE_DESC{format_, D3DRTYPE_SURFACE, usage_, pool_,
                            UINT(pixels().bytes.size()), D3DMULTISAMPLE_NONE, width(), height()};
    return D3D_OK;
}

HRESULT Surface::LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) {
    switch (kind_) {
    case Kind::TextureLevel:
        return container_->LockRect(level_, locked, rect, flags);
    case Kind::DepthStencil:
    case Kind::AutoDepthStencil:
        return D3DERR_INVALIDCALL;
    case Kind::BackBuffer:
        if (hooks_) hooks_->syncToMemory(*this);
        [[fallthrough]];
    case Kind::Image:
        return lockLevel(own_, format_, locked, rect, flags);
    }
    return D3DERR_INVALIDCALL;
}

HRESULT Surface::UnlockRect() {
    if (kind_ == Kind::TextureLevel) return container_->UnlockRect(level_);
    // Read before unlocking, since another thread may lock again with other flags as soon as the
    // level is free.
    bool wrote = own_.locked && own_.lockWrites;
    HRESULT hr = unlockLevel(own_);
    if (SUCCEEDED(hr) && wrote && kind_ == Kind::BackBuffer && hooks_) hooks_->surfaceWritten(*this);
    return hr;
}

Texture::Texture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                 std::shared_ptr<ResourceHooks> hooks)
    : format_(format), usage_(usage), pool_(pool), hooks_(std::move(hooks)) {
    UINT count = levels == 0 ? fullLevelCount(width, height) : levels;
    for (UINT i = 0; i < count; ++i) {
        levels_.push_back(std::make_unique<Level>());
        levels_.back()->allocate(format, levelSize(width, i), levelSize(height, i));
        surfaces_.push_back(std::make_unique<Surface>(*this, i));
    }
    // Until the first upload the zeros make GlDevice::opaque answer false, the cautious result.
    uploadedVersion.assign(count, 0);
    uploadedOpaque.assign(count, 0);
    uploadedTexel.assign(count, std::nullopt);
    if (hooks_) hooks_->created(*this, pool_);
}

Texture::~Texture() {
    if (hooks_) hooks_->destroyed(*this, pool_);
}

HRESULT Texture::GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) {
    if (level >= levels_.size()) return D3DERR_INVALIDCALL;
    return surfaces_[level]->GetDesc(desc);
}

HRESULT Texture::GetSurfaceLevel(UINT level, IDirect3DSurface8** surface) {
    if (!surface || level >= levels_.size()) return D3DERR_INVALIDCALL;
    // The reference goes to the texture, which owns the surface; the caller's Release on the
    // surface gives it back.
    AddRef();
    *surface = surfaces_[level].get();
    return D3D_OK;
}

HRESULT Texture::LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) {
    if (level >= levels_.size()) return D3DERR_INVALIDCALL;
    // Syncing comes before lockLevel, so the caller gets its pointer after the hook has had its
    // chance to refresh the bytes.
    if (hooks_) hooks_->syncToMemory(*this, level);
    return lockLevel(*levels_[level], format_, locked, rect, flags);
}

HRESULT Texture::UnlockRect(UINT level) {
    if (level >= levels_.size()) return D3DERR_INVALIDCALL;
    return unlockLevel(*levels_[level]);
}

HRESULT VertexBuffer::GetDesc(D3DVERTEXBUFFER_DESC* desc) {
    if (!desc) return D3DERR_INVALIDCALL;
    *desc = D3DVERTEXBUFFER_DESC{D3DFMT_VERTEXDATA, D3DRTYPE_VERTEXBUFFER, usage_, pool_, size(), fvf_};
    return D3D_OK;
}

HRESULT IndexBuffer::GetDesc(D3DINDEXBUFFER_DESC* desc) {
    if (!desc) return D3DERR_INVALIDCALL;
    *desc = D3DINDEXBUFFER_DESC{format_, D3DRTYPE_INDEXBUFFER, usage_, pool_, size()};
    return D3D_OK;
}

} // namespace d3d8
