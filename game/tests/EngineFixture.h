#pragma once
// The engine wrapper started on a device of the test's choice, with the game's
// globals back at their start-up values, and small objects built in code.
#include <gtest/gtest.h>

#include <vector>

#include "RwD3D8.h"
#include "RwNullDriver.h"
#include "RpWorldObject.h"
#include "d3d8/D3D8Backend.h"
#include "game/calls/Presentation.h"
#include "game/engine/SortedRender.h"
#include "game/engine/TEngine.h"
#include "game/main/GameFailure.h"
#include "game/main/GameTick.h"
#include "game/main/Startup.h"
#include "game/pack/PackFileFunctions.h"
#include "game/pack/TPackFileSystem.h"
#include "platwin/WinWindow.h"
#include "rpworld.h"

namespace gt {

// The globals the engine wrapper reads, at their values before the start-up.
inline void ResetGameGlobals()
{
    gMainWindow = nullptr;
    gWindowWidth = 640;
    gWindowHeight = 480;
    gFullScreen = 0;
    gVoodoo = 0;
    gQuitRequested = 0;
    gExitStatus = 0;
    gGameState = 0;
    gDisplayInfo = 0;
    gFileInterface = nullptr;
    gTText = nullptr;
    gTSFXManager = nullptr;
    EmptySortedAtomics();
}

enum class Device { Null, Recording, OpenGL };

class EngineTest : public ::testing::Test {
protected:
    void TearDown() override { StopEngine(); }

    // CreateEngine, AttachPluginsAndOpen and Start, on a window of the
    // given size for the OpenGL device; `beforeStart` may choose a mode.
    void StartEngine(Device device, void (*beforeStart)() = nullptr, uint32_t width = 640, uint32_t height = 480)
    {
        ResetGameGlobals();
        gWindowWidth = width;
        gWindowHeight = height;
        if (device == Device::Null) {
            RwEngineSetDeviceGetFunction(RwNullGetDevice);
        } else {
            D3D8SelectBackend(device == Device::OpenGL ? D3D8Backend::OpenGL : D3D8Backend::Recording);
            RwEngineSetDeviceGetFunction(RwD3D8GetDevice);
        }
        // The device layer asks the window for its client size, so a real
        // (offscreen) window stands behind every device but the null one.
        static int noDevice = 0;
        HWND window = reinterpret_cast<HWND>(&noDevice);
        if (device != Device::Null) {
            window_ = WinCreateWindow("engine", static_cast<int>(gWindowWidth), static_cast<int>(gWindowHeight), 0);
            ASSERT_NE(window_, nullptr);
            gMainWindow = window = window_;
        }
        ASSERT_EQ(CreateEngine(), 1);
        ASSERT_EQ(gTEngine->AttachPluginsAndOpen(window), 1);
        if (beforeStart) beforeStart();
        ASSERT_EQ(gTEngine->Start(), 1);
        // Files are read through the pack file system, without archives here.
        gTPackFileSystem = new TPackFileSystem;
        gFileInterface = RwEngineGetFileFunctions();
        PackInstallFileFunctions(gFileInterface);
        gTText = TextCreate();
        gTSFXManager = SFXManagerCreate();
    }

    void StopEngine()
    {
        for (RpAtomic* atomic : atomics_) {
            if (RpWorld* world = RpAtomicGetWorld(atomic)) RpWorldRemoveAtomic(world, atomic);
            RwFrame* frame = RpAtomicGetFrame(atomic);
            RpAtomicDestroy(atomic);
            if (frame) RwFrameDestroy(frame);
        }
        atomics_.clear();
        TextDestroy(gTText);
        SFXManagerDestroy(gTSFXManager);
        delete gTEngine;
        gTEngine = nullptr;
        delete gTPackFileSystem;
        gTPackFileSystem = nullptr;
        ResetGameGlobals();
        if (window_) DestroyWindow(window_);
        window_ = nullptr;
        D3D8SelectBackend(D3D8Backend::OpenGL);
        RwEngineSetDeviceGetFunction(RwD3D8GetDevice);
    }

    // A square of side `size` in the plane z = 0 of its frame, facing +z, with
    // pre-lit colour `colour` and a material of that colour; its frame sits at
    // `position`. Freed by the fixture.
    RpAtomic* MakeSquare(RwReal size, RwRGBA colour, RwVector3 position)
    {
        RpMaterial* material = RpMaterialCreate();
        material->color = colour;
        RpGeometry* g = RpGeometryCreate(4, 2, rpGEOMETRYPRELIT | rpGEOMETRYMODULATEMATERIALCOLOR);
        RpMorphTarget& t = g->morphTarget[0];
        const RwReal h = size / 2;
        const RwVector3 corners[4] = {{-h, -h, 0}, {h, -h, 0}, {h, h, 0}, {-h, h, 0}};
        for (int i = 0; i < 4; ++i) {
            t.verts[i] = corners[i];
            g->preLitLum[i] = RwRGBA{255, 255, 255, 255};
        }
        RpGeometryTriangleSetVertexIndices(g, &g->triangles[0], 0, 1, 2);
        RpGeometryTriangleSetMaterial(g, &g->triangles[0], material);
        RpGeometryTriangleSetVertexIndices(g, &g->triangles[1], 0, 2, 3);
        RpGeometryTriangleSetMaterial(g, &g->triangles[1], material);
        RpMorphTargetCalcBoundingSphere(&t, &t.boundingSphere);
        RpGeometryUnlock(g);
        RpMaterialDestroy(material);
        RpAtomic* atomic = RpAtomicCreate();
        RwFrame* frame = RwFrameCreate();
        RwFrameTranslate(frame, &position, rwCOMBINEREPLACE);
        RpAtomicSetFrame(atomic, frame);
        RpAtomicSetGeometry(atomic, g, 0);
        RpGeometryDestroy(g);
        atomics_.push_back(atomic);
        return atomic;
    }

    HWND window_ = nullptr;
    std::vector<RpAtomic*> atomics_;
};

}  // namespace gt
