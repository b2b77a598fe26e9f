#pragma once
// The engine wrapper started on the null device in a fresh folder under /tmp,
// made the current one, with the pack file system over the engine's file
// functions. On destruction the engine and the pack file system are deleted,
// the old folder is current again and the scratch one is removed.
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "RwNullDriver.h"
#include "game/engine/TEngine.h"
#include "game/pack/PackFileFunctions.h"
#include "game/pack/TPackFileSystem.h"

class BenchEngine {
public:
    // The folder is /tmp/<prefix>XXXXXX.
    explicit BenchEngine(const std::string& prefix) : old_(std::filesystem::current_path())
    {
        std::string pattern = "/tmp/" + prefix + "XXXXXX";
        if (!::mkdtemp(pattern.data())) return;
        dir_ = pattern;
        std::filesystem::current_path(dir_);
        RwEngineSetDeviceGetFunction(RwNullGetDevice);
        static int window = 0;
        if (!CreateEngine() || !gTEngine->AttachPluginsAndOpen(reinterpret_cast<HWND>(&window)) || !gTEngine->Start())
            return;
        gTPackFileSystem = new TPackFileSystem;
        gFileInterface = RwEngineGetFileFunctions();
        PackInstallFileFunctions(gFileInterface);
        started_ = true;
    }
    ~BenchEngine()
    {
        delete gTEngine;
        gTEngine = nullptr;
        delete gTPackFileSystem;
        gTPackFileSystem = nullptr;
        gFileInterface = nullptr;
        if (dir_.empty()) return;
        std::filesystem::current_path(old_);
        std::error_code error;
        std::filesystem::remove_all(dir_, error);
    }
    BenchEngine(const BenchEngine&) = delete;
    BenchEngine& operator=(const BenchEngine&) = delete;

    bool Started() const { return started_; }

private:
    std::filesystem::path old_;
    std::filesystem::path dir_;
    bool started_ = false;
};
