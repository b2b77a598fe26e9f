#pragma once
// The game file SAVE\game.dat of the current folder, read by the game's own
// reader through a pack file system without archives.
#include <cstring>

#include "game/backup/TBackupPC.h"
#include "game/pack/PackFileFunctions.h"
#include "game/pack/TPackFileSystem.h"

namespace e2e {

struct SavedGame {
    SavedGame()
    {
        gTPackFileSystem = new TPackFileSystem;
        PackInstallFileFunctions(&table);
        gFileInterface = &table;
        result = backup.ReadGameSave();
    }
    ~SavedGame()
    {
        delete gTPackFileSystem;
        gTPackFileSystem = nullptr;
        gFileInterface = nullptr;
    }
    const TTrackBest* Arcade(const char* track) const
    {
        for (const TTrackBest& best : backup.arcadeBests)
            if (std::strcmp(best.trackName, track) == 0) return &best;
        return nullptr;
    }
    RwFileFunctions table{};
    TBackupPC backup;
    int result = 0;
};

}  // namespace e2e
