#pragma once
// The material effects and particle plugins for the fuzz targets and their
// seed maker: the engine on the recording back end with fixed-function caps,
// or with pixel shaders, multiply-add and two vertex streams; and the named
// textures the seeds refer to, in the current dictionary, with the combined
// bump textures built from them.
#include <cstring>

#include "RpMatFX.h"
#include "RpParticles.h"
#include "RpRandom.h"
#include "WorldFuzz.h"

namespace fuzzeffects {

inline RwBool Attach()
{
    return RpWorldPluginAttach() && RpMatFXPluginAttach() && RpRandomPluginAttach() && RpParticlesAtomicPluginAttach();
}

// A texture of w x h texels of 0xAARRGGBB.
template <class Pixel> RwTexture *Texture(const char *name, RwInt32 w, RwInt32 h, bool alpha, Pixel pixel)
{
    RwRaster *raster = RwRasterCreate(w, h, 32, rwRASTERTYPETEXTURE | (alpha ? rwRASTERFORMAT8888 : rwRASTERFORMAT888));
    if (raster == nullptr) return nullptr;
    RwUInt8 *bits = RwRasterLock(raster, 0, rwRASTERLOCKWRITE);
    for (RwInt32 y = 0; y < h; ++y)
        for (RwInt32 x = 0; x < w; ++x) {
            const RwUInt32 p = pixel(x, y);
            std::memcpy(bits + y * raster->stride + 4 * x, &p, 4);
        }
    RwRasterUnlock(raster);
    RwTexture *texture = RwTextureCreate(raster);
    RwTextureSetName(texture, name);
    return texture;
}

struct Textures {
    RwTexture *base, *bump, *sky, *glass, *dual;
};

// The textures, held by a current dictionary for the engine's life.
inline const Textures &Named()
{
    static const Textures textures = [] {
        RwTextureDictionary *dict = RwTextureDictionarySetCurrent(RwTextureDictionaryCreate());
        Textures t{};
        t.base = Texture("base", 8, 8, false, [](int x, int y) { return 0xFF000000u | (RwUInt32)(x * 30) << 16 | (RwUInt32)(y * 30); });
        t.bump = Texture("bump", 4, 4, false, [](int x, int y) { return 0xFF000000u | (RwUInt32)(x * 60 + y * 5) << 8; });
        t.sky = Texture("sky", 4, 4, false, [](int x, int y) { return 0xFF203040u + (RwUInt32)(x * 16 + y); });
        t.glass = Texture("glass", 4, 4, true, [](int x, int) { return (RwUInt32)(x * 60) << 24 | 0x8090A0u; });
        t.dual = Texture("dual", 2, 2, true, [](int x, int y) { return 0x80FFFFFFu - (RwUInt32)(x + y); });
        for (RwTexture *texture : {t.base, t.bump, t.sky, t.glass, t.dual})
            if (texture != nullptr && dict != nullptr) RwTextureDictionaryAddTexture(dict, texture);
        // The combined textures of the bump maps the seeds carry: over the
        // base texture and over no texture.
        for (RwTexture *own : {t.base, (RwTexture *)nullptr}) {
            RpMaterial *m = RpMaterialCreate();
            RpMaterialSetTexture(m, own);
            RpMatFXMaterialSetEffects(m, rpMATFXEFFECTBUMPMAP);
            RpMatFXMaterialSetBumpMapTexture(m, t.bump);
            RpMaterialDestroy(m);
        }
        return t;
    }();
    return textures;
}

inline bool Start(bool shaders)
{
    D3D8SelectBackend(D3D8Backend::Recording);
    D3D8FakeAdapter adapter = d3d8rec::defaultAdapter();
    if (shaders) {
        adapter.caps.PixelShaderVersion = 0xFFFF0101;
        adapter.caps.MaxStreams = 2;
        adapter.caps.TextureOpCaps |= D3DTEXOPCAPS_MULTIPLYADD;
    }
    d3d8rec::setAdapters({adapter});
    if (!fuzzengine::Start(RwD3D8GetDevice, Attach)) return false;
    Named();
    return true;
}

}  // namespace fuzzeffects
