// Writes the seed corpus of the saves fuzz target with the game's own save
// writer: a fresh game file, one with best results in every mode, and player
// saves: game_save_fuzz_seeds <corpus dir>.
#include <cstring>
#include <string>
#include <vector>

#include "SaveFormat.h"
#include "SeedFiles.h"
#include "game/backup/TBackupPC.h"

int main(int argc, char** argv)
{
    const std::string dir = seeds::CorpusDir(argc, argv);
    if (dir.empty()) return 2;
    bool ok = true;
    std::vector<uint8_t> bytes;

    TBackupPC fresh;
    WriteGameSaveBytes(fresh, bytes);
    ok &= seeds::SaveBytes(dir + "/fresh_game.dat", bytes);
    WritePlayerSaveBytes(fresh, bytes = {});
    ok &= seeds::SaveBytes(dir + "/fresh.sav", bytes);

    TBackupPC played;
    std::strcpy(played.lastSaveName, "3");
    played.soundVolume = 80;
    played.musicVolume = 35;
    played.clippingRatio = 0.75f;
    for (TTrackBest* block : {played.arcadeBests, played.catastropheBests, played.carriereBests}) {
        std::strcpy(block[0].trackName, "DEMO1");
        for (int i = 0; i < kTrackBestValues; ++i) {
            std::strcpy(block[0].values[i].holder, "PLAYER");
            block[0].values[i].value = 1000 * (i + 1);
        }
    }
    WriteGameSaveBytes(played, bytes = {});
    ok &= seeds::SaveBytes(dir + "/played_game.dat", bytes);
    std::strcpy(played.playerName, "PLAYER");
    played.playerGame.trackState[0] = 2;
    played.playerGame.podBonus[1] = 1;
    played.AddPointToPod("vul", 10);
    played.AddPointToPod("kra", 7);
    std::strcpy(played.playerGame.custumPod, "vul");
    played.UpdateAvailableCounts();
    WritePlayerSaveBytes(played, bytes = {});
    ok &= seeds::SaveBytes(dir + "/3.sav", bytes);
    return seeds::Finish(ok, dir);
}
