// Feeds arbitrary bytes to the readers of the saves: as SAVE\game.dat (the
// check that sets a damaged file aside, then the reader: what a file found
// whole gives is written as a whole file, which reads back the same) and as a
// SAVE\<name>.sav player save and its listed header.
#include <cstdint>
#include <cstring>
#include <vector>

#include "SaveFormat.h"
#include "game/backup/TBackupPC.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TBackupPC backup;
    if (GameSaveIsWhole(data, size)) {
        ReadGameSaveBytes(backup, data);
        std::vector<uint8_t> written, again;
        WriteGameSaveBytes(backup, written);
        if (!GameSaveIsWhole(written.data(), written.size())) __builtin_trap();
        TBackupPC reread;
        ReadGameSaveBytes(reread, written.data());
        WriteGameSaveBytes(reread, again);
        if (again != written) __builtin_trap();
    }
    if (size >= static_cast<size_t>(kPlayerSaveBytes)) {
        ReadPlayerSaveBytes(backup, data);
        backup.UpdateAvailableCounts();
        backup.SortCompetitors();
        for (int rank = 1; rank <= kCompetitors; ++rank)
            if (const char* name = backup.GetPodNameAtRank(rank); !name || strnlen(name, kBackupNameBytes) >= 64)
                __builtin_trap();
    }
    if (size >= static_cast<size_t>(kPlayerSaveHeaderBytes)) {
        TPlayerSaveInfo info{};
        ReadPlayerSaveHeader(info, data);
        if (strnlen(info.playerName, kBackupNameBytes) >= kBackupNameBytes) __builtin_trap();
    }
    return 0;
}
