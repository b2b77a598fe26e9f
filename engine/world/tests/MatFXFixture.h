#pragma once
// Shared by the material effects and particle suites: an engine with the
// world library, material effects, random numbers and particles attached, on
// the Direct3D 8 driver's recording back end with chosen device capabilities
// (or over OpenGL), a camera, textures made from pixel functions, and quads.
#include <functional>
#include <string>

#include "RpMatFX.h"
#include "RpParticles.h"
#include "RpRandom.h"
#include "RwD3D8.h"
#include "RwD3D8RenderState.h"
#include "ViewCamera.h"
#include "WorldFixture.h"
#include "d3d8/D3D8Backend.h"

namespace mfx {

inline RwBool AttachEffects() { return RpMatFXPluginAttach() && RpRandomPluginAttach() && RpParticlesAtomicPluginAttach(); }

// Two byte strings equal, or where they part first.
inline ::testing::AssertionResult SameBytes(const wt::Bytes &got, const wt::Bytes &want)
{
    if (got == want) return ::testing::AssertionSuccess();
    size_t at = 0;
    while (at < got.size() && at < want.size() && got[at] == want[at]) ++at;
    auto byte = [](const wt::Bytes &b, size_t i) { return i < b.size() ? std::to_string(b[i]) : std::string("end"); };
    return ::testing::AssertionFailure() << "sizes " << got.size() << " and " << want.size() << ", first difference at "
                                         << at << ": " << byte(got, at) << " instead of " << byte(want, at);
}

// The device capabilities the effect passes choose by.
struct Caps {
    bool pixelShaders = false;
    bool multiplyAdd = false;
    RwUInt32 streams = 1;
    RwUInt32 stages = 4;
};

inline D3D8FakeAdapter Adapter(const Caps &caps)
{
    D3D8FakeAdapter a = d3d8rec::defaultAdapter();
    a.caps.PixelShaderVersion = caps.pixelShaders ? 0xFFFF0101 : 0;
    a.caps.MaxStreams = caps.streams;
    a.caps.MaxTextureBlendStages = a.caps.MaxSimultaneousTextures = caps.stages;
    a.caps.TextureOpCaps = 0x3FFF | (caps.multiplyAdd ? D3DTEXOPCAPS_MULTIPLYADD : 0);
    return a;
}

// A texture of w x h texels of 0xAARRGGBB from `pixel`, of a format with
// alpha only when some texel is not opaque.
inline RwTexture *MakeTexture(const char *name, RwInt32 w, RwInt32 h, const std::function<RwUInt32(int, int)> &pixel,
                              RwInt32 filter = rwFILTERNEAREST)
{
    std::vector<RwUInt32> texels;
    bool opaque = true;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            texels.push_back(pixel(x, y));
            opaque = opaque && (texels.back() >> 24) == 0xFF;
        }
    RwRaster *raster =
        RwRasterCreate(w, h, 32, rwRASTERTYPETEXTURE | (opaque ? rwRASTERFORMAT888 : rwRASTERFORMAT8888));
    if (raster == nullptr) return nullptr;
    RwUInt8 *bits = RwRasterLock(raster, 0, rwRASTERLOCKWRITE);
    for (int y = 0; y < h; ++y) std::memcpy(bits + y * raster->stride, &texels[(size_t)y * w], 4 * (size_t)w);
    RwRasterUnlock(raster);
    RwTexture *texture = RwTextureCreate(raster);
    RwTextureSetName(texture, name);
    texture->filterMode = filter;
    return texture;
}

inline RwTexture *Solid(const char *name, RwUInt32 argb, RwInt32 size = 4)
{
    return MakeTexture(name, size, size, [argb](int, int) { return argb; });
}

// The texel (x, y) of a texture's raster as 0xAARRGGBB.
inline RwUInt32 Texel(RwTexture *texture, int x, int y)
{
    RwRaster *raster = texture->raster;
    RwUInt8 *bits = RwRasterLock(raster, 0, rwRASTERLOCKREAD);
    RwUInt32 p = 0;
    std::memcpy(&p, bits + y * raster->stride + 4 * x, 4);
    RwRasterUnlock(raster);
    return p;
}

// A 2 x 2 quad in the plane z = depth, facing -z (the camera), with normals,
// two texture-coordinate sets (u along +x, v along -y) and, when asked,
// pre-lit colours.
inline RpGeometry *Quad(RpMaterial *material, RwUInt32 format, RwReal depth = 0.0f, RwReal half = 1.0f,
                        RwRGBA prelit = {255, 255, 255, 255})
{
    RpGeometry *g = RpGeometryCreate(4, 2, format | rpGEOMETRYNORMALS);
    const RwVector3 corners[4] = {{-half, half, depth}, {half, half, depth}, {-half, -half, depth}, {half, -half, depth}};
    const RwTexCoords uv[4] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    for (int i = 0; i < 4; ++i) {
        g->morphTarget[0].verts[i] = corners[i];
        g->morphTarget[0].normals[i] = RwVector3{0, 0, -1};
        for (RwInt32 s = 0; s < g->numTexCoordSets; ++s) g->texCoords[s][i] = uv[i];
        if (g->preLitLum) g->preLitLum[i] = prelit;
    }
    RpGeometryTriangleSetVertexIndices(g, &g->triangles[0], 0, 1, 2);
    RpGeometryTriangleSetMaterial(g, &g->triangles[0], material);
    RpGeometryTriangleSetVertexIndices(g, &g->triangles[1], 1, 3, 2);
    RpGeometryTriangleSetMaterial(g, &g->triangles[1], material);
    RpMorphTargetCalcBoundingSphere(&g->morphTarget[0], &g->morphTarget[0].boundingSphere);
    return RpGeometryUnlock(g);
}

// A camera at (0, 0, -distance) looking along +z at a square raster.
struct CameraRig : ViewCamera {
    void Create(RwInt32 size, RwReal distance)
    {
        CreateCamera(size, size);
        const RwVector3 back{0, 0, -distance};
        RwFrameTranslate(frame, &back, rwCOMBINEREPLACE);
        RwCameraSetNearClipPlane(camera, 0.5f);
        RwCameraSetFarClipPlane(camera, 100.0f);
    }
    void Destroy() { DestroyCamera(); }
    // The raster pixel a world point falls on.
    void Project(const RwVector3 &p, int *x, int *y) const
    {
        RwVector3 v;
        RwVector3TransformPoints(&v, &p, 1, &camera->viewMatrix);
        *x = (int)(v.x / v.z * (RwReal)camera->frameBuffer->width);
        *y = (int)(v.y / v.z * (RwReal)camera->frameBuffer->height);
    }
};

// An atomic of its own frame, destroyed with the frame.
struct Placed {
    RpAtomic *atomic = nullptr;
    RwFrame *frame = nullptr;

    void Place(RpGeometry *geometry)
    {
        atomic = RpAtomicCreate();
        frame = RwFrameCreate();
        RpAtomicSetGeometry(atomic, geometry, 0);
        RpGeometryDestroy(geometry);
        RpAtomicSetFrame(atomic, frame);
    }
    void Destroy()
    {
        if (atomic != nullptr) RpAtomicDestroy(atomic);
        if (frame != nullptr) RwFrameDestroy(frame);
        atomic = nullptr;
        frame = nullptr;
    }
};

// The engine on the recording back end with the effect plugins attached.
class Recorded : public ::testing::Test {
protected:
    void TearDown() override
    {
        rig.Destroy();
        wt::StopWorldEngine();
        D3D8SelectBackend(D3D8Backend::OpenGL);
    }
    void Start(const Caps &caps = Caps{})
    {
        D3D8SelectBackend(D3D8Backend::Recording);
        d3d8rec::reset();
        d3d8rec::setAdapters({Adapter(caps)});
        ASSERT_TRUE(wt::StartWorldEngine(RwD3D8GetDevice, nullptr, AttachEffects));
        rig.Create(320, 10.0f);
        wt::TakeError();
    }
    CameraRig rig;
};

}  // namespace mfx
