#pragma once
// The OpenGL back end: one SDL window per device (the game's window), a
// compatibility-profile context, fixed-function state translated from the
// Direct3D numbers (lit vertices by a vertex shader with Direct3D's light
// model), and resources uploaded from their memory copies.
#include "DeviceBase.h"
#include "d3d8/D3D8Adapter.h"

#include <SDL.h>
#include <epoxy/gl.h>

#include <optional>
#include <thread>
#include <unordered_map>

namespace d3d8 {

class GlDevice;

// Resource events that need the context: deletions queue the GL names until
// the owner thread next draws; reads of video memory happen on that thread.
class GlHooks final : public DeviceHooks {
public:
    void destroyed(Identified& object, D3DPOOL pool) override;
    void syncToMemory(Texture& texture, UINT level) override;
    void syncToMemory(Surface& surface) override;
    void surfaceWritten(Surface& surface) override;

    void attach(GlDevice* device);
    // Names of destroyed resources, taken by the owner thread.
    void takeDead(std::vector<GLuint>& textures, std::vector<GLuint>& renderbuffers);

private:
    bool onOwner();
    std::mutex lock_;
    GlDevice* device_ = nullptr;
    std::thread::id owner_;
    std::vector<GLuint> deadTextures_;
    std::vector<GLuint> deadRenderbuffers_;
};

// One half (colour or alpha) of a texture unit's combiner.
struct Combiner {
    GLint mode = 0;
    GLint source[3] = {}, operand[3] = {};
    float scale = 1.0f;
};

class GlDevice final : public DeviceBase {
public:
    static HRESULT create(IDirect3D8& owner, const D3D8FakeAdapter& adapter, UINT adapterIndex, HWND window,
                          D3DPRESENT_PARAMETERS* params, IDirect3DDevice8** device);
    ~GlDevice() override;

    HRESULT TestCooperativeLevel() override;
    HRESULT Reset(D3DPRESENT_PARAMETERS* params) override;
    HRESULT Present(const RECT* source, const RECT* dest, HWND overrideWindow, const void* dirtyRegion) override;
    HRESULT presentSwapChain(SwapChain& chain) override;
    HRESULT Clear(DWORD count, const RECT* rects, DWORD flags, D3DCOLOR colour, float z, DWORD stencil) override;
    HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount) override;
    HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE type, UINT minIndex, UINT vertexCount, UINT startIndex,
                                 UINT primitiveCount) override;
    HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitiveCount, const void* vertices, UINT stride) override;
    HRESULT DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, UINT minIndex, UINT vertexCount, UINT primitiveCount,
                                   const void* indices, D3DFORMAT indexFormat, const void* vertices,
                                   UINT stride) override;

    // Called by the hooks on the owner thread.
    void readBackBuffer(Surface& surface);
    void writeBackBuffer(Surface& surface);
    void readTexture(Texture& texture, UINT level);

protected:
    bool canReset() override;

private:
    GlDevice(IDirect3D8& owner, const D3D8FakeAdapter& adapter, UINT adapterIndex,
             const D3DPRESENT_PARAMETERS& params, std::shared_ptr<GlHooks> hooks, SDL_Window* window,
             SDL_GLContext context);
    void applyDisplayMode();
    void noticeLoss();
    void makeCurrent(SDL_Window* window);
    void collectGarbage();
    // Binds the current render target; false when it cannot be drawn to.
    bool bindTarget();
    void setViewport();
    UINT targetHeight() const;
    // The texture's GL object, up to date with its memory copy.
    GLuint upload(Texture& texture);
    // Makes or drops the texture's 1x1 stand-in (see GlTextures.cpp).
    void updateFlat(Texture& texture);
    // Whether every texel of the texture, as uploaded, has full alpha.
    bool opaque(const Texture& texture) const;
    // vertexAlphaOne: the draw's vertices all carry a diffuse alpha of 1.
    void applyStates(DWORD fvf, bool vertexAlphaOne);
    // Whether the stages' output alpha is 1 for every pixel of the draw.
    bool alphaIsOne(DWORD fvf, bool lit, bool vertexAlphaOne) const;
    void applyTextureStages();
    // A texture unit's settings as last given to GL. Each draw sets all the
    // units and every call reaches the driver, so only changes are sent.
    struct UnitState {
        bool textured = false; // GL_TEXTURE_2D enabled
        GLint texGen = 0;      // the coordinates' generation mode, 0: none
        bool sampled = false;  // what follows has been set
        GLint sampling[4] = {}; // filters and wrap modes
        DWORD border = 0, lodBias = 0, constant = 0;
        Combiner colour, alpha;
    };
    void setTexGen(UnitState& unit, GLint mode);
    // Ends the frame's commands and waits for the frame before it.
    void finishFrame();
    // Vertex lighting by Direct3D's equations for a lit draw of this vertex
    // format: binds its shader and sets the lights and material; false when
    // there is no shader and the draw goes unlit.
    bool useLighting(DWORD fvf);
    uint64_t lightingKey(DWORD fvf) const;
    struct LightingProgram;
    LightingProgram* lightingProgram(uint64_t key);
    // What the projection and model-view matrices are built from. GL derives
    // its vertex state again after every matrix load, so a draw that would
    // build the same matrices as the last one keeps them.
    struct Matrices {
        bool pretransformed = false, flipY = false, hasProjection = false, hasWorld = false;
        D3DVIEWPORT8 viewport{};
        D3DMATRIX projection{}, view{}, world{};
        bool operator==(const Matrices& other) const;
    };
    void loadMatrices(const Matrices& m);
    // A texture stage's matrix as loaded: the identity, or `m`.
    struct TextureMatrix {
        bool identity = true;
        D3DMATRIX m{};
        bool operator==(const TextureMatrix& other) const;
    };
    HRESULT draw(D3DPRIMITIVETYPE type, UINT primitiveCount, const uint8_t* vertices, UINT stride, UINT firstVertex,
                 UINT vertexCount, const void* indices, bool indices32, UINT vertexSpan);

    UINT adapter_;
    std::shared_ptr<GlHooks> glHooks_;
    SDL_Window* window_;
    SDL_GLContext context_;
    bool hadFocus_ = false;
    bool flipY_ = false; // drawing into a texture: rows run top-down in GL too
    GLuint framebuffer_ = 0;
    GLuint scratchDepth_ = 0;
    UINT scratchDepthW_ = 0, scratchDepthH_ = 0;
    GLuint whiteTexture_ = 0;
    GLuint samplers_[D3D8_TEXTURE_STAGES] = {};
    bool modulateAdd_ = false;
    std::optional<Matrices> loadedMatrices_;
    std::optional<TextureMatrix> loadedTextureMatrices_[D3D8_TEXTURE_STAGES];
    UnitState units_[D3D8_TEXTURE_STAGES];
    // The client arrays enabled: a bit for each unit's coordinates, then these.
    static constexpr unsigned kNormalArray = 1u << 8, kColourArray = 1u << 9, kSpecularArray = 1u << 10;
    unsigned clientArrays_ = 0;
    std::vector<float> positions_; // screen-space vertices made homogeneous, kept for the next draw
    // The fences of the last two frames (see finishFrame): each held until the
    // frame after it is drawn; the newest frame's also to be waited on.
    GLsync heldFrames_[2] = {};
    GLsync waitFrame_ = nullptr;
    struct LightingProgram {
        static constexpr int kUniforms = 12; // seven light arrays of eight, five material vectors
        static constexpr int kFloats = 7 * 32 + 5 * 4;
        GLuint program = 0; // 0: it failed to build
        GLint location[kUniforms] = {};
        bool loaded = false;
        float last[kFloats] = {};
    };
    std::unordered_map<uint64_t, LightingProgram> lightingPrograms_;
};

IDirect3D8* createGlDirect3D();

} // namespace d3d8
