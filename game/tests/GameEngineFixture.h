#pragma once
// An engine started with the plugins the game attaches for its models (world,
// names, hierarchical animation, skins, collision, the segment query's world
// extension) and the pack file system
// installed as its file functions, inside a temporary directory; the bytes the
// engine's writers make, and names given to atomics and materials.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "RpCollision.h"
#include "RpHAnim.h"
#include "RpMorph.h"
#include "RpSkin.h"
#include "TestDir.h"
#include "bfzpack/BfzWriter.h"
#include "game/core/GameMemory.h"
#include "game/engine/NamePlugins.h"
#include "game/engine/RayQuery.h"
#include "game/pack/PackFileFunctions.h"
#include "game/pack/TPackFileSystem.h"
#include "rpworld.h"

using Bytes = std::vector<uint8_t>;

class GameEngine : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(Start(RwNullGetDevice, nullptr)); }
    void TearDown() override { Stop(); }

    bool Start(RwDeviceGetFunction device, void *window)
    {
        static int dummy = 0;
        RwEngineSetDeviceGetFunction(device);
        RwEngineOpenParams params{window != nullptr ? window : &dummy};
        if (!(RwEngineInit(nullptr, 0) && RpWorldPluginAttach() && RpAtomicNamePluginAttach() &&
              RpMaterialNamePluginAttach() && RpHAnimPluginAttach() && RpSkinPluginAttach() &&
              RpCollisionPluginAttach() && RpMorphPluginAttach() && RpWorldRayQueryPluginAttach() &&
              RwEngineOpen(&params) && RwEngineStart()))
            return false;
        gTPackFileSystem = new TPackFileSystem;
        gFileInterface = RwEngineGetFileFunctions();
        PackInstallFileFunctions(gFileInterface);
        return true;
    }
    void Stop()
    {
        if (RwEngineInstanceCurrent && RWSRCGLOBAL(engineStatus) == rwENGINESTATESTARTED) RwEngineStop();
        if (RwEngineGetOpenCount() > 0) RwEngineClose();
        RwEngineTerm();
        RwEngineSetDeviceGetFunction(RwNullGetDevice);
        if (gTPackFileSystem != nullptr) {
            for (TPackArchive *a : gTPackFileSystem->baseArchives) delete a;
            for (TPackArchive *a : gTPackFileSystem->priorityArchives) delete a;
            delete gTPackFileSystem;
        }
        gTPackFileSystem = nullptr;
        gFileInterface = nullptr;
    }

    // Writes the archive and adds it to the pack file system.
    static void Mount(const bfz::BfzWriter &writer, const std::string &path)
    {
        ASSERT_TRUE(writer.WriteFile(path));
        ASSERT_EQ(gTPackFileSystem->AddArchive(path.c_str(), 0), 1);
    }

    // What `write` puts into a memory stream.
    template <class F>
    static Bytes Written(F write)
    {
        RwStream *s = RwStreamOpen(rwSTREAMMEMORY, rwSTREAMWRITE, nullptr);
        EXPECT_NE(s, nullptr);
        write(s);
        RwMemory m{};
        RwStreamClose(s, &m);
        Bytes bytes(m.start, m.start + m.length);
        RwFree(m.start);
        return bytes;
    }

    static void Name(void *object, RwInt32 offset, const char *name)
    {
        char *&slot = *(char **)(void *)((RwUInt8 *)object + offset);
        if (slot != nullptr) MemFree(slot);
        slot = (char *)MemAlloc(std::strlen(name) + 1);
        std::strcpy(slot, name);
    }
    static void NameAtomic(RpAtomic *atomic, const char *name) { Name(atomic, gAtomicNameOffset, name); }

    static std::vector<RpAtomic *> AtomicsOf(RpClump *clump)
    {
        std::vector<RpAtomic *> out;
        RpClumpForEachAtomic(
            clump,
            [](RpAtomic *a, void *d) {
                ((std::vector<RpAtomic *> *)d)->push_back(a);
                return a;
            },
            &out);
        return out;
    }

    TestDir dir_;
};
