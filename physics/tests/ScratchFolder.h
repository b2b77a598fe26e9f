#pragma once
// A fresh folder under /tmp, made the current one and read through the game's
// file functions, for the physics suites and benchmarks. On destruction the
// file functions are dropped, the old folder is current again and the scratch
// one is removed.
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "game/pack/PackFileFunctions.h"

namespace phytest {

class ScratchFolder {
public:
    // The folder is /tmp/<prefix>XXXXXX.
    explicit ScratchFolder(const std::string& prefix) : old_(std::filesystem::current_path())
    {
        std::string pattern = "/tmp/" + prefix + "XXXXXX";
        if (!::mkdtemp(pattern.data())) return;
        dir_ = pattern;
        std::filesystem::current_path(dir_);
        PackInstallFileFunctions(&files_);
        gFileInterface = &files_;
    }
    ~ScratchFolder()
    {
        if (dir_.empty()) return;
        gFileInterface = nullptr;
        std::filesystem::current_path(old_);
        std::filesystem::remove_all(dir_);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    // False when no folder could be made; then nothing was changed.
    bool Made() const { return !dir_.empty(); }

private:
    std::filesystem::path old_;
    std::filesystem::path dir_;
    RwFileFunctions files_{};
};

}  // namespace phytest
