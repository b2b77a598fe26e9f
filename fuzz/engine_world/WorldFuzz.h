#pragma once
// The world library on the Direct3D 8 driver's recording back end for the
// fuzz targets: what a target read is drawn once through the world
// pipelines, so that instancing runs on it too.
#include "FuzzEngine.h"
#include "RwD3D8.h"
#include "d3d8/D3D8Backend.h"
#include "rpworld.h"

namespace fuzzworld {

inline RwBool AttachWorld() { return RpWorldPluginAttach(); }

// Starts the engine with the world library and any further plugins.
inline bool Start(RwBool (*attach)() = AttachWorld)
{
    D3D8SelectBackend(D3D8Backend::Recording);
    return fuzzengine::Start(RwD3D8GetDevice, attach);
}

inline RwCamera *Camera()
{
    static RwCamera *camera = [] {
        RwCamera *c = RwCameraCreate();
        c->frameBuffer = RwRasterCreate(64, 64, 0, rwRASTERTYPECAMERA);
        c->zBuffer = RwRasterCreate(64, 64, 0, rwRASTERTYPEZBUFFER);
        RwFrame *f = RwFrameCreate();
        const RwVector3 back{0, 0, -50};
        RwFrameTranslate(f, &back, rwCOMBINEREPLACE);
        RwObjectSetFrame(&c->object, f);
        RwCameraSetFarClipPlane(c, 1000.0f);
        return c;
    }();
    return camera;
}

// Draws a clump, then drops what the device recorded and any stored error.
inline void Render(RpClump *clump)
{
    if (RwCameraBeginUpdate(Camera()) != nullptr) {
        RpClumpRender(clump);
        RwCameraEndUpdate(Camera());
    }
    d3d8rec::clearCalls();
    RwError e;
    RwErrorGet(&e);
}

inline void Render(RpWorld *world)
{
    RpWorldAddCamera(world, Camera());
    if (RwCameraBeginUpdate(Camera()) != nullptr) {
        RpWorldRender(world);
        RwCameraEndUpdate(Camera());
    }
    RpWorldRemoveCamera(world, Camera());
    d3d8rec::clearCalls();
    RwError e;
    RwErrorGet(&e);
}

// A memory stream over the input, positioned inside its first chunk of `type`.
class Input {
public:
    Input(const uint8_t *data, size_t size, RwUInt32 type)
    {
        memory_ = RwMemory{const_cast<RwUInt8 *>(data), (RwUInt32)size};
        stream_ = RwStreamOpen(rwSTREAMMEMORY, rwSTREAMREAD, &memory_);
        found_ = RwStreamFindChunk(stream_, type, nullptr, nullptr);
    }
    ~Input() { RwStreamClose(stream_, nullptr); }
    RwStream *stream() const { return found_ ? stream_ : nullptr; }

private:
    RwMemory memory_{};
    RwStream *stream_ = nullptr;
    bool found_ = false;
};

}  // namespace fuzzworld
