#pragma once
// The resources both back ends share: each keeps its pixels, vertices or
// indices in memory (so locks work on any thread and survive context loss);
// the OpenGL back end uploads from that copy when it next uses the resource.
#include "d3d8/D3D8.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace d3d8 {

class Texture;
class Surface;

// Every object of the layer carries an id (the recording back end logs it).
class Identified {
public:
    Identified();
    virtual ~Identified() = default;
    const uint64_t id;
};

// What the device wants to know about its resources. Resources keep the hooks
// alive, so a resource released after its device is still safe.
class ResourceHooks {
public:
    virtual ~ResourceHooks() = default;
    virtual void created(Identified&, D3DPOOL) {}
    virtual void destroyed(Identified&, D3DPOOL) {}
    // The memory copy is about to be read: the device brings it up to date
    // when the newer pixels are in video memory (back buffer, render targets).
    virtual void syncToMemory(Texture&, UINT /*level*/) {}
    virtual void syncToMemory(Surface&) {}
    // A locked back buffer was written: the device puts the pixels back.
    virtual void surfaceWritten(Surface&) {}
};

template <class Interface>
class Counted : public Interface, public Identified {
public:
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override {
        ULONG left = --refs_;
        if (left == 0) delete this;
        return left;
    }

protected:
    std::atomic<ULONG> refs_{1};
};

// Pixels of one level: rows top to bottom, in the format's own byte layout.
struct Level {
    UINT width = 0;
    UINT height = 0;
    UINT pitch = 0;
    std::vector<uint8_t> bytes;
    std::atomic<uint64_t> version{1}; // bumped by each writing unlock
    std::atomic<bool> locked{false};
    bool lockWrites = false;
    std::mutex guard; // held from lock to unlock, and while uploading

    void allocate(D3DFORMAT format, UINT w, UINT h);
};

class Surface final : public IDirect3DSurface8, public Identified {
public:
    enum class Kind { TextureLevel, Image, BackBuffer, DepthStencil, AutoDepthStencil };

    // A level of a texture: counted with its texture.
    Surface(Texture& container, UINT level);
    // A surface of its own.
    Surface(Kind kind, UINT width, UINT height, D3DFORMAT format, DWORD usage, D3DPOOL pool,
            std::shared_ptr<ResourceHooks> hooks);
    ~Surface() override;

    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT GetDesc(D3DSURFACE_DESC* desc) override;
    HRESULT LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) override;
    HRESULT UnlockRect() override;

    Kind kind() const { return kind_; }
    Texture* container() const { return container_; }
    UINT level() const { return level_; }
    UINT width() const;
    UINT height() const;
    D3DFORMAT format() const { return format_; }
    DWORD usage() const { return usage_; }
    D3DPOOL pool() const { return pool_; }
    // The memory copy of the pixels (the texture's level for a level surface).
    Level& pixels();
    // Back buffers and depth surfaces change size when the device is reset.
    void resize(UINT width, UINT height, D3DFORMAT format);

    HWND window = nullptr;         // the window a back buffer shows in
    unsigned glName = 0;           // renderbuffer of an own depth surface

private:
    Kind kind_;
    Texture* container_ = nullptr;
    UINT level_ = 0;
    D3DFORMAT format_;
    DWORD usage_;
    D3DPOOL pool_;
    std::shared_ptr<ResourceHooks> hooks_;
    Level own_;
    std::atomic<ULONG> refs_{1};
};

class Texture final : public Counted<IDirect3DTexture8> {
public:
    Texture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
            std::shared_ptr<ResourceHooks> hooks);
    ~Texture() override;

    D3DRESOURCETYPE GetType() override { return D3DRTYPE_TEXTURE; }
    DWORD GetLevelCount() override { return DWORD(levels_.size()); }
    HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) override;
    HRESULT GetSurfaceLevel(UINT level, IDirect3DSurface8** surface) override;
    HRESULT LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) override;
    HRESULT UnlockRect(UINT level) override;

    D3DFORMAT format() const { return format_; }
    DWORD usage() const { return usage_; }
    D3DPOOL pool() const { return pool_; }
    UINT levelCount() const { return UINT(levels_.size()); }
    Level& level(UINT i) { return *levels_[i]; }
    Surface& surface(UINT i) { return *surfaces_[i]; }

    // OpenGL back end state, touched only on the context's thread.
    unsigned glName = 0;
    std::vector<uint64_t> uploadedVersion;
    std::vector<uint8_t> uploadedOpaque; // each level's pixels all have full alpha
    // Each level's one pixel (bytes as stored) when all its pixels are alike.
    std::vector<std::optional<uint32_t>> uploadedTexel;
    unsigned glFlatName = 0; // 1x1 of that pixel while every level has the same one
    std::optional<uint32_t> flatTexel; // the pixel glFlatName holds, while it is in use
    uint64_t uploadedPaletteVersion = 0;
    UINT uploadedPalette = ~0u;
    bool glNewer = false; // rendered into since the memory copy was taken

private:
    friend class Surface;
    D3DFORMAT format_;
    DWORD usage_;
    D3DPOOL pool_;
    std::shared_ptr<ResourceHooks> hooks_;
    std::vector<std::unique_ptr<Level>> levels_;
    std::vector<std::unique_ptr<Surface>> surfaces_;
};

template <class Interface, class Desc>
class Buffer : public Counted<Interface> {
public:
    Buffer(UINT length, DWORD usage, D3DPOOL pool, std::shared_ptr<ResourceHooks> hooks)
        : bytes_(length), usage_(usage), pool_(pool), hooks_(std::move(hooks)) {
        if (hooks_) hooks_->created(*this, pool_);
    }
    ~Buffer() override {
        if (hooks_) hooks_->destroyed(*this, pool_);
    }
    D3DRESOURCETYPE GetType() override = 0;
    HRESULT Lock(UINT offset, UINT size, BYTE** data, DWORD) override {
        if (!data || offset > bytes_.size() || size > bytes_.size() - offset) return D3DERR_INVALIDCALL;
        *data = bytes_.data() + offset;
        return D3D_OK;
    }
    HRESULT Unlock() override { return D3D_OK; }
    const uint8_t* data() const { return bytes_.data(); }
    UINT size() const { return UINT(bytes_.size()); }
    D3DPOOL pool() const { return pool_; }

protected:
    std::vector<uint8_t> bytes_;
    DWORD usage_;
    D3DPOOL pool_;
    std::shared_ptr<ResourceHooks> hooks_;
};

class VertexBuffer final : public Buffer<IDirect3DVertexBuffer8, D3DVERTEXBUFFER_DESC> {
public:
    VertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool, std::shared_ptr<ResourceHooks> hooks)
        : Buffer(length, usage, pool, std::move(hooks)), fvf_(fvf) {}
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_VERTEXBUFFER; }
    HRESULT GetDesc(D3DVERTEXBUFFER_DESC* desc) override;

private:
    DWORD fvf_;
};

class IndexBuffer final : public Buffer<IDirect3DIndexBuffer8, D3DINDEXBUFFER_DESC> {
public:
    IndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool, std::shared_ptr<ResourceHooks> hooks)
        : Buffer(length, usage, pool, std::move(hooks)), format_(format) {}
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_INDEXBUFFER; }
    HRESULT GetDesc(D3DINDEXBUFFER_DESC* desc) override;
    D3DFORMAT format() const { return format_; }

private:
    D3DFORMAT format_;
};

// Locks a level's memory: the rectangle's first byte and the pitch.
HRESULT lockLevel(Level& level, D3DFORMAT format, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags);
HRESULT unlockLevel(Level& level);

} // namespace d3d8
