#pragma once
// The special effects' tests: an engine started without a device with the
// game's plugins, the pack file system over a temporary directory, a script
// host that runs effect descriptions written by the test under SFX\, and the
// effect manager.
#include <gtest/gtest.h>

#include <lua5.1/lua.hpp>

#include <string>
#include <vector>

#include "OpenGLWindow.h"
#include "RaceData.h"
#include "RaceDouble.h"
#include "RpCollision.h"
#include "RpHAnim.h"
#include "RpMorph.h"
#include "RpSkin.h"
#include "RpMatFX.h"
#include "RpParticles.h"
#include "RpRandom.h"
#include "RtPNG.h"
#include "RwD3D8.h"
#include "RwNullDriver.h"
#include "d3d8/D3D8Backend.h"
#include "TestDir.h"
#include "game/calls/Presentation.h"
#include "game/calls/Scripting.h"
#include "game/engine/FrameHelpers.h"
#include "game/engine/NamePlugins.h"
#include "game/engine/RayQuery.h"
#include "game/core/NameKey.h"
#include "game/entity/TEntity.h"
#include "game/entity/TEntityManager.h"
#include "game/main/GameTick.h"
#include "game/pack/PackFileFunctions.h"
#include "game/pack/TPackFileSystem.h"
#include "presentation/effects/AtomicExtInfos.h"
#include "presentation/effects/TSFXManager.h"
#include "presentation/effects/TSFX_Script.h"
#include "script/host/TScriptHost.h"

extern uint8_t gGameState;

class SFXTest : public ::testing::Test, protected OpenGLWindow {
protected:
    // Drawn through OpenGL into a window rather than recorded.
    virtual bool Drawn() const { return false; }
    // The engine's memory functions and initialisation flags (1: every
    // pooled object is an allocation of its own).
    virtual const RwMemoryFunctions* EngineMemory() const { return nullptr; }
    virtual RwUInt32 EngineFlags() const { return 0; }
    void SetUp() override
    {
        // Textures and camera rasters need a device that keeps rasters: the
        // recording one, or OpenGL for the tests that read pixels. Both ask
        // the window for its client size, so a real one stands behind either.
        ASSERT_TRUE(OpenWindow("effects", 640, 480));
        RwEngineOpenParams params{window};
        if (!Drawn()) {
            D3D8SelectBackend(D3D8Backend::Recording);
            d3d8rec::reset();
        }
        RwEngineSetDeviceGetFunction(RwD3D8GetDevice);
        ASSERT_TRUE(RwEngineInit(EngineMemory(), EngineFlags()) && RpWorldPluginAttach() && RpMatFXPluginAttach() &&
                    RpAtomicNamePluginAttach() && RpMaterialNamePluginAttach() && RpHAnimPluginAttach() && RpSkinPluginAttach() && RpRandomPluginAttach() &&
                    RpCollisionPluginAttach() && RpParticlesAtomicPluginAttach() && RpAtomicExtInfosPluginAttach() &&
                    RpWorldRayQueryPluginAttach() && RwEngineOpen(&params) && RwEngineStart());
        ASSERT_TRUE(RwImageRegisterFormat("png", RtPNGImageLoad, nullptr));
        dictionary_ = RwTextureDictionaryCreate();
        RwTextureDictionarySetCurrent(dictionary_);
        gTPackFileSystem = new TPackFileSystem;
        gFileInterface = RwEngineGetFileFunctions();
        PackInstallFileFunctions(gFileInterface);
        gGameState = 2;
        gFrameTime = 0.0625f;  // one frame a tick of a 16-frame clock, exactly
        racedouble::Clear();
        gTSFXManager = new TSFXManager;
        gTScriptHost = new TScriptHost;
        gTEntityManager = new TEntityManager;
    }
    void TearDown() override
    {
        delete gTSFXManager;
        gTSFXManager = nullptr;
        delete gTScriptHost;
        gTScriptHost = nullptr;
        gCurrentSFXScript = nullptr;
        // The test owns its entities: the manager only lists them.
        for (TKeyList* list : {&gTEntityManager->all, &gTEntityManager->pods}) list->Clear();
        gTEntityManager->player1 = nullptr;
        delete gTEntityManager;
        gTEntityManager = nullptr;
        for (TEntity* e : entities_) {
            if (e->clump) RpClumpDestroy(e->clump);
            e->clump = nullptr;
            delete e;
        }
        entities_.clear();
        racedouble::Clear();
        RwTextureDictionaryDestroy(dictionary_);
        RwEngineStop();
        RwEngineClose();
        RwEngineTerm();
        RwEngineSetDeviceGetFunction(RwNullGetDevice);
        D3D8SelectBackend(D3D8Backend::OpenGL);
        CloseWindow();
        for (TPackArchive* a : gTPackFileSystem->baseArchives) delete a;
        for (TPackArchive* a : gTPackFileSystem->priorityArchives) delete a;
        delete gTPackFileSystem;
        gTPackFileSystem = nullptr;
        gFileInterface = nullptr;
    }

    // SFX\<name>.lua.
    static void Description(const std::string& name, const std::string& text)
    {
        RaceData::File("SFX\\" + name + ".lua", text);
    }
    // A flat grid of cols x rows vertices over the square of side 2 x half
    // in the x-z plane, with one white material, texture coordinates and
    // white pre-light colours.
    static RpGeometry* Grid(int cols, int rows, float half)
    {
        const int triangles = (cols - 1) * (rows - 1) * 2;
        RpGeometry* g = RpGeometryCreate(cols * rows, triangles, rpGEOMETRYTEXTURED | rpGEOMETRYPRELIT |
                                                                     rpGEOMETRYNORMALS | rpGEOMETRYPOSITIONS);
        RpMaterial* material = RpMaterialCreate();
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < cols; ++c) {
                const int i = r * cols + c;
                const float u = static_cast<float>(c) / static_cast<float>(cols - 1);
                const float v = static_cast<float>(r) / static_cast<float>(rows - 1);
                g->morphTarget[0].verts[i] = {-half + 2 * half * u, 0, -half + 2 * half * v};
                g->morphTarget[0].normals[i] = {0, 1, 0};
                g->texCoords[0][i] = {u, v};
                g->preLitLum[i] = {255, 255, 255, 255};
            }
        int t = 0;
        for (int r = 0; r + 1 < rows; ++r)
            for (int c = 0; c + 1 < cols; ++c) {
                const auto a = static_cast<RwUInt16>(r * cols + c), b = static_cast<RwUInt16>(a + 1);
                const auto d = static_cast<RwUInt16>(a + cols), e = static_cast<RwUInt16>(d + 1);
                RpGeometryTriangleSetVertexIndices(g, &g->triangles[t], a, d, b);
                RpGeometryTriangleSetMaterial(g, &g->triangles[t++], material);
                RpGeometryTriangleSetVertexIndices(g, &g->triangles[t], b, d, e);
                RpGeometryTriangleSetMaterial(g, &g->triangles[t++], material);
            }
        RpMaterialDestroy(material);
        RpMorphTargetCalcBoundingSphere(&g->morphTarget[0], &g->morphTarget[0].boundingSphere);
        RpGeometryUnlock(g);
        return g;
    }
    struct Part {
        std::string name;
        RwVector3 position{};
        int cols = 2, rows = 2;
        float half = 1;
    };
    // A clump of named grids, each atomic on a child frame of the root.
    static RpClump* MakeClump(const std::vector<Part>& parts)
    {
        RpClump* clump = RpClumpCreate();
        RwFrame* root = RwFrameCreate();
        RpClumpSetFrame(clump, root);
        for (const Part& part : parts) {
            RwFrame* frame = RwFrameCreate();
            RwFrameTranslate(frame, &part.position, rwCOMBINEREPLACE);
            RwFrameAddChild(root, frame);
            RpAtomic* atomic = RpAtomicCreate();
            RpGeometry* geometry = Grid(part.cols, part.rows, part.half);
            RpAtomicSetGeometry(atomic, geometry, 0);
            RpGeometryDestroy(geometry);
            RpAtomicSetFrame(atomic, frame);
            if (!part.name.empty()) RaceData::NameAtomic(atomic, part.name.c_str());
            RpClumpAddAtomic(clump, atomic);
        }
        return clump;
    }
    // SFX\<name>: a clump of named grids.
    static void Clump(const std::string& name, const std::vector<Part>& parts)
    {
        RaceData::File("SFX\\" + name, RaceData::ClumpBytes(MakeClump(parts)));
    }
    // A plain entity with a clump of named grids, found by name by the scripts.
    TEntity* Entity(const char* name, const std::vector<Part>& parts, RwVector3 at = {0, 0, 0},
                    uint8_t type = kEntityPlain)
    {
        auto* entity = new TEntity(type, name, nullptr, nullptr, 0);
        entity->clump = MakeClump(parts);
        gTEntityManager->all.Add(NameKey(0, name), entity);
        if (type == kEntityPod) gTEntityManager->pods.Add(NameKey(0, name), entity);
        RwFrameTranslate(RpClumpGetFrame(entity->clump), &at, rwCOMBINEREPLACE);
        entities_.push_back(entity);
        return entity;
    }
    // Registers and starts a scripted effect of that description.
    TSFX_Script* Load(const char* name, const char* description)
    {
        auto* effect = new TSFX_Script(name, gTScriptHost, description);
        if (!gTSFXManager->Register(name, effect)) {
            delete effect;
            return nullptr;
        }
        effect->SetActive(1);
        return effect;
    }
    // One tick of the effect manager.
    static void Tick(int count = 1)
    {
        for (int i = 0; i < count; ++i) gTSFXManager->Update();
    }
    static RpAtomic* Atomic(RpClump* clump, const char* name)
    {
        for (RpAtomic* a : RaceData::AtomicsOf(clump))
            if (const char* n = RpAtomicGetName(a); n && std::string(n) == name) return a;
        return nullptr;
    }
    static RwRGBA Colour(RpAtomic* atomic) { return atomic->geometry->matList.materials[0]->color; }

    TestDir dir_;
    RwTextureDictionary* dictionary_ = nullptr;
    std::vector<TEntity*> entities_;
};
