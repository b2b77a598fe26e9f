#pragma once
// The demo data set built once for the suite, written into a scratch folder
// for each test, and read back the way the game reads it: the game's engine
// wrapper started on the recording Direct3D 8 device (or over OpenGL for the
// suites that draw), with the pack file system over BIGFILES\DATA.BFZ and the
// priority archive BIGFILES\LOC.BFZ.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "RwD3D8.h"
#include "TestDir.h"
#include "d3d8/D3D8Backend.h"
#include "platwin/WinWindow.h"
#include "rpworld.h"
#include "demodata/DemoData.h"
#include "game/core/TIniFile.h"
#include "game/engine/TEngine.h"
#include "game/pack/PackFileFunctions.h"
#include "game/pack/TPackFileSystem.h"

namespace demotest {

using Bytes = std::vector<uint8_t>;

// The default set (not the unattended one), built while no engine runs.
inline const demo::DataSet& DemoSet()
{
    static const demo::DataSet set = [] {
        demo::DataSet built;
        std::string error;
        EXPECT_TRUE(demo::BuildDataSet({}, &built, &error)) << error;
        return built;
    }();
    return set;
}

inline const Bytes& FileOf(const char* path)
{
    static const Bytes none;
    const demo::DataFile* file = DemoSet().Find(path);
    EXPECT_NE(file, nullptr) << path;
    return file ? file->bytes : none;
}

// A clump's atomics in the order the clump holds them.
inline std::vector<RpAtomic*> Atomics(RpClump* clump)
{
    std::vector<RpAtomic*> atomics;
    RpClumpForEachAtomic(
        clump,
        [](RpAtomic* a, void* d) {
            static_cast<std::vector<RpAtomic*>*>(d)->push_back(a);
            return a;
        },
        &atomics);
    return atomics;
}

class DemoFiles : public ::testing::Test {
protected:
    static void SetUpTestSuite() { DemoSet(); }

    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(DemoSet().Write(".", &error)) << error;
        // Both devices ask the window for its client size: a real (offscreen)
        // window stands behind the recording one too.
        D3D8SelectBackend(openGL_ ? D3D8Backend::OpenGL : D3D8Backend::Recording);
        ASSERT_NE(window_ = WinCreateWindow("demo data", 640, 480, 0), nullptr);
        RwEngineSetDeviceGetFunction(RwD3D8GetDevice);
        ASSERT_EQ(CreateEngine(), 1);
        ASSERT_EQ(gTEngine->AttachPluginsAndOpen(window_), 1);
        ASSERT_EQ(gTEngine->Start(), 1);
        gTPackFileSystem = new TPackFileSystem;
        ASSERT_EQ(gTPackFileSystem->AddArchive(demo::kDataArchivePath, 0), 1);
        ASSERT_EQ(gTPackFileSystem->AddArchive(demo::kLocArchivePath, 1), 1);
        gFileInterface = RwEngineGetFileFunctions();
        PackInstallFileFunctions(gFileInterface);
    }

    void TearDown() override
    {
        delete gTEngine;
        gTEngine = nullptr;
        if (gTPackFileSystem) {
            for (TPackArchive* a : gTPackFileSystem->baseArchives) delete a;
            for (TPackArchive* a : gTPackFileSystem->priorityArchives) delete a;
            delete gTPackFileSystem;
        }
        gTPackFileSystem = nullptr;
        gFileInterface = nullptr;
        if (window_) DestroyWindow(window_);
        window_ = nullptr;
        D3D8SelectBackend(D3D8Backend::OpenGL);
    }

    // A file read whole through the game's file functions (archives first).
    static Bytes ReadGameFile(const std::string& path)
    {
        void* file = gFileInterface->open(path.c_str(), "rb");
        if (!file) return {};
        Bytes bytes;
        uint8_t block[4096];
        for (size_t n; (n = gFileInterface->read(block, 1, sizeof block, file)) > 0;)
            bytes.insert(bytes.end(), block, block + n);
        gFileInterface->close(file);
        return bytes;
    }

    // The first chunk of the type in a game file, read by `read` (null when
    // the file or the chunk is missing).
    template <class Read>
    static auto ReadChunk(const std::string& path, RwUInt32 type, Read read) -> decltype(read(nullptr))
    {
        RwStream* stream = RwStreamOpen(rwSTREAMFILENAME, rwSTREAMREAD, path.c_str());
        if (!stream) return nullptr;
        auto object = RwStreamFindChunk(stream, type, nullptr, nullptr) ? read(stream) : nullptr;
        RwStreamClose(stream, nullptr);
        return object;
    }

    // Every entry reads back from the file with the value it was written with.
    static void ExpectIni(const std::string& path, const demo::IniEntries& entries)
    {
        TIniFile ini;
        ASSERT_EQ(ini.Load(path.c_str()), 1) << path;
        for (const auto& [key, value] : entries) {
            float number = -12345;
            EXPECT_EQ(ini.GetValue(key.c_str(), &number, nullptr), 1) << path << ": " << key;
            EXPECT_EQ(number, value) << path << ": " << key;
        }
    }

    TestDir dir_;
    // Set by a suite that draws: the engine then runs over OpenGL in a window.
    bool openGL_ = false;
    HWND window_ = nullptr;
};

}  // namespace demotest
