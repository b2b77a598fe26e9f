#pragma once
// The career kept in files: SAVE\game.dat (options and best results) and one
// SAVE\<name>.sav per player save, flat little-endian field sequences. Files
// are written beside their final name and renamed over it, so a crash leaves
// the previous save whole; files shorter than their format are refused. A
// game file whose fields hold what the game never writes is set aside as
// SAVE\game.dat.bad, and the player told, so that junk is neither applied
// nor written back; the damaged files set aside before it move on to
// SAVE\game.dat.bad.1 (the next older) to .9, the oldest of ten given up.
#include "game/backup/TBackup.h"

constexpr int kGameSaveBytes = 8162;
constexpr int kPlayerSaveBytes = 4416;
constexpr int kPlayerSaveHeaderBytes = 80;

class TBackupPC : public TBackup {
public:
    explicit TBackupPC(TBackupLinks* links = nullptr) : TBackup(links) {}

    int IsAvailable() override { return 1; }
    int WriteGameSave() override;
    int ReadGameSave() override;
    int SetSaveMode() override { return 1; }
    int WritePlayerSave(const char* fileName) override;
    int SetLoadMode() override { return 1; }
    int LoadPlayerSave(const char* fileName) override;
    int SetDelMode() override { return 1; }
    int DeletePlayerSave(const char* fileName) override;
    int BuildPlayerSaveList(int flag) override;
    int IsPlayerSaveFree(const char* fileName) override;
    int GetFreeSaveNumber() override;

    int LoadPlayerSaveInfo(const char* fileName, TPlayerSaveInfo* info);

private:
    // Renames the damaged game file aside, starts the options and bests
    // afresh and tells the player.
    void SetAsideDamagedGameSave();
};
